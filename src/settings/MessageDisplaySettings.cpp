/*
 * Keeps the message display record in step with the preferences store. Loading starts in the
 * constructor and replaces the defaults with what is stored. Setters go through setField() to
 * change(), which publishes the new state at once and leaves the store to writeBehind(). A change
 * made before the load ends is also queued, and load() applies the queue over the stored values so
 * the change survives. Sizes and the avatar shape are normalized both on loading and in the
 * setters.
 */
#include "settings/MessageDisplaySettings.h"

#include "core/AppContainer.h"
#include "core/Preferences.h"
#include "settings/RecordLoadOnce.h"
#include "settings/StoredEnum.h"

#include <QPointer>

#include <algorithm>

namespace K = MessageDisplayKeys;

namespace {

const QString kTag = QStringLiteral("MessageDisplaySettings");

const EnumText<MessageFormat> kFormats[] = {{MessageFormat::bubble, "bubble", "bubble"},
                                            {MessageFormat::plain, "plain", "plain"},
                                            {MessageFormat::compact, "compact", "compact"}};
} // namespace

QString storedText(MessageFormat format) { return storedTextIn(kFormats, format, "compact"); }
MessageFormat messageFormatFromStored(const QString &text)
{
    return valueOfStored(kFormats, text, MessageFormat::compact);
}
QString enumText(MessageFormat format) { return enumTextIn("MessageFormat", kFormats, format); }

double MessageDisplaySettings::clampFontSize(double size) { return std::clamp(size, kMinFontSize, kMaxFontSize); }
double MessageDisplaySettings::clampEmojiSize(double size) { return std::clamp(size, kMinEmojiSize, kMaxEmojiSize); }
double MessageDisplaySettings::clampAvatarScale(double scale)
{
    return std::clamp(scale, kMinAvatarScale, kMaxAvatarScale);
}

QString MessageDisplaySettings::normalizeAvatarShape(const QString &shape)
{
    // Only the exact text "rounded" is kept; an empty or unknown shape, or "Rounded", becomes
    // "circle".
    return shape == QLatin1String("rounded") ? QStringLiteral("rounded") : QStringLiteral("circle");
}

MessageDisplayNotifier::MessageDisplayNotifier(Preferences &prefs, QObject *parent)
    : StateNotifier<MessageDisplaySettings>(MessageDisplaySettings{}, parent)
    , m_prefs(prefs)
    , m_load(new RecordLoadOnce([this] { return load(); }, this))
{
    // Started in the body, once every member that load() uses has been constructed.
    m_load->start();
}

QCoro::Task<> MessageDisplayNotifier::ensureLoaded() { co_await m_load->wait(); }

bool MessageDisplayNotifier::isLoaded() const { return m_load->isDone(); }

QCoro::Task<bool> MessageDisplayNotifier::load()
{
    QPointer<NotifierBase> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    // Gives up when the notifier was deleted during the wait or the preferences did not load; the
    // published state then stays as it was.
    if (!self || !ok)
        co_return false;
    const Preferences &p = m_prefs;
    // A fresh record supplies the fallback passed with each key, so the defaults are defined only
    // in the struct.
    const MessageDisplaySettings d;
    MessageDisplaySettings s;
    const std::initializer_list<const char *> formats{"bubble", "plain", "compact"};
    s.channelFormat = messageFormatFromStored(knownStoredText(p, K::channelFormat, formats, kTag));
    s.privateFormat = messageFormatFromStored(knownStoredText(p, K::privateFormat, formats, kTag));
    s.showTimestamp = p.getBool(K::showTimestamp, d.showTimestamp);
    s.showInlineChannelAvatar = p.getBool(K::showInlineChannelAvatar, d.showInlineChannelAvatar);
    // Stored sizes outside their ranges (hand edits, older builds) are
    // clamped here as the setters would.
    s.channelFontSize = MessageDisplaySettings::clampFontSize(p.getDouble(K::channelFontSize, d.channelFontSize));
    s.privateFontSize = MessageDisplaySettings::clampFontSize(p.getDouble(K::privateFontSize, d.privateFontSize));
    s.channelFontFamily = p.getString(K::channelFontFamily, d.channelFontFamily);
    s.privateFontFamily = p.getString(K::privateFontFamily, d.privateFontFamily);
    s.emojiSize = MessageDisplaySettings::clampEmojiSize(p.getDouble(K::emojiSize, d.emojiSize));
    s.avatarScale = MessageDisplaySettings::clampAvatarScale(p.getDouble(K::avatarScale, d.avatarScale));
    s.avatarShape =
        MessageDisplaySettings::normalizeAvatarShape(knownStoredText(p, K::avatarShape, {"circle", "rounded"}, kTag));
    s.threadsInChannels = p.getBool(K::threadsInChannels, d.threadsInChannels);
    s.reactionsEnabled = p.getBool(K::reactionsEnabled, d.reactionsEnabled);
    s.animatedAvatars = p.getBool(K::animatedAvatars, d.animatedAvatars);
    s.doubleTapOpensPrivate = p.getBool(K::doubleTapOpensPrivate, d.doubleTapOpensPrivate);
    s.groupMessages = p.getBool(K::groupMessages, d.groupMessages);
    s.collapseJoinPart = p.getBool(K::collapseJoinPart, d.collapseJoinPart);
    s.compactDensity = p.getBool(K::compactDensity, d.compactDensity);
    s.showInactiveTime = p.getBool(K::showInactiveTime, d.showInactiveTime);
    // Replayed in call order, so the last change to a field wins. If showTimestamp is stored as
    // true and was switched off during the load, it is first read as true and the queued change
    // makes it false again.
    for (const Mutation &m : m_pendingMutations)
        m(s);
    m_pendingMutations.clear();
    setState(std::move(s));
    co_return true;
}

void MessageDisplayNotifier::change(Mutation mutation, Write write)
{
    MessageDisplaySettings next = state();
    mutation(next);
    // The loaded record will replace this state, so the change is kept for load() to repeat.
    if (!isLoaded())
        m_pendingMutations.push_back(mutation);
    // Published before the write: writeBehind() stores from state() and may run through without
    // suspending, which would otherwise save the old value.
    setState(std::move(next));
    writeBehind(std::move(write));
}

// Takes write by value so that it lives in the coroutine frame across the wait. If the preferences
// fail to load, the change stays in memory only.
QCoro::Task<> MessageDisplayNotifier::writeBehind(Write write)
{
    QPointer<NotifierBase> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    if (!self || !ok)
        co_return;
    // Uses the state as it is now, not as it was at the change, so several writes that waited
    // together store the newest value.
    write(m_prefs, state());
}

namespace {

// How a field of each type goes into the store.
void store(Preferences &p, const QString &key, bool value) { p.setBool(key, value); }
void store(Preferences &p, const QString &key, double value) { p.setDouble(key, value); }
// setField() passes the field's exact type, which picks the overload. A bare string literal would
// pick the bool one, since a pointer converts to bool ahead of QString.
void store(Preferences &p, const QString &key, const QString &value) { p.setString(key, value); }
// Stored as text, so the enumerators can be reordered without changing what a saved value means.
void store(Preferences &p, const QString &key, MessageFormat value) { p.setString(key, storedText(value)); }

} // namespace

// Turns one member pointer into both halves of a change: the mutation and the write. The write
// touches a single key, so a change made before loading cannot put defaults over other stored
// settings. Both lambdas capture by value because they can run after the setter has returned.
template <class T>
void MessageDisplayNotifier::setField(T MessageDisplaySettings::*field, const QString &key, T value)
{
    change([field, value](MessageDisplaySettings &s) { s.*field = value; },
           [field, key](Preferences &p, const MessageDisplaySettings &s) { store(p, key, s.*field); });
}

using S = MessageDisplaySettings;

void MessageDisplayNotifier::setChannelFormat(MessageFormat format)
{
    setField(&S::channelFormat, K::channelFormat, format);
}

void MessageDisplayNotifier::setPrivateFormat(MessageFormat format)
{
    setField(&S::privateFormat, K::privateFormat, format);
}

void MessageDisplayNotifier::setShowTimestamp(bool on) { setField(&S::showTimestamp, K::showTimestamp, on); }

void MessageDisplayNotifier::setShowInlineChannelAvatar(bool on)
{
    setField(&S::showInlineChannelAvatar, K::showInlineChannelAvatar, on);
}

void MessageDisplayNotifier::setChannelFontSize(double size)
{
    // Clamped before it reaches the state, so the published and the stored size agree.
    setField(&S::channelFontSize, K::channelFontSize, S::clampFontSize(size));
}

void MessageDisplayNotifier::setPrivateFontSize(double size)
{
    setField(&S::privateFontSize, K::privateFontSize, S::clampFontSize(size));
}

void MessageDisplayNotifier::setChannelFontFamily(const QString &family)
{
    setField(&S::channelFontFamily, K::channelFontFamily, family);
}

void MessageDisplayNotifier::setPrivateFontFamily(const QString &family)
{
    setField(&S::privateFontFamily, K::privateFontFamily, family);
}

void MessageDisplayNotifier::setEmojiSize(double size)
{
    setField(&S::emojiSize, K::emojiSize, S::clampEmojiSize(size));
}

void MessageDisplayNotifier::setAvatarScale(double scale)
{
    setField(&S::avatarScale, K::avatarScale, S::clampAvatarScale(scale));
}

void MessageDisplayNotifier::setAvatarShape(const QString &shape)
{
    // A shape such as "square" is published and stored as "circle".
    setField(&S::avatarShape, K::avatarShape, S::normalizeAvatarShape(shape));
}

void MessageDisplayNotifier::setThreadsInChannels(bool on)
{
    setField(&S::threadsInChannels, K::threadsInChannels, on);
}

void MessageDisplayNotifier::setReactionsEnabled(bool on) { setField(&S::reactionsEnabled, K::reactionsEnabled, on); }

void MessageDisplayNotifier::setAnimatedAvatars(bool on) { setField(&S::animatedAvatars, K::animatedAvatars, on); }

void MessageDisplayNotifier::setDoubleTapOpensPrivate(bool on)
{
    setField(&S::doubleTapOpensPrivate, K::doubleTapOpensPrivate, on);
}

void MessageDisplayNotifier::setCompactDensity(bool on) { setField(&S::compactDensity, K::compactDensity, on); }

void MessageDisplayNotifier::setShowInactiveTime(bool on) { setField(&S::showInactiveTime, K::showInactiveTime, on); }

// The notifier is built on the Preferences of the same container and uses them for every later
// write, so they must outlive it.
MessageDisplayNotifier &messageDisplayProvider(AppContainer &container)
{
    return container.provide<MessageDisplayNotifier>("messageDisplaySettings", [&container] {
        return std::make_unique<MessageDisplayNotifier>(preferencesProvider(container));
    });
}

#include "settings/MessageDisplaySettings.h"

#include "core/AppContainer.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "settings/RecordLoadOnce.h"

#include <QPointer>

#include <algorithm>

namespace K = MessageDisplayKeys;

namespace {

// The stored text of a key that holds one of a few names; an unknown text is
// logged and read as none, so the caller's fallback applies.
QString knownText(const Preferences &prefs, const QString &key, std::initializer_list<const char *> names)
{
    const std::optional<QString> text = prefs.readString(key);
    if (!text)
        return {};
    for (const char *name : names) {
        if (*text == QLatin1String(name))
            return *text;
    }
    Log::warn(u"MessageDisplaySettings",
              QStringLiteral("El valor guardado de \"%1\" no es válido; se usa el valor por defecto.").arg(key));
    return {};
}

} // namespace

QString storedText(MessageFormat format)
{
    switch (format) {
    case MessageFormat::bubble:
        return QStringLiteral("bubble");
    case MessageFormat::plain:
        return QStringLiteral("plain");
    case MessageFormat::compact:
        return QStringLiteral("compact");
    }
    return QStringLiteral("compact");
}

MessageFormat messageFormatFromStored(const QString &text)
{
    if (text == QLatin1String("bubble"))
        return MessageFormat::bubble;
    if (text == QLatin1String("plain"))
        return MessageFormat::plain;
    return MessageFormat::compact;
}

QString enumText(MessageFormat format) { return QStringLiteral("MessageFormat.") + storedText(format); }

double MessageDisplaySettings::clampFontSize(double size) { return std::clamp(size, kMinFontSize, kMaxFontSize); }
double MessageDisplaySettings::clampEmojiSize(double size) { return std::clamp(size, kMinEmojiSize, kMaxEmojiSize); }
double MessageDisplaySettings::clampAvatarScale(double scale)
{
    return std::clamp(scale, kMinAvatarScale, kMaxAvatarScale);
}

QString MessageDisplaySettings::normalizeAvatarShape(const QString &shape)
{
    return shape == QLatin1String("rounded") ? QStringLiteral("rounded") : QStringLiteral("circle");
}

MessageDisplayNotifier::MessageDisplayNotifier(Preferences &prefs, QObject *parent)
    : StateNotifier<MessageDisplaySettings>(MessageDisplaySettings{}, parent)
    , m_prefs(prefs)
    , m_load(new RecordLoadOnce([this] { return load(); }, this))
{
    m_load->start();
}

QCoro::Task<> MessageDisplayNotifier::ensureLoaded() { co_await m_load->wait(); }

bool MessageDisplayNotifier::isLoaded() const { return m_load->isDone(); }

QCoro::Task<bool> MessageDisplayNotifier::load()
{
    QPointer<NotifierBase> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    if (!self || !ok)
        co_return false;
    const Preferences &p = m_prefs;
    const MessageDisplaySettings d;
    MessageDisplaySettings s;
    s.channelFormat = messageFormatFromStored(knownText(p, K::channelFormat, {"bubble", "plain", "compact"}));
    s.privateFormat = messageFormatFromStored(knownText(p, K::privateFormat, {"bubble", "plain", "compact"}));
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
    s.avatarShape = MessageDisplaySettings::normalizeAvatarShape(knownText(p, K::avatarShape, {"circle", "rounded"}));
    s.threadsInChannels = p.getBool(K::threadsInChannels, d.threadsInChannels);
    s.reactionsEnabled = p.getBool(K::reactionsEnabled, d.reactionsEnabled);
    s.animatedAvatars = p.getBool(K::animatedAvatars, d.animatedAvatars);
    s.doubleTapOpensPrivate = p.getBool(K::doubleTapOpensPrivate, d.doubleTapOpensPrivate);
    s.groupMessages = p.getBool(K::groupMessages, d.groupMessages);
    s.collapseJoinPart = p.getBool(K::collapseJoinPart, d.collapseJoinPart);
    s.compactDensity = p.getBool(K::compactDensity, d.compactDensity);
    s.showInactiveTime = p.getBool(K::showInactiveTime, d.showInactiveTime);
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
    if (!isLoaded())
        m_pendingMutations.push_back(mutation);
    setState(std::move(next));
    writeBehind(std::move(write));
}

QCoro::Task<> MessageDisplayNotifier::writeBehind(Write write)
{
    QPointer<NotifierBase> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    if (!self || !ok)
        co_return;
    write(m_prefs, state());
}

void MessageDisplayNotifier::setChannelFormat(MessageFormat format)
{
    change([format](auto &s) { s.channelFormat = format; },
           [](Preferences &p, const auto &s) { p.setString(K::channelFormat, storedText(s.channelFormat)); });
}

void MessageDisplayNotifier::setPrivateFormat(MessageFormat format)
{
    change([format](auto &s) { s.privateFormat = format; },
           [](Preferences &p, const auto &s) { p.setString(K::privateFormat, storedText(s.privateFormat)); });
}

void MessageDisplayNotifier::setShowTimestamp(bool on)
{
    change([on](auto &s) { s.showTimestamp = on; },
           [](Preferences &p, const auto &s) { p.setBool(K::showTimestamp, s.showTimestamp); });
}

void MessageDisplayNotifier::setShowInlineChannelAvatar(bool on)
{
    change([on](auto &s) { s.showInlineChannelAvatar = on; },
           [](Preferences &p, const auto &s) { p.setBool(K::showInlineChannelAvatar, s.showInlineChannelAvatar); });
}

void MessageDisplayNotifier::setChannelFontSize(double size)
{
    const double v = MessageDisplaySettings::clampFontSize(size);
    change([v](auto &s) { s.channelFontSize = v; },
           [](Preferences &p, const auto &s) { p.setDouble(K::channelFontSize, s.channelFontSize); });
}

void MessageDisplayNotifier::setPrivateFontSize(double size)
{
    const double v = MessageDisplaySettings::clampFontSize(size);
    change([v](auto &s) { s.privateFontSize = v; },
           [](Preferences &p, const auto &s) { p.setDouble(K::privateFontSize, s.privateFontSize); });
}

void MessageDisplayNotifier::setChannelFontFamily(const QString &family)
{
    change([family](auto &s) { s.channelFontFamily = family; },
           [](Preferences &p, const auto &s) { p.setString(K::channelFontFamily, s.channelFontFamily); });
}

void MessageDisplayNotifier::setPrivateFontFamily(const QString &family)
{
    change([family](auto &s) { s.privateFontFamily = family; },
           [](Preferences &p, const auto &s) { p.setString(K::privateFontFamily, s.privateFontFamily); });
}

void MessageDisplayNotifier::setEmojiSize(double size)
{
    const double v = MessageDisplaySettings::clampEmojiSize(size);
    change([v](auto &s) { s.emojiSize = v; },
           [](Preferences &p, const auto &s) { p.setDouble(K::emojiSize, s.emojiSize); });
}

void MessageDisplayNotifier::setAvatarScale(double scale)
{
    const double v = MessageDisplaySettings::clampAvatarScale(scale);
    change([v](auto &s) { s.avatarScale = v; },
           [](Preferences &p, const auto &s) { p.setDouble(K::avatarScale, s.avatarScale); });
}

void MessageDisplayNotifier::setAvatarShape(const QString &shape)
{
    const QString v = MessageDisplaySettings::normalizeAvatarShape(shape);
    change([v](auto &s) { s.avatarShape = v; },
           [](Preferences &p, const auto &s) { p.setString(K::avatarShape, s.avatarShape); });
}

void MessageDisplayNotifier::setThreadsInChannels(bool on)
{
    change([on](auto &s) { s.threadsInChannels = on; },
           [](Preferences &p, const auto &s) { p.setBool(K::threadsInChannels, s.threadsInChannels); });
}

void MessageDisplayNotifier::setReactionsEnabled(bool on)
{
    change([on](auto &s) { s.reactionsEnabled = on; },
           [](Preferences &p, const auto &s) { p.setBool(K::reactionsEnabled, s.reactionsEnabled); });
}

void MessageDisplayNotifier::setAnimatedAvatars(bool on)
{
    change([on](auto &s) { s.animatedAvatars = on; },
           [](Preferences &p, const auto &s) { p.setBool(K::animatedAvatars, s.animatedAvatars); });
}

void MessageDisplayNotifier::setDoubleTapOpensPrivate(bool on)
{
    change([on](auto &s) { s.doubleTapOpensPrivate = on; },
           [](Preferences &p, const auto &s) { p.setBool(K::doubleTapOpensPrivate, s.doubleTapOpensPrivate); });
}

void MessageDisplayNotifier::setCompactDensity(bool on)
{
    change([on](auto &s) { s.compactDensity = on; },
           [](Preferences &p, const auto &s) { p.setBool(K::compactDensity, s.compactDensity); });
}

void MessageDisplayNotifier::setShowInactiveTime(bool on)
{
    change([on](auto &s) { s.showInactiveTime = on; },
           [](Preferences &p, const auto &s) { p.setBool(K::showInactiveTime, s.showInactiveTime); });
}

MessageDisplayNotifier &messageDisplayProvider(AppContainer &container)
{
    return container.provide<MessageDisplayNotifier>("messageDisplaySettings", [&container] {
        return std::make_unique<MessageDisplayNotifier>(preferencesProvider(container));
    });
}

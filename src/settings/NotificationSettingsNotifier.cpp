/*
 * Keeps the current notification settings, publishes each change at once and writes it to the
 * preferences afterwards. Changes made before the stored record is read are applied to the visible
 * state and also queued, and load() replays them over what it read. Saving waits for that load,
 * because writing earlier would replace stored choices with defaults. Most setters save straight
 * away, custom highlights share a delayed save, and conversation levels have their own key and
 * their own save. Coroutines check that the notifier still exists each time they resume.
 */
#include "settings/NotificationSettingsNotifier.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "settings/RecordLoadOnce.h"
#include "settings/StoredEnum.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace K = NotificationKeys;

namespace {

const QString kTag = QStringLiteral("NotificationSettings");

// Passes on only the key, so a report never carries the stored value itself.
void reportBadValue(const QString &key) { reportBadStoredValue(kTag, key); }

// Colours are unsigned 32-bit ARGB; a signed form written by older builds is
// taken bit for bit.
OptionalColor readColor(const Preferences &prefs, const QString &key)
{
    // A missing key just means no colour and isn't reported; only text that is present but
    // unusable is.
    const std::optional<QString> text = prefs.readString(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Parsed as 64 bits so that both the negative signed form and the upper half of the unsigned
    // range fit before the range check.
    const qlonglong n = text->trimmed().toLongLong(&ok);
    // Accepts -2147483648 to 4294967295, the signed and unsigned 32-bit ranges joined. Anything
    // beyond would lose bits in the cast below.
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<quint32>::max()) {
        reportBadValue(key);
        return std::nullopt;
    }
    // The conversion wraps modulo 2^32, which keeps the bit pattern: "-16777216" becomes
    // 4278190080, or 0xFF000000, the same as its unsigned spelling.
    return static_cast<quint32>(n);
}

ChannelLevels readChannelLevels(const Preferences &prefs)
{
    ChannelLevels levels;
    // A missing key and an empty text are treated alike: no levels and no report.
    const QString text = prefs.readString(K::channelLevels).value_or(QString());
    if (text.isEmpty())
        return levels;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that fails to parse gives a null document, so this test catches malformed JSON as well
    // as a wrong top-level type.
    if (!doc.isObject()) {
        reportBadValue(K::channelLevels);
        return levels;
    }
    // Limits the report to one per read, however many entries are bad.
    bool reported = false;
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (!it.value().isString()) {
            // One bad entry is skipped; the others stay.
            if (!reported)
                reportBadValue(K::channelLevels);
            reported = true;
            continue;
        }
        // Lower-casing can merge entries: "#Qt" and "#qt" share one key, and the one visited last
        // wins. A string that names no level isn't reported here; it becomes allMessages.
        levels.insert(it.key().toLower(), notificationLevelFromStored(it.value().toString()));
    }
    return levels;
}

QList<NotificationCustomAction> readCustomActions(const Preferences &prefs)
{
    QList<NotificationCustomAction> actions;
    const QString text = prefs.readString(K::customActions).value_or(QString());
    if (text.isEmpty())
        return actions;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray()) {
        reportBadValue(K::customActions);
        return actions;
    }
    bool reported = false;
    for (const QJsonValue &item : doc.array()) {
        // An item that lacks either text is dropped, and the rest keep their relative order.
        if (auto action = NotificationCustomAction::fromJson(item)) {
            actions.append(*action);
        } else if (!reported) {
            reportBadValue(K::customActions);
            reported = true;
        }
    }
    return actions;
}

// The counterpart of readCustomActions(). An empty list gives "[]", which reads back as an empty
// list without a report.
QString customActionsText(const QList<NotificationCustomAction> &actions)
{
    QJsonArray array;
    for (const NotificationCustomAction &a : actions)
        array.append(a.toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Removing the key is what lets load() tell "not given" from a stored 0. Writing a placeholder
// number would bring it back as a real value.
void writeOptionalInt(Preferences &prefs, const QString &key, const OptionalInt &value)
{
    if (value)
        prefs.setInt(key, *value);
    else
        prefs.remove(key);
}

void writeOptionalColor(Preferences &prefs, const QString &key, const OptionalColor &value)
{
    // Written as unsigned decimal, the form readColor() takes without wrapping.
    if (value)
        prefs.setString(key, QString::number(*value));
    else
        prefs.remove(key);
}

} // namespace

NotificationSettingsNotifier::NotificationSettingsNotifier(Preferences &prefs, Clock &clock, QObject *parent)
    : StateNotifier<NotificationSettings>(NotificationSettings{}, parent)
    , m_prefs(prefs)
    , m_load(new RecordLoadOnce([this] { return load(); }, this))
    , m_saveTimer(clock.createTimer(this))
{
    // One start leads to one save; a repeating timer would go on rewriting the record.
    m_saveTimer->setSingleShot(true);
    QObject::connect(m_saveTimer.get(), &ClockTimer::timeout, this, [this] { save(); });
    // Started last, once the timer and its connection are in place.
    m_load->start();
}

// Writes out a delayed save that is still waiting. The preferences are held by reference, so they
// must still be alive here.
NotificationSettingsNotifier::~NotificationSettingsNotifier() { flushPendingSave(); }

// Drops the outcome of the load, so a caller learns that waiting is over but not whether the
// record could be read.
QCoro::Task<> NotificationSettingsNotifier::ensureLoaded() { co_await m_load->wait(); }

bool NotificationSettingsNotifier::isLoaded() const { return m_load->isDone(); }

QCoro::Task<bool> NotificationSettingsNotifier::load()
{
    // The notifier can be destroyed while the coroutine is suspended. The guarded pointer turns
    // null then, and it must be checked before any member is used.
    QPointer<NotifierBase> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    // On failure the published state and the queued mutations are left as they are.
    if (!self || !ok)
        co_return false;

    const Preferences &p = m_prefs;
    // Read after the wait, so it already includes changes made while the preferences were loading.
    const NotificationSettings current = state();
    NotificationSettings::Changes c;
    c.channelLevels = readChannelLevels(p);
    c.soundPrivates = p.getBool(K::soundPrivates, false);
    c.soundMentions = p.getBool(K::soundMentions, false);
    c.systemNotifications = p.getBool(K::systemNotifications, true);
    c.soundJoinPart = p.getBool(K::soundJoinPart, false);
    c.soundForSend = p.getBool(K::soundForSend, false);
    // Unknown enumeration texts are reported and read as the record's default.
    const auto known = [&p](const QString &key, std::initializer_list<const char *> names) {
        return knownStoredText(p, key, names, kTag);
    };
    // A named list keeps its backing array alive for the whole function, so both sound fields can
    // use it.
    const std::initializer_list<const char *> sounds{"cuack", "alert", "click"};
    c.sendSound = mentionSoundFromStored(known(K::sendSound, sounds), MentionSound::systemClick);
    // Lower-casing into a set also removes duplicates: "Nick" and "nick" become one entry, in the
    // form isMuted() looks up.
    QSet<QString> muted;
    for (const QString &nick : p.getStringList(K::mutedUsers))
        muted.insert(nick.toLower());
    c.mutedUsers = muted;
    c.mentionSound = mentionSoundFromStored(known(K::mentionSound, sounds), MentionSound::cuack);
    c.nickAutocomplete = p.getBool(K::nickAutocomplete, true);
    c.timestampPosition =
        timestampPositionFromStored(known(K::timestampPosition, {"afterNick", "beforeNick", "afterMessage"}));
    c.channelAvatarPosition =
        channelAvatarPositionFromStored(known(K::channelAvatarPosition, {"left", "right", "hidden"}));
    c.nickBold = p.getBool(K::nickBold, false);
    c.nickLetterColors = p.getBool(K::nickLetterColors, false);
    c.doNotDisturb = p.getBool(K::doNotDisturb, false);
    c.showAvatarNotifications = p.getBool(K::showAvatarNotifications, true);
    c.showJoinPart = p.getBool(K::showJoinPart, true);
    c.showNickChanges = p.getBool(K::showNickChanges, true);
    c.soundsEnabled = p.getBool(K::soundsEnabled, true);
    c.connectionMusic = p.getBool(K::connectionMusic, true);
    c.musicRequests = p.getBool(K::musicRequests, true);
    c.horoscope = p.getBool(K::horoscope, false);
    c.chatStylePreset = p.getString(K::chatStylePreset, QStringLiteral("default"));
    c.nickAura = p.getString(K::nickAura, QStringLiteral("none"));
    c.presenceStatus = p.getString(K::presenceStatus, QStringLiteral("online"));
    c.privateMessagesOpen = p.getBool(K::privateMessagesOpen, true);
    c.callsActive = p.getBool(K::callsActive, true);
    c.customActions = readCustomActions(p);
    c.customHighlights = p.getStringList(K::customHighlights);

    // Profile texts already filled in this run win over the stored ones.
    const auto keepText = [&p](const QString &have, const QString &key) {
        return have.isEmpty() ? p.getString(key) : have;
    };
    // An empty text can't be told from an untouched one here. A text deliberately cleared before
    // the load still ends up empty, because its queued mutation runs again further down.
    c.gender = keepText(current.gender, K::gender);
    c.biography = keepText(current.biography, K::biography);
    c.country = keepText(current.country, K::country);
    c.maritalStatus = keepText(current.maritalStatus, K::maritalStatus);

    // Starting from the current record keeps the fields that c leaves empty, such as
    // nickAuraRevision.
    NotificationSettings next = current.copyWith(c);
    // Nullable fields: copyWith never clears, so a missing key keeps the
    // record's value, and a colour always takes what is stored.
    next.nickColor = readColor(p, K::nickColor);
    next.timestampColor = readColor(p, K::timestampColor);
    // Tests whether a number is present, not whether it is non-zero, so a stored 0 is taken.
    if (auto v = p.readInt(K::age))
        next.age = *v;
    if (auto v = p.readInt(K::birthdayDay))
        next.birthdayDay = *v;
    if (auto v = p.readInt(K::birthdayMonth))
        next.birthdayMonth = *v;
    if (auto v = p.readInt(K::birthdayYear))
        next.birthdayYear = *v;

    // Changes made while the load was pending stay on top of it.
    for (const Mutation &m : m_pendingMutations)
        m(next);
    // The mutations ran in the order they were made, so the later of two changes to one field
    // wins. Emptying the queue keeps them from being applied again.
    m_pendingMutations.clear();
    // Published once, with loaded values and replayed changes together, so listeners don't see a
    // half-loaded record.
    setState(std::move(next));
    co_return true;
}

// Puts the record into the preferences key by key, without waiting. Conversation levels aren't
// among them; saveChannelLevels() writes those. Callers must make sure the stored record was read
// first.
void NotificationSettingsNotifier::writeAll(const NotificationSettings &s)
{
    Preferences &p = m_prefs;
    p.setBool(K::soundPrivates, s.soundPrivates);
    p.setBool(K::soundMentions, s.soundMentions);
    p.setBool(K::systemNotifications, s.systemNotifications);
    p.setBool(K::doNotDisturb, s.doNotDisturb);
    // A QSet has no dependable order. Sorting gives the same stored list for the same set of
    // nicks.
    QStringList muted(s.mutedUsers.begin(), s.mutedUsers.end());
    std::sort(muted.begin(), muted.end());
    p.setStringList(K::mutedUsers, muted);
    p.setString(K::mentionSound, storedText(s.mentionSound));
    p.setBool(K::soundForSend, s.soundForSend);
    p.setBool(K::soundJoinPart, s.soundJoinPart);
    p.setBool(K::nickAutocomplete, s.nickAutocomplete);
    p.setString(K::timestampPosition, storedText(s.timestampPosition));
    p.setString(K::channelAvatarPosition, storedText(s.channelAvatarPosition));
    writeOptionalColor(p, K::nickColor, s.nickColor);
    p.setBool(K::nickBold, s.nickBold);
    p.setBool(K::nickLetterColors, s.nickLetterColors);
    writeOptionalColor(p, K::timestampColor, s.timestampColor);
    p.setString(K::sendSound, storedText(s.sendSound));
    p.setBool(K::showJoinPart, s.showJoinPart);
    p.setBool(K::showNickChanges, s.showNickChanges);
    p.setBool(K::soundsEnabled, s.soundsEnabled);
    p.setBool(K::connectionMusic, s.connectionMusic);
    p.setBool(K::musicRequests, s.musicRequests);
    p.setBool(K::horoscope, s.horoscope);
    p.setString(K::chatStylePreset, s.chatStylePreset);
    p.setString(K::nickAura, s.nickAura);
    p.setString(K::gender, s.gender);
    p.setString(K::biography, s.biography);
    p.setString(K::country, s.country);
    writeOptionalInt(p, K::age, s.age);
    p.setString(K::maritalStatus, s.maritalStatus);
    writeOptionalInt(p, K::birthdayDay, s.birthdayDay);
    writeOptionalInt(p, K::birthdayMonth, s.birthdayMonth);
    writeOptionalInt(p, K::birthdayYear, s.birthdayYear);
    p.setString(K::presenceStatus, s.presenceStatus);
    p.setBool(K::privateMessagesOpen, s.privateMessagesOpen);
    p.setBool(K::callsActive, s.callsActive);
    p.setString(K::customActions, customActionsText(s.customActions));
    p.setStringList(K::customHighlights, s.customHighlights);
}

QCoro::Task<> NotificationSettingsNotifier::save()
{
    QPointer<NotifierBase> self(this);
    // Never write before the stored record was read: that would put the
    // defaults over it.
    const bool ok = co_await m_load->wait();
    if (!self || !ok)
        co_return;
    // The full write below covers whatever a delayed save would have written, so the timer isn't
    // needed any more.
    m_saveTimer->stop();
    // The state is read after the wait, so a save requested before loading writes the merged
    // record, not the one from the time of the call.
    writeAll(state());
}

// Rewrites the whole map under its single key. The delayed-save timer is left running, since a
// waiting full save still has other fields to write.
QCoro::Task<> NotificationSettingsNotifier::saveChannelLevels()
{
    QPointer<NotifierBase> self(this);
    const bool ok = co_await m_load->wait();
    if (!self || !ok)
        co_return;
    QJsonObject obj;
    // The reference stays valid because nothing suspends or changes the state between here and the
    // write.
    const ChannelLevels &levels = state().channelLevels;
    for (auto it = levels.begin(); it != levels.end(); ++it)
        obj.insert(it.key().toLower(), storedText(it.value()));
    m_prefs.setString(K::channelLevels, QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
}

// Publishes an edited copy of the state. Before loading is done the mutation is also queued, so it
// can run twice, on the current record and on the loaded one. It must therefore set fixed values
// and capture by value, not count or flip.
void NotificationSettingsNotifier::change(const Mutation &mutation)
{
    NotificationSettings next = state();
    mutation(next);
    if (!isLoaded())
        m_pendingMutations.push_back(mutation);
    setState(std::move(next));
}

// Returns without waiting for the write: the task from save() isn't awaited, and before the load
// it stays suspended until the record is read.
void NotificationSettingsNotifier::changeAndSave(const Mutation &mutation)
{
    change(mutation);
    save();
}

void NotificationSettingsNotifier::setMentionSound(MentionSound sound)
{
    changeAndSave([sound](NotificationSettings &s) { s.mentionSound = sound; });
}

// Toggles capture the value the user saw flipped, so replaying them over the
// loaded record sets that value rather than flipping again.
void NotificationSettingsNotifier::toggle(bool NotificationSettings::*field)
{
    // Suppose soundMentions shows false before loading while the store holds true. The toggle
    // captures true, and the replay leaves true; a flip inside the mutation would have turned it
    // off.
    const bool v = !(state().*field);
    changeAndSave([field, v](NotificationSettings &s) { s.*field = v; });
}

void NotificationSettingsNotifier::toggleSoundMentions() { toggle(&NotificationSettings::soundMentions); }

void NotificationSettingsNotifier::toggleSoundPrivates() { toggle(&NotificationSettings::soundPrivates); }

void NotificationSettingsNotifier::toggleSystemNotifications() { toggle(&NotificationSettings::systemNotifications); }

void NotificationSettingsNotifier::toggleConnectionMusic() { toggle(&NotificationSettings::connectionMusic); }

// Flips the sound for joins and parts (soundJoinPart), not their display (showJoinPart).
void NotificationSettingsNotifier::toggleJoinPartSound() { toggle(&NotificationSettings::soundJoinPart); }

void NotificationSettingsNotifier::setDoNotDisturb(bool on)
{
    changeAndSave([on](NotificationSettings &s) { s.doNotDisturb = on; });
}

void NotificationSettingsNotifier::setConversationLevel(const QString &conversation, NotificationLevel level)
{
    // Same form as in levelFor(), so "#Qt" and "#qt" set one level.
    const QString key = conversation.toLower();
    change([key, level](NotificationSettings &s) { s.channelLevels.insert(key, level); });
    // Used in place of the full save because writeAll() doesn't touch the levels key.
    saveChannelLevels();
}

// Can't clear a nullable field, since an empty entry means "keep". Use setNickColor(),
// setTimestampColor(), setAge() or setBirthday() with an empty value for that.
void NotificationSettingsNotifier::update(const NotificationSettings::Changes &changes)
{
    changeAndSave([changes](NotificationSettings &s) { s = s.copyWith(changes); });
}

// An empty colour clears the field, and the save then removes its key.
void NotificationSettingsNotifier::setNickColor(OptionalColor color)
{
    changeAndSave([color](NotificationSettings &s) { s.nickColor = color; });
}

void NotificationSettingsNotifier::setTimestampColor(OptionalColor color)
{
    changeAndSave([color](NotificationSettings &s) { s.timestampColor = color; });
}

void NotificationSettingsNotifier::setAge(OptionalInt age)
{
    changeAndSave([age](NotificationSettings &s) { s.age = age; });
}

// Replaces all three parts together; an empty part clears the one held, so pass the existing
// values to keep them.
void NotificationSettingsNotifier::setBirthday(OptionalInt day, OptionalInt month, OptionalInt year)
{
    changeAndSave([day, month, year](NotificationSettings &s) {
        s.birthdayDay = day;
        s.birthdayMonth = month;
        s.birthdayYear = year;
    });
}

void NotificationSettingsNotifier::setNickAura(const QString &aura)
{
    // Goes up only when the aura really changes: from "none" at 0, a new aura gives 1 and setting
    // the same one again stays at 1. Worked out before the mutation, so a replay doesn't count
    // twice.
    const int revision = state().nickAuraRevision + (state().nickAura != aura ? 1 : 0);
    changeAndSave([aura, revision](NotificationSettings &s) {
        s.nickAura = aura;
        s.nickAuraRevision = revision;
    });
}

void NotificationSettingsNotifier::toggleMutedUser(const QString &nick)
{
    const QString key = nick.toLower();
    // Decided once, outside the mutation, so a replay over the loaded set repeats the same mute or
    // unmute instead of reversing it.
    const bool mute = !state().mutedUsers.contains(key);
    changeAndSave([key, mute](NotificationSettings &s) {
        if (mute)
            s.mutedUsers.insert(key);
        else
            s.mutedUsers.remove(key);
    });
}

void NotificationSettingsNotifier::setCustomHighlights(const QStringList &words)
{
    // Published at once, but the write is left to the shared timer, so a run of edits needn't
    // write the whole record each time.
    change([words](NotificationSettings &s) { s.customHighlights = words; });
    saveSoon();
}

void NotificationSettingsNotifier::saveSoon() { m_saveTimer->start(kCoalesceMs); }

// Covers only the delayed save. A save() still waiting for the load doesn't show up here.
bool NotificationSettingsNotifier::hasPendingSave() const { return m_saveTimer->isActive(); }

// Writes a waiting delayed save immediately. It calls writeAll() directly because the destructor
// can't wait for a coroutine such as save().
void NotificationSettingsNotifier::flushPendingSave()
{
    if (!m_saveTimer->isActive())
        return;
    m_saveTimer->stop();
    // If the record was never read, the write is skipped: the state could still be defaults, and
    // they would replace the stored choices.
    if (isLoaded() && m_prefs.isLoaded())
        writeAll(state());
}

// Gets the preferences and the clock from the same container, and only when the factory runs to
// build the notifier.
NotificationSettingsNotifier &notificationSettingsProvider(AppContainer &container)
{
    return container.provide<NotificationSettingsNotifier>("notificationSettings", [&container] {
        Preferences &prefs = preferencesProvider(container);
        Clock &clock = clockProvider(container);
        return std::make_unique<NotificationSettingsNotifier>(prefs, clock);
    });
}

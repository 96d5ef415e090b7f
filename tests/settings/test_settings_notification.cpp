/*
 * Checks how the notification settings are loaded, changed in memory and written back under their
 * keys. Setters publish to state() at once, while the store follows when the event loop runs, so
 * tests read the state directly and wait for the store with QTRY_ macros. Highlight words are the
 * special case: their save waits for a quiet period on the app's clock or for an explicit flush.
 * fieldOf and kAllKeys reduce a whole record to comparable values, and everythingChanged supplies
 * a record that differs from the defaults for the save tests.
 */
#include "settings/NotificationSettings.h"
#include "settings/NotificationSettingsNotifier.h"

#include "test_settings_util.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace settingstest;
namespace K = NotificationKeys;

namespace {

// A QSet has no fixed iteration order, so the muted users need sorting before they can be compared
// with a list. The list is taken by value, which leaves the caller's copy as it was.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// The field behind `key`, in a form the tables can compare: enumerations by
// their stored text, optional numbers as an invalid QVariant when none.
QVariant fieldOf(const NotificationSettings &s, const QString &key)
{
    // Serves the optional colors and the optional ints alike. Widening to qlonglong matters for
    // colors: 0xFFFF0000 does not fit a signed 32-bit int. The invalid QVariant keeps "none" apart
    // from a stored 0.
    const auto opt = [](const auto &v) { return v ? QVariant::fromValue(qlonglong(*v)) : QVariant(); };
    if (key == K::channelLevels) {
        // Levels become texts, so a row can state them as plain strings. The ids are copied
        // unchanged, which lets the comparison show the letter case they are held in.
        QVariantMap m;
        for (auto it = s.channelLevels.begin(); it != s.channelLevels.end(); ++it)
            m.insert(it.key(), storedText(it.value()));
        return m;
    }
    if (key == K::soundPrivates) return s.soundPrivates;
    if (key == K::soundMentions) return s.soundMentions;
    if (key == K::systemNotifications) return s.systemNotifications;
    if (key == K::soundJoinPart) return s.soundJoinPart;
    if (key == K::soundForSend) return s.soundForSend;
    if (key == K::sendSound) return storedText(s.sendSound);
    if (key == K::mutedUsers) return sorted(QStringList(s.mutedUsers.begin(), s.mutedUsers.end()));
    if (key == K::mentionSound) return storedText(s.mentionSound);
    if (key == K::nickAutocomplete) return s.nickAutocomplete;
    if (key == K::timestampPosition) return storedText(s.timestampPosition);
    if (key == K::channelAvatarPosition) return storedText(s.channelAvatarPosition);
    if (key == K::nickColor) return opt(s.nickColor);
    if (key == K::timestampColor) return opt(s.timestampColor);
    if (key == K::nickBold) return s.nickBold;
    if (key == K::nickLetterColors) return s.nickLetterColors;
    if (key == K::doNotDisturb) return s.doNotDisturb;
    if (key == K::showAvatarNotifications) return s.showAvatarNotifications;
    if (key == K::showJoinPart) return s.showJoinPart;
    if (key == K::showNickChanges) return s.showNickChanges;
    if (key == K::soundsEnabled) return s.soundsEnabled;
    if (key == K::connectionMusic) return s.connectionMusic;
    if (key == K::musicRequests) return s.musicRequests;
    if (key == K::horoscope) return s.horoscope;
    if (key == K::chatStylePreset) return s.chatStylePreset;
    if (key == K::nickAura) return s.nickAura;
    if (key == K::gender) return s.gender;
    if (key == K::biography) return s.biography;
    if (key == K::country) return s.country;
    if (key == K::age) return opt(s.age);
    if (key == K::maritalStatus) return s.maritalStatus;
    if (key == K::birthdayDay) return opt(s.birthdayDay);
    if (key == K::birthdayMonth) return opt(s.birthdayMonth);
    if (key == K::birthdayYear) return opt(s.birthdayYear);
    if (key == K::presenceStatus) return s.presenceStatus;
    if (key == K::privateMessagesOpen) return s.privateMessagesOpen;
    if (key == K::callsActive) return s.callsActive;
    if (key == K::customActions) {
        // Joining the two parts with a bar lets one list of strings check emoji, label and order
        // together.
        QStringList out;
        for (const NotificationCustomAction &a : s.customActions)
            out.append(a.emoji + QLatin1Char('|') + a.label);
        return out;
    }
    if (key == K::customHighlights) return s.customHighlights;
    // Stops the run on a key without a branch above. An empty QVariant returned for both records
    // would compare equal and hide the gap.
    qFatal("unknown key %s", qPrintable(key));
    return {};
}

// Every stored key, in the order the record saves them (levels first: they
// are saved on their own).
const QStringList kAllKeys{
    K::channelLevels,     K::soundPrivates,        K::soundMentions,        K::systemNotifications,
    K::doNotDisturb,      K::mutedUsers,           K::mentionSound,         K::soundForSend,
    K::soundJoinPart,     K::nickAutocomplete,     K::timestampPosition,    K::channelAvatarPosition,
    K::nickColor,         K::nickBold,             K::nickLetterColors,     K::timestampColor,
    K::sendSound,         K::showJoinPart,         K::showNickChanges,      K::soundsEnabled,
    K::connectionMusic,   K::musicRequests,        K::horoscope,            K::chatStylePreset,
    K::nickAura,          K::gender,               K::biography,            K::country,
    K::age,               K::maritalStatus,        K::birthdayDay,          K::birthdayMonth,
    K::birthdayYear,      K::presenceStatus,       K::privateMessagesOpen,  K::callsActive,
    K::customActions,     K::customHighlights,     K::showAvatarNotifications};

} // namespace

// The class holds no data of its own. A slot builds the environment, app and records it needs as
// locals, so nothing carries over from one slot to the next.
class TestSettingsNotification : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordDefaultsBeforeLoad();
    void loadsEveryKey_data();
    void loadsEveryKey();
    void enumTextsRoundTrip_data();
    void enumTextsRoundTrip();
    void saveWritesInOrder();
    void saveThenLoadRestoresTheRecord();
    void noneRemovesItsKey();
    void levelsAreLowerCasedAndDefaultToMentions();
    void togglesAndMutes();
    void auraRevision();
    void copyWithKeepsNullableFields();
    void changesBeforeLoadSurviveIt();
    void profileTextsAlreadyFilledWin();
    void highlightSavesAreCoalesced();
    void storeThatCannotOpenKeepsWhatWasPublished();
};

// Looks at a plain record that no notifier or store has touched. The load tests compare the
// untouched fields with such a record, so a changed default affects them as well.
void TestSettingsNotification::recordDefaultsBeforeLoad()
{
    const NotificationSettings d;
    QCOMPARE(d.systemNotifications, true);
    // sendSound and mentionSound share one enumeration but not one default: the click for sending,
    // cuack for mentions.
    QCOMPARE(d.sendSound, MentionSound::systemClick);
    QCOMPARE(d.mentionSound, MentionSound::cuack);
    QCOMPARE(d.timestampPosition, MessageTimestampPosition::beforeNick);
    QCOMPARE(d.channelAvatarPosition, ChannelAvatarPosition::left);
    QCOMPARE(d.chatStylePreset, QStringLiteral("default"));
    QCOMPARE(d.nickAura, QStringLiteral("none"));
    QCOMPARE(d.presenceStatus, QStringLiteral("online"));
    QVERIFY(!d.nickColor && !d.age && !d.birthdayYear);
    QCOMPARE(d.nickAuraRevision, 0);
}

// Rows pair a raw stored text with the field it must load as and the number of log entries for its
// key: 0 for a missing or usable value, 1 for one that is refused in whole or in part.
void TestSettingsNotification::loadsEveryKey_data()
{
    addLoadColumns();
    // A null QString marks a key that is not stored.
    const QString absent;
    constexpr auto row = &loadRow;
    // The bool beside a key is the value its field has when nothing is stored.
    const QList<std::pair<QString, bool>> bools{
        {K::soundPrivates, false},       {K::soundMentions, false},    {K::systemNotifications, true},
        {K::soundJoinPart, false},       {K::soundForSend, false},     {K::nickAutocomplete, true},
        {K::nickBold, false},            {K::nickLetterColors, false}, {K::doNotDisturb, false},
        {K::showAvatarNotifications, true}, {K::showJoinPart, true},   {K::showNickChanges, true},
        {K::soundsEnabled, true},        {K::connectionMusic, true},   {K::musicRequests, true},
        {K::horoscope, false},           {K::privateMessagesOpen, true}, {K::callsActive, true}};
    addSwitchLoadRows(bools, QStringLiteral("quizá"));

    // Enumerations by their stored texts.
    row(K::sendSound, "absent", absent, QStringLiteral("click"), 0);
    row(K::sendSound, "cuack", QStringLiteral("cuack"), QStringLiteral("cuack"), 0);
    row(K::sendSound, "alert", QStringLiteral("alert"), QStringLiteral("alert"), 0);
    // Matching is case-sensitive: "Cuack" is not "cuack", so the field falls back to its own
    // default "click" and the text is logged.
    row(K::sendSound, "unknown", QStringLiteral("Cuack"), QStringLiteral("click"), 1);
    row(K::mentionSound, "absent", absent, QStringLiteral("cuack"), 0);
    row(K::mentionSound, "click", QStringLiteral("click"), QStringLiteral("click"), 0);
    // "systemAlert" is the name of the enumerator, while the stored text is "alert". The name is
    // not accepted, so the field falls back to "cuack".
    row(K::mentionSound, "unknown", QStringLiteral("systemAlert"), QStringLiteral("cuack"), 1);
    // One default for the time-stamp position, missing or unknown alike.
    row(K::timestampPosition, "absent", absent, QStringLiteral("beforeNick"), 0);
    row(K::timestampPosition, "afterNick", QStringLiteral("afterNick"), QStringLiteral("afterNick"), 0);
    row(K::timestampPosition, "afterMessage", QStringLiteral("afterMessage"), QStringLiteral("afterMessage"), 0);
    row(K::timestampPosition, "unknown", QStringLiteral("encima"), QStringLiteral("beforeNick"), 1);
    row(K::channelAvatarPosition, "absent", absent, QStringLiteral("left"), 0);
    row(K::channelAvatarPosition, "hidden", QStringLiteral("hidden"), QStringLiteral("hidden"), 0);
    row(K::channelAvatarPosition, "unknown", QStringLiteral("top"), QStringLiteral("left"), 1);

    // Texts.
    row(K::chatStylePreset, "absent", absent, QStringLiteral("default"), 0);
    row(K::chatStylePreset, "stored", QStringLiteral("neon"), QStringLiteral("neon"), 0);
    row(K::nickAura, "absent", absent, QStringLiteral("none"), 0);
    row(K::nickAura, "stored", QStringLiteral("fire"), QStringLiteral("fire"), 0);
    row(K::presenceStatus, "absent", absent, QStringLiteral("online"), 0);
    row(K::presenceStatus, "stored", QStringLiteral("busy"), QStringLiteral("busy"), 0);
    // The stored sample contains a comma on purpose to be read back whole: in the INI format of
    // QSettings an unquoted comma separates list items, and the text would come back in pieces.
    for (const QString &key : {K::gender, K::biography, K::country, K::maritalStatus}) {
        row(key, "absent", absent, QString(), 0);
        row(key, "stored", QStringLiteral("Hola, mundo"), QStringLiteral("Hola, mundo"), 0);
    }

    // Numbers that may be none.
    for (const QString &key : {K::age, K::birthdayDay, K::birthdayMonth, K::birthdayYear}) {
        row(key, "absent", absent, QVariant(), 0);
        row(key, "stored", QStringLiteral("12"), QVariant::fromValue(qlonglong(12)), 0);
        row(key, "wrong type", QStringLiteral("doce"), QVariant(), 1);
    }
    for (const QString &key : {K::nickColor, K::timestampColor}) {
        row(key, "absent", absent, QVariant(), 0);
        // 4294901760 is 0xFFFF0000, above the signed 32-bit maximum of 2147483647, so it has to be
        // read with a wider type. The signed row reaches the same color: 4294967296 - 65536 =
        // 4294901760.
        row(key, "stored", QStringLiteral("4294901760"), QVariant::fromValue(qlonglong(0xFFFF0000u)), 0);
        // A signed form is the same 32 bits.
        row(key, "signed", QStringLiteral("-65536"), QVariant::fromValue(qlonglong(0xFFFF0000u)), 0);
        row(key, "wrong type", QStringLiteral("rojo"), QVariant(), 1);
    }

    // Lists.
    row(K::mutedUsers, "absent", absent, QStringList(), 0);
    // Lower-casing gives pepe, ana, ana; the set keeps one of the two equal names, and fieldOf
    // sorts what is left into ana, pepe.
    row(K::mutedUsers, "stored, lower-cased", QStringLiteral(R"(["Pepe","ana","ANA"])"),
        QStringList{QStringLiteral("ana"), QStringLiteral("pepe")}, 0);
    row(K::mutedUsers, "wrong type", QStringLiteral("pepe"), QStringList(), 1);
    row(K::customHighlights, "absent", absent, QStringList(), 0);
    row(K::customHighlights, "stored", QStringLiteral(R"(["hola","/a,b/i"])"),
        QStringList{QStringLiteral("hola"), QStringLiteral("/a,b/i")}, 0);
    // Valid JSON is not enough here: the items must be texts, so a list of numbers loads as an
    // empty list and is logged.
    row(K::customHighlights, "wrong type", QStringLiteral(R"([1,2])"), QStringList(), 1);

    // JSON texts.
    row(K::channelLevels, "absent", absent, QVariantMap(), 0);
    row(K::channelLevels, "empty text", QString(QLatin1String("")), QVariantMap(), 0);
    // Two rules in one row: the id "#Canal" is lower-cased, and the unknown level "otro" becomes
    // "all" without a log entry. That differs from a conversation with no entry, for which
    // levelFor answers mentionsOnly.
    row(K::channelLevels, "stored", QStringLiteral(R"({"#Canal":"muted","pepe":"mentions","#b":"all","#c":"otro"})"),
        QVariantMap{{QStringLiteral("#canal"), QStringLiteral("muted")},
                    {QStringLiteral("pepe"), QStringLiteral("mentions")},
                    {QStringLiteral("#b"), QStringLiteral("all")},
                    {QStringLiteral("#c"), QStringLiteral("all")}},
        0);
    // JSON that does not parse and JSON of the wrong shape end alike: an empty map and one log
    // entry.
    row(K::channelLevels, "broken JSON", QStringLiteral("{\"#a\":"), QVariantMap(), 1);
    row(K::channelLevels, "not an object", QStringLiteral("[\"#a\"]"), QVariantMap(), 1);
    // A level that is not a text is skipped; the others stay.
    row(K::channelLevels, "one bad level", QStringLiteral(R"({"#a":3,"#b":"muted"})"),
        QVariantMap{{QStringLiteral("#b"), QStringLiteral("muted")}}, 1);
    row(K::customActions, "absent", absent, QStringList(), 0);
    row(K::customActions, "stored",
        QStringLiteral(R"([{"emoji":"👋","label":"Saludar"},{"emoji":"🎉","label":"Fiesta"}])"),
        QStringList{QStringLiteral("👋|Saludar"), QStringLiteral("🎉|Fiesta")}, 0);
    row(K::customActions, "broken JSON", QStringLiteral("[{"), QStringList(), 1);
    // The first action has no label, so it is dropped and logged while the second survives. One
    // bad item does not cost the user the whole list, unlike the broken JSON in the row above.
    row(K::customActions, "one bad action", QStringLiteral(R"([{"emoji":"👋"},{"emoji":"🎉","label":"Fiesta"}])"),
        QStringList{QStringLiteral("🎉|Fiesta")}, 1);
}

// The file is prepared from one row, so the log count and the field can be tied to a single key.
// The last comparison then shows that reading this key, even a malformed one, left the other
// fields at their defaults.
void TestSettingsNotification::loadsEveryKey()
{
    QFETCH(QString, key);
    QFETCH(QString, raw);
    QFETCH(QVariant, expected);
    QFETCH(int, logs);
    TestEnv env;
    App app(prefsFileWith(env, key, raw));
    NotificationSettingsNotifier &n = notificationSettingsProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    QCOMPARE(fieldOf(n.state(), key), expected);
    QCOMPARE(logsFor(env, key), logs);
    // Every other field keeps its missing-key value.
    QCOMPARE(differingFields(n.state(), NotificationSettings(), kAllKeys, fieldOf, key), QStringList());
}

// One table covers four enumerations: kind picks the type in the test's switch, and value is the
// enumerator's number. The numbers fix the order of the members as well as their texts.
void TestSettingsNotification::enumTextsRoundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("all") << 0 << 0 << "all" << "NotificationLevel.allMessages";
    QTest::newRow("mentions") << 0 << 1 << "mentions" << "NotificationLevel.mentionsOnly";
    QTest::newRow("muted") << 0 << 2 << "muted" << "NotificationLevel.muted";
    QTest::newRow("cuack") << 1 << 0 << "cuack" << "MentionSound.cuack";
    QTest::newRow("alert") << 1 << 1 << "alert" << "MentionSound.systemAlert";
    QTest::newRow("click") << 1 << 2 << "click" << "MentionSound.systemClick";
    QTest::newRow("afterNick") << 2 << 0 << "afterNick" << "MessageTimestampPosition.afterNick";
    QTest::newRow("beforeNick") << 2 << 1 << "beforeNick" << "MessageTimestampPosition.beforeNick";
    QTest::newRow("afterMessage") << 2 << 2 << "afterMessage" << "MessageTimestampPosition.afterMessage";
    QTest::newRow("left") << 3 << 0 << "left" << "ChannelAvatarPosition.left";
    QTest::newRow("right") << 3 << 1 << "right" << "ChannelAvatarPosition.right";
    QTest::newRow("hidden") << 3 << 2 << "hidden" << "ChannelAvatarPosition.hidden";
}

void TestSettingsNotification::enumTextsRoundTrip()
{
    QFETCH(int, kind);
    QFETCH(int, value);
    QFETCH(QString, stored);
    QFETCH(QString, text);
    switch (kind) {
    case 0:
        checkEnumTexts(NotificationLevel(value), stored, text, notificationLevelFromStored);
        break;
    case 1: {
        const auto v = MentionSound(value);
        // mentionSoundFromStored also takes a fallback, because the two sound fields have
        // different defaults. The lambda fixes it to cuack, so the helper gets a function of one
        // argument.
        checkEnumTexts(v, stored, text, [](const QString &s) { return mentionSoundFromStored(s, MentionSound::cuack); });
        // A failure inside the helper ends just the helper; without this check the test would run
        // on.
        if (QTest::currentTestFailed())
            return;
        // Repeats the lookup with another fallback. In the cuack row the first lookup would give
        // cuack even if the text were not recognised; here an unrecognised text would give
        // systemClick and fail.
        QCOMPARE(mentionSoundFromStored(stored, MentionSound::systemClick), v);
        break;
    }
    case 2:
        checkEnumTexts(MessageTimestampPosition(value), stored, text, timestampPositionFromStored);
        break;
    case 3:
        checkEnumTexts(ChannelAvatarPosition(value), stored, text, channelAvatarPositionFromStored);
        break;
    }
}

// A record with every stored field away from its default.
static NotificationSettings::Changes everythingChanged()
{
    // Fields left unset in a Changes object keep their old value when it is applied. channelLevels
    // and showAvatarNotifications are not set here, and save() writes neither of them.
    NotificationSettings::Changes c;
    c.soundPrivates = true;
    c.soundMentions = true;
    c.systemNotifications = false;
    c.soundJoinPart = true;
    c.soundForSend = true;
    c.sendSound = MentionSound::systemAlert;
    c.mutedUsers = QSet<QString>{QStringLiteral("ana"), QStringLiteral("pepe")};
    c.mentionSound = MentionSound::systemClick;
    c.nickAutocomplete = false;
    c.timestampPosition = MessageTimestampPosition::afterMessage;
    c.channelAvatarPosition = ChannelAvatarPosition::hidden;
    c.nickColor = 0xFF112233u;
    c.timestampColor = 0x80FFFFFFu;
    c.nickBold = true;
    c.nickLetterColors = true;
    c.doNotDisturb = true;
    c.showJoinPart = false;
    c.showNickChanges = false;
    c.soundsEnabled = false;
    c.connectionMusic = false;
    c.musicRequests = false;
    c.horoscope = true;
    c.chatStylePreset = QStringLiteral("retro");
    c.nickAura = QStringLiteral("fire");
    c.gender = QStringLiteral("mujer");
    c.biography = QStringLiteral("Hola, soy yo");
    c.country = QStringLiteral("Chile");
    c.age = 33;
    c.maritalStatus = QStringLiteral("soltera");
    c.birthdayDay = 9;
    c.birthdayMonth = 7;
    c.birthdayYear = 1990;
    c.presenceStatus = QStringLiteral("away");
    c.privateMessagesOpen = false;
    c.callsActive = false;
    c.customActions = QList<NotificationCustomAction>{{QStringLiteral("👋"), QStringLiteral("Saludar")}};
    c.customHighlights = QStringList{QStringLiteral("hola"), QStringLiteral("/de,ploy/i")};
    return c;
}

// Fixes three things about save(): which keys it writes, in what order, and the exact text some of
// them get in the file. The keys are spelled as literals, so a renamed constant fails here.
void TestSettingsNotification::saveWritesInOrder()
{
    TestEnv env;
    const QString file = prefsFile(env);
    App app(file);
    NotificationSettingsNotifier &n = notificationSettingsProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    n.update(everythingChanged());

    QStringList written;
    // Connected after update() has run, so the list records the writes that follow the save()
    // call.
    connect(app.prefs, &Preferences::valueChanged, this, [&written](const QString &key) { written.append(key); });
    n.save();
    // The wait ends as soon as one write is seen, and the full list is compared right after it.
    // All the keys therefore have to be written by then, not spread over later turns of the event
    // loop.
    QTRY_VERIFY(!written.isEmpty());
    // Every stored field but the levels and the read-only avatar switch, in
    // the record's order, spelled as other builds read them.
    const QStringList expected{
        "notification_sound_privates", "notification_sound_mentions", "notification_system_notifications_v1",
        "notification_do_not_disturb_v1", "notification_muted_users_v1", "notification_mention_sound_v1",
        "notification_sound_for_send_v1", "notification_sound_join_part_v1", "notification_nick_autocomplete_v1",
        "notification_timestamp_position_v1", "notification_channel_avatar_position_v1",
        "notification_nick_color_v1", "notification_nick_bold_v1", "notification_nick_letter_colors_v1",
        "notification_timestamp_color_v1", "notification_send_sound_v1", "notification_show_join_part_v1",
        "notification_show_nick_changes_v1", "notification_sounds_enabled_v1", "notification_connection_music_v1",
        "notification_music_requests_v1", "notification_horoscope_v1", "notification_chat_style_preset_v1",
        "notification_nick_aura_v1", "notification_gender_v1", "notification_biography_v1",
        "notification_country_v1", "notification_age_v1", "notification_marital_status_v1",
        "notification_birthday_day_v1", "notification_birthday_month_v1", "notification_birthday_year_v1",
        "notification_presence_status_v1", "notification_private_messages_open_v1",
        "notification_calls_active_v1", "notification_custom_actions_v1", "notification_custom_highlights_v1"};
    QCOMPARE(written, expected);
    // Drops the first entry, the levels, and the last, the avatar switch: 39 keys minus 2 leaves
    // the 37 that are expected. It ties the order of kAllKeys to the order of saving.
    QCOMPARE(kAllKeys.mid(1, kAllKeys.size() - 2), expected);
    QCOMPARE(K::channelLevels, QStringLiteral("notification_channel_levels_v1"));
    QCOMPARE(K::showAvatarNotifications, QStringLiteral("notification_show_avatar_notifications_v1"));

    // Flushes the store first, because the checks below read the file itself.
    app.sync();
    QCOMPARE(readRaw(file, K::sendSound), QStringLiteral("alert"));
    QCOMPARE(readRaw(file, K::mentionSound), QStringLiteral("click"));
    QCOMPARE(readRaw(file, K::timestampPosition), QStringLiteral("afterMessage"));
    QCOMPARE(readRaw(file, K::channelAvatarPosition), QStringLiteral("hidden"));
    // Colors are written as unsigned decimals: 0xFF112233 is 4279312947.
    QCOMPARE(readRaw(file, K::nickColor), QStringLiteral("4279312947"));
    // The record holds a set without order, but the file is expected to list the names
    // alphabetically.
    QCOMPARE(readRaw(file, K::mutedUsers), QStringLiteral(R"(["ana","pepe"])"));
    QCOMPARE(readRaw(file, K::customActions), QStringLiteral(R"([{"emoji":"👋","label":"Saludar"}])"));
    QCOMPARE(readRaw(file, K::customHighlights), QStringLiteral(R"(["hola","/de,ploy/i"])"));
    QCOMPARE(readRaw(file, K::age), QStringLiteral("33"));
    QCOMPARE(readRaw(file, K::systemNotifications), QStringLiteral("false"));
    // Nothing at all may be stored under these two keys, not even a default value.
    QVERIFY(!readRaw(file, K::showAvatarNotifications));
    QVERIFY(!readRaw(file, K::channelLevels));
}

// A round trip through two apps: the first changes the record and saves, the second loads the same
// file and must end with equal fields.
void TestSettingsNotification::saveThenLoadRestoresTheRecord()
{
    TestEnv env;
    const QString file = prefsFile(env);
    NotificationSettings saved;
    {
        // The block destroys this app before the second one opens the file, so the second depends
        // on what was stored.
        App app(file);
        NotificationSettingsNotifier &n = notificationSettingsProvider(app.container);
        QTRY_VERIFY(n.isLoaded());
        n.update(everythingChanged());
        n.setConversationLevel(QStringLiteral("#Parlavox"), NotificationLevel::muted);
        n.setConversationLevel(QStringLiteral("pepe"), NotificationLevel::allMessages);
        // Saving runs later than the setters. Leaving the block before the levels are stored could
        // end the app with the save still to come.
        QTRY_VERIFY(app.prefs->contains(K::channelLevels));
        saved = n.state();
    }
    App app(file);
    NotificationSettingsNotifier &n = notificationSettingsProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    // No key is excluded this time, so all of kAllKeys is compared. nickAuraRevision has no key
    // and takes no part.
    QCOMPARE(differingFields(n.state(), saved, kAllKeys, fieldOf), QStringList());
    // The level was set with a capital letter in the name and is asked for in lower case, so the
    // lookup has to ignore case after a reload too.
    QCOMPARE(n.state().levelFor(QStringLiteral("#parlavox")), NotificationLevel::muted);
}

// "None" is stored as the absence of the key, not as 0 or an empty text. Both keys start with a
// value, so the test sees them being removed and not merely never written.
void TestSettingsNotification::noneRemovesItsKey()
{
    TestEnv env;
    const QString file = prefsFile(env, {{K::nickColor, QStringLiteral("4279312947")}, {K::age, QStringLiteral("40")}});
    App app(file);
    NotificationSettingsNotifier &n = notificationSettingsProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    QCOMPARE(n.state().nickColor, OptionalColor(0xFF112233u));
    // Passing nullopt to a setter means "clear it". A field left unset in a Changes object means
    // "leave it alone".
    n.setNickColor(std::nullopt);
    n.setAge(std::nullopt);
    QTRY_VERIFY(!app.prefs->contains(K::nickColor));
    QVERIFY(!app.prefs->contains(K::age));
    app.sync();
    QVERIFY(!readRaw(file, K::nickColor));
}

void TestSettingsNotification::levelsAreLowerCasedAndDefaultToMentions()
{
    TestEnv env;
    const QString file = prefsFile(env);
    App app(file);
    NotificationSettingsNotifier &n = notificationSettingsProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    // A conversation without an entry answers mentionsOnly, and asking does not need an entry to
    // exist.
    QCOMPARE(n.state().levelFor(QStringLiteral("#nunca")), NotificationLevel::mentionsOnly);
    n.setConversationLevel(QStringLiteral("#Radio"), NotificationLevel::muted);
    QCOMPARE(n.state().levelFor(QStringLiteral("#radio")), NotificationLevel::muted);
    QCOMPARE(n.state().levelFor(QStringLiteral("#RADIO")), NotificationLevel::muted);
    QTRY_VERIFY(app.prefs->contains(K::channelLevels));
    // The text is parsed back before comparing, so spacing does not matter. The object must hold
    // the single lower-cased key "#radio"; a second entry for "#Radio" would fail.
    const QJsonObject stored = QJsonDocument::fromJson(app.prefs->getString(K::channelLevels).toUtf8()).object();
    QCOMPARE(stored, (QJsonObject{{QStringLiteral("#radio"), QStringLiteral("muted")}}));
}

void TestSettingsNotification::togglesAndMutes()
{
    TestEnv env;
    const QString file = prefsFile(env);
    App app(file);
    NotificationSettingsNotifier &n = notificationSettingsProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    // A toggle flips the loaded value, which is the default here: soundMentions goes from false to
    // true, systemNotifications from true to false.
    n.toggleSoundMentions();
    n.toggleSoundPrivates();
    n.toggleSystemNotifications();
    n.toggleConnectionMusic();
    n.toggleJoinPartSound();
    n.setDoNotDisturb(true);
    n.setMentionSound(MentionSound::systemAlert);
    n.toggleMutedUser(QStringLiteral("Pepe"));
    QVERIFY(n.state().isMuted(QStringLiteral("PEPE")));
    // The muted list was changed last. Once it is in the store, the earlier changes are expected
    // there as well, so the checks below read them without waiting.
    QTRY_COMPARE(app.prefs->getStringList(K::mutedUsers), QStringList{QStringLiteral("pepe")});
    // The second argument is what comes back when the key is missing. In these switch checks it is
    // the opposite of the expected value, so a write that never happened cannot pass.
    QCOMPARE(app.prefs->getBool(K::soundMentions, false), true);
    QCOMPARE(app.prefs->getBool(K::soundPrivates, false), true);
    QCOMPARE(app.prefs->getBool(K::systemNotifications, true), false);
    QCOMPARE(app.prefs->getBool(K::connectionMusic, true), false);
    QCOMPARE(app.prefs->getBool(K::soundJoinPart, false), true);
    QCOMPARE(app.prefs->getBool(K::doNotDisturb, false), true);
    QCOMPARE(app.prefs->getString(K::mentionSound), QStringLiteral("alert"));
    // Muted as "Pepe" and released as "pepe": both spellings mean one entry, so the second call
    // removes it instead of adding another.
    n.toggleMutedUser(QStringLiteral("pepe"));
    QVERIFY(!n.state().isMuted(QStringLiteral("Pepe")));
    QTRY_COMPARE(app.prefs->getStringList(K::mutedUsers), QStringList());
}

// The revision counts real changes of the aura, not calls: "fire" makes it 1, "fire" again leaves
// it at 1, and "ice" makes it 2.
void TestSettingsNotification::auraRevision()
{
    TestEnv env;
    App app(prefsFile(env));
    NotificationSettingsNotifier &n = notificationSettingsProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    n.setNickAura(QStringLiteral("fire"));
    QCOMPARE(n.state().nickAuraRevision, 1);
    n.setNickAura(QStringLiteral("fire"));
    QCOMPARE(n.state().nickAuraRevision, 1);
    n.setNickAura(QStringLiteral("ice"));
    QCOMPARE(n.state().nickAuraRevision, 2);
    QTRY_COMPARE(app.prefs->getString(K::nickAura), QStringLiteral("ice"));
}

// An optional color or age has two kinds of "empty": not mentioned in the change, and set to none.
// Changing horoscope alone must count as the first kind, so the color and the age 20 survive the
// copy.
void TestSettingsNotification::copyWithKeepsNullableFields()
{
    NotificationSettings s;
    s.nickColor = 0xFF000000u;
    s.age = 20;
    NotificationSettings::Changes c;
    c.horoscope = true;
    const NotificationSettings t = s.copyWith(c);
    QCOMPARE(t.nickColor, OptionalColor(0xFF000000u));
    QCOMPARE(t.age, OptionalInt(20));
    QCOMPARE(t.horoscope, true);
    // copyWith returns a new record and leaves its source alone.
    QCOMPARE(s.horoscope, false);
}

void TestSettingsNotification::changesBeforeLoadSurviveIt()
{
    TestEnv env;
    const QString file = prefsFile(env, {{K::soundMentions, QStringLiteral("false")},
                                         {K::horoscope, QStringLiteral("true")}});
    App app(file);
    NotificationSettingsNotifier &n = notificationSettingsProvider(app.container);
    // Confirms that the load is still pending; otherwise the toggle below would not test the early
    // case.
    QVERIFY(!n.isLoaded());
    // The user flips a switch while the store is still opening.
    n.toggleSoundMentions();
    // The toggle starts from the default false, since nothing is loaded yet, and gives true. The
    // file says false, so the two disagree when the load arrives.
    QCOMPARE(n.state().soundMentions, true);
    QTRY_VERIFY(n.isLoaded());
    QCOMPARE(n.state().soundMentions, true);
    QCOMPARE(n.state().horoscope, true); // the rest comes from the store
    QTRY_COMPARE(app.prefs->getBool(K::soundMentions, false), true);
    // Saving the early change must not carry the default horoscope, false, over the true that was
    // already in the file.
    QCOMPARE(app.prefs->getBool(K::horoscope, false), true);
}

// A profile text filled in before the load keeps its value, and one still empty takes the stored
// text: gender stays "nuevo" over "guardado", while country becomes "Perú".
void TestSettingsNotification::profileTextsAlreadyFilledWin()
{
    TestEnv env;
    const QString file = prefsFile(env, {{K::gender, QStringLiteral("guardado")},
                                         {K::country, QStringLiteral("Perú")}});
    App app(file);
    NotificationSettingsNotifier &n = notificationSettingsProvider(app.container);
    NotificationSettings::Changes c;
    c.gender = QStringLiteral("nuevo");
    n.update(c);
    QTRY_VERIFY(n.isLoaded());
    QCOMPARE(n.state().gender, QStringLiteral("nuevo"));
    QCOMPARE(n.state().country, QStringLiteral("Perú"));
}

// Saving is put off until kCoalesceMs have passed without a further change, so typing a word
// causes one write instead of one per letter. The app's clock is moved by hand, which lets the
// test stop exactly at the edge of the delay.
void TestSettingsNotification::highlightSavesAreCoalesced()
{
    TestEnv env;
    const QString file = prefsFile(env);
    App app(file);
    NotificationSettingsNotifier &n = notificationSettingsProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    int writes = 0;
    // Counts writes of the highlight key and ignores others, which could otherwise hide a write
    // too many.
    connect(app.prefs, &Preferences::valueChanged, this, [&writes](const QString &key) {
        writes += key == K::customHighlights ? 1 : 0;
    });
    for (const char *text : {"h", "ho", "hol", "hola"})
        n.setCustomHighlights({QString::fromLatin1(text)});
    QCOMPARE(n.state().customHighlights, QStringList{QStringLiteral("hola")});
    QCOMPARE(writes, 0);
    // Stops one millisecond short of the delay and lets the event loop run, so a save that fired
    // early would be counted here.
    app.clock->advance(NotificationSettingsNotifier::kCoalesceMs - 1);
    QCoreApplication::processEvents();
    QCOMPARE(writes, 0);
    // This last millisecond completes the delay. The four changes end in a single write, which
    // holds the final text "hola".
    app.clock->advance(1);
    QTRY_COMPARE(writes, 1);
    QCOMPARE(app.prefs->getStringList(K::customHighlights), QStringList{QStringLiteral("hola")});
    // A pending save is written when asked to flush (the field going away).
    n.setCustomHighlights({QStringLiteral("adiós")});
    QVERIFY(n.hasPendingSave());
    // The flush writes before it returns: the counter goes from 1 to 2 with no clock step and no
    // turn of the event loop in between.
    n.flushPendingSave();
    QCOMPARE(writes, 2);
    QCOMPARE(app.prefs->getStringList(K::customHighlights), QStringList{QStringLiteral("adiós")});
}

// A failed open must not lose what the user sees: the record stays usable in memory while the
// notifier remains unloaded and keeps trying.
void TestSettingsNotification::storeThatCannotOpenKeepsWhatWasPublished()
{
    TestEnv env;
    AppContainer c;
    int opens = 0;
    // The container is filled by hand, so the function that opens the store can be replaced. This
    // one counts its calls and returns a null pointer, which stands for a store that cannot be
    // opened.
    c.set<Preferences>("preferences", std::make_unique<Preferences>([&opens]() -> QCoro::Task<std::shared_ptr<QSettings>> {
        ++opens;
        co_return std::shared_ptr<QSettings>();
    }));
    c.set<Clock>("clock", std::make_unique<VirtualClock>());
    NotificationSettingsNotifier &n = notificationSettingsProvider(c);
    QTRY_VERIFY(opens >= 1);
    QVERIFY(!n.isLoaded());
    // With no store to read, the published record equals a default one.
    QCOMPARE(n.state(), NotificationSettings{});
    // A change still shows; nothing is written over what may be stored.
    n.setDoNotDisturb(true);
    n.setConversationLevel(QStringLiteral("#a"), NotificationLevel::muted);
    QCOMPARE(n.state().doNotDisturb, true);
    QCOMPARE(n.state().levelFor(QStringLiteral("#A")), NotificationLevel::muted);
    // The count adds up as one open for the first load and one for each of the two changes above,
    // 1 + 2 = 3.
    QTRY_VERIFY(opens >= 3); // each save tries to open the store again
    // Failed retries must not mark the notifier as loaded, since its record has not been merged
    // with a store.
    QVERIFY(!n.isLoaded());
    QVERIFY(env.countLog(QStringLiteral("No se pudieron cargar las preferencias")) >= 1);
}

QTEST_GUILESS_MAIN(TestSettingsNotification)
#include "test_settings_notification.moc"

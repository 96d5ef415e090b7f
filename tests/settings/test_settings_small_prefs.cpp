/*
 * Checks the small single-value preferences: what each notifier publishes before and after its
 * load, what it writes back, and what it passes on to the IRC session. A provider hands out a
 * notifier that starts with a default and loads in the background, so the tests wait for
 * isLoaded() before trusting a stored value. Setters change state() at once while the store
 * follows later, which is why state is compared directly and stored keys mostly with QTRY macros.
 * A recording sink placed in the container stands between the notifiers and the session; two tests
 * leave it out to follow values into the IRCService.
 */
#include "settings/ChatFeatureSwitches.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/NotificationSettings.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/SessionSettings.h"

#include "irc/IRCService.h"

#include "test_settings_util.h"

#include <QSignalSpy>
#include <QTest>

using namespace settingstest;
namespace K = SmallPreferenceKeys;

namespace {

// Records what the settings hand to the IRC session.
class RecordingSession final : public SessionSettingsSink
{
public:
    void setStoredAwayText(const std::optional<QString> &text) override
    {
        // The base class still has to run, since storedAwayText() is read back through it; the
        // recording comes on top.
        SessionSettingsSink::setStoredAwayText(text);
        awayCalls.append(text);
    }
    void setIgnoreAllPrivates(bool on) override
    {
        SessionSettingsSink::setIgnoreAllPrivates(on);
        ignoreCalls.append(on);
    }
    // One entry per call, in order and with repeats. A cleared away text is recorded as an entry
    // without a value.
    QList<std::optional<QString>> awayCalls;
    QList<bool> ignoreCalls;
};

// An app whose session sink is replaced by the recorder. Tests that need the default sink use App
// directly.
struct SmallApp : App {
    explicit SmallApp(const QString &file) : App(file)
    {
        // Put in place during construction, before any test can ask for a notifier, so values
        // handed over by a load are recorded too. The container owns the sink; the member is a
        // borrowed pointer that is valid while the app lives.
        session = &container.set<SessionSettingsSink>("sessionSettingsSink", std::make_unique<RecordingSession>());
    }
    RecordingSession *session = nullptr;
};

// The published value of the notifier behind `key`, as a QVariant.
QVariant loadedValue(SmallApp &app, const QString &key, bool platformFlag)
{
    AppContainer &c = app.container;
    // Generic because each provider returns its own notifier type. It runs the event loop until
    // the load ends, for at most 5000 ms, and returns a copy of the state.
    const auto wait = [](auto &n) {
        if (!QTest::qWaitFor([&n] { return n.isLoaded(); }, 5000))
            qFatal("load never finished");
        return n.state();
    };
    if (key == K::simpleMode) return wait(simpleModeProvider(c));
    if (key == K::reduceMotion) {
        // Built by hand and not fetched from its provider, because the row has to choose the
        // platform flag passed to the constructor.
        auto &n = c.set<ReduceMotionNotifier>("reduceMotion", std::make_unique<ReduceMotionNotifier>(*app.prefs, platformFlag));
        return wait(n);
    }
    if (key == K::chatFontSize) return wait(textScaleLevelProvider(c));
    if (key == K::quickReplies) return wait(quickRepliesProvider(c));
    if (key == K::defaultAwayMessage) {
        // A missing message becomes an invalid QVariant, which is what the rows without a message
        // expect; a plain conversion would wrap the optional itself.
        const std::optional<QString> v = wait(defaultAwayMessageProvider(c));
        return v ? QVariant(*v) : QVariant();
    }
    if (key == K::useNoticeForPrivate) return wait(useNoticeForPrivateProvider(c));
    if (key == K::sendDelaySeconds) return wait(sendDelayProvider(c));
    if (key == K::ignoreAllPrivates) return wait(ignoreAllPrivatesProvider(c));
    // A row with a key not handled above aborts the run, so a new preference needs a branch here
    // as well as its rows.
    qFatal("unknown key %s", qPrintable(key));
    return {};
}

} // namespace

// Slots ending in _data fill the table for the slot of the same name, which then runs once per
// row.
class TestSettingsSmallPrefs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesBeforeLoad();
    void loadsEveryKey_data();
    void loadsEveryKey();
    void sendDelayMigration_data();
    void sendDelayMigration();
    void sendDelayMigrationRunsOnce();
    void simpleModeToggle();
    void textScaleLevel();
    void textScaleFactors();
    void quickReplies();
    void awayMessageGoesToTheSession();
    void ignoreAllPrivatesGoesToTheSession();
    void defaultSessionSinkReachesIrcService();
    void storedAwayTextIsTheSessionDefault();
    void noticeMode();
    void reduceMotionSetWins();
    void recordProvidersAreShared();
    void featureSwitchesAllOn();
};

// No event loop runs between asking for a notifier and reading it, so these are the starting
// values and not loaded ones.
void TestSettingsSmallPrefs::valuesBeforeLoad()
{
    TestEnv env;
    SmallApp app(prefsFile(env));
    AppContainer &c = app.container;
    QCOMPARE(simpleModeProvider(c).state(), false);
    // Level 1 is the neutral one, with a factor of 1.0, so text has its normal size until the load
    // is done.
    QCOMPARE(textScaleLevelProvider(c).state(), 1);
    QCOMPARE(quickRepliesProvider(c).state(), QStringList());
    QCOMPARE(defaultAwayMessageProvider(c).state(), std::optional<QString>());
    QCOMPARE(useNoticeForPrivateProvider(c).state(), false);
    QCOMPARE(sendDelayProvider(c).state(), 0);
    QCOMPARE(ignoreAllPrivatesProvider(c).state(), false);
    // The platform flag is already visible before the load, so someone who asked the system for
    // less motion does not see animations first.
    ReduceMotionNotifier on(*app.prefs, true);
    QCOMPARE(on.state(), true);
    QVERIFY(!on.isLoaded());
}

void TestSettingsSmallPrefs::loadsEveryKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("platformFlag");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("logs");
    const QString absent;
    // Fills one row in column order. The platform flag comes last as an optional argument because
    // only the reduce_motion rows use it.
    const auto row = [](const QString &key, const char *tag, const QString &raw, const QVariant &expected, int logs,
                        bool platform = false) {
        QTest::addRow("%s %s", qPrintable(key), tag) << key << raw << platform << expected << logs;
    };
    // The shared helper is given this row function since the table has a platformFlag column that
    // the helper's own rows would not fill.
    addSwitchLoadRows({{QStringLiteral("simple_mode_enabled"), false},
                       {QStringLiteral("use_notice_for_private"), false},
                       {QStringLiteral("ignore_all_privates"), false}},
                      QStringLiteral("quizá"), row);
    row(QStringLiteral("reduce_motion"), "absent", absent, false, 0);
    // The platform flag is only a fallback: it decides when the key is absent or unreadable, while
    // a stored false beats it.
    row(QStringLiteral("reduce_motion"), "absent, platform on", absent, true, 0, true);
    row(QStringLiteral("reduce_motion"), "stored off, platform on", QStringLiteral("false"), false, 0, true);
    row(QStringLiteral("reduce_motion"), "stored on", QStringLiteral("true"), true, 0);
    // An unreadable value falls back to the platform's true, not to false, and is logged once.
    row(QStringLiteral("reduce_motion"), "wrong type, platform on", QStringLiteral("x"), true, 1, true);
    row(QStringLiteral("chat_font_size"), "absent", absent, 1, 0);
    row(QStringLiteral("chat_font_size"), "stored", QStringLiteral("3"), 3, 0);
    // Zero is a valid level, the smallest, and must not be mistaken for a missing value.
    row(QStringLiteral("chat_font_size"), "zero", QStringLiteral("0"), 0, 0);
    // Out of range: brought into 0..3, never used as an index as it is.
    row(QStringLiteral("chat_font_size"), "above", QStringLiteral("7"), 3, 0);
    // A number out of range is corrected quietly: -2 becomes 0 with no log entry, unlike a value
    // that is no number at all.
    row(QStringLiteral("chat_font_size"), "below", QStringLiteral("-2"), 0, 0);
    // Text cannot be clamped, so the default level 1 is used and one entry is logged.
    row(QStringLiteral("chat_font_size"), "wrong type", QStringLiteral("grande"), 1, 1);
    row(QStringLiteral("quick_replies"), "absent", absent, QStringList(), 0);
    row(QStringLiteral("quick_replies"), "stored", QStringLiteral(R"(["Hola, ¿qué tal?","Ahora vuelvo"])"),
        QStringList{QStringLiteral("Hola, ¿qué tal?"), QStringLiteral("Ahora vuelvo")}, 0);
    // A bare word is not a JSON list; the result is no replies at all, not a list holding that
    // word.
    row(QStringLiteral("quick_replies"), "wrong type", QStringLiteral("hola"), QStringList(), 1);
    row(QStringLiteral("default_away_message"), "absent", absent, QVariant(), 0);
    row(QStringLiteral("default_away_message"), "stored", QStringLiteral("Comiendo, vuelvo"), QStringLiteral("Comiendo, vuelvo"), 0);
    row(QStringLiteral("default_away_message"), "empty", QString(QLatin1String("")), QVariant(), 0);
    row(QStringLiteral("message_send_delay_seconds"), "absent", absent, 0, 0);
    row(QStringLiteral("message_send_delay_seconds"), "stored", QStringLiteral("20"), 20, 0);
    // An unreadable delay means no delay, so messages go out at once.
    row(QStringLiteral("message_send_delay_seconds"), "wrong type", QStringLiteral("diez"), 0, 1);
}

void TestSettingsSmallPrefs::loadsEveryKey()
{
    QFETCH(QString, key);
    QFETCH(QString, raw);
    QFETCH(bool, platformFlag);
    QFETCH(QVariant, expected);
    QFETCH(int, logs);
    TestEnv env;
    SmallApp app(prefsFileWith(env, key, raw));
    QCOMPARE(loadedValue(app, key, platformFlag), expected);
    QCOMPARE(logsFor(env, key), logs);
}

// The migration turns a stored 10 into 0 once and sets a flag; after that 10 counts as the user's
// choice. Other values are left alone and do not set the flag.
void TestSettingsSmallPrefs::sendDelayMigration_data()
{
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("flag"); // null: absent
    QTest::addColumn<int>("loaded");
    QTest::addColumn<QString>("storedAfter");
    QTest::addColumn<QString>("flagAfter");
    QTest::newRow("10 without flag is reset") << "10" << QString() << 0 << "0" << "true";
    // A flag stored as false counts as not migrated, the same as an absent one.
    QTest::newRow("10 with flag false is reset") << "10" << "false" << 0 << "0" << "true";
    QTest::newRow("10 after the flag stays") << "10" << "true" << 10 << "10" << "true";
    // The flag stays absent here. So a user with 20 who has 10 stored later would still match the
    // first row at the next start.
    QTest::newRow("20 stays") << "20" << QString() << 20 << "20" << QString();
    QTest::newRow("0 stays") << "0" << QString() << 0 << "0" << QString();
}

void TestSettingsSmallPrefs::sendDelayMigration()
{
    QFETCH(QString, seconds);
    QFETCH(QString, flag);
    QFETCH(int, loaded);
    QFETCH(QString, storedAfter);
    QFETCH(QString, flagAfter);
    TestEnv env;
    const QString file = prefsFile(env);
    QHash<QString, QString> raw{{QStringLiteral("message_send_delay_seconds"), seconds}};
    // A null flag is left out of the file altogether, which keeps "absent" apart from a stored
    // "false".
    if (!flag.isNull())
        raw.insert(QStringLiteral("message_send_delay_migrated_v5050"), flag);
    writeRaw(file, raw);
    SmallApp app(file);
    SendDelayNotifier &n = sendDelayProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    QCOMPARE(n.state(), loaded);
    // readRaw looks at the file and not at the app's preferences, so pending writes have to be
    // flushed first.
    app.sync();
    QCOMPARE(readRaw(file, K::sendDelaySeconds).value_or(QString()), storedAfter);
    // An absent key reads as a null string, matching the rows that expect no flag to be written.
    QCOMPARE(readRaw(file, K::sendDelayMigrated).value_or(QString()), flagAfter);
}

void TestSettingsSmallPrefs::sendDelayMigrationRunsOnce()
{
    TestEnv env;
    // Only the delay is stored, without the flag, so the first start has to migrate.
    const QString file = prefsFile(env, {{K::sendDelaySeconds, QStringLiteral("10")}});
    {
        // The inner scope ends this app before the file is edited, so each start below begins from
        // the file alone.
        SmallApp app(file);
        SendDelayNotifier &n = sendDelayProvider(app.container);
        QTRY_VERIFY(n.isLoaded());
        QCOMPARE(n.state(), 0);
    }
    // Something stores 10 again after the migration: it is kept from now on.
    writeRaw(file, {{K::sendDelaySeconds, QStringLiteral("10")}});
    // Two starts, so a reset that happened only on the second one would show as well. Both depend
    // on the flag from the first block still being in the file, since a 10 without it would load
    // as 0.
    for (int run = 0; run < 2; ++run) {
        SmallApp app(file);
        SendDelayNotifier &n = sendDelayProvider(app.container);
        QTRY_VERIFY(n.isLoaded());
        QCOMPARE(n.state(), 10);
    }
}

void TestSettingsSmallPrefs::simpleModeToggle()
{
    TestEnv env;
    const QString file = prefsFile(env);
    SmallApp app(file);
    SimpleModeNotifier &n = simpleModeProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    n.toggle();
    QCOMPARE(n.state(), true);
    // The state above is already compared at once, but the write ends later and has to be waited
    // for. The fallback is the opposite of the expected value, so an absent key does not pass.
    QTRY_COMPARE(app.prefs->getBool(K::simpleMode, false), true);
    n.toggle();
    QCOMPARE(n.state(), false);
    QTRY_COMPARE(app.prefs->getBool(K::simpleMode, true), false);
}

void TestSettingsSmallPrefs::textScaleLevel()
{
    TestEnv env;
    const QString file = prefsFile(env);
    SmallApp app(file);
    TextScaleLevelNotifier &n = textScaleLevelProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    n.set(3);
    QCOMPARE(n.state(), 3);
    QTRY_COMPARE(app.prefs->getInt(K::chatFontSize, -1), 3);
    // set() ignores a level outside 0..3 and does not clamp it, unlike the load: 4 leaves the
    // level at 3, and so do -1 and 100.
    for (int bad : {4, -1, 100}) {
        n.set(bad);
        QCOMPARE(n.state(), 3);
    }
    QCOMPARE(app.prefs->getInt(K::chatFontSize, -1), 3);
    n.set(0);
    // The fallback -1 is no valid level, so a stored 0 cannot be confused with an absent key.
    QTRY_COMPARE(app.prefs->getInt(K::chatFontSize, -1), 0);
}

void TestSettingsSmallPrefs::textScaleFactors()
{
    QCOMPARE(textScaleFactor(0), 0.85);
    QCOMPARE(textScaleFactor(1), 1.0);
    QCOMPARE(textScaleFactor(2), 1.15);
    QCOMPARE(textScaleFactor(3), 1.3);
    // The factor clamps by itself: 9 is treated as level 3 and -5 as level 0, so a caller need not
    // check the range first.
    QCOMPARE(textScaleFactor(9), 1.3);
    QCOMPARE(textScaleFactor(-5), 0.85);
}

void TestSettingsSmallPrefs::quickReplies()
{
    TestEnv env;
    const QString file = prefsFile(env);
    SmallApp app(file);
    QuickRepliesNotifier &n = quickRepliesProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    // Replies are trimmed before they are kept, and one of blanks alone is dropped. Unlike nick
    // lists, doubles are allowed: the third call adds a second "Hola".
    n.add(QStringLiteral("  Hola  "));
    n.add(QStringLiteral("   "));
    n.add(QStringLiteral("Hola"));
    const QStringList two{QStringLiteral("Hola"), QStringLiteral("Hola")};
    QCOMPARE(n.state(), two);
    QTRY_COMPARE(app.prefs->getStringList(K::quickReplies), two);
    // With two replies the valid indexes are 0 and 1, so 2 is the first one past the end; both
    // calls must change nothing.
    n.removeAt(2);
    n.removeAt(-1);
    QCOMPARE(n.state(), two);
    n.removeAt(0);
    QCOMPARE(n.state(), QStringList{QStringLiteral("Hola")});
    QTRY_COMPARE(app.prefs->getStringList(K::quickReplies), QStringList{QStringLiteral("Hola")});
}

void TestSettingsSmallPrefs::awayMessageGoesToTheSession()
{
    TestEnv env;
    const QString file = prefsFile(env, {{K::defaultAwayMessage, QStringLiteral("Comiendo")}});
    SmallApp app(file);
    DefaultAwayMessageNotifier &n = defaultAwayMessageProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    // The load itself hands the stored text to the session, without anyone calling set().
    QCOMPARE(app.session->storedAwayText(), std::optional<QString>(QStringLiteral("Comiendo")));
    n.set(QStringLiteral("En una reunión"));
    QCOMPARE(app.session->storedAwayText(), std::optional<QString>(QStringLiteral("En una reunión")));
    QTRY_COMPARE(app.prefs->getString(K::defaultAwayMessage), QStringLiteral("En una reunión"));
    // An empty text removes the key and leaves the session with none.
    n.set(QString(QLatin1String("")));
    QCOMPARE(n.state(), std::optional<QString>());
    QCOMPARE(app.session->storedAwayText(), std::optional<QString>());
    QTRY_VERIFY(!app.prefs->contains(K::defaultAwayMessage));
    n.set(QStringLiteral("x"));
    n.set(std::nullopt);
    QTRY_VERIFY(!app.prefs->contains(K::defaultAwayMessage));
    // The five calls are the load, "En una reunión", the empty text, "x" and the final clearing.
    // An extra or skipped hand-over changes this count.
    QCOMPARE(app.session->awayCalls.size(), 5);
}

void TestSettingsSmallPrefs::ignoreAllPrivatesGoesToTheSession()
{
    TestEnv env;
    const QString file = prefsFile(env, {{K::ignoreAllPrivates, QStringLiteral("true")}});
    SmallApp app(file);
    IgnoreAllPrivatesNotifier &n = ignoreAllPrivatesProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    // Exactly one call, from the load. If the load did not pass the value on, a stored true would
    // show in the settings without reaching the session.
    QCOMPARE(app.session->ignoreCalls, QList<bool>{true});
    n.toggle();
    QCOMPARE(n.state(), false);
    QCOMPARE(app.session->ignoreCalls, (QList<bool>{true, false}));
    QTRY_COMPARE(app.prefs->getBool(K::ignoreAllPrivates, true), false);
}

void TestSettingsSmallPrefs::defaultSessionSinkReachesIrcService()
{
    TestEnv env;
    // A plain App, without the recorder, so the value travels through the container's default
    // sink.
    App app(prefsFile(env));
    IRCService &irc = ircServiceProvider(app.container);
    IgnoreAllPrivatesNotifier &n = ignoreAllPrivatesProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    QCOMPARE(irc.ignoreAllPrivate(), false);
    n.toggle();
    QCOMPARE(irc.ignoreAllPrivate(), true);
    // The log text is matched as written, and the count of 1 shows that a single toggle reaches
    // the service a single time.
    QCOMPARE(env.countLog(QStringLiteral("🚫 [IRCService] Ignorar todos los privados: true")), 1);
    // Set without waiting for this notifier to load; the sink must have the text as soon as set()
    // returns.
    defaultAwayMessageProvider(app.container).set(QStringLiteral("Fuera"));
    QCOMPARE(sessionSettingsSinkProvider(app.container).storedAwayText(), std::optional<QString>(QStringLiteral("Fuera")));
}

void TestSettingsSmallPrefs::storedAwayTextIsTheSessionDefault()
{
    TestEnv env;
    const QString file = prefsFile(env, {{K::defaultAwayMessage, QStringLiteral("Comiendo")}});
    App app(file);
    IRCService &irc = ircServiceProvider(app.container);
    DefaultAwayMessageNotifier &n = defaultAwayMessageProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    QCOMPARE(irc.defaultAwayMessage(), QStringLiteral("Comiendo"));
    // An away without text of its own takes the stored one.
    QSignalSpy away(&irc, &IRCService::awayChanged);
    // A null text means "use the default", which the service takes from the stored setting.
    irc.setAway(QString());
    QCOMPARE(away.size(), 1);
    // The second argument of the signal carries the away text, so this is what listeners get, not
    // just what the getter says.
    QCOMPARE(away.first().at(1).value<std::optional<QString>>(), std::optional<QString>(QStringLiteral("Comiendo")));
    n.set(QStringLiteral("En una reunión"));
    QCOMPARE(irc.defaultAwayMessage(), QStringLiteral("En una reunión"));
    // Clearing the setting leaves an away without text as a plain away.
    n.set(std::nullopt);
    // With the setting cleared, the service's default goes back to a null string, and the next
    // away is announced without a text.
    QCOMPARE(irc.defaultAwayMessage(), QString());
    irc.setAway(QString());
    QCOMPARE(away.size(), 2);
    QCOMPARE(away.last().at(1).value<std::optional<QString>>(), std::optional<QString>());
}

void TestSettingsSmallPrefs::noticeMode()
{
    TestEnv env;
    const QString file = prefsFile(env);
    SmallApp app(file);
    UseNoticeForPrivateNotifier &n = useNoticeForPrivateProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    n.toggleUseNoticeForPrivate();
    QCOMPARE(n.state(), true);
    QTRY_COMPARE(app.prefs->getBool(K::useNoticeForPrivate, false), true);
    // The explicit setter goes the other way from the toggle, so both entry points are seen to
    // reach the same key.
    n.setUseNoticeForPrivate(false);
    QTRY_COMPARE(app.prefs->getBool(K::useNoticeForPrivate, true), false);
}

void TestSettingsSmallPrefs::reduceMotionSetWins()
{
    TestEnv env;
    const QString file = prefsFile(env, {{K::reduceMotion, QStringLiteral("false")}});
    SmallApp app(file);
    // Built directly on the preferences with the platform flag off, so the true expected below can
    // come only from set().
    ReduceMotionNotifier n(*app.prefs, false);
    // Set while the store is still opening: the user's choice wins.
    n.set(true);
    QTRY_VERIFY(n.isLoaded());
    // The file says false, so a load that simply published what it read would undo the choice made
    // meanwhile.
    QCOMPARE(n.state(), true);
    QTRY_COMPARE(app.prefs->getBool(K::reduceMotion, false), true);
    // A null argument is accepted and reads as false.
    QCOMPARE(readBoolSettingSafely(nullptr), false);
}

void TestSettingsSmallPrefs::recordProvidersAreShared()
{
    TestEnv env;
    SmallApp app(prefsFile(env));
    // Addresses are compared, not values: both names must lead to one object, or a change made
    // through one would not be seen through the other. The next two lines ask the same of repeated
    // calls.
    QCOMPARE(&messageDisplaySettingsProvider(app.container), &messageDisplayProvider(app.container));
    QCOMPARE(&notificationSettingsProvider(app.container), &notificationSettingsProvider(app.container));
    QCOMPARE(&textScaleLevelProvider(app.container), &textScaleLevelProvider(app.container));
}

void TestSettingsSmallPrefs::featureSwitchesAllOn()
{
    // A bare container with no preferences file is enough, since these switches are read without
    // waiting for a load.
    AppContainer c;
    const ChatFeatureSwitches &s = chatFeatureSwitchesProvider(c).state();
    QVERIFY(s.radio && s.calls && s.userList && s.sidebar);
    for (bool other : s.others)
        QVERIFY(other);
    // Four switches have names and the rest sit in the others array, so a total of 12 means that
    // array holds 8. Adding or removing a switch requires changing this number.
    QCOMPARE(int(s.others.size()) + 4, 12);
    // The text form is the type name, a dot and the value name, so renaming an enum or one of its
    // values changes the text.
    QCOMPARE(enumText(MessageTimestampPosition::afterNick), QStringLiteral("MessageTimestampPosition.afterNick"));
    QCOMPARE(enumText(ChannelAvatarPosition::hidden), QStringLiteral("ChannelAvatarPosition.hidden"));
    QCOMPARE(enumText(MessageFormat::plain), QStringLiteral("MessageFormat.plain"));
}

QTEST_GUILESS_MAIN(TestSettingsSmallPrefs)
#include "test_settings_small_prefs.moc"

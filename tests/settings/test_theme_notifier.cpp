/*
 * Drives ThemeNotifier through an AppContainer whose preferences finish loading only after a set
 * delay and whose channel metadata the tests fill by hand. Three inputs compete for the shown
 * palette: the stored choice, the season announced in the metadata, and a pick made through
 * setTheme or setCustomTheme. A stored choice has to be in the ini file before the Fixture is
 * built; after that the event loop must run for the load or a season to arrive. Restart tests end
 * one Fixture before opening the next on the same file, so only what was saved carries over.
 */
#include "core/AppContainer.h"
#include "core/Preferences.h"
#include "settings/SeasonalTheme.h"
#include "settings/ThemeNotifier.h"

#include "SlowPreferences.h"
#include "TestEnv.h"
#include "test_settings_util.h"

#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>


namespace {

using settingstest::writeRaw;
using testsupport::slowPreferences;

// Opens the file with its own QSettings on each call instead of going through Preferences. A
// missing key comes back as an empty string, so this can't prove that a key is absent; the first
// test uses contains() for that.
QString readIni(const QString &file, const QString &key)
{
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(key).toString();
}

// The name has to be in the built-in table, because the lookup result is dereferenced without a
// check. Decoding as UTF-8 lets accented names such as Púrpura match.
AppTheme builtIn(const char *name) { return *findBuiltInTheme(QString::fromUtf8(name)); }

// One application's worth of theme state over a given preference file.
struct Fixture {
    // The delay sets how long the preferences stay unloaded. Tests that act during the load pass a
    // larger value, such as 80, to leave room for a season and a pick to come first.
    explicit Fixture(const QString &file, int delayMs = 30)
    {
        // Both entries go in before theme() or festive() is first called, so the providers find
        // these instances in the container. The pointers kept here are borrowed and must not be
        // used after the container is gone.
        prefs = &container.set<Preferences>("preferences", slowPreferences(file, delayMs));
        metadata = &container.set<ChannelMetadataSource>("channelMetadataSource", std::make_unique<ChannelMetadataStore>());
    }
    ThemeNotifier &theme() { return themeProvider(container); }
    FestiveThemesEnabledNotifier &festive() { return festiveThemesEnabledProvider(container); }
    // Sets the same channel and key each time, so a later call replaces the earlier season. An
    // empty or blank value ends it.
    void announce(const QString &value)
    {
        metadata->setMetadata(QStringLiteral("#parlavox"), QStringLiteral("parlavox.theme"), value);
    }

    AppContainer container;
    Preferences *prefs = nullptr;
    ChannelMetadataStore *metadata = nullptr;
};

} // namespace

// Two ways of waiting are used on purpose. QTRY_ macros poll until an expected change arrives; a
// fixed qWait followed by QCOMPARE is for cases where nothing should change, since a QTRY_ check
// would pass at once, before a late wrong update could show up.
class TestThemeNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstFrameIsOscuroAndNothingIsWritten()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("prefs.ini"));
        Fixture f(file);
        // No event loop has run since the Fixture was built, so these two checks see the state a
        // first frame would get: the default palette, with the load still pending.
        QCOMPARE(f.theme().state().name, QStringLiteral("Oscuro"));
        QVERIFY(!f.theme().isLoaded());
        QTRY_VERIFY(f.theme().isLoaded());
        QCOMPARE(f.theme().state(), builtIn("Oscuro"));
        // Waiting for the flush first means a write queued by the load would have reached the file
        // before the check that the key is absent.
        f.prefs->waitForFlush();
        QVERIFY(!QSettings(file, QSettings::IniFormat).contains(QStringLiteral("appTheme")));
    }

    void loadsTheStoredChoice_data()
    {
        QTest::addColumn<QString>("appTheme"); // null: not stored
        QTest::addColumn<QString>("customTheme"); // null: not stored
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<bool>("expectCustomColours");
        QTest::addColumn<int>("logLines");

        // Both colours have the top bit set, so they only survive if they are kept unsigned
        // through JSON and back.
        AppTheme custom = builtIn("Oscuro").copyWith({.primary = 0xFF123456, .textSecondary = 0x80ABCDEF});
        // Azul is also the name of a built-in theme, so the name alone wouldn't show which palette
        // was loaded. That is why this row also turns on the colour checks.
        custom.name = QStringLiteral("Azul");
        const QString customJson = QString::fromUtf8(QJsonDocument(custom.toJson()).toJson(QJsonDocument::Compact));
        // Still a valid JSON object with every key present, but one colour is text. It gets past
        // the JSON parser and fails in the palette decoder.
        QJsonObject badColour = custom.toJson();
        badColour.insert(QStringLiteral("accent"), QStringLiteral("verde"));
        const QString badJson = QString::fromUtf8(QJsonDocument(badColour).toJson(QJsonDocument::Compact));

        QTest::newRow("nothing stored") << QString() << QString() << "Oscuro" << false << 0;
        QTest::newRow("built-in") << "Verde" << QString() << "Verde" << false << 0;
        QTest::newRow("accented name") << "Púrpura" << QString() << "Púrpura" << false << 0;
        QTest::newRow("hidden theme") << "Canal Sur" << QString() << "Canal Sur" << false << 0;
        // An unknown name falls back to Oscuro without a log line, whereas the rows below that
        // choose Personalizado and have no usable palette log one line each.
        QTest::newRow("unknown name") << "Inexistente" << QString() << "Oscuro" << false << 0;
        QTest::newRow("custom theme") << "Personalizado" << customJson << "Azul" << true << 0;
        // The custom palette counts only when appTheme is Personalizado. With Rojo chosen, the
        // saved palette is ignored but must stay in the file.
        QTest::newRow("custom ignored unless chosen") << "Rojo" << customJson << "Rojo" << false << 0;
        QTest::newRow("custom missing") << "Personalizado" << QString() << "Oscuro" << false << 1;
        QTest::newRow("custom empty") << "Personalizado" << "" << "Oscuro" << false << 1;
        QTest::newRow("custom not an object") << "Personalizado" << "[1,2,3]" << "Oscuro" << false << 1;
        QTest::newRow("custom not JSON") << "Personalizado" << "{roto" << "Oscuro" << false << 1;
        QTest::newRow("custom bad colour") << "Personalizado" << badJson << "Oscuro" << false << 1;
    }

    void loadsTheStoredChoice()
    {
        QFETCH(QString, appTheme);
        QFETCH(QString, customTheme);
        QFETCH(QString, expectedName);
        QFETCH(bool, expectCustomColours);
        QFETCH(int, logLines);
        TestEnv env;
        const QString file = env.path(QStringLiteral("prefs.ini"));
        // The unrelated key is there to show that loading a theme leaves other preferences
        // untouched; the loop at the end compares it too.
        QHash<QString, QString> stored{{QStringLiteral("otra_preferencia"), QStringLiteral("intacta")}};
        if (!appTheme.isNull())
            stored.insert(QStringLiteral("appTheme"), appTheme);
        // isNull, not isEmpty: an empty text is still written to the file, which is a different
        // case from having no key.
        if (!customTheme.isNull())
            stored.insert(QStringLiteral("customTheme"), customTheme);
        writeRaw(file, stored);

        Fixture f(file);
        QTRY_VERIFY(f.theme().isLoaded());
        const AppTheme &state = f.theme().state();
        QCOMPARE(state.name, expectedName);
        if (expectCustomColours) {
            QCOMPARE(state.primary, 0xFF123456u);
            QCOMPARE(state.textSecondary, 0x80ABCDEFu);
            QVERIFY(!state.isHidden);
        } else {
            // Comparing the whole palette catches a fallback that takes the right name but keeps
            // some colours from a rejected custom palette.
            QCOMPARE(state, builtIn(expectedName.toUtf8().constData()));
        }
        QCOMPARE(env.countLog(QStringLiteral("[ThemeNotifier]")), logLines);
        // A broken stored palette is left as it was, and so is everything else.
        f.prefs->waitForFlush();
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            QCOMPARE(readIni(file, it.key()), it.value());
    }

    void festiveOverrideGivesWayToTheUsersPick()
    {
        TestEnv env;
        // With 80 ms of load time the season can take effect and the pick can be made before the
        // stored preferences arrive. The isLoaded check below fails the test if that window was
        // missed.
        Fixture f(env.path(QStringLiteral("prefs.ini")), 80);
        ThemeNotifier &theme = f.theme();
        f.announce(QStringLiteral("navidad"));
        QTRY_COMPARE(theme.state().name, QStringLiteral("Navidad"));
        // Still loading: the user's pick shows at once over the festive palette.
        QVERIFY(!f.prefs->isLoaded());
        // The returned task isn't awaited: the state must change inside the call itself, while
        // saving waits for the load. The later QTRY_COMPARE on appTheme covers the saving.
        theme.setTheme(builtIn("Verde"));
        QCOMPARE(theme.state(), builtIn("Verde"));
        QTRY_VERIFY(f.prefs->isLoaded());
        QTRY_COMPARE(f.prefs->getString(QStringLiteral("appTheme")), QStringLiteral("Verde"));
        // The season ends: the pick stays.
        f.announce(QString());
        QTest::qWait(20);
        QCOMPARE(theme.state(), builtIn("Verde"));
        // A new season takes over again, and leaves the user's pick behind it.
        f.announce(QStringLiteral("halloween"));
        QTRY_COMPARE(theme.state().name, QStringLiteral("Halloween"));
        // userTheme() holds the pick separately from state(), so a season can cover it and the end
        // of the season can bring it back without reading the preferences again.
        QCOMPARE(theme.userTheme()->name, QStringLiteral("Verde"));
        f.announce(QString());
        QTRY_COMPARE(theme.state(), builtIn("Verde"));
    }

    void festiveSwitchOffReturnsToTheUserTheme()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("prefs.ini"));
        writeRaw(file, {{QStringLiteral("appTheme"), QStringLiteral("Azul")}});
        Fixture f(file, 40);
        ThemeNotifier &theme = f.theme();
        f.announce(QStringLiteral("carnaval"));
        QTRY_COMPARE(theme.state().name, QStringLiteral("Carnaval"));
        QTRY_VERIFY(theme.isLoaded());
        // The stored choice loaded underneath the festive palette.
        QCOMPARE(theme.state().name, QStringLiteral("Carnaval"));
        QCOMPARE(theme.userTheme()->name, QStringLiteral("Azul"));
        // The season is still announced while the switch is off. Turning it on again brings
        // Carnaval back with no new announcement, so the notifier has to react to the switch as
        // well as to the metadata.
        f.festive().set(false);
        QTRY_COMPARE(theme.state(), builtIn("Azul"));
        f.festive().set(true);
        QTRY_COMPARE(theme.state().name, QStringLiteral("Carnaval"));
    }

    void festiveSwitchOffAfterAPickKeepsThePick()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("prefs.ini"));
        {
            // The inner block destroys this Fixture before the second one opens the file, which
            // makes the second one act as a restart.
            Fixture f(file, 80);
            ThemeNotifier &theme = f.theme();
            f.announce(QStringLiteral("navidad"));
            QTRY_COMPARE(theme.state().name, QStringLiteral("Navidad"));
            QVERIFY(!f.prefs->isLoaded());
            theme.setTheme(builtIn("Verde"));
            QCOMPARE(theme.state(), builtIn("Verde"));
            // Created after the pick, so it counts only later changes. Verde is already showing,
            // and neither switching festive themes off nor the load finishing may emit changed
            // again.
            QSignalSpy changed(&theme, &NotifierBase::changed);
            f.festive().set(false);
            QTRY_VERIFY(f.prefs->isLoaded());
            QTest::qWait(20);
            QCOMPARE(theme.state(), builtIn("Verde"));
            QCOMPARE(changed.count(), 0);
            QCOMPARE(f.prefs->getString(QStringLiteral("appTheme")), QStringLiteral("Verde"));
            // Back on while the season lasts: the festive palette returns over the pick.
            f.festive().set(true);
            QTRY_COMPARE(theme.state().name, QStringLiteral("Navidad"));
            f.festive().set(false);
            QTRY_COMPARE(theme.state(), builtIn("Verde"));
        }
        // After a restart the pick is there, and the switch stays off.
        Fixture again(file, 80);
        again.announce(QStringLiteral("navidad"));
        QTRY_VERIFY(again.theme().isLoaded());
        // Gives the announced season time to show itself if the stored switch were ignored. Both
        // the pick and the switch being off must come from the file here.
        QTest::qWait(20);
        QCOMPARE(again.theme().state(), builtIn("Verde"));
        QCOMPARE(again.festive().state(), false);
    }

    void loadFinishingAfterSetThemeDoesNotOverwriteIt()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("prefs.ini"));
        writeRaw(file, {{QStringLiteral("appTheme"), QStringLiteral("Azul")}});
        Fixture f(file, 60);
        ThemeNotifier &theme = f.theme();
        // The spy is set up before the event loop runs, so the one loaded signal can't be missed.
        // Azul then arrives from the file after Rojo was picked, and the extra 10 ms lets any
        // handler of that signal finish.
        QSignalSpy loaded(f.prefs, &Preferences::loaded);
        theme.setTheme(builtIn("Rojo"));
        QTRY_COMPARE(loaded.count(), 1);
        QTest::qWait(10);
        QCOMPARE(theme.state(), builtIn("Rojo"));
        QCOMPARE(f.prefs->getString(QStringLiteral("appTheme")), QStringLiteral("Rojo"));
    }

    void customThemeWhileLoadingAlsoWins()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("prefs.ini"));
        writeRaw(file, {{QStringLiteral("appTheme"), QStringLiteral("Azul")}});
        Fixture f(file, 60);
        ThemeNotifier &theme = f.theme();
        const AppTheme custom = builtIn("Oscuro").copyWith({.accent = 0xFF00FF00});
        // The call starts before the load is done, and waitFor runs the event loop until the save
        // completes. The load can therefore finish inside this wait, and Azul must not replace the
        // custom palette.
        QCoro::waitFor(theme.setCustomTheme(custom));
        QTest::qWait(10);
        QCOMPARE(theme.state(), custom);
        // The preference holds the marker Personalizado, not the palette's own name, which is
        // still Oscuro because copyWith keeps it.
        QCOMPARE(f.prefs->getString(QStringLiteral("appTheme")), QStringLiteral("Personalizado"));
    }

    void choiceSurvivesARestart_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::newRow("built-in") << false;
        QTest::newRow("custom") << true;
    }

    void choiceSurvivesARestart()
    {
        QFETCH(bool, custom);
        TestEnv env;
        const QString file = env.path(QStringLiteral("prefs.ini"));
        // A background of 0 is a real, fully transparent colour. It must come back as 0 and not be
        // taken for a missing value.
        const AppTheme edited = builtIn("Oscuro").copyWith({.background = 0x00000000, .error = 0xFF010203});
        {
            Fixture f(file);
            if (custom)
                QCoro::waitFor(f.theme().setCustomTheme(edited));
            else
                QCoro::waitFor(f.theme().setTheme(builtIn("Verde")));
        }
        Fixture again(file);
        QTRY_VERIFY(again.theme().isLoaded());
        QCOMPARE(again.theme().state(), custom ? edited : builtIn("Verde"));
        QCOMPARE(readIni(file, QStringLiteral("appTheme")), custom ? QStringLiteral("Personalizado") : QStringLiteral("Verde"));
    }

    void seasonActiveAtStartUpOutlastsTheLoad()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("prefs.ini"));
        writeRaw(file, {{QStringLiteral("appTheme"), QStringLiteral("Azul")}});
        Fixture f(file, 20);
        // Announced before theme() is first called, so the season is already there when the
        // notifier starts. The spaces and capital letter also check that ids are trimmed and
        // compared without case.
        f.announce(QStringLiteral(" Navidad "));
        ThemeNotifier &theme = f.theme();
        // Deferred: the first state is still the default.
        QCOMPARE(theme.state().name, QStringLiteral("Oscuro"));
        QTRY_COMPARE(theme.state().name, QStringLiteral("Navidad"));
        QTRY_VERIFY(theme.isLoaded());
        QCOMPARE(theme.state().name, QStringLiteral("Navidad"));
        f.announce(QString());
        QTRY_COMPARE(theme.state(), builtIn("Azul"));
    }

    void customSavedDuringSeasonShowsWhenItEnds()
    {
        TestEnv env;
        Fixture f(env.path(QStringLiteral("prefs.ini")));
        ThemeNotifier &theme = f.theme();
        QTRY_VERIFY(theme.isLoaded());
        f.announce(QStringLiteral("verano"));
        QTRY_COMPARE(theme.state().name, QStringLiteral("Verano"));
        const AppTheme custom = builtIn("Claro").copyWith({.primary = 0xFF00AA00});
        QCoro::waitFor(theme.setCustomTheme(custom));
        // Unlike setTheme, which shows a pick over the season at once, saving a custom palette
        // leaves Verano showing. The palette is stored right away and appears when the season
        // ends.
        QCOMPARE(theme.state().name, QStringLiteral("Verano"));
        QCOMPARE(f.prefs->getString(QStringLiteral("appTheme")), QStringLiteral("Personalizado"));
        f.announce(QStringLiteral("  "));
        QTRY_COMPARE(theme.state(), custom);
    }

    void sameSeasonAgainIsNoChange()
    {
        TestEnv env;
        Fixture f(env.path(QStringLiteral("prefs.ini")));
        ThemeNotifier &theme = f.theme();
        QTRY_VERIFY(theme.isLoaded());
        f.announce(QStringLiteral("reyes"));
        QTRY_COMPARE(theme.state().name, QStringLiteral("Reyes Magos"));
        theme.setTheme(builtIn("Lima"));
        // The server repeats the same id in another spelling: the pick stays.
        f.announce(QStringLiteral("REYES"));
        QTest::qWait(20);
        QCOMPARE(theme.state().name, QStringLiteral("Lima"));
    }

    void storeThatFailsKeepsTheDefault()
    {
        TestEnv env;
        // Built by hand because Fixture always installs the slow preferences, and this test needs
        // an opener that finishes with a null QSettings.
        AppContainer container;
        container.set<Preferences>("preferences", std::make_unique<Preferences>(
            []() -> QCoro::Task<std::shared_ptr<QSettings>> { co_return std::shared_ptr<QSettings>(); }));
        ThemeNotifier &theme = themeProvider(container);
        QTest::qWait(20);
        QCOMPARE(theme.state(), builtIn("Oscuro"));
        // A pick still shows even though it can't be kept.
        QCoro::waitFor(theme.setTheme(builtIn("Teal")));
        QCOMPARE(theme.state(), builtIn("Teal"));
    }
};

// No GUI is needed, but the core application this macro creates is: the timers and coroutines
// behind the delayed load depend on its event loop.
QTEST_GUILESS_MAIN(TestThemeNotifier)
#include "test_theme_notifier.moc"

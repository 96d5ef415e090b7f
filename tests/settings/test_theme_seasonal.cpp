/*
 * Follows a channel's metadata all the way to the palette on screen, through the table of seasonal
 * themes, the lookup by id, the metadata store and the stored festive switch. Metadata enters by a
 * ChannelMetadataStore, by raw lines given to the IRC session or by the metadata notifier, and the
 * result is read from the theme notifier's state. The notifiers of one test share one
 * AppContainer, so preferences and sources are registered in it before the first provider call.
 * Preferences load asynchronously, so a test has to wait for the load or for the expected state
 * before it can judge the outcome.
 */
#include "core/AppContainer.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "settings/SeasonalTheme.h"
#include "settings/ThemeNotifier.h"

#include "TestEnv.h"
#include "SlowPreferences.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using testsupport::slowPreferences;

namespace {
// A preferences file with the festive switch stored as given.
QString prefsWithFestive(TestEnv &env, bool enabled)
{
    const QString file = env.path(QStringLiteral("prefs.ini"));
    // The QSettings object is local, and its destructor writes pending values to disk. The file is
    // therefore complete before a Preferences object opens it.
    QSettings stored(file, QSettings::IniFormat);
    stored.setValue(QStringLiteral("festive_themes_enabled"), enabled ? "true" : "false");
    return file;
}

// The app's session, registered with `caps` and writing nowhere.
void startSession(IRCService &irc, const QString &caps)
{
    // The callback drops the line it is handed and returns true, so the session sees its writes
    // succeed without a connection.
    irc.startSessionWithoutSocket(QStringLiteral("ana"), [](const QString &) { return true; });
    // The acknowledgement of the capabilities comes before numeric 001, as in a real registration,
    // so they are already in force when the welcome arrives.
    irc.processIncoming(QStringLiteral(":irc.test CAP * ACK :") + caps);
    irc.processIncoming(QStringLiteral(":irc.test 001 ana :Bienvenida"));
}
} // namespace

class TestThemeSeasonal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Compares the order of the ids first, because later checks pick entries by position: 5 is
    // "pascua" and 6 is "verano". A failed QCOMPARE leaves the test, so a reordered table is
    // reported as such and not as a wrong label.
    void tableOrderAndPalettes()
    {
        const QList<SeasonalTheme> &table = seasonalThemes();
        QStringList ids;
        for (const SeasonalTheme &t : table)
            ids << t.id;
        QCOMPARE(ids, (QStringList{"navidad", "anonuevo", "reyes", "sanvalentin", "carnaval", "pascua", "verano",
                                   "halloween"}));
        for (const SeasonalTheme &t : table) {
            QVERIFY2(!t.particles.isEmpty(), qPrintable(t.id));
            // Seasonal palettes are hidden and their names are unknown to findBuiltInTheme.
            // Halloween is the exception to both rules, since its entry reuses the built-in
            // palette.
            QCOMPARE(t.baseTheme.isHidden, t.id != QLatin1String("halloween"));
            QVERIFY(!findBuiltInTheme(t.baseTheme.name) || t.id == QLatin1String("halloween"));
        }
        QCOMPARE(table.last().baseTheme, *findBuiltInTheme(QStringLiteral("Halloween")));
        const SeasonalTheme &navidad = table.first();
        // The snowflake is listed twice and the comparison keeps it so: the particles are a list
        // with repeats, and removing duplicates would fail here.
        QCOMPARE(navidad.particles, (QStringList{"❄️", "❄️", "✨", "🎄", "🎁", "⭐"}));
        QCOMPARE(navidad.baseTheme.primary, 0xFFC62828u);
        QCOMPARE(navidad.baseTheme.textPrimary, 0xFFFFFFFFu);
        QCOMPARE(navidad.baseTheme.error, 0xFFFF5252u);
        // One season has three different texts: the id "pascua", the palette name "Pascua" and
        // this longer label.
        QCOMPARE(table.at(5).label, QStringLiteral("Semana Santa / Pascua"));
        QCOMPARE(table.at(5).baseTheme.name, QStringLiteral("Pascua"));
        // The variation selector stays on the emoji that carry it.
        QCOMPARE(table.at(6).emoji, QString::fromUtf8("\u2600\uFE0F"));
    }

    void findById_data()
    {
        QTest::addColumn<QString>("id"); // null: no id
        QTest::addColumn<QString>("found");
        QTest::newRow("none") << QString() << "";
        QTest::newRow("exact") << "pascua" << "pascua";
        // The id is trimmed and lowercased before the lookup, so " Navidad " finds "navidad".
        QTest::newRow("spaces and case") << " Navidad " << "navidad";
        QTest::newRow("not seasonal") << "semanasanta" << "";
        // Only the id counts. This palette's id is "anonuevo", so its display name finds nothing.
        QTest::newRow("a palette name") << "Año Nuevo" << "";
        QTest::newRow("empty") << "" << "";
    }

    void findById()
    {
        QFETCH(QString, id);
        QFETCH(QString, found);
        // A null string in the row becomes nullopt, which exercises the call without an id. Other
        // strings are passed on unchanged, spaces included.
        const std::optional<SeasonalTheme> theme =
            findSeasonalTheme(id.isNull() ? std::nullopt : std::optional<QString>(id));
        QCOMPARE(theme ? theme->id : QString(), found);
    }

    void metadataEventSwitchesThePalette_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // The palette expected after the event. "Oscuro" is the user's own theme here, so rows
        // that must be ignored expect it to stay.
        QTest::addColumn<QString>("palette");
        QTest::newRow("enabled") << true << "#parlavox" << "parlavox.theme" << "navidad" << "Navidad";
        QTest::newRow("padded value") << true << "#parlavox" << "parlavox.theme" << " Navidad " << "Navidad";
        QTest::newRow("channel case") << true << "#ParlaVox" << "parlavox.theme" << "sanvalentin" << "San Valentín";
        QTest::newRow("halloween") << true << "#parlavox" << "parlavox.theme" << "halloween" << "Halloween";
        QTest::newRow("disabled") << false << "#parlavox" << "parlavox.theme" << "navidad" << "Oscuro";
        QTest::newRow("other channel") << true << "#otro" << "parlavox.theme" << "navidad" << "Oscuro";
        QTest::newRow("other key") << true << "#parlavox" << "parlavox.welcome" << "navidad" << "Oscuro";
        QTest::newRow("unknown id") << true << "#parlavox" << "parlavox.theme" << "semanasanta" << "Oscuro";
        QTest::newRow("blank value") << true << "#parlavox" << "parlavox.theme" << "   " << "Oscuro";
    }

    void metadataEventSwitchesThePalette()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, target);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, palette);
        // Declared before the container and so destroyed after it: the environment outlives the
        // preferences that use its path.
        TestEnv env;
        const QString file = prefsWithFestive(env, enabled);
        AppContainer container;
        container.set<Preferences>("preferences", slowPreferences(file, 5));
        // With this source registered, events come straight from the store and no IRC session is
        // needed.
        auto &metadata = container.set<ChannelMetadataSource>("channelMetadataSource",
                                                              std::make_unique<ChannelMetadataStore>());
        ThemeNotifier &theme = themeProvider(container);
        QTRY_VERIFY(theme.isLoaded());
        QCOMPARE(festiveThemesEnabledProvider(container).state(), enabled);
        metadata.setMetadata(target, key, value);
        // A fixed wait, because five of the nine rows expect "Oscuro", which is already showing. A
        // retrying comparison would pass at once, before a wrong switch had time to appear.
        QTest::qWait(20);
        QCOMPARE(theme.state().name, palette);
        // The key is removed: back to the user's theme.
        metadata.setMetadata(target, key, QString());
        QTRY_COMPARE(theme.state().name, QStringLiteral("Oscuro"));
        // "Oscuro" would also show with the switch off, so the derived seasonal theme is checked
        // separately.
        QCOMPARE(activeSeasonalThemeProvider(container).state(), std::nullopt);
    }

    // The IRC session's own metadata lines drive the palette.
    void sessionMetadataLineSwitchesThePalette_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("palette");
        QTest::newRow("festive on") << true << ":irc.test METADATA #Parlavox parlavox.theme * :Carnaval" << "Carnaval";
        // Numeric 761 must act like a METADATA line, and the spaces around "verano" must not
        // matter.
        QTest::newRow("reply to GET") << true << ":irc.test 761 ana #parlavox parlavox.theme * : verano " << "Verano";
        QTest::newRow("festive off") << false << ":irc.test METADATA #parlavox parlavox.theme * :carnaval" << "Oscuro";
        QTest::newRow("other channel") << true << ":irc.test METADATA #sala parlavox.theme * :carnaval" << "Oscuro";
        // The same key on a target without a channel prefix belongs to a nick and must not touch
        // the palette.
        QTest::newRow("a nick's key") << true << ":irc.test METADATA ana parlavox.theme * :carnaval" << "Oscuro";
    }

    void sessionMetadataLineSwitchesThePalette()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, line);
        QFETCH(QString, palette);
        TestEnv env;
        const QString file = prefsWithFestive(env, enabled);
        AppContainer container;
        container.set<Preferences>("preferences", slowPreferences(file, 5));
        // No ChannelMetadataSource is registered in this container, so the metadata has to come
        // from the session itself.
        IRCService &irc = ircServiceProvider(container);
        startSession(irc, QStringLiteral("draft/metadata-2 message-tags"));
        // Known before the theme was first read.
        irc.processIncoming(QStringLiteral(":irc.test METADATA #otro parlavox.theme * :navidad"));
        ThemeNotifier &theme = themeProvider(container);
        QTRY_VERIFY(theme.isLoaded());
        QTRY_COMPARE(festiveThemesEnabledProvider(container).state(), enabled);
        irc.processIncoming(line);
        QTest::qWait(20);
        QCOMPARE(theme.state().name, palette);
        // The key is deleted on the channel: back to the user's theme.
        irc.processIncoming(QStringLiteral(":irc.test METADATA #parlavox parlavox.theme *"));
        // A METADATA line with nothing after the asterisk counts as removal. In the rows for
        // another channel or a nick it removes a key that #parlavox never had, which must be
        // harmless.
        QTRY_COMPARE(theme.state().name, QStringLiteral("Oscuro"));
        QCOMPARE(networkFestiveThemeProvider(container).state(), std::nullopt);
    }

    void knownMetadataCountsAtStart()
    {
        TestEnv env;
        AppContainer container;
        // Nothing is stored in this file, so the festive switch keeps its default of on and
        // "pascua" may take effect.
        container.set<Preferences>("preferences", slowPreferences(env.path(QStringLiteral("prefs.ini")), 5));
        IRCService &irc = ircServiceProvider(container);
        startSession(irc, QStringLiteral("draft/metadata-2"));
        irc.processIncoming(QStringLiteral(":irc.test METADATA #parlavox parlavox.theme * :pascua"));
        // The theme is read only after the id arrived.
        QCOMPARE(networkFestiveThemeProvider(container).state(), std::optional<QString>(QStringLiteral("pascua")));
        QTRY_COMPARE(themeProvider(container).state().name, QStringLiteral("Pascua"));
    }

    // What the screens see of the session's metadata is what the festive id
    // follows: an update of the metadata notifier alone is enough.
    void metadataNotifierUpdateSwitchesThePalette()
    {
        TestEnv env;
        AppContainer container;
        container.set<Preferences>("preferences", slowPreferences(env.path(QStringLiteral("prefs.ini")), 5));
        MetadataNotifier &metadata = metadataNotifierProvider(container);
        ThemeNotifier &theme = themeProvider(container);
        QTRY_VERIFY(theme.isLoaded());
        // Set as "#PARLAVOX" and removed below as "#parlavox": the notifier has to treat both as
        // one channel.
        metadata.onMetadataChanged(QStringLiteral("#PARLAVOX"), QStringLiteral("parlavox.theme"),
                                   QStringLiteral("reyes"));
        QTRY_COMPARE(theme.state().name, QStringLiteral("Reyes Magos"));
        // Another key of the channel changing leaves the festive palette alone.
        metadata.onMetadataChanged(QStringLiteral("#parlavox"), QStringLiteral("parlavox.welcome"),
                                   QStringLiteral("Hola"));
        QTest::qWait(10);
        QCOMPARE(theme.state().name, QStringLiteral("Reyes Magos"));
        // Removal is nullopt at the notifier, whereas the store takes a null string for it.
        metadata.onMetadataChanged(QStringLiteral("#parlavox"), QStringLiteral("parlavox.theme"), std::nullopt);
        QTRY_COMPARE(theme.state().name, QStringLiteral("Oscuro"));
    }

    void festiveSwitchDefaultsOnAndStoresOnlyOnChange()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("prefs.ini"));
        AppContainer container;
        Preferences &prefs = container.set<Preferences>("preferences", slowPreferences(file, 20));
        FestiveThemesEnabledNotifier &festive = festiveThemesEnabledProvider(container);
        QCOMPARE(festive.state(), true);
        QTRY_VERIFY(prefs.isLoaded());
        // Leaves time for a write triggered by the load. Loading must not store the default, or
        // the next check finds the key.
        QTest::qWait(5);
        QVERIFY(!prefs.contains(QStringLiteral("festive_themes_enabled")));
        // Waits for the coroutine to finish, so the value is in the preferences when it is read
        // back.
        QCoro::waitFor(festive.set(false));
        QCOMPARE(prefs.readBool(QStringLiteral("festive_themes_enabled")), std::optional<bool>(false));
    }

    void festiveSwitchLoadsTheStoredValue()
    {
        TestEnv env;
        const QString file = prefsWithFestive(env, false);
        AppContainer container;
        container.set<Preferences>("preferences", slowPreferences(file, 20));
        FestiveThemesEnabledNotifier &festive = festiveThemesEnabledProvider(container);
        // Attached while the state is still the default true. The stored false must then be
        // announced exactly once.
        QSignalSpy changed(&festive, &NotifierBase::changed);
        QCOMPARE(festive.state(), true);
        QTRY_COMPARE(festive.state(), false);
        QCOMPARE(changed.count(), 1);
    }

    void festiveSwitchToggledBeforeTheLoadKeepsTheToggle()
    {
        TestEnv env;
        const QString file = prefsWithFestive(env, false);
        AppContainer container;
        Preferences &prefs = container.set<Preferences>("preferences", slowPreferences(file, 30));
        FestiveThemesEnabledNotifier &festive = festiveThemesEnabledProvider(container);
        // Off on disk, still true on screen: the user switches it off and on again.
        festive.set(false);
        // The state ends where it began, so comparing it with the default can't reveal that the
        // user acted. A load that ignored the toggles would bring back the false on disk.
        festive.set(true);
        QTRY_VERIFY(prefs.isLoaded());
        QTest::qWait(10);
        QCOMPARE(festive.state(), true);
        QCOMPARE(prefs.readBool(QStringLiteral("festive_themes_enabled")), std::optional<bool>(true));
    }

    // The second write differs from the first only in the channel's case, so it is no change and
    // emits nothing. Removing works likewise: the first null string signals, the second finds
    // nothing to remove, which makes two signals for four calls.
    void metadataStoreReportsOnlyChanges()
    {
        ChannelMetadataStore store;
        QSignalSpy spy(&store, &ChannelMetadataSource::metadataChanged);
        store.setMetadata(QStringLiteral("#Parlavox"), QStringLiteral("parlavox.theme"), QStringLiteral("verano"));
        store.setMetadata(QStringLiteral("#parlavox"), QStringLiteral("parlavox.theme"), QStringLiteral("verano"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(store.metadataValue(QStringLiteral("#PARLAVOX"), QStringLiteral("parlavox.theme")),
                 std::optional<QString>(QStringLiteral("verano")));
        store.setMetadata(QStringLiteral("#parlavox"), QStringLiteral("parlavox.theme"), QString());
        store.setMetadata(QStringLiteral("#parlavox"), QStringLiteral("parlavox.theme"), QString());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(store.metadataValue(QStringLiteral("#parlavox"), QStringLiteral("parlavox.theme")), std::nullopt);
    }
};

// Runs on a QCoreApplication without a GUI, which is enough because palettes are compared as plain
// values and no widget is made.
QTEST_GUILESS_MAIN(TestThemeSeasonal)
#include "test_theme_seasonal.moc"

// The season screen over a fake leaderboard, with an injected date.

#include "core/Http.h"
#include "core/Preferences.h"
#include "games/SeasonScreen.h"
#include "settings/ThemePalette.h"
#include "settings/ThemeToolkit.h"

#include "FakeHttpServer.h"
#include "TestEnv.h"
#include "SpinWait.h"
#include "WidgetSnapshot.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Checks the level texts as plain functions of the points, then the season screen against a local
// fake server. The screen test keeps one economy, one preferences file and one server through
// three screens opened in turn: without points, after a booked gift, and after the month has
// changed. Their order counts, because each screen reads what the steps before it left behind. It
// runs once for each theme and saves pictures of the first two screens.
GameColours colours(bool dark)
{
    const AppTheme theme = *findBuiltInTheme(dark ? QStringLiteral("Oscuro") : QStringLiteral("Claro"));
    return gameColours((dark ? buildDarkThemeData(theme, false) : buildLightThemeData(theme, false)).palette);
}

// Builds a leaderboard of n players with falling points. For n = 12 it runs from jugador1 with
// 5000 points at level 9 to jugador12 with 5000 - 11 * 300 = 1700 points at level 9 - 11 / 2 = 4,
// the division dropping its remainder.
QByteArray entries(int n)
{
    QByteArray body = R"({"entries":[)";
    for (int i = 0; i < n; ++i)
        body += (i ? "," : "") + QStringLiteral(R"({"nick":"jugador%1","points":%2,"level":%3})").arg(i + 1).arg(5000 - i * 300).arg(9 - i / 2).toUtf8();
    return body + "]}";
}
} // namespace

class GamesSeasonTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nextLevelTexts_data();
    void nextLevelTexts();
    void screens_data();
    void screens();

private:
    TestEnv m_env;
};

void GamesSeasonTest::nextLevelTexts_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("progress");
    QTest::newRow("0") << 0 << QStringLiteral("Faltan 80 pts para el nivel 2") << 0.0;
    // Exactly 80 already counts as level 2, with the progress back at zero. Level 3 is 211 points
    // further, at 291.
    QTest::newRow("80") << 80 << QStringLiteral("Faltan 211 pts para el nivel 3") << 0.0;
    // 40 of the 80 points that level 1 spans: 40 are left and 40 / 80 gives 0.5.
    QTest::newRow("40") << 40 << QStringLiteral("Faltan 40 pts para el nivel 2") << 0.5;
}

void GamesSeasonTest::nextLevelTexts()
{
    QFETCH(int, points);
    QFETCH(QString, text);
    QFETCH(double, progress);
    QCOMPARE(pointsToNextLevelText(points), text);
    QCOMPARE(levelProgress(points), progress);
}

void GamesSeasonTest::screens_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void GamesSeasonTest::screens()
{
    QFETCH(bool, dark);
    const QString suffix = dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png");
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.route("GET", QStringLiteral("/leaderboard.php"), FakeHttpServer::Response{200, entries(12)});
    // A new directory for each theme, so the dark run does not start with the points the light run
    // booked.
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("s.ini")));
    Http http;
    QDate today(2026, 3, 14);
    // The date is captured by reference: assigning to today later moves this same economy into
    // April without building another.
    SeasonEconomy economy(prefs, http, server.url(QStringLiteral("/")), [&] { return today; });

    {
        SeasonScreen empty(economy, colours(dark));
        empty.resize(420, 900);
        QCoro::waitFor(empty.loadSeasonData());
        QVERIFY(!empty.state().loading);
        QCoreApplication::processEvents();
        QCOMPARE(empty.findChild<QLabel *>(QStringLiteral("nextLevel"))->text(), QStringLiteral("Faltan 80 pts para el nivel 2"));
        int rows = 0;
        QString fourth;
        for (QFrame *f : empty.findChildren<QFrame *>())
            if (f->property("rankingRow").toBool()) {
                // The fourth place is the one whose text is checked: it shows a plain number.
                if (++rows == 4)
                    fourth = f->findChild<QLabel *>(QStringLiteral("place"))->text();
            }
        // The server sent twelve entries; the screen shows ten.
        QCOMPARE(rows, 10);
        QCOMPARE(fourth, QStringLiteral("4."));
        QVERIFY(saveWidgetPng(&empty, "games/season_empty" + suffix));
    }
    economy.recordGift(false, 3000);
    // Waits until the economy has finished its work on the gift, so that the next screen reads the
    // settled points.
    QCoro::waitFor(economy.idle());
    {
        SeasonScreen filled(economy, colours(dark));
        filled.resize(420, 900);
        QCoro::waitFor(filled.loadSeasonData());
        QVERIFY(!filled.state().loading);
        QVERIFY(filled.state().unlocked.contains(QStringLiteral("first_gift")));
        QVERIFY(saveWidgetPng(&filled, "games/season_filled" + suffix));
    }
    // A new month: everything locked, the new key written.
    today = QDate(2026, 4, 2);
    SeasonScreen fresh(economy, colours(dark));
    fresh.resize(420, 900);
    QCoro::waitFor(fresh.loadSeasonData());
        QVERIFY(!fresh.state().loading);
    // The 3000 points booked in March are still in the same economy, yet a screen opened in April
    // starts from nothing.
    QCOMPARE(fresh.state().seasonPoints, 0);
    QVERIFY(fresh.state().unlocked.isEmpty());
    for (QFrame *f : fresh.findChildren<QFrame *>())
        if (f->property("achievement").isValid())
            QVERIFY(!f->property("unlocked").toBool());
    // The stored key follows the injected date, not the computer's: 2 April gives "2026-04".
    QCOMPARE(prefs.getString(QStringLiteral("economy_season_v1")), QStringLiteral("2026-04"));
}

QTEST_MAIN(GamesSeasonTest)
#include "test_games_season.moc"

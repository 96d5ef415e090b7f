// Online points in virtual time, levels, the monthly season record with an
// injected date, gift bookkeeping and the leaderboard against a fake server.

#include "core/Clock.h"
#include "core/Http.h"
#include "core/Preferences.h"
#include "games/Gifts.h"
#include "games/OnlinePoints.h"
#include "games/OwnLevel.h"

#include "FakeHttpServer.h"
#include "TestEnv.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

class GamesEconomyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pointsGrowPerMinuteUpToTheCap_data();
    void pointsGrowPerMinuteUpToTheCap();
    void spentPointsStaySpent();
    void spendMoreThanTheBalanceChangesNothing();
    void levelTable_data();
    void levelTable();
    void seasonRollsOverMonthly();
    void ownLevelFollowsGiftsAndTheMonth();
    void giftsBookedAtOnceBothCount();
    void firstGiftUnlocksOnce();
    void leaderboardPostAndQuery();
    void leaderboardFailuresGiveAnEmptyList_data();
    void leaderboardFailuresGiveAnEmptyList();
    void giftWireText();

private:
    TestEnv m_env;
    // Members are built in this order and destroyed in reverse: the directory must exist before
    // the preferences file in it, and the economy uses both prefs and http. The date callback
    // captures this and reads today at every call, so a test turns the month by assigning
    // rig.today; a Rig must therefore stay where it was built.
    struct Rig {
        QTemporaryDir dir;
        Preferences prefs{dir.filePath(QStringLiteral("t.ini"))};
        Http http;
        QDate today{2026, 3, 14};
        SeasonEconomy economy;
        // Tests that look at the leaderboard pass the URL of their FakeHttpServer; the others keep
        // this fixed loopback address.
        explicit Rig(QUrl base = QUrl(QStringLiteral("http://127.0.0.1:9")))
            : economy(prefs, http, base, [this] { return today; })
        {
        }
    };
};

void GamesEconomyTest::ownLevelFollowsGiftsAndTheMonth()
{
    Rig rig;
    VirtualClock clock;
    OwnSeasonLevel own(rig.economy, clock);
    QList<int> seen;
    connect(&own, &OwnSeasonLevel::changed, this, [&seen](int level) { seen << level; });
    // There is no level at all until the first refresh has finished.
    QVERIFY(!own.level());
    own.refresh();
    // The level is read asynchronously, so QTRY_COMPARE runs the event loop until it arrives.
    QTRY_COMPARE(own.level(), std::optional<int>(1));
    // 291 points is exactly the threshold of level 3.
    rig.economy.recordGift(true, 291);
    QTRY_COMPARE(own.level(), std::optional<int>(3));
    // The same level read again tells nobody.
    own.refresh();
    // Lets pending events run, so that a repeated signal would land in seen and fail the final
    // comparison.
    QTest::qWait(0);
    // The month turns: within one check the new season shows level 1.
    rig.today = QDate(2026, 4, 1);
    // One millisecond short of the periodic check the old level still stands; the next millisecond
    // triggers it.
    clock.advance(OwnSeasonLevel::rolloverCheckMs - 1);
    QCOMPARE(own.level(), std::optional<int>(3));
    clock.advance(1);
    QTRY_COMPARE(own.level(), std::optional<int>(1));
    QCOMPARE(seen, (QList<int>{1, 3, 1}));
}

void GamesEconomyTest::pointsGrowPerMinuteUpToTheCap_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("points");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 50;
    // 50 points per minute: 199 minutes give 9950, and 200 would give 10,000, which the cap cuts
    // to 9999.
    QTest::newRow("199") << 199 << 9950;
    QTest::newRow("200") << 200 << 9999;
    QTest::newRow("300") << 300 << 9999;
}

void GamesEconomyTest::pointsGrowPerMinuteUpToTheCap()
{
    QFETCH(int, minutes);
    QFETCH(int, points);
    VirtualClock clock;
    OnlinePointsTracker tracker(clock);
    tracker.start();
    // Widened before the multiplication, so a large row could not overflow int.
    clock.advance(qint64(minutes) * 60'000);
    QCOMPARE(tracker.points(), points);
}

void GamesEconomyTest::spentPointsStaySpent()
{
    VirtualClock clock;
    OnlinePointsTracker tracker(clock);
    tracker.start();
    clock.advance(10 * 60'000);
    QCOMPARE(tracker.points(), 500);
    // Spending must last: 500 - 400 leaves 100, and the eleventh whole minute adds 50 for 150. A
    // balance worked out afresh from the elapsed time would bring the 400 back.
    QVERIFY(tracker.spend(400));
    clock.advance(30'000); // same whole minutes: nothing earned, nothing restored
    QCOMPARE(tracker.points(), 100);
    clock.advance(30'000);
    QCOMPARE(tracker.points(), 150);
    // The cap holds for added points too: 150 + 20,000 ends at 9999.
    tracker.addPoints(20'000);
    QCOMPARE(tracker.points(), 9999);
}

void GamesEconomyTest::spendMoreThanTheBalanceChangesNothing()
{
    VirtualClock clock;
    OnlinePointsTracker tracker(clock);
    tracker.start();
    tracker.addPoints(45);
    // One point too many is refused without a partial deduction, while the exact balance can be
    // spent down to 0.
    QVERIFY(!tracker.spend(46));
    QCOMPARE(tracker.points(), 45);
    QVERIFY(tracker.spend(45));
    QCOMPARE(tracker.points(), 0);
}

void GamesEconomyTest::levelTable_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("level");
    // The rows sit on both sides of a threshold: 79 is still level 1 and 80 is level 2. Level 99
    // is the ceiling for very large totals.
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("79") << 79 << 1;
    QTest::newRow("80") << 80 << 2;
    QTest::newRow("290") << 290 << 2;
    QTest::newRow("291") << 291 << 3;
    QTest::newRow("7388") << 7388 << 10;
    QTest::newRow("71904") << 71904 << 25;
    QTest::newRow("huge") << 100'000'000 << 99;
}

void GamesEconomyTest::levelTable()
{
    QFETCH(int, points);
    QFETCH(int, level);
    QCOMPARE(levelForPoints(points), level);
    // The inverse table: the lowest points for each level, in agreement with the rows above, such
    // as 291 for level 3 and 71904 for level 25.
    const QList<std::pair<int, int>> thresholds = {{1, 0}, {2, 80}, {3, 291}, {4, 663}, {5, 1220}, {6, 1981},
                                                   {10, 7388}, {11, 9398}, {25, 71904}, {26, 79152}};
    for (const auto &[l, t] : thresholds)
        QCOMPARE(levelThreshold(l), t);
}

void GamesEconomyTest::seasonRollsOverMonthly()
{
    Rig rig;
    QCOMPARE(rig.economy.currentSeasonKey(), QStringLiteral("2026-03"));
    rig.economy.recordGift(true, 100);
    // recordGift returns before the gift is booked; idle waits until the pending bookings are
    // done.
    QCoro::waitFor(rig.economy.idle());
    QCOMPARE(QCoro::waitFor(rig.economy.seasonPoints()), 100);
    // The two flags run in opposite directions: a gift recorded with true is counted under
    // giftCount(false).
    QCOMPARE(QCoro::waitFor(rig.economy.giftCount(false)), 1);
    rig.today = QDate(2026, 4, 1);
    // A new month reads 0 everywhere before anything is written.
    QCOMPARE(QCoro::waitFor(rig.economy.giftCount(false)), 0);
    QVERIFY(QCoro::waitFor(rig.economy.achievements()).isEmpty());
    QCOMPARE(QCoro::waitFor(rig.economy.seasonPoints()), 0);
    // No gift was recorded in April, so the reads alone have moved the stored season on.
    QCOMPARE(rig.prefs.getString(QStringLiteral("economy_season_v1")), QStringLiteral("2026-04"));
}

void GamesEconomyTest::giftsBookedAtOnceBothCount()
{
    Rig rig;
    // Four bookings start without waiting for each other, so each must build on the result of the
    // one before; otherwise one would overwrite another's count.
    rig.economy.recordGift(false, 100);
    rig.economy.recordGift(false, 50);
    rig.economy.recordGift(true, 30);
    rig.economy.recordGift(true, 30);
    QCoro::waitFor(rig.economy.idle());
    QCOMPARE(QCoro::waitFor(rig.economy.giftCount(true)), 2);
    QCOMPARE(QCoro::waitFor(rig.economy.giftCount(false)), 2);
    // Gifts recorded with false are worth half their price and those with true the full price: 100
    // / 2 + 50 / 2 + 30 + 30 = 135.
    QCOMPARE(QCoro::waitFor(rig.economy.seasonPoints()), 50 + 25 + 60);
    QVERIFY(QCoro::waitFor(rig.economy.achievements()).contains(QStringLiteral("first_gift")));
}

void GamesEconomyTest::firstGiftUnlocksOnce()
{
    Rig rig;
    // 4000 halved gives 2000 points, past the 1220 of level 5, so one gift unlocks both
    // achievements.
    rig.economy.recordGift(false, 2000 * 2);
    QCoro::waitFor(rig.economy.idle());
    QCOMPARE(QCoro::waitFor(rig.economy.achievements()), (QSet<QString>{QStringLiteral("first_gift"), QStringLiteral("level_5")}));
    // With the stored list emptied, a second gift must not bring first_gift back: it depends on
    // the gift being the first, not on the name being absent from the list.
    rig.prefs.setStringList(QStringLiteral("economy_achievements_v1"), {});
    rig.economy.recordGift(false, 10);
    QCoro::waitFor(rig.economy.idle());
    QVERIFY(!QCoro::waitFor(rig.economy.achievements()).contains(QStringLiteral("first_gift")));
}

void GamesEconomyTest::leaderboardPostAndQuery()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.route("GET", QStringLiteral("/leaderboard.php"),
                 FakeHttpServer::Response{200, R"({"entries":[{"nick":"ana","points":300,"level":3}]})"});
    server.route("POST", QStringLiteral("/leaderboard.php"), FakeHttpServer::Response{200, "{}"});
    Rig rig(server.url(QStringLiteral("/")));
    // The nick is handed over as a callable, and the post must carry what it returns.
    rig.economy.recordGift(true, 120, [] { return QStringLiteral("beto"); });
    QCoro::waitFor(rig.economy.idle());
    // Makes sure the post has arrived before first() is taken from the list of requests.
    QVERIFY(server.waitForRequests(1));
    const FakeHttpServer::Request post = server.requests().first();
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(QJsonDocument::fromJson(post.body).object(),
             (QJsonObject{{QStringLiteral("nick"), QStringLiteral("beto")}, {QStringLiteral("points"), 120},
                          {QStringLiteral("season"), QStringLiteral("2026-03")}}));
    const QList<LeaderboardEntry> entries = QCoro::waitFor(rig.economy.fetchSeasonLeaderboard());
    QCOMPARE(entries, (QList<LeaderboardEntry>{{QStringLiteral("ana"), 300, 3}}));
    // The query is the latest request, and it must ask for the same season the post was sent for.
    QCOMPARE(server.requests().last().query.queryItemValue(QStringLiteral("season")), QStringLiteral("2026-03"));
}

void GamesEconomyTest::leaderboardFailuresGiveAnEmptyList_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("delayMs");
    // The body would be usable, so here the status alone must cause the empty list.
    QTest::newRow("500") << 500 << QByteArray(R"({"entries":[{"nick":"a"}]})") << 0;
    QTest::newRow("not an object") << 200 << QByteArray(R"([{"nick":"a"}])") << 0;
    QTest::newRow("no entries") << 200 << QByteArray(R"({"rows":[]})") << 0;
    // The answer is valid but comes after 6.5 s, later than the 6 s limit, so this row really
    // waits that long.
    QTest::newRow("6 s time-out") << 200 << QByteArray(R"({"entries":[{"nick":"a"}]})") << 6500;
}

void GamesEconomyTest::leaderboardFailuresGiveAnEmptyList()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, delayMs);
    FakeHttpServer server;
    QVERIFY(server.listen());
    FakeHttpServer::Response response{status, body};
    response.delayMs = delayMs;
    server.route("GET", QStringLiteral("/leaderboard.php"), response);
    Rig rig(server.url(QStringLiteral("/")));
    // A failure ends as an empty list, which callers cannot tell from a season without entries.
    QVERIFY(QCoro::waitFor(rig.economy.fetchSeasonLeaderboard()).isEmpty());
}

void GamesEconomyTest::giftWireText()
{
    const Gift *rose = findGift(QStringLiteral("Rosa"));
    // findGift returns a pointer, so it is checked before the gift is dereferenced.
    QVERIFY(rose);
    // The text is framed by zero width spaces and its fields are split by "|"; the blanks around
    // the recipient are trimmed.
    QCOMPARE(giftMessageText(*rose, QStringLiteral("ana"), QStringLiteral(" beto ")),
             QStringLiteral("\u200BGIFT 🌹|Rosa|50|ana|beto\u200B"));
    QCOMPARE(giftCatalogue().size(), 32);
    // A recipient made only of blanks counts as none.
    QVERIFY(!giftRecipient(QStringLiteral("   ")));
}

QTEST_GUILESS_MAIN(GamesEconomyTest)
#include "test_games_economy.moc"

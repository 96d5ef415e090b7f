/*
 * Drives the nick style cache against a fake HTTP server on loopback, with timers on a virtual
 * clock and sockets in real time. A lookup of an unknown nick returns nothing and queues the nick,
 * advancing the clock sends the batch, and the answer lands in the cache's state a little later.
 * So the tests alternate between advancing the clock and waiting on the event loop; skipping the
 * wait would check before the answer is in. The same server records the presence POSTs, which the
 * later tests count.
 */
#include "users/NickStyleCache.h"

#include "core/Clock.h"
#include "core/Http.h"
#include "FakeHttpServer.h"
#include "SpinWait.h"
#include "TestEnv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// A style endpoint on loopback answering every GET with a fixed body.
struct StyleFixture {
    // Members are destroyed in reverse order, so the cache, declared last, goes before the clock,
    // the server and the values its callbacks read.
    TestEnv env;
    VirtualClock clock;
    FakeHttpServer server;
    Http http;
    QString nick = QStringLiteral("Yo");
    bool connected = true;
    QStringList inView;
    NickStyleCache::OwnStyle own;
    std::unique_ptr<NickStyleCache> cache;

    // The callbacks capture `this`, so a fixture must stay where it was built. Tests change nick,
    // connected, own or inView afterwards, and the cache sees the new value at its next call.
    explicit StyleFixture(FakeHttpServer::Response reply = {.body = "{}"}, int timeoutMs = NickStyleApi::kTimeoutMs)
    {
        server.listen();
        server.route("GET", QStringLiteral("/api/nick_style.php"), reply);
        server.route("POST", QStringLiteral("/api/nick_style.php"), FakeHttpServer::Response{.body = "{}"});
        NickStyleCache::Environment e;
        e.currentNick = [this] { return nick; };
        e.isConnected = [this] { return connected; };
        e.ownStyle = [this] { return own; };
        e.nicksInView = [this] { return inView; };
        QString base = server.url().toString();
        // chop() removes the last character whatever it is, so this counts on the address ending
        // in a slash. The routes bring their own leading slash.
        base.chop(1);
        cache = std::make_unique<NickStyleCache>(clock, std::make_unique<NickStyleApi>(http, clock, base, timeoutMs), e);
    }
    int count(const QByteArray &method)
    {
        int n = 0;
        // The comparison adds 1 or 0 for each recorded request.
        for (const auto &r : server.requests())
            n += r.method == method;
        return n;
    }
    QList<FakeHttpServer::Request> posts()
    {
        QList<FakeHttpServer::Request> out;
        for (const auto &r : server.requests())
            if (r.method == "POST")
                out.append(r);
        return out;
    }
    // Lets real sockets answer while virtual time stands still.
    void settle(int ms = 150) { QTest::qWait(ms); }
};
} // namespace

class TestNickStyleCache : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tenLookupsWithinTheBatchMakeOneGet()
    {
        StyleFixture f({.body = R"({"Ana":{"aura":"fire","color":3}})"});
        // The lookups come back empty because nothing is cached yet, and all ten fall before the
        // batch is sent.
        for (int i = 0; i < 10; ++i)
            QVERIFY(!f.cache->styleOf(QStringLiteral("Ana")));
        f.clock.advance(200);
        QVERIFY(spinUntil([&] { return f.cache->state().contains(QStringLiteral("ana")); }));
        QCOMPARE(f.count("GET"), 1);
        QCOMPARE(f.cache->styleOf(QStringLiteral("ANA"))->aura, QStringLiteral("fire"));
        const auto req = f.server.requests().first();
        // The nick appears once and in lower case, although it was asked ten times as "Ana". The
        // state uses the same lower-case key, which is why "ANA" finds the record above.
        QCOMPARE(req.query.queryItemValue(QStringLiteral("nicks")), QStringLiteral("ana"));
        QVERIFY(req.query.hasQueryItem(QStringLiteral("_")));
    }

    void batchesHoldAtMostAHundredNicks()
    {
        StyleFixture f;
        QString raw;
        QObject::connect(&f.server, &FakeHttpServer::requestReceived, [&](const FakeHttpServer::Request &r) {
            // Kept in encoded form, since the decoded query cannot show whether the commas were
            // escaped.
            raw = r.query.query(QUrl::FullyEncoded);
        });
        // 150 different nicks must split into one request of 100 and one of 50.
        for (int i = 0; i < 150; ++i)
            f.cache->styleOf(QStringLiteral("n%1").arg(i));
        f.clock.advance(200);
        QVERIFY(spinUntil([&] { return f.count("GET") == 1; }));
        QCOMPARE(f.server.requests().first().query.queryItemValue(QStringLiteral("nicks"), QUrl::FullyDecoded).split(u',').size(), 100);
        QVERIFY(raw.contains(QStringLiteral("%2C")));
        // Lets the first answer be handled before the clock moves on to the second batch.
        f.settle();
        f.clock.advance(200);
        QVERIFY(spinUntil([&] { return f.count("GET") == 2; }));
        QCOMPARE(f.server.requests().at(1).query.queryItemValue(QStringLiteral("nicks"), QUrl::FullyDecoded).split(u',').size(), 50);
    }

    void aMistypedRecordSkipsOnlyItsNick()
    {
        StyleFixture f({.body = R"({"ana":{"color":"rojo"},"bea":{"aura":"heart"},"cid":{"gender":"F"}})"});
        for (const char *n : {"ana", "bea", "cid"})
            f.cache->styleOf(QString::fromLatin1(n));
        f.clock.advance(200);
        // Three records arrive and "ana" has a colour of the wrong type, so two are stored. One
        // bad record must not cost the others in the same answer, and it is logged once.
        QVERIFY(spinUntil([&] { return f.cache->state().size() == 2; }));
        QVERIFY(!f.cache->state().contains(QStringLiteral("ana")));
        QCOMPARE(f.env.countLog(QStringLiteral("Estilo de \"ana\" ignorado")), 1);
    }

    void nicksLeftOutAreNotAskedAgainWithinFifteenSeconds()
    {
        StyleFixture f({.body = R"({"bea":{"aura":"heart"}})"});
        // Rows rebuild every 100 ms for a minute, showing a nick that has no style.
        for (int t = 0; t < 600; ++t) {
            f.cache->styleOf(QStringLiteral("ana"));
            f.cache->styleOf(QStringLiteral("bea"));
            // 600 steps of 100 ms make 60 s of virtual time. Every tenth step waits 20 ms of real
            // time; without that the minute would be over before the first answer came in.
            f.clock.advance(100);
            if (t % 10 == 0)
                f.settle(20);
        }
        f.settle();
        // One ask per 15 s window at most, plus the 30 s refreshes (nothing in view here).
        QVERIFY2(f.count("GET") <= 5, qPrintable(QString::number(f.count("GET"))));
        // 60 s holds four windows of 15 s. More than five requests would mean the row rebuilds
        // drive the traffic, and fewer than three that the nicks are not asked again once a window
        // has passed.
        QVERIFY(f.count("GET") >= 3);
    }

    void failuresKeepTheCache_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stall");
        QTest::newRow("500") << 500 << QByteArray("{}") << false;
        QTest::newRow("malformed") << 200 << QByteArray("{nope") << false;
        QTest::newRow("time-out") << 200 << QByteArray() << true;
    }
    void failuresKeepTheCache()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, stall);
        // The 300 ms time-out keeps the stalled row short. The first answer is good, so there is a
        // cached style to lose.
        StyleFixture f({.body = R"({"ana":{"aura":"fire"}})"}, 300);
        f.cache->styleOf(QStringLiteral("ana"));
        f.clock.advance(200);
        QVERIFY(spinUntil([&] { return f.cache->state().contains(QStringLiteral("ana")); }));
        f.server.route("GET", QStringLiteral("/api/nick_style.php"),
                       FakeHttpServer::Response{.status = status, .body = body, .stall = stall});
        // 16 s is past the 15 s during which a nick is not asked again, so the next lookup leads
        // to a second request, now met by the failing route.
        f.clock.advance(16000);
        f.cache->styleOf(QStringLiteral("ana"));
        f.clock.advance(200);
        QVERIFY(spinUntil([&] { return f.count("GET") >= 2; }));
        // The request having arrived does not mean its failure has been handled. The stalled row
        // waits 600 ms, twice its time-out, so the check does not run too early.
        f.settle(stall ? 600 : 150);
        QCOMPARE(f.cache->state().value(QStringLiteral("ana")).aura, QStringLiteral("fire"));
    }

    void presenceEveryThirtySecondsThenOfflineOnce()
    {
        StyleFixture f;
        f.clock.advance(30000);
        f.settle();
        f.clock.advance(30000);
        f.settle();
        // Two periods of 30 s give two posts. The disconnect adds one, and the two periods after
        // it add none, which makes the 3 below.
        QCOMPARE(f.posts().size(), 2);
        QVERIFY(f.cache->ownPresenceOnline());
        f.connected = false;
        f.cache->setOwnPresenceOffline();   // the session's disconnect
        f.clock.advance(30000);
        f.settle();
        f.clock.advance(30000);
        f.settle();
        const auto posts = f.posts();
        QCOMPARE(posts.size(), 3);
        QCOMPARE(QJsonDocument::fromJson(posts.last().body)[QStringLiteral("presence")].toString(), QStringLiteral("offline"));
        QCOMPARE(posts.last().headers.value("content-type"), QByteArray("text/plain;charset=UTF-8"));
    }

    void aStyledUsersQuitPostsOnceTheOwnNever()
    {
        StyleFixture f({.body = R"({"ana":{"aura":"fire","presence":"online"},"yo":{"aura":"heart"}})"});
        f.cache->styleOf(QStringLiteral("ana"));
        f.cache->styleOf(QStringLiteral("yo"));
        f.clock.advance(200);
        QVERIFY(spinUntil([&] { return f.cache->state().size() == 2; }));
        // Of the four quits only this one posts. The second finds "ana" already offline, "YO" is
        // the own nick in another case, and "nadie" has no cached style. Only 200 ms of virtual
        // time have passed, so no 30 s presence post mixes into the count.
        f.cache->userQuit(QStringLiteral("Ana"));
        f.cache->userQuit(QStringLiteral("ana"));
        f.cache->userQuit(QStringLiteral("YO"));
        f.cache->userQuit(QStringLiteral("nadie"));
        f.settle();
        QCOMPARE(f.posts().size(), 1);
        QCOMPARE(f.cache->state().value(QStringLiteral("ana")).presence, QStringLiteral("offline"));
    }
};

// No widgets are used, so a core application is enough; its event loop serves the sockets.
QTEST_GUILESS_MAIN(TestNickStyleCache)
#include "test_nick_style_cache.moc"

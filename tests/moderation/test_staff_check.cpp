/*
 * Exercises StaffCheckCache, whose cachedStatus() answers at once from its stored entry and may
 * start a request whose reply arrives later. The tests ask, move the VirtualClock so that the
 * reply lands, then ask again and count requests. One data-driven test goes over HTTPS to a local
 * server, while the others use a hand-fed service whose delay runs on the virtual clock. The
 * account comes from m_identity, which the cache reads through a callback, so a test can switch
 * accounts under a live cache. Clock and service are declared before the cache because it keeps
 * using them.
 */
#include "moderation/StaffCheckCache.h"

#include "FakeHttpServer.h"
#include "SpinWait.h"
#include "core/Clock.h"
#include "core/Http.h"

#include <QSslConfiguration>
#include <QTest>

using moderation::StaffCheckCache;

namespace {

// A staff service the test answers by hand, on the virtual clock.
struct FakeService {
    VirtualClock &clock;
    // URLs in the order they were asked; its size serves as the request count throughout the
    // tests.
    QList<QUrl> asked;
    int status = 200;
    QByteArray body = R"({"isStaff":true})";
    // Virtual milliseconds, so clock.advance(100) is just enough to deliver a reply.
    qint64 delayMs = 100;

    // The returned function holds a pointer to this object, so the service must outlive any cache
    // that uses it.
    StaffCheckCache::Fetch fetch()
    {
        return [this](QUrl url) -> QCoro::Task<HttpResponse> {
            asked << url;
            HttpResponse r;
            // Status and body are copied before the wait, so changing them while a request is
            // pending affects only later requests. After the wait the coroutine touches nothing
            // but its own r.
            r.status = status;
            r.body = body;
            co_await clock.sleep(delayMs);
            co_return r;
        };
    }
};

} // namespace

class TestStaffCheck : public QObject
{
    Q_OBJECT

    std::optional<QString> m_identity;

    std::unique_ptr<StaffCheckCache> makeCache(VirtualClock &clock, StaffCheckCache::Fetch fetch,
                                               const QString &base = QStringLiteral("https://staff.example"))
    {
        // The lambda reads m_identity when it is called, not when the cache is built.
        return std::make_unique<StaffCheckCache>(clock, base, std::move(fetch), [this] { return m_identity; });
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and data row, so an identity changed by one
    // test does not leak into the next.
    void init() { m_identity = QStringLiteral("Alice"); }

    // staff and entrySet differ on purpose. A JSON object whose isStaff is not a boolean still
    // counts as an answer, so "text true" and "number" store an entry that says false. A list, a
    // 500, broken JSON or no reply at all must store nothing.
    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<bool>("staff");
        QTest::addColumn<bool>("entrySet");
        QTest::newRow("true") << 200 << QByteArray(R"({"isStaff":true,"x":1})") << false << true << true;
        QTest::newRow("text true") << 200 << QByteArray(R"({"isStaff":"true"})") << false << false << true;
        QTest::newRow("number") << 200 << QByteArray(R"({"isStaff":1})") << false << false << true;
        QTest::newRow("list") << 200 << QByteArray(R"([true])") << false << false << false;
        QTest::newRow("500") << 500 << QByteArray(R"({"isStaff":true})") << false << false << false;
        QTest::newRow("malformed") << 200 << QByteArray(R"({"isStaff":tr)") << false << false << false;
        QTest::newRow("stall") << 200 << QByteArray() << true << false << false;
    }

    // The real service path: https to a local server, nick percent-encoded.
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, stall);
        QFETCH(bool, staff);
        QFETCH(bool, entrySet);
        FakeHttpServer server;
        QVERIFY(server.listen(true));
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(server.caFile());
        // The default configuration is process-wide. It has to hold the local server's CA before
        // the first HTTPS request is made.
        QSslConfiguration::setDefaultConfiguration(ssl);
        server.route("GET", QStringLiteral("/staff_check.php"),
                     FakeHttpServer::Response{.status = status, .body = body, .stall = stall});
        VirtualClock clock;
        Http http;
        m_identity = QStringLiteral("Ana Staff");
        QString base = server.url(QStringLiteral("/")).toString();
        base.chop(1);
        auto cache = makeCache(clock, [&http](QUrl url) { return http.get(std::move(url), 60000); }, base);
        int changes = 0;
        cache->onChanged = [&changes](bool) { ++changes; };
        // The padded nick must still match the identity, and the query checked below must carry it
        // trimmed. The answer is false because no entry exists yet, but the call has already
        // started the request.
        QVERIFY(!cache->cachedStatus(QStringLiteral(" Ana Staff ")));
        QVERIFY(cache->inFlight);
        QVERIFY(server.waitForRequests(1));
        QCOMPARE(server.requests().first().query.toString(QUrl::FullyEncoded), QStringLiteral("nick=Ana%20Staff"));
        if (stall) {
            // The stalled request must end by the cache's own limit on the virtual clock: still in
            // flight at 5999 ms, given up at 6000 ms.
            clock.advance(5999);
            QVERIFY(cache->inFlight);
            clock.advance(1);
        } else {
            // A real socket does not follow the virtual clock, so this branch polls the flag in
            // real time instead.
            QVERIFY(SpinWait([&] { return !cache->inFlight; }).run(5000));
        }
        QVERIFY(!cache->inFlight);
        // The lower-case spelling must find the entry stored for "Ana Staff".
        QCOMPARE(cache->cachedStatus(QStringLiteral("ana staff")), staff);
        QCOMPARE(cache->checkedAt.has_value(), entrySet);
        // A stored first answer is reported once even when it is false: the "number" row expects
        // staff false and still one change. Failures report nothing.
        QCOMPARE(changes, entrySet ? 1 : 0);
    }

    void plainHttpIsNeverAsked()
    {
        VirtualClock clock;
        FakeService service{clock};
        auto cache = makeCache(clock, service.fetch(), QStringLiteral("http://staff.example"));
        // The identity matches "Alice" here, so the http scheme is the only thing that keeps the
        // request from going out.
        QVERIFY(!cache->cachedStatus(QStringLiteral("Alice")));
        QVERIFY(service.asked.isEmpty());
    }

    void cache()
    {
        VirtualClock clock;
        FakeService service{clock};
        auto cache = makeCache(clock, service.fetch());
        bool lastChange = false;
        cache->onChanged = [&](bool s) { lastChange = s; };

        // A nick of blanks alone is answered with false and never reaches the service.
        QVERIFY(!cache->cachedStatus(QStringLiteral("   ")));
        QVERIFY(service.asked.isEmpty());

        // Two quick calls on a stale nick: one request.
        QVERIFY(!cache->cachedStatus(QStringLiteral("Alice")));
        QVERIFY(!cache->cachedStatus(QStringLiteral("Alice")));
        QCOMPARE(service.asked.size(), 1);
        clock.advance(100);
        QVERIFY(lastChange);

        // Five minutes is half of the ten for which an entry stays fresh, so the answer comes from
        // the cache, whatever the case or padding of the nick.
        clock.advance(5 * 60 * 1000);
        QVERIFY(cache->cachedStatus(QStringLiteral(" ALICE ")));
        QCOMPARE(service.asked.size(), 1);

        // Recheck of a fresh entry asks again and answers the cached value meanwhile.
        // Its frame outlives this statement: nothing captured, everything passed by value.
        auto rechecked = std::make_shared<bool>(false);
        [](StaffCheckCache *c, std::shared_ptr<bool> out) -> QCoro::Task<> {
            *out = co_await c->recheck(QStringLiteral("Alice"));
        }(cache.get(), rechecked);
        // A QCoro task starts running when it is called, so the second request is already out
        // before the clock moves.
        QCOMPARE(service.asked.size(), 2);
        QVERIFY(cache->cachedStatus(QStringLiteral("alice")));
        clock.advance(100);
        QVERIFY(*rechecked);

        // Stale at exactly 10 minutes.
        clock.advance(StaffCheckCache::freshMs);
        // A stale entry answers false, not its old true, until the new reply arrives 100 ms later.
        QVERIFY(!cache->cachedStatus(QStringLiteral("alice")));
        QCOMPARE(service.asked.size(), 3);
        clock.advance(100);
        QVERIFY(cache->cachedStatus(QStringLiteral("alice")));
    }

    void failureKeepsEntryAndPauses()
    {
        VirtualClock clock;
        FakeService service{clock};
        auto cache = makeCache(clock, service.fetch());
        cache->cachedStatus(QStringLiteral("Alice"));
        clock.advance(100);
        // The account changes to bob; bob's check fails and alice's answer stays.
        m_identity = QStringLiteral("bob");
        service.status = 500;
        QVERIFY(!cache->cachedStatus(QStringLiteral("bob")));
        clock.advance(100);
        // The failed check for bob leaves the single entry as it was, nick included; bob still
        // reads as false because the entry is not his.
        QCOMPARE(cache->nick, QStringLiteral("Alice"));
        QVERIFY(cache->isStaff);
        // A 500, then builds within 30 s: no new request.
        service.status = 200;
        // The five passes ask at 6000, 12000, 18000, 24000 and 30000 ms after the failed reply.
        // Even the last one must not send a request, although the service would now answer 200.
        for (int i = 0; i < 5; ++i) {
            clock.advance(6000);
            QVERIFY(!cache->cachedStatus(QStringLiteral("bob")));
        }
        QCOMPARE(service.asked.size(), 2);
        clock.advance(StaffCheckCache::failurePauseMs);
        cache->cachedStatus(QStringLiteral("bob"));
        QCOMPARE(service.asked.size(), 3);
    }

    void onlyTheIdentifiedName_data()
    {
        QTest::addColumn<QVariant>("identity");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("requested");
        QTest::newRow("nothing identified") << QVariant() << "Alice" << false;
        QTest::newRow("account asked") << QVariant(QStringLiteral("Ana")) << "Ana" << true;
        QTest::newRow("account, live nick differs") << QVariant(QStringLiteral("Ana")) << "ana_" << false;
        QTest::newRow("another name") << QVariant(QStringLiteral("Ana")) << "Eve" << false;
    }

    void onlyTheIdentifiedName()
    {
        QFETCH(QVariant, identity);
        QFETCH(QString, asked);
        QFETCH(bool, requested);
        VirtualClock clock;
        FakeService service{clock};
        // An invalid QVariant in the table stands for no account, since the column cannot be left
        // empty otherwise.
        m_identity = identity.isValid() ? std::optional<QString>(identity.toString()) : std::nullopt;
        auto cache = makeCache(clock, service.fetch());
        QVERIFY(!cache->cachedStatus(asked));
        clock.advance(100);
        QCOMPARE(service.asked.size(), requested ? 1 : 0);
        if (requested)
            QCOMPARE(service.asked.first().query(), QStringLiteral("nick=") + asked);
        // Only the row that sent a request can turn true, as the fake service always says staff.
        QCOMPARE(cache->cachedStatus(asked), requested);
    }

    void logoutDropsTheAnswer()
    {
        VirtualClock clock;
        FakeService service{clock};
        auto cache = makeCache(clock, service.fetch());
        cache->cachedStatus(QStringLiteral("Alice"));
        clock.advance(100);
        QVERIFY(cache->cachedStatus(QStringLiteral("Alice")));
        // Starts as true so that only a callback reporting false can satisfy the check below.
        bool last = true;
        cache->onChanged = [&](bool s) { last = s; };
        // The identity is cleared before the cache is told, so reading it during identityChanged()
        // already yields no account.
        m_identity.reset();
        cache->identityChanged();
        QVERIFY(!last);
        QVERIFY(!cache->cachedStatus(QStringLiteral("Alice")));
        // With no account, asking for the same nick again must not send a second request.
        QCOMPARE(service.asked.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStaffCheck)
#include "test_staff_check.moc"

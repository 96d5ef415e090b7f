/*
 * Runs AvatarService and AvatarVersionCheck against a TLS server on loopback, with a virtual clock
 * for cache ages and the real event loop for the network. The tests that touch the network install
 * their routes first, then judge the service by the requests the server counted, the callbacks
 * that ran and the log lines written. Handlers and callbacks capture locals by reference, so those
 * locals must stay in scope until the waits for them have ended.
 */
#include "users/AvatarService.h"

#include "core/Clock.h"
#include "core/Http.h"
#include "irc/IRCService.h"
#include "FakeHttpServer.h"
#include "UsersTestSupport.h"
#include "SpinWait.h"
#include "TestEnv.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

namespace {
// The avatar hosts on one TLS server of loopback, trusted through the test CA.
struct AvatarFixture {
    // Members are destroyed in reverse order, so the service goes first, while the Http, server
    // and clock it was built on still exist. Keep it declared after them.
    TestEnv env;
    VirtualClock clock;
    FakeHttpServer server;
    Http http;
    std::unique_ptr<AvatarService> service;
    QString identified;   // the own identified nick; empty for a guest

    AvatarFixture()
    {
        // The server has to listen before its origin is read, because the origin must point at the
        // running server.
        listenTrusted(server);
        const QString base = originOf(server);
        // All four addresses share one origin, so a single server sees every request and the tests
        // tell them apart by method and path.
        service = std::make_unique<AvatarService>(http, clock, AvatarAddresses{base, base, base, base});
        // The check reads the member at the time of each call, so a test can change or clear the
        // nick halfway. The emptiness test keeps an empty nick from matching when nobody is
        // identified.
        service->setIdentifiedCheck([this](const QString &nick) { return !identified.isEmpty() && nick == identified; });
    }
    // Answers every HEAD on the proxy path, but sets the header only when the query carries this
    // nick's key and exists is true. Other nicks, and other spellings with another key, get a
    // plain answer without it, which the tests use as "no picture".
    void pictureFor(const QString &nick, bool exists)
    {
        const QString key = avatarHash(nick, false);
        server.route("HEAD", QStringLiteral("/api/avatar_image_proxy.php"), [key, exists](const FakeHttpServer::Request &r) {
            FakeHttpServer::Response out;
            if (exists && r.query.queryItemValue(QStringLiteral("hash")) == key)
                out.headers = {{"x-avatar-exists", "true"}};
            return out;
        });
    }
    int count(const QByteArray &method, const QString &path = {}) { return countRequests(server, method, path); }
};
} // namespace

class TestAvatarService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void avatarKeyKeepsCaseAndIgnoresBlanks()
    {
        QCOMPARE(avatarHash(QStringLiteral("Ana")), avatarHash(QStringLiteral("Ana ")));
        QVERIFY(avatarHash(QStringLiteral("ANA")) != avatarHash(QStringLiteral("Ana")));
        // Blanks alone still yield a full key, while a null string yields an empty one.
        QCOMPARE(avatarHash(QStringLiteral("  ")), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
        QCOMPARE(avatarHash(QString()), QString());
    }

    void tenViewsMakeOneHead()
    {
        AvatarFixture f;
        f.pictureFor(QStringLiteral("Ana"), true);
        int answered = 0;
        QString address;
        // The ten calls are made without returning to the event loop, so none can be answered from
        // the network in between. One HEAD for ten callbacks shows that later callers join the
        // request already in flight.
        for (int i = 0; i < 10; ++i)
            f.service->lookup(QStringLiteral("Ana"), true, nullptr, [&](const std::optional<QString> &v) {
                ++answered;
                address = v.value_or(QString());
            });
        QVERIFY(spinUntil([&] { return answered == 10; }));
        QCOMPARE(f.count("HEAD"), 1);
        QVERIFY(address.contains(QStringLiteral("hash=") + avatarHash(QStringLiteral("Ana"), false)));
        // Another spelling has another key, so another answer.
        f.service->lookup(QStringLiteral("ana"), true, nullptr, [&](const std::optional<QString> &) { ++answered; });
        QVERIFY(spinUntil([&] { return answered == 11; }));
        QCOMPARE(f.count("HEAD"), 2);
    }

    void noPictureIsCachedSixtySeconds()
    {
        AvatarFixture f;
        f.pictureFor(QStringLiteral("Ana"), false);
        int answered = 0;
        // Starts with a value, so the check for an empty result passes only if the callback really
        // delivered nullopt.
        std::optional<QString> last = QStringLiteral("x");
        auto ask = [&] {
            f.service->lookup(QStringLiteral("Ana"), false, nullptr, [&](const std::optional<QString> &v) {
                ++answered;
                last = v;
            });
        };
        ask();
        QVERIFY(spinUntil([&] { return answered == 1; }));
        QVERIFY(!last);
        f.clock.advance(59000);
        ask();
        QCOMPARE(answered, 2);   // from the cache, at once
        QCOMPARE(f.count("HEAD"), 1);
        // 59000 + 2000 = 61000 ms since the first answer, which is past the sixty seconds, so this
        // ask goes back to the server and makes the second HEAD.
        f.clock.advance(2000);
        ask();
        QVERIFY(spinUntil([&] { return answered == 3; }));
        QCOMPARE(f.count("HEAD"), 2);
    }

    void invalidateForgetsEverySpellingOfTheNickOnly()
    {
        AvatarFixture f;
        f.pictureFor(QStringLiteral("Ana"), true);
        int answered = 0;
        for (const char *n : {"Ana", "ANA", "anabel"})
            f.service->lookup(QString::fromLatin1(n), false, nullptr, [&](const std::optional<QString> &) { ++answered; });
        QVERIFY(spinUntil([&] { return answered == 3; }));
        f.service->invalidateNick(QStringLiteral("ana"));
        for (const char *n : {"Ana", "ANA", "anabel"})
            f.service->lookup(QString::fromLatin1(n), false, nullptr, [&](const std::optional<QString> &) { ++answered; });
        QVERIFY(spinUntil([&] { return answered == 6; }));
        // Three HEADs come from the first round and two from the second, for "Ana" and "ANA".
        // "anabel" is still answered from the cache, so the nick is matched whole and without
        // case, not as a prefix.
        QCOMPARE(f.count("HEAD"), 5);
    }

    void defaultAvatarOnlyForTheOwnIdentifiedNickOnce()
    {
        AvatarFixture f;
        // The route compares against the key of "nadie" and says no in any case, so "Yo" has no
        // picture either and the default job has a reason to start.
        f.pictureFor(QStringLiteral("nadie"), false);
        f.server.route("GET", QStringLiteral("/generate-default-avatar.php"), FakeHttpServer::Response{.status = 500});
        f.server.route("POST", QStringLiteral("/upload-default-avatar.php"), FakeHttpServer::Response{.body = "ok"});
        // No nick is identified yet, so this call is refused before any request. The single HEAD
        // counted below therefore belongs to "Yo".
        f.service->ensureDefaultAvatar(QStringLiteral("Otro"));   // another nick
        f.identified = QStringLiteral("Yo");
        f.service->ensureDefaultAvatar(QStringLiteral("Yo"));
        QVERIFY(spinUntil([&] { return f.count("GET") == 1; }));
        // Lets the 500 answer be handled first. Without the pause the next call could be held back
        // merely by a job still running, not by the remembered failure.
        QTest::qWait(100);
        f.service->ensureDefaultAvatar(QStringLiteral(" Yo "));   // after the failure: nothing
        QTest::qWait(100);
        QCOMPARE(f.count("HEAD"), 1);
        QCOMPARE(f.count("GET"), 1);
        QCOMPARE(f.count("POST"), 0);
        QCOMPARE(f.env.countLog(QStringLiteral("No se pudo descargar avatar generado: 500")), 1);

        // A guest (nobody identified) never uploads.
        f.identified.clear();
        f.service->ensureDefaultAvatar(QStringLiteral("Invitado"));
        QTest::qWait(50);
        QCOMPARE(f.count("HEAD"), 1);
    }

    void theDefaultJobUploadsTheGeneratedPicture()
    {
        AvatarFixture f;
        f.pictureFor(QStringLiteral("nadie"), false);
        f.server.route("GET", QStringLiteral("/generate-default-avatar.php"),
                       FakeHttpServer::Response{.body = "PNGDATA", .contentType = "image/png"});
        f.server.route("POST", QStringLiteral("/upload-default-avatar.php"), FakeHttpServer::Response{.body = "ok"});
        f.identified = QStringLiteral("Yo");
        f.service->ensureDefaultAvatar(QStringLiteral("Yo"));
        // The job runs in a chain: HEAD finds no picture, GET fetches a generated one, POST
        // uploads it. The POST ends the chain, so it is the last request recorded.
        QVERIFY(spinUntil([&] { return f.count("POST") == 1; }));
        const auto post = f.server.requests().last();
        QVERIFY(post.body.contains("name=\"hash\""));
        QVERIFY(post.body.contains(avatarHash(QStringLiteral("Yo"), false).toUtf8() + ".png"));
        QVERIFY(post.body.contains("PNGDATA"));
        // The server counts the POST before the client has seen its reply, so the log line needs a
        // wait of its own.
        QVERIFY(spinUntil([&] { return f.env.countLog(QStringLiteral("Avatar default guardado")) == 1; }));
    }

    void metadataAvatarMustBeHttpsOnAnAvatarHost_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain http") << "http://127.0.0.1:%1/a.png" << false;
        QTest::newRow("foreign host") << "https://evil.example/a.png" << false;
        // Same host and scheme but another port is refused, so the port counts as part of an
        // avatar host.
        QTest::newRow("other port") << "https://127.0.0.1:1/a.png" << false;
        QTest::newRow("avatar host") << "https://127.0.0.1:%1/a.png" << true;
    }
    void metadataAvatarMustBeHttpsOnAnAvatarHost()
    {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        AvatarFixture f;
        QCOMPARE(f.service->isAcceptedAvatarAddress(value.arg(f.server.port())), accepted);
    }

    void versionCheckNotifiesTheFirstMatchingUserOnce()
    {
        AvatarFixture f;
        IRCService irc(f.clock, Config{});
        IrcChannel one(QStringLiteral("#uno"));
        // Bea comes first in the channel but has no entry in the answer, so a signal for Ana shows
        // that users are matched by key and not by position.
        one.upsertUser(QStringLiteral("Bea"));
        one.upsertUser(QStringLiteral("Ana"));
        irc.channelRegistry().store(one);
        AvatarVersionCheck check(f.http, irc, originOf(f.server));
        QStringList notified;
        QObject::connect(&irc, &IRCService::avatarChanged, [&](const QString &n) { notified.append(n); });
        const QString key = avatarHash(QStringLiteral("Ana"), false);
        // The route reads version and status when a request arrives, so each check sees the values
        // set just before it.
        int version = 3;
        int status = 200;
        f.server.route("GET", QStringLiteral("/api/avatar-check.php"), [&](const FakeHttpServer::Request &) {
            return FakeHttpServer::Response{
                .status = status,
                .body = QStringLiteral(R"({"avatars":{"%1":{"png":%2},"ffff":{"png":1}}})").arg(key).arg(version).toUtf8()};
        });
        auto runCheck = [&] {
            const int before = f.count("GET");
            check.checkAvatarVersions();
            QVERIFY(spinUntil([&] { return f.count("GET") == before + 1; }));
            // The request is counted before its reply is handled; this pause gives the check time
            // to record versions and emit.
            QTest::qWait(100);
        };
        runCheck();
        QVERIFY(notified.isEmpty());   // the first check only records
        version = 4;
        status = 503;
        // The failed answer already carries version 4. It must be neither notified nor recorded:
        // had 4 been stored here, the next good answer with 4 would look unchanged and Ana would
        // never be notified.
        runCheck();
        QVERIFY(notified.isEmpty());
        status = 200;
        runCheck();
        QCOMPARE(notified, QStringList{QStringLiteral("Ana")});
        runCheck();
        QCOMPARE(notified.size(), 1);
        check.clear();   // the session stopped its checks: the next one records again
        version = 5;
        // Going from 4 to 5 would notify if the old record had survived clear(); the count staying
        // at 1 shows it was dropped.
        runCheck();
        QCOMPARE(notified.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAvatarService)
#include "test_avatar_service.moc"

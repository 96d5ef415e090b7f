// Three clients on the local test network: the second announces a new avatar,
// the third tries to announce one for the second.

#include "users/AvatarService.h"
#include "users/NickAvatar.h"
#include "users/UsersServices.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "FakeHttpServer.h"
#include "SpinWait.h"
#include "TestEnv.h"
#include "TestNet.h"
#include "UsersTestSupport.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

#include <QCoro/QCoroTask>

// Needs the local test network and skips itself without it. The avatar requests go to a loopback
// server, so the number of HEAD requests for one nick tells how often its avatar was looked up.
class TestAvatarIntegration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void anAnnouncedAvatarReloadsOnlyFromItsOwner()
    {
        const TestNet net = TestNet::load();
        if (!net.valid())
            QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + net.error));
        TestEnv env;
        FakeHttpServer web;
        QVERIFY(listenTrusted(web));
        // HEAD says that the avatar exists while both GET routes give 404. The test counts lookups
        // only and needs no picture.
        web.route("HEAD", QStringLiteral("/api/avatar_image_proxy.php"),
                  FakeHttpServer::Response{.headers = {{"x-avatar-exists", "true"}}});
        web.route("GET", QStringLiteral("/api/avatar_image_proxy.php"), FakeHttpServer::Response{.status = 404});
        web.route("GET", QStringLiteral("/generate-default-avatar.php"), FakeHttpServer::Response{.status = 404});

        const QString base = originOf(web);
        Config config = net.sessionConfig();
        // Every base is set before the container is filled, so the session's avatar services start
        // out with the loopback addresses.
        config.webServicesBase = base;
        config.avatarGeneratorBase = base;
        config.avatarCheckBase = base;
        config.mediaHost = base;
        config.nickStyleBase = base;
        config.imageCaFile = web.caFile();
        // Declared after the server and the test environment, so the session is torn down while
        // both still exist.
        AppContainer container;
        container.set<Config>("config", std::make_unique<Config>(config));
        container.set<Preferences>("preferences", std::make_unique<Preferences>(env.path(QStringLiteral("p.ini"))));
        installUsersIntoSession(container);

        // The suffix goes into the three nicks and the channel, to keep a run apart from others on
        // the same network.
        const QString suffix = TestNet::runSuffix();
        const QString second = QStringLiteral("bea") + suffix;
        const QString channel = QStringLiteral("#avatar") + suffix;
        IRCService &irc = ircServiceProvider(container);
        irc.channelRegistry().markClosed(QStringLiteral("#parlavox"));
        const IrcResult r = QCoro::waitFor(irc.connect(net.host, QStringLiteral("ana") + suffix, net.tlsPort, true));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(spinUntil([&] { return irc.isRegistered(); }));
        irc.joinChannel(channel);
        QVERIFY(spinUntil([&] { return irc.isChannelJoined(normalizeChannelName(channel)); }));

        RawIrcClient peer, third;
        // Waiting for 366, the end of the names list, makes sure each client is in the channel
        // before it speaks there.
        for (auto [client, nick] : {std::pair{&peer, second}, std::pair{&third, QStringLiteral("cid") + suffix}}) {
            QVERIFY(client->connect(net.host, net.tlsPort, true, net.caFile));
            QVERIFY2(client->registerAs(nick), qPrintable(client->registrationError()));
            client->send(QStringLiteral("JOIN ") + channel);
            QVERIFY(!client->waitFor(anyCase(QStringLiteral(" 366 "))).isEmpty());
        }
        // The session must have seen the peer join, so that its announcement comes from a known
        // member.
        QVERIFY(spinUntil([&] { return irc.channel(channel)->hasUser(second); }));

        NickAvatar view(nickAvatarRegistryProvider(container));
        view.setOptions({});
        view.setNick(second);
        // Counts HEAD requests with the hash of the second nick, so lookups for the other nicks do
        // not disturb the result.
        auto heads = [&] {
            int n = 0;
            for (const auto &req : web.requests())
                n += req.method == "HEAD" && req.query.queryItemValue(QStringLiteral("hash")) == avatarHash(second, false);
            return n;
        };
        QVERIFY(spinUntil([&] { return heads() == 1; }));
        // The first answer must be in: a reload joins a lookup still under way.
        QVERIFY(spinUntil([&] { return nickAvatarRegistryProvider(container).entryFor(second).displayUrl().has_value(); }));

        // An ACTION is a PRIVMSG text between two 0x01 bytes. The literal is split after the first
        // one because a hex escape takes in all hex digits that follow, and the A and C of ACTION
        // are such digits.
        peer.send(QStringLiteral("PRIVMSG ") + channel + QStringLiteral(" :\x01") + QStringLiteral("ACTION cambió su avatar\x01"));
        QVERIFY(spinUntil([&] { return heads() == 2; }));

        // The third client names the second one's nick in its announcement. As the sender is not
        // the owner, this must not cause a lookup.
        third.send(QStringLiteral("PRIVMSG ") + channel + QStringLiteral(" :") + QChar(0x200B) + QStringLiteral("AVATAR ") + second);
        // Sent on the same connection, the marker arrives after the announcement. Once it is the
        // last message in the channel, the announcement has been received too.
        third.send(QStringLiteral("PRIVMSG ") + channel + QStringLiteral(" :marca"));
        QVERIFY(spinUntil([&] {
            const IrcChannel *c = irc.channel(channel);
            return c && !c->messages.isEmpty() && c->messages.last().message == QStringLiteral("marca");
        }));
        // Nothing signals that a request was not made, so a wrong HEAD gets 300 ms to show up
        // before the count is checked.
        QTest::qWait(300);
        QCOMPARE(heads(), 2);
        irc.disconnectFromServer();
    }
};

QTEST_MAIN(TestAvatarIntegration)
#include "test_avatar_integration.moc"

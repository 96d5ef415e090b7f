// What the login asks of the session: the user's own retry, the channels kept
// over a server switch, the autojoin list and the kind of a failed connect.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/ConnectionLog.h"
#include "irc/IRCService.h"
#include "irc/IrcKeepAlive.h"

#include "FakeIrcServer.h"
#include "LoopbackConnect.h"
#include "SpinWait.h"

#include <QSignalSpy>
#include <QTest>

// Each case builds its own VirtualClock and IRCService, so no login state carries over from one to
// the next. Time limits are measured on that clock, which the case moves itself with advance() or
// through runUntil().
class TestIrcLogin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void retryReconnectsAtOnceWithTheBackOffRestarted()
    {
        VirtualClock clock;
        IRCService service(clock, loopbackConfig());
        IrcKeepAlive::install(service);
        FakeIrcServer server;
        QVERIFY(server.listen());
        server.acceptRegistration();
        QVERIFY(connectOnLoopback(clock, service, server.port(), [&] { return service.isRegistered(); }));
        // Connected: a retry has nothing to do.
        QVERIFY(!service.reconnectNow());

        // The spy has to be attached before the server drops the client, or the signal could pass
        // unseen.
        QSignalSpy lost(&service, &IRCService::disconnected);
        server.disconnectClient();
        QVERIFY(runUntil(clock, [&] { return lost.size() >= 1 && !service.isConnected(); }, 5'000, 10));
        // The back-off waits 2 s; the retry does not.
        const int before = server.connectionCount();
        // isReconnecting() stays false while the back-off is merely waiting, so it cannot be used
        // to tell that a retry is scheduled.
        QVERIFY(!service.isReconnecting());
        QVERIFY(service.reconnectNow());
        // The limit of 1'500 lies under the 2 s back-off, so a reconnect made by the timer would
        // come too late to pass. The connection count proves that a new socket was opened.
        QVERIFY(runUntil(clock, [&] { return server.connectionCount() > before && service.isRegistered(); }, 1'500, 10));
        QCOMPARE(service.reconnectAttempts(), 0);

        // After the user's own disconnect nothing comes back.
        service.disconnectFromServer();
        QVERIFY(!service.reconnectNow());
    }

    // The first JOIN is due 3'200 ms after the call and the next one 450 ms later. "bob" has no
    // channel prefix, so it is skipped and uses up no place in the pace: #dos still follows #uno
    // by a single 450 ms step.
    void keptChannelsJoinAtTheRejoinPace()
    {
        VirtualClock clock;
        IRCService service(clock, loopbackConfig());
        FakeIrcServer server;
        QVERIFY(server.listen());
        server.acceptRegistration();
        QVERIFY(connectOnLoopback(clock, service, server.port(), [&] { return service.isRegistered(); }));
        // Lines from the registration are cleared so that the later checks see just what
        // joinKeptChannels() sends.
        server.clearReceived();
        service.joinKeptChannels({QStringLiteral("#Uno"), QStringLiteral("bob"), QStringLiteral("#dos")});
        // Stopping one millisecond short pins the boundary from both sides: nothing at 3'199, the
        // JOIN at 3'200.
        clock.advance(3'199);
        QVERIFY(server.noLineMatching(QRegularExpression(QStringLiteral("^JOIN #uno")), 100));
        clock.advance(1);
        QVERIFY(!server.expectLine(QStringLiteral("JOIN #uno")).isEmpty());
        clock.advance(449);
        QVERIFY(server.noLineMatching(QRegularExpression(QStringLiteral("^JOIN #dos")), 100));
        clock.advance(1);
        QVERIFY(!server.expectLine(QStringLiteral("JOIN #dos")).isEmpty());
        QCOMPARE(server.countLines(QRegularExpression(QStringLiteral("JOIN bob|JOIN #bob"))), 0);
    }

    // The list is trimmed, lower-cased and freed of duplicates and of names without a prefix, in
    // the order given: " #A ", "x", "#a", "#B" become "#a", "#b".
    void autojoinListAndPassword()
    {
        VirtualClock clock;
        IRCService service(clock, loopbackConfig());
        service.setAutojoin({QStringLiteral(" #A "), QStringLiteral("x"), QStringLiteral("#a"), QStringLiteral("#B")},
                            QStringLiteral("  clave "));
        QCOMPARE(service.rememberedChannels(), (QStringList{QStringLiteral("#a"), QStringLiteral("#b")}));
        QVERIFY(service.hasIdentifyPassword());
        // An empty list forgets the channels, but leaving out the password keeps the one set
        // before.
        service.setAutojoin({});
        QVERIFY(service.rememberedChannels().isEmpty());
        QVERIFY(service.hasIdentifyPassword());
    }

    void debugLogHoldsNoPassword()
    {
        VirtualClock clock;
        Config config = loopbackConfig();
        config.nickServiceNick = QStringLiteral("NickServ");
        IRCService service(clock, config);
        ConnectionLogNotifier log;
        QObject::connect(&service, &IRCService::connectionLog, &log, &ConnectionLogNotifier::append);
        // The session runs without a socket: the callback accepts each outgoing line and sends it
        // nowhere.
        service.startSessionWithoutSocket(QStringLiteral("ana"), [](const QString &) { return true; });
        // An echoed identification and a bouncer PASS, as a server may send them back.
        service.processIncoming(QStringLiteral(":ana!u@h PRIVMSG NickServ :identify secreto9\r\n"));
        // Here the nick stands before the password and the command is in capitals, so hiding just
        // the first word after a lower-case "identify" would not be enough.
        service.processIncoming(QStringLiteral(":ana!u@h PRIVMSG NickServ :IDENTIFY ana secreto9\r\n"));
        // The count comes first, since the loop below would pass on an empty log.
        QCOMPARE(log.entries().size(), 2);
        for (const QString &entry : log.entries())
            QVERIFY2(!entry.contains(QStringLiteral("secreto9")), qPrintable(entry));
    }

    void failedConnectSaysWhy()
    {
        VirtualClock clock;
        {
            IRCService service(clock, loopbackConfig());
            std::optional<IRCService::LoginStep> step;
            // The service and the result go in as parameters, not captures. The lambda object is
            // gone once this statement ends, while the coroutine may still be suspended, and its
            // parameters live on in the coroutine frame.
            [](IRCService &s, std::optional<IRCService::LoginStep> &out) -> QCoro::Task<> {
                out = co_await s.openForLogin(QStringLiteral("127.0.0.1"), QStringLiteral("ana"), closedPort(), false, QString());
            }(service, step);
            QVERIFY(runUntil(clock, [&] { return step.has_value(); }, 30'000));
            QCOMPARE(step->kind, IRCService::LoginErrorKind::Unreachable);
        }
        {
            // A server whose certificate nobody trusts.
            FakeIrcServer server;
            QVERIFY(server.listen(true));
            Config config = loopbackConfig();
            // The port does answer here, so the failure has to be reported as Tls and not as
            // Unreachable.
            config.ircCaFile = server.untrustedCaFile();
            IRCService service(clock, config);
            std::optional<IRCService::LoginStep> step;
            [](IRCService &s, quint16 port, std::optional<IRCService::LoginStep> &out) -> QCoro::Task<> {
                out = co_await s.openForLogin(QStringLiteral("127.0.0.1"), QStringLiteral("ana"), port, true, QString());
            }(service, server.port(), step);
            QVERIFY(runUntil(clock, [&] { return step.has_value(); }, 30'000));
            QCOMPARE(step->kind, IRCService::LoginErrorKind::Tls);
        }
    }
};

QTEST_MAIN(TestIrcLogin)
#include "test_irc_login.moc"

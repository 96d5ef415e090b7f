// Keep-alive, watchdog, reconnect back-off, revalidation and the steps after
// a reconnect, in virtual time.

#include "core/Clock.h"
#include "core/Config.h"
#include "core/Log.h"
#include "irc/Connectivity.h"
#include "irc/IRCService.h"
#include "irc/IrcKeepAlive.h"

#include "FakeIrcServer.h"
#include "LogCapture.h"
#include "LoopbackConnect.h"
#include "SocketlessSession.h"
#include "SpinWait.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {

// Records every connection loss the session reports to its extensions.
class LossRecorder final : public IrcSessionExtension
{
public:
    // The service takes ownership of the recorder, so the reasons go into a list that the test can
    // still read directly.
    explicit LossRecorder(QStringList &reasons) : m_reasons(reasons) {}
    void connectionLost(const QString &reason) override { m_reasons.append(reason); }

private:
    QStringList &m_reasons;
};

// Sets the services nick that the reconnect test expects as the target of its identify message.
Config keepAliveConfig()
{
    Config config = loopbackConfig();
    config.nickServiceNick = QStringLiteral("NickServ");
    return config;
}

// A session fed by hand: connected, with an "open socket" that is a list.
struct SinkSession : SocketlessSession {
    QStringList losses;

    // The order matters: the configuration is filled in before create(), the service can be used
    // only after it, and the recorder is added before start() so that no loss during the session
    // goes unrecorded.
    SinkSession()
    {
        config = keepAliveConfig();
        create();
        service->addExtension(std::make_unique<LossRecorder>(losses));
        start(QStringLiteral("ana"));
    }
    // Returns whole lines. Tests take the token with mid(5), which skips the five characters of
    // "PING ", so "PING 1000" gives "1000".
    QStringList pings() const { return sent.filter(QRegularExpression(QStringLiteral("^PING "))); }
};

// Network reports on demand.
class FakeConnectivity final : public ConnectivitySource
{
public:
    // False stands for a platform that cannot report network changes.
    explicit FakeConnectivity(bool available = true) : m_available(available) {}
    bool isAvailable() const override { return m_available; }
    void report(const QStringList &kinds) { Q_EMIT changed(kinds); }

private:
    bool m_available;
};

// Moves virtual time while letting real sockets talk.
void run(VirtualClock &clock, qint64 ms, qint64 step = 100)
{
    // Events are handled before each step, so replies already waiting are seen before timers move
    // on, and once more at the end for the last step. The final step is shortened to hit the total
    // exactly: 250 ms in steps of 100 advances 100, 100 and 50.
    for (qint64 t = 0; t < ms; t += step) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        clock.advance(std::min(step, ms - t));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

// Two setups are used. SinkSession tests feed lines by hand and read what was sent from a list, so
// virtual time alone drives them. The back-off and reconnect tests use a FakeIrcServer on
// loopback, where runUntil and run alternate between real socket events and clock steps.
class TestIrcKeepAlive : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void heartbeatPingsAndMeasuresLag()
    {
        SinkSession s;
        QSignalSpy lag(s.service.get(), &IRCService::latencyMeasured);
        s.service->startHeartbeat();
        // The first PING goes out at once, without waiting for a tick. Its token is the clock's
        // time in milliseconds.
        QCOMPARE(s.pings().size(), 1);
        const QString token = s.pings().first().mid(5);
        QCOMPARE(token, QString::number(s.clock.nowMs()));

        s.clock.advance(120);
        // Another token reports nothing; the right one reports the lag once.
        s.feed(QStringLiteral(":irc.test PONG irc.test :12345"));
        QCOMPARE(lag.size(), 0);
        s.feed(QStringLiteral(":irc.test PONG irc.test :") + token);
        QCOMPARE(lag.size(), 1);
        QCOMPARE(lag.first().first().toInt(), 120);
        // The matching PONG clears the outstanding PING, so a repeated answer would have nothing
        // to measure against.
        QVERIFY(!s.service->pingSentAt());

        // Each 20 s tick sends a new PING, unless one went out in the last 5 s.
        s.clock.advance(19'880);                       // t = 20 s
        QCOMPARE(s.pings().size(), 2);
        s.clock.advance(18'000);                       // t = 38 s: a probe goes out
        // The probe counts as a PING for the heartbeat too, so the tick at 40 s finds one only 2 s
        // old and sends nothing. By the tick at 60 s it is 22 s old, and the fourth PING goes out.
        s.service->sendResumeProbe(QStringLiteral("prueba"));
        QCOMPARE(s.pings().size(), 3);
        s.clock.advance(2'000);                        // t = 40 s: the probe is 2 s old
        QCOMPARE(s.pings().size(), 3);
        s.feed(QStringLiteral(":irc.test PONG irc.test :") + s.pings().last().mid(5));
        s.clock.advance(20'000);                       // t = 60 s
        QCOMPARE(s.pings().size(), 4);
    }

    void watchdogRules_data()
    {
        // An empty reason means that the connection must survive. The limits differ at the edge:
        // exactly 75 s of silence is still allowed, while a PING unanswered for exactly 45 s
        // already ends the connection.
        QTest::addColumn<bool>("activity");
        QTest::addColumn<qint64>("after");
        QTest::addColumn<QString>("reason");
        QTest::newRow("silence over 75 s") << true << qint64(90'000) << QStringLiteral("heartbeat_timeout");
        QTest::newRow("75 s is not yet over") << true << qint64(75'000) << QString();
        QTest::newRow("PING unanswered 45 s, no activity") << false << qint64(45'000) << QStringLiteral("heartbeat_dead_socket");
        QTest::newRow("PING unanswered 30 s") << false << qint64(30'000) << QString();
    }
    void watchdogRules()
    {
        QFETCH(bool, activity);
        QFETCH(qint64, after);
        QFETCH(QString, reason);
        SinkSession s;
        LogCapture log;
        // A received line starts the silence limit with no PING outstanding. The other branch
        // marks a PING as sent, without a heartbeat, so each rule is tried apart from the other.
        if (activity)
            s.feed(QStringLiteral(":irc.test NOTICE ana :hola"));
        else
            s.service->markPingSent(QStringLiteral("1"));
        s.service->startHeartbeatWatchdog();
        s.clock.advance(after);
        if (reason.isEmpty()) {
            QVERIFY(s.losses.isEmpty());
        } else {
            // Comparing the whole list also proves that the loss is reported once, not again at
            // later checks.
            QCOMPARE(s.losses, QStringList{reason});
            QCOMPARE(log.count(QStringLiteral("💔 [IRCService]")), 1);
        }
    }

    void backOffGivesUpAfterFifteen()
    {
        VirtualClock clock;
        Config config = keepAliveConfig();
        IRCService service(clock, config);
        // The service is built bare here; installing the keep-alive attaches the reconnect
        // behaviour under test.
        IrcKeepAlive::install(service);
        LogCapture log;
        auto server = std::make_unique<FakeIrcServer>();
        QVERIFY(server->listen());
        server->acceptRegistration();
        const quint16 port = server->port();

        QVERIFY(connectOnLoopback(clock, service, port, [&] { return service.isRegistered(); }));

        // The server goes away for good: every attempt is refused.
        QSignalSpy gone(&service, &IRCService::disconnected);
        server.reset();
        QVERIFY(runUntil(clock, [&] { return gone.size() >= 1; }, 5'000));
        // The limit leaves ample room: the delays are 2 + 2 + 4 + 8 + 16 = 32 s and then, if the
        // other ten stay at 30 s, 300 s more, 332 s in all.
        QVERIFY(runUntil(clock, [&] { return log.count(QStringLiteral("Programando reconexión #15 ")) == 1; }, 600'000, 250));
        QVERIFY(runUntil(clock, [&] { return gone.size() >= 2 && !service.isReconnecting(); }, 60'000, 250));
        // Four times the longest delay checked below, so a sixteenth attempt would have shown up
        // by now.
        run(clock, 120'000, 1000);
        QCOMPARE(log.count(QStringLiteral("Programando reconexión #16")), 0);
        QCOMPARE(log.count(QStringLiteral("Intentando reconectar (#")), 15);

        QStringList delays;
        for (const QString &l : log.lines) {
            // Captures the seconds from each scheduling message, in the order logged.
            static const QRegularExpression re(QStringLiteral("Programando reconexión #\\d+ en (\\d+)s"));
            const auto m = re.match(l);
            if (m.hasMatch())
                delays << m.captured(1);
        }
        // The delay starts at 2 s, repeats once, then doubles until it is held at 30 s instead of
        // reaching 32.
        QCOMPARE(delays.mid(0, 7), (QStringList{"2", "2", "4", "8", "16", "30", "30"}));
        QCOMPARE(delays.size(), 15);
    }

    void afterReconnectRestoresIdentityChannelsAndQueue()
    {
        VirtualClock clock;
        Config config = keepAliveConfig();
        IRCService service(clock, config);
        IrcKeepAlive::install(service);
        FakeIrcServer server;
        QVERIFY(server.listen());
        server.acceptRegistration();
        int flushes = 0;
        service.setOfflineFlushHandler([&] { ++flushes; });

        // A login of this form is sent to the server as PASS, which the next check confirms.
        QVERIFY(connectOnLoopback(clock, service, server.port(), [&] { return service.isRegistered(); },
                                  QStringLiteral("ana/red:secreto")));
        QVERIFY(!server.expectLine(QStringLiteral("PASS ana/red:secreto"), 100).isEmpty());
        // The password is also kept for later, so that the service can identify again by itself
        // after a reconnect.
        service.identifyNick(QStringLiteral("clave"));
        service.channelRegistry().setRemembered({QStringLiteral("#uno"), QStringLiteral("#dos")});
        service.channelRegistry().setKey(QStringLiteral("#dos"), QStringLiteral("llave"));
        // Removes the first session's PASS, which would otherwise satisfy the check made after the
        // reconnect.
        server.clearReceived();

        // The drop comes from the server's side, so the service treats it as a loss and
        // reconnects. A connection count of 2 shows that the registration is a new one, not the
        // old state still being reported.
        server.disconnectClient();
        QVERIFY(runUntil(clock, [&] { return server.connectionCount() == 2 && service.isRegistered(); }, 20'000));
        // The bouncer session comes back with the login's credentials.
        QVERIFY(!server.expectLine(QStringLiteral("PASS ana/red:secreto"), 100).isEmpty());
        const qint64 registeredAt = clock.monotonicMs();
        QVERIFY(runUntil(clock, [&] { return flushes == 1; }, 10'000));
        const qint64 flushedAt = clock.monotonicMs() - registeredAt;
        // The queue is flushed about 7.2 s after registration, once the identify and the joins
        // have had their turn. The 200 ms window leaves room for the steps in which the clock is
        // moved.
        QVERIFY2(flushedAt >= 7'100 && flushedAt <= 7'300, qPrintable(QString::number(flushedAt)));
        QVERIFY(!server.expectLine(QStringLiteral("PRIVMSG NickServ :identify clave"), 500).isEmpty());
        QVERIFY(!server.expectLine(QStringLiteral("JOIN #uno"), 500).isEmpty());
        // Anchored at both ends, so the stored key must follow the channel name and nothing else
        // may.
        QVERIFY(!server.expectLine(QRegularExpression(QStringLiteral("^JOIN #dos llave$")), 500).isEmpty());

        // Order: identify, then the channels one after the other.
        const QStringList lines = server.received();
        // Gives the index of the first line with this beginning, or -1. A missing line would sort
        // before the others, but the expectLine checks above have already failed in that case.
        const auto at = [&](const QString &start) {
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (lines[i].startsWith(start))
                    return i;
            }
            return qsizetype(-1);
        };
        QVERIFY(at(QStringLiteral("PRIVMSG NickServ")) < at(QStringLiteral("JOIN #uno")));
        QVERIFY(at(QStringLiteral("JOIN #uno")) < at(QStringLiteral("JOIN #dos")));

        // Logging out ends the chain and forgets the secrets.
        service.disconnectFromServer();
        QVERIFY(!service.hasIdentifyPassword());
        QVERIFY(service.channelKeys().isEmpty());
        // Longer than the 30 s maximum delay, so a reconnect still pending would have raised the
        // connection count.
        run(clock, 40'000, 500);
        QCOMPARE(server.connectionCount(), 2);
    }

    void resumeRevalidation_data()
    {
        QTest::addColumn<qint64>("background");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("probes");
        QTest::addColumn<QStringList>("losses");
        QTest::newRow("10 s away: recent activity, no probe") << qint64(10'000) << false << 0 << QStringList{};
        // The loss reason joins the cause to the trigger passed in, here app_resumed.
        QTest::newRow("45 s away, no answer: reconnect") << qint64(45'000) << false << 1
                                                         << QStringList{QStringLiteral("resume_probe_timeout:app_resumed")};
        QTest::newRow("45 s away, answered") << qint64(45'000) << true << 1 << QStringList{};
        QTest::newRow("100 s away: stale, probe") << qint64(100'000) << false << 1
                                                  << QStringList{QStringLiteral("resume_probe_timeout:app_resumed")};
    }
    void resumeRevalidation()
    {
        QFETCH(qint64, background);
        QFETCH(bool, answer);
        QFETCH(int, probes);
        QFETCH(QStringList, losses);
        SinkSession s;
        // Built directly on the service, since the test has to call appLifecycleChanged itself.
        IrcKeepAlive keepAlive(*s.service);
        s.feed(QStringLiteral(":irc.test NOTICE ana :hola"));
        s.clock.advance(background);
        keepAlive.appLifecycleChanged(AppLifecycleState::Resumed);
        keepAlive.appLifecycleChanged(AppLifecycleState::Resumed);   // bursts give one check
        // The check does not have to run at once; its probe is looked for after 2 s.
        s.clock.advance(2'000);
        QCOMPARE(s.pings().size(), probes);
        // last() needs a non-empty list, and the probe count compared just above guarantees one in
        // the only row that answers.
        if (answer)
            s.feed(QStringLiteral(":irc.test PONG irc.test :") + s.pings().last().mid(5));
        // Enough time for an unanswered probe to expire. In the answered row the same wait must
        // bring no loss.
        s.clock.advance(5'000);
        QCOMPARE(s.losses, losses);
    }

    void resumeWhenClosedReconnects()
    {
        SinkSession s;
        s.service->onConnectionLost(QStringLiteral("stream_done"));
        // Drops the loss just caused by hand, so that only what the revalidation reports is left
        // to compare.
        s.losses.clear();
        s.service->revalidateConnection(QStringLiteral("app_resumed"));
        s.clock.advance(2'000);
        // With the socket already closed there is nothing to probe, so the revalidation reports a
        // loss straight away under the resume: prefix.
        QCOMPARE(s.losses, QStringList{QStringLiteral("resume:app_resumed")});
    }

    void networkReports()
    {
        SinkSession s;
        IrcKeepAlive::install(*s.service);
        FakeConnectivity network;
        s.service->setConnectivitySource(&network);
        LogCapture log;
        s.feed(QStringLiteral(":irc.test NOTICE ana :hola"));
        // Makes the last activity old enough for a probe to be due; after only 10 s, as in the
        // resume test, none would be sent.
        s.clock.advance(40'000);
        const auto report = [&](const QStringList &kinds) {
            network.report(kinds);
            s.clock.advance(2'000);
        };
        report({QStringLiteral("wifi")});                       // the first report only records
        report({QStringLiteral("wifi")});                       // same list
        report({QStringLiteral("none")});                       // no network: nothing to probe
        QCOMPARE(s.pings().size(), 0);
        // The earlier loss of network sent no probe but was still recorded, which is why the
        // message names none as the old state.
        report({QStringLiteral("ethernet")});
        QCOMPARE(s.pings().size(), 1);
        QCOMPARE(log.count(QStringLiteral("📶 [IRCService] Cambio de red: [none] -> [ethernet]")), 1);
        // Same kinds in another order count as a change.
        report({QStringLiteral("wifi"), QStringLiteral("ethernet")});
        report({QStringLiteral("ethernet"), QStringLiteral("wifi")});
        // The three are none to ethernet, ethernet to both, and both in swapped order. Going from
        // wifi to none is not logged as a change.
        QCOMPARE(log.count(QStringLiteral("Cambio de red")), 3);
        QCOMPARE(s.service->lastConnectivity(), (std::optional<QStringList>{{QStringLiteral("ethernet"), QStringLiteral("wifi")}}));
    }

    void withoutConnectivityTheSessionWorksOn()
    {
        LogCapture log;
        SinkSession a;
        SinkSession b;
        FakeConnectivity none(false);
        a.service->setConnectivitySource(&none);
        b.service->setConnectivitySource(&none);
        // Taking the source away again must be accepted and leave the session usable.
        b.service->setConnectivitySource(nullptr);
        // Told at most once a run (the platform's own source may have told it already).
        QVERIFY(log.count(QStringLiteral("Sin escucha de cambios de red")) <= 1);
        none.report({QStringLiteral("wifi")});
        none.report({QStringLiteral("ethernet")});
        // Reports from a source that calls itself unavailable are ignored, so not even the first
        // is recorded.
        QVERIFY(!a.service->lastConnectivity());
        // A return to the foreground still revalidates.
        IrcKeepAlive keepAlive(*a.service);
        a.feed(QStringLiteral(":irc.test NOTICE ana :hola"));
        a.clock.advance(45'000);
        keepAlive.appLifecycleChanged(AppLifecycleState::Resumed);
        a.clock.advance(2'000);
        QCOMPARE(a.pings().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestIrcKeepAlive)
#include "test_irc_keepalive.moc"

// Channels and operator requests against a scripted loopback server: NAMES
// with IPv6 hosts, operator requests that users can't touch or that never
// end, and the requests one own join of a large channel costs.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"
#include "irc/IrcKeepAlive.h"

#include "FakeIrcServer.h"
#include "SpinWait.h"
#include "TestEnv.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Plays whole IRC sessions against a scripted loopback server and checks the lines sent, the
// signals raised and the channel state kept. Scripted replies are set with onLine() before
// connectSession(), which registers the client; joins and operator requests follow. Timeouts run
// on a VirtualClock that the tests advance by hand, while socket traffic needs real time in the
// event loop, so most checks wait for the one or the other.
class TestIrcChannelsServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void namesWithIpv6Hosts_data();
    void namesWithIpv6Hosts();
    void userNoticeDuringOperatorRequest();
    void operatorRequestWithoutEndTimesOut();
    void requestsForOneJoinOfALargeChannel();
    void keyedChannelsComeBackWithTheirKeys();

private:
    bool connectSession(const QStringList &isupport = {}, bool keepAlive = false);
    // Runs virtual time in steps, letting the sockets work in between.
    void runFor(qint64 ms, qint64 step = 100);

    TestEnv m_env;
    std::unique_ptr<FakeIrcServer> m_server;
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<IRCService> m_service;
};

void TestIrcChannelsServer::init()
{
    m_server = std::make_unique<FakeIrcServer>();
    QVERIFY(m_server->listen(true));
    m_clock = std::make_unique<VirtualClock>();
}

void TestIrcChannelsServer::cleanup()
{
    // The service was built on *m_clock and is connected to m_server, so it goes first and the
    // clock last.
    m_service.reset();
    m_server.reset();
    m_clock.reset();
}

// Returns true only once the client is both connected and registered. Tests set their onLine()
// scripts before calling this. Pass keepAlive when the test needs the client to reconnect by
// itself.
bool TestIrcChannelsServer::connectSession(const QStringList &isupport, bool keepAlive)
{
    // With multi-prefix a NAMES entry shows each status a user holds (@+ana), and with
    // userhost-in-names it has the form nick!user@host. The IPv6 rows depend on both.
    m_server->acceptRegistration(QStringLiteral("multi-prefix userhost-in-names server-time"), isupport);
    Config config;
    config.ircHostBrezo = QStringLiteral("127.0.0.2");
    config.ircHostJunco = QStringLiteral("127.0.0.3");
    config.ircHostPlain = QStringLiteral("127.0.0.2");
    config.ircTlsPort = m_server->port();
    config.ircCaFile = m_server->caFile();
    config.homeChannel = QStringLiteral("#parlavox");
    m_service = std::make_unique<IRCService>(*m_clock, config);
    if (keepAlive)
        IrcKeepAlive::install(*m_service);
    // Keeps the home channel out of the session: keyedChannelsComeBackWithTheirKeys() expects
    // exactly two JOIN lines after the reconnect, and a third channel would break that count.
    m_service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
    const IrcResult connected =
        QCoro::waitFor(m_service->connect(QStringLiteral("127.0.0.1"), QStringLiteral("yo"), m_server->port(), true));
    if (!connected.ok) {
        qWarning("connect: %s", qPrintable(connected.error));
        return false;
    }
    return QCoro::waitFor(m_service->waitForRegistration(5000)).ok;
}

// Advances in whole steps, so a length that is no multiple of the step overshoots: runFor(250,
// 100) moves the clock by 300 ms. A step of 0 would loop for ever. Small steps let an answer to
// one timer arrive before the next timer is due.
void TestIrcChannelsServer::runFor(qint64 ms, qint64 step)
{
    for (qint64 done = 0; done < ms; done += step) {
        m_clock->advance(step);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Half a second of real time with the clock standing still, so that lines sent in the last
    // steps reach the other side before the caller counts them.
    QTest::qWait(500);
    QCoreApplication::processEvents();
}

void TestIrcChannelsServer::namesWithIpv6Hosts_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("role");
    // The @ is both a status sign and the mark before the host, so only the leading signs may be
    // stripped. Of the two held here, operator outranks voice.
    QTest::newRow("full address") << QStringLiteral("@+ana!anu@2001:db8:85a3::8a2e:370:7334 yo!y@h")
                                  << QStringLiteral("ana") << QStringLiteral("2001:db8:85a3::8a2e:370:7334")
                                  << QStringLiteral("operator");
    QTest::newRow("loopback") << QStringLiteral("yo!y@h +bob!b@::1") << QStringLiteral("bob") << QStringLiteral("::1")
                              << QStringLiteral("voice");
    QTest::newRow("mapped IPv4") << QStringLiteral("yo!y@h %carla!c@::ffff:192.0.2.1") << QStringLiteral("carla")
                                 << QStringLiteral("::ffff:192.0.2.1") << QStringLiteral("halfop");
    // XXXX is not hexadecimal: the host has to be kept as text, not parsed as an address.
    QTest::newRow("cloaked") << QStringLiteral("yo!y@h dani!d@2001:db8:ab:cd:XXXX:XXXX") << QStringLiteral("dani")
                             << QStringLiteral("2001:db8:ab:cd:XXXX:XXXX") << QString();
}

void TestIrcChannelsServer::namesWithIpv6Hosts()
{
    QFETCH(QString, names);
    QFETCH(QString, nick);
    QFETCH(QString, host);
    QFETCH(QString, role);
    m_server->onLine(QRegularExpression(QStringLiteral("^JOIN #sala$")),
                     QStringList{QStringLiteral(":$nick!y@h JOIN #sala"),
                                 QStringLiteral(":irc.fake.test 353 $nick = #sala :") + names,
                                 QStringLiteral(":irc.fake.test 366 $nick #sala :End of /NAMES list.")});
    QVERIFY(connectSession());
    QSignalSpy changed(m_service.get(), &IRCService::usersChanged);
    m_service->joinChannel(QStringLiteral("#sala"));
    // isJoined() is tested first because channel() is dereferenced right after it. The user count
    // is needed too, as the JOIN line comes before the 353 that brings the names.
    QVERIFY(spinUntil([this] { return m_service->isJoined(QStringLiteral("#sala")) && m_service->channel(QStringLiteral("#sala"))->users.size() == 2; }));
    const IrcChannel *c = m_service->channel(QStringLiteral("#sala"));
    QCOMPARE(c->users.size(), 2);
    QVERIFY(c->hasUser(nick));
    QCOMPARE(c->hosts.value(nick), host);
    QCOMPARE(ircRoleName(c->roleOf(nick)), role);
}

void TestIrcChannelsServer::userNoticeDuringOperatorRequest()
{
    QVERIFY(connectSession());
    QSignalSpy results(m_service.get(), &IRCService::operatorResultsReceived);
    QSignalSpy messages(m_service.get(), &IRCService::messageReceived);
    m_service->sendOperatorRequest(QStringLiteral("LINKS"));
    QVERIFY(!m_server->expectLine(QStringLiteral("LINKS")).isEmpty());
    m_server->send(QStringLiteral(":irc.fake.test 364 yo irc.fake.test irc.fake.test :0 FakeNet"));
    // The text reads like the end of a reply, but its source is a user (nick!user@host), so it
    // must neither close the open LINKS request nor be added to its lines.
    m_server->send(QStringLiteral(":mallory!m@evil.example NOTICE yo :Link to evil.example completed"));
    // The user's notice is shown as a notice from mallory, and not collected.
    QVERIFY(spinUntil([&messages] {
        for (const QList<QVariant> &args : std::as_const(messages)) {
            const ChatMessage m = args.first().value<ChatMessage>();
            if (m.nick == u"mallory" && m.message.contains(QStringLiteral("evil.example completed")))
                return true;
        }
        return false;
    }));
    // Gives a wrongly closed request time to show up; without the wait, the check for zero results
    // could pass too early.
    QTest::qWait(100);
    QCOMPARE(results.size(), 0);
    QVERIFY(m_service->isOperatorRequestOpen());
    m_server->send(QStringLiteral(":irc.fake.test 365 yo * :End of /LINKS list."));
    QVERIFY(spinUntil([&results] { return !results.isEmpty(); }));
    // The collected line is the 364 without its numeric, target nick and colon. The closing 365
    // adds no line of its own.
    QCOMPARE(results.first().first().toStringList(), QStringList{QStringLiteral("irc.fake.test irc.fake.test 0 FakeNet")});
}

void TestIrcChannelsServer::operatorRequestWithoutEndTimesOut()
{
    QVERIFY(connectSession());
    QSignalSpy results(m_service.get(), &IRCService::operatorResultsReceived);
    m_service->sendOperatorRequest(QStringLiteral("MAP"), 15000);
    QVERIFY(!m_server->expectLine(QStringLiteral("MAP")).isEmpty());
    m_server->send(QStringLiteral(":irc.fake.test 006 yo :irc.fake.test (1)"));
    // Lets the 006 line arrive while the clock stands still, so that it is collected before the
    // timeout.
    QTest::qWait(50);
    // The limit is 15000 ms: after 14 steps of 1000 nothing may be reported, and the 15th step
    // must end the request.
    runFor(14000, 1000);
    QCOMPARE(results.size(), 0);
    runFor(1000, 1000);
    QCOMPARE(results.size(), 1);
    // What had arrived is still delivered, followed by a line saying that the reply did not end.
    const QStringList lines = results.first().first().toStringList();
    QCOMPARE(lines.first(), QStringLiteral("irc.fake.test (1)"));
    QVERIFY(lines.last().contains(QStringLiteral("no terminó la respuesta")));
    QVERIFY(!m_service->isOperatorRequestOpen());
}

void TestIrcChannelsServer::requestsForOneJoinOfALargeChannel()
{
    // The server answers the JOIN with 500 members (with 60 operators and
    // voices), NAMES with the same list, TOPIC with its topic, WHO with rows.
    QStringList names{QStringLiteral("@yo!y@h")};
    // Together with yo this makes 500 entries, m1 to m499. A multiple of 8 is an operator and any
    // other multiple of 9 has voice: m8 gets @, m9 gets +, and m72, a multiple of both, gets @.
    // Both %2 take the same number, as in @m8!u@2001:db8::8.
    for (int i = 1; i < 500; ++i)
        names.append(QStringLiteral("%1m%2!u@2001:db8::%2").arg(i % 8 == 0 ? QStringLiteral("@") : i % 9 == 0 ? QStringLiteral("+") : QString()).arg(i));
    QStringList namesReply;
    for (qsizetype i = 0; i < names.size(); i += 30)
        namesReply.append(QStringLiteral(":irc.fake.test 353 $nick = #grande :") + names.mid(i, 30).join(u' '));
    namesReply.append(QStringLiteral(":irc.fake.test 366 $nick #grande :End of /NAMES list."));
    m_server->onLine(QRegularExpression(QStringLiteral("^JOIN #grande$")),
                     QStringList{QStringLiteral(":$nick!y@h JOIN #grande"),
                                 QStringLiteral(":irc.fake.test 332 $nick #grande :Bienvenidos")}
                         + namesReply);
    m_server->onLine(QRegularExpression(QStringLiteral("^NAMES #grande$")), namesReply);
    m_server->onLine(QRegularExpression(QStringLiteral("^WHO #grande")),
                     [](const QString &, FakeIrcServer &s) {
                         // The fields follow the order of %tcuhsnfar in the request: token 152,
                         // channel, user, host, server, nick, flags, account (0 for none) and real
                         // name.
                         for (int i = 1; i < 500; ++i)
                             s.send(QStringLiteral(":irc.fake.test 354 yo 152 #grande u 2001:db8::%1 irc.fake.test m%1 H 0 :Miembro %1").arg(i));
                         s.send(QStringLiteral(":irc.fake.test 315 yo #grande :End of /WHO list."));
                     });
    // WHOX announces that WHO takes a field list, which the WHO line counted below uses.
    QVERIFY(connectSession({QStringLiteral("PREFIX=(qaohv)~&@%+ CHANMODES=beI,k,l,imnpst WHOX SILENCE=32")}));
    // The user list is on screen: its first 40 nicks.
    QStringList onScreen;
    for (int i = 1; i <= 40; ++i)
        onScreen.append(QStringLiteral("m%1").arg(i));
    m_server->clearReceived();
    m_service->joinChannel(QStringLiteral("#grande"));
    QVERIFY(spinUntil([this] {
        const IrcChannel *c = m_service->channel(QStringLiteral("#grande"));
        return c && c->users.size() == 500;
    }));
    m_service->setNicksOnScreen(onScreen);
    runFor(600000, 1000);   // ten minutes: retries, refresh ticks, confirmations
    const auto count = [this](const QString &pattern) { return m_server->countLines(QRegularExpression(pattern)); };
    QCOMPARE(count(QStringLiteral("^JOIN #grande")), 1);
    QVERIFY(count(QStringLiteral("^NAMES #grande$")) <= 2);
    QVERIFY(count(QStringLiteral("^TOPIC #grande$")) <= 2);
    QCOMPARE(count(QStringLiteral("^WHO #grande %tcuhsnfar,152$")), 1);
    // WHOIS: only nicks on screen, a few per 120 s tick (4 at once, then 4 per tick).
    const int whois = count(QStringLiteral("^WHOIS "));
    QVERIFY2(whois <= 4 + 4 * (600 / 120), qPrintable(QString::number(whois)));
    // Each nick on screen asked at most once in those ten minutes (none answered).
    QCOMPARE(count(QStringLiteral("^WHOIS m1$")), 1);
    // The pattern covers m41 to m49, m50 to m99 and every three-digit number, which is each member
    // beyond the 40 on screen.
    QCOMPARE(count(QStringLiteral("^WHOIS m(4[1-9]|[5-9]\\d|\\d{3})$")), 0);
    const IrcChannel *c = m_service->channel(QStringLiteral("#grande"));
    QCOMPARE(ircRoleName(c->roleOf(u"m8")), QStringLiteral("operator"));
    QCOMPARE(ircRoleName(c->roleOf(u"m9")), QStringLiteral("voice"));
    QCOMPARE(c->topic, std::optional<QString>(QStringLiteral("Bienvenidos")));
    if (qEnvironmentVariableIsSet("SHOW_LINES"))
        qInfo("%s\nconnected=%d queued=%d", qPrintable(m_server->received().join(u'\n')), m_service->isConnected(),
              m_service->sendThrottle().queued());
    qInfo("One own join of a 500-user channel sent: JOIN %d, NAMES %d, TOPIC %d, WHO %d, WHOIS %d (40 nicks on screen, 10 min)",
          count(QStringLiteral("^JOIN ")), count(QStringLiteral("^NAMES ")), count(QStringLiteral("^TOPIC ")),
          count(QStringLiteral("^WHO ")), whois);
}

void TestIrcChannelsServer::keyedChannelsComeBackWithTheirKeys()
{
    // The server confirms every JOIN it gets, with or without a key.
    m_server->onLine(QRegularExpression(QStringLiteral("^JOIN #")), [](const QString &line, FakeIrcServer &s) {
        const QString channel = line.section(u' ', 1, 1);
        s.send(QStringLiteral(":yo!y@h JOIN ") + channel);
        s.send(QStringLiteral(":irc.fake.test 353 yo = %1 :@yo").arg(channel));
        s.send(QStringLiteral(":irc.fake.test 366 yo %1 :End of /NAMES list.").arg(channel));
    });
    QVERIFY(connectSession({}, true));
    // The spaces around the key must be trimmed: a space separates parameters in a JOIN line, and
    // the check below expects the bare key.
    m_service->joinChannel(QStringLiteral("#llave"), QStringLiteral(" secreta "));
    m_service->joinChannel(QStringLiteral("#abierto"));
    QVERIFY(spinUntil([this] {
        return m_service->isJoined(QStringLiteral("#llave")) && m_service->isJoined(QStringLiteral("#abierto"));
    }));
    m_server->clearReceived();

    m_server->disconnectClient();
    // The clock moves by 200 ms per poll so that the reconnect delay can pass. The connection
    // count matters because isRegistered() may still hold for the old session until the client
    // notices the drop.
    QVERIFY(spinUntil([this] {
        m_clock->advance(200);
        return m_server->connectionCount() == 2 && m_service->isRegistered();
    }, 20000));
    QVERIFY(spinUntil([this] {
        m_clock->advance(200);
        return m_service->isJoined(QStringLiteral("#llave")) && m_service->isJoined(QStringLiteral("#abierto"));
    }, 20000));
    const auto count = [this](const QString &pattern) { return m_server->countLines(QRegularExpression(pattern)); };
    QCOMPARE(count(QStringLiteral("^JOIN #llave secreta$")), 1);
    QCOMPARE(count(QStringLiteral("^JOIN #abierto$")), 1);
    // One JOIN per channel and none besides: neither a repeat nor another channel slipped in.
    QCOMPARE(count(QStringLiteral("^JOIN ")), 2);
    QCOMPARE(m_service->channel(QStringLiteral("#llave"))->key, std::optional<QString>(QStringLiteral("secreta")));
}

QTEST_GUILESS_MAIN(TestIrcChannelsServer)
#include "test_irc_channels_server.moc"

// Automatic reconnect against a real network of its own (InspIRCd + Anope,
// ZNC where installed): the ircd is stopped and started again under a live
// session, which comes back identified, re-joins its channels one after the
// other (the keyed one with its key) and sends what waited in the offline
// queue; through the bouncer, a restarted ZNC takes the login's PASS again.
// The network is private to this test because its daemons are taken down.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"
#include "irc/IrcKeepAlive.h"

#include "TestEnv.h"
#include "SpinWait.h"
#include "TestNet.h"
#include "TestNetCase.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The server time of a line (live lines carry milliseconds), or -1.
qint64 serverTimeMs(const QString &line)
{
    static const QRegularExpression re(QStringLiteral("(?:^@|;)time=([^; ]+)"));
    const auto m = re.match(line);
    if (!m.hasMatch())
        return -1;
    return QDateTime::fromString(m.captured(1), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// Someone in the session's channels who sees its JOINs and messages, with
// the server's time on each line.
std::unique_ptr<RawIrcClient> guardian(const TestNet &net, const QString &nick, const QStringList &channels,
                                       const QString &keyedChannel, const QString &key, int connectWithinMs)
{
    auto client = std::make_unique<RawIrcClient>();
    QElapsedTimer t;
    t.start();
    // The ircd may still be coming up.
    while (!client->connect(net.host, net.plainPort, false, QString(), 2000)) {
        if (t.elapsed() > connectWithinMs)
            return nullptr;
        client = std::make_unique<RawIrcClient>();
        QTest::qWait(100);
    }
    if (!client->registerAs(nick, {QStringLiteral("server-time")}))
        return nullptr;
    for (const QString &channel : channels) {
        client->send(QStringLiteral("JOIN ") + channel);
        if (client->waitFor(QRegularExpression(QStringLiteral(" 366 \\S+ ") + QRegularExpression::escape(channel) + u' ')).isEmpty())
            return nullptr;
    }
    client->send(QStringLiteral("MODE ") + keyedChannel + QStringLiteral(" +k ") + key);
    if (client->waitFor(QRegularExpression(QStringLiteral(" MODE ") + QRegularExpression::escape(keyedChannel) + QStringLiteral(" \\+k")))
            .isEmpty())
        return nullptr;
    return client;
}

} // namespace

class TestIrcReconnectIntegration : public TestNetCase
{
    Q_OBJECT
public:
    // It takes the ircd down: a network of its own.
    TestIrcReconnectIntegration() : TestNetCase(QStringLiteral("reconnect")) {}

private Q_SLOTS:
    void ircdRestartRestoresIdentityChannelsAndQueue();
    void bouncerRestartTakesTheLoginAgain();
};

void TestIrcReconnectIntegration::ircdRestartRestoresIdentityChannelsAndQueue()
{
    const QString nick = QStringLiteral("rec") + m_suffix;
    const QString password = QStringLiteral("clave-") + m_suffix;
    const QString open = QStringLiteral("#abierto") + m_suffix;
    const QString keyed = QStringLiteral("#llave") + m_suffix;
    const QString key = QStringLiteral("k") + m_suffix;

    // The session's nick is a registered account, so identifying means something.
    {
        RawIrcClient registrar;
        QVERIFY(registrar.connect(m_net.host, m_net.plainPort));
        QVERIFY2(registrar.registerAs(nick), qPrintable(registrar.registrationError()));
        registrar.send(QStringLiteral("PRIVMSG NickServ :REGISTER %1 %2@example.invalid").arg(password, nick));
        QVERIFY(!registrar.waitFor(QRegularExpression(QStringLiteral("NOTICE %1 :.*regist(ered|rado)").arg(nick),
                                                      QRegularExpression::CaseInsensitiveOption))
                     .isEmpty());
        registrar.quit();
        QVERIFY(registrar.waitForDisconnected());
    }
    std::unique_ptr<RawIrcClient> watcher = guardian(m_net, QStringLiteral("guarda") + m_suffix, {open, keyed}, keyed, key, 5000);
    QVERIFY(watcher);

    SystemClock clock;
    const Config c = m_net.sessionConfig();
    IRCService service(clock, c);
    IrcKeepAlive::install(service);
    // Inbound lines with the local time they arrived.
    QList<QPair<qint64, QString>> inbound;
    QObject::connect(&service, &IRCService::connectionLog, &service,
                     [&](const QString &l) { inbound.append({QDateTime::currentMSecsSinceEpoch(), l}); });
    QSignalSpy refused(&service, &IRCService::joinRefused);
    const auto loggedIn = [&] {
        for (const auto &[at, line] : std::as_const(inbound)) {
            if (line.contains(QStringLiteral(" 900 ")))
                return at;
        }
        return qint64(-1);
    };

    QVERIFY(QCoro::waitFor(service.connect(m_net.host, nick, m_net.tlsPort, true)).ok);
    QVERIFY(spinUntil([&] { return service.isRegistered(); }, 15'000));
    service.identifyNick(password);
    QVERIFY(spinUntil([&] { return loggedIn() >= 0; }, 10'000));
    service.joinChannel(open);
    service.joinChannel(keyed, key);
    QVERIFY(spinUntil([&] { return service.isJoined(open) && service.isJoined(keyed); }, 10'000));

    // The ircd goes away under the session; a message written meanwhile waits.
    QVERIFY(runTestnetScript(QStringLiteral("daemon.sh"), {QStringLiteral("stop"), m_private.dir(), QStringLiteral("inspircd")}, 30'000));
    QVERIFY(spinUntil([&] { return !service.isConnected(); }, 10'000));
    watcher.reset();
    inbound.clear();
    const QString queued = QStringLiteral("escrito sin conexión ") + m_suffix;
    QVERIFY(service.sendMessage(open, queued));
    QCOMPARE(service.offlineQueue().size(), 1);
    QVERIFY(runTestnetScript(QStringLiteral("daemon.sh"), {QStringLiteral("start"), m_private.dir(), QStringLiteral("inspircd")}, 30'000));

    // The channels exist again, the keyed one with its key, before the session re-joins.
    watcher = guardian(m_net, QStringLiteral("guarda") + m_suffix, {open, keyed}, keyed, key, 10'000);
    QVERIFY(watcher);

    const QString said = watcher->waitFor(
        QRegularExpression(QStringLiteral("PRIVMSG ") + QRegularExpression::escape(open) + QStringLiteral(" :") + QRegularExpression::escape(queued)),
        40'000);
    QVERIFY2(!said.isEmpty(), qPrintable(watcher->lines().join(u'\n')));
    QVERIFY(service.isRegistered());
    QVERIFY(service.offlineQueue().isEmpty());

    // Identified again, before the first re-join.
    const qint64 identifiedAt = loggedIn();
    QVERIFY2(identifiedAt >= 0, "no 900 after the reconnect");
    const auto joinLine = [&](const QString &channel) {
        for (const QString &l : watcher->lines()) {
            if (l.contains(u':' + nick + u'!') && l.contains(QStringLiteral(" JOIN ")) && l.contains(channel))
                return l;
        }
        return QString();
    };
    const QString joinedOpen = joinLine(open);
    const QString joinedKeyed = joinLine(keyed);
    QVERIFY2(!joinedOpen.isEmpty() && !joinedKeyed.isEmpty(), qPrintable(watcher->lines().join(u'\n')));
    QVERIFY(refused.isEmpty());
    QVERIFY(service.isJoined(keyed));
    const qint64 openAt = serverTimeMs(joinedOpen);
    const qint64 keyedAt = serverTimeMs(joinedKeyed);
    const qint64 saidAt = serverTimeMs(said);
    QVERIFY(openAt > 0 && keyedAt > 0 && saidAt > 0);
    QVERIFY2(identifiedAt < openAt, qPrintable(QStringLiteral("%1 %2").arg(identifiedAt).arg(openAt)));
    // Staggered: one channel after the other, then the queue.
    QVERIFY2(keyedAt - openAt >= 300, qPrintable(QString::number(keyedAt - openAt)));
    QVERIFY2(saidAt - keyedAt >= 2000, qPrintable(QString::number(saidAt - keyedAt)));

    service.disconnectFromServer(QStringLiteral("Goodbye"));
    watcher->quit();
}

void TestIrcReconnectIntegration::bouncerRestartTakesTheLoginAgain()
{
    if (!m_net.hasZnc())
        QSKIP("ZNC is not installed on this machine");
    SystemClock clock;
    const Config c = m_net.sessionConfig();
    IRCService service(clock, c);
    IrcKeepAlive::install(service);
    QStringList inbound;
    QObject::connect(&service, &IRCService::connectionLog, &service, [&](const QString &l) { inbound.append(l); });
    const QString login = m_net.zncUser + u':' + m_net.zncPass;

    QVERIFY(QCoro::waitFor(service.connect(m_net.host, QStringLiteral("zn") + m_suffix, m_net.zncPort, false, login)).ok);
    QVERIFY2(spinUntil([&] { return service.isRegistered(); }, 15'000), qPrintable(inbound.join(u'\n')));
    QCOMPARE(service.currentNick(), m_net.zncNick);

    QVERIFY(runTestnetScript(QStringLiteral("daemon.sh"), {QStringLiteral("stop"), m_private.dir(), QStringLiteral("znc")}, 30'000));
    QVERIFY(spinUntil([&] { return !service.isConnected(); }, 10'000));
    inbound.clear();
    QVERIFY(runTestnetScript(QStringLiteral("daemon.sh"), {QStringLiteral("start"), m_private.dir(), QStringLiteral("znc")}, 30'000));

    // Without the PASS the bouncer would answer 464 and close: registered
    // again means the login went with the automatic reconnect.
    QVERIFY2(spinUntil([&] { return service.isRegistered(); }, 40'000), qPrintable(inbound.join(u'\n')));
    // A freshly started bouncer greets with the nick we asked for and renames
    // us once its own upstream link is up.
    QVERIFY2(spinUntil([&] { return service.currentNick() == m_net.zncNick; }, 20'000),
             qPrintable(service.currentNick() + u'\n' + inbound.join(u'\n')));
    QVERIFY(inbound.filter(QStringLiteral(" 464 ")).isEmpty());
    QVERIFY2(!inbound.filter(QStringLiteral(" 001 ")).isEmpty(), qPrintable(inbound.join(u'\n')));

    // Logging out forgets it: no reconnect afterwards.
    service.disconnectFromServer(QStringLiteral("Goodbye"));
    QVERIFY(!service.isConnected());
}

QTEST_GUILESS_MAIN(TestIrcReconnectIntegration)
#include "test_irc_reconnect_integration.moc"

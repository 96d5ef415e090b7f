// The session against the local test network (InspIRCd + Anope): TLS with the
// network's CA and plain text, CAP, SASL PLAIN with a real account, the home
// channel, QUIT, and a server certificate the client does not trust.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"

#include "TestCertificates.h"
#include "TestEnv.h"
#include "SpinWait.h"
#include "TestNet.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

namespace {

// Lets a test slot treat the asynchronous connect() as a plain call. waitFor keeps the Qt event
// loop running until the coroutine finishes, so sockets and queued signals go on working
// meanwhile. The task can only be moved, so it is taken by value and passed on.
IrcResult await(QCoro::Task<IrcResult> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

// Qt Test runs initTestCase first, then the tests in declaration order, then cleanupTestCase. The
// tests share the network settings, the registered account and the watcher, but each builds its
// own clock and service. Order matters in one place: both SASL tests connect with m_account as
// their nick, so the first must have left before the second starts.
class TestIrcIntegration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void tlsSessionNegotiatesJoinsAndQuits();
    void saslPlainLogsIn();
    void saslWrongPasswordStillRegisters();
    void plainTextSession();
    void untrustedCertificateIsRefused();
    void cleanupTestCase();

private:
    // Callers declare the clock before the service, so it is destroyed after the service that was
    // given a reference to it.
    std::unique_ptr<IRCService> newService(Clock &clock, const Config &c) const;

    TestEnv m_env;
    TestNet m_net;
    // Appended to the account, the password and every nick used here.
    QString m_suffix;
    QString m_account;
    QString m_password;
    // A second, independent connection to the server. It stays null if initTestCase stops before
    // creating it.
    std::unique_ptr<RawIrcClient> m_watcher;
};

std::unique_ptr<IRCService> TestIrcIntegration::newService(Clock &clock, const Config &c) const
{
    return std::make_unique<IRCService>(clock, c);
}

void TestIrcIntegration::initTestCase()
{
    m_net = TestNet::load();
    // QVERIFY2 returns from the slot when it fails, and a failure in initTestCase makes Qt Test
    // skip all the tests.
    QVERIFY2(m_net.valid(), qPrintable(m_net.error));
    m_suffix = TestNet::runSuffix();
    m_account = QStringLiteral("cuenta") + m_suffix;
    m_password = QStringLiteral("clave-") + m_suffix;

    // A registered account for SASL, made by a plain client that then leaves.
    const QString registered = m_net.registerAccount(m_account, m_password);
    // An empty string means success; otherwise the text is the reason and becomes the failure
    // message.
    QVERIFY2(registered.isEmpty(), qPrintable(registered));

    // Someone in the home channel who sees our JOIN and QUIT.
    m_watcher = std::make_unique<RawIrcClient>();
    QVERIFY(m_watcher->connect(m_net.host, m_net.tlsPort, true, m_net.caFile));
    QVERIFY2(m_watcher->registerAs(QStringLiteral("mira") + m_suffix), qPrintable(m_watcher->registrationError()));
    m_watcher->send(QStringLiteral("JOIN #parlavox"));
    // 366 ends the NAMES list, so the watcher is in the channel from here on. Without this wait
    // the first test's JOIN could come before the watcher is there to see it.
    QVERIFY(!m_watcher->waitFor(QRegularExpression(QStringLiteral(" 366 "))).isEmpty());
}

void TestIrcIntegration::tlsSessionNegotiatesJoinsAndQuits()
{
    // Virtual time moves only through advance(), so the real TLS handshake below uses up none of
    // the 300 ms join delay.
    VirtualClock clock;
    auto service = newService(clock, m_net.sessionConfig());
    const QString nick = QStringLiteral("ana") + m_suffix;
    const IrcResult r = await(service->connect(m_net.host, nick, m_net.tlsPort, true));
    QVERIFY2(r.ok, qPrintable(r.error));
    // A good result from connect() is not taken as proof of registration, which is polled for
    // separately.
    QVERIFY(spinUntil([&] { return service->isRegistered(); }));
    QCOMPARE(service->currentNick(), nick);

    // ACK = offered ∩ requested.
    QVERIFY(!service->offeredCaps().isEmpty());
    QSet<QString> expected;
    for (const QString &cap : IRCService::requestedCapabilities()) {
        if (service->offeredCaps().contains(cap))
            expected.insert(cap);
    }
    // Without this check, two empty sets would compare equal and the test would pass with nothing
    // negotiated.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(service->enabledCaps(), expected);
    QVERIFY(!service->capNegotiating());

    // The home channel 300 ms after 001, not before.
    const QRegularExpression joined(QStringLiteral("^:%1!\\S+ JOIN :?#parlavox").arg(QRegularExpression::escape(nick)),
                                    QRegularExpression::CaseInsensitiveOption);
    // Stops 1 ms short of the delay. The watcher then listens for 400 ms of real time, because an
    // early JOIN would have to cross a real socket to be noticed. The next advance makes 299 + 1 =
    // 300 and the JOIN must arrive.
    clock.advance(299);
    QVERIFY(m_watcher->waitFor(joined, 400).isEmpty());
    clock.advance(1);
    QVERIFY(!m_watcher->waitFor(joined, 5000).isEmpty());

    service->disconnectFromServer(QStringLiteral("Goodbye"));
    const QString quit = m_watcher->waitFor(
        QRegularExpression(QStringLiteral("^:%1!\\S+ QUIT :").arg(QRegularExpression::escape(nick)), QRegularExpression::CaseInsensitiveOption),
        5000);
    QVERIFY2(quit.contains(QStringLiteral("Goodbye")), qPrintable(quit));
    QVERIFY(!service->isConnected());
}

void TestIrcIntegration::saslPlainLogsIn()
{
    VirtualClock clock;
    auto service = newService(clock, m_net.sessionConfig());
    QStringList inbound;
    // Connected before connect() is called, so that the SASL numerics sent during registration are
    // captured.
    QObject::connect(service.get(), &IRCService::connectionLog, service.get(), [&](const QString &l) { inbound.append(l); });
    // Has to come before connect(), since SASL takes place while the connection registers.
    service->setSaslPassword(m_password);
    m_env.clearLog();
    QVERIFY(await(service->connect(m_net.host, m_account, m_net.tlsPort, true)).ok);
    QVERIFY(spinUntil([&] { return service->isRegistered(); }));
    QVERIFY(service->saslSucceeded());
    QCOMPARE(service->accountName(), std::optional<QString>(m_account));
    const QString all = inbound.join(u'\n');
    // 900 reports the login to the account and 903 the success of the SASL exchange.
    QVERIFY2(all.contains(QStringLiteral(" 900 ")) && all.contains(QStringLiteral(" 903 ")), qPrintable(all));
    for (const QString &l : m_env.logLines() + inbound)
        QVERIFY2(!l.contains(m_password), qPrintable(l));
    service->disconnectFromServer(QStringLiteral("Goodbye"));
    // Disconnecting on purpose must also drop the stored password.
    QVERIFY(!service->hasSaslPassword());
    QTest::qWait(300);   // let the server free the nick
}

void TestIrcIntegration::saslWrongPasswordStillRegisters()
{
    VirtualClock clock;
    auto service = newService(clock, m_net.sessionConfig());
    QStringList inbound;
    QObject::connect(service.get(), &IRCService::connectionLog, service.get(), [&](const QString &l) { inbound.append(l); });
    service->setSaslPassword(QStringLiteral("equivocada"));
    QVERIFY(await(service->connect(m_net.host, m_account, m_net.tlsPort, true)).ok);
    QVERIFY(spinUntil([&] { return service->isRegistered(); }));
    QVERIFY(!service->saslSucceeded());
    // A refused login has to end the SASL exchange as well, leaving no account name while the
    // registration itself completes.
    QVERIFY(!service->saslInProgress());
    QCOMPARE(service->accountName(), std::nullopt);
    QVERIFY2(inbound.join(u'\n').contains(QStringLiteral(" 904 ")), qPrintable(inbound.join(u'\n')));
    service->disconnectFromServer(QStringLiteral("Goodbye"));
}

void TestIrcIntegration::plainTextSession()
{
    VirtualClock clock;
    auto service = newService(clock, m_net.sessionConfig());
    const QString nick = QStringLiteral("beto") + m_suffix;
    // The last argument turns TLS off, so the port has to be the plain one.
    QVERIFY(await(service->connect(m_net.host, nick, m_net.plainPort, false)).ok);
    QVERIFY(spinUntil([&] { return service->isRegistered(); }));
    QCOMPARE(service->currentNick(), nick);
    QVERIFY(!service->enabledCaps().isEmpty());
    service->disconnectFromServer(QStringLiteral("Goodbye"));
}

void TestIrcIntegration::untrustedCertificateIsRefused()
{
    const TestCertificates &other = TestCertificates::get();
    QVERIFY2(other.valid(), qPrintable(other.error));
    Config c = m_net.sessionConfig();
    // Only the CA differs from the working configuration, so the refusal can be put down to the
    // certificate.
    c.ircCaFile = other.caFile;   // a CA that did not sign the network's certificate
    SystemClock clock;
    auto service = newService(clock, c);
    m_env.clearLog();
    const IrcResult r = await(service->connect(m_net.host, QStringLiteral("eva") + m_suffix, m_net.tlsPort, true));
    QVERIFY(!r.ok);
    // The user sees this error in Spanish, so the match is on the Spanish word, in either case.
    QVERIFY2(r.error.contains(QStringLiteral("certificado"), Qt::CaseInsensitive), qPrintable(r.error));
    QVERIFY(!service->isConnected());
    for (const QString &line : m_env.logLines())
        QVERIFY2(!line.contains(QStringLiteral("→")), qPrintable(line));
}

void TestIrcIntegration::cleanupTestCase()
{
    // Qt Test calls this even after initTestCase has failed, when there may be no watcher.
    if (m_watcher)
        m_watcher->quit();
}

QTEST_GUILESS_MAIN(TestIrcIntegration)
#include "test_irc_integration.moc"

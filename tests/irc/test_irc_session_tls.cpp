// Certificate refusals: an untrusted server certificate ends the attempt
// before anything is written, with no second try and no fail-over.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"

#include "FakeIrcServer.h"
#include "TestEnv.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace {

const QString kLoop = QStringLiteral("127.0.0.1");

// QCoro::waitFor runs a local event loop until the task completes, which lets a plain,
// non-coroutine test slot use the result as an ordinary value.
IrcResult await(QCoro::Task<IrcResult> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

// Each data row builds its own servers, config and service, so the connection counts checked at
// the end belong to one attempt alone.
class TestIrcSessionTls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void untrustedCertificateEndsTheAttempt_data();
    void untrustedCertificateEndsTheAttempt();

private:
    TestEnv m_env;
};

void TestIrcSessionTls::untrustedCertificateEndsTheAttempt_data()
{
    QTest::addColumn<bool>("withSecret");
    QTest::newRow("guest") << false;
    QTest::newRow("with a SASL password") << true;
}

void TestIrcSessionTls::untrustedCertificateEndsTheAttempt()
{
    FakeIrcServer tlsServer;
    FakeIrcServer plainServer;
    QVERIFY(tlsServer.listen(true));
    QVERIFY(plainServer.listen(false));
    // The plain server is set up to accept a registration, so a fail-over would find a working
    // target and show in its connection count.
    plainServer.acceptRegistration();
    QFETCH(bool, withSecret);
    Config config;
    config.ircTlsPort = tlsServer.port();
    config.ircPlainPort = plainServer.port();
    config.ircHostJunco = kLoop;
    config.ircCaFile = tlsServer.untrustedCaFile();
    config.ircHostBrezo = kLoop;
    config.ircHostPlain = kLoop;
    SystemClock clock;
    IRCService service(clock, config);
    if (withSecret)
        service.setSaslPassword(QStringLiteral("clave"));
    // Clearing comes right before the attempt because the loop at the end inspects every line in
    // the log; an older outgoing line would fail it.
    m_env.clearLog();
    const IrcResult r = await(service.connect(kLoop, QStringLiteral("invitado"), tlsServer.port(), true));
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(QStringLiteral("certificado"), Qt::CaseInsensitive), qPrintable(r.error));
    // Keeps the event loop turning for 50 ms after the refusal, so that a delayed retry or late
    // bytes could still arrive before the counters are read.
    QTest::qWait(50);
    QVERIFY(tlsServer.received().isEmpty());
    // The count is 1 and not 0: the client must really have reached the TLS port, otherwise the
    // refusal would prove nothing about the certificate.
    QCOMPARE(tlsServer.connectionCount(), 1);   // no second try either
    QCOMPARE(plainServer.connectionCount(), 0);
    QVERIFY(!service.isConnected());
    // Nothing was written: no outgoing line reached the log.
    for (const QString &line : m_env.logLines())
        QVERIFY2(!line.contains(QStringLiteral("→")), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestIrcSessionTls)
#include "test_irc_session_tls.moc"

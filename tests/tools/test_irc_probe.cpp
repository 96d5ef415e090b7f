// irc_probe against the local test network: plain and TLS with the test CA,
// SASL with a registered account (the password in no output), a join and a
// message between two probes, a refused certificate, a wrong port.

#include "FakeIrcServer.h"
#include "ProbeProcess.h"
#include "TestEnv.h"
#include "TestNet.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <memory>


// The tests share the network data and one registered account, set up once in initTestCase(). Each
// test starts its own probes.
class TestIrcProbe : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void plainSessionQuitsCleanly();
    void tlsSaslJoinAndMessage();
    void untrustedCertificateSendsNothing();
    void wrongPortFailsFast();

private:
    QStringList base(bool tls) const;

    TestEnv m_env;
    TestNet m_net;
    // Appended to the account, the channel and most nicks, to keep the names of one run apart from
    // those of another.
    QString m_suffix;
    QString m_account;
    QString m_password;
};

// If a check fails here, Qt Test runs none of the tests. registerAccount() returns an error text,
// and empty means success.
void TestIrcProbe::initTestCase()
{
    m_net = TestNet::load();
    QVERIFY2(m_net.valid(), qPrintable(m_net.error));
    m_suffix = TestNet::runSuffix();
    m_account = QStringLiteral("sonda") + m_suffix;
    m_password = QStringLiteral("secreto-") + m_suffix;
    const QString registered = m_net.registerAccount(m_account, m_password);
    QVERIFY2(registered.isEmpty(), qPrintable(registered));
}

// Returns a new list, so each test can append its own options with <<.
QStringList TestIrcProbe::base(bool tls) const
{
    QStringList args{QStringLiteral("--host"), m_net.host, QStringLiteral("--port"),
                     QString::number(tls ? m_net.tlsPort : m_net.plainPort)};
    if (tls)
        args << QStringLiteral("--tls") << QStringLiteral("--ca") << m_net.caFile;
    return args;
}

void TestIrcProbe::plainSessionQuitsCleanly()
{
    const QString nick = QStringLiteral("llano") + m_suffix;
    // The 4 seconds count from the start of the probe, so connecting and registering must fit in
    // them.
    Probe probe(base(false) << QStringLiteral("--nick") << nick << QStringLiteral("--user") << QStringLiteral("sonda")
                            << QStringLiteral("--quit-after") << QStringLiteral("4"));
    const QJsonObject registered = probe.waitFor(QStringLiteral("registered"));
    QCOMPARE(registered.value(QStringLiteral("nick")).toString(), nick);
    // has() only looks at events already read. That is enough, because "connected" is printed
    // before "registered".
    QVERIFY(probe.has(QStringLiteral("connected")));
    QCOMPARE(probe.finish(), 0);
    QVERIFY(probe.has(QStringLiteral("quit")));
}

void TestIrcProbe::tlsSaslJoinAndMessage()
{
    const QString channel = QStringLiteral("#sondas") + m_suffix;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes through the environment, and --sasl below names only the account.
    env.insert(QStringLiteral("TERTULIA_PROBE_SASL_PASSWORD"), m_password);
    // 15 seconds, so that the listener is still in the channel while the talker, started later,
    // runs for its 6.
    Probe listener(base(true) << QStringLiteral("--nick") << m_account << QStringLiteral("--sasl") << m_account
                              << QStringLiteral("--join") << channel << QStringLiteral("--quit-after") << QStringLiteral("15"),
                   env);
    // Matches on the value as well, so an "account" event with null or another name does not end
    // the wait. waitFor() searches from the first event, so it does not matter whether this one
    // came before or after "registered".
    const QJsonObject account = listener.waitFor(QStringLiteral("account"), 20000, QStringLiteral("account"), m_account);
    QVERIFY2(!account.isEmpty(), listener.allOutput().constData());
    const QJsonObject registered = listener.waitFor(QStringLiteral("registered"));
    QVERIFY(registered.value(QStringLiteral("caps")).toVariant().toStringList().contains(QStringLiteral("sasl")));
    // The talker starts only after this, or its message could be sent before the listener is in
    // the channel.
    QVERIFY(!listener.waitFor(QStringLiteral("joined"), 20000, QStringLiteral("channel"), channel).isEmpty());

    const QString speaker = QStringLiteral("habla") + m_suffix;
    // The talker connects without TLS and the listener with it, so the message also has to pass
    // between the two ports.
    Probe talker(base(false) << QStringLiteral("--nick") << speaker << QStringLiteral("--join") << channel
                             << QStringLiteral("--say") << channel + QStringLiteral(":hola desde la sonda")
                             << QStringLiteral("--quit-after") << QStringLiteral("6"));
    const QJsonObject heard =
        listener.waitFor(QStringLiteral("message"), 20000, QStringLiteral("text"), QStringLiteral("hola desde la sonda"));
    QVERIFY2(!heard.isEmpty(), listener.allOutput().constData());
    QCOMPARE(heard.value(QStringLiteral("source")).toString(), speaker);
    QCOMPARE(heard.value(QStringLiteral("target")).toString(), channel);
    QVERIFY(!heard.value(QStringLiteral("msgid")).toString().isEmpty());
    // Both probes are run to their end first, so the password search below covers everything they
    // wrote to stdout and stderr.
    QCOMPARE(talker.finish(), 0);
    QCOMPARE(listener.finish(), 0);
    QVERIFY(!listener.allOutput().contains(m_password.toUtf8()));
    QVERIFY(!talker.allOutput().contains(m_password.toUtf8()));
}

void TestIrcProbe::untrustedCertificateSendsNothing()
{
    // The network's TLS port without its CA: refused before anything is written.
    Probe network(QStringList{QStringLiteral("--host"), m_net.host, QStringLiteral("--port"), QString::number(m_net.tlsPort),
                              QStringLiteral("--tls"), QStringLiteral("--nick"), QStringLiteral("duda") + m_suffix});
    QCOMPARE(network.finish(), 3);
    // The probe prints "connected" only after connect() succeeds, so its absence shows the refusal
    // came earlier.
    QVERIFY(!network.has(QStringLiteral("connected")));
    QVERIFY(!network.errorText().isEmpty());

    // A scripted TLS server shows that not one line arrived.
    FakeIrcServer server;
    // This server lives in the test process. It can answer because finish() keeps the event loop
    // turning while it waits.
    QVERIFY(server.listen(true));
    Probe local(QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                            QString::number(server.port()), QStringLiteral("--tls"), QStringLiteral("--ca"),
                            server.untrustedCaFile(), QStringLiteral("--nick"), QStringLiteral("duda")});
    QCOMPARE(local.finish(), 3);
    QVERIFY(server.received().isEmpty());
    // Shows that the probe did reach the server; without this, an empty received() would also fit
    // a probe that never connected.
    QVERIFY(!server.lastTlsError().isEmpty() || server.connectionCount() >= 1);
}

void TestIrcProbe::wrongPortFailsFast()
{
    QElapsedTimer timer;
    timer.start();
    Probe probe(QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                            QString::number(closedPort()), QStringLiteral("--nick"), QStringLiteral("nadie")});
    QCOMPARE(probe.finish(), 2);
    // The limit is well under the 30 s that finish() allows, so a slow failure is caught too.
    QVERIFY(timer.elapsed() < 10'000);
    // The process has ended and its output is read, so the event is found at once and the 100 ms
    // are not needed.
    const QJsonObject error = probe.waitFor(QStringLiteral("error"), 100);
    QVERIFY(!error.value(QStringLiteral("text")).toString().isEmpty());
    // failWith() writes the same text to stderr behind this prefix, and it must be the first thing
    // there.
    QVERIFY2(probe.errorText().startsWith(QStringLiteral("irc_probe: ")), qPrintable(probe.errorText()));
}

QTEST_GUILESS_MAIN(TestIrcProbe)
#include "test_irc_probe.moc"

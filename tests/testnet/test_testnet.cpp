/*
 * Holds live IRC sessions with the server that TestNet::load() describes. initTestCase() registers
 * three clients that the later slots share, and cleanupTestCase() closes them. Each test depends
 * on that setup but not on another test: the channel and the account are created in the slots that
 * use them. Replies are matched by regular expression with waitFor(), which gives an empty string
 * when nothing fits.
 */
#include "TestNet.h"

#include <QTest>

#include <memory>

// Proves the local network the integration tests run against: TLS verified
// against its CA, channels, client tags relayed, NickServ accounts, SASL,
// services that answer in Spanish, and the bouncer's TLS listener.
class TestTestNet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void clientTagReachesTheOtherMember();
    void saslPlainLogsIntoANewAccount();
    void servicesAnswerInSpanish();
    void bouncerListensOnTls();
    void cleanupTestCase();

private:
    std::unique_ptr<RawIrcClient> tlsClient();

    TestNet m_net;
    QString m_suffix;
    std::unique_ptr<RawIrcClient> m_ana, m_beto, m_carla;
};

// Returns a client even when the connection fails, since the failure is only logged. Callers have
// to check isConnected() before they register.
std::unique_ptr<RawIrcClient> TestTestNet::tlsClient()
{
    auto c = std::make_unique<RawIrcClient>();
    if (!c->connect(m_net.host, m_net.tlsPort, true, m_net.caFile))
        qWarning("TLS connect failed: %s %s", qPrintable(c->errorString()), qPrintable(c->tlsErrors().join(QStringLiteral("; "))));
    return c;
}

void TestTestNet::initTestCase()
{
    m_net = TestNet::load();
    QVERIFY2(m_net.valid(), qPrintable(m_net.error));
    // Becomes part of every nick, channel and account name below, so that a run works with names
    // of its own.
    m_suffix = TestNet::runSuffix();

    // Each registration takes about a second on this ircd: all three at once.
    m_ana = tlsClient();
    m_beto = tlsClient();
    m_carla = tlsClient();
    QVERIFY(m_ana->isConnected() && m_beto->isConnected() && m_carla->isConnected());
    m_ana->startRegistration(QStringLiteral("ana") + m_suffix, {QStringLiteral("message-tags")});
    m_beto->startRegistration(QStringLiteral("beto") + m_suffix, {QStringLiteral("message-tags")});
    m_carla->startRegistration(QStringLiteral("carla") + m_suffix);
    QVERIFY2(m_ana->waitRegistered(), qPrintable(m_ana->registrationError()));
    QVERIFY2(m_beto->waitRegistered(), qPrintable(m_beto->registrationError()));
    QVERIFY2(m_carla->waitRegistered(), qPrintable(m_carla->registrationError()));
    // A server sends tags only to clients that negotiated them. Without this capability Ana would
    // get Beto's reply without the tag that the next test looks for.
    QVERIFY(m_ana->ackedCaps().contains(QStringLiteral("message-tags")));
}

void TestTestNet::clientTagReachesTheOtherMember()
{
    const QString channel = QStringLiteral("#prueba-") + m_suffix;
    const QString ana = m_ana->nick();
    const QString beto = m_beto->nick();
    m_ana->send(QStringLiteral("JOIN ") + channel);
    // 366 ends the member list sent after a join, so Ana is in the channel before Beto enters and
    // can't miss his JOIN.
    QVERIFY(!m_ana->waitFor(QRegularExpression(QStringLiteral(" 366 %1 %2 ").arg(ana, QRegularExpression::escape(channel))))
                 .isEmpty());
    m_beto->send(QStringLiteral("JOIN ") + channel);
    // Ana seeing Beto join means both are members.
    QVERIFY(!m_ana->waitFor(QRegularExpression(QStringLiteral("^(@\\S+ )?:%1!\\S+ JOIN :?%2")
                                                   .arg(beto, QRegularExpression::escape(channel))))
                 .isEmpty());

    m_ana->send(QStringLiteral("PRIVMSG %1 :hola").arg(channel));
    const QString first = m_beto->waitFor(QRegularExpression(
        QStringLiteral("^@\\S+ :%1!\\S+ PRIVMSG %2 :hola$").arg(ana, QRegularExpression::escape(channel))));
    QVERIFY2(!first.isEmpty(), qPrintable(m_beto->lines().join(u'\n')));
    // The optional group lets msgid come first or after other tags, but not as the tail of a
    // longer name. "@time=x;msgid=abc :a" captures "abc".
    const QRegularExpressionMatch id = QRegularExpression(QStringLiteral("^@(?:\\S*;)?msgid=([^; ]+)")).match(first);
    QVERIFY2(id.hasMatch(), qPrintable(first));
    const QString msgid = id.captured(1);

    // The "+" marks a client-only tag, which the server passes on without acting on it.
    m_beto->send(QStringLiteral("@+draft/reply=%1 PRIVMSG %2 :te respondo").arg(msgid, channel));
    const QString reply = m_ana->waitFor(QRegularExpression(
        QStringLiteral("^@\\S+ :%1!\\S+ PRIVMSG %2 :te respondo$").arg(beto, QRegularExpression::escape(channel))));
    QVERIFY2(!reply.isEmpty(), qPrintable(m_ana->lines().join(u'\n')));
    // Cuts out the text between "@" and the first blank. For "@a=1;b=2 :x" the blank is at 8, so
    // mid(1, 7) gives "a=1;b=2". Splitting it compares whole tags, wherever the server places
    // them.
    const QStringList tags = reply.mid(1, reply.indexOf(u' ') - 1).split(u';');
    QVERIFY2(tags.contains(QStringLiteral("+draft/reply=") + msgid), qPrintable(reply));
}

void TestTestNet::saslPlainLogsIntoANewAccount()
{
    // NickServ registers the nick that sends the command, so Carla's nick is also the account name
    // used for SASL below.
    const QString account = m_carla->nick();
    const QString password = QStringLiteral("clave-") + m_suffix;
    // The confirmation has to arrive before the logins start, or the right password could be
    // refused because the account isn't there yet. Either language is accepted here.
    m_carla->send(QStringLiteral("PRIVMSG NickServ :REGISTER %1 %2@example.invalid").arg(password, account));
    QVERIFY2(!m_carla->waitFor(QRegularExpression(QStringLiteral("^:NickServ!\\S+ NOTICE %1 :.*regist(ered|rado)")
                                                      .arg(account),
                                                  QRegularExpression::CaseInsensitiveOption))
                  .isEmpty(),
             qPrintable(m_carla->lines().join(u'\n')));

    // The right password and a wrong one, side by side.
    auto good = tlsClient();
    auto bad = tlsClient();
    QVERIFY(good->isConnected() && bad->isConnected());
    good->startRegistration(QStringLiteral("dora") + m_suffix, {}, account, password);
    bad->startRegistration(QStringLiteral("eva") + m_suffix, {}, account, QStringLiteral("equivocada"));
    QVERIFY2(good->waitRegistered(), qPrintable(good->registrationError()));
    // A failed login does not stop the registration: this client gets in as well, only without an
    // account. The difference shows in the numerics, 903 for success and 904 for failure.
    QVERIFY2(bad->waitRegistered(), qPrintable(bad->registrationError()));

    QCOMPARE(good->saslResult(), QStringLiteral("903"));
    // 900 names the account logged into, which proves more than the bare success code.
    QVERIFY(!good->waitFor(QRegularExpression(QStringLiteral(" 900 %1 \\S+ %2 :").arg(good->nick(), account)), 1000)
                 .isEmpty());
    QCOMPARE(bad->saslResult(), QStringLiteral("904"));
    QVERIFY(bad->waitFor(QRegularExpression(QStringLiteral(" 900 ")), 100).isEmpty());
    good->quit();
    bad->quit();
}

void TestTestNet::servicesAnswerInSpanish()
{
    m_ana->send(QStringLiteral("PRIVMSG NickServ :IDENTIFY nadie-") + m_suffix + QStringLiteral(" equivocada"));
    const QString answer = m_ana->waitFor(QRegularExpression(QStringLiteral(":NickServ!\\S+ NOTICE %1 :").arg(m_ana->nick())));
    // Either word will do, as the answer may speak of an unregistered nick or of a wrong password.
    // On failure the last lines received are printed.
    QVERIFY2(answer.contains(QStringLiteral("registrado")) || answer.contains(QStringLiteral("incorrecta")),
             qPrintable(answer + u'\n' + m_ana->lines().mid(m_ana->lines().size() - 5).join(u'\n')));
}

void TestTestNet::bouncerListensOnTls()
{
    if (!m_net.hasZnc())
        QSKIP("ZNC is not running on this network");
    QVERIFY(m_net.zncTlsPort != 0);
    RawIrcClient client;
    QVERIFY2(client.connect(m_net.host, m_net.zncTlsPort, true, m_net.caFile),
             qPrintable(client.errorString() + u' ' + client.tlsErrors().join(QStringLiteral("; "))));
    // ZNC reads the user and password from one PASS line as "user:password". The 001 awaited below
    // shows that the login was accepted, not just that the port speaks TLS.
    client.send(QStringLiteral("PASS %1:%2").arg(m_net.zncUser, m_net.zncPass));
    client.send(QStringLiteral("NICK ") + m_net.zncNick);
    client.send(QStringLiteral("USER ") + m_net.zncUser + QStringLiteral(" 0 * :t"));
    QVERIFY2(!client.waitFor(QRegularExpression(QStringLiteral(" 001 "))).isEmpty(), qPrintable(client.lines().join(u'\n')));
    client.quit();
}

void TestTestNet::cleanupTestCase()
{
    // initTestCase() can return before the clients are made, for example when m_net is not valid,
    // so the pointers may still be null.
    for (auto *c : {m_ana.get(), m_beto.get(), m_carla.get()}) {
        if (c)
            c->quit();
    }
}

QTEST_GUILESS_MAIN(TestTestNet)
#include "test_testnet.moc"

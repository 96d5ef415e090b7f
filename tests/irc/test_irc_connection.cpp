// The connection on its own, under a minimal session of the test's making,
// against a scripted loopback server: CAP and SASL through the table the
// connection registers into, the end of registration, and a silent server
// that the keep-alive drops and the back-off reconnects.

#include "core/Clock.h"
#include "core/Config.h"
#include "core/Log.h"
#include "irc/IrcConnection.h"
#include "irc/IrcDispatcher.h"

#include "FakeIrcServer.h"
#include "LogCapture.h"
#include "SpinWait.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <memory>

namespace {

// Runs one connection against a scripted server on loopback while a virtual clock is moved by
// hand. MiniSession is the host the connection calls back: it offers each parsed line to the
// connection first, then to the command table, and on a loss it schedules the retry. The tests
// start a connect through connectAndWait, poll until a condition holds, then compare the lines the
// server received and the counters and lists MiniSession kept.
QRegularExpression exact(const QString &line)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(line) + QLatin1Char('$'));
}

// The least a session does: it reads lines into the connection's table,
// confirms 001, and on a loss takes the link down and asks for a reconnect
// (as the application's keep-alive does).
class MiniSession final : public IrcConnectionHost
{
public:
    MiniSession(Clock &clock, const Config &config) : connection(clock, config, *this)
    {
        // Handlers of one command run in the order added, so whatever the connection registers
        // comes before the 001 handler below.
        connection.registerHandlers(dispatcher);
        dispatcher.add(u"001", [this](const IrcMessage &) {
            connection.markRegistered();
            // Ends the wait behind waitForRegistration(): the first test reads this success as
            // registration.ok, although it starts waiting only after 001.
            connection.completeRegistration(IrcResult::success());
            connection.startHeartbeat();
        });
    }

    std::optional<QString> connectionStarting(const QString &n, bool) override
    {
        nick = n;
        ++starts;
        // No value lets the attempt go on. The nick is stored first because ownNick() answers from
        // it.
        return std::nullopt;
    }
    QString ownNick() const override { return nick; }
    void adoptBouncerNick(const QString &user) override { nick = user; }
    bool hasSessionSecrets() const override { return false; }
    void connectionOpened() override { connection.startHeartbeatWatchdog(); }
    void lineReceived(const QString &text) override
    {
        // Noted before parsing, so even a line that does not parse counts as a sign of life.
        connection.noteActivity();
        const std::optional<IrcMessage> message = parseIrcLine(text);
        // True from handleBeforeTable means the connection has dealt with the line, and the table
        // then does not see it.
        if (message && !connection.handleBeforeTable(*message))
            dispatcher.dispatch(*message);
    }
    void linkLost(const QString &reason) override
    {
        losses.append(reason);
        connection.stopTimers();
        connection.markLinkDown(reason);
        connection.releaseLink();
        // Asked for last, when the timers are stopped and the old link is released, so the new
        // attempt does not meet the old link.
        connection.scheduleReconnect(reason);
    }
    void userLineDropped(const QString &, const QString &) override {}
    void pongLatency(int) override {}
    void accountLoginRefused(const QString &text) override { refusals.append(text); }
    void reconnectStarting() override { ++reconnectStarts; }
    void reconnected() override { ++reconnects; }
    void reconnectAbandoned() override {}
    void connectivityChanged(const QStringList &) override {}

    QString nick;
    int starts = 0;
    int reconnectStarts = 0;
    int reconnects = 0;
    QStringList losses;
    QStringList refusals;
    IrcDispatcher dispatcher;
    // Declared last: its constructor receives *this, and by then the nick, the lists and the table
    // exist. They also outlive it, since members are destroyed in reverse order.
    IrcConnection connection;
};

// Connects in the background while virtual time moves; true once `reached` holds.
bool connectAndWait(VirtualClock &clock, IrcConnection &connection, quint16 port, const std::function<bool()> &reached)
{
    // Shared, because on a timeout this function returns while the coroutine may still be waiting
    // to set the flag.
    auto done = std::make_shared<bool>(false);
    // Captures nothing: the closure is gone when the statement ends, while the parameters live in
    // the coroutine's frame. The connection is only a reference there, so it must outlive the
    // attempt.
    [](IrcConnection &c, quint16 p, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        co_await c.connect(QStringLiteral("127.0.0.1"), QStringLiteral("ana"), p, false, QString());
        *finished = true;
    }(connection, port, done);
    // connect() can return before 001 arrives, which registrationWaitEndsWithTheLoss relies on, so
    // `reached` is checked besides the flag.
    return runUntil(clock, [&] { return *done && reached(); }, 20'000);
}

} // namespace

class TestIrcConnection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void negotiatesAndRegisters_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("outcome");   // the server's answer to the SASL payload
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("succeeded");

        // The length is given because the text holds NUL bytes: 3 + 1 + 3 + 1 + 7 = 15. Without it
        // the array would end at the first NUL and hold just "ana".
        const QByteArray payload = QByteArray("ana\0ana\0secreto", 15).toBase64();
        const QStringList head{QStringLiteral("CAP LS 302"), QStringLiteral("NICK ana"),
                               QStringLiteral("USER ana 0 * :ana - Tertulia")};
        QTest::newRow("no SASL password: the offered sasl is not asked for")
            << QString() << QString()
            << head + QStringList{QStringLiteral("CAP REQ :server-time"), QStringLiteral("CAP END")} << false;
        // Both SASL rows expect these same lines, since CAP END follows a refusal as well as a
        // success; only the last column differs.
        const QStringList sasl = head + QStringList{QStringLiteral("CAP REQ :server-time sasl"),
                                                    QStringLiteral("AUTHENTICATE PLAIN"),
                                                    QStringLiteral("AUTHENTICATE ") + QString::fromLatin1(payload),
                                                    QStringLiteral("CAP END")};
        QTest::newRow("SASL accepted: CAP END after 903") << QStringLiteral("secreto") << QStringLiteral("903") << sasl << true;
        QTest::newRow("SASL refused: CAP END after 904, the session goes on as a guest")
            << QStringLiteral("secreto") << QStringLiteral("904") << sasl << false;
    }

    void negotiatesAndRegisters()
    {
        QFETCH(QString, password);
        QFETCH(QString, outcome);
        QFETCH(QStringList, expected);
        QFETCH(bool, succeeded);

        VirtualClock clock;
        const Config config = loopbackConfig();
        MiniSession session(clock, config);
        // Set before connecting, because the password decides whether sasl goes into CAP REQ.
        session.connection.setSaslPassword(password);
        FakeIrcServer server;
        QVERIFY(server.listen());
        server.acceptRegistration(QStringLiteral("server-time sasl example.org/unasked"));
        server.onLine(exact(QStringLiteral("AUTHENTICATE PLAIN")), QStringList{QStringLiteral("AUTHENTICATE +")});
        // The lookahead leaves "AUTHENTICATE PLAIN" to the rule above, so the numeric answers the
        // payload alone, as in ":irc.fake.test 904 ana :SASL".
        server.onLine(QRegularExpression(QStringLiteral("^AUTHENTICATE (?!PLAIN$)\\S+$")),
                      QStringList{QStringLiteral(":irc.fake.test ") + outcome + QStringLiteral(" ana :SASL")});

        QVERIFY(connectAndWait(clock, session.connection, server.port(), [&] { return session.connection.isRegistered(); }));
        QStringList lines = server.received();
        // The heartbeat starts at 001, so a PING may slip in before the wait returns; it is no
        // part of the negotiation.
        lines.removeIf([](const QString &l) { return l.startsWith(u"PING "); });
        QCOMPARE(lines, expected);
        QCOMPARE(session.starts, 1);
        QVERIFY(session.connection.isConnected());
        QVERIFY(!session.connection.capNegotiating());
        QVERIFY(!session.connection.saslInProgress());
        QCOMPARE(session.connection.isCapEnabled(QStringLiteral("server-time")), true);
        QCOMPARE(session.connection.isCapEnabled(QStringLiteral("example.org/unasked")), false);   // offered, never asked for
        QCOMPARE(session.connection.saslSucceeded(), succeeded);
        // True for the 904 row alone: without a password nothing was tried, so the first row
        // counts as neither succeeded nor refused.
        const bool refused = !password.isEmpty() && !succeeded;
        QCOMPARE(session.connection.saslLoginFailed(), refused);
        QCOMPARE(session.refusals, refused ? QStringList{IrcConnection::guestNoticeText()} : QStringList{});
        const IrcResult registration = QCoro::waitFor(session.connection.waitForRegistration(1000));
        QVERIFY(registration.ok);
    }

    void registrationWaitEndsWithTheLoss()
    {
        // The server takes NICK and USER and says nothing: the link drops before 001.
        VirtualClock clock;
        const Config config = loopbackConfig();
        MiniSession session(clock, config);
        FakeIrcServer server;
        QVERIFY(server.listen());
        // Waits for NICK to reach the server, so the cut below falls in the middle of a
        // registration and not before it.
        QVERIFY(connectAndWait(clock, session.connection, server.port(), [&] { return server.countLines(exact(QStringLiteral("NICK ana"))) == 1; }));
        QVERIFY(!session.connection.isRegistered());
        server.disconnectClient();
        QVERIFY(runUntil(clock, [&] { return !session.losses.isEmpty(); }, 5'000));
        QCOMPARE(session.losses.first(), QStringLiteral("stream_done"));
        const IrcResult registration = QCoro::waitFor(session.connection.waitForRegistration(1000));
        QVERIFY(!registration.ok);
        QVERIFY(registration.error.contains(QStringLiteral("stream_done")));
    }

    void silentServerIsDroppedAndReconnected()
    {
        VirtualClock clock;
        const Config config = loopbackConfig();
        MiniSession session(clock, config);
        LogCapture log;
        // Welcomes every registration, never answers a PING.
        FakeIrcServer server;
        QVERIFY(server.listen());
        // CAP LS gets no answer here; 001 comes straight after USER. The rule also serves the
        // second connection, which the reconnect needs.
        server.onLine(QRegularExpression(QStringLiteral("^USER ")),
                      QStringList{QStringLiteral(":irc.fake.test 001 ana :Bienvenida")});

        QVERIFY(connectAndWait(clock, session.connection, server.port(), [&] { return session.connection.isRegistered(); }));
        QCOMPARE(server.connectionCount(), 1);
        QVERIFY(runUntil(clock, [&] { return !session.losses.isEmpty(); }, 120'000, 500));
        // Compares the whole list, so a loss reported twice would fail.
        QCOMPARE(session.losses, QStringList{QStringLiteral("heartbeat_timeout")});
        QCOMPARE(log.count(QStringLiteral("Programando reconexión #1 en 2s (motivo: heartbeat_timeout)")), 1);

        QVERIFY(runUntil(clock, [&] { return session.reconnects == 1; }, 20'000));
        QCOMPARE(server.connectionCount(), 2);
        QCOMPARE(session.reconnectStarts, 1);
        // The first connect and the retry both pass through connectionStarting, while
        // reconnectStarting is called for the retry alone.
        QCOMPARE(session.starts, 2);
        QVERIFY(session.connection.isRegistered());
        QVERIFY(!session.connection.isReconnecting());
        // Success puts the count back to zero after attempt #1.
        QCOMPARE(session.connection.reconnectAttempts(), 0);
        QCOMPARE(server.countLines(exact(QStringLiteral("NICK ana"))), 2);
    }
};

// No GUI application is needed, but the sockets and QCoro::waitFor do need the event loop of a
// core one.
QTEST_GUILESS_MAIN(TestIrcConnection)
#include "test_irc_connection.moc"

// The session against scripted servers that behave as real servers, bouncers
// and harnesses do: lines without a source, refused nicks, SASL identity,
// ERROR and bans, the keep-alive start.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"
#include "irc/IrcKeepAlive.h"

#include "FakeIrcServer.h"
#include "SpinWait.h"
#include "TestEnv.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Matches a whole line literally. Escaping keeps signs such as + and * from acting as pattern
// syntax, and the anchors keep "NICK ana1" from matching "NICK ana10".
QRegularExpression exact(const QString &line)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(line) + QLatin1Char('$'));
}

} // namespace

// Runs the client through registration, nick refusals, server errors and reconnects, with replies
// scripted line by line. A test scripts the server, builds the client with makeService() and
// starts it with startConnect(), which does not block; registerPlainly() bundles these steps for
// tests that only need a registered session. Waiting is done either with runUntilTrue(), which is
// given the virtual clock, or with spinUntil() and expectLine(), which are not. The outcome of
// connect() lands in m_connectDone and m_connectResult.
class TestIrcConformance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void registrationWithOrWithoutSource_data();
    void registrationWithOrWithoutSource();
    void sourcelessUserCommandsChangeNothing_data();
    void sourcelessUserCommandsChangeNothing();
    void sourcelessOperatorReplyIsFromServer();

    void saslUsesTheAccountNotTheFallbackNick();
    void refusedCapRequestKeepsSasl();
    void nickInUseByNumeric();
    void nickAlternativesBoundedByNickLength_data();
    void nickAlternativesBoundedByNickLength();
    void refusedNickWhileRegistering_data();
    void refusedNickWhileRegistering();
    void refusedNickChangeKeepsTheNick_data();
    void refusedNickChangeKeepsTheNick();
    void serverRefusals_data();
    void serverRefusals();
    void noPingBeforeWelcome();
    void missedLinesAskedAfterReconnect();

private:
    void makeService(bool keepAlive = false);
    void startConnect(const QString &nick = QStringLiteral("ana"), const QString &bouncer = QString());
    bool registerPlainly(const QString &caps = QStringLiteral("server-time"));
    bool runUntilTrue(const std::function<bool()> &done, qint64 maxMs = 20'000);

    TestEnv m_env;
    std::unique_ptr<FakeIrcServer> m_server;
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<IRCService> m_service;
    // Shared with the coroutine in startConnect(), which may still be suspended when a test ends.
    // Its own copies keep both values alive until it finishes.
    std::shared_ptr<bool> m_connectDone;
    std::shared_ptr<IrcResult> m_connectResult;
};

void TestIrcConformance::init()
{
    m_server = std::make_unique<FakeIrcServer>();
    // Matches the false that startConnect() passes to connect().
    QVERIFY(m_server->listen(false));
    m_clock = std::make_unique<VirtualClock>();
}

void TestIrcConformance::cleanup()
{
    // The service uses the clock it was built on, so it is destroyed before it.
    m_service.reset();
    m_server.reset();
    m_clock.reset();
}

// Does not connect yet, so a test can set a SASL password or attach signal spies first. Tests
// about reconnecting, including those that expect no second connection, pass keepAlive; without
// it, a count that stays at 1 would prove little.
void TestIrcConformance::makeService(bool keepAlive)
{
    Config config = loopbackConfig();
    config.homeChannel = QStringLiteral("#parlavox");
    m_service = std::make_unique<IRCService>(*m_clock, config);
    m_service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
    if (keepAlive)
        IrcKeepAlive::install(*m_service);
}

// Starts connecting and returns at once, which lets a test play the server's side in the middle of
// registration. Needs makeService() first.
void TestIrcConformance::startConnect(const QString &nick, const QString &bouncer)
{
    m_connectDone = std::make_shared<bool>(false);
    m_connectResult = std::make_shared<IrcResult>();
    // Everything is handed over as parameters, not captures: the lambda object is gone at the end
    // of this statement, while parameters live on in the coroutine's frame. The service goes by
    // reference, so it has to exist for as long as the coroutine uses it.
    [](IRCService &s, quint16 port, QString n, QString b, std::shared_ptr<bool> done,
       std::shared_ptr<IrcResult> result) -> QCoro::Task<> {
        *result = co_await s.connect(QStringLiteral("127.0.0.1"), n, port, false, b);
        *done = true;
    }(*m_service, m_server->port(), nick, bouncer, m_connectDone, m_connectResult);
}

// Waits on virtual time, so client timeouts and reconnect delays can run out here without taking
// as long in reality.
bool TestIrcConformance::runUntilTrue(const std::function<bool()> &done, qint64 maxMs)
{
    return runUntil(*m_clock, done, maxMs);
}

// Replaces m_service, so spies on it can be attached only afterwards. Further onLine() scripts may
// be set before the call. The session has no SASL password and no keep-alive.
bool TestIrcConformance::registerPlainly(const QString &caps)
{
    m_server->acceptRegistration(caps);
    makeService();
    startConnect();
    return runUntilTrue([this] { return *m_connectDone && m_service->isRegistered(); });
}

// ---- lines without a source ------------------------------------------------------

void TestIrcConformance::registrationWithOrWithoutSource_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("outcome");   // "ok", "904", "905", "abort"
    QTest::addColumn<bool>("account");
    const QString with = QStringLiteral(":irc.fake.test ");
    // Two forms of source times four outcomes make eight rows. Both forms must give the same
    // result, since a line without a source comes from the server at the other end of the
    // connection.
    for (const QString &p : {QString(), with}) {
        const char *tag = p.isEmpty() ? "sourceless" : "with source";
        QTest::addRow("%s, logged in", tag) << p << QStringLiteral("ok") << true;
        QTest::addRow("%s, 904", tag) << p << QStringLiteral("904") << false;
        QTest::addRow("%s, 905", tag) << p << QStringLiteral("905") << false;
        QTest::addRow("%s, abort", tag) << p << QStringLiteral("abort") << false;
    }
}

void TestIrcConformance::registrationWithOrWithoutSource()
{
    QFETCH(QString, prefix);
    QFETCH(QString, outcome);
    QFETCH(bool, account);
    FakeIrcServer &server = *m_server;
    server.onLine(exact(QStringLiteral("CAP LS 302")), [prefix](const QString &, FakeIrcServer &s) {
        // The * before the colon says that more capabilities follow. The client has to join both
        // lines before it chooses: sasl stands in the first and server-time in the second.
        s.send(prefix + QStringLiteral("CAP * LS * :multi-prefix sasl"));
        s.send(prefix + QStringLiteral("CAP * LS :server-time account-notify"));
    });
    server.onLine(QRegularExpression(QStringLiteral("^CAP REQ :(.*)$")), [prefix](const QString &line, FakeIrcServer &s) {
        // "CAP REQ :" is 9 characters long, so mid(9) leaves just the requested names to be
        // echoed.
        s.send(prefix + QStringLiteral("CAP * ACK :") + line.mid(9));
    });
    // In the abort rows nobody answers AUTHENTICATE PLAIN. The client has to give up on SASL by
    // its own timeout and still finish registering within the 20 s of runUntilTrue().
    if (outcome != u"abort") {
        server.onLine(exact(QStringLiteral("AUTHENTICATE PLAIN")), QStringList{prefix + QStringLiteral("AUTHENTICATE +")});
        // The lookahead leaves out the line that names the mechanism, so this answers only the
        // credentials that follow it.
        server.onLine(QRegularExpression(QStringLiteral("^AUTHENTICATE (?!PLAIN$)\\S+$")),
                      [prefix, outcome](const QString &, FakeIrcServer &s) {
                          if (outcome == u"ok") {
                              s.send(prefix + QStringLiteral("900 * * ana :You are now logged in as ana"));
                              s.send(prefix + QStringLiteral("903 * :SASL authentication successful"));
                          } else {
                              // The outcome is itself the numeric: the row "904" sends "904 *
                              // :SASL failed".
                              s.send(prefix + outcome + QStringLiteral(" * :SASL failed"));
                          }
                      });
    }
    server.onLine(exact(QStringLiteral("CAP END")), [prefix](const QString &, FakeIrcServer &s) {
        s.send(prefix + QStringLiteral("NOTICE * :*** Looking up your hostname"));
        s.send(prefix + QStringLiteral("001 ana :Bienvenida"));
        s.send(prefix + QStringLiteral("005 ana NICKLEN=20 PREFIX=(ov)@+ :are supported by this server"));
        s.send(prefix + QStringLiteral("376 ana :End of MOTD"));
    });
    makeService();
    m_service->setSaslPassword(QStringLiteral("pw"));
    startConnect();
    QVERIFY(runUntilTrue([this] { return *m_connectDone && m_service->isRegistered(); }));
    QVERIFY(m_connectResult->ok);
    // The capability stays enabled even when the login fails; the account name and saslSucceeded()
    // tell the two cases apart.
    QCOMPARE(m_service->isCapEnabled(u"sasl"), true);
    QVERIFY(m_service->isCapEnabled(u"server-time"));
    QCOMPARE(m_service->accountName().has_value(), account);
    if (account)
        QCOMPARE(*m_service->accountName(), QStringLiteral("ana"));
    QCOMPARE(m_service->saslSucceeded(), account);
    // Each path, be it success, refusal or timeout, must close the negotiation exactly once. The
    // welcome is scripted on CAP END, so without it the session would not register.
    QCOMPARE(server.countLines(exact(QStringLiteral("CAP END"))), 1);
    QCOMPARE(m_service->modeTable().prefixSymbols, QStringLiteral("@+"));
}

// Each of these needs to know which user acted. Without a source there is none, so the line has to
// be dropped rather than credited to someone.
void TestIrcConformance::sourcelessUserCommandsChangeNothing_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("PRIVMSG") << QStringLiteral("PRIVMSG #sala :hola");
    QTest::newRow("private PRIVMSG") << QStringLiteral("PRIVMSG ana :hola");
    QTest::newRow("JOIN") << QStringLiteral("JOIN #sala");
    QTest::newRow("KICK") << QStringLiteral("KICK #sala ana :fuera");
    QTest::newRow("NICK") << QStringLiteral("NICK bea");
    QTest::newRow("TAGMSG") << QStringLiteral("@+typing=active TAGMSG #sala");
}

void TestIrcConformance::sourcelessUserCommandsChangeNothing()
{
    QFETCH(QString, line);
    m_server->onLine(exact(QStringLiteral("JOIN #sala")),
                     QStringList{QStringLiteral(":ana!a@h JOIN #sala"),
                                 QStringLiteral(":irc.fake.test 353 ana = #sala :ana bob"),
                                 QStringLiteral(":irc.fake.test 366 ana #sala :End of /NAMES list.")});
    QVERIFY(registerPlainly());
    m_service->joinChannel(QStringLiteral("#sala"));
    QVERIFY(runUntilTrue([this] { return m_service->isJoined(QStringLiteral("#sala")); }));
    // A copy, because the pointer from channel() shows the live state, which could not serve as
    // the "before" side of the comparison.
    const IrcChannel before = *m_service->channel(QStringLiteral("#sala"));
    const int channelsBefore = int(m_service->channels().size());
    QSignalSpy messages(m_service.get(), &IRCService::messageReceived);
    QSignalSpy typing(m_service.get(), &IRCService::typingReceived);
    QSignalSpy kicked(m_service.get(), &IRCService::kicked);
    m_server->send(line);
    // Lines on one connection arrive in order, so once this one is shown, the line under test has
    // already been handled. That replaces a guess at how long to wait.
    m_server->send(QStringLiteral(":bob!b@h PRIVMSG #sala :fin"));
    QVERIFY(spinUntil([&] { return !messages.isEmpty(); }));
    // Only the closing line got through.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().first().value<ChatMessage>().message, QStringLiteral("fin"));
    QCOMPARE(typing.size(), 0);
    QCOMPARE(kicked.size(), 0);
    // Covers the NICK row; the channel count below covers the private PRIVMSG, and the user list
    // covers KICK and JOIN.
    QCOMPARE(m_service->currentNick(), QStringLiteral("ana"));
    QCOMPARE(int(m_service->channels().size()), channelsBefore);
    QCOMPARE(m_service->channel(QStringLiteral("#sala"))->users, before.users);
}

void TestIrcConformance::sourcelessOperatorReplyIsFromServer()
{
    QVERIFY(registerPlainly());
    QSignalSpy results(m_service.get(), &IRCService::operatorResultsReceived);
    m_service->sendOperatorRequest(QStringLiteral("LINKS"));
    QVERIFY(!m_server->expectLine(QStringLiteral("LINKS")).isEmpty());
    // Numerics are server replies, so unlike the user commands above they count even without a
    // source: this row is collected and the 365 closes the request.
    m_server->send(QStringLiteral("364 ana irc.fake.test irc.fake.test :0 FakeNet"));
    m_server->send(QStringLiteral("365 ana * :End of /LINKS list."));
    QVERIFY(spinUntil([&results] { return !results.isEmpty(); }));
    QCOMPARE(results.first().first().toStringList(), QStringList{QStringLiteral("irc.fake.test irc.fake.test 0 FakeNet")});
    QCOMPARE(m_service->serverName(), QStringLiteral("irc.fake.test"));
}

// ---- SASL identity, refused nicks ---------------------------------------------------

void TestIrcConformance::saslUsesTheAccountNotTheFallbackNick()
{
    m_server->onLine(exact(QStringLiteral("CAP LS 302")), QStringList{QStringLiteral(":irc.fake.test CAP * LS :sasl")});
    // The refusal goes out ahead of the ACK, so the client has already moved on to ana1 when it
    // builds its credentials.
    m_server->onLine(QRegularExpression(QStringLiteral("^CAP REQ")), [](const QString &, FakeIrcServer &s) {
        // A ghost holds the nick: the fallback is chosen before SASL runs.
        s.send(QStringLiteral(":irc.fake.test 433 * ana :Nickname is already in use"));
        s.send(QStringLiteral(":irc.fake.test CAP * ACK :sasl"));
    });
    m_server->onLine(exact(QStringLiteral("AUTHENTICATE PLAIN")), QStringList{QStringLiteral("AUTHENTICATE +")});
    makeService();
    m_service->setSaslPassword(QStringLiteral("pw"));
    startConnect();
    const QString payload = m_server->expectLine(QRegularExpression(QStringLiteral("^AUTHENTICATE (?!PLAIN)")));
    QVERIFY(!m_server->expectLine(exact(QStringLiteral("NICK ana1"))).isEmpty());
    // PLAIN joins identity, login name and password with NUL bytes: 3 + 1 + 3 + 1 + 2 = 10. The
    // length has to be given, as a plain C string would end at the first NUL. Both names must be
    // ana, though the nick is ana1 by now.
    QCOMPARE(payload, QStringLiteral("AUTHENTICATE ") + QString::fromLatin1(QByteArray("ana\0ana\0pw", 10).toBase64()));
}

void TestIrcConformance::refusedCapRequestKeepsSasl()
{
    m_server->onLine(exact(QStringLiteral("CAP LS 302")),
                     QStringList{QStringLiteral(":irc.fake.test CAP * LS :server-time draft/multiline sasl")});
    // This server refuses draft/multiline, and so every request holding it.
    m_server->onLine(QRegularExpression(QStringLiteral("^CAP REQ :")), [](const QString &line, FakeIrcServer &s) {
        const QString asked = line.mid(9);
        // A request is accepted or refused as a whole, so one unwanted name takes sasl down with
        // it. Both values go into a single arg() call, so a % in the names could not be taken for
        // a placeholder.
        s.send(QStringLiteral(":irc.fake.test CAP * %1 :%2").arg(asked.contains(u"multiline") ? u"NAK" : u"ACK", asked));
    });
    m_server->onLine(exact(QStringLiteral("AUTHENTICATE PLAIN")), QStringList{QStringLiteral("AUTHENTICATE +")});
    m_server->onLine(QRegularExpression(QStringLiteral("^AUTHENTICATE (?!PLAIN$)\\S+$")),
                     QStringList{QStringLiteral(":irc.fake.test 900 * * ana :You are now logged in as ana"),
                                 QStringLiteral(":irc.fake.test 903 * :SASL authentication successful")});
    m_server->onLine(exact(QStringLiteral("CAP END")), QStringList{QStringLiteral(":irc.fake.test 001 ana :Bienvenida")});
    makeService();
    m_service->setSaslPassword(QStringLiteral("pw"));
    startConnect();
    QVERIFY(runUntilTrue([this] { return *m_connectDone && m_service->isRegistered(); }));
    QCOMPARE(m_service->accountName(), std::optional<QString>(QStringLiteral("ana")));
    QVERIFY(m_service->isCapEnabled(u"server-time"));
    QVERIFY(!m_service->isCapEnabled(u"draft/multiline"));
    // One request for all three names, refused, and then one for each name alone: 1 + 3 = 4. Only
    // the one for draft/multiline is refused again.
    QCOMPARE(m_server->countLines(QRegularExpression(QStringLiteral("^CAP REQ"))), 4);
    QCOMPARE(m_server->countLines(exact(QStringLiteral("CAP END"))), 1);
}

void TestIrcConformance::nickInUseByNumeric()
{
    makeService();
    startConnect();
    // Once USER is out, the client has sent its nick, so the refusal answers something it really
    // asked for.
    QVERIFY(!m_server->expectLine(QStringLiteral("USER ")).isEmpty());
    // Servers word it as they like: the numeric is what counts.
    m_server->send(QStringLiteral(":irc.fake.test 433 * ana :Apodo en uso"));
    QVERIFY(!m_server->expectLine(exact(QStringLiteral("NICK ana1"))).isEmpty());
    // The new nick counts from the moment it is sent, with no confirmation from the server.
    QCOMPARE(m_service->currentNick(), QStringLiteral("ana1"));
}

void TestIrcConformance::nickAlternativesBoundedByNickLength_data()
{
    QTest::addColumn<bool>("announced");   // NICKLEN in 005, else the server quotes the cut nick
    QTest::newRow("NICKLEN announced") << true;
    QTest::newRow("nick cut by the server") << false;
}

void TestIrcConformance::nickAlternativesBoundedByNickLength()
{
    QFETCH(bool, announced);
    if (announced)
        m_server->onLine(exact(QStringLiteral("CAP LS 302")),
                         QStringList{QStringLiteral(":irc.fake.test 005 * NICKLEN=4 :are supported by this server")});
    m_server->onLine(QRegularExpression(QStringLiteral("^NICK \\S+$")), [](const QString &line, FakeIrcServer &s) {
        // Quotes at most four characters of the nick: "NICK mariana" is refused as mari, which
        // shows a client without NICKLEN where the server cuts.
        s.send(QStringLiteral(":irc.fake.test 433 * %1 :Nickname is already in use").arg(line.mid(5).left(4)));
    });
    makeService(true);
    QSignalSpy errors(m_service.get(), &IRCService::serverError);
    startConnect(QStringLiteral("mariana"));
    QVERIFY(runUntilTrue([&] { return !errors.isEmpty(); }));
    QStringList nicks;
    for (const QString &line : m_server->received()) {
        if (line.startsWith(u"NICK "))
            nicks.append(line.mid(5));
    }
    // The first nick goes out in full. After it the base shrinks so that base and number fit in
    // four characters: mar1 to mar9, then ma10. With m10_ the list ends at twelve tries.
    QStringList expected{QStringLiteral("mariana")};
    for (int i = 1; i <= 9; ++i)
        expected.append(QStringLiteral("mar%1").arg(i));
    expected << QStringLiteral("ma10") << QStringLiteral("m10_");
    QCOMPARE(nicks, expected);
    QCOMPARE(errors.size(), 1);
    // The error names the nick the user wanted, not the last alternative tried.
    QVERIFY(errors.first().first().toString().contains(QStringLiteral("mariana")));
    QVERIFY(!m_server->expectLine(QRegularExpression(QStringLiteral("^QUIT"))).isEmpty());
    QVERIFY(m_server->waitForDisconnect());
    // Time for a reconnect to fall due, then a moment of real time for it to reach the server. The
    // count must stay at 1, because trying again would only meet the same refusals.
    m_clock->advance(60'000);
    QTest::qWait(50);
    QCOMPARE(m_server->connectionCount(), 1);
}

void TestIrcConformance::refusedNickWhileRegistering_data()
{
    QTest::addColumn<QString>("numeric");
    QTest::addColumn<bool>("alternative");
    // Numeric 432 rejects the form of the nick, so the client stops and reports it. The other
    // three say that the nick is taken or unavailable, which a numbered alternative can get round.
    QTest::newRow("432 erroneous") << QStringLiteral("432") << false;
    QTest::newRow("433 in use") << QStringLiteral("433") << true;
    QTest::newRow("436 collision") << QStringLiteral("436") << true;
    QTest::newRow("437 unavailable") << QStringLiteral("437") << true;
}

void TestIrcConformance::refusedNickWhileRegistering()
{
    QFETCH(QString, numeric);
    QFETCH(bool, alternative);
    makeService(true);
    QSignalSpy errors(m_service.get(), &IRCService::serverError);
    startConnect();
    QVERIFY(!m_server->expectLine(QStringLiteral("USER ")).isEmpty());
    m_server->send(QStringLiteral(":irc.fake.test %1 * ana :Nick no permitido aquí").arg(numeric));
    if (alternative) {
        QVERIFY(!m_server->expectLine(exact(QStringLiteral("NICK ana1"))).isEmpty());
        QCOMPARE(errors.size(), 0);
        // A nick that has an alternative is no error, so nothing after this applies; cleanup()
        // still runs.
        return;
    }
    QVERIFY(runUntilTrue([&] { return !errors.isEmpty() && *m_connectDone; }));
    const QString error = errors.first().first().toString();
    QVERIFY2(error.contains(QStringLiteral("«ana»")) && error.contains(QStringLiteral("Nick no permitido aquí")), qPrintable(error));
    // Asked after the refusal, this must fail with the very text the signal carried, so that a
    // caller who missed the signal still learns the reason.
    const IrcResult registration = QCoro::waitFor(m_service->waitForRegistration(1000));
    QVERIFY(!registration.ok);
    QCOMPARE(registration.error, error);
    QVERIFY(!m_server->expectLine(QRegularExpression(QStringLiteral("^QUIT"))).isEmpty());
    QVERIFY(m_server->waitForDisconnect());
    m_clock->advance(120'000);
    QTest::qWait(50);
    QCOMPARE(m_server->connectionCount(), 1);
    // Just the first NICK: no alternative was tried after a 432.
    QCOMPARE(m_server->countLines(QRegularExpression(QStringLiteral("^NICK "))), 1);
    QCOMPARE(errors.size(), 1);
    QVERIFY(m_service->refusedByServer());
}

void TestIrcConformance::refusedNickChangeKeepsTheNick_data()
{
    QTest::addColumn<QString>("numeric");
    for (const char *n : {"432", "433", "436", "437"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

void TestIrcConformance::refusedNickChangeKeepsTheNick()
{
    QFETCH(QString, numeric);
    QVERIFY(registerPlainly());
    QSignalSpy messages(m_service.get(), &IRCService::messageReceived);
    QSignalSpy nick(m_service.get(), &IRCService::nickChanged);
    m_service->changeNick(QStringLiteral("bea"));
    QVERIFY(!m_server->expectLine(exact(QStringLiteral("NICK bea"))).isEmpty());
    // Here 433, 436 and 437 are handled unlike during registration: the session already has a
    // nick, so the client keeps it and tries no alternative.
    m_server->send(QStringLiteral(":irc.fake.test %1 ana bea :No").arg(numeric));
    QVERIFY(spinUntil([&] { return !messages.isEmpty(); }));
    // Leaves time for a second message or another NICK, which the counts below would catch.
    QTest::qWait(50);
    QCOMPARE(messages.size(), 1);
    const ChatMessage line = messages.first().first().value<ChatMessage>();
    QVERIFY2(line.message.contains(QStringLiteral("bea")) && line.message.contains(QStringLiteral("sigues como ana")),
             qPrintable(line.message));
    QCOMPARE(m_service->currentNick(), QStringLiteral("ana"));
    QCOMPARE(nick.size(), 0);
    // NICK ana from registering and NICK bea from the change; a third would be an alternative.
    QCOMPARE(m_server->countLines(QRegularExpression(QStringLiteral("^NICK "))), 2);
}

// ---- ERROR, 464, 465 -------------------------------------------------------------

void TestIrcConformance::serverRefusals_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("words");   // in the error shown
    QTest::addColumn<bool>("reconnects");
    // For 464 and 465 the client shows its own wording, and a new attempt would end the same way.
    // ERROR can have a passing cause, so its row expects the server's text and a reconnect.
    QTest::newRow("464 password") << QStringLiteral(":irc.fake.test 464 * :Password incorrect")
                                  << QStringLiteral("Contraseña incorrecta") << false;
    QTest::newRow("465 banned") << QStringLiteral(":irc.fake.test 465 * :You are banned from this server")
                                << QStringLiteral("prohibida la entrada") << false;
    QTest::newRow("ERROR") << QStringLiteral("ERROR :Closing link: 127.0.0.1 (Ping timeout)")
                           << QStringLiteral("Ping timeout") << true;
}

void TestIrcConformance::serverRefusals()
{
    QFETCH(QString, line);
    QFETCH(QString, words);
    QFETCH(bool, reconnects);
    makeService(true);
    QSignalSpy errors(m_service.get(), &IRCService::serverError);
    startConnect(QStringLiteral("ana"), QStringLiteral("ana:mala"));
    QVERIFY(runUntilTrue([this] { return m_server->countLines(QRegularExpression(QStringLiteral("^USER "))) == 1; }));
    m_server->send(line);
    // The connection closes right behind the line, as real servers do it. The closing must not
    // replace the reason just given.
    m_server->disconnectClient();
    QVERIFY(runUntilTrue([&] { return !errors.isEmpty() && *m_connectDone && !m_service->isConnected(); }));
    QVERIFY2(errors.first().first().toString().contains(words), qPrintable(errors.first().first().toString()));
    const IrcResult registration = QCoro::waitFor(m_service->waitForRegistration(1000));
    QVERIFY(!registration.ok);
    QVERIFY2(registration.error.contains(words), qPrintable(registration.error));
    QCOMPARE(m_service->refusedByServer(), !reconnects);
    // Counted before waiting for a reconnect, since a second connection would send its own PASS.
    QCOMPARE(m_server->countLines(QRegularExpression(QStringLiteral("^PASS "))), 1);
    if (reconnects) {
        QVERIFY(runUntilTrue([&] { return m_server->connectionCount() == 2; }));
    } else {
        m_clock->advance(120'000);
        QTest::qWait(50);
        QCOMPARE(m_server->connectionCount(), 1);
    }
}

// ---- keep-alive start -------------------------------------------------------------

void TestIrcConformance::noPingBeforeWelcome()
{
    makeService(true);
    startConnect();
    QVERIFY(!m_server->expectLine(QStringLiteral("USER ")).isEmpty());
    // connect() finishes without the welcome, which no script sends here. Being connected and
    // being registered are separate states.
    QVERIFY(runUntilTrue([this] { return *m_connectDone; }));
    m_clock->advance(25'000);
    // The clock has moved 25 s without a 001. A PING now would reach a server that has not yet
    // accepted the client.
    QVERIFY(m_server->noLineMatching(QRegularExpression(QStringLiteral("^PING")), 100));
    // The server's own PING is still answered before registration.
    m_server->send(QStringLiteral("PING :irc.fake.test"));
    QVERIFY(!m_server->expectLine(exact(QStringLiteral("PONG :irc.fake.test"))).isEmpty());
    m_server->send(QStringLiteral(":irc.fake.test 001 ana :Bienvenida"));
    // The clock is not advanced after the welcome, so this PING has to follow from the welcome
    // itself.
    QVERIFY(!m_server->expectLine(QRegularExpression(QStringLiteral("^PING \\d+$"))).isEmpty());
}

// ---- history after a reconnect ----------------------------------------------------

void TestIrcConformance::missedLinesAskedAfterReconnect()
{
    m_server->acceptRegistration(QStringLiteral("server-time message-tags batch draft/chathistory"));
    m_server->onLine(QRegularExpression(QStringLiteral("^JOIN #")), [](const QString &line, FakeIrcServer &s) {
        // section() cuts off a key, if one follows the channel name.
        s.send(QStringLiteral(":%1!u@h JOIN %2").arg(s.clientNick(), line.mid(5).section(u' ', 0, 0)));
    });
    makeService(true);
    startConnect();
    QVERIFY(runUntilTrue([this] { return *m_connectDone && m_service->isRegistered(); }));
    m_service->joinChannel(QStringLiteral("#a"));
    m_service->joinChannel(QStringLiteral("#b"));
    QVERIFY(runUntilTrue([this] { return m_service->isJoined(QStringLiteral("#a")) && m_service->isJoined(QStringLiteral("#b")); }));
    m_server->send(QStringLiteral("@time=2026-01-02T10:00:00.000Z;msgid=a1 :bea!u@h PRIVMSG #a :hola"));
    m_server->send(QStringLiteral("@time=2026-01-02T10:05:00.000Z;msgid=a2 :bea!u@h PRIVMSG #a :qué tal"));
    m_server->send(QStringLiteral("@time=2026-01-02T09:00:00.000Z;msgid=b1 :bea!u@h PRIVMSG #b :buenas"));
    // The line with id b1 was sent last, so both lines for #a are in as well.
    QVERIFY(runUntilTrue([this] { return m_service->hasMessageWithId(QStringLiteral("#b"), QStringLiteral("b1")); }));
    const QRegularExpression latest(QStringLiteral("^CHATHISTORY LATEST "));
    // Nothing was missed on a first connection, so no history is asked for.
    QCOMPARE(m_server->countLines(latest), 0);

    m_server->disconnectClient();
    QVERIFY(runUntilTrue([this] {
        // Without the connection count this could hold at once, on the old session's channels.
        return m_server->connectionCount() == 2 && m_service->isJoined(QStringLiteral("#a")) && m_service->isJoined(QStringLiteral("#b"));
    }, 60'000));
    // Each channel is asked from its own newest line: 10:05 for #a, not the 10:00 of its first,
    // and 09:00 for #b. One time shared by both would leave a gap or repeat lines.
    QVERIFY(!m_server->expectLine(exact(QStringLiteral("CHATHISTORY LATEST #a timestamp=2026-01-02T10:05:00.000Z 50"))).isEmpty());
    QVERIFY(!m_server->expectLine(exact(QStringLiteral("CHATHISTORY LATEST #b timestamp=2026-01-02T09:00:00.000Z 50"))).isEmpty());
    m_clock->advance(20'000);
    QTest::qWait(50);
    // One request per channel, and none repeated in the 20 s that passed.
    QCOMPARE(m_server->countLines(latest), 2);

    // A line heard live after the re-join comes again in the batch: kept once.
    m_server->send(QStringLiteral("@time=2026-01-02T10:30:00.000Z;msgid=a4 :bea!u@h PRIVMSG #a :ya estás"));
    m_server->send(QStringLiteral(":irc.fake.test BATCH +h1 chathistory #a"));
    m_server->send(QStringLiteral("@batch=h1;time=2026-01-02T10:10:00.000Z;msgid=a3 :bea!u@h PRIVMSG #a :¿sigues?"));
    m_server->send(QStringLiteral("@batch=h1;time=2026-01-02T10:30:00.000Z;msgid=a4 :bea!u@h PRIVMSG #a :ya estás"));
    m_server->send(QStringLiteral(":irc.fake.test BATCH -h1"));
    QVERIFY(runUntilTrue([this] { return m_service->hasMessageWithId(QStringLiteral("#a"), QStringLiteral("a3")); }));
    QStringList ids;
    for (const ChatMessage &m : m_service->channel(QStringLiteral("#a"))->messages.toList()) {
        // Lines without an id are skipped, because messageId is optional and must not be
        // dereferenced when it is empty.
        if (m.messageId && (m.messageId->startsWith(u"a")))
            ids.append(*m.messageId);
    }
    // The line a3 (10:10) stands before a4 (10:30) although a4 was heard first, so history is
    // sorted in by time. The ids a1 and a2 are not expected: after the reconnect the list holds
    // only what came since.
    QCOMPARE(ids, (QStringList{QStringLiteral("a3"), QStringLiteral("a4")}));
}

// Supplies main() with a QCoreApplication and no GUI, so this file builds into a test program of
// its own.
QTEST_GUILESS_MAIN(TestIrcConformance)
#include "test_irc_conformance.moc"

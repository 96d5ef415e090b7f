// The session against scripted servers that behave as other networks' do:
// history services replaying channel events, private messages missed during
// a reconnect, refused and malformed nicks, repeated welcomes, NUL bytes,
// JOIN answers that already bring the names and topic, failed SASL.

#include "core/Clock.h"
#include "core/Config.h"
#include "effects/handlers/InteractionHandler.h"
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

// Escaped, so "#", "+" or "." in a line match only themselves, and anchored at both ends:
// exact("JOIN #sala") does not count "JOIN #sala2".
QRegularExpression exact(const QString &line)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(line) + QLatin1Char('$'));
}

// Open at the end, so a count of 0 also rules out longer forms: "WHOIS zoe" matches "WHOIS zoe
// zoe" too.
QRegularExpression starting(const QString &head)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(head));
}

// The server's answer to a JOIN: the JOIN, the topic, the names and their end.
void answerJoins(FakeIrcServer &server, const QString &others, bool withTopic = true, bool withNames = true)
{
    // The handler runs long after this function has returned, so it captures copies of the names
    // and flags and uses the server passed to it.
    server.onLine(QRegularExpression(QStringLiteral("^JOIN #")), [=](const QString &line, FakeIrcServer &s) {
        // mid(5) drops "JOIN " and section() drops a key if one follows: "JOIN #r clave" gives
        // "#r". One channel per JOIN line is expected.
        const QString channel = line.mid(5).section(u' ', 0, 0);
        const QString me = s.clientNick();
        s.send(QStringLiteral(":%1!u@h JOIN %2").arg(me, channel));
        if (withTopic)
            s.send(QStringLiteral(":irc.fake.test 332 %1 %2 :Tema de hoy").arg(me, channel));
        if (withNames) {
            // The client's own nick heads the list: with nick ana and others "tapp" the names are
            // "ana tapp", two members.
            s.send(QStringLiteral(":irc.fake.test 353 %1 = %2 :%1 %3").arg(me, channel, others));
            s.send(QStringLiteral(":irc.fake.test 366 %1 %2 :End of /NAMES list.").arg(me, channel));
        }
    });
}

// A missing record gives an empty list, so a wait can poll this before the channel exists. The
// sort works on a copy and leaves the record's own order alone.
QStringList sortedUsers(const IrcChannel *record)
{
    if (!record)
        return {};
    QStringList users = record->users;
    users.sort(Qt::CaseInsensitive);
    return users;
}

} // namespace

// Each test, and each data row, gets its own server, clock and service. A test first scripts the
// server with onLine() or answerJoins(), then connects, and only then sends the lines it is about.
// Session time is moved by hand through m_clock, while the socket traffic is real and needs the
// event loop.
class TestIrcOtherServers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every data row, so no handler, received line or
    // session state passes from one row to the next.
    void init();
    void cleanup();

    // Qt Test pairs a table with its test by the "_data" suffix, so the two must be renamed
    // together.
    void replayedLinesChangeNoMembers_data();
    void replayedLinesChangeNoMembers();
    void privateConversationsCaughtUpAfterReconnect();
    void nicksRefusedBeforeAndDuringRegistration_data();
    void nicksRefusedBeforeAndDuringRegistration();
    void nickChangeWithinNickLength();
    void smallerFaults_data();
    void smallerFaults();
    void failedAccountLoginIsToldOncePerConnection();

private:
    void makeService(bool keepAlive = false);
    void startConnect(const QString &nick = QStringLiteral("ana"));
    bool connectAndRegister(const QString &caps, const QStringList &isupport = {}, bool keepAlive = false);
    // Waits for a reconnect pass 60'000 in place of the default limit.
    bool runUntilTrue(const std::function<bool()> &done, qint64 maxMs = 20'000);
    void settle(qint64 ms);

    TestEnv m_env;
    std::unique_ptr<FakeIrcServer> m_server;
    std::unique_ptr<VirtualClock> m_clock;
    // Built on *m_clock, so it has to go before the clock does. Declared after it, it is also
    // destroyed first if cleanup() has not run.
    std::unique_ptr<IRCService> m_service;
    // Shared with the coroutine of startConnect(), which holds its own copies: a connect that ends
    // late writes to live memory even after a newer attempt has replaced these.
    std::shared_ptr<bool> m_connectDone;
    std::shared_ptr<IrcResult> m_connectResult;
};

void TestIrcOtherServers::init()
{
    m_server = std::make_unique<FakeIrcServer>();
    // Listening comes first because startConnect() asks the server for its port. If this fails, Qt
    // Test skips the test function.
    QVERIFY(m_server->listen(false));
    m_clock = std::make_unique<VirtualClock>();
}

void TestIrcOtherServers::cleanup()
{
    // The service goes first, while the clock and the server it is connected to still exist.
    m_service.reset();
    m_server.reset();
    m_clock.reset();
}

void TestIrcOtherServers::makeService(bool keepAlive)
{
    Config config = loopbackConfig();
    config.homeChannel = QStringLiteral("#parlavox");
    m_service = std::make_unique<IRCService>(*m_clock, config);
    m_service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
    // Left out by default. The tests that reconnect or count PINGs ask for it.
    if (keepAlive)
        IrcKeepAlive::install(*m_service);
}

void TestIrcOtherServers::startConnect(const QString &nick)
{
    // A fresh pair for each attempt, so the outcome of an earlier one cannot be taken for this
    // one's.
    m_connectDone = std::make_shared<bool>(false);
    m_connectResult = std::make_shared<IrcResult>();
    // The lambda captures nothing on purpose. Parameters are kept in the coroutine's frame, but
    // captures would live in this temporary lambda, which is gone before the coroutine resumes.
    // The service is passed by reference and must outlive the connect. The result is stored before
    // the flag, since the tests read it as soon as the flag is true.
    [](IRCService &s, quint16 port, QString n, std::shared_ptr<bool> done, std::shared_ptr<IrcResult> result) -> QCoro::Task<> {
        *result = co_await s.connect(QStringLiteral("127.0.0.1"), n, port, false);
        *done = true;
    }(*m_service, m_server->port(), nick, m_connectDone, m_connectResult);
}

bool TestIrcOtherServers::runUntilTrue(const std::function<bool()> &done, qint64 maxMs)
{
    return runUntil(*m_clock, done, maxMs);
}

bool TestIrcOtherServers::connectAndRegister(const QString &caps, const QStringList &isupport, bool keepAlive)
{
    // The script must be in place before the connection starts, because the client registers as
    // soon as it is connected. Handlers a test needs during registration go in before this call
    // too.
    m_server->acceptRegistration(caps, isupport);
    makeService(keepAlive);
    startConnect();
    // Both are awaited: the end of connect() alone does not mean the server has accepted the nick.
    return runUntilTrue([this] { return *m_connectDone && m_service->isRegistered(); });
}

void TestIrcOtherServers::settle(qint64 ms)
{
    // Small steps, so that timers due at different times fire in turn and their traffic is handled
    // in between. settle(3000) makes 30 steps and some 60 ms of real waiting; a value such as 250
    // is rounded up to 300. Used mostly to give unwanted lines time to show up before they are
    // counted.
    for (qint64 t = 0; t < ms; t += 100) {
        m_clock->advance(100);
        // Runs the event loop; without it the clock would move on while the sockets stood still.
        QTest::qWait(2);
    }
}

// ---- 1: replayed lines ------------------------------------------------------------

void TestIrcOtherServers::replayedLinesChangeNoMembers_data()
{
    QTest::addColumn<QString>("batchType");
    QTest::addColumn<bool>("collected");
    QTest::newRow("chathistory") << QStringLiteral("chathistory") << true;
    // False only skips the check on historyBatchReceived. Members, modes, typing and effects are
    // checked for both types.
    QTest::newRow("bouncer playback") << QStringLiteral("znc.in/playback") << false;
}

void TestIrcOtherServers::replayedLinesChangeNoMembers()
{
    QFETCH(QString, batchType);
    QFETCH(bool, collected);
    answerJoins(*m_server, QStringLiteral("tapp"));
    QVERIFY(connectAndRegister(QStringLiteral("server-time message-tags batch draft/chathistory")));
    m_service->joinChannel(QStringLiteral("#r"));
    // tapp must already be a member, or the replayed QUIT and NICK would have nobody to remove or
    // rename and the test would prove nothing.
    QVERIFY(runUntilTrue([this] { return sortedUsers(m_service->channel(QStringLiteral("#r"))).size() == 2; }));
    QSignalSpy batches(m_service.get(), &IRCService::historyBatchReceived);
    QSignalSpy buzz(&InteractionHandler::of(*m_service), &InteractionHandler::effectReceived);
    QSignalSpy typing(m_service.get(), &IRCService::typingReceived);
    QSignalSpy users(m_service.get(), &IRCService::usersChanged);

    // What a server with a history service replays: events as its own lines, and the events themselves.
    const QString tag = QStringLiteral("@batch=h1;time=2026-01-02T09:%1:00.000Z;msgid=r%1 ");
    m_server->send(QStringLiteral(":irc.fake.test BATCH +h1 %1 #r").arg(batchType));
    // arg(10) fills both places of the tag, giving 09:10 and msgid r10, so each replayed line has
    // its own minute and id.
    m_server->send(tag.arg(10) + QStringLiteral(":HistServ!HistServ@services PRIVMSG #r :tapp quit (connection closed)"));
    m_server->send(tag.arg(11) + QStringLiteral(":zoe!u@old.host PRIVMSG #r :me voy"));
    // A CTCP request and, below, a typing notice: live they would call for a reaction, so the buzz
    // and typing spies must stay empty.
    m_server->send(tag.arg(12) + QStringLiteral(":zoe!u@old.host PRIVMSG #r :\x01PING 1\x01"));
    m_server->send(tag.arg(13) + QStringLiteral(":zoe!u@old.host PRIVMSG ana :\x01TYPING\x01"));
    // Each of the next four would leave a trace if applied: tapp gone, viejo added, tapp renamed
    // to tapp_old, mode m set.
    m_server->send(tag.arg(14) + QStringLiteral(":tapp!u@h QUIT :connection closed"));
    m_server->send(tag.arg(15) + QStringLiteral(":viejo!u@h JOIN #r"));
    m_server->send(tag.arg(16) + QStringLiteral(":tapp!u@h NICK :tapp_old"));
    m_server->send(tag.arg(17) + QStringLiteral(":op!u@h MODE #r +m"));
    // A batch within the batch. Only this opening line names h1; the two text lines carry just
    // batch=m1, so they can be known as replayed only by following m1 back to h1.
    m_server->send(tag.arg(18) + QStringLiteral(":zoe!u@old.host BATCH +m1 draft/multiline #r"));
    m_server->send(QStringLiteral("@batch=m1 :zoe!u@old.host PRIVMSG #r :en dos"));
    m_server->send(QStringLiteral("@batch=m1 :zoe!u@old.host PRIVMSG #r :líneas"));
    m_server->send(QStringLiteral(":zoe!u@old.host BATCH -m1"));
    m_server->send(QStringLiteral(":irc.fake.test BATCH -h1"));
    // A live line after the batch still counts as it should.
    m_server->send(QStringLiteral(":bea!u@h JOIN #r"));
    // Also the end mark: lines arrive in order, so once bea is listed the whole batch has been
    // handled and the checks below are not made too early.
    QVERIFY(runUntilTrue([this] { return sortedUsers(m_service->channel(QStringLiteral("#r"))).contains(QStringLiteral("bea")); }));

    // ana and tapp from the NAMES answer, bea from the live JOIN. Neither the senders of replayed
    // lines nor viejo or tapp_old may appear.
    QCOMPARE(sortedUsers(m_service->channel(QStringLiteral("#r"))),
             (QStringList{QStringLiteral("ana"), QStringLiteral("bea"), QStringLiteral("tapp")}));
    QCOMPARE(buzz.size(), 0);
    QCOMPARE(typing.size(), 0);
    QVERIFY(!m_service->channel(QStringLiteral("#r"))->modes.contains(QStringLiteral("m")));
    if (collected) {
        QCOMPARE(batches.size(), 1);
        // The second argument carries the messages; HistServ's line was sent first, so it must be
        // first here.
        QCOMPARE(batches.first().at(1).value<ChatMessageList>().first().nick, QStringLiteral("HistServ"));
    }
    // The user list on screen asks WHOIS only of real members.
    m_service->setNicksOnScreen(m_service->channel(QStringLiteral("#r"))->users);
    // A count of 0 means something only after the session has had time to send its WHOIS requests.
    settle(3000);
    QCOMPARE(m_server->countLines(starting(QStringLiteral("WHOIS HistServ"))), 0);
    QCOMPARE(m_server->countLines(starting(QStringLiteral("WHOIS zoe"))), 0);
}

// ---- 2: private catch-up ------------------------------------------------------------

void TestIrcOtherServers::privateConversationsCaughtUpAfterReconnect()
{
    m_server->onLine(QRegularExpression(QStringLiteral("^CHATHISTORY TARGETS ")), [](const QString &, FakeIrcServer &s) {
        s.send(QStringLiteral(":irc.fake.test BATCH +t draft/chathistory-targets"));
        s.send(QStringLiteral("@batch=t :irc.fake.test CHATHISTORY TARGETS bea 2026-01-02T10:20:00.000Z"));
        s.send(QStringLiteral("@batch=t :irc.fake.test CHATHISTORY TARGETS #sala 2026-01-02T10:21:00.000Z"));
        s.send(QStringLiteral("@batch=t :irc.fake.test CHATHISTORY TARGETS pesado 2026-01-02T10:22:00.000Z"));
        s.send(QStringLiteral("@batch=t :irc.fake.test CHATHISTORY TARGETS NickServ 2026-01-02T10:23:00.000Z"));
        // bea a second time: the repeated target must not lead to a second request.
        s.send(QStringLiteral("@batch=t :irc.fake.test CHATHISTORY TARGETS bea 2026-01-02T10:20:00.000Z"));
        s.send(QStringLiteral(":irc.fake.test BATCH -t"));
    });
    QVERIFY(connectAndRegister(QStringLiteral("server-time message-tags batch draft/chathistory"), {}, true));
    m_service->ignore(QStringLiteral("pesado"));
    // The time of this message, 10:00, is the point from which the catch-up must start after the
    // reconnect.
    m_server->send(QStringLiteral("@time=2026-01-02T10:00:00.000Z;msgid=p1 :bea!u@h PRIVMSG ana :¿estás?"));
    QVERIFY(runUntilTrue([this] { return m_service->hasMessageWithId(QStringLiteral("bea"), QStringLiteral("p1")); }));
    // Nothing is asked on the first connection; the request belongs to the reconnect.
    QCOMPARE(m_server->countLines(starting(QStringLiteral("CHATHISTORY TARGETS"))), 0);

    m_server->disconnectClient();
    // The connection count is needed as well: just after the disconnect isRegistered() could still
    // speak of the old session.
    QVERIFY(runUntilTrue([this] { return m_server->connectionCount() == 2 && m_service->isRegistered(); }, 60'000));
    const QString targets = m_server->expectLine(
        QRegularExpression(QStringLiteral("^CHATHISTORY TARGETS timestamp=2026-01-02T10:00:00.000Z timestamp=\\S+ 50$")));
    QVERIFY2(!targets.isEmpty(), qPrintable(m_server->received().join(u'\n')));
    // The bound is again 10:00, the last message held from bea, and not the 10:20 the server gave
    // for her.
    QVERIFY(!m_server->expectLine(exact(QStringLiteral("CHATHISTORY LATEST bea timestamp=2026-01-02T10:00:00.000Z 50"))).isEmpty());
    settle(2000);
    // One request per private target; none for a channel, an ignored nick or the nick service.
    QCOMPARE(m_server->countLines(starting(QStringLiteral("CHATHISTORY LATEST "))), 1);

    // Said live after the reconnect and again in the history: kept once.
    QSignalSpy batches(m_service.get(), &IRCService::historyBatchReceived);
    m_server->send(QStringLiteral("@time=2026-01-02T10:30:00.000Z;msgid=p3 :bea!u@h PRIVMSG ana :¿sigues?"));
    m_server->send(QStringLiteral(":irc.fake.test BATCH +h2 chathistory bea"));
    m_server->send(QStringLiteral("@batch=h2;time=2026-01-02T10:20:00.000Z;msgid=p2 :bea!u@h PRIVMSG ana :te escribí mientras tanto"));
    m_server->send(QStringLiteral("@batch=h2;time=2026-01-02T10:30:00.000Z;msgid=p3 :bea!u@h PRIVMSG ana :¿sigues?"));
    m_server->send(QStringLiteral(":irc.fake.test BATCH -h2"));
    QVERIFY(runUntilTrue([&batches] { return batches.size() == 1; }));
    QCOMPARE(batches.first().at(0).toString(), QStringLiteral("bea"));
    QStringList ids;
    // A message without an id is listed as an empty string, so it makes the comparison fail
    // instead of passing unseen.
    for (const ChatMessage &m : m_service->channel(QStringLiteral("bea"))->messages.toList())
        ids.append(m.messageId.value_or(QString()));
    // p2 stands before p3 although it arrived later, so the order follows the message times. p3
    // came twice and is listed once.
    QCOMPARE(ids, (QStringList{QStringLiteral("p2"), QStringLiteral("p3")}));
}

// ---- 3: nicks -----------------------------------------------------------------------

void TestIrcOtherServers::nicksRefusedBeforeAndDuringRegistration_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("serverAnswer");   // to NICK; empty: none
    QTest::addColumn<bool>("reachesServer");
    QTest::addColumn<QString>("error");
    // Two forbidden characters at once; the error expected is the one about the blank.
    QTest::newRow("blank and !") << QStringLiteral("bad nick!") << QString() << false
                                 << QStringLiteral("El nick «bad nick!» no puede contener espacios");
    QTest::newRow("comma") << QStringLiteral("ana,bea") << QString() << false << QStringLiteral("no puede contener «,»");
    QTest::newRow("asterisk") << QStringLiteral("ana*") << QString() << false << QStringLiteral("no puede contener «*»");
    QTest::newRow("question mark") << QStringLiteral("ana?") << QString() << false << QStringLiteral("no puede contener «?»");
    QTest::newRow("at sign") << QStringLiteral("ana@casa") << QString() << false << QStringLiteral("no puede contener «@»");
    QTest::newRow("colon first") << QStringLiteral(":ana") << QString() << false << QStringLiteral("no puede empezar por «:»");
    QTest::newRow("hash first") << QStringLiteral("#ana") << QString() << false << QStringLiteral("no puede empezar por «#»");
    QTest::newRow("ampersand first") << QStringLiteral("&ana") << QString() << false << QStringLiteral("no puede empezar por «&»");
    QTest::newRow("461 on NICK") << QStringLiteral("ana") << QStringLiteral(":irc.fake.test 461 * NICK :Not enough parameters")
                                 << true << QStringLiteral("El servidor rechazó el nick «ana»");
    // The numeric brings no nick, so the "ana" in the error has to come from what the client
    // itself asked for.
    QTest::newRow("432 without parameters") << QStringLiteral("ana") << QStringLiteral(":irc.fake.test 432") << true
                                            << QStringLiteral("El servidor rechazó el nick «ana»");
}

void TestIrcOtherServers::nicksRefusedBeforeAndDuringRegistration()
{
    QFETCH(QString, nick);
    QFETCH(QString, serverAnswer);
    QFETCH(bool, reachesServer);
    QFETCH(QString, error);
    // acceptRegistration() is not called in this test: the refusal is the server's only scripted
    // answer to NICK.
    if (!serverAnswer.isEmpty())
        m_server->onLine(QRegularExpression(QStringLiteral("^NICK ")), QStringList{serverAnswer});
    makeService();
    QSignalSpy refused(m_service.get(), &IRCService::serverError);
    startConnect(nick);
    QVERIFY(runUntilTrue([this] { return *m_connectDone; }));
    // Refused locally: the connect fails without a socket being opened, and the login path must
    // report the same nick as a nick error.
    if (!reachesServer) {
        QVERIFY(!m_connectResult->ok);
        QVERIFY2(m_connectResult->error.contains(error), qPrintable(m_connectResult->error));
        QCOMPARE(m_server->connectionCount(), 0);
        const IRCService::LoginStep step = QCoro::waitFor(m_service->openForLogin(
            QStringLiteral("127.0.0.1"), nick, m_server->port(), false, QString()));
        QCOMPARE(step.kind, IRCService::LoginErrorKind::Nick);
        return;
    }
    // The refusal is awaited here, with the clock moving, because waitFor() below runs the event
    // loop but does not advance m_clock.
    QVERIFY(runUntilTrue([this] { return m_service->refusedByServer(); }));
    const IRCService::LoginStep step = QCoro::waitFor(m_service->waitForLoginRegistration(15'000));
    QVERIFY(!step.ok());
    QCOMPARE(step.kind, IRCService::LoginErrorKind::Nick);
    QVERIFY2(step.error.contains(error), qPrintable(step.error));
    // The reason given must be the refused nick, not the general message about a connection closed
    // early.
    QVERIFY(!step.error.contains(QStringLiteral("Conexión cerrada antes del registro")));
    QVERIFY(m_service->refusedByServer());
    QCOMPARE(refused.size(), 1);
    // No alternative nick goes after a nick the server cannot read.
    QCOMPARE(m_server->countLines(starting(QStringLiteral("NICK "))), 1);
}

void TestIrcOtherServers::nickChangeWithinNickLength()
{
    QVERIFY(connectAndRegister(QString(), {QStringLiteral("PREFIX=(ov)@+ NICKLEN=9")}));
    // The limit arrives in a line of its own and may be applied a little after registration.
    QVERIFY(runUntilTrue([this] { return m_service->nickLength() == 9; }));
    QSignalSpy shown(m_service.get(), &IRCService::messageReceived);
    // Drops the NICK sent at registration, so the count below covers only the three changes.
    m_server->clearReceived();
    // 14 characters against a limit of 9. The next one has a blank, and only "corto", with 5, may
    // go out.
    m_service->changeNick(QStringLiteral("demasiadolargo"));
    m_service->changeNick(QStringLiteral("otro nick"));
    m_service->changeNick(QStringLiteral("corto"));
    // "corto" was asked for last, so once it has arrived an earlier NICK would have arrived too
    // and the count is final.
    QVERIFY(!m_server->expectLine(exact(QStringLiteral("NICK corto"))).isEmpty());
    QCOMPARE(m_server->countLines(starting(QStringLiteral("NICK "))), 1);
    // One message for each refused nick; the first is about the length.
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown.first().at(0).value<ChatMessage>().message.contains(QStringLiteral("9 caracteres")));
}

// ---- 6: smaller faults --------------------------------------------------------------

void TestIrcOtherServers::smallerFaults_data()
{
    // The value picks the branch in smallerFaults(). A value without a branch of its own ends in
    // the last one, the join and send.
    QTest::addColumn<QString>("fault");
    QTest::newRow("repeated 001") << QStringLiteral("welcome");
    QTest::newRow("NUL bytes in a text") << QStringLiteral("nul");
    QTest::newRow("432 without parameters after registration") << QStringLiteral("432");
    QTest::newRow("433 without parameters after registration") << QStringLiteral("433");
    QTest::newRow("JOIN answer with names and topic") << QStringLiteral("names");
    QTest::newRow("JOIN answer without names (no-implicit-names)") << QStringLiteral("implicit");
    QTest::newRow("JOIN then a timed send to the same channel") << QStringLiteral("join+say");
}

void TestIrcOtherServers::smallerFaults()
{
    QFETCH(QString, fault);
    const bool implicit = fault == u"implicit";
    answerJoins(*m_server, QStringLiteral("bea"), true, !implicit);
    if (implicit) {
        // Without names in the JOIN answer the client has to ask, and this is the reply it gets.
        m_server->onLine(exact(QStringLiteral("NAMES #sala")),
                         QStringList{QStringLiteral(":irc.fake.test 353 ana = #sala :ana bea"),
                                     QStringLiteral(":irc.fake.test 366 ana #sala :End of /NAMES list.")});
    }
    QVERIFY(connectAndRegister(implicit ? QStringLiteral("no-implicit-names") : QString(), {}, true));
    // Set up after registration, so texts shown while logging in do not count.
    QSignalSpy shown(m_service.get(), &IRCService::messageReceived);

    if (fault == u"welcome") {
        m_server->send(QStringLiteral(":irc.fake.test 001 ana :Welcome again"));
        m_server->send(QStringLiteral(":irc.fake.test 001 ana :Welcome again"));
        settle(3000);
        // Counted since the connection began: if each repeated welcome started the keep-alive
        // anew, there would be more than one.
        QCOMPARE(m_server->countLines(QRegularExpression(QStringLiteral("^PING \\d+$"))), 1);
    } else if (fault == u"nul") {
        // Built in pieces because a C string would end at the first NUL, and sent raw with its own
        // line end. "ho", NUL, "la", NUL must be shown as "hola".
        QByteArray line(":bea!u@h PRIVMSG ana :ho");
        line.append('\0').append("la").append('\0').append("\r\n");
        m_server->sendRaw(line);
        QVERIFY(runUntilTrue([&shown] { return shown.size() == 1; }));
        QCOMPARE(shown.first().at(0).value<ChatMessage>().message, QStringLiteral("hola"));
    } else if (fault == u"432" || fault == u"433") {
        m_service->changeNick(QStringLiteral("nuevo"));
        // The server must have the request before it answers, so that the refusal meets a change
        // still under way.
        QVERIFY(!m_server->expectLine(exact(QStringLiteral("NICK nuevo"))).isEmpty());
        m_server->send(QStringLiteral(":irc.fake.test ") + fault);
        QVERIFY(runUntilTrue([&shown] { return shown.size() == 1; }));
        const QString text = shown.first().at(0).value<ChatMessage>().message;
        // The bare numeric names no nick, so the text must take it from the pending request. The
        // blank or semicolon after it makes sure it is the whole word.
        QVERIFY2(text.contains(QStringLiteral(" nuevo ")) || text.contains(QStringLiteral(" nuevo;")), qPrintable(text));
        QCOMPARE(m_service->currentNick(), QStringLiteral("ana"));
    } else if (fault == u"names" || fault == u"implicit") {
        m_service->joinChannel(QStringLiteral("#sala"));
        QVERIFY(runUntilTrue([this] { return m_service->isJoined(QStringLiteral("#sala")); }));
        // Long enough for a delayed NAMES or TOPIC query to be sent, if the session were going to
        // make one.
        settle(10'000);
        QCOMPARE(m_server->countLines(exact(QStringLiteral("NAMES #sala"))), implicit ? 1 : 0);
        QCOMPARE(m_server->countLines(exact(QStringLiteral("TOPIC #sala"))), 0);
        QCOMPARE(m_service->channel(QStringLiteral("#sala"))->topic, std::optional<QString>(QStringLiteral("Tema de hoy")));
    } else {
        // The line goes back with the client as its source: "PRIVMSG #sala :hola" returns as
        // ":ana!u@h PRIVMSG #sala :hola".
        m_server->onLine(QRegularExpression(QStringLiteral("^PRIVMSG #sala ")), [](const QString &line, FakeIrcServer &s) {
            s.send(QStringLiteral(":%1!u@h ").arg(s.clientNick()) + line);
        });
        // Not awaited on purpose: the send starts while the join may still be open, and it must
        // not cause a second JOIN.
        m_service->joinChannel(QStringLiteral("#sala"));
        // Empty until the send has ended, so has_value() tells that it ended, whatever the
        // outcome.
        auto sent = std::make_shared<std::optional<bool>>();
        // As in startConnect(), everything is passed as a parameter so that it outlives the
        // temporary lambda.
        [](IRCService &s, std::shared_ptr<std::optional<bool>> result) -> QCoro::Task<> {
            *result = co_await s.sendMessageTimed(QStringLiteral("#sala"), QStringLiteral("hola"));
        }(*m_service, sent);
        QVERIFY(runUntilTrue([&sent] { return sent->has_value(); }));
        QCOMPARE(m_server->countLines(exact(QStringLiteral("JOIN #sala"))), 1);
        QVERIFY(!m_server->expectLine(exact(QStringLiteral("PRIVMSG #sala :hola"))).isEmpty());
    }
}

// ---- 7: failed SASL --------------------------------------------------------------------

void TestIrcOtherServers::failedAccountLoginIsToldOncePerConnection()
{
    m_server->onLine(exact(QStringLiteral("AUTHENTICATE PLAIN")), QStringList{QStringLiteral("AUTHENTICATE +")});
    // Matches the credentials only: the excluded first characters leave out "AUTHENTICATE PLAIN",
    // "+" and "*". A payload that begins with "ana", for example, is "YW5h..." in base64 and
    // matches.
    m_server->onLine(QRegularExpression(QStringLiteral("^AUTHENTICATE [^+P*]")),
                     QStringList{QStringLiteral(":irc.fake.test 904 ana :SASL authentication failed")});
    m_server->acceptRegistration(QStringLiteral("sasl=PLAIN server-time"));
    makeService(true);
    // Set before connecting, since SASL takes place during registration.
    m_service->setSaslPassword(QStringLiteral("mala-clave"));
    QSignalSpy failed(m_service.get(), &IRCService::accountLoginFailed);
    startConnect();
    // The failed login must not stop the session: it still registers, as a guest.
    QVERIFY(runUntilTrue([this] { return *m_connectDone && m_service->isRegistered(); }));
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.first().at(0).toString().contains(QStringLiteral("invitado")));
    QVERIFY(m_service->saslLoginFailed());
    // Taking the notice uses it up, so the second call finds none.
    QCOMPARE(m_service->takeGuestNotice(), std::optional<QString>(IRCService::guestNoticeText()));
    QCOMPARE(m_service->takeGuestNotice(), std::nullopt);
    // A late second failure numeric of the same connection says nothing more.
    m_server->send(QStringLiteral(":irc.fake.test 904 ana :SASL authentication failed"));
    settle(500);
    QCOMPARE(failed.size(), 1);

    // The next connection tells it again.
    m_server->disconnectClient();
    // The server's handlers stay in place, so the second connection fails its login in the same
    // way.
    QVERIFY(runUntilTrue([this] { return m_server->connectionCount() == 2 && m_service->isRegistered(); }, 60'000));
    // The total over both connections, one for each.
    QCOMPARE(failed.size(), 2);
    QVERIFY(m_service->takeGuestNotice().has_value());
}

// An application without a GUI: the sockets and timers need an event loop but no display. The moc
// file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestIrcOtherServers)
#include "test_irc_other_servers.moc"

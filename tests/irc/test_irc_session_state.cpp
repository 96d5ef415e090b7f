// The session fed line by line without a socket: keep-alive answers, lag,
// registration numerics, roles from ISUPPORT, the send queue and secrets.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"

#include "SocketlessSession.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// Drives an IRCService through raw server lines, a virtual clock and a list of sent lines, so no
// test needs a network or real waiting. Session sets up the service, collects the messages it
// emits and brings it to the registered state with welcome(). Most tests feed lines or call the
// service, advance the clock when a timer or the send queue is involved, and then compare sent
// lines, signals and state. Two tests build the service directly: one needs it never started, the
// other a writer that can fail. The environment object with the captured log is shared by the
// whole run.
struct Session : SocketlessSession {
    // Messages emitted by the service in order, system messages included. The listener is
    // connected before start(), so nothing emitted from the start on is missed.
    QList<ChatMessage> posted;

    // The configuration has to be filled in before create(), and the service has to exist before a
    // listener can be connected. Pass homeClosed as false only where the automatic home channel
    // join is what is being tested.
    explicit Session(const QString &nick = QStringLiteral("ana"), bool homeClosed = true)
    {
        config.nickServiceNick = QStringLiteral("NickServ");
        create();
        QObject::connect(service.get(), &IRCService::messageReceived, service.get(),
                         [this](const ChatMessage &m) { posted.append(m); });
        start(nick);
        // The home channel's JOIN would take a token of the throttle; the connect tests cover it.
        if (homeClosed)
            service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
    }
    // Registers with the nick the service already has, so 001 causes no nick change. The sent list
    // is emptied afterwards, which lets a test compare it with exactly the lines its own steps
    // produce.
    void welcome()
    {
        feed(QStringLiteral(":irc.test 001 ") + service->currentNick() + QStringLiteral(" :Bienvenido"));
        sent.clear();
    }
};

} // namespace

class TestIrcSessionState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void providerGivesOneInstanceWithoutSocket();
    void capReplies_data();
    void capReplies();
    void selfRemovingListenerKeepsTheOthers();
    void disconnectWhileIdleStillClears();

    void pingAnswer_data();
    void pingAnswer();
    void pongForms_data();
    void pongForms();

    void chunkWithTwoLinesIsLoggedOnceAndHandledInOrder();
    void malformedLinesChangeNothing_data();
    void malformedLinesChangeNothing();
    void throwingListenerDoesNotStopOthers();

    void welcomeTakesServerNick();
    void homeChannelAfterWelcome_data();
    void homeChannelAfterWelcome();
    void homeChannelJoinedOnceWithTheScreens();
    void accountTracking_data();
    void accountTracking();
    void ownModeR();
    void awayReplies();

    void nickInUseAfterRegistrationKeepsNick();

    void rolesFromServerPrefix_data();
    void rolesFromServerPrefix();
    void rolesWithoutPrefixUseFallback();

    void throttleSevenLinesAndPingBypass();
    void userLineDroppedAtCapIsTold();
    void backgroundLinesGoFirstAtCap();
    void failedWriteIsLogged_data();
    void failedWriteIsLogged();
    void privmsgChunks_data();
    void privmsgChunks();
    void noticeChunksFitAfterRelay();

    void identifySendsToConfiguredServiceAndLogsNoSecret();
    void disconnectClearsPasswordsAndReportsMetadata();
    void postSystemMessageIsNotBuffered();

private:
    // Lives as long as the test class, so log lines of earlier tests may still be in it. Tests
    // that count or scan the log call clearLog() right before the step they watch.
    TestEnv m_env;
};

// Asking the same container twice must return the same object, compared here by address. Creating
// the service must not open a connection by itself.
void TestIrcSessionState::providerGivesOneInstanceWithoutSocket()
{
    AppContainer container;
    IRCService &first = ircServiceProvider(container);
    IRCService &second = ircServiceProvider(container);
    QCOMPARE(&first, &second);
    QVERIFY(!first.isSocketOpen());
    QVERIFY(!first.isConnected());
    QVERIFY(!first.isConnectInFlight());
}

// Each row gives the server lines, the exact lines expected in answer, and the capabilities
// enabled at the end. CAP END appears once the requested capabilities have all been answered,
// since the server holds back registration until then.
void TestIrcSessionState::capReplies_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("enabled");
    const QString ls = QStringLiteral(":irc.test CAP * LS :server-time away-notify");
    const QString ack = QStringLiteral(":irc.test CAP * ACK :server-time away-notify");
    const QString req = QStringLiteral("CAP REQ :server-time away-notify");
    QTest::newRow("nothing wanted ends at once") << QStringList{QStringLiteral(":irc.test CAP * LS :foo bar=1")}
                                                 << QStringList{QStringLiteral("CAP END")} << QStringList{};
    // The request carries the names in the order of the LS line, while the enabled list is written
    // in alphabetical order because the test sorts it.
    QTest::newRow("LS then ACK") << QStringList{ls, ack} << QStringList{req, QStringLiteral("CAP END")}
                                 << QStringList{QStringLiteral("away-notify"), QStringLiteral("server-time")};
    // A refused request is asked once more cap by cap: only the refused one is lost.
    QTest::newRow("NAK retries one by one")
        << QStringList{ls, QStringLiteral(":irc.test CAP * NAK :server-time away-notify"),
                       QStringLiteral(":irc.test CAP * NAK :away-notify"), QStringLiteral(":irc.test CAP * ACK :server-time")}
        << QStringList{req, QStringLiteral("CAP REQ :server-time"), QStringLiteral("CAP REQ :away-notify"), QStringLiteral("CAP END")}
        << QStringList{QStringLiteral("server-time")};
    // With both single requests refused nothing is enabled, yet CAP END still has to go out, or
    // registration would hang.
    QTest::newRow("NAK of the retry ends")
        << QStringList{ls, QStringLiteral(":irc.test CAP * NAK :server-time away-notify"),
                       QStringLiteral(":irc.test CAP * NAK :server-time"), QStringLiteral(":irc.test CAP * NAK :away-notify")}
        << QStringList{req, QStringLiteral("CAP REQ :server-time"), QStringLiteral("CAP REQ :away-notify"), QStringLiteral("CAP END")}
        << QStringList{};
    QTest::newRow("DEL removes") << QStringList{ls, ack, QStringLiteral(":irc.test CAP * DEL :away-notify")}
                                 << QStringList{req, QStringLiteral("CAP END")} << QStringList{QStringLiteral("server-time")};
    // The server closes the negotiation before any ACK, so nothing is enabled and no CAP END is
    // sent back.
    QTest::newRow("END from the server") << QStringList{ls, QStringLiteral(":irc.test CAP * END")} << QStringList{req}
                                         << QStringList{};
    QTest::newRow("REQ from the server is acknowledged")
        << QStringList{QStringLiteral(":irc.test CAP * REQ :a b")} << QStringList{QStringLiteral("CAP ACK :a b")} << QStringList{};
    // Of the two new names only batch is requested. It is not in the enabled list because no ACK
    // follows, and no second CAP END is sent since the negotiation is already over.
    QTest::newRow("NEW asks for what we use")
        << QStringList{ls, ack, QStringLiteral(":irc.test CAP * NEW :batch unknown-cap")}
        << QStringList{req, QStringLiteral("CAP END"), QStringLiteral("CAP REQ :batch")}
        << QStringList{QStringLiteral("away-notify"), QStringLiteral("server-time")};
    QTest::newRow("lower-case subcommand") << QStringList{QStringLiteral(":irc.test CAP * ls :server-time")}
                                           << QStringList{QStringLiteral("CAP REQ :server-time")} << QStringList{};
}

// welcome() is not called here: it would empty the sent list that these rows compare from the
// first line on.
void TestIrcSessionState::capReplies()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, enabled);
    Session s;
    for (const QString &line : lines)
        s.feed(line);
    QCOMPARE(s.sent, sent);
    // Copied to a list and sorted so that the comparison does not depend on the order in which the
    // service keeps its capabilities.
    QStringList got(s.service->enabledCaps().begin(), s.service->enabledCaps().end());
    got.sort();
    QCOMPARE(got, enabled);
}

// The first notification reaches both listeners, giving 1 and 2; the first listener then removes
// itself, so the second notification adds only another 2. Removing a listener during delivery must
// not make the next one miss its turn.
void TestIrcSessionState::selfRemovingListenerKeepsTheOthers()
{
    Session s;
    QList<int> calls;
    // Shared because the lambda needs the connection before connect() has returned it. The lambda
    // keeps a copy of the pointer, and the assignment fills the object it points to before any
    // signal is emitted.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(s.service.get(), &IRCService::latencyMeasured, s.service.get(), [&calls, connection](int) {
        calls.append(1);
        QObject::disconnect(*connection);
    });
    QObject::connect(s.service.get(), &IRCService::latencyMeasured, s.service.get(), [&calls](int) { calls.append(2); });
    s.service->notifyLatency(10);
    s.service->notifyLatency(20);
    QCOMPARE(calls, (QList<int>{1, 2, 2}));
}

// The service was never started, so there is no connection to close, but the channels, the
// remembered channels and the metadata must be cleared all the same. One signal is expected per
// stored value, not per nick: color and avatar of the same nick make two.
void TestIrcSessionState::disconnectWhileIdleStillClears()
{
    VirtualClock clock;
    IRCService service(clock, Config());
    service.openConversation(QStringLiteral("#c"));
    service.rememberChannel(QStringLiteral("#c"));
    service.applyMetadataChange(QStringLiteral("ana"), QStringLiteral("color"), QStringLiteral("#fff"));
    service.applyMetadataChange(QStringLiteral("ana"), QStringLiteral("avatar"), QStringLiteral("x"));
    QSignalSpy metadata(&service, &IRCService::metadataChanged);
    service.disconnectFromServer(QStringLiteral("Goodbye"));
    QVERIFY(service.channels().isEmpty());
    QVERIFY(service.rememberedChannels().isEmpty());
    QCOMPARE(metadata.size(), 2);
    QVERIFY(service.metadata().isEmpty());
}

// The answer repeats the token after a colon whether or not the PING had one, and colons inside
// the token stay as they are. Without a token the answer is "PONG " with its trailing space.
void TestIrcSessionState::pingAnswer_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer");
    QTest::newRow("trailing token") << QStringLiteral("PING :irc.example") << QStringLiteral("PONG :irc.example");
    QTest::newRow("bare token") << QStringLiteral("PING irc.example") << QStringLiteral("PONG :irc.example");
    QTest::newRow("no token") << QStringLiteral("PING") << QStringLiteral("PONG ");
    QTest::newRow("token with colons") << QStringLiteral("PING :a:b:c") << QStringLiteral("PONG :a:b:c");
    QTest::newRow("with source") << QStringLiteral(":irc.test PING :1234") << QStringLiteral("PONG :1234");
}

void TestIrcSessionState::pingAnswer()
{
    QFETCH(QString, line);
    QFETCH(QString, answer);
    Session s;
    s.welcome();
    s.feed(line);
    QCOMPARE(s.sent, QStringList{answer});
}

// The token counts only as the last parameter of a real PONG command. A PONG that has it in the
// place of the server name, or a chat text that contains the word, must not end the measurement.
void TestIrcSessionState::pongForms_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("measured");
    QTest::newRow("bare PONG with trailing token") << QStringLiteral("PONG :tok-1") << true;
    QTest::newRow("server PONG server :token") << QStringLiteral(":irc.test PONG irc.test :tok-1") << true;
    QTest::newRow("server PONG server token") << QStringLiteral(":irc.test PONG irc.test tok-1") << true;
    QTest::newRow("tagged server PONG") << QStringLiteral("@time=2026-01-01T00:00:00.000Z :irc.test PONG irc.test :tok-1") << true;
    QTest::newRow("other token") << QStringLiteral(":irc.test PONG irc.test :tok-2") << false;
    QTest::newRow("token as server name only") << QStringLiteral(":irc.test PONG tok-1 :irc.test") << false;
    QTest::newRow("a message that mentions PONG") << QStringLiteral(":bob!b@h PRIVMSG #c :PONG tok-1") << false;
    QTest::newRow("PONG inside a text") << QStringLiteral(":bob!b@h PRIVMSG #c :hola PONG :tok-1") << false;
}

// markPingSent() notes the token and the time, and the clock then moves 37 ms, so a matching PONG
// reports 37 and clears both. Any other line must leave them in place so that the right answer can
// still be measured later.
void TestIrcSessionState::pongForms()
{
    QFETCH(QString, line);
    QFETCH(bool, measured);
    Session s;
    s.welcome();
    QSignalSpy lag(s.service.get(), &IRCService::latencyMeasured);
    s.service->markPingSent(QStringLiteral("tok-1"));
    s.clock.advance(37);
    s.feed(line);
    if (measured) {
        QCOMPARE(lag.size(), 1);
        QCOMPARE(lag.at(0).at(0).toInt(), 37);
        QVERIFY(!s.service->pingSentAt());
        QVERIFY(s.service->pingToken().isEmpty());
    } else {
        QCOMPARE(lag.size(), 0);
        QVERIFY(s.service->pingSentAt());
        QCOMPARE(s.service->pingToken(), QStringLiteral("tok-1"));
    }
}

// One read from the network may hold several lines. The log gets the raw text once, line ends
// included, while each line is handled on its own, so the answers follow in the order the lines
// came.
void TestIrcSessionState::chunkWithTwoLinesIsLoggedOnceAndHandledInOrder()
{
    Session s;
    s.welcome();
    QSignalSpy log(s.service.get(), &IRCService::connectionLog);
    QSignalSpy nick(s.service.get(), &IRCService::nickChanged);
    s.feed(QStringLiteral("PING :uno\r\nPING :dos\r\n"));
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.at(0).at(0).toString(), QStringLiteral("PING :uno\r\nPING :dos\r\n"));
    QCOMPARE(s.sent, (QStringList{QStringLiteral("PONG :uno"), QStringLiteral("PONG :dos")}));
    QCOMPARE(nick.size(), 0);
}

// Each row is cut short, misspelt or otherwise odd, and must leave nick, registration, account and
// mode table as they were. The 305 row is a valid command with an empty text.
void TestIrcSessionState::malformedLinesChangeNothing_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("only tags") << QStringLiteral("@time=2026-01-01T00:00:00Z");
    QTest::newRow("only a source") << QStringLiteral(":irc.test");
    QTest::newRow("blank") << QStringLiteral("     ");
    QTest::newRow("error without prefix") << QStringLiteral("ERROR :Closing link");
    QTest::newRow("lower-case command") << QStringLiteral(":irc.test 001x ana :hola");
    QTest::newRow("welcome word in lower case") << QStringLiteral(":bob!b@h privmsg #c :hola");
    QTest::newRow("cap without subcommand") << QStringLiteral(":irc.test CAP");
    QTest::newRow("authenticate from anyone without sasl") << QStringLiteral("AUTHENTICATE +");
    QTest::newRow("account without params") << QStringLiteral(":ana!a@h ACCOUNT");
    QTest::newRow("900 too short") << QStringLiteral(":irc.test 900 ana");
    QTest::newRow("mode too short") << QStringLiteral(":ana!a@h MODE ana");
    QTest::newRow("005 without tokens") << QStringLiteral(":irc.test 005 ana");
    // Two mode letters but only one symbol: the pairs do not match up, so the previous table has
    // to stay in use.
    QTest::newRow("bad prefix token") << QStringLiteral(":irc.test 005 ana PREFIX=(qa)~ :are supported");
    // These bytes are not valid UTF-8. fromUtf8 puts replacement characters in their place, so the
    // session sees a command that means nothing.
    QTest::newRow("invalid bytes") << QString::fromUtf8("\xff\xfe :x \xc3");
    QTest::newRow("many spaces") << QStringLiteral(":irc.test     NOTICE      *     :hola");
    QTest::newRow("trailing colon param") << QStringLiteral(":irc.test 305 ana :");
}

void TestIrcSessionState::malformedLinesChangeNothing()
{
    QFETCH(QString, line);
    Session s;
    s.welcome();
    // A copy taken before the line is fed, needed to prove that the table did not change at all.
    const IrcModeTable table = s.service->modeTable();
    s.feed(line);
    QCOMPARE(s.service->currentNick(), QStringLiteral("ana"));
    QVERIFY(s.service->isRegistered());
    QCOMPARE(s.service->accountName(), std::nullopt);
    QCOMPARE(s.service->modeTable(), table);
    QVERIFY(s.sentMatching(QStringLiteral("NICK")).isEmpty());
    // The session still answers the next line.
    s.feed(QStringLiteral("PING :sigue"));
    QCOMPARE(s.sent.last(), QStringLiteral("PONG :sigue"));
}

// Qt does not support exceptions that leave a slot called by a signal, so both listeners are
// registered with addListener() instead of connect(). The throwing one is registered first; the
// other way round the second could have run before the exception and the test would prove nothing.
void TestIrcSessionState::throwingListenerDoesNotStopOthers()
{
    Session s;
    QList<int> got;
    s.service->addListener(&IRCService::latencyMeasured, s.service.get(), [](int) { throw std::runtime_error("boom"); });
    s.service->addListener(&IRCService::latencyMeasured, s.service.get(), [&got](int ms) { got.append(ms); });
    s.service->markPingSent(QStringLiteral("t"));
    s.clock.advance(5);
    s.feed(QStringLiteral("PONG :t"));
    QCOMPARE(got, QList<int>{5});
}

// The nick in 001 wins over the one that was asked for. The change is announced once: a second 001
// with the same nick changes nothing and must stay silent.
void TestIrcSessionState::welcomeTakesServerNick()
{
    Session s(QStringLiteral("viejo"));
    QSignalSpy nick(s.service.get(), &IRCService::nickChanged);
    s.feed(QStringLiteral(":irc.test 001 nuevo :Bienvenido"));
    QVERIFY(s.service->isRegistered());
    QCOMPARE(s.service->currentNick(), QStringLiteral("nuevo"));
    QCOMPARE(nick.size(), 1);
    s.feed(QStringLiteral(":irc.test 001 nuevo :Bienvenido otra vez"));
    QCOMPARE(nick.size(), 1);
}

// The second row shows that the own nick is matched without regard to case. The third has a
// channel record made by the topic reply alone; a record that lacks the own nick is no proof of
// being inside, so the JOIN is still needed.
void TestIrcSessionState::homeChannelAfterWelcome_data()
{
    QTest::addColumn<QStringList>("before");   // lines before 001
    QTest::addColumn<bool>("dropAfterWelcome");
    QTest::addColumn<bool>("joins");
    QTest::newRow("not there yet") << QStringList() << false << true;
    QTest::newRow("own nick already listed (bouncer replay)")
        << QStringList{QStringLiteral(":ANA!a@h JOIN #parlavox")} << false << false;
    QTest::newRow("record without the own nick")
        << QStringList{QStringLiteral(":irc.test 332 ana #parlavox :tema")} << false << true;
    QTest::newRow("connection gone when the timer fires") << QStringList() << true << false;
}

// The JOIN waits 300 ms after 001: nothing may be sent at 299, and the next millisecond decides.
// By then a replay may have shown that the session is already inside, or the connection may be
// gone.
void TestIrcSessionState::homeChannelAfterWelcome()
{
    QFETCH(QStringList, before);
    QFETCH(bool, dropAfterWelcome);
    QFETCH(bool, joins);
    Session s(QStringLiteral("ana"), false);
    for (const QString &line : std::as_const(before))
        s.feed(line);
    s.welcome();
    // True right after 001 in every row, even where no JOIN follows, so do not read it as proof of
    // being in the channel.
    QVERIFY(s.service->homeChannelJoined());
    if (dropAfterWelcome)
        s.service->onConnectionLost(QStringLiteral("stream_done"));
    s.clock.advance(299);
    QVERIFY(s.sentMatching(QStringLiteral("JOIN")).isEmpty());
    s.clock.advance(1);
    QCOMPARE(s.sentMatching(QStringLiteral("JOIN")), joins ? QStringList{QStringLiteral("JOIN #parlavox")} : QStringList());
    if (joins)
        QVERIFY(s.service->channel(QStringLiteral("#parlavox")));
}

// The chat screen's first join and the session's own: one JOIN whichever asks first.
void TestIrcSessionState::homeChannelJoinedOnceWithTheScreens()
{
    Session s(QStringLiteral("ana"), false);
    s.welcome();
    s.service->joinChannel(QStringLiteral("#parlavox"));
    s.clock.advance(300);
    QCOMPARE(s.sentMatching(QStringLiteral("JOIN")), QStringList{QStringLiteral("JOIN #parlavox")});

    Session late(QStringLiteral("ana"), false);
    late.welcome();
    late.clock.advance(300);
    QCOMPARE(late.sentMatching(QStringLiteral("JOIN")), QStringList{QStringLiteral("JOIN #parlavox")});
    // Asked, not yet answered: what the screen's first join looks at.
    QVERIFY(late.service->pendingJoins().contains(QStringLiteral("#parlavox")));
}

// In a 900 reply the account name follows the nick and the full prefix. An ACCOUNT line counts
// only when its source is the own nick, in any case and with or without a user part, and a * as
// account means logged out.
void TestIrcSessionState::accountTracking_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("account");   // "" for none
    QTest::newRow("900 logs in") << QStringList{QStringLiteral(":irc.test 900 ana ana!a@h cuenta :You are now logged in")}
                                 << QStringLiteral("cuenta");
    QTest::newRow("901 logs out") << QStringList{QStringLiteral(":irc.test 900 ana ana!a@h cuenta :in"),
                                                 QStringLiteral(":irc.test 901 ana ana!a@h :You are now logged out")}
                                  << QString();
    QTest::newRow("own ACCOUNT, any case") << QStringList{QStringLiteral(":ANA!a@h ACCOUNT otra")} << QStringLiteral("otra");
    QTest::newRow("own ACCOUNT *") << QStringList{QStringLiteral(":ana!a@h ACCOUNT otra"), QStringLiteral(":ana!a@h ACCOUNT *")}
                                   << QString();
    QTest::newRow("own ACCOUNT from nick@host") << QStringList{QStringLiteral(":ana@h ACCOUNT otra")} << QStringLiteral("otra");
    QTest::newRow("someone else's ACCOUNT") << QStringList{QStringLiteral(":bob!b@h ACCOUNT bob")} << QString();
}

void TestIrcSessionState::accountTracking()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, account);
    Session s;
    s.welcome();
    for (const QString &line : lines)
        s.feed(line);
    // An empty column stands for no account, so it is turned into nullopt here; the service must
    // report a missing account and not an empty name.
    QCOMPARE(s.service->accountName(), account.isEmpty() ? std::nullopt : std::optional<QString>(account));
}

// Mode +r on the own nick counts as being identified. With no account name given by the server,
// the own nick serves as the account, and -r takes both away again. The mode i in the same change
// must not get in the way.
void TestIrcSessionState::ownModeR()
{
    Session s;
    s.welcome();
    s.feed(QStringLiteral(":ana MODE ana :+ir"));
    QVERIFY(s.service->identifiedMode());
    QCOMPARE(s.service->accountName(), std::optional<QString>(QStringLiteral("ana")));
    s.feed(QStringLiteral(":ana MODE ana :-r"));
    QVERIFY(!s.service->identifiedMode());
    QCOMPARE(s.service->accountName(), std::nullopt);
}

// 306 marks the session as away and 305 as back. Each reply emits one signal, whose first argument
// is the new state.
void TestIrcSessionState::awayReplies()
{
    Session s;
    s.welcome();
    QSignalSpy away(s.service.get(), &IRCService::awayChanged);
    s.feed(QStringLiteral(":irc.test 306 ana :You have been marked as being away: back at 10:30"));
    QCOMPARE(away.size(), 1);
    QCOMPARE(away.at(0).at(0).toBool(), true);
    // The reply text keeps its colons.
    QCOMPARE(away.at(0).at(1).value<std::optional<QString>>(),
             std::optional<QString>(QStringLiteral("You have been marked as being away: back at 10:30")));
    s.feed(QStringLiteral(":irc.test 305 ana :You are no longer marked as being away"));
    QCOMPARE(away.size(), 2);
    QCOMPARE(away.at(1).at(0).toBool(), false);
}

// Before registration a taken nick calls for another try, but afterwards the session already has a
// working one. It must send no NICK, keep the current and the last nick, and only tell the user
// with one system message that names the refused nick.
void TestIrcSessionState::nickInUseAfterRegistrationKeepsNick()
{
    Session s;
    s.welcome();
    QSignalSpy nick(s.service.get(), &IRCService::nickChanged);
    s.feed(QStringLiteral(":irc.test 433 ana pepe :Nickname is already in use"));
    QCOMPARE(s.service->currentNick(), QStringLiteral("ana"));
    QCOMPARE(s.service->lastNick(), QStringLiteral("ana"));
    QVERIFY(s.sentMatching(QStringLiteral("NICK")).isEmpty());
    QCOMPARE(nick.size(), 0);
    QCOMPARE(s.posted.size(), 1);
    QVERIFY(s.posted[0].isSystem);
    QVERIFY2(s.posted[0].message.contains(QStringLiteral("pepe")) && s.posted[0].message.contains(QStringLiteral("en uso")),
             qPrintable(s.posted[0].message));
}

// PREFIX pairs letters and symbols by position, and the role hangs on the letter. In (qaohv)!*@-+
// the letter q goes with !, so ! means owner there, while ~ is in no pair and gives no role. With
// +@ the higher role wins although + comes first.
void TestIrcSessionState::rolesFromServerPrefix_data()
{
    QTest::addColumn<QString>("isupport");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("role");
    // The role travels as an int because that column type needs no registration with Qt's type
    // system.
    const auto row = [](const char *name, const char *token, const char *prefix, IrcRole role) {
        QTest::newRow(name) << QString::fromLatin1(token) << QString::fromUtf8(prefix) << int(role);
    };
    row("full: ~ owner", "PREFIX=(qaohv)~&@%+", "~", IrcRole::Owner);
    row("full: & admin", "PREFIX=(qaohv)~&@%+", "&", IrcRole::Admin);
    row("full: @ operator", "PREFIX=(qaohv)~&@%+", "@", IrcRole::Operator);
    row("full: % halfop", "PREFIX=(qaohv)~&@%+", "%", IrcRole::Halfop);
    row("full: + voice", "PREFIX=(qaohv)~&@%+", "+", IrcRole::Voice);
    row("full: multi-prefix takes highest", "PREFIX=(qaohv)~&@%+", "+@", IrcRole::Operator);
    row("short: @ operator", "PREFIX=(ov)@+", "@", IrcRole::Operator);
    row("short: + voice", "PREFIX=(ov)@+", "+", IrcRole::Voice);
    row("short: ~ is no role there", "PREFIX=(ov)@+", "~", IrcRole::None);
    row("short: % is no role there", "PREFIX=(ov)@+", "%", IrcRole::None);
    row("other symbols for the letters", "PREFIX=(qaohv)!*@-+", "!", IrcRole::Owner);
    row("other symbols: * admin", "PREFIX=(qaohv)!*@-+", "*", IrcRole::Admin);
    row("other symbols: - halfop", "PREFIX=(qaohv)!*@-+", "-", IrcRole::Halfop);
    row("other symbols: ~ means nothing", "PREFIX=(qaohv)!*@-+", "~", IrcRole::None);
    row("no prefix", "PREFIX=(qaohv)~&@%+", "", IrcRole::None);
}

void TestIrcSessionState::rolesFromServerPrefix()
{
    QFETCH(QString, isupport);
    QFETCH(QString, prefix);
    QFETCH(int, role);
    Session s;
    // A channel known before the server's ISUPPORT reads its prefixes with it too.
    s.service->openConversation(QStringLiteral("#antes"));
    // This is a copy of the channel record, so the added user is seen by the service only after
    // store() puts it back.
    IrcChannel before = *s.service->channel(QStringLiteral("#antes"));
    before.upsertUser(QStringLiteral("bob"), std::nullopt, prefix);
    s.service->channelRegistry().store(before);
    s.feed(QStringLiteral(":irc.test 005 ana CHANTYPES=# ") + isupport + QStringLiteral(" NICKLEN=30 :are supported by this server"));
    QVERIFY(s.service->modeTable().prefixFromServer);
    s.service->openConversation(QStringLiteral("#despues"));
    IrcChannel after = *s.service->channel(QStringLiteral("#despues"));
    after.upsertUser(QStringLiteral("Bob"), std::nullopt, prefix);
    s.service->channelRegistry().store(after);
    // Asked in a different case than the user was stored with, so this also checks that nicks are
    // looked up without regard to case.
    QCOMPARE(int(s.service->channel(QStringLiteral("#antes"))->roleOf(u"BOB")), role);
    QCOMPARE(int(s.service->channel(QStringLiteral("#despues"))->roleOf(u"bob")), role);
    QCOMPARE(int(ircRoleOfPrefix(prefix, s.service->modeTable())), role);
}

// A 005 line without PREFIX must not count as the server's own table. The five usual symbols then
// keep their roles, while !, which a server may assign to owners, has none.
void TestIrcSessionState::rolesWithoutPrefixUseFallback()
{
    Session s;
    s.feed(QStringLiteral(":irc.test 005 ana CHANTYPES=# NICKLEN=30 :are supported by this server"));
    QVERIFY(!s.service->modeTable().prefixFromServer);
    s.service->openConversation(QStringLiteral("#c"));
    IrcChannel c = *s.service->channel(QStringLiteral("#c"));
    const QList<std::pair<QString, IrcRole>> cases{{QStringLiteral("~"), IrcRole::Owner},   {QStringLiteral("&"), IrcRole::Admin},
                                                   {QStringLiteral("@"), IrcRole::Operator}, {QStringLiteral("%"), IrcRole::Halfop},
                                                   {QStringLiteral("+"), IrcRole::Voice},    {QStringLiteral("!"), IrcRole::None}};
    // The symbol is added to the nick only to give each case a user of its own; the role comes
    // from the third argument.
    for (const auto &[symbol, role] : cases) {
        c.upsertUser(QStringLiteral("u") + symbol, std::nullopt, symbol);
        QCOMPARE(c.roleOf(QString(QStringLiteral("u") + symbol)), role);
    }
}

void TestIrcSessionState::throttleSevenLinesAndPingBypass()
{
    Session s;
    s.welcome();
    QList<qint64> at;
    for (int i = 0; i < 7; ++i)
        QVERIFY(s.service->trySendLine(QStringLiteral("PRIVMSG #c :linea %1").arg(i)));
    QCOMPARE(s.sent.size(), 5);
    s.service->sendRaw(QStringLiteral("PING :vivo"));
    QCOMPARE(s.sent.size(), 6);
    QCOMPARE(s.sent.last(), QStringLiteral("PING :vivo"));
    s.clock.advance(399);
    QCOMPARE(s.sent.size(), 6);
    s.clock.advance(1);
    QCOMPARE(s.sent.size(), 7);
    QCOMPARE(s.sent.last(), QStringLiteral("PRIVMSG #c :linea 5"));
    s.clock.advance(400);
    QCOMPARE(s.sent.size(), 8);
    QCOMPARE(s.sent.last(), QStringLiteral("PRIVMSG #c :linea 6"));
}

void TestIrcSessionState::userLineDroppedAtCapIsTold()
{
    Session s;
    s.welcome();
    // 5 go at once, 100 wait, the 106th pushes out the oldest waiting one.
    for (int i = 0; i < 106; ++i)
        QVERIFY(s.service->sendPrivmsgChunks(QStringLiteral("#Sala"), QStringLiteral("mensaje %1").arg(i)));
    QCOMPARE(s.sent.size(), 5);
    QCOMPARE(s.service->sendThrottle().queued(), 100);
    QCOMPARE(s.posted.size(), 1);
    const ChatMessage &told = s.posted[0];
    QVERIFY(told.isSystem);
    QCOMPARE(told.nick, QStringLiteral("System"));
    QCOMPARE(told.channel, QStringLiteral("#sala"));
    QVERIFY2(told.message.contains(QStringLiteral("No se envió")) && told.message.contains(QStringLiteral("mensaje 5")),
             qPrintable(told.message));
}

void TestIrcSessionState::backgroundLinesGoFirstAtCap()
{
    Session s;
    s.welcome();
    // Uses up the five immediate sends so that everything after this has to wait.
    for (int i = 0; i < 5; ++i)
        s.service->sendRaw(QStringLiteral("PRIVMSG #c :burst %1").arg(i));
    for (int i = 0; i < 10; ++i)
        s.service->sendRaw(QStringLiteral("WHO #c%1").arg(i), IRCService::Priority::Background);
    for (int i = 0; i < 90; ++i)
        s.service->sendRaw(QStringLiteral("PRIVMSG #c :user %1").arg(i), IRCService::Priority::User, QStringLiteral("#c"));
    QCOMPARE(s.service->sendThrottle().queued(), 100);
    // Cap reached: five more user lines push out five background lines, nobody is told.
    for (int i = 90; i < 95; ++i)
        s.service->sendRaw(QStringLiteral("PRIVMSG #c :user %1").arg(i), IRCService::Priority::User, QStringLiteral("#c"));
    QCOMPARE(s.service->sendThrottle().queued(), 100);
    QVERIFY(s.posted.isEmpty());
    // User lines leave before the background lines that are left.
    s.sent.clear();
    // One line leaves every 400 ms, so 100 steps empty the queue: 95 user lines at positions 0 to
    // 94, then the five remaining WHO lines at 95 to 99.
    s.clock.advance(400 * 100);
    QCOMPARE(s.sent.size(), 100);
    QCOMPARE(s.sent.first(), QStringLiteral("PRIVMSG #c :user 0"));
    QCOMPARE(s.sent.at(94), QStringLiteral("PRIVMSG #c :user 94"));
    QCOMPARE(s.sent.at(95), QStringLiteral("WHO #c5"));
    QCOMPARE(s.sent.at(99), QStringLiteral("WHO #c9"));
    QCOMPARE(s.sentMatching(QStringLiteral("WHO")).size(), 5);
}

// A line written at once is logged with its text, while one that waited in the queue is logged
// only as "(throttled)".
void TestIrcSessionState::failedWriteIsLogged_data()
{
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QString>("label");
    QTest::newRow("immediate write") << false << QStringLiteral("PRIVMSG #c :ahora");
    QTest::newRow("line that waited") << true << QStringLiteral("(throttled)");
}

// Built without Session because the writer has to fail on demand: the lambda reads the flag on
// each write, so registration succeeds and only the line under test fails.
void TestIrcSessionState::failedWriteIsLogged()
{
    QFETCH(bool, queued);
    QFETCH(QString, label);
    VirtualClock clock;
    Config config;
    IRCService service(clock, config);
    bool fail = false;
    service.startSessionWithoutSocket(QStringLiteral("ana"), [&fail](const QString &) { return !fail; });
    // Without this the home channel's JOIN, due 300 ms after 001, would mix with the lines being
    // counted.
    service.channelRegistry().markClosed(QStringLiteral("#parlavox"));
    service.processIncoming(QStringLiteral(":irc.test 001 ana :hola"));
    if (queued) {
        for (int i = 0; i < 5; ++i)
            service.sendRaw(QStringLiteral("PRIVMSG #c :burst %1").arg(i));
        service.sendRaw(QStringLiteral("PRIVMSG #c :ahora"));
        QCOMPARE(service.sendThrottle().queued(), 1);
        fail = true;
        m_env.clearLog();
        // The write happens only when the queue timer fires, so the caller that queued the line
        // has long been told it was accepted. The failure can show only in the log and in the
        // connection state.
        clock.advance(400);
    } else {
        fail = true;
        m_env.clearLog();
        QVERIFY(!service.trySendLine(QStringLiteral("PRIVMSG #c :ahora")));
    }
    QCOMPARE(m_env.countLog(QStringLiteral("Error enviando comando \"") + label + QStringLiteral("\"")), 1);
    // A write that fails on an apparently open connection ends it.
    QVERIFY(!service.isConnected());
}

// With 388 bytes a line, 1200 letters split into 388 + 388 + 388 + 36. The suffix takes 13 bytes
// from the first line, giving 375 + 388 + 388 + 49, again four lines. A tag in front does not
// count against the 512 bytes.
void TestIrcSessionState::privmsgChunks_data()
{
    QTest::addColumn<bool>("messageTags");
    QTest::addColumn<QString>("replyId");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");   // -1: more than three

    // 512 - CR LF - the relay bound (110) - "PRIVMSG #x :" leaves 388 bytes a line.
    const QString ascii(1200, u'a');
    QString spanish;
    // Grows until the text has at least 1500 bytes, which is more than three lines of 388 can
    // hold. Letters of two bytes and an emoji of four make cuts likely to meet a character that
    // must not be split.
    while (spanish.toUtf8().size() < 1500)
        spanish += QStringLiteral("¿qué tal, niño? 🙂 ");
    QTest::newRow("long ascii, no reply") << false << QString() << ascii << 4;
    QTest::newRow("reply with message tags: the tag on every line") << true << QStringLiteral("ab;c") << ascii << 4;
    QTest::newRow("reply without message tags: the suffix on the first line") << false << QStringLiteral("ab;c") << ascii << 4;
    QTest::newRow("multi-byte text") << false << QString() << spanish << -1;
    QTest::newRow("short with line breaks") << false << QString() << QStringLiteral("uno\r\ndos\nfin") << 1;
    QTest::newRow("only blanks and line breaks") << false << QStringLiteral("r1") << QStringLiteral("  \r\n \n ") << 0;
}

// Strips the reply mark and the command from every sent line and joins the rest, which must give
// back the text. This catches lost blanks, split characters and a suffix in the wrong place,
// whatever the cutting points are.
void TestIrcSessionState::privmsgChunks()
{
    QFETCH(bool, messageTags);
    QFETCH(QString, replyId);
    QFETCH(QString, text);
    QFETCH(int, lines);
    Session s;
    if (messageTags) {
        // The capability has to be acknowledged before the text is sent, and before welcome(),
        // which also removes the CAP lines from the list.
        s.feed(QStringLiteral(":irc.test CAP * LS :message-tags"));
        s.feed(QStringLiteral(":irc.test CAP * ACK :message-tags"));
    }
    s.welcome();
    QCOMPARE(s.service->messageTagsEnabled(), messageTags);
    QCOMPARE(s.service->sendPrivmsgChunks(QStringLiteral("#x"), text, replyId), lines != 0);
    // Time for ten lines beyond the first five, so a text that needs more than the immediate sends
    // is complete before it is counted.
    s.clock.advance(400 * 10);
    if (lines >= 0)
        QCOMPARE(s.sent.size(), lines);
    else
        QVERIFY(s.sent.size() > 3);

    // A semicolon separates tags, so the one in the id ab;c has to be sent escaped as \: or the id
    // would end at ab. The suffix is plain text and keeps it.
    const QString tagPrefix = QStringLiteral("@+draft/reply-msgid=ab\\:c ");
    const QString suffix = QStringLiteral(" [reply:ab;c]");
    // The own prefix is not known yet, so the relay bound of the network counts.
    const int relayBound = 1 + 30 + 1 + 12 + 1 + 64 + 1;
    QString rebuilt;
    for (int i = 0; i < s.sent.size(); ++i) {
        QString line = s.sent[i];
        if (messageTags && !replyId.isEmpty()) {
            QVERIFY2(line.startsWith(tagPrefix), qPrintable(line));
            line = line.mid(tagPrefix.size());
        }
        QVERIFY2(line.startsWith(QStringLiteral("PRIVMSG #x :")), qPrintable(line));
        QVERIFY2(relayBound + line.toUtf8().size() + 2 <= 512, qPrintable(QString::number(line.toUtf8().size())));
        // "PRIVMSG #x :" is 12 characters long.
        QString body = line.mid(12);
        const bool suffixed = body.endsWith(suffix);
        QCOMPARE(suffixed, !messageTags && !replyId.isEmpty() && i == 0);
        if (suffixed)
            body.chop(suffix.size());
        rebuilt += body;
    }
    if (lines != 0) {
        QString expected = text;
        // Each line break is sent as the character U+E000, since a real one would end the IRC
        // line. CR LF is replaced first; starting with LF would leave the CR behind and break the
        // comparison.
        expected.replace(QStringLiteral("\r\n"), QString(QChar(0xE000))).replace(u'\n', QChar(0xE000));
        QCOMPARE(rebuilt, expected);
    }
}

// The own JOIN reveals a prefix of 33 bytes, so with colon, space and CR LF a line may have 512 -
// 37 = 475 bytes. With an unknown prefix it would be 400. The target is given with blanks around
// it and must be sent trimmed.
void TestIrcSessionState::noticeChunksFitAfterRelay()
{
    Session s;
    s.welcome();
    // The server showed our full prefix: its exact length counts from now on.
    const QString own = QStringLiteral("ana!~ana@cloak-1234.parlavox.test");
    s.feed(QStringLiteral(":") + own + QStringLiteral(" JOIN #x"));
    // Drops whatever the JOIN made the session send, so that only notices are left to compare.
    s.sent.clear();
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("ñ%1 ").arg(i);
    s.service->sendNoticeChunks(QStringLiteral(" bob "), text);
    s.clock.advance(400 * 10);
    QVERIFY(s.sent.size() >= 2);
    QString rebuilt;
    for (const QString &line : std::as_const(s.sent)) {
        QVERIFY2(line.startsWith(QStringLiteral("NOTICE bob :")), qPrintable(line));
        QVERIFY(1 + own.toUtf8().size() + 1 + line.toUtf8().size() + 2 <= 512);
        rebuilt += line.mid(12);
    }
    QCOMPARE(rebuilt, text);
    // The longest line uses the room it has: not cut short by the unknown-prefix bound.
    int longest = 0;
    for (const QString &line : std::as_const(s.sent))
        longest = qMax(longest, int(line.toUtf8().size()));
    // Asks for a line of at least 468 bytes. The small slack allows for a cut placed a little
    // early, but a line held to 400 bytes would fail.
    QVERIFY2(1 + own.toUtf8().size() + 1 + longest + 2 > 512 - 8, qPrintable(QString::number(longest)));
}

// The password is trimmed and goes to the service nick that Session put in the configuration. It
// is then searched for in both logs by its first part, so a partly masked password would be
// noticed too.
void TestIrcSessionState::identifySendsToConfiguredServiceAndLogsNoSecret()
{
    Session s;
    s.welcome();
    m_env.clearLog();
    QStringList connectionLog;
    QObject::connect(s.service.get(), &IRCService::connectionLog, s.service.get(),
                     [&connectionLog](const QString &l) { connectionLog.append(l); });
    s.service->identifyNick(QStringLiteral("  s3creta-Larga  "));
    QCOMPARE(s.sent, QStringList{QStringLiteral("PRIVMSG NickServ :identify s3creta-Larga")});
    QVERIFY(s.service->hasIdentifyPassword());
    // An echo of our own line through the connection log stays masked too.
    s.feed(QStringLiteral(":ana!a@h PRIVMSG NickServ :identify s3creta-Larga"));
    // An empty log would let the loop below pass without checking anything, hence this check and
    // the one on the second log.
    QVERIFY(!connectionLog.isEmpty());
    for (const QString &l : std::as_const(connectionLog))
        QVERIFY2(!l.contains(QStringLiteral("s3creta")), qPrintable(l));
    QVERIFY(!m_env.logLines().isEmpty());
    for (const QString &l : m_env.logLines())
        QVERIFY2(!l.contains(QStringLiteral("s3creta")), qPrintable(l));
}

// Leaving on purpose sends QUIT, forgets both passwords and empties channels and metadata, with
// one signal for bob's only value. The disconnected signal must not fire, and closedByUser() is
// what tells this end from a lost connection.
void TestIrcSessionState::disconnectClearsPasswordsAndReportsMetadata()
{
    Session s;
    s.service->setSaslPassword(QStringLiteral("sasl-clave"));
    s.welcome();
    s.service->identifyNick(QStringLiteral("nick-clave"));
    s.service->applyMetadataChange(QStringLiteral("bob"), QStringLiteral("avatar"), QStringLiteral("x"));
    s.service->openConversation(QStringLiteral("#c"));
    s.service->rememberChannel(QStringLiteral("#c"));
    QSignalSpy metadata(s.service.get(), &IRCService::metadataChanged);
    QSignalSpy lost(s.service.get(), &IRCService::disconnected);
    s.sent.clear();
    s.service->disconnectFromServer(QStringLiteral("Goodbye"));
    QCOMPARE(s.sent, QStringList{QStringLiteral("QUIT :Goodbye")});
    QVERIFY(!s.service->hasSaslPassword());
    QVERIFY(!s.service->hasIdentifyPassword());
    QVERIFY(!s.service->isConnected());
    QVERIFY(!s.service->isRegistered());
    QVERIFY(s.service->channels().isEmpty());
    QVERIFY(s.service->rememberedChannels().isEmpty());
    QCOMPARE(metadata.size(), 1);
    QCOMPARE(metadata.at(0).at(0).toString(), QStringLiteral("bob"));
    QCOMPARE(lost.size(), 0);
    QVERIFY(s.service->closedByUser());
}

// A system message is emitted to listeners but must not enter the channel's own message list, even
// though the conversation is open.
void TestIrcSessionState::postSystemMessageIsNotBuffered()
{
    Session s;
    s.service->openConversation(QStringLiteral("#c"));
    s.service->postSystemMessage(QStringLiteral("#c"), QStringLiteral("aviso"));
    QCOMPARE(s.posted.size(), 1);
    QCOMPARE(s.posted[0].nick, QStringLiteral("System"));
    QVERIFY(s.posted[0].isSystem);
    QCOMPARE(s.posted[0].message, QStringLiteral("aviso"));
    QVERIFY(s.service->channel(QStringLiteral("#c"))->messages.isEmpty());
}

// Builds a main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestIrcSessionState)
#include "test_irc_session_state.moc"

// Channel games between two sessions on the local test network: the tags
// travel over the real server while the engines run in virtual time.

#include "core/Clock.h"
#include "games/GameSessionService.h"
#include "games/TriviaGame.h"
#include "games/Werewolf.h"
#include "games/handlers/WerewolfChannelHandler.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"

#include "SpinWait.h"
#include "TestEnv.h"
#include "TestNet.h"
#include "TestNetSession.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

// Two full sessions, A and B, and a bare raw client share one server. The sessions run on a
// SystemClock, so the tests wait for network effects with spinUntil, while the game code gets a
// VirtualClock that the tests step with advance(). A timeout of 41 s therefore costs no real time,
// and a slow server does not move a game deadline.
class GamesTestnetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void triviaAndHostRulesBetweenTwoClients();
    void werewolfWelcomeAndCommandReachAnotherClient();

private:
    TestEnv m_env;
};

void GamesTestnetTest::triviaAndHostRulesBetweenTwoClients()
{
    const TestNet net = TestNet::load();
    // QSKIP leaves the test function at once, so a machine without a test network reports a skip
    // with the reason instead of a failure.
    if (!net.valid())
        QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + net.error));
    const QString suffix = TestNet::runSuffix();
    const QString channel = QStringLiteral("#juegos") + suffix;
    const QString plain = QStringLiteral("#charla") + suffix;
    SystemClock sessionClock;
    VirtualClock clock(QDateTime::currentMSecsSinceEpoch());
    std::unique_ptr<IRCService> a;
    std::unique_ptr<RawIrcClient> raw;
    // The raw client asks for message-tags because it later sends its game state as a client tag
    // on a TAGMSG.
    const QString error = startSessionWithPeer(net, sessionClock, a, raw, QStringLiteral("ga") + suffix,
                                               QStringLiteral("gr") + suffix, {QStringLiteral("message-tags")}, channel);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto b = std::make_unique<IRCService>(sessionClock, net.sessionConfig());
    b->channelRegistry().markClosed(QStringLiteral("#parlavox"));
    QVERIFY(QCoro::waitFor(b->connect(net.host, QStringLiteral("gb") + suffix, net.tlsPort, true)).ok);
    QVERIFY(spinUntil([&] { return b->isRegistered(); }));
    b->joinChannel(channel);
    QVERIFY(spinUntil([&] { return b->isChannelJoined(normalizeChannelName(channel)); }));
    // B's own join does not tell when A has processed it, so A's user list is awaited as well
    // before any game starts.
    QVERIFY(spinUntil([&] { return a->channel(normalizeChannelName(channel))->hasUser(b->currentNick()); }));

    // Both services share one virtual clock, so one advance() moves host and viewer together. They
    // are declared after the sessions and so are destroyed first, while the pointers and nick
    // lambdas they were given are still valid.
    GameSessionService ga(clock), gb(clock);
    ga.attach(a.get(), [&] { return a->currentNick(); });
    gb.attach(b.get(), [&] { return b->currentNick(); });

    // Trivia: B's right answer reaches A's engine and wins the round.
    QVERIFY(ga.startTrivia(channel, 2));
    QVERIFY(spinUntil([&] { return gb.visibleGame(channel).has_value(); }));
    // A copy is kept because later states replace the visible game, and the id in it is needed
    // again for the takeover check.
    const GameRecord seen = *gb.visibleGame(channel);
    QCOMPARE(seen.host, a->currentNick());
    const QString question = seen.state.value(QStringLiteral("q")).toString();
    // The test finds the right answer by looking up the question text from the received state in
    // the bank, then sends that entry's index as "i".
    const auto q = std::find_if(triviaQuestionBank().begin(), triviaQuestionBank().end(),
                                [&](const TriviaQuestion &t) { return t.text == question; });
    QVERIFY(q != triviaQuestionBank().end());
    gb.sendAction(channel, {{QStringLiteral("a"), QStringLiteral("ans")}, {QStringLiteral("i"), q->correct}});
    // The result is read from B's view, so it proves the whole round trip: B's action reaches A, A
    // settles the round, and A's new state comes back. The virtual clock stands still meanwhile,
    // so no deadline can end the round instead.
    QVERIFY(spinUntil([&] {
        const auto r = gb.visibleGame(channel);
        return r && r->state.value(QStringLiteral("res")).toObject().value(QStringLiteral("w")).toString() == b->currentNick();
    }));

    // A raw client's state under A's id is ignored; a new id replaces it.
    auto rawState = [&](const QString &id) {
        // The payload claims "x" as host, yet the test later expects the raw client's nick, so the
        // host has to come from the sender of the message and not from "h".
        const QJsonObject d{{QStringLiteral("id"), id}, {QStringLiteral("h"), QStringLiteral("x")},
                            {QStringLiteral("k"), QStringLiteral("dice")},
                            {QStringLiteral("st"), QJsonObject{{QStringLiteral("vals"), QJsonArray{1}}, {QStringLiteral("end"), true}}}};
        raw->send(QStringLiteral("@+data=") + gameDataValue(QStringLiteral("g"), d) + QStringLiteral(" TAGMSG ") + channel);
    };
    // The flag latches on every change signal. A takeover that lasted only until the next state
    // would slip past a check of the final state alone.
    bool hijacked = false;
    connect(&gb, &GameSessionService::changed, this, [&] {
        const auto r = gb.visibleGame(channel);
        hijacked = hijacked || (r && r->id == seen.id && r->host.compare(a->currentNick(), Qt::CaseInsensitive) != 0);
    });
    // The order matters: both states leave on one connection, so once "zz0001" is visible the one
    // under A's id has been handled too, and a hijacked flag still false means it was refused.
    rawState(seen.id);
    rawState(QStringLiteral("zz0001"));
    QVERIFY(spinUntil([&] { return gb.visibleGame(channel)->id == u"zz0001"; }));
    QVERIFY(!hijacked);
    QCOMPARE(gb.visibleGame(channel)->host.toLower(), raw ? (QStringLiteral("gr") + suffix).toLower() : QString());

    ga.stopHostedGame(channel);
    // Comparing the two views' ids avoids guessing A's: the wait ends when B again shows the same
    // game as A.
    QVERIFY(spinUntil([&] { return gb.visibleGame(channel)->id == ga.visibleGame(channel)->id; }));

    // Hosting in a plain channel: A joined first and holds op, B does not.
    a->joinChannel(plain);
    QVERIFY(spinUntil([&] { return a->isChannelJoined(normalizeChannelName(plain)); }));
    b->joinChannel(plain);
    QVERIFY(spinUntil([&] { return b->isChannelJoined(normalizeChannelName(plain)); }));
    // A join can be confirmed before the names list with the prefixes is processed, and the right
    // to host depends on "@", so the prefix is awaited first.
    QVERIFY(spinUntil([&] { return a->channel(normalizeChannelName(plain))->prefixOf(a->currentNick()).value_or(QString()) == u"@"; }));
    QVERIFY(!gb.canHostIn(plain));
    QVERIFY(!gb.startHangman(plain));
    QVERIFY(ga.canHostIn(plain));
    QVERIFY(ga.startHangman(plain, QStringLiteral("canal")));
    QVERIFY(spinUntil([&] { return gb.isGameRunning(plain); }));
    // Nine seconds of silence are well below the 40 s after which a viewer gives a game up, so B
    // must still count it as running.
    clock.advance(9'000);
    QVERIFY(gb.isGameRunning(plain));
    ga.stopHostedGame(plain);
    QVERIFY(spinUntil([&] { return gb.visibleGame(plain)->finished(); }));

    // Abandoned: A starts and then goes silent (disconnects).
    QVERIFY(ga.startHangman(channel, QStringLiteral("radio")));
    QVERIFY(spinUntil([&] { return gb.visibleGame(channel)->kind == u"hang"; }));
    // With A offline nothing refreshes B's copy. 41 s is just over the 40 s limit, so B drops the
    // game, while A, as its host, keeps its own record on the same clock.
    a->disconnectFromServer();
    clock.advance(41'000);
    QVERIFY(!gb.visibleGame(channel));
    QVERIFY(ga.visibleGame(channel));
}

void GamesTestnetTest::werewolfWelcomeAndCommandReachAnotherClient()
{
    const TestNet net = TestNet::load();
    if (!net.valid())
        QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + net.error));
    const QString suffix = TestNet::runSuffix();
    SystemClock sessionClock;
    VirtualClock clock(QDateTime::currentMSecsSinceEpoch());
    QWidget screen;
    new OverlayHost(&screen, clock, &screen);
    screen.resize(800, 600);
    screen.show();
    std::unique_ptr<IRCService> a;
    std::unique_ptr<RawIrcClient> raw;
    int joinedSignals = 0;
    const QString error = startSessionWithPeer(net, sessionClock, a, raw, QStringLiteral("wa") + suffix,
                                               QStringLiteral("wr") + suffix, {}, QStringLiteral("#charla") + suffix);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto *helpers = new WerewolfHelpers(*a, clock, QUrl(QStringLiteral("https://www.parlavox.net/werewolf-irc-es")), &screen);
    helpers->screen = [&screen] { return &screen; };
    connect(&WerewolfChannelHandler::of(*a), &WerewolfChannelHandler::werewolfChannelJoined, this, [&] { ++joinedSignals; });
    raw->send(QStringLiteral("JOIN #werewolf"));
    // Numeric 366 ends the names list, so the raw client is surely in the channel before A sends
    // anything there. A message sent earlier would not reach it.
    QVERIFY(!raw->waitFor(QRegularExpression(QStringLiteral(" 366 \\S+ #werewolf "))).isEmpty());
    a->joinChannel(QStringLiteral("#werewolf"));
    QVERIFY(spinUntil([&] { return joinedSignals == 1; }));
    // The dialog is searched anew on each call because it does not exist until the delay has run
    // out.
    auto welcome = [&] { return screen.findChild<QDialog *>(QStringLiteral("werewolfWelcome")); };
    // The two steps pin the exact edge: nothing at one millisecond before the delay, the dialog at
    // the delay itself.
    clock.advance(WerewolfHelpers::welcomeDelayMs - 1);
    QVERIFY(!welcome());
    clock.advance(1);
    QVERIFY(welcome());

    // "Mi rol" while #charla is the other conversation: B sees it in #werewolf.
    helpers->sendWerewolfCommand(screen, QStringLiteral("whatami"));
    // The nick is escaped because IRC nicks may hold characters such as [ or | that mean something
    // in a pattern. The anchors demand the whole line, so the text must be exactly the command
    // with its leading dot, which the caller did not pass.
    const QString seen = raw->waitFor(QRegularExpression(QStringLiteral("^:%1!\\S+ PRIVMSG #werewolf :\\.whatami$")
                                                             .arg(QRegularExpression::escape(a->currentNick())),
                                                         QRegularExpression::CaseInsensitiveOption));
    QVERIFY2(!seen.isEmpty(), "the other client saw .whatami");
    a->partChannel(QStringLiteral("#werewolf"));
}

// QTEST_MAIN supplies the application object that the widgets of the werewolf test need.
QTEST_MAIN(GamesTestnetTest)
#include "test_games_testnet.moc"

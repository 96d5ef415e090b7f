// The game records and engines on a virtual clock, with the wire captured:
// the host rule, the 40 s visibility, trivia rounds and hangman guesses.

#include "core/Clock.h"
#include "core/Log.h"
#include "games/GameSessionService.h"
#include "games/HangmanGame.h"
#include "games/TriviaGame.h"
#include "irc/IrcMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {
// One client: its service plus what it sent.
struct Client {
    // Wires the service to callbacks instead of a connection, so a test decides what reaches whom.
    // The given prefix is answered for any channel; without one the client has no rank anywhere.
    explicit Client(VirtualClock &clock, QString nick, std::optional<QString> prefix = std::nullopt)
        : service(clock), nick(std::move(nick))
    {
        // The first two callbacks capture this, so a Client has to stay where it was built. They
        // use the member nick: the parameter of the same name has been moved from by now.
        service.attachTransport([this](const QString &target, const QString &data) { sent.append({target, data}); },
                                [this] { return this->nick; },
                                [prefix](const QString &) { return prefix; });
    }
    // The last "d" of the given kind ("g" or "ga").
    QJsonObject lastPayload(const QString &pv) const
    {
        // Searches from the newest line back, so lines of another kind sent afterwards do not hide
        // the one wanted.
        for (auto it = sent.crbegin(); it != sent.crend(); ++it) {
            const QJsonObject data = QJsonDocument::fromJson(it->second.toUtf8()).object();
            if (data.value(QStringLiteral("pv")).toString() == pv)
                return data.value(QStringLiteral("d")).toObject();
        }
        // An empty object when nothing of that kind was sent; reading a field from it then gives
        // an empty value and the caller's comparison fails.
        return {};
    }
    GameSessionService service;
    QString nick;
    // Target and data in sending order. Entries stay in the list once added, so the positions that
    // tests keep for relay remain valid.
    QList<std::pair<QString, QString>> sent;
};

// Everything `from` sent since `start`, delivered to `to` as the server would.
void relay(Client &from, Client &to, const QString &channel, qsizetype &start)
{
    // The caller's position is moved to the end of the list, so the next call delivers only what
    // came later. Each direction between two clients needs a position of its own.
    for (; start < from.sent.size(); ++start) {
        const QJsonObject data = QJsonDocument::fromJson(from.sent.at(start).second.toUtf8()).object();
        // A sent line wraps its content: "pv" gives the kind and "d" the object. The receiver gets
        // the object alone, under a tag chosen by the kind, "g" for game states and the other tag
        // for actions.
        const QString json = QString::fromUtf8(QJsonDocument(data.value(QStringLiteral("d")).toObject()).toJson(QJsonDocument::Compact));
        const QString tag = data.value(QStringLiteral("pv")).toString() == u"g" ? QStringLiteral("+parlavox/game")
                                                                                : QStringLiteral("+parlavox/gact");
        to.service.onClientTags(channel, from.nick, {{tag, json}});
    }
}

// A small trivia record as it arrives from the wire. It names no host, so the service has to take
// the sender's nick for that.
QString stateJson(const QString &id, const QJsonObject &st = {{QStringLiteral("round"), 1}})
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                                       {QStringLiteral("k"), QStringLiteral("trivia")},
                                                       {QStringLiteral("st"), st}})
                                 .toJson(QJsonDocument::Compact));
}
} // namespace

class GamesSessionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void onlyTheHostUpdatesItsGame();
    void badPayloadsAreDroppedWithALogLine_data();
    void badPayloadsAreDroppedWithALogLine();
    void viewersHideAnAbandonedGame();
    void hostingNeedsTheNameOrAnOperatorPrefix_data();
    void hostingNeedsTheNameOrAnOperatorPrefix();
    void triviaFirstRightAnswerWins();
    void triviaNobodyRightThenPodium();
    void triviaCountIsLimited_data();
    void triviaCountIsLimited();
    void hangmanGuesses_data();
    void hangmanGuesses();
    void hangmanSixthMissLoses();
    void hangmanInactivityEnds();
    void diceAreLimitedAndStopNeedsHosting();
    void largestTriviaStateFitsTheTagLimit();
};

void GamesSessionsTest::onlyTheHostUpdatesItsGame()
{
    VirtualClock clock;
    GameSessionService s(clock);
    // Sent to "#Juegos" and looked up as "#juegos": channel names are matched without regard to
    // case.
    s.onClientTags(QStringLiteral("#Juegos"), QStringLiteral("ana"), {{QStringLiteral("+parlavox/game"), stateJson(QStringLiteral("abc123"))}});
    QCOMPARE(s.visibleGame(QStringLiteral("#juegos"))->host, QStringLiteral("ana"));
    // A raw client under ana's id is ignored; ana in another case is not.
    s.onClientTags(QStringLiteral("#juegos"), QStringLiteral("eve"),
                   {{QStringLiteral("+parlavox/game"), stateJson(QStringLiteral("abc123"), {{QStringLiteral("round"), 9}})}});
    QCOMPARE(s.visibleGame(QStringLiteral("#juegos"))->state.value(QStringLiteral("round")).toInt(), 1);
    s.onClientTags(QStringLiteral("#juegos"), QStringLiteral("ANA"),
                   {{QStringLiteral("+parlavox/game"), stateJson(QStringLiteral("abc123"), {{QStringLiteral("round"), 2}})}});
    QCOMPARE(s.visibleGame(QStringLiteral("#juegos"))->state.value(QStringLiteral("round")).toInt(), 2);
    // A new id from anybody replaces it.
    s.onClientTags(QStringLiteral("#juegos"), QStringLiteral("eve"), {{QStringLiteral("+parlavox/game"), stateJson(QStringLiteral("zzz999"))}});
    QCOMPARE(s.visibleGame(QStringLiteral("#juegos"))->host, QStringLiteral("eve"));
}

void GamesSessionsTest::badPayloadsAreDroppedWithALogLine_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("not json") << QStringLiteral("{nope");
    QTest::newRow("array") << QStringLiteral("[1,2]");
    QTest::newRow("no id") << QStringLiteral(R"({"k":"trivia","st":{}})");
    QTest::newRow("st not object") << QStringLiteral(R"({"id":"a","k":"trivia","st":3})");
}

void GamesSessionsTest::badPayloadsAreDroppedWithALogLine()
{
    QFETCH(QString, json);
    VirtualClock clock;
    GameSessionService s(clock);
    int changes = 0;
    connect(&s, &GameSessionService::changed, this, [&] { ++changes; });
    QStringList lines;
    // No check stands between adding and removing the observer. A failing QVERIFY returns at once
    // and would leave an observer behind that writes to a list which no longer exists.
    const int observer = Log::addObserver([&](const QString &line) { lines << line; });
    s.onClientTags(QStringLiteral("#juegos"), QStringLiteral("eve"), {{QStringLiteral("+parlavox/game"), json}});
    Log::removeObserver(observer);
    QVERIFY(!s.visibleGame(QStringLiteral("#juegos")));
    // A rejected payload must not emit changed, so listeners are not woken for a game that does
    // not exist.
    QCOMPARE(changes, 0);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().contains(u"eve"));
}

void GamesSessionsTest::viewersHideAnAbandonedGame()
{
    VirtualClock clock;
    Client a(clock, QStringLiteral("ana"));
    Client b(clock, QStringLiteral("beto"));
    const QString ch = QStringLiteral("#juegos");
    QVERIFY(a.service.startTrivia(ch, 3));
    qsizetype sent = 0;
    relay(a, b, ch, sent);
    QVERIFY(b.service.visibleGame(ch));
    // A drops off the network: B stops hearing it.
    clock.advance(41'000);
    // 41 s without a line is past the 40 s a viewer waits. Nothing ana published meanwhile was
    // relayed, and her own view below does not depend on hearing herself.
    QVERIFY(!b.service.visibleGame(ch));
    QVERIFY(a.service.visibleGame(ch));
    QVERIFY(a.service.isHosting(ch));
}

void GamesSessionsTest::hostingNeedsTheNameOrAnOperatorPrefix_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("allowed");
    // In the first three rows the name alone is enough, in any case and with other text around the
    // matching part.
    QTest::newRow("juego any case") << QStringLiteral("#MisJUEGOS") << QString() << true;
    QTest::newRow("games") << QStringLiteral("#games-es") << QString() << true;
    QTest::newRow("trivial") << QStringLiteral("#trivial") << QString() << true;
    QTest::newRow("plain") << QStringLiteral("#charla") << QString() << false;
    // Elsewhere the prefix decides: voice is too little, half-operator and the ranks above it will
    // do.
    QTest::newRow("voice") << QStringLiteral("#charla") << QStringLiteral("+") << false;
    QTest::newRow("op") << QStringLiteral("#charla") << QStringLiteral("@") << true;
    QTest::newRow("halfop") << QStringLiteral("#charla") << QStringLiteral("%") << true;
    QTest::newRow("owner") << QStringLiteral("#charla") << QStringLiteral("~") << true;
    QTest::newRow("admin") << QStringLiteral("#charla") << QStringLiteral("&") << true;
    // Without the "#" this is a private conversation, so neither the matching name nor the
    // operator prefix helps.
    QTest::newRow("query") << QStringLiteral("juegos") << QStringLiteral("@") << false;
}

void GamesSessionsTest::hostingNeedsTheNameOrAnOperatorPrefix()
{
    QFETCH(QString, channel);
    QFETCH(QString, prefix);
    QFETCH(bool, allowed);
    VirtualClock clock;
    Client a(clock, QStringLiteral("ana"), prefix.isEmpty() ? std::nullopt : std::optional<QString>(prefix));
    QCOMPARE(a.service.canHostIn(channel), allowed);
    // Starting a game has to apply the rule itself and not count on the caller having asked
    // canHostIn first.
    QCOMPARE(a.service.startHangman(channel), allowed);
}

void GamesSessionsTest::triviaFirstRightAnswerWins()
{
    VirtualClock clock;
    Client a(clock, QStringLiteral("ana"));
    Client b(clock, QStringLiteral("beto"));
    Client c(clock, QStringLiteral("caro"));
    const QString ch = QStringLiteral("#juegos");
    QVERIFY(a.service.startTrivia(ch, 2));
    // One position for each direction: ab is what ana sent and beto has already received, and so
    // on.
    qsizetype ab = 0, ac = 0, ba = 0, ca = 0;
    relay(a, b, ch, ab);
    relay(a, c, ch, ac);
    const GameRecord seen = *b.service.visibleGame(ch);
    const QString question = seen.state.value(QStringLiteral("q")).toString();
    // The right option is looked up in the bank by the question's text. begin and end come from
    // separate calls, so this relies on the bank being returned by reference.
    const auto it = std::find_if(triviaQuestionBank().begin(), triviaQuestionBank().end(),
                                 [&](const TriviaQuestion &q) { return q.text == question; });
    QVERIFY(it != triviaQuestionBank().end());
    const int right = it->correct;
    // The next option, wrapping round: 1 gives 2 and 3 gives 0, so it is a valid index and differs
    // from the right one.
    const int wrong = (right + 1) % 4;
    // C answers wrong then right: the wrong one used its attempt.
    c.service.sendAction(ch, {{QStringLiteral("a"), QStringLiteral("ans")}, {QStringLiteral("i"), wrong}});
    // The client marks its own attempt when it sends, before the host has heard of it.
    QVERIFY(c.service.hasAnswered(*c.service.visibleGame(ch)));
    c.service.sendAction(ch, {{QStringLiteral("a"), QStringLiteral("ans")}, {QStringLiteral("i"), right}});
    relay(c, a, ch, ca);
    // Both of caro's actions have been offered to the host by now. Had the right one counted, the
    // round would already have a result.
    QVERIFY(!a.service.visibleGame(ch)->state.contains(QStringLiteral("res")));
    // B right, then A right: B was first.
    b.service.sendAction(ch, {{QStringLiteral("a"), QStringLiteral("ans")}, {QStringLiteral("i"), right}});
    // Beto's answer is delivered before ana gives hers, because the host goes by the order in
    // which answers reach it. Ana's own needs no relay, as she is the host.
    relay(b, a, ch, ba);
    a.service.sendAction(ch, {{QStringLiteral("a"), QStringLiteral("ans")}, {QStringLiteral("i"), right}});
    const QJsonObject st = a.service.visibleGame(ch)->state;
    QCOMPARE(st.value(QStringLiteral("res")).toObject().value(QStringLiteral("w")).toString(), QStringLiteral("beto"));
    // The scores hold beto's point and nothing else: nicks without a point are not listed.
    QCOMPARE(st.value(QStringLiteral("sc")).toObject(), (QJsonObject{{QStringLiteral("beto"), 1}}));
    // 5 s later round 2, where B may answer again.
    clock.advance(5'000);
    // Brings beto both the result of round 1 and the new question, since his position stood before
    // either.
    relay(a, b, ch, ab);
    QCOMPARE(b.service.visibleGame(ch)->state.value(QStringLiteral("round")).toInt(), 2);
    // An attempt counts for one round, so the new round number clears it without any message from
    // beto.
    QVERIFY(!b.service.hasAnswered(*b.service.visibleGame(ch)));
}

void GamesSessionsTest::triviaNobodyRightThenPodium()
{
    VirtualClock clock;
    Client a(clock, QStringLiteral("ana"));
    const QString ch = QStringLiteral("#juegos");
    QVERIFY(a.service.startTrivia(ch, 1));
    // A question stays open for 20 s; with no right answer by then the host closes the round
    // itself.
    clock.advance(20'000);
    QJsonObject st = a.service.visibleGame(ch)->state;
    // isNull() is false for a key that is absent, so the winner has to be written as an explicit
    // null.
    QVERIFY(st.value(QStringLiteral("res")).toObject().value(QStringLiteral("w")).isNull());
    // The result stands for 5 s. The only round was also the last, so the final state follows
    // instead of another question.
    clock.advance(5'000);
    st = a.service.visibleGame(ch)->state;
    QVERIFY(st.value(QStringLiteral("end")).toBool());
    QVERIFY(!a.service.isHosting(ch));
    // The final state drops the question, so a viewer can't go on answering it.
    QVERIFY(!st.contains(QStringLiteral("q")));
    // Finished records never expire.
    clock.advance(120'000);
    QVERIFY(a.service.visibleGame(ch));
}

void GamesSessionsTest::triviaCountIsLimited_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("played");
    // The count is brought into the range 1 to 30 and not refused: startTrivia succeeds for both
    // rows.
    QTest::newRow("0 plays 1") << 0 << 1;
    QTest::newRow("45 plays 30") << 45 << 30;
}

void GamesSessionsTest::triviaCountIsLimited()
{
    QFETCH(int, asked);
    QFETCH(int, played);
    VirtualClock clock;
    Client a(clock, QStringLiteral("ana"));
    const QString ch = QStringLiteral("#juegos");
    QVERIFY(a.service.startTrivia(ch, asked));
    QSet<QString> questions;
    // Hosting ends with the final state, which is what stops this loop.
    while (a.service.isHosting(ch)) {
        const QJsonObject st = a.service.visibleGame(ch)->state;
        if (st.contains(QStringLiteral("q")))
            questions.insert(st.value(QStringLiteral("q")).toString());
        QCOMPARE(st.value(QStringLiteral("rounds")).toInt(), played);
        // 20 s for the question and 5 s for its result, so each step lands on the start of the
        // next round.
        clock.advance(25'000);
    }
    // The set drops duplicates, so an equal size shows both that the right number was played and
    // that no question came twice.
    QCOMPARE(questions.size(), played);
}

void GamesSessionsTest::hangmanGuesses_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("guesses");
    QTest::addColumn<QString>("masked");
    QTest::addColumn<int>("lives");
    QTest::addColumn<QString>("result");
    // The accent is dropped before comparing: Á uncovers both places of the a in canal, and all 6
    // lives remain.
    QTest::newRow("Á counts as a") << QStringLiteral("canal") << QStringList{QStringLiteral("Á")} << QStringLiteral("_A_A_") << 6 << QString();
    // Six different letters uncover the seven of montaña, since the a fills two places. Ñ is
    // accepted as a guess and keeps its tilde in the word shown.
    QTest::newRow("Ñ solves montaña") << QStringLiteral("montaña")
                                      << QStringList{QStringLiteral("m"), QStringLiteral("o"), QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("Ñ")}
                                      << QStringLiteral("MONTAÑA") << 6 << QStringLiteral("win");
    // Neither character is accepted as a guess, so neither costs a life: 6 remain.
    QTest::newRow("ç and 3 refused") << QStringLiteral("canal") << QStringList{QStringLiteral("ç"), QStringLiteral("3")} << QStringLiteral("_____") << 6 << QString();
    QTest::newRow("wrong word costs one") << QStringLiteral("canal") << QStringList{QStringLiteral("radio")} << QStringLiteral("_____") << 5 << QString();
    // The first z is a miss and takes one of the 6 lives; the second changes nothing, leaving 5.
    QTest::newRow("repeat costs nothing") << QStringLiteral("canal") << QStringList{QStringLiteral("z"), QStringLiteral("z")} << QStringLiteral("_____") << 5 << QString();
    // Spaces are removed inside the guess as well as around it, so " ca nal " is judged as canal
    // and wins at once.
    QTest::newRow("word with spaces") << QStringLiteral("canal") << QStringList{QStringLiteral(" ca nal ")} << QStringLiteral("CANAL") << 6 << QStringLiteral("win");
}

void GamesSessionsTest::hangmanGuesses()
{
    QFETCH(QString, word);
    QFETCH(QStringList, guesses);
    QFETCH(QString, masked);
    QFETCH(int, lives);
    QFETCH(QString, result);
    VirtualClock clock;
    Client a(clock, QStringLiteral("ana"));
    Client b(clock, QStringLiteral("beto"));
    const QString ch = QStringLiteral("#juegos");
    QVERIFY(a.service.startHangman(ch, word));
    qsizetype ab = 0, ba = 0;
    relay(a, b, ch, ab);
    for (const QString &g : guesses) {
        b.service.sendAction(ch, {{QStringLiteral("a"), QStringLiteral("g")}, {QStringLiteral("c"), g}});
        // Delivered after each guess, so the host judges them one at a time in the order of the
        // row. Nothing goes back to beto, whose view stays at the opening state.
        relay(b, a, ch, ba);
    }
    const QJsonObject st = a.service.visibleGame(ch)->state;
    QCOMPARE(st.value(QStringLiteral("m")).toString(), masked);
    QCOMPARE(st.value(QStringLiteral("l")).toInt(), lives);
    // A missing "res" reads as an empty string, which equals the QString() of the rows where the
    // game is still on.
    QCOMPARE(st.value(QStringLiteral("res")).toString(), result);
    if (result == u"win")
        QCOMPARE(st.value(QStringLiteral("w")).toString(), QStringLiteral("beto"));
}

void GamesSessionsTest::hangmanSixthMissLoses()
{
    VirtualClock clock;
    Client a(clock, QStringLiteral("ana"));
    const QString ch = QStringLiteral("#juegos");
    QVERIFY(a.service.startHangman(ch, QStringLiteral("canal")));
    // None of these six is in canal; c is left out because it would be a hit. Ana hosts and
    // guesses herself, so her service judges the actions without a relay.
    for (const QString &g : QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h")})
        a.service.sendAction(ch, {{QStringLiteral("a"), QStringLiteral("g")}, {QStringLiteral("c"), g}});
    const QJsonObject st = a.service.visibleGame(ch)->state;
    QCOMPARE(st.value(QStringLiteral("res")).toString(), QStringLiteral("lose"));
    // The full word is published once the game is lost, in capitals like the masked one.
    QCOMPARE(st.value(QStringLiteral("word")).toString(), QStringLiteral("CANAL"));
    // The missed letters are kept in the order they were guessed.
    QCOMPARE(st.value(QStringLiteral("mi")).toString(), QStringLiteral("bdefgh"));
    QVERIFY(!a.service.isHosting(ch));
}

void GamesSessionsTest::hangmanInactivityEnds()
{
    VirtualClock clock;
    Client a(clock, QStringLiteral("ana"));
    const QString ch = QStringLiteral("#juegos");
    QVERIFY(a.service.startHangman(ch, QStringLiteral("canal")));
    clock.advance(200'000);
    // A repeated letter keeps the game alive without publishing.
    a.service.sendAction(ch, {{QStringLiteral("a"), QStringLiteral("g")}, {QStringLiteral("c"), QStringLiteral("z")}});
    clock.advance(200'000);
    // 400 s have passed since the start but 200 s since the guess, so the wait is counted from the
    // last action.
    QVERIFY(a.service.isHosting(ch));
    // Brings the silence after the guess to 300.001 s, just past five minutes, and the host closes
    // the game.
    clock.advance(100'001);
    const QJsonObject st = a.service.visibleGame(ch)->state;
    QCOMPARE(st.value(QStringLiteral("last")).toString(), QStringLiteral("Partida cerrada por inactividad"));
    // Closing for inactivity is recorded as a loss, not with a result of its own.
    QCOMPARE(st.value(QStringLiteral("res")).toString(), QStringLiteral("lose"));
}

void GamesSessionsTest::diceAreLimitedAndStopNeedsHosting()
{
    VirtualClock clock;
    Client a(clock, QString());
    const QString ch = QStringLiteral("#charla");
    // This client has no prefix and #charla is not a game channel, yet the roll works: dice need
    // no right to host.
    a.service.rollDice(ch, 9);
    const GameRecord dice = *a.service.visibleGame(ch);
    // Nine dice were asked for and five are rolled; the count is cut down, not refused.
    QCOMPARE(dice.state.value(QStringLiteral("vals")).toArray().size(), 5);
    for (const QJsonValue v : dice.state.value(QStringLiteral("vals")).toArray())
        QVERIFY(v.toInt() >= 1 && v.toInt() <= 6);
    QCOMPARE(a.lastPayload(QStringLiteral("g")).value(QStringLiteral("k")).toString(), QStringLiteral("dice"));
    // Stopping without a nick names "el anfitrión".
    QVERIFY(a.service.startHangman(QStringLiteral("#juegos"), QStringLiteral("canal")));
    a.service.stopHostedGame(QStringLiteral("#juegos"));
    const QJsonObject st = a.service.visibleGame(QStringLiteral("#juegos"))->state;
    QCOMPARE(st.value(QStringLiteral("last")).toString(), QStringLiteral("Partida terminada por el anfitrión"));
    // A stopped game has its own result, so it reads neither as won nor as lost.
    QCOMPARE(st.value(QStringLiteral("res")).toString(), QStringLiteral("stopped"));
}

void GamesSessionsTest::largestTriviaStateFitsTheTagLimit()
{
    // The longest question of the bank, 30 winners with 30-character nicks.
    const TriviaQuestion *longest = &triviaQuestionBank().first();
    // Sizes are compared in UTF-8 bytes and not in characters, since accented letters take two
    // bytes and the limit applies to bytes.
    for (const TriviaQuestion &q : triviaQuestionBank())
        if ((q.text + q.options.join(QString())).toUtf8().size() > (longest->text + longest->options.join(QString())).toUtf8().size())
            longest = &q;
    QJsonObject scores;
    // The padded number keeps the nicks distinct, n00 to n29, and the x's fill each to 30
    // characters. Equal nicks would overwrite each other's key and make the object smaller.
    for (int i = 0; i < 30; ++i)
        scores.insert(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')).leftJustified(30, u'x'), 30);
    // A finished game drops its question, so holding question, result, scores and end at once
    // makes this larger than the state published at the end.
    const QJsonObject st{{QStringLiteral("round"), 30}, {QStringLiteral("rounds"), 30},
                         {QStringLiteral("q"), longest->text}, {QStringLiteral("o"), QJsonArray::fromStringList(longest->options)},
                         {QStringLiteral("dl"), 1'767'225'600'000.0},
                         {QStringLiteral("res"), QJsonObject{{QStringLiteral("c"), 3}, {QStringLiteral("w"), scores.keys().first()}}},
                         {QStringLiteral("sc"), scores}, {QStringLiteral("end"), true}};
    const QString value = gameDataValue(QStringLiteral("g"), QJsonObject{{QStringLiteral("id"), QStringLiteral("zzzzzz")},
                                                                          {QStringLiteral("h"), QString(30, u'h')},
                                                                          {QStringLiteral("k"), QStringLiteral("trivia")},
                                                                          {QStringLiteral("st"), st}});
    // Measured after escaping, because a space, semicolon or backslash in the value becomes two
    // characters. The leading "@" and the closing space are counted as well.
    const QByteArray tags = (QStringLiteral("@+data=") + escapeTagValue(value) + u' ').toUtf8();
    QVERIFY2(tags.size() <= 4094, qPrintable(QString::number(tags.size())));
}

QTEST_GUILESS_MAIN(GamesSessionsTest)
#include "test_games_sessions.moc"

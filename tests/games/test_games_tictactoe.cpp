// Tic-tac-toe between two services wired back to back: whole games, turn
// order, and every malformed or foreign payload dropped with one log line.

#include "core/Log.h"
#include "games/TicTacToeService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// One side of a game without a network: what the service sends is queued in outbox and reaches the
// other side only when pump runs, so a test can look at messages in flight. The callbacks capture
// this, so a Player must stay where it was built.
struct Player {
    explicit Player(QString n) : nick(std::move(n))
    {
        // The transport gets a JSON object and the payload proper sits under "v". Only that string
        // is queued, since it is what onPayload takes. Returning true reports the message as sent.
        service.attachTransport([this](const QString &to, const QString &data) {
            outbox.append({to, QJsonDocument::fromJson(data.toUtf8()).object().value(QStringLiteral("v")).toString()});
            return true;
        });
        service.setInvitationCallback([this](const QString &sender, const QString &id) { invitations.append({sender, id}); });
    }
    QString nick;
    TicTacToeService service;
    QList<std::pair<QString, QString>> outbox; // (to, payload)
    QList<std::pair<QString, QString>> invitations;
};

// Delivers everything queued between the two until both are quiet.
void pump(Player &a, Player &b)
{
    // Handling a payload can queue a reply, hence the outer loop. Each box is emptied by exchange
    // before delivery, so a message is handed over once and the loop can end. Messages for a nick
    // other than the partner's are dropped.
    while (!a.outbox.isEmpty() || !b.outbox.isEmpty()) {
        for (auto [from, to] : {std::pair<Player *, Player *>{&a, &b}, {&b, &a}}) {
            const auto box = std::exchange(from->outbox, {});
            for (const auto &[nick, payload] : box)
                if (nick == to->nick)
                    to->service.onPayload(from->nick, payload);
        }
    }
}

// Counts every log line written while the object lives, whatever its source, so it must be created
// right before the call under test. The destructor removes the observer because its lambda points
// at this object.
struct LogCount {
    int lines = 0;
    int id = Log::addObserver([this](const QString &) { ++lines; });
    ~LogCount() { Log::removeObserver(id); }
};

// A starts a game with B and B accepts; answers the id.
QString startGame(Player &a, Player &b)
{
    // The first pump must come before reading invitations: last() needs the invitation to have
    // arrived. The dialog is reported closed before the accept, and the second pump brings the
    // accept back so that A's game is playing too.
    TicTacToeGame *g = a.service.invite(b.nick);
    pump(a, b);
    const auto [sender, id] = b.invitations.last();
    b.service.invitationClosed(sender);
    b.service.accept(sender, id);
    pump(a, b);
    return g ? g->id : QString();
}
} // namespace

// The tests drive two Player objects, or feed a payload straight into one service, and then
// compare the state that each side keeps for itself.
class GamesTicTacToeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void playsToTheEnd_data();
    void playsToTheEnd();
    void inviteeWaitsForTheFirstMove();
    void foreignAndMalformedPayloadsAreDropped_data();
    void foreignAndMalformedPayloadsAreDropped();
    void blockedAndRepeatedInvitationsOpenNothing();
    void declineAndResign();
};

// Cells count 0 to 8 row by row. A wins with 0, 1, 2 and B with 3, 4, 5. In the last row A's ninth
// move, 0, completes the column 0, 3, 6 and also fills the board, so a line must be checked before
// a draw.
void GamesTicTacToeTest::playsToTheEnd_data()
{
    QTest::addColumn<QList<int>>("moves"); // alternating A (X), B (O)
    QTest::addColumn<TttStatus>("forA");
    QTest::addColumn<TttStatus>("forB");
    QTest::newRow("A wins") << QList<int>{0, 3, 1, 4, 2} << TttStatus::won << TttStatus::lost;
    QTest::newRow("B wins") << QList<int>{0, 3, 1, 4, 8, 5} << TttStatus::lost << TttStatus::won;
    QTest::newRow("draw") << QList<int>{0, 1, 2, 4, 3, 5, 7, 6, 8} << TttStatus::draw << TttStatus::draw;
    QTest::newRow("line on the ninth") << QList<int>{2, 1, 3, 4, 7, 5, 6, 8, 0} << TttStatus::won << TttStatus::lost;
}

void GamesTicTacToeTest::playsToTheEnd()
{
    QFETCH(QList<int>, moves);
    QFETCH(TttStatus, forA);
    QFETCH(TttStatus, forB);
    Player a(QStringLiteral("ana")), b(QStringLiteral("beto"));
    const QString id = startGame(a, b);
    QCOMPARE(a.service.game(id)->status, TttStatus::playing);
    for (int i = 0; i < moves.size(); ++i) {
        // Even indexes are A's moves and odd ones B's. The pump after each move is needed, since
        // the next player's service refuses to move until it has seen the previous one.
        Player &p = i % 2 == 0 ? a : b;
        QVERIFY2(p.service.move(id, moves[i]), qPrintable(QString::number(i)));
        pump(a, b);
    }
    QCOMPARE(a.service.game(id)->status, forA);
    QCOMPARE(b.service.game(id)->status, forB);
    // The board is never sent as a whole here; each side builds it from the moves, so equal cells
    // show that both applied the same ones.
    QCOMPARE(a.service.game(id)->cells, b.service.game(id)->cells);
}

void GamesTicTacToeTest::inviteeWaitsForTheFirstMove()
{
    Player a(QStringLiteral("ana")), b(QStringLiteral("beto"));
    const QString id = startGame(a, b);
    QVERIFY(!b.service.move(id, 4));
    QVERIFY(a.service.move(id, 4));
    pump(a, b);
    QVERIFY(!b.service.move(id, 4)); // taken
    // No pump runs between this move and the next try, so the turn must pass in B's own record as
    // soon as the move is made.
    QVERIFY(b.service.move(id, 0));
    QVERIFY(!b.service.move(id, 1)); // not B's turn any more
}

// Apart from the first row, A has already played cell 4 and it is B's turn, so each payload has
// just the defect its row is about. Cell 5 is free, and the long id has 17 letters, a to q. The
// last row is a resign from caro, who is not in the game.
void GamesTicTacToeTest::foreignAndMalformedPayloadsAreDropped_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("payload"); // "%1" is the game's id
    QTest::newRow("out of turn") << QStringLiteral("beto") << QStringLiteral("move:%1:5");
    QTest::newRow("third client") << QStringLiteral("caro") << QStringLiteral("move:%1:5");
    QTest::newRow("cell 9") << QStringLiteral("beto") << QStringLiteral("move:%1:9");
    QTest::newRow("cell -1") << QStringLiteral("beto") << QStringLiteral("move:%1:-1");
    QTest::newRow("cell x") << QStringLiteral("beto") << QStringLiteral("move:%1:x");
    QTest::newRow("no colon") << QStringLiteral("beto") << QStringLiteral("move");
    QTest::newRow("17-character id") << QStringLiteral("beto") << QStringLiteral("move:abcdefghijklmnopq:5");
    QTest::newRow("third accepts") << QStringLiteral("caro") << QStringLiteral("resign:%1");
}

void GamesTicTacToeTest::foreignAndMalformedPayloadsAreDropped()
{
    QFETCH(QString, sender);
    QFETCH(QString, payload);
    Player a(QStringLiteral("ana")), b(QStringLiteral("beto"));
    const QString id = startGame(a, b);
    // For this row A must not have moved yet: the turn is still A's, and B's otherwise valid move
    // to cell 5 comes too early.
    const bool outOfTurn = QTest::currentDataTag() == QByteArray("out of turn");
    if (!outOfTurn) {
        QVERIFY(a.service.move(id, 4));
        pump(a, b);
    }
    const auto before = a.service.game(id)->cells;
    const TttStatus status = a.service.game(id)->status;
    LogCount log;
    // arg() is used only where a placeholder exists, because QString::arg prints a warning when it
    // finds none.
    a.service.onPayload(sender, payload.contains(u"%1") ? payload.arg(id) : payload);
    QCOMPARE(log.lines, 1);
    QCOMPARE(a.service.game(id)->cells, before);
    QCOMPARE(a.service.game(id)->status, status);
}

void GamesTicTacToeTest::blockedAndRepeatedInvitationsOpenNothing()
{
    Player a(QStringLiteral("ana")), b(QStringLiteral("beto"));
    // The check is told "ana" and compares with "ANA" ignoring case, as nicks differing only in
    // case are the same user.
    b.service.setBlockedCheck([](const QString &nick) { return nick.compare(QStringLiteral("ANA"), Qt::CaseInsensitive) == 0; });
    a.service.invite(b.nick);
    pump(a, b);
    QVERIFY(b.invitations.isEmpty());
    // The blocked invitation also gets no reply, so the inviter is not told about the block.
    QVERIFY(b.outbox.isEmpty());
    // Unblocked: one dialog per sender while it is open.
    b.service.setBlockedCheck({});
    // Both invitations are queued before one pump, so the second arrives while the first dialog
    // still counts as open and must not open another.
    a.service.invite(b.nick);
    a.service.invite(b.nick);
    pump(a, b);
    QCOMPARE(b.invitations.size(), 1);
    // Closing under a different case must free the same sender; only then does the next invitation
    // raise the count from 1 to 2.
    b.service.invitationClosed(QStringLiteral("ANA"));
    a.service.invite(b.nick);
    pump(a, b);
    QCOMPARE(b.invitations.size(), 2);
}

void GamesTicTacToeTest::declineAndResign()
{
    Player a(QStringLiteral("ana")), b(QStringLiteral("beto"));
    TicTacToeGame *g = a.service.invite(b.nick);
    pump(a, b);
    const auto [sender, id] = b.invitations.last();
    b.service.decline(sender, id);
    // The reply is checked before pump, which would empty the outbox.
    QCOMPARE(b.outbox.last().second, QStringLiteral("decline:") + id);
    pump(a, b);
    QCOMPARE(g->status, TttStatus::declined);
    QCOMPARE(tttStatusText(g->status), QStringLiteral("TttStatus.declined"));
    const QString second = startGame(a, b);
    // Each side ends in its own status: the one who resigns has resigned, and the other learns
    // that the opponent left.
    b.service.resign(second);
    pump(a, b);
    QCOMPARE(a.service.game(second)->status, TttStatus::opponentLeft);
    QCOMPARE(b.service.game(second)->status, TttStatus::resigned);
}

// No widget is used here, so the guiless main with a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(GamesTicTacToeTest)
#include "test_games_tictactoe.moc"

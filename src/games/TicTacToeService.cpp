/*
 * Runs tic-tac-toe games between two clients that each keep their own copy of the board and tell
 * each other what happened in short text payloads. Local calls such as invite() and move() change
 * the copy and send a payload; the other side's payloads come in through onPayload(), which checks
 * them against the same copy before applying them. Both paths end in changed(), which tells views
 * to read the game again. A transport has to be attached before an invitation can go out, and the
 * callbacks report invitations and game starts.
 */
#include "games/TicTacToeService.h"

#include "core/Log.h"
#include "games/GameSessionService.h"
#include "games/GameTagHandler.h"
#include "irc/IRCService.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr QStringView kTag = u"TresEnRaya";
}

QString tttStatusText(TttStatus status)
{
    // The order must match the enum, since the status serves as the index; a new status needs its
    // name at the same position.
    static const QStringList names = {QStringLiteral("waiting"), QStringLiteral("playing"), QStringLiteral("won"),
                                      QStringLiteral("lost"),    QStringLiteral("draw"),    QStringLiteral("declined"),
                                      QStringLiteral("resigned"), QStringLiteral("opponentLeft")};
    return QStringLiteral("TttStatus.") + names.at(int(status));
}

TicTacToeService::TicTacToeService(QObject *parent) : QObject(parent) {}

void TicTacToeService::attach(IRCService *service)
{
    // Attaching the same service again is a no-op, which avoids a second connection that would
    // handle each payload twice.
    if (!service || service == m_service)
        return;
    if (m_connection)
        disconnect(m_connection);
    m_service = service;
    m_connection = connect(&GameTagHandler::of(*service), &GameTagHandler::ticTacToeReceived, this,
                           [this](const QString &sender, const QString &payload) { onPayload(sender, payload); });
    // The sender outlives this call and may outlive the service, so it holds a guarded pointer and
    // answers false once the service is gone.
    QPointer<IRCService> guard(service);
    m_sender = [guard](const QString &nick, const QString &data) {
        return guard && guard->sendTagmsg(nick, {{QStringLiteral("+data"), data}});
    };
}

void TicTacToeService::attachTransport(Sender sender) { m_sender = std::move(sender); }

bool TicTacToeService::sendPayload(const QString &nick, const QString &payload)
{
    const QString to = nick.trimmed();
    if (!m_sender || to.isEmpty())
        return false;
    // Wraps the payload in a small JSON object, so "invite:ab" travels as
    // {"pv":"ttt","v":"invite:ab"}.
    const QJsonObject data{{QStringLiteral("pv"), QStringLiteral("ttt")}, {QStringLiteral("v"), payload}};
    return m_sender(to, QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
}

// Gives null for an unknown id, because value() then returns an empty shared_ptr. The map keeps
// ownership of the game.
const TicTacToeGame *TicTacToeService::game(const QString &id) const { return m_games.value(id).get(); }

// Derives the turn from the number of marks instead of storing it. X moves on an even count and O
// on an odd one, so with three cells filled it is O's turn.
bool TicTacToeService::isMyTurn(const TicTacToeGame &game)
{
    const auto filled = std::count_if(game.cells.begin(), game.cells.end(), [](QChar c) { return !c.isNull(); });
    return game.status == TttStatus::playing && ((filled % 2 == 0) == (game.mark == u'X'));
}

// Looks for a line before it looks for a full board, so a ninth mark that completes a line counts
// as a win and not as a draw. Won and lost are meant from this client's side; an undecided game
// keeps its status.
void TicTacToeService::checkResult(TicTacToeGame &game)
{
    static const int lines[8][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6}, {1, 4, 7}, {2, 5, 8}, {0, 4, 8}, {2, 4, 6}};
    for (const auto &l : lines) {
        const QChar m = game.cells[l[0]];
        if (!m.isNull() && game.cells[l[1]] == m && game.cells[l[2]] == m) {
            game.winningLine = {l[0], l[1], l[2]};
            game.status = m == game.mark ? TttStatus::won : TttStatus::lost;
            return;
        }
    }
    if (std::none_of(game.cells.begin(), game.cells.end(), [](QChar c) { return c.isNull(); }))
        game.status = TttStatus::draw;
}

TicTacToeGame *TicTacToeService::invite(const QString &nick)
{
    const QString to = nick.trimmed();
    if (!isAttached() || to.isEmpty())
        return nullptr;
    const QString id = newGameId();
    // The game is stored only after the invitation went out, so a failed send leaves no game
    // waiting for an answer.
    if (!sendPayload(to, QStringLiteral("invite:") + id))
        return nullptr;
    auto game = std::make_shared<TicTacToeGame>();
    game->id = id;
    game->opponent = to;
    // The inviter plays X and therefore moves first, once the opponent has accepted.
    game->mark = u'X';
    m_games.insert(id, game);
    Q_EMIT changed();
    return game.get();
}

void TicTacToeService::drop(const QString &sender, const QString &payload, const QString &reason)
{
    Log::line("🐞", kTag, QStringLiteral("Jugada de %1 descartada (%2): %3").arg(sender, reason, payload.left(64)));
}

// Takes payloads of the form verb:id, with a cell as third part for a move. Whatever does not fit
// the game's present state is logged and dropped without an answer to the sender.
void TicTacToeService::onPayload(const QString &sender, const QString &payload)
{
    const QStringList parts = payload.split(u':');
    if (parts.size() < 2)
        return drop(sender, payload, QStringLiteral("sin \":\""));
    const QString &verb = parts[0];
    const QString &id = parts[1];
    if (id.isEmpty() || id.size() > 16)
        return drop(sender, payload, QStringLiteral("id no válido"));
    TicTacToeGame *g = m_games.value(id).get();
    // False as well when the id is unknown, so past the check further down g is known to be set.
    // IRC nicks ignore case, hence the comparison.
    const bool fromOpponent = g && g->opponent.compare(sender, Qt::CaseInsensitive) == 0;
    if (verb == u"invite") {
        if (g)
            return drop(sender, payload, QStringLiteral("id ya en uso"));
        const QString key = sender.toLower();
        if (m_blocked && m_blocked(sender))
            return; // a blocked nick gets no dialog and no answer
        if (m_openInvitations.contains(key))
            return drop(sender, payload, QStringLiteral("ya hay una invitación abierta"));
        // Recorded before the callback runs, because the callback may close the dialog before it
        // returns. Recording it afterwards would leave the sender marked as having an open
        // invitation.
        m_openInvitations.insert(key);
        if (m_onInvite)
            m_onInvite(sender, id);
        return;
    }
    if (!fromOpponent)
        return drop(sender, payload, QStringLiteral("no es el rival de esa partida"));
    // Accepting works only while the game waits; a repeated accept falls through to the last
    // branch and is dropped.
    if (verb == u"accept" && g->status == TttStatus::waiting) {
        g->status = TttStatus::playing;
        Q_EMIT changed();
        if (m_onStart)
            m_onStart(*g);
    } else if (verb == u"decline" && g->status == TttStatus::waiting) {
        g->status = TttStatus::declined;
        Q_EMIT changed();
    } else if (verb == u"resign" && (g->status == TttStatus::waiting || g->status == TttStatus::playing)) {
        g->status = TttStatus::opponentLeft;
        Q_EMIT changed();
    } else if (verb == u"move") {
        bool ok = false;
        // A missing cell leaves ok false, so it is refused below together with text that is no
        // number.
        const int cell = parts.size() > 2 ? parts[2].toInt(&ok) : -1;
        // The opponent may move only when it is not this client's turn, which also stops two moves
        // in a row.
        if (g->status != TttStatus::playing || isMyTurn(*g))
            return drop(sender, payload, QStringLiteral("fuera de turno"));
        if (!ok || cell < 0 || cell > 8 || !g->cells[cell].isNull())
            return drop(sender, payload, QStringLiteral("casilla no válida"));
        g->cells[cell] = g->opponentMark();
        checkResult(*g);
        Q_EMIT changed();
    } else {
        drop(sender, payload, QStringLiteral("verbo o estado no válido"));
    }
}

void TicTacToeService::invitationClosed(const QString &sender) { m_openInvitations.remove(sender.toLower()); }

// Creates the invited side's copy of the game. It starts as playing with mark O, so the first move
// belongs to the inviter.
void TicTacToeService::accept(const QString &sender, const QString &id)
{
    invitationClosed(sender);
    if (isAttached())
        sendPayload(sender, QStringLiteral("accept:") + id);
    auto game = std::make_shared<TicTacToeGame>();
    game->id = id;
    game->opponent = sender;
    game->mark = u'O';
    game->status = TttStatus::playing;
    m_games.insert(id, game);
    Q_EMIT changed();
    if (m_onStart)
        m_onStart(*game);
}

// Stores no game: the invitation is merely released, so the same sender can invite again.
void TicTacToeService::decline(const QString &sender, const QString &id)
{
    invitationClosed(sender);
    if (isAttached())
        sendPayload(sender, QStringLiteral("decline:") + id);
}

void TicTacToeService::resign(const QString &id)
{
    TicTacToeGame *g = m_games.value(id).get();
    // A game that is already decided keeps its result, and nothing is sent for it.
    if (!g || (g->status != TttStatus::waiting && g->status != TttStatus::playing))
        return;
    if (isAttached())
        sendPayload(g->opponent, QStringLiteral("resign:") + id);
    g->status = TttStatus::resigned;
    Q_EMIT changed();
}

bool TicTacToeService::move(const QString &id, int cell)
{
    TicTacToeGame *g = m_games.value(id).get();
    // All conditions are checked before the board is touched, so a false answer means that nothing
    // was changed or sent.
    if (!g || !isMyTurn(*g) || cell < 0 || cell > 8 || !g->cells[cell].isNull())
        return false;
    g->cells[cell] = g->mark;
    if (isAttached())
        sendPayload(g->opponent, QStringLiteral("move:%1:%2").arg(id).arg(cell));
    // Settles the result before the signal, so listeners already see a win or a draw when they
    // read the game.
    checkResult(*g);
    Q_EMIT changed();
    return true;
}

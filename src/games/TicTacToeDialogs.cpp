/*
 * Asks the user about an incoming challenge and shows a running tic-tac-toe game, while the
 * service holds the rules and the state. A click on the board goes to the service, whose changed()
 * signal brings the board back to rebuild(), and that reads the game anew by its id. The board
 * thus never marks a cell itself, and moves of either player reach the screen by the same path.
 * The invitation dialog only reports accept or reject to whoever opened it.
 */
#include "games/TicTacToeDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString css(const QColor &c) { return gameCss(c); }
}

TicTacToeInvitationDialog::TicTacToeInvitationDialog(const QString &sender, const GameColours &colours, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("tttInvitation"));
    setWindowTitle(QStringLiteral("❌⭕ Tres en raya"));
    setStyleSheet(QStringLiteral("#tttInvitation { background: %1; } QLabel { color: %2; }")
                      .arg(css(colours.surface), css(colours.textPrimary)));
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("❌⭕ Tres en raya"), this);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    column->addWidget(title);
    column->addWidget(new QLabel(sender + QStringLiteral(" te reta a una partida. ¿Aceptas?"), this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *no = new QPushButton(QStringLiteral("Rechazar"), this);
    auto *yes = new QPushButton(QStringLiteral("¡Jugar!"), this);
    yes->setObjectName(QStringLiteral("play"));
    // Makes Enter accept the challenge. Escape rejects it, as QDialog does by itself, so closing
    // the dialog that way counts as a no.
    yes->setDefault(true);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(no);
    buttons->addWidget(yes);
    column->addLayout(buttons);
}

// Words the status from this client's side. A game in play also names the mark that is to move, so
// the inviter reads "Tu turno (X)" on an empty board.
QString ticTacToeStatusLine(const TicTacToeGame &g)
{
    switch (g.status) {
    case TttStatus::waiting:
        return QStringLiteral("Esperando a que %1 acepte…").arg(g.opponent);
    case TttStatus::playing:
        return TicTacToeService::isMyTurn(g) ? QStringLiteral("Tu turno (") + g.mark + u')'
                                             : QStringLiteral("Turno de %1 (").arg(g.opponent) + g.opponentMark() + u')';
    case TttStatus::won:
        return QStringLiteral("🏆 ¡Has ganado!");
    case TttStatus::lost:
        return QStringLiteral("Ha ganado ") + g.opponent;
    case TttStatus::draw:
        return QStringLiteral("🤝 Empate");
    case TttStatus::declined:
        return g.opponent + QStringLiteral(" ha rechazado la partida");
    case TttStatus::resigned:
        return QStringLiteral("Te has retirado");
    case TttStatus::opponentLeft:
        return g.opponent + QStringLiteral(" se ha retirado");
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // warn when a new status has no text.
    return QString();
}

TicTacToeBoard::TicTacToeBoard(TicTacToeService &service, QString id, GameColours colours, QWidget *parent)
    : QDialog(parent), m_service(service), m_id(std::move(id)), m_colours(std::move(colours))
{
    setObjectName(QStringLiteral("tttBoard"));
    setStyleSheet(QStringLiteral("#tttBoard { background: %1; }").arg(css(m_colours.surface)));
    auto *column = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: bold;").arg(css(m_colours.textPrimary)));
    column->addWidget(m_title);
    m_status = new QLabel(this);
    m_status->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(m_colours.textSecondary)));
    column->addWidget(m_status);
    auto *grid = new QGridLayout;
    grid->setSpacing(6);
    for (int i = 0; i < 9; ++i) {
        auto *cell = new QPushButton(this);
        cell->setObjectName(QStringLiteral("cell_%1").arg(i));
        cell->setFixedSize(86, 86);
        // The answer of move() can be ignored: a refused move changes nothing and emits nothing,
        // so the board stays as it was.
        connect(cell, &QPushButton::clicked, this, [this, i] { m_service.move(m_id, i); });
        // Cells are numbered row by row from the top left, the numbering the service uses for its
        // lines: cell 5 lands in row 1, column 2.
        grid->addWidget(cell, i / 3, i % 3);
        m_cells.append(cell);
    }
    column->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_resign = new QPushButton(QStringLiteral("Retirarse"), this);
    m_close = new QPushButton(QStringLiteral("Cerrar"), this);
    m_rematch = new QPushButton(QStringLiteral("Revancha"), this);
    m_rematch->setDefault(true);
    // Resigning comes before closing, so the service has settled the game and sent its notice by
    // the time the window goes.
    connect(m_resign, &QPushButton::clicked, this, [this] {
        m_service.resign(m_id);
        close();
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_rematch, &QPushButton::clicked, this, [this] {
        // Copies the opponent's nick before the board closes, so the callback does not depend on
        // the game record. With no game found or no callback set, the button merely closes the
        // board.
        const TicTacToeGame *g = m_service.game(m_id);
        const QString opponent = g ? g->opponent : QString();
        close();
        if (onRematch && !opponent.isEmpty())
            onRematch(opponent);
    });
    for (QPushButton *b : {m_resign, m_close, m_rematch})
        buttons->addWidget(b);
    column->addLayout(buttons);
    // The signal carries no id, so every open board rebuilds on a change in any game and looks up
    // its own.
    connect(&m_service, &TicTacToeService::changed, this, &TicTacToeBoard::rebuild);
    rebuild();
}

QString TicTacToeBoard::statusText() const { return m_status->text(); }

void TicTacToeBoard::rebuild()
{
    const TicTacToeGame *g = m_service.game(m_id);
    // Hides the board when its game is gone but never brings up a hidden one: the second condition
    // keeps a closed board closed when a later signal arrives.
    setVisible(g != nullptr && isVisible());
    if (!g)
        return;
    m_title->setText(QStringLiteral("❌⭕ Tres en raya contra ") + g->opponent);
    m_status->setText(ticTacToeStatusLine(*g));
    const bool myTurn = TicTacToeService::isMyTurn(*g);
    for (int i = 0; i < 9; ++i) {
        const QChar mark = g->cells[i];
        QColor fill = m_colours.surface.darker(110);
        // The list is empty until somebody wins, so the highlight appears only on the three cells
        // of a finished line.
        if (g->winningLine.contains(i)) {
            fill = m_colours.accent;
            fill.setAlphaF(0.35);
        }
        const QColor ink = mark == u'X' ? m_colours.primary : m_colours.accent;
        m_cells[i]->setText(mark.isNull() ? QString() : QString(mark));
        m_cells[i]->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; font-size: 44px; font-weight: bold; border-radius: 8px; }")
                                      .arg(css(fill), css(ink)));
        // Only free cells can be clicked, and only on the own turn. The service checks both again
        // in move().
        m_cells[i]->setEnabled(myTurn && mark.isNull());
    }
    // A waiting game counts as open too, so an inviter can withdraw before the answer comes.
    // Resign and the pair of close and rematch are never offered together.
    const bool open = g->status == TttStatus::waiting || g->status == TttStatus::playing;
    m_resign->setVisible(open);
    m_close->setVisible(!open);
    m_rematch->setVisible(!open);
}

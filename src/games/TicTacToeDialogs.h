#pragma once

// The invitation dialog and the board of a tic-tac-toe game.

#include "games/GameViews.h"
#include "games/TicTacToeService.h"

#include <QDialog>

class QGridLayout;
class QLabel;
class QPushButton;

// "<sender> te reta a una partida. ¿Aceptas?": accepted means "¡Jugar!".
class TicTacToeInvitationDialog final : public QDialog
{
    Q_OBJECT
public:
    TicTacToeInvitationDialog(const QString &sender, const GameColours &colours, QWidget *parent = nullptr);
};

QString ticTacToeStatusLine(const TicTacToeGame &game);

class TicTacToeBoard final : public QDialog
{
    Q_OBJECT
public:
    TicTacToeBoard(TicTacToeService &service, QString id, GameColours colours, QWidget *parent = nullptr);
    QPushButton *cell(int index) const { return m_cells.value(index); }
    QString statusText() const;
    // "Revancha": a new game against the same opponent, with its own board.
    std::function<void(const QString &opponent)> onRematch;

private:
    void rebuild();
    TicTacToeService &m_service;
    QString m_id;
    GameColours m_colours;
    QLabel *m_title;
    QLabel *m_status;
    QList<QPushButton *> m_cells;
    QPushButton *m_resign;
    QPushButton *m_close;
    QPushButton *m_rematch;
};

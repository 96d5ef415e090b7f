#pragma once

// Tic-tac-toe between two users over private TAGMSG "+data" {"pv": "ttt"}.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class IRCService;

enum class TttStatus { waiting, playing, won, lost, draw, declined, resigned, opponentLeft };
QString tttStatusText(TttStatus status);

struct TicTacToeGame {
    QString id;
    QString opponent;
    QChar mark; // 'X' when this client invited, 'O' when it accepted
    std::array<QChar, 9> cells{};
    TttStatus status = TttStatus::waiting;
    QList<int> winningLine;
    QChar opponentMark() const { return mark == u'X' ? QChar(u'O') : QChar(u'X'); }
};

class TicTacToeService : public QObject
{
    Q_OBJECT
public:
    // (nick, "+data" value); answers whether it went out.
    using Sender = std::function<bool(const QString &nick, const QString &data)>;

    explicit TicTacToeService(QObject *parent = nullptr);

    void attach(IRCService *service);
    void attachTransport(Sender sender);
    bool isAttached() const { return bool(m_sender); }

    // An invitation from a nick this says is blocked opens nothing.
    void setBlockedCheck(std::function<bool(const QString &nick)> blocked) { m_blocked = std::move(blocked); }
    void setInvitationCallback(std::function<void(const QString &sender, const QString &id)> cb) { m_onInvite = std::move(cb); }
    void setStartCallback(std::function<void(const TicTacToeGame &game)> cb) { m_onStart = std::move(cb); }

    TicTacToeGame *invite(const QString &nick);
    void accept(const QString &sender, const QString &id);
    void decline(const QString &sender, const QString &id);
    void resign(const QString &id);
    bool move(const QString &id, int cell);
    void onPayload(const QString &sender, const QString &payload);
    // The invitation dialog for that sender has closed (either way).
    void invitationClosed(const QString &sender);

    const TicTacToeGame *game(const QString &id) const;
    static bool isMyTurn(const TicTacToeGame &game);
    static void checkResult(TicTacToeGame &game);

Q_SIGNALS:
    void changed();

private:
    bool sendPayload(const QString &nick, const QString &payload);
    void drop(const QString &sender, const QString &payload, const QString &reason);

    QPointer<IRCService> m_service;
    QMetaObject::Connection m_connection;
    Sender m_sender;
    std::function<bool(const QString &)> m_blocked;
    std::function<void(const QString &, const QString &)> m_onInvite;
    std::function<void(const TicTacToeGame &)> m_onStart;
    QHash<QString, std::shared_ptr<TicTacToeGame>> m_games;
    QSet<QString> m_openInvitations; // lower-cased senders
};

#pragma once

#include "irc/IRCService.h"

#include <QObject>
#include <QString>

// Game payloads other clients send by client tags: channel game states and
// actions ("+data" with "pv" "g" or "ga") and private tic-tac-toe moves
// ("+data" with "pv" "ttt", or "+parlavox/ttt"). A TAGMSG filter on the
// session's dispatcher: such a line belongs to the games, and the session's
// own tag handling never sees it.
class GameTagHandler final : public QObject
{
    Q_OBJECT
public:
    // The handler of this session, registered on first use; it lives as long as the session.
    static GameTagHandler &of(IRCService &service);

Q_SIGNALS:
    // One tag ("+parlavox/game" or "+parlavox/gact") holding the payload's "d" as JSON.
    void gameTagsReceived(const QString &channel, const QString &sender, const IrcTagMap &tags);
    void ticTacToeReceived(const QString &sender, const QString &payload);

private:
    explicit GameTagHandler(IRCService &service);
    bool take(const IrcMessage &line);

    IRCService &m_service;
};

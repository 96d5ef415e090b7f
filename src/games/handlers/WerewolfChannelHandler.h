#pragma once

#include "irc/IRCService.h"

#include <QObject>
#include <QString>

// The werewolf game's channel: when the session joins "#werewolf" the game's
// listeners hear of it a moment later, once the channel's first lines are in.
class WerewolfChannelHandler final : public QObject
{
    Q_OBJECT
public:
    // The handler of this session, made on first use; it lives as long as the session.
    static WerewolfChannelHandler &of(IRCService &service);

Q_SIGNALS:
    void werewolfChannelJoined(const QString &channel);

private:
    explicit WerewolfChannelHandler(IRCService &service);
};

#pragma once

#include "irc/IRCService.h"

#include <QObject>
#include <QString>

// The help channels ("#ayuda", "#cau"): when the session joins one the
// assistant's listeners hear of it a moment later, once its first lines are in.
class HelpChannelHandler final : public QObject
{
    Q_OBJECT
public:
    // The handler of this session, made on first use; it lives as long as the session.
    static HelpChannelHandler &of(IRCService &service);

Q_SIGNALS:
    void helpChannelJoined(const QString &channel);

private:
    explicit HelpChannelHandler(IRCService &service);
};

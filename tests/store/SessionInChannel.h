#pragma once

// A registered socketless session that has joined one channel, its lines
// collected from here on.

#include "../irc/SocketlessSession.h"

inline void startInChannel(SocketlessSession &s, const QString &nick, const QString &channel)
{
    s.create();
    s.start(nick);
    s.feed(QStringLiteral(":irc.test 001 ") + nick + QStringLiteral(" :hola"));
    s.feed(u':' + nick + QStringLiteral("!u@h JOIN ") + channel);
    s.clock.advance(5000);   // the throttle lets the registration lines go
    s.sent.clear();
}

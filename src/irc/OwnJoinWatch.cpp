/*
 * Links the session's own-join signal to a delayed callback for the watched channels, with owner
 * as context for both the connection and the timer.
 */
#include "irc/OwnJoinWatch.h"

#include "core/Clock.h"
#include "irc/IrcSessionLog.h"

void watchOwnJoins(IRCService &service, QObject &owner, OwnJoinWatch watch,
                   std::function<void(const QString &channel)> raise)
{
    QObject::connect(&service, &IRCService::ownChannelJoined, &owner,
                     [&service, &owner, watch = std::move(watch), raise = std::move(raise)](const QString &channel) {
        if (!watch.channels.contains(channel.toLower()))
            return;
        ircLog(watch.emoji, u"IRC", watch.detected + channel);
        // The lambda copies listeners, raise and channel, since the signal's argument may be gone
        // when it runs.
        service.clock().singleShot(OwnJoinWatch::delayMs, &owner, [&service, listeners = watch.listeners, raise, channel] {
            service.guardedEmit(listeners, [&] { raise(channel); });
        });
    });
}

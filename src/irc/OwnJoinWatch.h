#pragma once

#include "irc/IRCService.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// A feature that wakes when we join one of its channels: the detection is
// logged at once, and `raise` runs a moment later, once the channel's first
// lines are in, as the named listener list of the session.
struct OwnJoinWatch {
    static constexpr qint64 delayMs = 500;

    QStringList channels;          // lower-cased
    const char *emoji = "";
    QString detected;              // the log line before the channel's name
    IRCService::ListenerList listeners;
};

// Lives as long as `owner`.
void watchOwnJoins(IRCService &service, QObject &owner, OwnJoinWatch watch,
                   std::function<void(const QString &channel)> raise);

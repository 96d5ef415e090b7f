#pragma once

// A session without a socket: the lines it writes are collected (while it is
// writable), lines from the server are fed in by hand, time is virtual.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"

#include "IrcTestLine.h"

#include <QStringList>

#include <memory>

struct SocketlessSession {
    VirtualClock clock;
    Config config;
    std::unique_ptr<IRCService> service;
    QStringList sent;
    bool writable = true;

    // The service over `config` as it stands now; listeners that must see the
    // session start connect between this and start().
    void create() { service = std::make_unique<IRCService>(clock, config); }
    void start(const QString &nick)
    {
        service->startSessionWithoutSocket(nick, [this](const QString &line) {
            if (!writable)
                return false;
            sent.append(line);
            return true;
        });
    }
    void feed(const QString &line) { service->processIncoming(line); }
    QStringList sentMatching(const QString &start) const { return linesStarting(sent, start); }
};

#pragma once

// A socketless session for the message tests: lines the client writes are
// collected, incoming lines are fed by hand, time is virtual.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"

#include "IrcTestLine.h"

#include <QObject>
#include <QStringList>

#include <memory>

struct MessagesSession {
    VirtualClock clock;
    Config config;
    std::unique_ptr<IRCService> service;
    QStringList sent;
    QList<ChatMessage> heard;
    QList<std::pair<QString, QString>> removed;
    bool writable = true;

    explicit MessagesSession(const QString &nick = QStringLiteral("ana"), const QStringList &caps = {},
                             bool registered = true)
    {
        config.nickServiceNick = QStringLiteral("NickServ");
        config.robotHost = QStringLiteral("robot.red.test");
        config.networkDomain = QStringLiteral("red.test");
        service = std::make_unique<IRCService>(clock, config);
        QObject::connect(service.get(), &IRCService::messageReceived, service.get(),
                         [this](const ChatMessage &m) { heard.append(m); });
        QObject::connect(service.get(), &IRCService::messageRemoved, service.get(),
                         [this](const QString &c, const QString &id) { removed.append({c, id}); });
        service->startSessionWithoutSocket(nick, [this](const QString &line) {
            if (!writable)
                return false;
            sent.append(line);
            return true;
        });
        service->closedChannels().insert(QStringLiteral("#parlavox"));
        if (!caps.isEmpty())
            feed(QStringLiteral(":irc.test CAP * ACK :") + caps.join(u' '));
        if (registered)
            welcome();
        sent.clear();
    }

    void welcome(bool thenSettle = true)
    {
        feed(QStringLiteral(":irc.test 001 ") + service->currentNick() + QStringLiteral(" :Bienvenido"));
        if (thenSettle)
            settle();
    }

    void feed(const QString &line) { service->processIncoming(line); }
    // Lets the send throttle drain.
    void settle(int ms = 5000) { clock.advance(ms); }
    void join(const QString &channel, const QStringList &others = {})
    {
        feed(QStringLiteral(":") + service->currentNick() + QStringLiteral("!u@h JOIN ") + channel);
        for (const QString &nick : others)
            feed(QStringLiteral(":") + nick + QStringLiteral("!u@host.") + nick + QStringLiteral(" JOIN ") + channel);
        settle();
        // The channel's own join lines are not what these tests look at.
        auto it = service->channels().find(normalizeChannelName(channel));
        if (it != service->channels().end())
            it->messages.clear();
        sent.clear();
        heard.clear();
        removed.clear();
    }
    const IrcChannel *conversation(const QString &key) const { return service->channel(key); }
    QList<ChatMessage> buffer(const QString &key) const
    {
        const IrcChannel *c = conversation(key);
        return c ? c->messages.toList() : QList<ChatMessage>{};
    }
    QStringList sentMatching(const QString &start) const { return linesStarting(sent, start); }
};

/*
 * Brings an IRCService up to a registered state and records what it shows and removes, so a test
 * can start from a quiet session. The constructor configures, creates, connects the listeners,
 * starts and then, unless told otherwise, feeds the welcome. A test usually calls join() next,
 * which empties the records, then feeds lines or sends text and reads heard, sent or buffer().
 */
#pragma once

// A socketless session for the message tests: lines the client writes are
// collected, incoming lines are fed by hand, time is virtual.

#include "SocketlessSession.h"

#include <QObject>
#include <QStringList>

#include <memory>

struct MessagesSession : SocketlessSession {
    QList<ChatMessage> heard;
    QList<std::pair<QString, QString>> removed;

    explicit MessagesSession(const QString &nick = QStringLiteral("ana"), const QStringList &caps = {},
                             bool registered = true)
    {
        // Set before create(), because the service is built over the config as it stands at that
        // moment.
        config.nickServiceNick = QStringLiteral("NickServ");
        config.robotHost = QStringLiteral("robot.red.test");
        config.networkDomain = QStringLiteral("red.test");
        create();
        QObject::connect(service.get(), &IRCService::messageReceived, service.get(),
                         [this](const ChatMessage &m) { heard.append(m); });
        QObject::connect(service.get(), &IRCService::messageRemoved, service.get(),
                         [this](const QString &c, const QString &id) { removed.append({c, id}); });
        start(nick);
        // Has to precede the welcome, whose settling moves the clock far enough for a delayed home
        // channel join to run.
        service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
        if (!caps.isEmpty())
            feed(QStringLiteral(":irc.test CAP * ACK :") + caps.join(u' '));
        if (registered)
            welcome();
        // Drops the registration traffic, so sent starts with the test's own lines.
        sent.clear();
    }

    // Pass false to look at the session right after 001, before its timers have run.
    void welcome(bool thenSettle = true)
    {
        feed(QStringLiteral(":irc.test 001 ") + service->currentNick() + QStringLiteral(" :Bienvenido"));
        if (thenSettle)
            settle();
    }

    // Lets the send throttle drain.
    void settle(int ms = 5000) { clock.advance(ms); }
    void join(const QString &channel, const QStringList &others = {})
    {
        feed(QStringLiteral(":") + service->currentNick() + QStringLiteral("!u@h JOIN ") + channel);
        for (const QString &nick : others)
            feed(QStringLiteral(":") + nick + QStringLiteral("!u@host.") + nick + QStringLiteral(" JOIN ") + channel);
        settle();
        // The channel's own join lines are not what these tests look at.
        if (const IrcChannel *record = service->channel(normalizeChannelName(channel))) {
            // channel() gives read-only access, so a copy is emptied and stored back over the
            // record.
            IrcChannel quiet = *record;
            quiet.messages.clear();
            service->channelRegistry().store(quiet);
        }
        sent.clear();
        heard.clear();
        removed.clear();
    }
    const IrcChannel *conversation(const QString &key) const { return service->channel(key); }
    QList<ChatMessage> buffer(const QString &key) const
    {
        // An unknown conversation gives an empty list, the same as one without messages.
        const IrcChannel *c = conversation(key);
        return c ? c->messages.toList() : QList<ChatMessage>{};
    }
};

#pragma once

// A session without a socket for the channel tests: lines it sends are
// recorded, lines from the server are fed in, time is virtual.

#include "SocketlessSession.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <memory>

struct ChannelTestSession : SocketlessSession {
    QList<ChatMessage> lines;

    explicit ChannelTestSession(const QStringList &isupport = {}, const QString &nick = QStringLiteral("me"),
                                bool homeClosed = true)
    {
        config.homeChannel = QStringLiteral("#parlavox");
        config.nickServiceNick = QStringLiteral("NickServ");
        create();
        start(nick);
        QObject::connect(service.get(), &IRCService::messageReceived, service.get(),
                         [this](const ChatMessage &m) { lines.append(m); });
        feed(QStringLiteral(":irc.test 001 %1 :Bienvenido").arg(nick));
        for (const QString &token : isupport)
            feed(QStringLiteral(":irc.test 005 %1 %2 :are supported by this server").arg(nick, token));
        // The home channel join 300 ms after 001 is not what these tests look at.
        if (homeClosed)
            service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
    }

    IRCService &s() { return *service; }
    void feedAll(const QStringList &all)
    {
        for (const QString &line : all)
            feed(line);
    }
    // Lets the send queue drain (and timers run) for `ms` of virtual time.
    void run(qint64 ms) { clock.advance(ms); }
    const IrcChannel *channel(const QString &name) const { return service->channel(name); }
    int count(const QString &pattern) const
    {
        const QRegularExpression re(pattern);
        int n = 0;
        for (const QString &line : sent)
            n += re.match(line).hasMatch() ? 1 : 0;
        return n;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const ChatMessage &m : lines)
            out.append(m.nick + QLatin1Char('|') + m.message);
        return out;
    }
};

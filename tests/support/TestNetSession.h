#pragma once

// Our session and a raw peer on the local test network, both in one channel.
// Header-only: only tests that already link the session include it.

#include "SpinWait.h"
#include "TestNet.h"

#include "irc/IRCService.h"
#include "irc/IrcRecords.h"

#include <QCoro/QCoroTask>

#include <memory>

// Empty when both are registered over TLS and see each other in `channel`
// (the home channel left out), else what failed.
inline QString startSessionWithPeer(const TestNet &net, Clock &clock, std::unique_ptr<IRCService> &service,
                                    std::unique_ptr<RawIrcClient> &peer, const QString &nick,
                                    const QString &peerNick, const QStringList &peerCaps, const QString &channel)
{
    service = std::make_unique<IRCService>(clock, net.sessionConfig());
    service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
    const IrcResult r = QCoro::waitFor(service->connect(net.host, nick, net.tlsPort, true));
    if (!r.ok)
        return r.error;
    if (!spinUntil([&] { return service->isRegistered(); }))
        return QStringLiteral("sin registro");
    if (!service->isCapEnabled(u"echo-message") || !service->isCapEnabled(u"message-tags"))
        return QStringLiteral("faltan echo-message o message-tags");
    peer = std::make_unique<RawIrcClient>();
    if (!peer->connect(net.host, net.tlsPort, true, net.caFile))
        return peer->errorString();
    if (!peer->registerAs(peerNick, peerCaps))
        return peer->registrationError();
    const QString name = normalizeChannelName(channel);
    service->joinChannel(channel);
    if (!spinUntil([&] { return service->isChannelJoined(name); }))
        return QStringLiteral("sin JOIN de ") + channel;
    peer->send(QStringLiteral("JOIN ") + channel);
    if (peer->waitFor(QRegularExpression(QStringLiteral(" 366 "))).isEmpty())
        return QStringLiteral("el otro no entró en ") + channel;
    if (!spinUntil([&] { return service->channel(name) && service->channel(name)->hasUser(peerNick); }))
        return QStringLiteral("no vemos al otro en ") + channel;
    return QString();
}

/*
 * Connects an application session and a plain client to the test server and brings both into one
 * new channel, whose name and nicks share a suffix made for the run. A test checks net.valid()
 * first, then calls start() once and uses the members only if it returned an empty string. The
 * session joins first and the peer after it, so on success each can see what the other sends
 * there.
 */
#pragma once

// A session and a raw second client on the local test network, both in one
// fresh channel.

#include "core/Clock.h"
#include "irc/IRCService.h"

#include "SpinWait.h"
#include "TestNet.h"

#include <QCoro/QCoroTask>

#include <memory>

struct TestnetPair {
    // Declared before service, which is built on it, and so destroyed after it.
    SystemClock clock;
    TestNet net = TestNet::load();
    QString suffix, nick, peerNick, channel, key;
    std::unique_ptr<IRCService> service;
    RawIrcClient peer;

    // Empty on success, else what failed.
    QString start(const QString &ownPrefix, const QString &peerPrefix)
    {
        suffix = TestNet::runSuffix();
        nick = ownPrefix + suffix;
        peerNick = peerPrefix + suffix;
        channel = QStringLiteral("#") + ownPrefix + suffix;
        service = std::make_unique<IRCService>(clock, net.sessionConfig());
        service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
        const IrcResult r = QCoro::waitFor(service->connect(net.host, nick, net.tlsPort, true));
        if (!r.ok)
            return r.error;
        if (!spinUntil([&] { return service->isRegistered(); }))
            return QStringLiteral("sin registro");
        if (!peer.connect(net.host, net.tlsPort, true, net.caFile))
            return QStringLiteral("el segundo cliente no conecta");
        if (!peer.registerAs(peerNick, {QStringLiteral("echo-message"), QStringLiteral("message-tags"),
                                        QStringLiteral("server-time")}))
            return peer.registrationError();
        service->joinChannel(channel);
        key = normalizeChannelName(channel);
        if (!spinUntil([&] { return service->isChannelJoined(key); }))
            return QStringLiteral("sin JOIN");
        peer.send(QStringLiteral("JOIN ") + channel);
        // Numeric 366 ends the list of names a server sends on a join, so the peer is in the
        // channel once it arrives.
        if (peer.waitFor(anyCase(QStringLiteral(" 366 "))).isEmpty())
            return QStringLiteral("el segundo cliente no entra");
        return {};
    }
};

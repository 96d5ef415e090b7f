/*
 * Brings up a scripted loopback server and an IRC service inside a fresh container, then connects
 * and waits for registration. The caller owns the container and server through its unique_ptrs;
 * clock points at an object the container holds. The server must listen before the config is
 * built, because its port and CA file go into it, and adjust runs before the config is stored.
 */
#pragma once

// Our session registered with a scripted server, as the operator tool tests use it.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "irc/IRCService.h"

#include "FakeIrcServer.h"
#include "TestEnv.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

// Empty when the session "yo" is registered over TLS (or plain text), else what failed.
inline QString startIrcOpSession(std::unique_ptr<AppContainer> &container, std::unique_ptr<FakeIrcServer> &server,
                                 VirtualClock *&clock, IRCService *&irc, bool tls,
                                 const std::function<void(Config &)> &adjust = {})
{
    container = std::make_unique<AppContainer>();
    server = std::make_unique<FakeIrcServer>();
    if (!server->listen(tls))
        return QStringLiteral("sin puerto");
    server->acceptRegistration();
    Config config = loopbackConfig();
    config.ircTlsPort = server->port();
    config.ircCaFile = server->caFile();
    config.homeChannel = QStringLiteral("#parlavox");
    if (adjust)
        adjust(config);
    container->set<Config>("config", std::make_unique<Config>(config));
    clock = &container->set<Clock>("clock", std::make_unique<VirtualClock>());
    irc = &ircServiceProvider(*container);
    irc->channelRegistry().markClosed(QStringLiteral("#parlavox"));
    const IrcResult opened = QCoro::waitFor(irc->connect(QStringLiteral("127.0.0.1"), QStringLiteral("yo"), server->port(), tls));
    if (!opened.ok)
        return opened.error;
    if (!QCoro::waitFor(irc->waitForRegistration(5000)).ok)
        return QStringLiteral("sin registro");
    // Drops the registration traffic, so later expectations see lines sent after this point.
    server->clearReceived();
    return QString();
}

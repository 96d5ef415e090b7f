#pragma once

// Header-only (the support library does not link the session): a fresh
// container whose session is registered as "yo" over TLS on a new
// FakeIrcServer, with the home channel kept closed.

#include "FakeIrcServer.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

struct FakeServerSessionOptions {
    std::function<void(Config &)> config;
    std::unique_ptr<Clock> clock; // none: a VirtualClock
    // Builds the session (a subclass) instead of its provider.
    std::function<std::unique_ptr<IRCService>(Clock &, const Config &)> session;
};

// Empty on success, else what failed.
inline QString startFakeServerSession(std::unique_ptr<AppContainer> &container, std::unique_ptr<FakeIrcServer> &server,
                                      const QString &caps, FakeServerSessionOptions options = {})
{
    container = std::make_unique<AppContainer>();
    server = std::make_unique<FakeIrcServer>();
    if (!server->listen(true))
        return QStringLiteral("the fake server does not listen");
    server->acceptRegistration(caps);
    Config config = loopbackConfig();
    config.ircTlsPort = server->port();
    config.ircCaFile = server->caFile();
    if (options.config)
        options.config(config);
    container->set<Config>("config", std::make_unique<Config>(config));
    Clock &clock = container->set<Clock>("clock", options.clock ? std::move(options.clock)
                                                                : std::unique_ptr<Clock>(std::make_unique<VirtualClock>()));
    IRCService *irc = options.session ? &container->set<IRCService>("ircService", options.session(clock, config))
                                      : &ircServiceProvider(*container);
    irc->channelRegistry().markClosed(QStringLiteral("#parlavox"));
    if (!QCoro::waitFor(irc->connect(QStringLiteral("127.0.0.1"), QStringLiteral("yo"), server->port(), true)).ok)
        return QStringLiteral("the session did not connect");
    if (!QCoro::waitFor(irc->waitForRegistration(5000)).ok)
        return QStringLiteral("the session did not register");
    return {};
}

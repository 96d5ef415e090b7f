#pragma once

#include "irc/IRCService.h"

// Keeps the session alive: the timed PING and its watchdog from the end of
// each connect, the reconnect with back-off after a loss the user did not ask
// for, and the revalidation when the application returns or the network
// changes. The application's session installs it; a bare session in a test
// runs without it unless the test adds it.
class IrcKeepAlive final : public IrcSessionExtension
{
public:
    explicit IrcKeepAlive(IRCService &service) : m_service(service) {}

    void sessionStarted() override;
    void sessionRegistered() override;
    void connectionLost(const QString &reason) override;
    void appLifecycleChanged(AppLifecycleState state) override;
    void networkChanged(const QStringList &kinds) override;

    static void install(IRCService &service);

private:
    IRCService &m_service;
};

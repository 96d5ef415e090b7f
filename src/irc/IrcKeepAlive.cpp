/*
 * Translates session, application and network events into calls on the IRCService it was built
 * with, which does the timing and reconnecting; it holds no other state.
 */
#include "irc/IrcKeepAlive.h"

void IrcKeepAlive::sessionStarted()
{
    // The server's own PINGs are answered from the start; ours wait for 001.
    m_service.startHeartbeatWatchdog();
}

void IrcKeepAlive::sessionRegistered()
{
    m_service.startHeartbeat();
}

void IrcKeepAlive::connectionLost(const QString &reason)
{
    m_service.scheduleReconnect(reason);
}

void IrcKeepAlive::appLifecycleChanged(AppLifecycleState state)
{
    // Other lifecycle states are ignored: the connection is checked on return, not on leaving.
    if (state == AppLifecycleState::Resumed)
        m_service.revalidateConnection(QStringLiteral("app_resumed"));
}

void IrcKeepAlive::networkChanged(const QStringList &kinds)
{
    m_service.onNetworkChange(kinds);
}

void IrcKeepAlive::install(IRCService &service)
{
    service.addExtension(std::make_unique<IrcKeepAlive>(service));
}

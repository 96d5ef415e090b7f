#pragma once

// Header-only (the support library links neither the session nor the
// screens): a chat screen over our session on the local test network.

#include "SpinWait.h"
#include "TestNet.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

// A new container whose session reaches `net`, with the web services closed
// and the system clock; `install` puts subsystems in before the session is
// made. The home channel stays closed.
inline IRCService &prepareTestNetContainer(std::unique_ptr<AppContainer> &container, const TestNet &net,
                                           const std::function<void(AppContainer &)> &install = {})
{
    container = std::make_unique<AppContainer>();
    Config config = net.sessionConfig();
    closeWebServices(config);
    container->set<Config>("config", std::make_unique<Config>(config));
    container->set<Clock>("clock", std::make_unique<SystemClock>());
    if (install)
        install(*container);
    IRCService &irc = ircServiceProvider(*container);
    irc.channelRegistry().markClosed(QStringLiteral("#parlavox"));
    return irc;
}

// Registers the container's session as `nick`, then shows a 1000×700 chat
// screen on `conversation`. Empty on success, else what failed.
inline QString openTestNetScreen(AppContainer &container, const TestNet &net, const QString &nick,
                                 const QString &conversation, std::unique_ptr<ChatScreen> &screen)
{
    IRCService &irc = ircServiceProvider(container);
    const IrcResult r = QCoro::waitFor(irc.connect(net.host, nick, net.tlsPort, true));
    if (!r.ok)
        return r.error;
    if (!spinUntil([&] { return irc.isRegistered(); }, 15000))
        return QStringLiteral("sin registro");
    sessionNickProvider(container).setState(nick);
    currentConversationProvider(container).setState(conversation);
    screen = std::make_unique<ChatScreen>(container);
    new OverlayHost(screen.get(), clockProvider(container), screen.get());
    screen->resize(1000, 700);
    screen->show();
    return QString();
}

// The screen first, then the session (either may be missing after a failed start).
inline void closeTestNetScreen(std::unique_ptr<ChatScreen> &screen, IRCService *irc)
{
    screen.reset();
    if (irc)
        irc->disconnectFromServer();
}

#pragma once

// Puts the channel screens into the chat screen: the browser behind its
// top-bar button and Ctrl+L, the settings sheet behind the user list's
// header, the join refusals on the session's event, and the /list and /who
// result dialogs behind the slash commands.

#include "screens/chat/ChatScreenServices.h"

#include <QHash>
#include <QMetaObject>

class AppContainer;

class ChannelScreenServices : public ChatScreenServices
{
public:
    void showChannelBrowser(ScreenHost &screen) override;
    void openChannelSettings(ScreenHost &screen, const QString &channel) override;
    void openNewMultiroom(ScreenHost &screen) override;   // multi-rooms
    void screenStarted(ScreenHost &screen) override;
    void screenStopped(ScreenHost &screen) override;
    bool listensForRefusals(ScreenHost &screen) const { return m_refusals.contains(&screen); }

private:
    QHash<ScreenHost *, QMetaObject::Connection> m_refusals;
};

void installChannelScreens(AppContainer &container);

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
    void showChannelBrowser(ChatScreen &screen) override;
    void openChannelSettings(ChatScreen &screen, const QString &channel) override;
    void openNewMultiroom(ChatScreen &screen) override;   // multi-rooms
    void screenStarted(ChatScreen &screen) override;
    void screenStopped(ChatScreen &screen) override;
    bool listensForRefusals(ChatScreen &screen) const { return m_refusals.contains(&screen); }

private:
    QHash<ChatScreen *, QMetaObject::Connection> m_refusals;
};

void installChannelScreens(AppContainer &container);

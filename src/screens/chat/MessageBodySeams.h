#pragma once

// The body seams of the message list filled from the application: the
// content builder's configuration, the widgets of live parts (players and
// preview cards), and the call-room card's actions.

#include "screens/chat/messagelist/MessageListSeams.h"

#include <functional>

class AppContainer;
class QWidget;

struct MessageBodyHooks {
    // The session's nick (for letter colours and the call room's identity).
    std::function<QString()> ownNick;
    // Shows a full-screen viewer page (the window's Navigator); unset: the
    // page opens as a window of its own.
    std::function<void(QWidget *page)> pushPage;
    // Opens the call room of a room name (the calls screen); unset: the browser.
    std::function<void(const QString &room, const QString &identity)> openCallRoomScreen;
};

// Fills contentOptions, createLivePartWidget, openConferenceLink and copyLink,
// and warms the code highlighter on the next idle turn. Call after showSnack
// is set: the copy button's snack bar goes through it.
void addMessageBodySeams(MessageListSeams &seams, AppContainer &container, MessageBodyHooks hooks);

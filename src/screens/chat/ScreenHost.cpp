#include "screens/chat/ScreenHost.h"

#include "screens/chat/ChatScreen.h"

ScreenHost::~ScreenHost() = default;

ScreenHost *newChatScreen(AppContainer &container) { return new ChatScreen(container); }

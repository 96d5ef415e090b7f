/*
 * Keeps the container for derived screens and hides ChatScreen's construction from callers.
 */
#include "screens/chat/ScreenHost.h"

#include "screens/chat/ChatScreen.h"

ScreenHost::ScreenHost(AppContainer &container, QWidget *parent) : QWidget(parent), m_container(container) {}

ScreenHost::~ScreenHost() = default;

ScreenHost *newChatScreen(AppContainer &container) { return new ChatScreen(container); }

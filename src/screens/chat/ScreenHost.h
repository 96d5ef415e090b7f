#pragma once

#include <QWidget>

class AppContainer;
class ChatScreenState;

// What a feature sees of the chat screen: the widget its dialogs, sheets and
// overlays hang from, the app's container and the screen's state. The
// screen's parts and faces stay behind it, so features reach them only
// through the seams and hooks. Plain accessors, not virtual ones: children
// torn down after the screen's own destructor may still ask for them.
class ScreenHost : public QWidget
{
    Q_OBJECT
public:
    ~ScreenHost() override;

    AppContainer &container() const { return m_container; }
    ChatScreenState &state() const { return *m_state; }

protected:
    ScreenHost(AppContainer &container, QWidget *parent);

    AppContainer &m_container;
    ChatScreenState *m_state = nullptr;
};

// A new chat screen, for the login screen that hands over to it.
ScreenHost *newChatScreen(AppContainer &container);

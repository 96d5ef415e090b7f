#pragma once

#include <QWidget>

class AppContainer;
class ChatScreenState;

// What a feature sees of the chat screen: the widget its dialogs, sheets and
// overlays hang from, the app's container and the screen's state. The
// screen's parts and faces stay behind it, so features reach them only
// through the seams and hooks.
class ScreenHost : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    ~ScreenHost() override;

    virtual AppContainer &container() const = 0;
    virtual ChatScreenState &state() const = 0;
};

// A new chat screen, for the login screen that hands over to it.
ScreenHost *newChatScreen(AppContainer &container);

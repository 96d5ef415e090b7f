#pragma once

#include <QWidget>

class AppContainer;
class ScreenHost;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QStringListModel;
class QPushButton;

// Stand-ins for the pieces other subsystems build, so the screen works end
// to end until they arrive.

// Login: a nick and "Conectar" to the configured server; on success the
// window's navigator replaces it with the chat screen.
class LoginStandIn final : public QWidget
{
    Q_OBJECT
public:
    explicit LoginStandIn(AppContainer &container, QWidget *parent = nullptr);
    QLineEdit *nickField() const { return m_nick; }
    QPushButton *connectButton() const { return m_connect; }
    QString statusText() const;
    void login();

private:
    AppContainer &m_container;
    QLineEdit *m_nick;
    QPushButton *m_connect;
    QLabel *m_status;
    bool m_busy = false;
};

// The conversation names with their unread counts; a click opens one.
class SidebarStandIn final : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarStandIn(ScreenHost &screen, QWidget *parent = nullptr);
    QListWidget *list() const { return m_list; }

private:
    void refresh();
    ScreenHost &m_screen;
    QListWidget *m_list;
    bool m_scheduled = false;
};

// The current channel's users, each with its prefix.
class UserListStandIn final : public QWidget
{
    Q_OBJECT
public:
    explicit UserListStandIn(ScreenHost &screen, QWidget *parent = nullptr);
    QStringList rows() const;

private:
    void refresh();
    ScreenHost &m_screen;
    QListView *m_list;
    QStringListModel *m_model;
};

// The prepared lines of the conversation and an input line: Enter sends,
// a line starting with "/" goes to the command handler.
class CentreColumnStandIn final : public QWidget
{
    Q_OBJECT
public:
    explicit CentreColumnStandIn(ScreenHost &screen, QWidget *parent = nullptr);
    QListWidget *messages() const { return m_messages; }
    QLineEdit *input() const { return m_input; }
    void submit();

private:
    void refresh();
    ScreenHost &m_screen;
    QListWidget *m_messages;
    QLineEdit *m_input;
};

// The input line's Enter: "/" lines go to the command handler, the rest to
// the open conversation.
void sendInputLine(ScreenHost &screen, QLineEdit &input);

#pragma once

#include <QHash>
#include <QPointer>

#include "screens/chat/ScreenHost.h"

#include <functional>
#include <optional>

class AppContainer;
class ChatScreenState;
class ChatTopBar;
class ConnectingView;
class DesktopShortcuts;
class QLabel;
class QPushButton;
class QToolButton;
class QStackedWidget;
class QuickSwitcherDialog;
class PanelResizeHandle;
struct AppTheme;

// The main window content while a session is open: three faces (the login
// screen in its place, the connecting view, the full screen) chosen from
// the connection gate on every change that can move it.
class ChatScreen : public ScreenHost
{
    Q_OBJECT
public:
    enum class Face { Login, Connecting, Full };

    explicit ChatScreen(AppContainer &container, QWidget *parent = nullptr);
    ~ChatScreen() override;

    Face face() const { return m_face; }

    // Dialogs the state asks for; each answers through its callback.
    // "¿Salir de la aplicación?" (the menu's "Salir").
    void askQuitApplication(std::function<void(bool quit)> answer);
    // "Salir de la app" (the back press with a conversation open).
    void askLeaveApp(std::function<void(bool leave)> answer);
    void showQuickSwitcher(const QStringList &candidates, const QHash<QString, int> &unread,
                           std::function<void(const std::optional<QString> &)> chosen);
    void showShortcutsHelp();

    // Parts, for the slots' owners and for tests.
    ChatTopBar *topBar() const { return m_topBar; }
    QWidget *channelPanel() const { return m_channelPanel; }
    QWidget *userPanel() const { return m_userPanel; }
    QWidget *centre() const { return m_centre; }
    QWidget *reconnectStrip() const { return m_reconnectStrip; }
    QPushButton *channelsPill() const { return m_channelsPill; }
    QPushButton *usersPill() const { return m_usersPill; }
    DesktopShortcuts *shortcuts() const { return m_shortcuts; }
    ConnectingView *connectingView() const { return m_connecting; }
    // Runs a shortcut's action by its name (see ChatScreenActions).
    void runShortcut(const QString &name);

Q_SIGNALS:
    void firstFrameShown();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void buildFaces();
    QWidget *buildFull();
    QWidget *buildChannelPanel();
    QWidget *buildUserPanel();
    void updateFace();
    void updatePanels();
    void updateUserPanelContent();
    void placePills();
    void applyTextScale();
    void bindShortcuts();
    // A style sheet made from the current theme: set now and made again on
    // every theme change, so no part keeps the colours it was built with.
    void themed(QWidget *widget, std::function<QString(const AppTheme &)> sheet);
    void restyle();

    Face m_face = Face::Login;
    bool m_firstFrame = false;
    QStackedWidget *m_faces = nullptr;
    QPointer<QWidget> m_loginFace;
    ConnectingView *m_connecting = nullptr;
    QWidget *m_full = nullptr;
    ChatTopBar *m_topBar = nullptr;
    QWidget *m_reconnectStrip = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_channelPanel = nullptr;
    PanelResizeHandle *m_channelHandle = nullptr;
    QWidget *m_centre = nullptr;
    QWidget *m_userPanel = nullptr;
    PanelResizeHandle *m_userHandle = nullptr;
    QLabel *m_userCount = nullptr;
    QToolButton *m_userEye = nullptr;
    QWidget *m_userFilterRow = nullptr;
    QWidget *m_userList = nullptr;
    QLabel *m_noUsers = nullptr;
    QPushButton *m_channelsPill = nullptr;
    QPushButton *m_usersPill = nullptr;
    DesktopShortcuts *m_shortcuts = nullptr;
    QPointer<QuickSwitcherDialog> m_switcher;
    double m_baseFontPx = 0;
    QList<QPair<QPointer<QWidget>, std::function<QString(const AppTheme &)>>> m_themedSheets;
};

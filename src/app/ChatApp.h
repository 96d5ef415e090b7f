#pragma once

#include <QMainWindow>
#include <QPointer>

class AppContainer;
class Navigator;
class OverlayHost;
class QStackedWidget;

// State of the root: lives as long as the window. It makes the app-wide
// services exist from start-up, forwards the application's lifecycle to the
// session and wipes private conversations when the application goes away.
class ChatAppState : public QObject
{
    Q_OBJECT
public:
    enum class Lifecycle { Resumed, Inactive, Paused, Detached };
    Q_ENUM(Lifecycle)

    explicit ChatAppState(AppContainer &container, QObject *parent = nullptr);
    ~ChatAppState() override;

    void initState();
    void dispose();
    void didChangeAppLifecycleState(Lifecycle state);
    void clearAllPrivateHistory();

    bool showInstallBanner() const { return m_showInstallBanner; }
    // The desktop never offers installation; both banner actions only hide it.
    void installBannerAdd();
    void installBannerNotNow();

    AppContainer &container() { return m_container; }

Q_SIGNALS:
    void lifecycleChanged(ChatAppState::Lifecycle state);
    void privateHistoryCleared();

private:
    AppContainer &m_container;
    bool m_initialized = false;
    bool m_disposed = false;
    bool m_showInstallBanner = false;
    QMetaObject::Connection m_stateConnection;
    QMetaObject::Connection m_quitConnection;
};

// The root window "Cliente IRC": a navigator whose home is the login screen,
// with full screens pushed on top, and one overlay layer above it.
class ChatApp : public QMainWindow
{
    Q_OBJECT
public:
    explicit ChatApp(AppContainer &container, QWidget *parent = nullptr);
    ~ChatApp() override;

    ChatAppState &state() { return *m_state; }
    QStackedWidget *stack() const { return m_stack; }
    Navigator &navigator() const { return *m_navigator; }
    OverlayHost &overlayHost() const { return *m_overlay; }

    // Re-reads the theme and the reduce-motion switch and restyles the window.
    void applyTheme();
    bool reduceMotion() const;

Q_SIGNALS:
    void firstFrameShown();

protected:
    bool event(QEvent *event) override;

private:
    QWidget *buildHome();

    AppContainer &m_container;
    ChatAppState *m_state;
    QStackedWidget *m_stack;
    Navigator *m_navigator;
    OverlayHost *m_overlay;
    bool m_firstFrame = false;
};

#pragma once

#include "core/Clock.h"
#include "screens/chat/ChatScreenLogic.h"

#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class AppContainer;
class ChatScreenState;
class ClockTimer;
class QLabel;
class QLineEdit;
class QListWidget;
class QAction;
class QMenu;
class QPushButton;
class QShortcut;

// ---- animated logo and progress strip ------------------------------------------------------

// The cubic ease (0.42, 0, 0.58, 1) at t in 0..1.
double easeInOutCubicBezier(double t);

// A small view repainted on the shared 66 ms tick while it is on screen
// (never under reduce motion); `elapsed` counts from when it appeared.
class TickedView : public QWidget
{
    Q_OBJECT
public:
    explicit TickedView(AppContainer &container, QWidget *parent = nullptr);
    ~TickedView() override;

protected:
    AppContainer &container() const { return m_container; }
    bool isTicking() const { return m_token != 0; }
    qint64 elapsed() const;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTicking();
    AppContainer &m_container;
    class OnScreenWatch *m_onScreen = nullptr;
    quint64 m_token = 0;
    qint64 m_startMs = 0;
};

// A spinning and pulsing round logo; one turn every 2 s.
class AnimatedAppLogo final : public TickedView
{
    Q_OBJECT
public:
    static constexpr qint64 periodMs = 2000;
    explicit AnimatedAppLogo(AppContainer &container, QWidget *parent = nullptr);
    static double rotationAt(qint64 elapsedMs);   // radians
    static double scaleAt(qint64 elapsedMs);
    QSize sizeHint() const override { return {150, 150}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A thin bar whose fill grows from the centre and restarts every 1.5 s.
class AnimatedProgressStrip final : public TickedView
{
    Q_OBJECT
public:
    static constexpr qint64 periodMs = 1500;
    explicit AnimatedProgressStrip(AppContainer &container, QWidget *parent = nullptr);
    static double fillAt(qint64 elapsedMs);   // 0..1
    QSize sizeHint() const override { return {200, 4}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// What the screen shows while the session connects.
class ConnectingView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 slowAfterMs = 15000;
    ConnectingView(ChatScreenState &state, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString titleText() const;
    bool isSlow() const { return m_slow; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *disconnectButton() const { return m_disconnect; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setSlow(bool slow);
    ChatScreenState &m_state;
    QLabel *m_title;
    QLabel *m_status;
    QPushButton *m_retry;
    QPushButton *m_disconnect;
    std::unique_ptr<ClockTimer> m_slowTimer;
    bool m_slow = false;
};

// ---- named regions ---------------------------------------------------------------------------

// A named part of the screen; its on-screen rectangle is kept in one map.
class NamedRegion final : public QWidget
{
    Q_OBJECT
public:
    NamedRegion(const QString &name, QWidget *child, QWidget *parent = nullptr);
    ~NamedRegion() override;
    QString name() const { return m_name; }
    void setName(const QString &name);
    QWidget *child() const { return m_child; }
    static QHash<QString, QRectF> regions();

protected:
    bool event(QEvent *event) override;

private:
    void scheduleMeasure();
    void measure();
    QString m_name;
    QWidget *m_child;
    bool m_scheduled = false;
};

// ---- keyboard shortcuts ---------------------------------------------------------------------

// The chat screen's key combinations (Ctrl on Linux and Windows, Cmd on macOS).
class DesktopShortcuts final : public QObject
{
    Q_OBJECT
public:
    struct Binding {
        QString name;
        QString keys;   // portable text, e.g. "Ctrl+Shift+K"
    };
    static const QList<Binding> &table();
    DesktopShortcuts(QWidget *page, std::function<void(const QString &name)> dispatch);
    QList<QShortcut *> shortcuts() const { return m_shortcuts; }

private:
    QList<QShortcut *> m_shortcuts;
};

// The help dialog of the shortcuts.
QDialog *buildShortcutsHelp(QWidget *parent);

// ---- quick switcher -------------------------------------------------------------------------

class QuickSwitcherDialog final : public QDialog
{
    Q_OBJECT
public:
    QuickSwitcherDialog(const QStringList &candidates, const QHash<QString, int> &unread, const QColor &accent,
                        QWidget *parent = nullptr);
    QLineEdit *filterField() const { return m_filter; }
    QListWidget *resultList() const { return m_list; }
    QStringList results() const { return m_results; }
    int selectedIndex() const { return m_selected; }
    std::optional<QString> chosen() const { return m_chosen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void select(int index);
    void choose(int index);
    QStringList m_candidates;
    QHash<QString, int> m_unread;
    QColor m_accent;
    QLineEdit *m_filter;
    QListWidget *m_list;
    QLabel *m_empty;
    QStringList m_results;
    int m_selected = 0;
    std::optional<QString> m_chosen;
};

// ---- panels and top bar ---------------------------------------------------------------------

// The 6-px strip at a panel's edge; a horizontal drag reports its distance.
class PanelResizeHandle final : public QWidget
{
    Q_OBJECT
public:
    PanelResizeHandle(bool darkTheme, QWidget *parent = nullptr);
    void setDarkTheme(bool dark);
    QSize sizeHint() const override { return {6, 30}; }

Q_SIGNALS:
    void dragged(double dx);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_dark;
    std::optional<double> m_lastX;
};

// The lag dot and label, with the version label after them.
class LagRow final : public QWidget
{
    Q_OBJECT
public:
    LagRow(AppContainer &container, const QColor &foreground, const QString &version, QWidget *parent = nullptr);
    QString lagText() const;
    QColor dotColour() const { return m_dotColour; }
    int repaints() const { return m_refreshes; }

private:
    void refresh();
    AppContainer &m_container;
    QLabel *m_dot;
    QLabel *m_label;
    QLabel *m_version;
    QColor m_dotColour;
    int m_refreshes = 0;
};

// One row of the main menu: icon, label and optional subtitle.
class MenuRow final : public QWidget
{
    Q_OBJECT
public:
    MenuRow(const MainMenuItem &item, const MenuSizing &sizing, QAction *action, QMenu *menu);
    QLabel *label() const { return m_label; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QAction *m_action;
    QMenu *m_menu;
    QLabel *m_label;
};

class ChatTopBar final : public QFrame
{
    Q_OBJECT
public:
    ChatTopBar(ChatScreenState &state, QWidget *parent = nullptr);
    QString titleText() const;
    QString nickText() const;
    bool hasProfileButton() const;
    QString badgeText() const;
    QToolButton *closePrivateButton() const { return m_closePrivate; }
    QToolButton *menuButton() const { return m_menuButton; }
    QMenu *mainMenu() const { return m_menu; }
    LagRow *lagRow() const { return m_lag; }
    int refreshCount() const { return m_refreshes; }
    // The menu's items for the present state (built anew on every opening).
    void rebuildMenu();

private:
    void refresh();
    // The bar's colours from the current theme (at start and on every switch).
    void restyle();
    void scheduleRefresh();
    void resizeEvent(QResizeEvent *event) override;
    ChatScreenState &m_state;
    QToolButton *m_profile;
    QWidget *m_ownAvatar = nullptr; // the slot's button in place of m_profile
    QLabel *m_badge;
    QLabel *m_title;
    QString m_fullTitle;
    QLabel *m_nick;
    QToolButton *m_closePrivate;
    LagRow *m_lag;
    QToolButton *m_menuButton;
    QMenu *m_menu;
    bool m_refreshScheduled = false;
    int m_refreshes = 0;
};

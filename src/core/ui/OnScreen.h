#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Whether the user can see a widget at all: it is shown, and its window is
// mapped, exposed, not minimised and not wholly covered by other windows.
// Animations run only while this holds, so a hidden or covered window wakes
// nobody up.
bool isShownToUser(const QWidget &widget);

// Which top-level windows other windows cover completely. On X11 the window
// server says so (visibility notifications, asked for here); elsewhere, and
// under a compositor, a window is never reported covered.
class WindowCoverage final : public QObject
{
    Q_OBJECT
public:
    static WindowCoverage &instance();

    bool isCovered(const QWindow *window) const;
    // Records what the window server said; also how tests cover a window.
    void setCovered(QWindow *window, bool covered);
    // Starts listening for the window's coverage (once per native window).
    void watch(QWindow *window);

Q_SIGNALS:
    void coverageChanged(QWindow *window, bool covered);

private:
    WindowCoverage();
    struct Native;
    Native *m_native = nullptr;
    QList<QPointer<QWindow>> m_covered;
};

// Follows one widget's `isShownToUser` and says when it changes: shown or
// hidden (itself or an ancestor), its window minimised, restored, exposed,
// covered or uncovered.
class OnScreenWatch final : public QObject
{
    Q_OBJECT
public:
    explicit OnScreenWatch(QWidget &widget);
    // Asked now, not the last state announced.
    bool onScreen() const { return isShownToUser(m_widget); }

Q_SIGNALS:
    void changed(bool onScreen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attachWindow();
    void recheckSoon();
    void recheck();

    QWidget &m_widget;
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    bool m_onScreen = false;
    bool m_pending = false;
};

/*
 * Works out whether a widget can be seen and reports when that changes. isShownToUser() combines
 * the widget's visibility, its window's state and exposure, and the list of covered windows kept
 * by WindowCoverage. On X11 a native event filter feeds that list. An OnScreenWatch filters events
 * of its widget, the top-level widget and the native window, listens for coverage changes, and
 * folds them into one deferred recheck that signals only when the answer flips.
 */
#include "core/ui/OnScreen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#if TERTULIA_HAVE_XCB
#include <QAbstractNativeEventFilter>
#include <xcb/xcb.h>
#endif

bool isShownToUser(const QWidget &widget)
{
    if (!widget.isVisible())
        return false;
    const QWidget *window = widget.window();
    if (window->isMinimized())
        return false;
    // The handle is null until the native window has been created, which counts as not shown.
    const QWindow *handle = window->windowHandle();
    return handle && handle->isExposed() && !WindowCoverage::instance().isCovered(handle);
}

// ---- coverage -----------------------------------------------------------------------------

#if TERTULIA_HAVE_XCB
// Qt does not ask X for visibility notifications on its windows: asked here,
// per window, and read from the event stream before Qt sees it.
struct WindowCoverage::Native final : QAbstractNativeEventFilter {
    xcb_connection_t *connection = nullptr;
    // Keyed by native window id. The guarded pointers turn null when a window is destroyed, so a
    // stale entry reads as no window.
    QHash<quint32, QPointer<QWindow>> windows;

    // Sees native events before Qt does, so unrelated ones are dropped early. It returns false on
    // every path, leaving the event for Qt to handle as well.
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks an event sent by another client; masking it off leaves the plain type.
        if ((event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY)
            return false;
        const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
        const QPointer<QWindow> window = windows.value(visibility->window);
        if (window)
            WindowCoverage::instance().setCovered(window, visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
        return false;
    }

    void watch(QWindow *window)
    {
        const auto id = quint32(window->winId());
        // X reuses the ids of windows gone: only a live entry counts.
        if (windows.value(id) == window)
            return;
        windows.insert(id, window);
        // One round trip per native window, when it is first watched.
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
        if (!attributes)
            return;
        // Setting the mask replaces the old one, so the bits already selected on this connection
        // are kept. Without them Qt would stop receiving its own events for the window.
        const quint32 mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
        free(attributes);
        xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
        // xcb buffers requests; the flush sends this one now.
        xcb_flush(connection);
    }
};
#else
struct WindowCoverage::Native {
    void watch(QWindow *) {}
};
#endif

WindowCoverage::WindowCoverage()
{
#if TERTULIA_HAVE_XCB
    // On other platforms m_native stays null and watch() has nothing to do.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
            m_native = new Native;
            m_native->connection = x11->connection();
            qApp->installNativeEventFilter(m_native);
        }
    }
#endif
}

WindowCoverage &WindowCoverage::instance()
{
    // Lives as long as the process: the native filter must outlast every window.
    static WindowCoverage *coverage = new WindowCoverage;
    return *coverage;
}

bool WindowCoverage::isCovered(const QWindow *window) const
{
    for (const QPointer<QWindow> &w : m_covered)
        if (w == window)
            return true;
    return false;
}

void WindowCoverage::setCovered(QWindow *window, bool covered)
{
    m_covered.removeIf([](const QPointer<QWindow> &w) { return w.isNull(); });
    // A repeated report of the same state emits nothing.
    if (covered == isCovered(window))
        return;
    if (covered)
        m_covered.append(window);
    else
        m_covered.removeIf([window](const QPointer<QWindow> &w) { return w == window; });
    Q_EMIT coverageChanged(window, covered);
}

void WindowCoverage::watch(QWindow *window)
{
    // Asking for winId() would create a missing platform window, so only windows that already have
    // one are passed on.
    if (m_native && window && window->handle())
        m_native->watch(window);
}

// ---- one widget ---------------------------------------------------------------------------

OnScreenWatch::OnScreenWatch(QWidget &widget) : QObject(&widget), m_widget(widget)
{
    widget.installEventFilter(this);
    connect(&WindowCoverage::instance(), &WindowCoverage::coverageChanged, this, [this](QWindow *window, bool) {
        if (window == m_handle)
            recheckSoon();
    });
    attachWindow();
    // The starting state is recorded without a signal; changed() reports later flips.
    m_onScreen = isShownToUser(m_widget);
}

// Moves the filters after a change of parent or native window, so events keep coming from the
// window the widget is in now.
void OnScreenWatch::attachWindow()
{
    QWidget *window = m_widget.window();
    if (window != m_window) {
        // A widget can be its own window. Its filter comes from the constructor and must stay,
        // because it reports the next change of parent.
        if (m_window && m_window != &m_widget)
            m_window->removeEventFilter(this);
        m_window = window;
        if (window != &m_widget)
            window->installEventFilter(this);
    }
    QWindow *handle = window->windowHandle();
    if (handle != m_handle) {
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = handle;
        if (handle) {
            handle->installEventFilter(this);
            WindowCoverage::instance().watch(handle);
        }
    }
}

bool OnScreenWatch::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
    case QEvent::PlatformSurface:
        recheckSoon();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void OnScreenWatch::recheckSoon()
{
    // After the event is handled: a window's state and exposure are set by then.
    if (m_pending)
        return;
    m_pending = true;
    // With this object as context, the call is dropped if the watch is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        recheck();
    });
}

void OnScreenWatch::recheck()
{
    // Comes before the check, since the event may have been a move to another window.
    attachWindow();
    const bool now = isShownToUser(m_widget);
    if (now == m_onScreen)
        return;
    m_onScreen = now;
    Q_EMIT changed(now);
}

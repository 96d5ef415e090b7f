/*
 * Stops the application-wide caret blink after a quiet spell and restores it on the next input. A
 * single-shot timer counts the quiet time, an event filter on the application restarts it, and the
 * flash time switches between 0 and the saved value.
 */
#include "core/ui/CaretRest.h"

#include <QApplication>
#include <QEvent>

CaretRest::CaretRest(int restAfterMs, QObject *parent)
    : QObject(parent), m_restAfterMs(restAfterMs), m_flashTime(QApplication::cursorFlashTime())
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(restAfterMs);
    connect(&m_timer, &QTimer::timeout, this, &CaretRest::rest);
    qApp->installEventFilter(this);
    m_timer.start();
}

CaretRest::~CaretRest()
{
    qApp->removeEventFilter(this);
    // The flash time belongs to the application and would stay at 0 after this object.
    wake();
}

bool CaretRest::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
        // Once per input, not per widget it passes through.
        if (watched->isWidgetType() || watched->isWindowType()) {
            wake();
            // At 10000 ms this restarts only below 9500 ms left, so fast typing skips most
            // restarts. A timer that has fired reports -1 and restarts too.
            if (m_timer.remainingTime() < m_restAfterMs * 19 / 20)
                m_timer.start();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretRest::rest()
{
    if (m_resting || m_flashTime <= 0)
        return;
    m_resting = true;
    // A flash time of 0 shows the caret steady; text inputs follow the change.
    QApplication::setCursorFlashTime(0);
}

void CaretRest::wake()
{
    if (!m_resting)
        return;
    m_resting = false;
    QApplication::setCursorFlashTime(m_flashTime);
}

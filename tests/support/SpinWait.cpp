/*
 * Waits for a condition while events keep running. run() and spinUntil() measure real time, while
 * runUntil() counts the virtual time it has advanced itself.
 */
#include "SpinWait.h"

#include "core/Clock.h"

#include <QElapsedTimer>
#include <QTest>
#include <QCoreApplication>
#include <QTimer>

bool SpinWait::run(int timeoutMs)
{
    if (m_done())
        return true;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &m_loop, [this] { check(); });
    QTimer::singleShot(timeoutMs, &m_loop, &QEventLoop::quit);
    tick.start();
    m_loop.exec();
    // Asked again, since the loop may have ended through the time-out.
    return m_done();
}

void SpinWait::check()
{
    if (m_done())
        m_loop.quit();
}

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

bool runUntil(VirtualClock &clock, const std::function<bool()> &done, qint64 maxMs, qint64 step)
{
    for (qint64 t = 0; t < maxMs; t += step) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done())
            return true;
        // Sockets need real time between steps: maxMs 1000 with step 100 gives at most ten turns.
        QTest::qWait(1);
        clock.advance(step);
    }
    return done();
}

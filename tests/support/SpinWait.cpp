#include "SpinWait.h"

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
    return m_done();
}

void SpinWait::check()
{
    if (m_done())
        m_loop.quit();
}

/*
 * Runs the given body at most once at a time and lets readers share its result. Success is kept in
 * m_done; failure clears only m_running, so a later start() or wait() runs the body again.
 */
#include "settings/RecordLoadOnce.h"

#include <QPointer>

#include <QCoro/QCoroSignal>

RecordLoadOnce::RecordLoadOnce(Body body, QObject *parent) : QObject(parent), m_body(std::move(body)) {}

void RecordLoadOnce::start()
{
    if (m_done || m_running)
        return;
    m_running = true;
    run();
}

QCoro::Task<> RecordLoadOnce::run()
{
    QPointer<RecordLoadOnce> self(this);
    const bool ok = co_await m_body();
    if (!self)
        co_return;
    // Both flags are settled before the signal, so a slot that calls start() after a failure can
    // begin a new run.
    m_running = false;
    m_done = ok;
    Q_EMIT finished(ok);
}

QCoro::Task<bool> RecordLoadOnce::wait()
{
    if (m_done)
        co_return true;
    QPointer<RecordLoadOnce> self(this);
    if (!m_running) {
        start();
        // A body that never suspends has already finished here.
        if (m_done)
            co_return true;
        if (!m_running)
            co_return false;
    }
    const bool ok = co_await qCoro(this, &RecordLoadOnce::finished);
    co_return self && ok;
}

/*
 * Folds repeated requests into one run of the work. request() marks it pending and queues a single
 * check for the end of the turn; that check runs it, or, in a burst and within the gap, leaves it
 * to a single-shot timer.
 */
#include "core/TurnPacer.h"

#include "core/Clock.h"

#include <QMetaObject>

TurnPacer::TurnPacer(Clock &clock, std::function<bool()> inBurst, std::function<void()> work, qint64 gapMs,
                     QObject *parent)
    : QObject(parent), m_clock(clock), m_inBurst(std::move(inBurst)), m_work(std::move(work)), m_gapMs(gapMs),
      m_due(clock.createTimer(this))
{
    m_due->setSingleShot(true);
    connect(m_due.get(), &ClockTimer::timeout, this, [this] {
        if (m_pending)
            run();
    });
}

TurnPacer::~TurnPacer() = default;

void TurnPacer::request()
{
    m_pending = true;
    if (m_checkPosted)
        return;
    m_checkPosted = true;
    QMetaObject::invokeMethod(this, [this] { endOfTurn(); }, Qt::QueuedConnection);
}

void TurnPacer::ran()
{
    m_pending = false;
    m_due->stop();
    m_hasRun = true;
    m_lastRunMs = m_clock.monotonicMs();
}

void TurnPacer::endOfTurn()
{
    m_checkPosted = false;
    if (!m_pending)
        return;
    const qint64 since = m_clock.monotonicMs() - m_lastRunMs;
    // With a 33 ms gap and a last run 10 ms ago the timer gets 23 ms.
    if (m_hasRun && since < m_gapMs && m_inBurst && m_inBurst()) {
        // The last run was a moment ago and more lines wait: this one waits
        // for the gap, and takes in whatever else changes meanwhile.
        if (!m_due->isActive())
            m_due->start(m_gapMs - since);
        return;
    }
    run();
}

void TurnPacer::run()
{
    // Cleared first, so a request() made from inside the work stays pending for another check.
    ran();
    ++m_runs;
    m_work();
}

/*
 * Moves a value linearly between 0 and 1, reading the clock on each timer frame. run() records
 * start, target and travel time; onFrame() derives the value from elapsed time, so a late frame
 * skips ahead instead of lengthening the run. A completed run ends with finished(), which stop()
 * and setValue() do not emit.
 */
#include "effects/ClockAnimation.h"

#include "core/Clock.h"

#include <algorithm>
#include <cmath>

ClockAnimation::ClockAnimation(Clock &clock, int durationMs, QObject *parent)
    : QObject(parent), m_clock(clock), m_durationMs(durationMs > 0 ? durationMs : 1), m_timer(clock.createTimer(this))
{
    connect(m_timer.get(), &ClockTimer::timeout, this, &ClockAnimation::onFrame);
}

ClockAnimation::~ClockAnimation() = default;

bool ClockAnimation::isRunning() const { return m_timer->isActive(); }

void ClockAnimation::forward(double from) { run(from, 1.0); }

void ClockAnimation::reverse() { run(m_value, 0.0); }

void ClockAnimation::stop() { m_timer->stop(); }

void ClockAnimation::setValue(double value)
{
    m_timer->stop();
    m_value = value;
}

void ClockAnimation::run(double from, double to)
{
    m_from = from;
    m_target = to;
    m_value = from;
    m_startMs = m_clock.monotonicMs();
    // The time left to travel at the full run's pace.
    m_runMs = qint64(std::llround(std::abs(to - from) * m_durationMs));
    // Reversing from 0.25 with a duration of 400 ms takes 100 ms. With no distance to travel, both
    // signals fire inside this call, so listeners must be connected before it.
    if (m_runMs <= 0 && !m_repeat) {
        m_value = to;
        Q_EMIT ticked();
        Q_EMIT finished();
        return;
    }
    m_timer->start(std::min<qint64>(frameMs, m_repeat ? frameMs : m_runMs));
    Q_EMIT ticked();
}

void ClockAnimation::onFrame()
{
    const qint64 elapsed = m_clock.monotonicMs() - m_startMs;
    if (m_repeat) {
        // Repeat ignores start and target: 1250 ms into a 500 ms cycle gives 0.5.
        m_value = double(elapsed % m_durationMs) / m_durationMs;
        m_timer->start(frameMs);
        Q_EMIT ticked();
        return;
    }
    if (elapsed >= m_runMs) {
        m_value = m_target;
        m_timer->stop();
        Q_EMIT ticked();
        Q_EMIT finished();
        return;
    }
    const double t = double(elapsed) / double(m_runMs);
    m_value = m_from + (m_target - m_from) * t;
    m_timer->start(std::min<qint64>(frameMs, m_runMs - elapsed));
    Q_EMIT ticked();
}

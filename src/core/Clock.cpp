/*
 * Supplies wall time, steady time and timers behind the Clock interface, once over Qt and the
 * system clocks and once in virtual time. A virtual timer enters itself in its clock's m_timers,
 * and advance() picks the due ones from there and emits their timeouts itself. singleShot() and
 * sleep() are built on createTimer(), so they work the same on either clock.
 */
#include "core/Clock.h"

#include "core/AppContainer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <chrono>
#include <limits>

namespace {

class SystemTimer final : public ClockTimer
{
public:
    explicit SystemTimer(QObject *parent) : ClockTimer(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Stopped before the signal goes out, so a slot sees an inactive timer and may call
            // start() again without that restart being cancelled.
            if (m_singleShot)
                m_timer.stop();
            Q_EMIT timeout();
        });
    }
    void start(qint64 ms) override
    {
        m_interval = ms;
        // QTimer takes an int, so longer waits are cut to 2,147,483,647 ms, about 24.8 days;
        // interval() still returns the value asked for.
        m_timer.start(int(qBound<qint64>(0, ms, qint64(std::numeric_limits<int>::max()))));
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    qint64 interval() const override { return m_interval; }

private:
    QTimer m_timer;
    qint64 m_interval = 0;
};

} // namespace

void Clock::singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    auto timer = createTimer().release();
    timer->setSingleShot(true);
    QPointer<QObject> guard(context);
    connect(timer, &ClockTimer::timeout, timer, [timer, guard, fn = std::move(fn)] {
        // The timer has no parent and frees itself; deletion is deferred because its own signal is
        // still being emitted here.
        timer->deleteLater();
        if (guard)
            fn();
    });
    if (context)
        connect(context, &QObject::destroyed, timer, [timer] { timer->stop(); timer->deleteLater(); });
    timer->start(ms);
}

QCoro::Task<> Clock::sleep(qint64 ms)
{
    std::unique_ptr<ClockTimer> timer = createTimer();
    timer->setSingleShot(true);
    timer->start(ms);
    // The coroutine frame owns the timer until the wait ends. Starting it before the await loses
    // nothing, as the timeout comes from the event loop or from advance().
    co_await qCoro(timer.get(), &ClockTimer::timeout);
}

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 SystemClock::monotonicMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int SystemClock::nowMicros() const
{
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return int(us % 1000);
}

std::unique_ptr<ClockTimer> SystemClock::createTimer(QObject *parent)
{
    return std::make_unique<SystemTimer>(parent);
}

class VirtualTimer final : public ClockTimer
{
public:
    VirtualTimer(VirtualClock *clock, QObject *parent) : ClockTimer(parent), m_clock(clock)
    {
        m_clock->m_timers.append(this);
    }
    ~VirtualTimer() override
    {
        // The clock may be destroyed first; the QPointer is then null and there is no list left to
        // leave.
        if (m_clock)
            m_clock->m_timers.removeOne(this);
    }
    void start(qint64 ms) override
    {
        m_interval = qMax<qint64>(0, ms);
        m_deadline = m_clock->m_now + m_interval;
        // A restart takes a new number, so among equal deadlines the timer started earlier fires
        // first.
        m_order = ++m_clock->m_sequence;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    qint64 interval() const override { return m_interval; }

    QPointer<VirtualClock> m_clock;
    qint64 m_interval = 0;
    qint64 m_deadline = 0;
    quint64 m_order = 0;
    bool m_active = false;
};

VirtualClock::VirtualClock(qint64 startMs, QObject *parent) : Clock(parent), m_start(startMs), m_now(startMs) {}

std::unique_ptr<ClockTimer> VirtualClock::createTimer(QObject *parent)
{
    return std::make_unique<VirtualTimer>(this, parent);
}

int VirtualClock::activeTimerCount() const
{
    int n = 0;
    for (auto *t : m_timers)
        n += t->m_active ? 1 : 0;
    return n;
}

// Rescans the list after each timeout, because a slot may start, stop or delete timers. With a
// repeating 1,000 ms timer started at 0, advance(2500) fires it at 1,000 and 2,000, then leaves
// the time at 2,500 with the next deadline at 3,000.
void VirtualClock::advance(qint64 ms)
{
    const qint64 target = m_now + qMax<qint64>(0, ms);
    for (;;) {
        // Let queued work (coroutine resumptions, queued signals) run first.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        VirtualTimer *next = nullptr;
        for (auto *t : std::as_const(m_timers)) {
            if (!t->m_active || t->m_deadline > target)
                continue;
            if (!next || t->m_deadline < next->m_deadline ||
                (t->m_deadline == next->m_deadline && t->m_order < next->m_order))
                next = t;
        }
        if (!next)
            break;
        // Time moves to the deadline before the signal, so slots read the moment the timer was due
        // and timers they start count from it.
        m_now = next->m_deadline;
        if (next->isSingleShot()) {
            next->m_active = false;
        } else {
            // A step of at least 1 ms keeps a repeating timer of interval 0 from staying due at
            // the same instant, which would make this loop endless. The timer is updated before
            // the signal because a slot may restart or delete it.
            next->m_deadline = m_now + qMax<qint64>(1, next->m_interval);
            next->m_order = ++m_sequence;
        }
        Q_EMIT next->timeout();
    }
    m_now = target;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

Clock &clockProvider(AppContainer &container)
{
    return container.provide<Clock>("clock", [] { return std::make_unique<SystemClock>(); });
}

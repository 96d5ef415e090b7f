#pragma once

#include <QDateTime>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class AppContainer;

// A timer whose time comes from a Clock, so timed behaviour can run in
// virtual time under test.
class ClockTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start(qint64 ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual qint64 interval() const = 0;
    void setSingleShot(bool single) { m_singleShot = single; }
    bool isSingleShot() const { return m_singleShot; }

Q_SIGNALS:
    void timeout();

protected:
    bool m_singleShot = false;
};

class Clock : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Wall-clock time, milliseconds since the epoch (UTC).
    virtual qint64 nowMs() const = 0;
    // A steady time for intervals; never goes backwards.
    virtual qint64 monotonicMs() const = 0;
    virtual std::unique_ptr<ClockTimer> createTimer(QObject *parent = nullptr) = 0;

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC); }
    // Microsecond part of the current wall time (0..999); used by local ids.
    virtual int nowMicros() const { return 0; }

    // Calls `fn` once after `ms` unless `context` is gone by then.
    void singleShot(qint64 ms, QObject *context, std::function<void()> fn);
    // Awaitable delay on this clock.
    QCoro::Task<> sleep(qint64 ms);
};

class SystemClock final : public Clock
{
    Q_OBJECT
public:
    using Clock::Clock;
    qint64 nowMs() const override;
    qint64 monotonicMs() const override;
    int nowMicros() const override;
    std::unique_ptr<ClockTimer> createTimer(QObject *parent = nullptr) override;
};

// Time that moves only when a test says so. Timers fire in deadline order
// during advance().
class VirtualClock final : public Clock
{
    Q_OBJECT
public:
    explicit VirtualClock(qint64 startMs = 1'767'225'600'000LL, QObject *parent = nullptr); // 2026-01-01
    qint64 nowMs() const override { return m_now; }
    qint64 monotonicMs() const override { return m_now - m_start; }
    std::unique_ptr<ClockTimer> createTimer(QObject *parent = nullptr) override;

    // Moves time forward, firing every timer that falls due, in order.
    void advance(qint64 ms);
    // Jumps the wall clock without firing timers (a changed system time).
    void setWallTime(qint64 ms) { m_now = ms; }
    int activeTimerCount() const;

private:
    friend class VirtualTimer;
    qint64 m_start;
    qint64 m_now;
    quint64 m_sequence = 0;
    QList<class VirtualTimer *> m_timers;
};

Clock &clockProvider(AppContainer &container);

#pragma once

#include "core/Clock.h"

#include <QObject>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// Settles once; every awaiting caller wakes with the same outcome.
class CallGate : public QObject
{
    Q_OBJECT
public:
    bool isSettled() const { return m_settled; }
    void settle()
    {
        if (m_settled)
            return;
        m_settled = true;
        Q_EMIT settled();
    }
    static QCoro::Task<> wait(std::shared_ptr<CallGate> gate)
    {
        if (!gate->isSettled())
            co_await qCoro(gate.get(), &CallGate::settled);
    }

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
};

// The task's value when it ends within `ms` of `clock`, else none. A late
// value is dropped; the task itself runs on to its end.
template <typename T>
QCoro::Task<std::optional<T>> awaitWithin(Clock &clock, qint64 ms, QCoro::Task<T> task)
{
    auto gate = std::make_shared<CallGate>();
    auto value = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<CallGate> g, std::shared_ptr<std::optional<T>> v) -> QCoro::Task<> {
        T result = co_await std::move(t);
        if (!g->isSettled()) {
            *v = std::move(result);
            g->settle();
        }
    }(std::move(task), gate, value);
    std::unique_ptr<ClockTimer> timer = clock.createTimer();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &ClockTimer::timeout, gate.get(), [g = gate.get()] { g->settle(); });
    timer->start(ms);
    co_await CallGate::wait(gate);
    co_return *value;
}

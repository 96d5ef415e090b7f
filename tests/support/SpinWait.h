#pragma once

#include <QEventLoop>
#include <QObject>

#include <functional>

class VirtualClock;

// Spins the event loop until a condition holds or a time-out passes. The
// condition is checked every 5 ms, and at once whenever a signal given to
// wakeOn() fires.
class SpinWait
{
public:
    explicit SpinWait(std::function<bool()> done) : m_done(std::move(done)) {}

    template <typename Sender, typename Signal>
    void wakeOn(const Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_loop, [this] { check(); });
    }

    // True when the condition holds by the end.
    bool run(int timeoutMs);

private:
    void check();

    std::function<bool()> m_done;
    QEventLoop m_loop;
};

// Waits with QTest::qWait (which also runs deferred deletes) until a
// condition holds; false when the time-out passes first.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 15000);

// Moves virtual time in steps while real sockets talk, until a condition
// holds or maxMs of virtual time have passed.
bool runUntil(VirtualClock &clock, const std::function<bool()> &done, qint64 maxMs, qint64 step = 100);

#pragma once

#include <QObject>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;

// Work redone whenever its inputs change (a snapshot, a list rebuilt), asked
// for many times a turn of the event loop. It runs once, when the turn ends;
// while a burst is being worked through (`inBurst`) at most once per `gapMs`,
// so a turn that carries lines stays short. When the burst is over the work
// runs at the end of that turn, so what screens show once it is quiet is the
// same as if every change had been run.
class TurnPacer final : public QObject
{
public:
    // About 30 runs a second while a burst lasts.
    static constexpr qint64 kBurstGapMs = 33;

    TurnPacer(Clock &clock, std::function<bool()> inBurst, std::function<void()> work, qint64 gapMs = kBurstGapMs,
              QObject *parent = nullptr);
    ~TurnPacer() override;

    // The inputs changed: the work runs at the end of this turn, or when due.
    void request();
    // The work was just run by other means: nothing is owed, the gap starts now.
    void ran();
    bool isPending() const { return m_pending; }
    int runs() const { return m_runs; }

private:
    void endOfTurn();
    void run();

    Clock &m_clock;
    std::function<bool()> m_inBurst;
    std::function<void()> m_work;
    const qint64 m_gapMs;
    std::unique_ptr<ClockTimer> m_due;
    bool m_pending = false;
    bool m_checkPosted = false;
    bool m_hasRun = false;
    qint64 m_lastRunMs = 0;
    int m_runs = 0;
};

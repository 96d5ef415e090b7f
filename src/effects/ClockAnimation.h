#pragma once

// A 0..1 animation whose time comes from a Clock, so notices run in virtual
// time under test. "Still" animations (reduced motion) keep their value at
// rest but still take their duration before they report the end.

#include <QObject>

#include <memory>

class Clock;
class ClockTimer;

class ClockAnimation final : public QObject
{
    Q_OBJECT
public:
    static constexpr int frameMs = 16;

    ClockAnimation(Clock &clock, int durationMs, QObject *parent = nullptr);
    ~ClockAnimation() override;

    int durationMs() const { return m_durationMs; }
    double value() const { return m_still ? m_restValue : m_value; }
    bool isRunning() const;
    bool isReversing() const { return m_target == 0.0 && isRunning(); }

    void setRepeat(bool repeat) { m_repeat = repeat; }
    void setStill(bool still, double restValue)
    {
        m_still = still;
        m_restValue = restValue;
    }

    void forward(double from = 0.0);
    void reverse();
    void stop();
    // Jumps without running.
    void setValue(double value);

Q_SIGNALS:
    void ticked();
    void finished();

private:
    void run(double from, double to);
    void onFrame();

    Clock &m_clock;
    int m_durationMs;
    std::unique_ptr<ClockTimer> m_timer;
    double m_value = 0.0;
    double m_from = 0.0;
    double m_target = 1.0;
    qint64 m_startMs = 0;
    qint64 m_runMs = 0;
    bool m_repeat = false;
    bool m_still = false;
    double m_restValue = 0.0;
};

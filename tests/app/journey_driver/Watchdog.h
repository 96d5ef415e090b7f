#pragma once

// The UI thread's responsiveness while the driver plays: a heartbeat timer on
// the UI thread, and a watcher thread that measures how long the beat stops
// (the thread did not come back to its event loop). A stall over the limit
// gets the last event that started (receiver and type), a backtrace of the
// UI thread taken while it was still stuck, and a sample of where it was
// every 5 ms from 20 ms into the stall, so it shows what it was made of.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <thread>

class Watchdog final : public QObject
{
public:
    explicit Watchdog(qint64 limitMs);
    ~Watchdog() override;

    // Measuring starts once the window is up and stops before the exit.
    void arm();
    void disarm();
    // What the driver is doing now, kept beside each stall.
    void setJourney(const QString &name);
    // The driver's own turn: a driver that stops turning while the loop runs
    // is caught in a loop of a dialog it opened; where, is printed once.
    void driverTurned() { m_lastDriverNs.store(m_lastBeatNs.load()); }

    qint64 longestMs() const { return m_longestNs.load() / 1'000'000; }
    QString longestWhere() const;
    // Every stall over the limit, as printable text.
    QStringList stalls() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch();
    QString hintNow() const;
    // Whether the gap is the longest so far (then kept as such).
    bool raiseLongest(qint64 gapNs);

    const qint64 m_limitNs;
    QTimer m_beat;
    std::atomic<qint64> m_lastBeatNs{0};
    std::atomic<qint64> m_lastDriverNs{0};
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_longestNs{0};
    // The beat that began the longest stall, whose place is already noted.
    std::atomic<qint64> m_longestKey{0};
    // The last gap over the limit, as the beat measured it.
    std::atomic<qint64> m_bigGapStart{0};
    std::atomic<qint64> m_bigGapNs{0};
    std::thread m_thread;
    mutable std::mutex m_lock;
    char m_hint[256] = {};
    QString m_journey;
    QString m_longestWhere;
    QStringList m_stalls;
};

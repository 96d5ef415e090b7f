#pragma once

#include <QObject>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;

// glibc keeps the pages a burst of work freed (trimmed records, serialised
// history, row pictures) inside the heap, where the system still counts
// them. Each `busy()` (one arriving line) restarts a quiet period; once it
// passes with nothing more, the heap hands its free pages back, once per
// burst. A few lines now and then are no burst: they wait for more.
class HeapTrimmer : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kQuietMs = 1000;
    static constexpr int kBurstLines = 256;

    explicit HeapTrimmer(Clock &clock, QObject *parent = nullptr);
    ~HeapTrimmer() override;

    // `weight`: lines' worth of work (a whole user list weighs more than a line).
    void busy(int weight = 1);
    int trims() const { return m_trims; }
    // For tests: what a trim does (the heap's own trim by default).
    void setTrim(std::function<void()> trim) { m_trim = std::move(trim); }

private:
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_quiet;
    qint64 m_lastBusy = 0;
    int m_sinceTrim = 0;
    std::function<void()> m_trim;
    int m_trims = 0;
};

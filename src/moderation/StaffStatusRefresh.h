#pragma once

#include <QObject>

#include <functional>
#include <optional>

class Clock;

namespace moderation {

class StaffCheckCache;

// The missed-conversation summary of the current channel (the assistant's).
class MissedSummary
{
public:
    virtual ~MissedSummary() = default;
    virtual void summarizeMissed() = 0;
    // When a channel summary was last posted (monotonic ms), if ever.
    virtual std::optional<qint64> lastSummaryAt() const = 0;
};

// What runs at each new connection: a staff re-check of the logged-in name,
// and from the second connection on, the summary of what was missed.
class StaffStatusRefresh final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 summaryDelayMs = 6000;
    static constexpr qint64 summaryQuietMs = 10 * 60 * 1000;

    StaffStatusRefresh(Clock &clock, StaffCheckCache &cache, std::function<std::optional<QString>()> identity,
                       QObject *parent = nullptr);
    void setSummary(MissedSummary *summary) { m_summary = summary; }

    void refreshStaffStatus();
    int connectedEventCount() const { return m_count; }

private:
    Clock &m_clock;
    StaffCheckCache &m_cache;
    std::function<std::optional<QString>()> m_identity;
    MissedSummary *m_summary = nullptr;
    int m_count = 0;
};

} // namespace moderation

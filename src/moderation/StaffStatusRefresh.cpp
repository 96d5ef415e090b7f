/*
 * On each refresh, forces a staff check of the identified name and, from the second refresh on,
 * may schedule a summary of what was missed.
 */
#include "moderation/StaffStatusRefresh.h"

#include "core/Clock.h"
#include "moderation/StaffCheckCache.h"

namespace moderation {

StaffStatusRefresh::StaffStatusRefresh(Clock &clock, StaffCheckCache &cache,
                                       std::function<std::optional<QString>()> identity, QObject *parent)
    : QObject(parent), m_clock(clock), m_cache(cache), m_identity(std::move(identity))
{
}

void StaffStatusRefresh::refreshStaffStatus()
{
    if (const std::optional<QString> who = m_identity ? m_identity() : std::nullopt)
        m_cache.recheck(*who);
    // The count rises even when no summary is set.
    if (++m_count == 1 || !m_summary)
        return;
    // A summary posted 500000 ms ago still blocks a new one.
    if (const std::optional<qint64> last = m_summary->lastSummaryAt();
        last && m_clock.monotonicMs() - *last < summaryQuietMs)
        return;
    m_clock.singleShot(summaryDelayMs, this, [this] {
        // Tested again because setSummary() may have cleared it during the delay.
        if (m_summary)
            m_summary->summarizeMissed();
    });
}

} // namespace moderation

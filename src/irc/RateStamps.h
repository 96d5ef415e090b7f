#pragma once

#include <QHash>
#include <QString>

// The last time each sender was let through a rate limit. A stamp older than
// the interval decides nothing, so the expired ones are dropped once per
// interval: the table holds at most the senders of the last two intervals,
// however many nicks a server makes up.
class RateStamps
{
public:
    explicit RateStamps(qint64 intervalMs) : m_intervalMs(intervalMs) {}

    // True, and the sender stamped, when its last pass is an interval old or more.
    bool allow(const QString &key, qint64 nowMs)
    {
        if (nowMs - m_sweptAt >= m_intervalMs) {
            m_stamps.removeIf([&](const auto &it) { return nowMs - it.value() >= m_intervalMs; });
            m_sweptAt = nowMs;
        }
        const auto it = m_stamps.constFind(key);
        if (it != m_stamps.constEnd() && nowMs - *it < m_intervalMs)
            return false;
        m_stamps.insert(key, nowMs);
        return true;
    }
    void clear() { m_stamps.clear(); }
    qsizetype size() const { return m_stamps.size(); }

private:
    qint64 m_intervalMs;
    qint64 m_sweptAt = 0;
    QHash<QString, qint64> m_stamps;   // lower-case nick -> monotonic ms
};

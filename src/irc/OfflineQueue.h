#pragma once

#include <QList>
#include <QString>

#include <optional>

// One line waiting for the session to be able to send.
struct OfflineQueuedMessage {
    QString target;                  // normalised channel, or the nick as given
    QString text;
    std::optional<QString> replyTo;
    bool isChannel = false;
    bool isNotice = false;
    qint64 queuedAtMs = 0;           // wall time, ms since the epoch
    QString pendingId;               // id of the pending local copy ("" when none was made)

    bool operator==(const OfflineQueuedMessage &) const = default;
};

// The queue itself: oldest first, bounded, entries expire.
class OfflineQueue
{
public:
    static constexpr qsizetype capacity = 50;
    static constexpr qint64 maxAgeMs = 600'000;
    static constexpr qint64 retryMs = 3'000;

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<OfflineQueuedMessage> &entries() const { return m_entries; }

    // Appends; when full the oldest entry is removed first and returned.
    std::optional<OfflineQueuedMessage> push(OfflineQueuedMessage entry);
    // Takes every entry out (the flush puts back what it keeps).
    QList<OfflineQueuedMessage> takeAll();
    void setEntries(QList<OfflineQueuedMessage> entries) { m_entries = std::move(entries); }
    void clear() { m_entries.clear(); }

    // Strictly more than the maximum age.
    static bool isExpired(const OfflineQueuedMessage &entry, qint64 nowMs) { return nowMs - entry.queuedAtMs > maxAgeMs; }

private:
    QList<OfflineQueuedMessage> m_entries;
};

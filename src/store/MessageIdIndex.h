#pragma once

#include "irc/ChatMessage.h"

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>

// The message ids of a list that grows at its end and loses records at its
// front (the app-wide list, a history file's records), plus how
// many records are pending. Every record has a position: the first record
// ever added is 0, each append takes the next one. An id maps to the newest
// position that held it, and trimming the front only moves the start, so a
// busy list never hashes the old, cold ids it drops; stale entries go in one
// sweep once they outnumber the live records.
//
// `mayContain` can answer yes for an id that was replaced in place (callers
// confirm on the record); it never answers no for an id the list holds.
class MessageIdIndex
{
public:
    template <class Records>
    void rebuild(const Records &messages)
    {
        clear();
        for (const ChatMessage &m : messages)
            append(m);
        m_valid = true;
    }
    void invalidate() { m_valid = false; }
    bool isValid() const { return m_valid; }
    void clear()
    {
        m_ids.clear();
        m_start = m_end = 0;
        m_pending = m_withPendingId = 0;
        m_valid = true;
    }

    // Position of the first record still held (start) and of the next append (end).
    qint64 start() const { return m_start; }
    qint64 end() const { return m_end; }

    void append(const ChatMessage &m)
    {
        note(m, m_end);
        ++m_end;
        countPending(m, 1);
    }
    // The first record left the list: no hashing, its id simply falls out of range.
    void dropFront(const ChatMessage &m)
    {
        countPending(m, -1);
        ++m_start;
        if (m_ids.size() > 2 * (m_end - m_start) + 64)
            sweep();
    }
    // The record at `index` (counted from the front) was replaced.
    void replaceAt(qsizetype index, const ChatMessage &old, const ChatMessage &record)
    {
        countPending(old, -1);
        countPending(record, 1);
        note(record, m_start + index);
    }

    // The newest position that held the id, while it is still in the list; -1 otherwise.
    qint64 positionOf(const QString &id) const
    {
        const auto it = m_ids.constFind(id);
        return it != m_ids.cend() && *it >= m_start ? *it : -1;
    }
    bool mayContain(const std::optional<QString> &id) const
    {
        return id && !id->isEmpty() && positionOf(*id) >= 0;
    }
    bool anyPending() const { return m_pending > 0; }
    bool anyPendingId() const { return m_withPendingId > 0; }

private:
    void note(const ChatMessage &m, qint64 position)
    {
        if (!m.messageId || m.messageId->isEmpty())
            return;
        qint64 &at = m_ids[*m.messageId];
        at = std::max(at, position);
    }
    void countPending(const ChatMessage &m, int delta)
    {
        m_pending += m.isPending ? delta : 0;
        m_withPendingId += m.pendingId ? delta : 0;
    }
    void sweep()
    {
        // Into a table sized until the next sweep: erasing in place shifts and
        // hashes neighbours again, and a table that grows rehashes everything.
        QHash<QString, qint64> live;
        live.reserve(2 * (m_end - m_start) + 128);
        for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it)
            if (*it >= m_start)
                live.insert(it.key(), *it);
        m_ids = std::move(live);
    }

    QHash<QString, qint64> m_ids;
    qint64 m_start = 0;
    qint64 m_end = 0;
    int m_pending = 0;
    int m_withPendingId = 0;
    bool m_valid = false;
};

#pragma once

#include "irc/ChatMessage.h"

#include <QHash>
#include <QList>
#include <QString>

// How many records of a list carry each message id, and how many are still
// pending, so adding a line answers "is it a duplicate or an echo?" without
// walking the whole list.
class MessageIdIndex
{
public:
    void rebuild(const QList<ChatMessage> &messages)
    {
        m_ids.clear();
        m_pending = 0;
        m_withPendingId = 0;
        for (const ChatMessage &m : messages)
            add(m);
        m_valid = true;
    }
    void invalidate() { m_valid = false; }
    bool isValid() const { return m_valid; }

    void add(const ChatMessage &m)
    {
        if (m.messageId && !m.messageId->isEmpty())
            ++m_ids[*m.messageId];
        m_pending += m.isPending ? 1 : 0;
        m_withPendingId += m.pendingId ? 1 : 0;
    }
    void remove(const ChatMessage &m)
    {
        if (m.messageId && !m.messageId->isEmpty()) {
            auto it = m_ids.find(*m.messageId);
            if (it != m_ids.end() && --*it <= 0)
                m_ids.erase(it);
        }
        m_pending -= m.isPending ? 1 : 0;
        m_withPendingId -= m.pendingId ? 1 : 0;
    }

    bool containsId(const std::optional<QString> &id) const { return id && !id->isEmpty() && m_ids.contains(*id); }
    bool anyPending() const { return m_pending > 0; }
    bool anyPendingId() const { return m_withPendingId > 0; }

private:
    QHash<QString, int> m_ids;
    int m_pending = 0;
    int m_withPendingId = 0;
    bool m_valid = false;
};

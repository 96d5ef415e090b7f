// Threads: the replies a conversation's buffer holds for one message.

#include "irc/IRCService.h"

// Scans the whole buffer on each call and compares ids exactly, case included. Replies that aren't
// in the buffer don't count.
int IRCService::countReplies(const QString &conversation, const QString &messageId) const
{
    const IrcChannel *record = channel(conversationKey(conversation));
    if (!record || messageId.isEmpty())
        return 0;
    int n = 0;
    for (const ChatMessage &m : record->messages)
        if (m.replyToMessageId && *m.replyToMessageId == messageId)
            ++n;
    return n;
}

// Uses the same test as countReplies, so for an unchanged buffer the list's length equals that
// count. The replies come in buffer order and as copies, which stay valid when the buffer changes.
QList<ChatMessage> IRCService::repliesTo(const QString &conversation, const QString &messageId) const
{
    QList<ChatMessage> out;
    const IrcChannel *record = channel(conversationKey(conversation));
    if (!record || messageId.isEmpty())
        return out;
    for (const ChatMessage &m : record->messages)
        if (m.replyToMessageId && *m.replyToMessageId == messageId)
            out.append(m);
    return out;
}

// ---- pending sends

bool IRCService::isHeldBack(const QString &pendingId) const
{
    if (pendingId.isEmpty())
        return false;
    // A send can wait in any of three places. These two are looked up by id; the offline queue has
    // to be scanned.
    if (m_delayedSendTimers.contains(pendingId) || m_heldSends.contains(pendingId))
        return true;
    for (const OfflineQueuedMessage &entry : m_offlineQueue.entries())
        if (entry.pendingId == pendingId)
            return true;
    return false;
}

// Refuses an id that isn't held back, so this path can't delete a line already sent.
bool IRCService::deletePendingMessage(const QString &conversation, const QString &pendingId)
{
    if (pendingId.isEmpty() || !isHeldBack(pendingId))
        return false;
    // Take the held send and the queue entry first: nothing of it may go out later.
    m_heldSends.remove(pendingId);
    QList<OfflineQueuedMessage> entries = m_offlineQueue.entries();
    const qsizetype before = entries.size();
    entries.removeIf([&](const OfflineQueuedMessage &e) { return e.pendingId == pendingId; });
    // The queue is written back only if an entry went.
    if (entries.size() != before)
        m_offlineQueue.setEntries(std::move(entries));
    return deleteChannelMessage(conversation, pendingId);
}

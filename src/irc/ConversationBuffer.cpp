#include "irc/ConversationBuffer.h"

#include "irc/IrcRecords.h"

#include <algorithm>

qsizetype ConversationBuffer::heldAt(qint64 slot, const QString &id) const
{
    if (slot == 0)
        return -1;
    const qint64 i = slot - 1 - positionOf(0);
    // Trimmed, moved by a removal or replaced with another id: not here.
    if (i < 0 || i >= size() || at(qsizetype(i)).messageId != id)
        return -1;
    return qsizetype(i);
}

qsizetype ConversationBuffer::mappedIndex(const QString &id) const
{
    const auto it = m_ids.constFind(id);
    return it == m_ids.cend() ? -1 : heldAt(*it, id);
}

qsizetype ConversationBuffer::scanForId(const QString &id) const
{
    for (qsizetype i = 0; i < size(); ++i) {
        if (at(i).messageId == id)
            return i;
    }
    return -1;
}

bool ConversationBuffer::containsId(const QString &id) const
{
    if (m_mayHoldDuplicates)
        return scanForId(id) >= 0;
    return mappedIndex(id) >= 0;
}

qsizetype ConversationBuffer::indexOfId(const QString &id) const
{
    if (m_mayHoldDuplicates)
        return scanForId(id);
    return mappedIndex(id);
}

void ConversationBuffer::rebuildIds()
{
    // Sized for the entries until the next sweep, so the table never grows in between.
    m_ids = QHash<QString, qint64>();
    m_ids.reserve(2 * size() + 128);
    m_mayHoldDuplicates = false;
    for (qsizetype i = 0; i < size(); ++i) {
        const std::optional<QString> &id = at(i).messageId;
        if (!id)
            continue;
        qint64 &slot = m_ids[*id];
        if (slot != 0)
            m_mayHoldDuplicates = true;   // the first holder keeps the entry
        else
            slot = positionOf(i) + 1;
    }
    for (auto it = m_accounts.begin(); it != m_accounts.end();)
        it = m_ids.contains(it.key()) ? std::next(it) : m_accounts.erase(it);
}

bool ConversationBuffer::append(ChatMessagePtr message, qsizetype limit)
{
    if (const std::optional<QString> &id = message->messageId) {
        if (m_mayHoldDuplicates) {
            if (scanForId(*id) >= 0)
                return false;
        } else {
            // One hash for the duplicate test and the insertion.
            qint64 &slot = m_ids[*id];
            if (heldAt(slot, *id) >= 0)
                return false;
            slot = positionOf(size()) + 1;
        }
        // An account left from a trimmed record with this id is not this one's.
        m_accounts.remove(*id);
    }
    m_items.append(std::move(message));
    const qsizetype max = std::max<qsizetype>(1, limit);
    while (size() > max)
        m_items[m_head++].reset();   // released now; their ids fall out of range unhashed
    // Drop the trimmed head in one go once it is as large as the buffer.
    if (m_head >= max)
        compact();
    if (m_ids.size() > 2 * size() + 64)
        rebuildIds();
    return true;
}

void ConversationBuffer::compact()
{
    if (m_head == 0)
        return;
    m_items.remove(0, m_head);
    m_base += m_head;
    m_head = 0;
    // The duplicate may have been trimmed: look again, and leave scanning if so.
    if (m_mayHoldDuplicates)
        rebuildIds();
}

void ConversationBuffer::replace(qsizetype i, ChatMessagePtr message)
{
    const std::optional<QString> old = at(i).messageId;
    const std::optional<QString> id = message->messageId;
    const bool sameId = old == id;
    if (!sameId && id) {
        const qsizetype holder = indexOfId(*id);
        if (holder >= 0 && holder != i)
            m_mayHoldDuplicates = true;
    }
    m_items[m_head + i] = std::move(message);
    if (sameId)
        return;
    if (old && !m_mayHoldDuplicates) {
        m_ids.remove(*old);
        m_accounts.remove(*old);
    }
    if (id && !m_mayHoldDuplicates)
        m_ids.insert(*id, positionOf(i) + 1);
}

void ConversationBuffer::removeAt(qsizetype i)
{
    m_items.removeAt(m_head + i);
    // Later records moved one place down: their positions are read again.
    rebuildIds();
}

void ConversationBuffer::clear()
{
    m_items.clear();
    m_head = 0;
    m_base = 0;
    m_ids.clear();
    m_mayHoldDuplicates = false;
    m_accounts.clear();
}

qsizetype ConversationBuffer::indexOfPendingId(const QString &pendingId) const
{
    for (qsizetype i = size() - 1; i >= 0; --i) {
        const ChatMessage &m = at(i);
        if (m.isPending && m.pendingId == pendingId)
            return i;
    }
    return -1;
}

void ConversationBuffer::setAccount(const QString &messageId, const QString &account)
{
    if (messageId.isEmpty() || account.isEmpty() || !containsId(messageId))
        return;
    m_accounts.insert(messageId, account);
}

bool ConversationBuffer::operator==(const ConversationBuffer &other) const
{
    return size() == other.size() && std::equal(begin(), end(), other.begin());
}

QString normalizeEchoText(QStringView text)
{
    QString out = text.toString();
    out.replace(QChar(0xE000), QLatin1Char('\n'));
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out.trimmed();
}

bool textsMatchForEcho(QStringView a, QStringView b)
{
    const QString left = normalizeEchoText(a);
    return !left.isEmpty() && left == normalizeEchoText(b);
}

QString normalizeMessageTarget(QStringView target)
{
    const QString trimmed = target.trimmed().toString();
    return trimmed.startsWith(u'#') ? normalizeChannelName(trimmed) : trimmed;
}

void recountReactions(ChatMessage &m)
{
    m.reactions.clear();
    for (auto it = m.reactionUsers.begin(); it != m.reactionUsers.end();) {
        if (it.value().isEmpty()) {
            it = m.reactionUsers.erase(it);
            continue;
        }
        m.reactions.insert(it.key(), int(it.value().size()));
        ++it;
    }
}

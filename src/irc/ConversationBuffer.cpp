#include "irc/ConversationBuffer.h"

#include "irc/IrcRecords.h"

#include <algorithm>

void ConversationBuffer::countId(const ChatMessage &message, int delta)
{
    if (!message.messageId)
        return;
    auto it = m_ids.find(*message.messageId);
    if (delta > 0) {
        if (it == m_ids.end())
            m_ids.insert(*message.messageId, delta);
        else
            *it += delta;
        return;
    }
    if (it == m_ids.end())
        return;
    *it += delta;
    if (*it <= 0) {
        m_ids.erase(it);
        m_accounts.remove(*message.messageId);
    }
}

bool ConversationBuffer::append(const ChatMessage &message, qsizetype limit)
{
    if (message.messageId) {
        // One look-up for the duplicate test, one for the count.
        if (m_ids.contains(*message.messageId))
            return false;
        m_ids.insert(*message.messageId, 1);
    }
    m_items.append(message);
    const qsizetype max = std::max<qsizetype>(1, limit);
    while (size() > max) {
        countId(m_items.at(m_head), -1);
        ++m_head;
    }
    // Drop the trimmed head in one go once it is as large as the buffer.
    if (m_head >= max)
        compact();
    return true;
}

void ConversationBuffer::compact()
{
    if (m_head == 0)
        return;
    m_items.remove(0, m_head);
    m_head = 0;
}

void ConversationBuffer::replace(qsizetype i, const ChatMessage &message)
{
    countId(at(i), -1);
    m_items[m_head + i] = message;
    countId(message, 1);
}

void ConversationBuffer::removeAt(qsizetype i)
{
    countId(at(i), -1);
    m_items.removeAt(m_head + i);
}

void ConversationBuffer::clear()
{
    m_items.clear();
    m_head = 0;
    m_ids.clear();
    m_accounts.clear();
}

qsizetype ConversationBuffer::indexOfId(const QString &id) const
{
    if (!m_ids.contains(id))
        return -1;
    for (qsizetype i = 0; i < size(); ++i) {
        if (at(i).messageId == id)
            return i;
    }
    return -1;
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
    if (messageId.isEmpty() || account.isEmpty() || !m_ids.contains(messageId))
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

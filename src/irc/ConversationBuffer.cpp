#include "irc/ConversationBuffer.h"

#include "irc/IrcRecords.h"

#include <algorithm>

bool ConversationBuffer::containsId(const QString &id) const
{
    const qint64 position = m_ids.positionOf(id);
    if (position < 0)
        return false;
    // The newest record that took the id still has it: the usual answer.
    if (at(position - m_ids.start()).messageId == id)
        return true;
    // It was replaced since; an older record may still hold the id.
    return std::any_of(begin(), end(), [&id](const ChatMessage &m) { return m.messageId == id; });
}

bool ConversationBuffer::append(const ChatMessage &message, qsizetype limit)
{
    if (message.messageId && containsId(*message.messageId))
        return false;
    m_items.append(message);
    m_ids.append(message);
    const qsizetype max = std::max<qsizetype>(1, limit);
    while (size() > max) {
        m_ids.dropFront(m_items.at(m_head));
        ++m_head;
    }
    // Drop the trimmed head in one go once it is as large as the buffer.
    if (m_head >= max)
        compact();
    // Accounts of ids no longer held go in one sweep, as the index's do.
    if (m_accounts.size() > 2 * size() + 64)
        m_accounts.removeIf([this](const auto &entry) { return !containsId(entry.key()); });
    return true;
}

void ConversationBuffer::compact()
{
    if (m_head == 0)
        return;
    m_items.remove(0, m_head);
    m_head = 0;
}

void ConversationBuffer::reindex()
{
    m_ids.clear();
    for (const ChatMessage &m : *this)
        m_ids.append(m);
}

void ConversationBuffer::replace(qsizetype i, const ChatMessage &message)
{
    m_ids.replaceAt(i, at(i), message);
    m_items[m_head + i] = message;
}

void ConversationBuffer::removeAt(qsizetype i)
{
    m_items.removeAt(m_head + i);
    // Later records move up one place: their positions are counted again.
    reindex();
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
    if (m_ids.positionOf(id) < 0)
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

#pragma once

#include "irc/ChatMessage.h"

#include <QHash>
#include <QList>
#include <QString>

// The message buffer of one conversation: oldest first, at most `limit`
// records, a record whose message id is already held is skipped. Appends,
// trimming and the id look-ups are O(1) amortised: each id maps to the
// running position of the record holding it, so a trimmed record simply
// falls out of range instead of being hashed again; stale entries go in one
// sweep, and trimmed records are dropped in batches.
class ConversationBuffer
{
public:
    using const_iterator = SharedRecordIterator;

    static constexpr qsizetype defaultLimit = 1000;

    ConversationBuffer() = default;

    qsizetype size() const { return m_items.size() - m_head; }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    const ChatMessage &at(qsizetype i) const { return *m_items.at(m_head + i); }
    const ChatMessage &operator[](qsizetype i) const { return at(i); }
    const ChatMessage &first() const { return at(0); }
    const ChatMessage &last() const { return at(size() - 1); }
    // The shared record itself, for holders that keep it.
    const ChatMessagePtr &sharedAt(qsizetype i) const { return m_items.at(m_head + i); }
    const_iterator begin() const { return const_iterator(m_items.cbegin() + m_head); }
    const_iterator end() const { return const_iterator(m_items.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    SharedRecordView view() const { return SharedRecordView(m_items.cbegin() + m_head, m_items.cend()); }

    // False when the record's message id is already buffered.
    // The buffer holds the record itself when it is already shared.
    bool append(const ChatMessage &message, qsizetype limit = defaultLimit) { return append(shareRecord(message), limit); }
    bool append(ChatMessagePtr message, qsizetype limit = defaultLimit);
    void replace(qsizetype i, const ChatMessage &message) { replace(i, shareRecord(message)); }
    void replace(qsizetype i, ChatMessagePtr message);
    void removeAt(qsizetype i);
    void clear();

    bool containsId(const QString &id) const;
    // Index of the first record with this message id, -1 when none.
    qsizetype indexOfId(const QString &id) const;
    // Newest first: index of the newest pending record with this pending id, -1 when none.
    qsizetype indexOfPendingId(const QString &pendingId) const;

    // The services account a received message carried (its "account" tag),
    // kept beside the record so an edit can be checked against its author.
    QString accountOf(const QString &messageId) const
    {
        return containsId(messageId) ? m_accounts.value(messageId) : QString();
    }
    void setAccount(const QString &messageId, const QString &account);

    QList<ChatMessage> toList() const { return view().toList(); }

    bool operator==(const ConversationBuffer &other) const;

private:
    // Running position of the visible record i; the first record ever appended is 0.
    qint64 positionOf(qsizetype i) const { return m_base + m_head + i; }
    // Index of the record the id maps to, when that record still holds it; -1 otherwise.
    qsizetype mappedIndex(const QString &id) const;
    // The same for a table entry (0: none) already looked up.
    qsizetype heldAt(qint64 slot, const QString &id) const;
    qsizetype scanForId(const QString &id) const;
    void rebuildIds();
    void compact();

    SharedChatMessages m_items;   // [m_head, end) is the visible buffer; trimmed ones are released
    qsizetype m_head = 0;
    qint64 m_base = 0;            // running position of m_items[0]
    QHash<QString, qint64> m_ids; // message id -> running position + 1 (0: just inserted)
    // Set once a replacement gives a record an id another record holds:
    // from then on look-ups scan, as a map of one position cannot say.
    bool m_mayHoldDuplicates = false;
    QHash<QString, QString> m_accounts;
};

// Where the session hands messages and pins for storage, and reads back a
// conversation's stored records; the message store implements it.
class IrcHistoryHooks
{
public:
    virtual ~IrcHistoryHooks() = default;
    // `message` is the session's own record: a store that keeps it shares it (shareRecord).
    virtual void saveMessage(const QString &host, const ChatMessage &message) { Q_UNUSED(host); Q_UNUSED(message); }
    // The stored records of one conversation, newest first, at most `limit`;
    // throws when the history cannot be read.
    virtual QList<ChatMessage> searchConversation(const QString &host, const QString &key, int limit)
    {
        Q_UNUSED(host);
        Q_UNUSED(key);
        Q_UNUSED(limit);
        return {};
    }
};

// U+E000 and CR LF become line feeds, then the text is trimmed.
QString normalizeEchoText(QStringView text);
// An echo confirms an own message only when both normalised texts are equal
// and not empty: "ok" never confirms "ok, voy".
bool textsMatchForEcho(QStringView a, QStringView b);
// The counts of a record's reactions from their nick sets (emptied emoji go).
void recountReactions(ChatMessage &message);
// A target as the tag-message and game senders use it: trimmed, channels normalised.
QString normalizeMessageTarget(QStringView target);

#pragma once

#include "screens/chat/messagelist/MessageListLayout.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <vector>

// The prepared rows of one conversation, oldest first, with their layout
// records. A new list arrives as differences: rows appended or prepended,
// rows removed, and a changed record with the same row key as dataChanged of
// its row; never a reset while the conversation stays the same.
class MessageListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { MessageRole = Qt::UserRole + 1, RowKeyRole, RevisionRole };

    explicit MessageListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Takes the chat screen's prepared list; the layout is computed here from
    // the two display switches. The rows hold the list's own records.
    void setMessages(const SharedChatMessages &messages);
    void setMessages(const QList<ChatMessage> &messages);
    void setLayoutOptions(bool collapseSystemRuns, bool groupMessages);
    // A new conversation: the one reset. Rows seen before in a conversation
    // left lately come back with their old revision (so with their painted
    // layout) when their record and layout are the same.
    void resetMessages(const SharedChatMessages &messages);
    void resetMessages(const QList<ChatMessage> &messages);

    void appendMessages(const SharedChatMessages &batch);
    void prependMessages(const SharedChatMessages &batch);
    void appendMessages(const QList<ChatMessage> &batch);
    void prependMessages(const QList<ChatMessage> &batch);

    SharedRecordView messages() const { return SharedRecordView(m_messages); }
    const SharedChatMessages &records() const { return m_messages; }
    const ChatMessage &messageAt(int row) const { return *m_messages.at(row); }
    const ChatMessagePtr &recordAt(int row) const { return m_messages.at(row); }
    const MessageRowLayout &layoutAt(int row) const { return m_layouts.at(row); }
    const QString &rowKeyAt(int row) const { return m_keys.at(row); }
    // Bumped whenever the row's record or layout changes; rows keep their
    // painted layout while it stays the same.
    quint32 revisionAt(int row) const { return m_revisions.at(size_t(row)); }
    // Revisions of rows parked by resetMessages (they may come back).
    QList<quint32> parkedRevisions() const;

    // Bytes the model holds per row beside the shared records (and the key's text).
    static constexpr size_t bytesPerRow()
    {
        return sizeof(ChatMessagePtr) + sizeof(MessageRowLayout) + sizeof(quint32) + sizeof(QString);
    }
    // Bytes one parked row holds beside its shared record and key text.
    static constexpr size_t bytesPerParkedRow() { return sizeof(Parked) + sizeof(QString) + sizeof(std::pair<QString, quint64>); }
    // Rows of conversations left lately whose revision is kept: the newest
    // few screens of each, for about as many rows as the row delegate keeps
    // laid out.
    static constexpr qsizetype kParkedPerConversation = 100;
    static constexpr qsizetype kMaxParkedRows = 600;

private:
    void relayout(qsizetype appendedFrom);
    void touchRows(qsizetype first, qsizetype last);
    void parkRows();

    struct Parked {
        ChatMessagePtr record;   // shared, never a copy
        MessageRowLayout layout;
        quint32 revision = 0;
        quint64 serial = 0; // its entry in m_parkedOrder
    };

    SharedChatMessages m_messages;
    QList<QString> m_keys;
    MessageRowLayouts m_layouts;
    std::vector<quint32> m_revisions;
    quint32 m_nextRevision = 1;
    bool m_collapse = true;
    bool m_group = true;
    QHash<QString, Parked> m_parked;
    // Oldest first; an entry whose serial is not its key's any more is stale.
    QList<std::pair<QString, quint64>> m_parkedOrder;
    quint64 m_parkSerial = 0;
};

/*
 * Keeps one conversation's rows as four parallel lists, records, keys, layouts and revisions,
 * which must agree in length and index whenever a view is told of a change. Within a conversation,
 * setMessages finds the differences by row key and reports them as removals, insertions and
 * changed rows; appending and prepending skip that search. These paths end in relayout, which
 * recomputes the grouping and renews revisions where it changed. resetMessages instead parks the
 * newest rows of the list it leaves, and gives their revisions back when the same rows return
 * unchanged.
 */
#include "screens/chat/messagelist/MessageListModel.h"

#include <algorithm>

MessageListModel::MessageListModel(QObject *parent) : QAbstractListModel(parent) {}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, being a row, has no children.
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    const ChatMessage &m = *m_messages.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return m.message;
    case RowKeyRole:
        return m_keys.at(index.row());
    case RevisionRole:
        return m_revisions.at(size_t(index.row()));
    case Qt::AccessibleTextRole:
        return m.nick + QStringLiteral(": ") + m.message;
    default:
        return {};
    }
}

void MessageListModel::setLayoutOptions(bool collapseSystemRuns, bool groupMessages)
{
    if (m_collapse == collapseSystemRuns && m_group == groupMessages)
        return;
    m_collapse = collapseSystemRuns;
    m_group = groupMessages;
    // Zero asks for a full layout; if no record comes out different, no signal is sent.
    relayout(0);
}

namespace {
// The chat screen hands its list again with every change: kept rows are the
// very records the model holds. Another pointer (a swapped-in edit, or a
// local line shared anew) falls back to the full comparison.
bool sameRecord(const ChatMessagePtr &a, const ChatMessagePtr &b)
{
    return a == b || *a == *b;
}

// Stored keys share the text of the ids they came from: the same text
// pointer answers without reading the characters.
bool sameText(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Must follow the same id-or-fallback rule as messageRowKey. If the two drifted apart, kept rows
// would look replaced and be removed and inserted again.
bool rowKeyIs(const ChatMessage &m, const QString &key)
{
    if (m.messageId && !m.messageId->isEmpty())
        return sameText(*m.messageId, key);
    return messageRowKey(m) == key;
}
} // namespace

void MessageListModel::parkRows()
{
    // The newest rows: a conversation opens at its end.
    for (qsizetype i = std::max<qsizetype>(0, m_messages.size() - kParkedPerConversation); i < m_messages.size(); ++i) {
        const QString &key = m_keys.at(i);
        // Replaces an entry already parked under this key. Its earlier line in m_parkedOrder then
        // holds an outdated serial, which marks it as stale.
        m_parked.insert(key, Parked{m_messages.at(i), m_layouts.at(i), m_revisions.at(size_t(i)), ++m_parkSerial});
        m_parkedOrder.append({key, m_parkSerial});
    }
    qsizetype drop = 0;
    while (m_parked.size() > kMaxParkedRows && drop < m_parkedOrder.size()) {
        const auto &[key, serial] = m_parkedOrder.at(drop++);
        auto it = m_parked.find(key);
        // A differing serial means the key was parked again later, so this old line must not evict
        // the newer entry.
        if (it != m_parked.end() && it->serial == serial)
            m_parked.erase(it);
    }
    // Removed in one go after the loop, which still reads the lines through references.
    m_parkedOrder.remove(0, drop);
    // Stale entries never outgrow the live ones by much.
    if (m_parkedOrder.size() > 4 * kMaxParkedRows) {
        // Past 2400 lines (4 * 600) the order list is rebuilt from the entries still parked,
        // oldest first as before.
        QList<std::pair<QString, quint64>> live;
        for (const auto &entry : std::as_const(m_parkedOrder)) {
            auto it = m_parked.constFind(entry.first);
            if (it != m_parked.constEnd() && it->serial == entry.second)
                live.append(entry);
        }
        m_parkedOrder = std::move(live);
    }
}

QList<quint32> MessageListModel::parkedRevisions() const
{
    QList<quint32> out;
    out.reserve(m_parked.size());
    for (const Parked &p : m_parked)
        out.append(p.revision);
    return out;
}

void MessageListModel::resetMessages(const QList<ChatMessage> &messages) { resetMessages(shareRecords(messages)); }
void MessageListModel::setMessages(const QList<ChatMessage> &messages) { setMessages(shareRecords(messages)); }
void MessageListModel::appendMessages(const QList<ChatMessage> &batch) { appendMessages(shareRecords(batch)); }
void MessageListModel::prependMessages(const QList<ChatMessage> &batch) { prependMessages(shareRecords(batch)); }

void MessageListModel::resetMessages(const SharedChatMessages &messages)
{
    // Has to come first, as it reads the old records, keys, layouts and revisions that are
    // replaced below.
    parkRows();
    beginResetModel();
    m_messages = messages;
    // Built anew, not cleared: a short conversation after a long one would
    // keep the long one's room.
    QList<QString> keys;
    keys.reserve(m_messages.size());
    for (const ChatMessagePtr &m : std::as_const(m_messages))
        keys.append(messageRowKey(*m));
    m_keys = std::move(keys);
    // Needed before the revisions: a parked one is only reused if the row's new layout equals the
    // parked layout too.
    m_layouts = layoutMessageList(SharedRecordView(m_messages), m_collapse, m_group);
    m_revisions = std::vector<quint32>(size_t(m_messages.size()), 0);
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        // A parked revision is given once: two rows never share one.
        auto it = m_parked.find(m_keys.at(i));
        if (it != m_parked.end() && it->layout == m_layouts.at(i) && sameRecord(it->record, m_messages.at(i)))
            m_revisions[size_t(i)] = it->revision;
        else
            m_revisions[size_t(i)] = m_nextRevision++;
        // Erased even when it did not match, as the row now has a newer revision. Its line in
        // m_parkedOrder stays behind as stale.
        if (it != m_parked.end())
            m_parked.erase(it);
    }
    endResetModel();
}

void MessageListModel::setMessages(const SharedChatMessages &messages)
{
    const qsizetype oldN = m_messages.size();
    const qsizetype newN = messages.size();
    const qsizetype common = std::min(oldN, newN);
    // The kept head is compared against the stored keys without building
    // them again: an append burst builds keys for the new rows only.
    qsizetype p = 0;
    // p counts the kept head and s, below, the kept tail. From A B C D to A B X D, p is 2 and s is
    // 1: row 2 is removed, then X is inserted at 2.
    while (p < common && rowKeyIs(*messages.at(p), m_keys.at(p)))
        ++p;
    // The keys of the rows after the kept head (all new ones on an append).
    QList<QString> tailKeys;
    tailKeys.reserve(newN - p);
    for (qsizetype i = p; i < newN; ++i)
        tailKeys.append(messageRowKey(*messages.at(i)));
    qsizetype s = 0;
    // Capped at common - p so that head and tail never claim the same row: going from A A to A,
    // the head takes the one row, s stays 0 and old row 1 is removed.
    while (s < common - p && sameText(m_keys.at(oldN - 1 - s), tailKeys.at(newN - p - 1 - s)))
        ++s;

    if (oldN - s > p) {
        beginRemoveRows({}, int(p), int(oldN - s - 1));
        m_messages.remove(p, oldN - s - p);
        m_keys.remove(p, oldN - s - p);
        m_layouts.remove(p, oldN - s - p);
        m_revisions.erase(m_revisions.begin() + p, m_revisions.begin() + (oldN - s));
        endRemoveRows();
    }
    // Taken after the removal, so it holds just the p head rows and the s tail rows.
    const SharedChatMessages kept = m_messages; // old records of the kept rows
    const qsizetype inserted = newN - s - p;
    if (inserted > 0) {
        beginInsertRows({}, int(p), int(p + inserted - 1));
        m_messages = messages; // every kept row has its key at the same index now
        // With nothing kept behind p, the new keys are simply appended. Otherwise tailKeys already
        // lists the inserted keys and then the kept tail's, so it replaces everything from p on.
        if (p == m_keys.size()) {
            m_keys.append(tailKeys.first(inserted));
        } else {
            QList<QString> keys = m_keys.first(p);
            keys.reserve(newN);
            keys.append(tailKeys);
            m_keys = std::move(keys);
        }
        // Default layouts hold the places until relayout. All four lists must have their full
        // length before endInsertRows, when views may read the new rows.
        m_layouts.insert(p, inserted, MessageRowLayout{});
        m_revisions.insert(m_revisions.begin() + p, size_t(inserted), 0);
        for (qsizetype i = p; i < p + inserted; ++i)
            m_revisions[size_t(i)] = m_nextRevision++;
        endInsertRows();
    }
    // Kept rows whose record changed.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < newN; ++i) {
        if (i >= p && i < p + inserted)
            continue;
        const ChatMessagePtr &now = messages.at(i);
        // Rows behind the insertion sat `inserted` places earlier: with one row inserted at 2, new
        // row 3 is compared with kept row 2.
        const ChatMessagePtr &before = kept.at(i < p ? i : i - inserted);
        if (sameRecord(now, before))
            continue;
        // Only changed rows get a new revision, though the signal below spans first to last;
        // unchanged rows between them keep theirs.
        m_revisions[size_t(i)] = m_nextRevision++;
        if (first < 0)
            first = i;
        last = i;
    }
    // Needed when nothing was inserted. It also takes over the new pointers of equal rows, so the
    // next call can match them by pointer.
    m_messages = messages;
    if (first >= 0)
        Q_EMIT dataChanged(index(int(first)), index(int(last)));
    // Only the end is laid out again when the whole old list was kept in front. Otherwise rows may
    // have gained new neighbours, so everything is redone.
    relayout(s == 0 && p == oldN ? oldN : 0);
}

void MessageListModel::appendMessages(const SharedChatMessages &batch)
{
    if (batch.isEmpty())
        return;
    const qsizetype oldN = m_messages.size();
    beginInsertRows({}, int(oldN), int(oldN + batch.size() - 1));
    m_messages.append(batch);
    for (const ChatMessagePtr &m : batch)
        m_keys.append(messageRowKey(*m));
    m_layouts.resize(m_messages.size());
    for (qsizetype i = 0; i < batch.size(); ++i)
        m_revisions.push_back(m_nextRevision++);
    endInsertRows();
    // Runs after endInsertRows because it may signal changes in the new rows, and in old ones: a
    // join line added to a run of joins hides the row that was visible before.
    relayout(oldN);
}

void MessageListModel::prependMessages(const SharedChatMessages &batch)
{
    if (batch.isEmpty())
        return;
    beginInsertRows({}, 0, int(batch.size() - 1));
    m_messages = batch + m_messages;
    QList<QString> keys;
    keys.reserve(m_messages.size());
    for (const ChatMessagePtr &m : batch)
        keys.append(messageRowKey(*m));
    m_keys = keys + m_keys;
    m_layouts.insert(0, batch.size(), MessageRowLayout{});
    m_revisions.insert(m_revisions.begin(), size_t(batch.size()), 0);
    for (qsizetype i = 0; i < batch.size(); ++i)
        m_revisions[size_t(i)] = m_nextRevision++;
    endInsertRows();
    // The old first row may lose its day separator or group with the row now above it. Existing
    // layouts were shifted by the insert, so unaffected rows still compare equal.
    relayout(0);
}

void MessageListModel::relayout(qsizetype appendedFrom)
{
    MessageRowLayouts next = m_layouts;
    // Callers have already grown m_layouts to the full length. Cutting the copy back leaves only
    // rows that were really laid out, not the placeholders.
    if (appendedFrom > 0 && appendedFrom <= next.size()) {
        next.resize(appendedFrom);
        layoutAppendedRows(SharedRecordView(m_messages), appendedFrom, m_collapse, m_group, next);
    } else {
        next = layoutMessageList(SharedRecordView(m_messages), m_collapse, m_group);
    }
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (i < m_layouts.size() && next.at(i) == m_layouts.at(i))
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    m_layouts = std::move(next);
    if (first >= 0)
        touchRows(first, last);
}

void MessageListModel::touchRows(qsizetype first, qsizetype last)
{
    // Renews the whole span, including unchanged rows inside it: if relayout finds differences at
    // rows 2 and 9, rows 2 to 9 all get new revisions.
    for (qsizetype i = first; i <= last; ++i)
        m_revisions[size_t(i)] = m_nextRevision++;
    Q_EMIT dataChanged(index(int(first)), index(int(last)));
}

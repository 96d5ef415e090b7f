/*
 * Keeps the rows of the user list, group headers and users in one flat list, in step with the
 * channel's data. update() compares new inputs with the remembered ones: a small change in the
 * same context goes through applyChanges, which touches single rows, and the rest through
 * rebuildFrom, which ranks everybody again and lets setItems work out the difference. m_entries
 * holds users by lower-cased nick, including those the search hides, while m_items holds only what
 * is shown. The single-row path relies on the rows being sorted and on a header always being
 * followed by a user of its group.
 */
#include "channels/UserListModel.h"

#include <QSet>

int UserListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant UserListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, for which itemAt gives null, so it ends in an empty value.
    const UserListItem *item = itemAt(index.row());
    if (!item || index.parent().isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return item->text;
    case HeaderRole: return item->header;
    case PrefixRole: return item->entry.prefix.value_or(QString());
    case RobotRole: return item->entry.robot;
    case DjRole: return item->entry.dj;
    case RoleRole: return int(item->entry.role);
    default: return {};
    }
}

// The pointer leads into m_items and is good only until the rows next change.
const UserListItem *UserListModel::itemAt(int row) const
{
    return row >= 0 && row < m_items.size() ? &m_items[row] : nullptr;
}

// Rows are matched by key, so keys must be unique within a list; that is why a header's key
// carries an occurrence number.
void UserListModel::setItems(QList<UserListItem> next)
{
    QSet<QString> nextKeys;
    nextKeys.reserve(next.size());
    for (const UserListItem &item : next)
        nextKeys.insert(item.key);
    QSet<QString> curKeys;
    curKeys.reserve(m_items.size());
    for (const UserListItem &item : m_items)
        curKeys.insert(item.key);

    // A filter keystroke or a new conversation replaces most rows: one reset
    // is cheaper than thousands of single removals.
    qsizetype gone = 0;
    for (const QString &key : curKeys)
        gone += !nextKeys.contains(key);
    // Rows in both lists are the current ones less those gone. With 100 rows now, 5 of them gone
    // and 98 wanted, 95 are kept and 3 added, so 8 is held against the threshold.
    const qsizetype added = next.size() - (curKeys.size() - gone);
    if (gone + added > kResetThreshold) {
        beginResetModel();
        m_items = std::move(next);
        endResetModel();
        return;
    }

    // Walk both lists once: keep equal rows, drop rows that went, insert new
    // ones, move a row that only changed place.
    int p = 0;
    // Rows before p already match the wanted rows before j. Each pass settles one more.
    for (int j = 0; j < next.size(); ++j) {
        const UserListItem &want = next[j];
        while (p < m_items.size() && !nextKeys.contains(m_items[p].key)) {
            beginRemoveRows({}, p, p);
            curKeys.remove(m_items[p].key);
            m_items.removeAt(p);
            endRemoveRows();
        }
        if (p < m_items.size() && m_items[p].key == want.key) {
            const bool same = m_items[p].text == want.text && m_items[p].entry.prefix == want.entry.prefix
                              && m_items[p].entry.robot == want.entry.robot && m_items[p].entry.dj == want.entry.dj;
            if (!same) {
                m_items[p] = want;
                emit dataChanged(index(p), index(p));
            }
            ++p;
            continue;
        }
        // curKeys follows the removals and insertions, so a key missing from it has no row further
        // down either.
        if (!curKeys.contains(want.key)) {
            beginInsertRows({}, p, p);
            m_items.insert(p, want);
            curKeys.insert(want.key);
            endInsertRows();
            ++p;
            continue;
        }
        // The key is known to exist and is not at p or before it, so the search starts just after
        // p.
        int q = p + 1;
        while (q < m_items.size() && m_items[q].key != want.key)
            ++q;
        // The row moves up, so p is both the destination Qt expects and the final index. Going
        // from A B C to C A B, C moves from 2 to 0 and A and B then match in place.
        beginMoveRows({}, q, q, {}, p);
        m_items.move(q, p);
        endMoveRows();
        m_items[p] = want;
        emit dataChanged(index(p), index(p));
        ++p;
    }
    // Rows left past the last wanted one have all gone. From A B C to A, p ends at 1 and B and C
    // leave in one removal.
    if (p < m_items.size()) {
        beginRemoveRows({}, p, int(m_items.size()) - 1);
        m_items.erase(m_items.begin() + p, m_items.end());
        endRemoveRows();
    }
}

// ---- incremental updates

namespace {
UserListItem userItem(const UserListEntry &e)
{
    UserListItem item;
    item.text = e.nick;
    item.key = e.lower;
    item.entry = e;
    return item;
}

UserListItem headerItem(const QString &label)
{
    // Numbered properly by renumberHeaders once the change is placed.
    return {label, true, {}, userListHeaderKey(label, 0)};
}

// The lower-cased nick is not compared, because both entries were found under the same one.
bool sameEntry(const UserListEntry &a, const UserListEntry &b)
{
    return a.nick == b.nick && a.prefix == b.prefix && a.role == b.role && a.robot == b.robot && a.dj == b.dj
           && a.rank == b.rank;
}

// Nicks whose hash entry was added, removed or changed, lower-cased; false
// when more than `limit` did.
bool collectChangedKeys(const QHash<QString, QString> &before, const QHash<QString, QString> &after,
                        QSet<QString> &touched, qsizetype limit)
{
    // Qt containers share their data until one copy is written to, so an untouched hash is
    // recognised without reading it.
    if (before.isSharedWith(after))
        return true;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const auto old = before.constFind(it.key());
        if (old == before.constEnd() || *old != it.value()) {
            touched.insert(it.key().toLower());
            if (touched.size() > limit)
                return false;
        }
    }
    // Looks for removed nicks only when the sizes allow one. With 5 before and one added, 5 + 1 is
    // not more than 6 and the scan is skipped; with one removed, 5 + 0 is more than 4 and it runs.
    // Nicks already in `touched` can only cause a needless scan.
    if (before.size() + touched.size() > after.size())
        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            if (!after.contains(it.key()))
                touched.insert(it.key().toLower());
    return touched.size() <= limit;
}
} // namespace

void UserListModel::update(const UserListInputs &in)
{
    // A change in any of these can affect every row, so the single-row path is not tried. The mode
    // table is compared by identity, not by content.
    const bool sameContext = m_ranked && m_hasRecord == (in.record != nullptr) && m_conversation == in.conversation
                             && m_search == in.search.toLower() && m_djText == in.djText
                             && (!in.record || in.record->modeTable == m_modeTable);
    // applyChanges returns false only before it has altered a row or an entry, so the rebuild
    // starts from a consistent model.
    if (!sameContext || !applyChanges(in))
        rebuildFrom(in);
    // Must come last: applyChanges needs the previous inputs to compare with.
    rememberInputs(in);
}

void UserListModel::rememberInputs(const UserListInputs &in)
{
    m_ranked = true;
    m_hasRecord = in.record != nullptr;
    m_conversation = in.conversation;
    m_search = in.search.toLower();
    m_djText = in.djText;
    // These copies share data with the inputs, which costs little and lets the next update spot
    // unchanged lists through isSharedWith.
    m_users = in.record ? in.record->users : in.users;
    m_prefixes = in.record ? in.record->prefixes : QHash<QString, QString>();
    m_hosts = in.record ? in.record->hosts : QHash<QString, QString>();
    m_modeTable = in.record ? in.record->modeTable : nullptr;
}

void UserListModel::rebuildFrom(const UserListInputs &in)
{
    QList<UserListEntry> ranked = rankUserListEntries(in);
    m_entries.clear();
    m_entries.reserve(ranked.size());
    // Filled before `ranked` is moved into the row builder below.
    for (const UserListEntry &e : ranked)
        m_entries.insert(e.lower, e);
    setItems(userListItemsFromRanked(std::move(ranked), in.record != nullptr, in.search.toLower()));
}

bool UserListModel::applyChanges(const UserListInputs &in)
{
    const QStringList &users = in.record ? in.record->users : in.users;
    // Joins append and parts take one nick out: what differs between the
    // common head and tail of the two lists is the membership change.
    QHash<QString, QString> joined;   // lower -> spelling, in the new span
    QSet<QString> leftSpan;           // lower, in the old span
    QSet<QString> touched;
    if (!users.isSharedWith(m_users)) {
        const qsizetype oldN = m_users.size(), newN = users.size();
        qsizetype head = 0;
        while (head < oldN && head < newN && m_users[head] == users[head])
            ++head;
        qsizetype tail = 0;
        // The tail stops where the head ended, so no nick is counted twice. From a b c d to a c d,
        // the head is 1 and the tail 2, which leaves b as the old span and nothing as the new one.
        while (tail < oldN - head && tail < newN - head && m_users[oldN - 1 - tail] == users[newN - 1 - tail])
            ++tail;
        if ((oldN - head - tail) + (newN - head - tail) > kResetThreshold)
            return false;
        for (qsizetype i = head; i < oldN - tail; ++i) {
            const QString lower = m_users[i].toLower();
            leftSpan.insert(lower);
            touched.insert(lower);
        }
        for (qsizetype i = head; i < newN - tail; ++i) {
            const QString lower = users[i].toLower();
            joined.insert(lower, users[i]);
            touched.insert(lower);
        }
    }
    if (in.record
        && (!collectChangedKeys(m_prefixes, in.record->prefixes, touched, kResetThreshold)
            || !collectChangedKeys(m_hosts, in.record->hosts, touched, kResetThreshold)))
        return false;
    if (touched.isEmpty())
        return true;

    const QString dj = userListDjLower(in);
    const IrcModeTable &table = in.record && in.record->modeTable ? *in.record->modeTable : *IrcModeTable::fallback();
    // A nick in the new span takes its new spelling, even if it was in the old span too. One
    // outside both spans keeps its spelling. For the rest `nick` stays null, which means not a
    // member: the nick left, or only a prefix or host names it.
    for (const QString &lower : std::as_const(touched)) {
        const auto old = m_entries.find(lower);
        const bool had = old != m_entries.end();
        // Outside the changed spans both lists hold the same nicks.
        QString nick;
        if (auto j = joined.constFind(lower); j != joined.constEnd())
            nick = *j;
        else if (had && !leftSpan.contains(lower))
            nick = old->nick;
        if (nick.isNull()) {
            if (had) {
                // The row goes before the entry is erased, since rowOf finds it by the old entry's
                // sort position.
                if (userListEntryShown(*old, m_search))
                    removeRowOf(*old);
                m_entries.erase(old);
            }
            continue;
        }
        const UserListEntry next = makeUserListEntry(in, nick, dj, table);
        const bool shown = userListEntryShown(next, m_search);
        if (had) {
            if (sameEntry(*old, next))
                continue;
            if (userListEntryShown(*old, m_search)) {
                const int row = rowOf(*old);
                if (shown && old->rank == next.rank && labelOf(*old) == labelOf(next)) {
                    // Same place and group: the row only shows something new.
                    m_items[row].text = next.nick;
                    m_items[row].entry = next;
                    emit dataChanged(index(row), index(row));
                    *old = next;
                    continue;
                }
                // Also searched by the old entry, so it has to happen before `next` overwrites it.
                removeRowOf(*old);
            }
            *old = next;
        } else
            m_entries.insert(lower, next);
        if (shown)
            insertEntry(next);
    }
    // Done once after all changes, because each one may shift the occurrence numbers of later
    // headers.
    if (m_headersChanged)
        renumberHeaders();
    return true;
}

QString UserListModel::labelOf(const UserListEntry &e) const { return userListGroupLabel(m_hasRecord, e.robot, e.role); }

// Rows sort as their entries; a header as the first user after it.
int UserListModel::lowerBoundRow(const UserListEntry &e) const
{
    // Binary search for the first row not sorting before e. In the rows H1 ann bob H2 cat, a
    // search for bob gives 2, but one for cat gives 3, its header, since a header compares as the
    // user below it. Reading mid + 1 is possible because no header is ever last.
    int lo = 0, hi = int(m_items.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const int user = m_items[mid].header ? mid + 1 : mid;
        if (compareUserListEntries(m_items[user].entry, e))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int UserListModel::rowOf(const UserListEntry &e) const
{
    // Steps over the header when the user is the first of its group. The entry must be the one its
    // row was placed by; a changed rank would lead elsewhere.
    int row = lowerBoundRow(e);
    if (row < m_items.size() && m_items[row].header)
        ++row;
    Q_ASSERT(row < m_items.size() && m_items[row].key == e.lower);
    return row;
}

void UserListModel::insertItems(int row, QList<UserListItem> items)
{
    // The last row is inclusive: three items at row 4 announce 4 to 6. The list must not be empty.
    beginInsertRows({}, row, row + int(items.size()) - 1);
    for (qsizetype i = 0; i < items.size(); ++i)
        m_items.insert(row + i, std::move(items[i]));
    endInsertRows();
}

void UserListModel::insertEntry(const UserListEntry &e)
{
    // This never falls between a header and its first user, as both compare alike.
    const int row = lowerBoundRow(e);
    const QString label = labelOf(e);
    const int n = int(m_items.size());
    // The row before is a user row of the group that would take it.
    if (row > 0 && labelOf(m_items[row - 1].entry) == label)
        insertItems(row, {userItem(e)});
    else if (row < n && m_items[row].header && m_items[row].text == label)
        insertItems(row + 1, {userItem(e)});
    else if (row < n && !m_items[row].header)   // inside another group: split it
    {
        // The rest of the split group needs its own header again. Putting bob of group B between
        // ann and cat of group A gives A ann B bob A cat. Row 0 is always a header, so row - 1
        // exists here.
        insertItems(row, {headerItem(label), userItem(e), headerItem(labelOf(m_items[row - 1].entry))});
        m_headersChanged = true;
    } else {
        // Between two groups or at the end of the list, also when it is empty, the user brings a
        // new header along.
        insertItems(row, {headerItem(label), userItem(e)});
        m_headersChanged = true;
    }
}

void UserListModel::removeRowOf(const UserListEntry &e)
{
    const int row = rowOf(e);
    // A header above and a header or the end below mean the user is the only one in its group, and
    // the header must go as well.
    const bool alone = m_items[row - 1].header && (row + 1 == m_items.size() || m_items[row + 1].header);
    if (!alone) {
        beginRemoveRows({}, row, row);
        m_items.removeAt(row);
        endRemoveRows();
        return;
    }
    beginRemoveRows({}, row - 1, row);
    m_items.remove(row - 1, 2);
    endRemoveRows();
    m_headersChanged = true;
    // The groups around it may now be one.
    const int next = row - 1;
    // Once bob is gone from A ann B bob A cat, the second A header stands directly after ann and
    // is removed, which joins the two groups.
    if (next > 0 && next < m_items.size() && m_items[next].header && !m_items[next - 1].header
        && labelOf(m_items[next - 1].entry) == m_items[next].text) {
        beginRemoveRows({}, next, next);
        m_items.removeAt(next);
        endRemoveRows();
    }
}

void UserListModel::renumberHeaders()
{
    m_headersChanged = false;
    QHash<QString, int> occurrences;
    for (UserListItem &item : m_items) {
        if (!item.header)
            continue;
        // Counts each label from 0, so a second A header gets 1. No dataChanged is needed, as
        // data() does not expose the key; it matters to setItems, which matches rows by it.
        QString key = userListHeaderKey(item.text, occurrences[item.text]++);
        if (item.key != key)
            item.key = std::move(key);
    }
}

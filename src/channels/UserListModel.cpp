#include "channels/UserListModel.h"

#include <QSet>

int UserListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant UserListModel::data(const QModelIndex &index, int role) const
{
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

const UserListItem *UserListModel::itemAt(int row) const
{
    return row >= 0 && row < m_items.size() ? &m_items[row] : nullptr;
}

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
        if (!curKeys.contains(want.key)) {
            beginInsertRows({}, p, p);
            m_items.insert(p, want);
            curKeys.insert(want.key);
            endInsertRows();
            ++p;
            continue;
        }
        int q = p + 1;
        while (q < m_items.size() && m_items[q].key != want.key)
            ++q;
        beginMoveRows({}, q, q, {}, p);
        m_items.move(q, p);
        endMoveRows();
        m_items[p] = want;
        emit dataChanged(index(p), index(p));
        ++p;
    }
    if (p < m_items.size()) {
        beginRemoveRows({}, p, int(m_items.size()) - 1);
        m_items.erase(m_items.begin() + p, m_items.end());
        endRemoveRows();
    }
}

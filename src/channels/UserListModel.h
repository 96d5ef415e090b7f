#pragma once

#include "channels/UserListRules.h"

#include <QAbstractListModel>

// The panel's rows. A new build is applied as inserts, removals and moves,
// so one join, part or mode change touches only its rows and their headers.
class UserListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { HeaderRole = Qt::UserRole + 1, PrefixRole, RobotRole, DjRole, RoleRole };

    // More changed rows than this in one build reset the model instead.
    static constexpr qsizetype kResetThreshold = 256;

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setItems(QList<UserListItem> items);
    // Brings the rows to `inputs`. Under the same conversation, search and
    // DJ, only the nicks whose membership, prefix or host changed since the
    // last update are ranked again and placed by binary search; anything
    // else is a whole build through setItems.
    void update(const UserListInputs &inputs);
    // The next update is a whole build (say, the robot list changed).
    void forgetRanking() { m_ranked = false; }
    const QList<UserListItem> &items() const { return m_items; }
    const UserListItem *itemAt(int row) const;

private:
    void rebuildFrom(const UserListInputs &inputs);
    bool applyChanges(const UserListInputs &inputs);
    void rememberInputs(const UserListInputs &inputs);
    int lowerBoundRow(const UserListEntry &entry) const;
    int rowOf(const UserListEntry &entry) const;
    QString labelOf(const UserListEntry &entry) const;
    void insertEntry(const UserListEntry &entry);
    void removeRowOf(const UserListEntry &entry);
    void insertItems(int row, QList<UserListItem> items);
    void renumberHeaders();

    QList<UserListItem> m_items;

    // What the last update ranked, to find the next one's changes.
    bool m_ranked = false;
    bool m_headersChanged = false;
    bool m_hasRecord = false;
    QString m_conversation;
    QString m_search;   // lower-cased
    std::optional<QString> m_djText;
    std::shared_ptr<const IrcModeTable> m_modeTable;
    QStringList m_users;
    QHash<QString, QString> m_prefixes;
    QHash<QString, QString> m_hosts;
    QHash<QString, UserListEntry> m_entries;   // every nick by lower-cased name, shown or filtered out
};

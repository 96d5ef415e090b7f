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
    const QList<UserListItem> &items() const { return m_items; }
    const UserListItem *itemAt(int row) const;

private:
    QList<UserListItem> m_items;
};

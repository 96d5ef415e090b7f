#pragma once

// The list rows the channel dialogs share: a model of plain-text rows and the
// delegate that paints them (bold title, two-line subtitle, an extra line,
// a badge at the end). Text from the network is painted as text, never as
// markup.

#include "settings/ThemePalette.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

struct ChannelTextRow {
    QString title;
    QString subtitle;
    QString extra;          // one more line (a WHO real name), "" for none
    QString badge;          // at the end of the row
    bool badgePill = true;  // a rounded pill, else plain text in the primary colour
    bool official = false;  // "Canal Oficial" after the title
    bool joinButton = false;
    bool channelIcon = false;   // a square with "#" at the start
};

class ChannelTextRowModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 1, ExtraRole, BadgeRole, PillRole, OfficialRole, JoinButtonRole, ChannelIconRole };
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<ChannelTextRow> rows);
    const QList<ChannelTextRow> &rows() const { return m_rows; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<ChannelTextRow> m_rows;
};

class ChannelRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // `fixedHeight`: every row as tall as a two-line subtitle (uniform sizes for long lists).
    ChannelRowDelegate(const AppTheme &theme, bool fixedHeight, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // At most two lines of `text` at `width`, the second cut with an ellipsis.
    static QStringList twoLines(const QString &text, const QFont &font, int width);

private:
    AppTheme m_theme;
    bool m_fixedHeight;
};

// The list view these dialogs use: a model, the delegate, no editing.
class QListView;
QListView *makeChannelRowList(QAbstractItemModel *model, const AppTheme &theme, bool fixedHeight, QWidget *parent);
class QLabel;
// A bold title of a channel dialog, as plain text.
QLabel *channelDialogTitle(const QString &text, QWidget *parent, int points = 14);
// A dialog background and label colours from the theme.
void styleChannelDialog(QWidget *dialog, const AppTheme &theme);

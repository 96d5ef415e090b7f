#pragma once

#include "channels/UserListModel.h"

#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class AppContainer;
class ScreenHost;

// Paints the header strips and the user rows (avatar, nick, badges, kiss and
// buzz) so that a large channel costs one model and one delegate.
class UserListDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 52;
    static constexpr int headerHeight = 26;
    static constexpr int avatarSize = 40;

    UserListDelegate(ScreenHost &screen, QObject *parent = nullptr);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The two quick buttons are painted: their names come as tooltips here.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    static inline const QString kissTip = QStringLiteral("Enviar beso");
    static inline const QString buzzTip = QStringLiteral("Enviar zumbido");
    // The tooltip of a point of a row (empty outside the quick buttons).
    QString toolTipAt(const QRect &row, const QPoint &pos, const QString &nick) const;

    // The quick buttons of a row's rectangle.
    static QRect kissRect(const QRect &row);
    static QRect buzzRect(const QRect &row);
    // The role badges of a row, in order: text and colour.
    static QList<QPair<QString, QColor>> badgesFor(const QString &nick, IrcRole role, bool robot, bool dj,
                                                    const QColor &accent);
    mutable int paintedRows = 0;

private:
    // What every row draws alike (the quick buttons' emoji, the role badges),
    // painted once per look: shaping a colour emoji decodes its picture again.
    const QPixmap &picture(const QString &key, const QSizeF &size, qreal dpr,
                           const std::function<void(QPainter &)> &draw) const;

    ScreenHost &m_screen;
    mutable QSet<QString> m_watched;   // nicks whose picture changes repaint the view
    mutable QHash<QString, QPixmap> m_pictures;
};

// The list of the current channel's users in the chat screen's slot.
class UserListPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit UserListPanel(ScreenHost &screen, QWidget *parent = nullptr);
    QListView *view() const { return m_view; }
    UserListModel *model() const { return m_model; }
    UserListDelegate *delegate() const { return m_delegate; }
    // Rebuilds from the inputs now (the panel also does it on every change).
    void rebuild();
    // The nicks of the rows on screen now.
    QStringList visibleNicks() const;
    // What a press on a row does: a quick button, the sheet, or the private.
    void activateRow(int row, const QPoint &pos, bool doubleTap);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRebuild();
    void publishVisibleNicks();
    ScreenHost &m_screen;
    QListView *m_view;
    UserListModel *m_model;
    UserListDelegate *m_delegate;
    bool m_scheduled = false;
    bool m_visibleScheduled = false;
    QStringList m_lastVisible;
    int m_tapGeneration = 0;
};

// buildUserListPanel: the widget the slot holds.
QWidget *buildUserListPanel(ScreenHost &screen);

// The row's actions.
void openPrivateFromUserList(ScreenHost &screen, const QString &nick);
void sendUserListKiss(ScreenHost &screen, const QString &nick);
// False when nothing was sent (offline, empty nick, own nick).
bool sendUserListBuzz(ScreenHost &screen, const QString &nick);

#pragma once

// The sidebar's list: a model of header, row and button items, the delegate
// that paints them and the view that turns clicks and drags into actions.

#include "core/ui/ServerFrames.h"
#include "screens/chat/sidebar/SidebarSections.h"
#include "settings/ThemePalette.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>

class SidebarModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { ItemRole = Qt::UserRole + 1, KeyRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Moves, inserts and removes by key, and announces only the items that changed.
    void setItems(const QList<SidebarItem> &items);
    const QList<SidebarItem> &items() const { return m_items; }
    const SidebarItem *itemAt(int row) const;
    int rowOfKey(const QString &key) const;
    int rowOfName(const QString &name, SidebarGroup group) const;
    // Items announced as changed (not moved) since the last call.
    int takeChangedCount() { return std::exchange(m_changed, 0); }

private:
    QList<SidebarItem> m_items;
    int m_changed = 0;
};

// What the delegate draws besides the item: the theme, the pulse, the drag.
struct SidebarPaintState {
    AppTheme theme;
    double badgeStrength = 0.75;
    // What shows behind the list; when set the list paints it itself, so a
    // repaint of a pill never reaches the widgets beneath.
    QColor background;
    QString draggedKey;   // painted at 0.35 while dragged
    QString dropBarKey;   // the row the accent bar shows above
    std::function<void(QPainter &, const QRectF &circle, const QString &nick, bool robot)> paintAvatar;
    std::function<QColor(const QString &nick)> nickColour;
};

class SidebarDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Hit { None, Row, Star, Close, Button };
    static constexpr int channelRowHeight = 44;
    static constexpr int privateRowHeight = 56;
    static constexpr int headerHeight = 30;
    static constexpr int gapHeight = 8;
    static constexpr int buttonHeight = 34;

    explicit SidebarDelegate(SidebarPaintState &state, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    static Hit hitTest(const QRect &rect, const SidebarItem &item, const QPoint &pos);
    // Where a row's unread pill sits inside the row's rectangle (empty without one).
    static QRectF badgeRect(const QRect &rect, const SidebarItem &item);
    static QRectF starRect(const QRect &rect);
    static QRectF closeRect(const QRect &rect);
    static QString starTooltip(const SidebarItem &item);
    static QString closeTooltip(const SidebarItem &item);
    // The card the pointer carries while a row is dragged.
    static QPixmap dragCard(const QString &name, const AppTheme &theme, qreal dpr = 1.0);
    static QString headerTitle(SidebarHeader header);

    std::function<int(const SidebarItem &)> voicePanelHeight;
    // Drops the kept pictures of one row, or of all (theme, nick styles).
    void invalidate(const QString &key);
    void invalidateAll();
    int rowPaints() const { return m_rowPaints; }
    // A pulse step: the row's pill over the part of its kept picture beneath
    // it. False when the row has no kept picture yet (it needs a whole paint).
    bool paintPulse(QPainter &p, const QRect &rect, const SidebarItem &item) const;
    // The same step as pictures for the X server: the rectangle it covers
    // (viewport coordinates) and its layers. False as for paintPulse.
    bool pulseLayers(const QRect &rect, const SidebarItem &item, qreal dpr, QRect *frame,
                     QList<ServerFrames::Layer> *layers) const;

private:
    struct RowPicture {
        SidebarItem item;
        QSize size;
        qreal dpr = 0;
        int generation = -1;
        QPixmap picture;
        QRectF badge;   // in the row's own coordinates: a pulse step lays nothing out
    };
    void paintRowCached(QPainter &p, const QRect &rect, const SidebarItem &item) const;
    void paintRow(QPainter &p, const QRect &rect, const SidebarItem &item) const;
    void paintHeader(QPainter &p, const QRect &rect, const SidebarItem &item) const;
    void paintButton(QPainter &p, const QRect &rect, const SidebarItem &item) const;
    SidebarPaintState &m_state;
    mutable QHash<QString, RowPicture> m_cache;
    mutable int m_rowPaints = 0;
    int m_generation = 0;
};

class SidebarListView final : public QListView
{
    Q_OBJECT
public:
    static inline const QString dragMime = QStringLiteral("application/x-tertulia-sidebar-row");
    SidebarListView(SidebarModel &model, SidebarPaintState &state, QWidget *parent = nullptr);

    SidebarModel &sidebarModel() const { return m_model; }
    // The drop rule: another row of the same sortable section.
    bool acceptsDrop(const QString &draggedKey, int targetRow) const;
    // Drag steps, also driven directly by tests (QDrag runs its own loop).
    void beginRowDrag(int row);
    void hoverDrop(int targetRow);
    void finishDrop(int targetRow);
    void cancelRowDrag();
    QString draggedKey() const { return m_state.draggedKey; }
    QRect rowRect(int row) const { return visualRect(m_model.index(row)); }
    // The rows on screen with a pill, and the pills' rectangles (glow included).
    struct PulseSpot {
        int row;
        QRect rowRect;
    };
    void setPulseSpots(const QList<PulseSpot> &spots, const QRegion &region);
    int pulseFrames() const { return m_pulseFrames; }
    // A pulse step shown by the X server, every pill from pictures it holds;
    // false when it cannot (the caller repaints the pills instead).
    bool showPulseOnServer();
    int serverPulseFrames() const { return m_serverPulseFrames; }
    // Clicks a point of a row as the mouse does (viewport coordinates).
    void clickAt(const QPoint &pos, Qt::MouseButton button = Qt::LeftButton);

Q_SIGNALS:
    void rowTapped(const SidebarItem &item);
    void starClicked(const SidebarItem &item);
    void closeClicked(const SidebarItem &item);
    void buttonClicked(const SidebarItem &item);
    void secondaryGesture(const SidebarItem &item);
    void reorderRequested(const QString &draggedName, const QString &targetName, SidebarGroup group);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void startRowDrag(int row);
    void repaintKey(const QString &key);
    SidebarModel &m_model;
    SidebarPaintState &m_state;
    QList<PulseSpot> m_pulseSpots;
    QRegion m_pulseRegion;
    int m_pulseFrames = 0;
    std::unique_ptr<ServerFrames> m_server;
    bool m_serverAsked = false;
    int m_serverPulseFrames = 0;
    qreal m_paintDpr = 1.0;
    QPoint m_pressPos;
    int m_pressRow = -1;
    bool m_dragStarted = false;
};

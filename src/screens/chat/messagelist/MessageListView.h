#pragma once

#include "screens/chat/messagelist/MessageListModel.h"
#include "screens/chat/messagelist/MessageRowDelegate.h"
#include "screens/chat/messagelist/RowHeightIndex.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPersistentModelIndex>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class JumpToLatestButton;
class QPropertyAnimation;
class SharedTicker;

// The conversation's rows, newest at the bottom. The view is held at the
// bottom while it is there; scrolled away, the row being read stays at its
// pixel when rows arrive at either end or a row above changes height.
// Rows off-screen keep an estimated height until they come near the
// viewport; a prefix-sum index of the heights places every row, so neither
// an append burst nor scrolling walks the whole list.
class MessageListView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Within this distance of the bottom the view counts as at the bottom.
    static constexpr int kBottomSlack = 4;

    explicit MessageListView(SharedTicker *animationTicker = nullptr, QWidget *parent = nullptr);
    ~MessageListView() override;

    MessageListModel &messageModel() { return m_model; }
    MessageRowDelegate &rowDelegate() { return *m_delegate; }
    JumpToLatestButton *jumpButton() const { return m_jump; }

    // The prepared rows; differences go to the model.
    void setMessages(const SharedChatMessages &messages);
    void setMessages(const QList<ChatMessage> &messages);
    // A new conversation starts at its newest message.
    void openConversation(const SharedChatMessages &messages);
    void openConversation(const QList<ChatMessage> &messages);
    void setContext(const MessageListContext &context);
    void setSeams(MessageListSeams seams);
    void setReduceMotion(bool on);

    bool isScrolledAway() const { return m_scrolledAway; }
    int newWhileAway() const { return m_newWhileAway; }
    // Scrolls to the newest end (300 ms, ease-out) and clears the flag and count.
    void jumpToLatest();
    bool isAtBottom() const;

    // Background under the rows: colour, an optional image (drawn contained
    // at 25 %), and extra painted layers (decorative, "#idle", seasonal).
    void setBackgroundImage(const QImage &image);
    const QImage &backgroundImage() const { return m_background; }
    using PaintLayer = std::function<void(QPainter &, const QRect &)>;
    void setBackgroundLayers(QList<PaintLayer> layers);
    // One more layer; layers are drawn lowest `order` first (the theme logo
    // under the "#idle" countdown under the seasonal particles). While
    // `active` answers false the layer draws nothing, and scrolling may move
    // the drawn pixels instead of repainting the whole area.
    void addBackgroundLayer(PaintLayer layer, int order, std::function<bool()> active = {});
    bool anyLayerActive() const;

    // The row at a viewport point, or -1.
    int rowAt(const QPoint &viewportPos) const;
    QModelIndex indexAt(const QPoint &viewportPos) const;
    // The row's rectangle in viewport coordinates.
    QRect visualRect(const QModelIndex &index) const;
    void scrollTo(const QModelIndex &index,
                  QAbstractItemView::ScrollHint hint = QAbstractItemView::EnsureVisible);
    // The row the menu key opens the context menu for.
    void setCurrentIndex(const QModelIndex &index) { m_current = index; }
    QModelIndex currentIndex() const { return m_current; }
    // Runs pending work now: measures rows near the viewport, keeps the row
    // being read in place, places the jump button and live widgets.
    void doItemsLayout();
    // Taps a point as a left click does (viewport coordinates).
    void tapAt(const QPoint &viewportPos);
    // The live widget (player, preview card) over a row's live part, while
    // the row is visible.
    QWidget *liveWidget(const QString &rowKey, int part) const { return m_liveWidgets.value(LiveKey{rowKey, part}).data(); }
    int liveWidgetCount() const { return int(m_liveWidgets.size()); }

Q_SIGNALS:
    void scrolledAwayChanged(bool away);
    void newWhileAwayChanged(int count);
    // The top was reached: the chat screen asks for older history.
    void olderHistoryRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;

private:
    struct LiveKey {
        QString rowKey;
        int part = 0;
        bool operator==(const LiveKey &) const = default;
    };
    friend size_t qHash(const LiveKey &k, size_t seed = 0) { return qHashMulti(seed, k.rowKey, k.part); }
    // Puts live widgets over the visible rows' live parts, drops the others.
    void syncLiveWidgets();
    void scheduleLiveSync();
    std::pair<int, int> visibleRowRange() const;

    struct Anchor {
        QString key;
        int row = -1;
        int offset = 0;
        bool atBottom = false;
    };
    void captureAnchor();
    void restoreAnchor();
    // Heights changed: the scroll range follows and the anchor is restored.
    void relayout();
    void updateScrollRange();
    void scheduleLayout();
    int estimatedHeight(int row) const;
    void onSizeHintChanged(const QModelIndex &index);
    void recordShown();
    void measureAround();
    void measureAhead();
    bool measureRange(int first, int last, int budget);
    // Rows measured ahead of the viewport per idle turn.
    static constexpr int kAheadSlice = 1;
    void updateScrolledAway();
    void placeJumpButton();
    void handleHit(int row, const RowHitArea &hit);

    MessageListModel m_model;
    MessageRowDelegate *m_delegate;
    // One 1 s tick for every counting row on screen.
    std::unique_ptr<class ClockTimer> m_countdownTick;
    void countdownTick();
    JumpToLatestButton *m_jump;
    QPointer<QPropertyAnimation> m_scrollAnimation;
    std::optional<Anchor> m_anchor;
    Anchor m_shown; // the lowest visible row as last laid out or scrolled
    bool m_scrolledAway = false;
    int m_newWhileAway = 0;
    bool m_restoring = false;
    bool m_reduceMotion = false;
    QImage m_background;
    QList<PaintLayer> m_layers;
    QList<int> m_layerOrder;
    QList<std::function<bool()>> m_layerActive;
    RowHeightIndex m_index;
    QPersistentModelIndex m_current;
    bool m_layoutPending = false;
    bool m_aheadPending = false;
    bool m_measuring = false;
    bool m_painting = false;
    QHash<LiveKey, QPointer<QWidget>> m_liveWidgets;
    bool m_liveSyncPending = false;
};

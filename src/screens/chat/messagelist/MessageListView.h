#pragma once

#include "screens/chat/messagelist/MessageListModel.h"
#include "screens/chat/messagelist/MessageRowDelegate.h"

#include <QImage>
#include <QListView>
#include <QPointer>

#include <functional>
#include <optional>

class JumpToLatestButton;
class QPropertyAnimation;
class SharedTicker;

// The conversation's rows, newest at the bottom. The view is held at the
// bottom while it is there; scrolled away, the row being read stays at its
// pixel when rows arrive at either end or a row above changes height.
class MessageListView : public QListView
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
    void setMessages(const QList<ChatMessage> &messages);
    // A new conversation starts at its newest message.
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
    using PaintLayer = std::function<void(QPainter &, const QRect &)>;
    void setBackgroundLayers(QList<PaintLayer> layers);

    // The row at a viewport point, or -1.
    int rowAt(const QPoint &viewportPos) const;
    void doItemsLayout() override;
    // Taps a point as a left click does (viewport coordinates).
    void tapAt(const QPoint &viewportPos);

Q_SIGNALS:
    void scrolledAwayChanged(bool away);
    void newWhileAwayChanged(int count);
    // The top was reached: the chat screen asks for older history.
    void olderHistoryRequested();

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Anchor {
        QString key;
        int row = -1;
        int offset = 0;
        bool atBottom = false;
    };
    void captureAnchor();
    void restoreAnchor();
    void recordShown();
    void measureAround();
    void updateScrolledAway();
    void placeJumpButton();
    void handleHit(int row, const RowHitArea &hit);

    MessageListModel m_model;
    MessageRowDelegate *m_delegate;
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
};

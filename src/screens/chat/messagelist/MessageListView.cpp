/*
 * Shows chat messages in a scroll area that does its own row geometry: the model supplies rows,
 * the delegate measures and paints them, and m_index turns heights into pixel positions and back.
 * Rows start with estimated heights and are measured when they come near the viewport. A change
 * captures an anchor, updates m_index, calls relayout to put the reader back in place, and queues
 * doItemsLayout for the measuring. Painting runs a pending layout first, so rows are drawn with
 * settled heights. Taps are matched against the areas the delegate recorded for a row, and live
 * widgets are laid over visible bodies in a separate queued step.
 */
#include "screens/chat/messagelist/MessageListView.h"

#include <QCursor>

#include "core/Clock.h"

#include "rendering/RichTextDocument.h"
#include "screens/chat/messagelist/JumpToLatestButton.h"
#include "screens/chat/messagelist/MessageRowStyle.h"
#include "screens/chat/messagelist/SmallViews.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <cstdlib>
#include <limits>

MessageListView::MessageListView(SharedTicker *animationTicker, QWidget *parent)
    : QAbstractScrollArea(parent), m_delegate(new MessageRowDelegate(m_model, this)),
      m_jump(new JumpToLatestButton(animationTicker, this))
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(24);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Mensajes"));

    m_jump->hide();
    m_jump->setOnTap([this] { jumpToLatest(); });

    // These signals come before the model changes, while the scroll bar still describes the old
    // rows. Capturing later would test "at the bottom" against a range that no longer matches what
    // the reader saw.
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { captureAnchor(); });
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { captureAnchor(); });
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { captureAnchor(); });
    // This signal comes after the data has changed, so the anchor relies on the place noted by the
    // last recordShown. The changed rows go back to whatever height the delegate now answers, and
    // the queued layout measures them if they are on screen.
    connect(&m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                captureAnchor();
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    m_index.setHeight(row, estimatedHeight(row));
                relayout();
                scheduleLayout();
            });
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        const int n = last - first + 1;
        std::vector<int> heights;
        heights.reserve(size_t(n));
        for (int row = first; row <= last; ++row)
            heights.push_back(estimatedHeight(row));
        m_index.insert(first, heights);
        // Keeps the remembered row numbers pointing at the same messages: two rows inserted at 5
        // turn an anchor on row 7 into row 9, while one on row 3 stays. The key is still checked
        // on restore, so the number is a shortcut for the search.
        if (m_anchor && m_anchor->row >= first)
            m_anchor->row += n;
        if (m_shown.row >= first)
            m_shown.row += n;
        // The model already holds the new rows here: 2 rows appended to 10 give first 10 and a
        // count of 12, and 12 - 2 is 10. Older history inserted at the top fails this test and is
        // not counted as new. An anchor at the bottom means the view will follow the new rows, so
        // they are not counted either.
        if (first == m_model.rowCount() - n && m_scrolledAway && !(m_anchor && m_anchor->atBottom)) {
            m_newWhileAway += n;
            Q_EMIT newWhileAwayChanged(m_newWhileAway);
            placeJumpButton();
        }
        relayout();
        scheduleLayout();
    });
    // Rows below the removed block move up, and a remembered row inside it becomes -1. Removing
    // rows 3 to 4 turns row 6 into 4 and row 3 into -1. The key is kept, so restoreAnchor can
    // still find the message if it comes back under another number.
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        m_index.remove(first, last - first + 1);
        if (m_shown.row > last)
            m_shown.row -= last - first + 1;
        else if (m_shown.row >= first)
            m_shown.row = -1;
        if (m_anchor) {
            if (m_anchor->row > last)
                m_anchor->row -= last - first + 1;
            else if (m_anchor->row >= first)
                m_anchor->row = -1;
        }
        relayout();
        scheduleLayout();
    });
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        std::vector<int> heights;
        heights.reserve(size_t(m_model.rowCount()));
        for (int row = 0; row < m_model.rowCount(); ++row)
            heights.push_back(estimatedHeight(row));
        m_index.reset(std::move(heights));
        relayout();
        scheduleLayout();
    });
    connect(m_delegate, &MessageRowDelegate::heightsAboutToChange, this, [this] { captureAnchor(); });
    connect(m_delegate, &QAbstractItemDelegate::sizeHintChanged, this, &MessageListView::onSizeHintChanged);
    connect(m_delegate, &MessageRowDelegate::allRowsChanged, this, [this] {
        captureAnchor();
        for (int row = 0; row < m_model.rowCount(); ++row)
            m_index.setHeight(row, estimatedHeight(row));
        relayout();
        scheduleLayout();
    });
    connect(m_delegate, &MessageRowDelegate::repaintNeeded, viewport(), qOverload<>(&QWidget::update));
    // Reaching the top asks for older history, but only through a real move of the value:
    // positions set while restoring are ignored, and so is a list too short to scroll. A list that
    // simply stays at 0 does not ask again, because the bar reports changes only.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        updateScrolledAway();
        if (value == 0 && !m_restoring && m_model.rowCount() > 0 && verticalScrollBar()->maximum() > 0)
            Q_EMIT olderHistoryRequested();
    });
}

MessageListView::~MessageListView() = default;

int MessageListView::estimatedHeight(int row) const
{
    // Measured rows answer their true height, the others an estimate. The
    // delegate reads no option: one empty option serves every row.
    static const QStyleOptionViewItem unused;
    return m_delegate->sizeHint(unused, m_model.index(row)).height();
}

// The delegate reports a new height for one row. During a measuring pass only m_index is updated,
// since a relayout for each row would move the scroll position again and again.
void MessageListView::onSizeHintChanged(const QModelIndex &index)
{
    if (!index.isValid() || index.row() >= m_index.count())
        return;
    m_index.setHeight(index.row(), estimatedHeight(index.row()));
    if (m_measuring)
        return; // the measuring pass restores once at its end
    relayout();
    scheduleLayout();
}

// The range ends where the last row touches the bottom of the viewport: 1000 pixels of rows in a
// 400 pixel page give a maximum of 600. Rows shorter than the page give 0. The sum is 64-bit and
// is cut to what the bar's int can hold.
void MessageListView::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    const int page = viewport()->height();
    const std::int64_t max = std::max<std::int64_t>(0, m_index.total() - page);
    const bool wasRestoring = m_restoring;
    m_restoring = true; // a shrinking range moves the value: not the user's scroll
    bar->setRange(0, int(std::min<std::int64_t>(max, std::numeric_limits<int>::max())));
    // Puts the earlier flag back instead of clearing it, so a call made during a restore does not
    // end that restore.
    m_restoring = wasRestoring;
    bar->setPageStep(std::max(1, page));
}

// The quick half of a layout: it fixes the range and the reader's place using the heights known
// now, and measures nothing. It can run inside paintEvent through doItemsLayout, where asking for
// another repaint would make painting feed itself.
void MessageListView::relayout()
{
    updateScrollRange();
    restoreAnchor();
    if (!m_anchor)
        recordShown();
    if (!m_painting)
        viewport()->update();
}

// Several changes in one turn of the event loop share one layout. The queued call checks the flag
// again because a paint may have done the layout in the meantime.
void MessageListView::scheduleLayout()
{
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_layoutPending)
            doItemsLayout();
    }, Qt::QueuedConnection);
}

void MessageListView::setMessages(const SharedChatMessages &messages)
{
    m_model.setMessages(messages);
}

void MessageListView::setMessages(const QList<ChatMessage> &messages)
{
    m_model.setMessages(messages);
}

void MessageListView::openConversation(const QList<ChatMessage> &messages)
{
    openConversation(shareRecords(messages));
}

void MessageListView::openConversation(const SharedChatMessages &messages)
{
    // Set before the reset on purpose: captureAnchor keeps an anchor that already exists, so the
    // place in the previous conversation cannot replace it and the new one opens at its newest
    // message.
    m_anchor = Anchor{{}, -1, 0, true};
    m_scrolledAway = false;
    m_newWhileAway = 0;
    m_model.resetMessages(messages);
    placeJumpButton();
}

void MessageListView::setContext(const MessageListContext &context)
{
    m_model.setLayoutOptions(context.display.collapseJoinPart, context.display.groupMessages);
    m_delegate->setContext(context);
    m_jump->setColour(toQColor(context.theme.primary));
    viewport()->update();
}

void MessageListView::setSeams(MessageListSeams seams)
{
    // Read before the seams are moved into the delegate. The old countdown timer is dropped even
    // when the new seams bring no clock, so a list without one has no ticking.
    Clock *clock = seams.clock;
    m_delegate->setSeams(std::move(seams));
    m_countdownTick.reset();
    if (clock) {
        m_countdownTick = clock->createTimer(this);
        connect(m_countdownTick.get(), &ClockTimer::timeout, this, &MessageListView::countdownTick);
        m_countdownTick->start(1000);
    }
}

// Redraws the visible pending rows once a second so their countdown moves on. Nothing is
// invalidated when the list is hidden or empty, and rows off screen are left alone.
void MessageListView::countdownTick()
{
    if (!isVisible() || m_model.rowCount() == 0)
        return;
    // The x of 1 is just a point inside the viewport, as rowAt refuses points outside its width. A
    // negative answer for the lower edge means the rows end above it, so the last row closes the
    // range.
    const int first = std::max(0, rowAt(QPoint(1, 0)));
    int last = rowAt(QPoint(1, viewport()->height() - 1));
    if (last < 0)
        last = m_model.rowCount() - 1;
    bool any = false;
    for (int row = first; row <= last; ++row)
        if (m_model.messageAt(row).isPending) {
            m_delegate->invalidateRow(row);
            any = true;
        }
    if (any)
        viewport()->update();
}

void MessageListView::setReduceMotion(bool on)
{
    m_reduceMotion = on;
    m_jump->setReduceMotion(on);
}

// A few pixels short of the end still count as the bottom, so the list keeps following new
// messages after a slightly inexact scroll.
bool MessageListView::isAtBottom() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->value() >= bar->maximum() - kBottomSlack;
}

int MessageListView::rowAt(const QPoint &viewportPos) const
{
    if (viewportPos.x() < 0 || viewportPos.x() >= viewport()->width())
        return -1;
    // The scroll value is the content position of the viewport's top edge: at value 500 a point 30
    // pixels down is content pixel 530. The sum is made in 64 bits because the content can be
    // taller than an int holds.
    return m_index.rowAt(std::int64_t(verticalScrollBar()->value()) + viewportPos.y());
}

QModelIndex MessageListView::indexAt(const QPoint &viewportPos) const
{
    const int row = rowAt(viewportPos);
    return row < 0 ? QModelIndex() : m_model.index(row);
}

QRect MessageListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_index.count())
        return {};
    // The reverse of rowAt: a row starting at content pixel 1200 with the bar at 1000 sits at y
    // 200. The result is negative for rows above the viewport, and it rests on an estimate for
    // rows not yet measured.
    const std::int64_t top = m_index.topOf(index.row()) - verticalScrollBar()->value();
    return QRect(0, int(top), viewport()->width(), m_index.heightAt(index.row()));
}

void MessageListView::scrollTo(const QModelIndex &index, QAbstractItemView::ScrollHint hint)
{
    if (!index.isValid() || index.row() >= m_index.count())
        return;
    const int row = index.row();
    // The target is measured first so that it lands where asked.
    m_delegate->measureRows(row, row);
    const std::int64_t top = m_index.topOf(row);
    const int h = m_index.heightAt(row);
    const int page = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    std::int64_t value = bar->value();
    switch (hint) {
    case QAbstractItemView::PositionAtTop: value = top; break;
    case QAbstractItemView::PositionAtBottom: value = top + h - page; break;
    case QAbstractItemView::PositionAtCenter: value = top + h / 2 - page / 2; break;
    // Moves as little as possible. With a page of 400 at value 1000, a row from 1350 to 1450 ends
    // 50 pixels too low, so the value becomes 1050; a row already fully inside leaves it as it
    // was.
    case QAbstractItemView::EnsureVisible:
        if (top < value)
            value = top;
        else if (top + h > value + page)
            value = top + h - page;
        break;
    }
    // A leftover anchor would make doItemsLayout pull the view back to the old place right after
    // this jump.
    m_anchor.reset();
    bar->setValue(int(std::clamp<std::int64_t>(value, 0, bar->maximum())));
    doItemsLayout();
}

// The first capture holds until it is restored, so a run of changes before the next restore keeps
// the place from before the first of them. Nothing is captured during a restore, when the scroll
// position is only partly moved.
void MessageListView::captureAnchor()
{
    // Copies what the screen shows now; asking the view for positions here
    // would run a pending layout first and record the changed rows.
    if (m_anchor || m_restoring)
        return;
    Anchor anchor = m_shown;
    anchor.atBottom = isAtBottom();
    m_anchor = anchor;
}

// Notes which message is on screen and how far its top is from the viewport's top. It has to run
// after each settled layout or scroll, because captureAnchor copies this note once rows have
// already changed.
void MessageListView::recordShown()
{
    Anchor shown;
    // The lowest visible row: offsets count from the newest end, so rows
    // growing above it push older rows up and leave it where it is.
    int row = rowAt(QPoint(viewport()->width() / 2, viewport()->height() - 1));
    if (row < 0)
        row = m_model.rowCount() - 1;
    if (row >= 0) {
        shown.row = row;
        shown.key = m_model.rowKeyAt(row);
        shown.offset = visualRect(m_model.index(row)).top();
    }
    m_shown = shown;
}

// A reader at the bottom stays at the bottom; otherwise the anchored message returns to its old
// height on screen. If it was at 350 and now appears at 420, the value grows by 70. When the
// message is gone, the scroll value is left as it is.
void MessageListView::restoreAnchor()
{
    if (!m_anchor)
        return;
    const Anchor anchor = *m_anchor;
    // Cleared before the bar moves, with m_restoring raised, so the scroll handlers neither reuse
    // this anchor nor take the move for the user's own.
    m_anchor.reset();
    m_restoring = true;
    QScrollBar *bar = verticalScrollBar();
    if (anchor.atBottom) {
        bar->setValue(bar->maximum());
    } else if (!anchor.key.isEmpty()) {
        int row = anchor.row;
        // The row number is tried first and trusted only if its key matches. The search through
        // the whole list is for rows that moved in a way the number did not follow, such as after
        // a reset.
        if (row < 0 || row >= m_model.rowCount() || m_model.rowKeyAt(row) != anchor.key) {
            row = -1;
            for (int i = 0; i < m_model.rowCount(); ++i)
                if (m_model.rowKeyAt(i) == anchor.key) {
                    row = i;
                    break;
                }
        }
        if (row >= 0)
            bar->setValue(bar->value() + visualRect(m_model.index(row)).top() - anchor.offset);
    }
    m_restoring = false;
    updateScrolledAway();
}

// Returns whether there was anything to measure, not whether heights changed, since callers use it
// to decide if more work may remain. With a budget of 2 and rows 6 and 8 unmeasured in 5 to 9, it
// covers 5 to 8 and leaves 9 for later. A range that ends before it starts returns false.
bool MessageListView::measureRange(int first, int last, int budget)
{
    // At most `budget` unmeasured rows; the ones in [first, last] not reached
    // wait for the next slice.
    int end = first;
    int fresh = 0;
    for (; end <= last && fresh < budget; ++end)
        if (!m_delegate->isMeasured(end))
            ++fresh;
    if (fresh == 0)
        return false;
    m_measuring = true;
    const bool changed = m_delegate->measureRows(first, end - 1);
    m_measuring = false;
    if (changed)
        relayout();
    return true;
}

void MessageListView::measureAround()
{
    // The rows on screen now; those within the measuring distance around
    // them follow in small idle slices.
    const int count = m_model.rowCount();
    if (count == 0)
        return;
    // Measuring changes heights, which can bring other rows into view, so the visible range is
    // asked for again. It stops when no visible row is unmeasured, and after four passes at the
    // latest.
    for (int pass = 0; pass < 4; ++pass) {
        const auto [top, bottom] = visibleRowRange();
        if (!measureRange(top, bottom, std::numeric_limits<int>::max()))
            break;
    }
    if (!m_aheadPending) {
        m_aheadPending = true;
        QTimer::singleShot(0, this, [this] { measureAhead(); });
    }
}

// Measures rows near the viewport before they are scrolled to, one slice per timer shot, so input
// and painting get their turn in between. It queues itself again until a slice finds nothing to
// do.
void MessageListView::measureAhead()
{
    m_aheadPending = false;
    const int count = m_model.rowCount();
    if (count == 0)
        return;
    const auto [top, bottom] = visibleRowRange();
    const std::int64_t value = verticalScrollBar()->value();
    const int first = std::max(0, m_index.rowAt(std::max<std::int64_t>(0, value - MessageRowDelegate::kMeasureAhead)));
    int last = m_index.rowAt(value + viewport()->height() + MessageRowDelegate::kMeasureAhead);
    if (last < 0)
        last = count - 1;
    // Below the viewport first (where appends and scrolling down lead), then above.
    const bool worked = measureRange(std::min(bottom + 1, last), last, kAheadSlice)
                        || measureRange(first, std::max(first, top - 1), kAheadSlice)
                        || measureRange(top, bottom, kAheadSlice);
    if (worked) {
        m_aheadPending = true;
        QTimer::singleShot(0, this, [this] { measureAhead(); });
    }
}

void MessageListView::doItemsLayout()
{
    // Cleared first, so a change arriving while this layout runs can queue another one.
    m_layoutPending = false;
    m_delegate->refreshDay();
    updateScrollRange();
    // The place is restored before measuring so that the rows measured are the ones the reader is
    // looking at. The second restore deals with an anchor captured while measuring; recordShown
    // then notes the settled result.
    restoreAnchor();
    measureAround();
    restoreAnchor();
    recordShown();
    placeJumpButton();
    scheduleLiveSync();
    if (!m_painting)
        viewport()->update();
}

void MessageListView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    scheduleLayout();
}

// The anchor is taken before the scroll range is fitted to the new page height. Only a changed,
// non-zero width makes the heights be asked for again, as text wraps differently; a change of
// height alone keeps them in m_index.
void MessageListView::resizeEvent(QResizeEvent *event)
{
    captureAnchor();
    QAbstractScrollArea::resizeEvent(event);
    m_delegate->setViewportSize(viewport()->size(), devicePixelRatioF());
    if (viewport()->width() > 0 && viewport()->width() != m_delegate->rowWidth()) {
        m_delegate->setRowWidth(viewport()->width());
        for (int row = 0; row < m_model.rowCount(); ++row)
            m_index.setHeight(row, estimatedHeight(row));
    }
    relayout();
    placeJumpButton();
    scheduleLayout();
}

void MessageListView::scrollContentsBy(int, int dy)
{
    // While an anchor waits or is being restored, the position is a passing one; recording it
    // would lose the reader's real place.
    if (!m_restoring && !m_anchor) {
        recordShown();
        if (!m_painting)
            measureAround();
    }
    // The pixels already drawn move; only the strip scrolled in is painted.
    if (!m_painting) {
        // Moving the pixels works only if they are still valid and move with the rows. A
        // background image or an active layer is fixed to the viewport and would be dragged along,
        // so these cases repaint in full, as does a jump of a page or more.
        if (std::abs(dy) < viewport()->height() && !m_layoutPending && m_background.isNull() && !anyLayerActive())
            viewport()->scroll(0, dy);
        else
            viewport()->update();
    }
    scheduleLiveSync();
}

// Listeners hear only of changes. Arriving at the bottom counts the waiting messages as seen and
// clears the counter.
void MessageListView::updateScrolledAway()
{
    const bool away = m_model.rowCount() > 0 && !isAtBottom();
    if (away != m_scrolledAway) {
        m_scrolledAway = away;
        Q_EMIT scrolledAwayChanged(away);
    }
    if (!away && m_newWhileAway != 0) {
        m_newWhileAway = 0;
        Q_EMIT newWhileAwayChanged(0);
    }
    placeJumpButton();
}

void MessageListView::placeJumpButton()
{
    m_jump->setCount(m_newWhileAway);
    // Being scrolled away is not enough: the button appears only when messages have arrived since.
    const bool show = m_scrolledAway && m_newWhileAway > 0;
    m_jump->move(width() - 12 - m_jump->width(), height() - 8 - m_jump->height());
    if (show != m_jump->isVisible())
        m_jump->setVisible(show);
    if (show)
        m_jump->raise();
}

void MessageListView::jumpToLatest()
{
    QScrollBar *bar = verticalScrollBar();
    if (m_model.rowCount() > 0) {
        if (m_scrollAnimation)
            m_scrollAnimation->stop();
        if (m_reduceMotion) {
            bar->setValue(bar->maximum());
        } else {
            auto *animation = new QPropertyAnimation(bar, "value", this);
            animation->setDuration(300);
            animation->setEasingCurve(QEasingCurve::OutCubic);
            animation->setStartValue(bar->value());
            animation->setEndValue(bar->maximum());
            connect(animation, &QPropertyAnimation::finished, this, [this] {
                // The end value was fixed when the animation began, but measuring or new messages
                // can change the range during its 300 ms. This last step lands on the maximum as
                // it is then.
                verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            });
            m_scrollAnimation = animation;
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    // The counter is dropped at once, not on arrival, so the button hides while the scroll is
    // still running.
    if (m_scrolledAway || m_newWhileAway) {
        m_scrolledAway = false;
        m_newWhileAway = 0;
        Q_EMIT scrolledAwayChanged(false);
        Q_EMIT newWhileAwayChanged(0);
    }
    placeJumpButton();
}

void MessageListView::setBackgroundImage(const QImage &image)
{
    m_background = image;
    viewport()->update();
}

void MessageListView::setBackgroundLayers(QList<PaintLayer> layers)
{
    m_layers = std::move(layers);
    // The three lists run in parallel by position and must keep the same length. Layers set here
    // get order 0 and an empty activity test, which counts as active.
    m_layerOrder = QList<int>(m_layers.size(), 0);
    m_layerActive = QList<std::function<bool()>>(m_layers.size());
    viewport()->update();
}

// Keeps layers sorted by order, with a newcomer after its equals: into orders 0, 0, 5 a layer of
// order 0 or 3 goes to position 2. Layers are painted from the front of the list, so a higher
// order covers a lower one.
void MessageListView::addBackgroundLayer(PaintLayer layer, int order, std::function<bool()> active)
{
    qsizetype at = 0;
    while (at < m_layerOrder.size() && m_layerOrder[at] <= order)
        ++at;
    m_layers.insert(at, std::move(layer));
    m_layerOrder.insert(at, order);
    m_layerActive.insert(at, std::move(active));
    viewport()->update();
}

bool MessageListView::anyLayerActive() const
{
    for (qsizetype i = 0; i < m_layers.size(); ++i)
        if (m_layers[i] && (!m_layerActive[i] || m_layerActive[i]()))
            return true;
    return false;
}

void MessageListView::paintEvent(QPaintEvent *event)
{
    // Raised before the layout below, so that layout and its scroll changes do not ask for new
    // repaints from within this one.
    m_painting = true;
    if (m_layoutPending)
        doItemsLayout();
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    p.setClipRect(event->rect());
    p.fillRect(area, chatBackgroundColour(m_delegate->context().theme, !m_background.isNull()));
    if (!m_background.isNull()) {
        // Fits the whole picture without cropping and centres it: 1600 by 900 in an 800 by 800
        // viewport becomes 800 by 450, with the background colour above and below.
        const QSize size = m_background.size().scaled(area.size(), Qt::KeepAspectRatio);
        const QRect target(QPoint(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2), size);
        p.setOpacity(0.25);
        p.drawImage(target, m_background);
        p.setOpacity(1);
    }
    for (qsizetype i = 0; i < m_layers.size(); ++i)
        if (m_layers[i] && (!m_layerActive[i] || m_layerActive[i]()))
            m_layers[i](p, area);
    // Only the rows under the area to paint.
    const QRect dirty = event->rect();
    const std::int64_t value = verticalScrollBar()->value();
    int first = m_index.rowAt(value + dirty.top());
    int last = m_index.rowAt(value + dirty.bottom());
    if (first < 0 && m_model.rowCount() > 0 && value + dirty.top() < 0)
        first = 0;
    // The area to paint reaches past the last row when the rows do not fill the viewport. If even
    // its top is past them, first stays negative and the loop draws nothing.
    if (last < 0 && first >= 0)
        last = m_model.rowCount() - 1;
    p.setClipRect(dirty);
    QStyleOptionViewItem option;
    option.initFrom(viewport());
    for (int row = first; row >= 0 && row <= last; ++row) {
        option.rect = visualRect(m_model.index(row));
        m_delegate->paint(&p, option, m_model.index(row));
    }
    m_painting = false;
}

void MessageListView::tapAt(const QPoint &viewportPos)
{
    const int row = rowAt(viewportPos);
    if (row < 0)
        return;
    const QPointF local = QPointF(viewportPos) - QPointF(visualRect(m_model.index(row)).topLeft());
    const RowPaint &paint = m_delegate->rowPaint(row);
    // Searched from the end so that, where areas overlap, the one added last takes the tap.
    // Positions are relative to the row: a tap at y 230 on a row whose top is at 200 is tested at
    // 30.
    for (auto it = paint.hits.crbegin(); it != paint.hits.crend(); ++it) {
        if (it->rect.contains(local)) {
            // The nick service's card maps a tap to its own buttons.
            if (const NickServiceCards *card = m_delegate->seams().nickServiceCards();
                it->kind == RowHitArea::Kind::nickServiceCard && card) {
                card->tap(m_model.messageAt(row), m_delegate->context().theme, it->rect.size(), local - it->rect.topLeft(), this);
                return;
            }
            handleHit(row, *it);
            return;
        }
    }
    if (!paint.bodyRect.contains(local))
        return;
    const MessageListSeams &seams = m_delegate->seams();
    if (paint.messageBody) {
        const MessageBody::Hit hit = paint.messageBody->hitTest(local - paint.bodyRect.topLeft());
        switch (hit.kind) {
        case MessageBody::Hit::Kind::Link:
            if (seams.openLink)
                seams.openLink(hit.address);
            break;
        case MessageBody::Hit::Kind::OpenConference:
            if (seams.openConferenceLink)
                seams.openConferenceLink(hit.address);
            break;
        case MessageBody::Hit::Kind::CopyLink:
            if (seams.copyLink)
                seams.copyLink(hit.address);
            break;
        case MessageBody::Hit::Kind::LivePart:
            // The live widget over the part takes its own clicks; a click
            // reaching the row lands on the placeholder, handed to the widget.
            if (QWidget *widget = m_liveWidgets.value(LiveKey{m_model.rowKeyAt(row), hit.part}).data()) {
                const QPoint at = widget->mapFrom(viewport(), viewportPos);
                // Press and release are both sent, as a button needs the pair for a click. The
                // position is converted to the widget's own coordinates first.
                QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(widget, &press);
                QCoreApplication::sendEvent(widget, &release);
            }
            break;
        case MessageBody::Hit::Kind::None:
            break;
        }
    } else if (paint.body) {
        const QString link = paint.body->linkAt(local - paint.bodyRect.topLeft());
        if (!link.isEmpty() && seams.openLink)
            seams.openLink(link);
    }
}

std::pair<int, int> MessageListView::visibleRowRange() const
{
    const int count = m_model.rowCount();
    // An empty list answers a last row below the first, so a loop over the range runs zero times;
    // callers must not use these numbers as rows.
    if (count == 0)
        return {-1, -2};
    const std::int64_t value = verticalScrollBar()->value();
    const int top = m_index.rowAt(value);
    const int bottom = m_index.rowAt(value + viewport()->height() - 1);
    return {top < 0 ? 0 : top, bottom < 0 ? count - 1 : bottom};
}

// Queued and merged, so widgets are created and moved after the current scroll or paint has
// finished, and once for several requests.
void MessageListView::scheduleLiveSync()
{
    if (m_liveSyncPending)
        return;
    m_liveSyncPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_liveSyncPending = false;
        syncLiveWidgets();
    }, Qt::QueuedConnection);
}

void MessageListView::syncLiveWidgets()
{
    const MessageListSeams &seams = m_delegate->seams();
    QHash<LiveKey, QPointer<QWidget>> kept;
    if (seams.createLivePartWidget && m_model.rowCount() > 0 && isVisible()) {
        const auto [first, last] = visibleRowRange();
        for (int row = first; row >= 0 && row <= last; ++row) {
            const RowPaint &paint = m_delegate->rowPaint(row);
            if (!paint.messageBody)
                continue;
            const QString key = m_model.rowKeyAt(row);
            const QPoint origin = visualRect(m_model.index(row)).topLeft();
            const QList<MessageBody::LivePart> &parts = paint.messageBody->liveParts();
            for (int i = 0; i < parts.size(); ++i) {
                const LiveKey liveKey{key, i};
                // Widgets still needed are taken out of the old map and put into kept. What
                // remains in the old map at the end belongs to parts no longer shown. With the
                // list hidden or the factory unset nothing is taken, so the whole old set is
                // removed.
                QPointer<QWidget> widget = m_liveWidgets.take(liveKey);
                if (!widget) {
                    QPointer<MessageListView> self(this);
                    // The callback holds the row's key instead of its number, because rows may
                    // have moved by the time the widget wants another height. The guarded pointer
                    // covers a widget that calls back after the list is gone.
                    widget = seams.createLivePartWidget(parts.at(i), m_delegate->context().theme, viewport(),
                                                        [self, key, i](qreal height) {
                        if (!self)
                            return;
                        for (int r = 0; r < self->m_model.rowCount(); ++r)
                            if (self->m_model.rowKeyAt(r) == key) {
                                self->m_delegate->setLivePartHeight(r, i, height);
                                break;
                            }
                    });
                    // A part without a widget is not kept, so the factory is asked again at the
                    // next sync while the row stays visible.
                    if (!widget)
                        continue;
                }
                // Adds up three origins: a part at (0, 40) in a body at (50, 20) of a row at y 300
                // lands at (50, 360) in the viewport.
                const QRect place = parts.at(i).rect.translated(paint.bodyRect.topLeft() + QPointF(origin)).toAlignedRect();
                if (widget->geometry() != place)
                    widget->setGeometry(place);
                if (!widget->isVisible())
                    widget->show();
                kept.insert(liveKey, widget);
            }
        }
    }
    // Rows that left the viewport take their widgets with them.
    for (const QPointer<QWidget> &gone : std::as_const(m_liveWidgets))
        if (gone)
            gone->deleteLater();
    m_liveWidgets = std::move(kept);
}

namespace {
MessageBarAction barActionOf(RowHitArea::Kind kind)
{
    switch (kind) {
    case RowHitArea::Kind::barReact: return MessageBarAction::reactMenu;
    case RowHitArea::Kind::barEdit: return MessageBarAction::edit;
    case RowHitArea::Kind::barPin: return MessageBarAction::pin;
    case RowHitArea::Kind::barMore: return MessageBarAction::more;
    case RowHitArea::Kind::threadSummary: return MessageBarAction::thread;
    case RowHitArea::Kind::sendPendingNow: return MessageBarAction::sendPendingNow;
    case RowHitArea::Kind::deletePending: return MessageBarAction::deletePending;
    // handleHit passes only bar kinds, so barReply is the one that ends here. A new bar kind needs
    // its own case above or it will act as a reply.
    default: return MessageBarAction::reply;
    }
}
} // namespace

void MessageListView::handleHit(int row, const RowHitArea &hit)
{
    // Message and key are copies because the callbacks below may change the model, after which the
    // row number could mean another message.
    const ChatMessage message = m_model.messageAt(row);
    const QString key = m_model.rowKeyAt(row);
    const MessageListSeams &seams = m_delegate->seams();
    switch (hit.kind) {
    case RowHitArea::Kind::nick:
    case RowHitArea::Kind::avatar:
        if (seams.showUserOptionsSheet)
            seams.showUserOptionsSheet(hit.value);
        break;
    case RowHitArea::Kind::reaction:
        if (seams.react)
            seams.react(message, hit.value);
        break;
    case RowHitArea::Kind::paletteEmoji:
        if (seams.react)
            seams.react(message, hit.value);
        m_delegate->setPaletteOpen(key, false);
        break;
    case RowHitArea::Kind::paletteToggle:
    case RowHitArea::Kind::addReaction:
        m_delegate->setPaletteOpen(key, !m_delegate->paletteOpen(key));
        break;
    case RowHitArea::Kind::pin:
        if (seams.localPins)
            seams.localPins->toggle(message);
        m_delegate->invalidateRow(row);
        break;
    case RowHitArea::Kind::copy:
        QGuiApplication::clipboard()->setText(message.message);
        if (seams.showSnack)
            seams.showSnack(QStringLiteral("Mensaje copiado al portapapeles"), 2000);
        break;
    case RowHitArea::Kind::replyContext:
        // A quoted message that the session cannot find opens no dialog. Replies are counted only
        // for one with an id; without it the dialog gets 0.
        if (seams.session)
            if (const std::optional<ChatMessage> quoted = seams.session->findMessage(message.channel, hit.value))
                showQuotedMessageDialog(*quoted, quoted->messageId ? seams.session->countReplies(*quoted) : 0, this);
        break;
    case RowHitArea::Kind::barReply:
    case RowHitArea::Kind::barReact:
    case RowHitArea::Kind::barEdit:
    case RowHitArea::Kind::barPin:
    case RowHitArea::Kind::barMore:
    case RowHitArea::Kind::threadSummary:
    case RowHitArea::Kind::sendPendingNow:
    case RowHitArea::Kind::deletePending:
        if (seams.rowActions) {
            const auto &own = m_delegate->context().ownNick;
            // Without a known own nick, no message counts as own. The comparison is
            // case-sensitive.
            seams.rowActions->barAction(barActionOf(hit.kind), message, own && message.nick == *own, QCursor::pos());
        }
        break;
    case RowHitArea::Kind::star:
        if (seams.favourites)
            seams.favourites->toggle(message);
        m_delegate->invalidateRow(row);
        break;
    case RowHitArea::Kind::nickServiceCard: // taken in tapAt
        break;
    }
    viewport()->update();
}

void MessageListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        tapAt(event->position().toPoint());
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void MessageListView::contextMenuEvent(QContextMenuEvent *event)
{
    const MessageListSeams &seams = m_delegate->seams();
    int row = -1;
    std::optional<QPoint> position;
    if (event->reason() == QContextMenuEvent::Mouse) {
        row = rowAt(event->pos());
        position = event->globalPos();
    } else {
        // A menu opened from the keyboard has no pointer position, so it goes to the current row
        // or, without one, to the row near the viewport's bottom edge. The position stays empty,
        // and the row actions must cope with that.
        row = currentIndex().isValid() ? currentIndex().row() : rowAt(QPoint(1, viewport()->height() - 2));
    }
    if (row < 0 || !seams.rowActions)
        return;
    const ChatMessage &m = m_model.messageAt(row);
    const auto &own = m_delegate->context().ownNick;
    seams.rowActions->contextMenu(m, own && m.nick == *own, position);
    event->accept();
}

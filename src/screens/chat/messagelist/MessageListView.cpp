#include "screens/chat/messagelist/MessageListView.h"

#include "rendering/RichTextDocument.h"
#include "screens/chat/messagelist/JumpToLatestButton.h"
#include "screens/chat/messagelist/MessageRowStyle.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>

MessageListView::MessageListView(SharedTicker *animationTicker, QWidget *parent)
    : QListView(parent), m_delegate(new MessageRowDelegate(m_model, this)),
      m_jump(new JumpToLatestButton(animationTicker, this))
{
    setModel(&m_model);
    setItemDelegate(m_delegate);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::SinglePass);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalScrollBar()->setSingleStep(24);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Mensajes"));

    m_jump->hide();
    m_jump->setOnTap([this] { jumpToLatest(); });

    connect(&m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { captureAnchor(); });
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { captureAnchor(); });
    connect(&m_model, &QAbstractItemModel::dataChanged, this, [this] { captureAnchor(); });
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        const int n = last - first + 1;
        if (m_anchor && m_anchor->row >= first)
            m_anchor->row += n;
        if (m_shown.row >= first)
            m_shown.row += n;
        if (first == m_model.rowCount() - n && m_scrolledAway && !(m_anchor && m_anchor->atBottom)) {
            m_newWhileAway += n;
            Q_EMIT newWhileAwayChanged(m_newWhileAway);
            placeJumpButton();
        }
    });
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        if (m_shown.row > last)
            m_shown.row -= last - first + 1;
        else if (m_shown.row >= first)
            m_shown.row = -1;
        if (!m_anchor)
            return;
        if (m_anchor->row > last)
            m_anchor->row -= last - first + 1;
        else if (m_anchor->row >= first)
            m_anchor->row = -1;
    });
    connect(m_delegate, &MessageRowDelegate::heightsAboutToChange, this, [this] { captureAnchor(); });
    connect(m_delegate, &MessageRowDelegate::allRowsChanged, this, [this] {
        captureAnchor();
        scheduleDelayedItemsLayout();
    });
    connect(m_delegate, &MessageRowDelegate::repaintNeeded, viewport(), qOverload<>(&QWidget::update));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        updateScrolledAway();
        if (value == 0 && !m_restoring && m_model.rowCount() > 0 && verticalScrollBar()->maximum() > 0)
            Q_EMIT olderHistoryRequested();
    });
}

MessageListView::~MessageListView() = default;

void MessageListView::setMessages(const QList<ChatMessage> &messages)
{
    m_model.setMessages(messages);
}

void MessageListView::openConversation(const QList<ChatMessage> &messages)
{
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
    m_delegate->setSeams(std::move(seams));
}

void MessageListView::setReduceMotion(bool on)
{
    m_reduceMotion = on;
    m_jump->setReduceMotion(on);
}

bool MessageListView::isAtBottom() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->value() >= bar->maximum() - kBottomSlack;
}

int MessageListView::rowAt(const QPoint &viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    return index.isValid() ? index.row() : -1;
}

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

void MessageListView::restoreAnchor()
{
    if (!m_anchor)
        return;
    const Anchor anchor = *m_anchor;
    m_anchor.reset();
    m_restoring = true;
    QScrollBar *bar = verticalScrollBar();
    if (anchor.atBottom) {
        bar->setValue(bar->maximum());
    } else if (!anchor.key.isEmpty()) {
        int row = anchor.row;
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

void MessageListView::measureAround()
{
    const int count = m_model.rowCount();
    if (count == 0)
        return;
    const int x = viewport()->width() / 2;
    int top = rowAt(QPoint(x, 0));
    int bottom = rowAt(QPoint(x, viewport()->height() - 1));
    if (top < 0)
        top = 0;
    if (bottom < 0)
        bottom = count - 1;
    int first = top, acc = 0;
    while (first > 0 && acc < MessageRowDelegate::kMeasureAhead)
        acc += visualRect(m_model.index(--first)).height();
    int last = bottom;
    acc = 0;
    while (last < count - 1 && acc < MessageRowDelegate::kMeasureAhead)
        acc += visualRect(m_model.index(++last)).height();
    m_delegate->measureRows(first, last);
}

void MessageListView::doItemsLayout()
{
    QListView::doItemsLayout();
    // Only after a real layout do row positions answer for the anchor.
    restoreAnchor();
    recordShown();
    measureAround();
    placeJumpButton();
}

void MessageListView::updateGeometries()
{
    QListView::updateGeometries();
    if (m_delegate)
        placeJumpButton();
}

void MessageListView::resizeEvent(QResizeEvent *event)
{
    captureAnchor();
    m_delegate->setRowWidth(viewport()->width() > 0 ? viewport()->width() : width());
    QListView::resizeEvent(event);
    m_delegate->setRowWidth(viewport()->width());
    placeJumpButton();
}

void MessageListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    if (!m_restoring && !m_anchor) {
        recordShown();
        measureAround();
    }
}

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
                verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            });
            m_scrollAnimation = animation;
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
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
    viewport()->update();
}

void MessageListView::paintEvent(QPaintEvent *event)
{
    m_delegate->refreshDay();
    {
        QPainter p(viewport());
        const QRect area = viewport()->rect();
        p.fillRect(area, chatBackgroundColour(m_delegate->context().theme, !m_background.isNull()));
        if (!m_background.isNull()) {
            const QSize size = m_background.size().scaled(area.size(), Qt::KeepAspectRatio);
            const QRect target(QPoint(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2), size);
            p.setOpacity(0.25);
            p.drawImage(target, m_background);
            p.setOpacity(1);
        }
        for (const PaintLayer &layer : m_layers)
            if (layer)
                layer(p, area);
    }
    QListView::paintEvent(event);
}

void MessageListView::tapAt(const QPoint &viewportPos)
{
    const int row = rowAt(viewportPos);
    if (row < 0)
        return;
    const QPointF local = QPointF(viewportPos) - QPointF(visualRect(m_model.index(row)).topLeft());
    const RowPaint &paint = m_delegate->rowPaint(row);
    for (auto it = paint.hits.crbegin(); it != paint.hits.crend(); ++it) {
        if (it->rect.contains(local)) {
            handleHit(row, *it);
            return;
        }
    }
    if (paint.body && paint.bodyRect.contains(local)) {
        const QString link = paint.body->linkAt(local - paint.bodyRect.topLeft());
        if (!link.isEmpty() && m_delegate->seams().openLink)
            m_delegate->seams().openLink(link);
    }
}

void MessageListView::handleHit(int row, const RowHitArea &hit)
{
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
        if (seams.togglePinnedLocally)
            seams.togglePinnedLocally(message);
        m_delegate->invalidateRow(row);
        break;
    case RowHitArea::Kind::copy:
        QGuiApplication::clipboard()->setText(message.message);
        if (seams.showSnack)
            seams.showSnack(QStringLiteral("Mensaje copiado al portapapeles"), 2000);
        break;
    case RowHitArea::Kind::star:
        if (seams.toggleFavorite)
            seams.toggleFavorite(message);
        m_delegate->invalidateRow(row);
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
    QListView::mouseReleaseEvent(event);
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
        row = currentIndex().isValid() ? currentIndex().row() : rowAt(QPoint(1, viewport()->height() - 2));
    }
    if (row < 0 || !seams.showMessageContextMenu)
        return;
    const ChatMessage &m = m_model.messageAt(row);
    const auto &own = m_delegate->context().ownNick;
    seams.showMessageContextMenu(m, own && m.nick == *own, position);
    event->accept();
}

#include "channels/TopicMarquee.h"

#include "core/ui/OnScreen.h"
#include "core/ui/ServerFrames.h"
#include "rendering/Graphemes.h"
#include "users/StyledNickLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QMoveEvent>
#include <QResizeEvent>

#include <cmath>
#include <QPointer>
#include <QTimer>

TopicMarquee::TopicMarquee(SharedTicker &ticker, std::function<bool()> reduceMotion, QWidget *parent)
    : QWidget(parent), m_ticker(ticker), m_reduceMotion(std::move(reduceMotion))
{
    setObjectName(QStringLiteral("topicMarquee"));
    setFont(marqueeFont(font()));
    setMinimumHeight(QFontMetrics(font()).height() + 4);
    // Minimised, covered or hidden: nothing moves.
    m_onScreen = new OnScreenWatch(*this);
    connect(m_onScreen, &OnScreenWatch::changed, this, &TopicMarquee::refresh);
    if (parent)
        parent->installEventFilter(this);
    measure();
}

TopicMarquee::~TopicMarquee() { setTicking(false); }

QFont TopicMarquee::marqueeFont(const QFont &base)
{
    QFont f = base;
    f.setFamilies({QStringLiteral("SF Pro Display"), QStringLiteral("SF Pro Text"), QStringLiteral("Helvetica Neue"),
                   // Noto ahead of the emoji faces: the first face found sets the
                   // spacing, and an emoji face's blanks are far too wide.
                   QStringLiteral("Arial Unicode MS"), QStringLiteral("Noto Sans"), QStringLiteral("Apple Color Emoji"),
                   QStringLiteral("Segoe UI Emoji"), QStringLiteral("Noto Color Emoji"), QStringLiteral("sans-serif")});
    f.setPointSize(13);
    f.setWeight(QFont::Medium);
    return f;
}

void TopicMarquee::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_elapsed = 0;
    m_row = QPixmap();
    // Until the new text is measured the previous width stands.
    measure();
}

void TopicMarquee::measure()
{
    // After the current frame, and only while the view is still there.
    const quint64 generation = ++m_measureGeneration;
    QPointer<TopicMarquee> self(this);
    QTimer::singleShot(0, this, [self, generation] {
        if (!self || generation != self->m_measureGeneration)
            return;
        // Emoji characters are pictures of our own, laid out as blanks:
        // never shaped with the colour font.
        self->m_line.reset();
        if (mayHoldEmoji(self->m_text))
            self->m_line = std::make_shared<const StyledNickLayout>(self->m_text, self->font(), 0xFFFFFFFF, QList<Argb>{}, 0);
        self->m_measured = self->m_line ? self->m_line->textWidth()
                                        : QFontMetricsF(self->font()).horizontalAdvance(self->m_text);
        ++self->m_measures;
        self->refresh();
    });
}

int TopicMarquee::emojiPictures() const { return m_line ? m_line->emojiPictures() : 0; }

bool TopicMarquee::overflows() const { return m_measured && width() < *m_measured; }

bool TopicMarquee::scrolls() const { return overflows() && !(m_reduceMotion && m_reduceMotion()); }

double TopicMarquee::scrollOffset() const
{
    if (!m_measured || !scrolls())
        return 0.0;
    return double(m_elapsed % loopMs) / double(loopMs) * (*m_measured + gap);
}

void TopicMarquee::refresh()
{
    // Hidden (another conversation, a covered header), nothing moves.
    setTicking(scrolls() && isVisible() && m_onScreen->onScreen());
    update();
}

void TopicMarquee::setTicking(bool on)
{
    if (on == isTicking())
        return;
    if (on) {
        m_token = m_ticker.addListener([this] { onTick(); }, this);
    } else {
        m_ticker.removeListener(m_token);
        m_token = 0;
    }
}

void TopicMarquee::onTick()
{
    if (!isVisible())
        return;
    m_elapsed += m_ticker.period();
    // A step that moves the row by less than a pixel leaves the screen as it is.
    if (shownOffset() != m_shownOffset && !showOnServer())
        update();
}

int TopicMarquee::serverFrames() const { return m_server ? m_server->framesShown() : 0; }

bool TopicMarquee::showOnServer()
{
    // Only over a kept, opaque backdrop: then a frame is two pictures the
    // server already holds, the row moved along its loop.
    if (m_backdrop.isNull() || !m_measured || !scrolls() || m_row.isNull() || m_backdrop.devicePixelRatio() != m_dpr)
        return false;
    if (!m_serverAsked) {
        m_serverAsked = true;
        m_server = ServerFrames::create(*this);
    }
    if (!m_server)
        return false;
    const qreal dpr = m_dpr;
    const int period = int(std::lround((*m_measured + 2 * padding + gap) * dpr));
    if (m_tile.isNull() || m_tileOf != m_row.cacheKey() || m_tile.width() != period) {
        // The same pixels the paint puts down: the row, then the gap up to the next copy.
        QImage tile(period, m_row.height(), QImage::Format_ARGB32_Premultiplied);
        tile.setDevicePixelRatio(dpr);
        tile.fill(Qt::transparent);
        QPainter p(&tile);
        p.drawPixmap(0, 0, m_row);
        p.end();
        m_tile = QPixmap::fromImage(std::move(tile));
        m_tileOf = m_row.cacheKey();
    }
    const int offset = shownOffset();
    const QList<ServerFrames::Layer> layers{
        {m_backdrop, {}, QPoint(0, 0), {}, false},
        {m_tile, {}, QPoint(0, 0), QRect(offset % period, 0, 1, 1), true},
    };
    if (!m_server->show(rect(), layers, dpr))
        return false;
    m_shownOffset = offset;
    return true;
}

int TopicMarquee::shownOffset() const
{
    // Asked at every tick: the ticker runs only while the row scrolls, so the
    // offset is taken straight from the elapsed time.
    if (!m_measured)
        return 0;
    const double offset = double(m_elapsed % loopMs) / double(loopMs) * (*m_measured + gap);
    return int(std::lround(offset * m_dpr));
}

bool TopicMarquee::eventFilter(QObject *watched, QEvent *event)
{
    // The parent's look changed under the marquee: take it again.
    if (watched == parentWidget()
        && (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange || event->type() == QEvent::Resize))
        dropBackdrop();
    return QWidget::eventFilter(watched, event);
}

void TopicMarquee::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    dropBackdrop();
}

void TopicMarquee::dropBackdrop()
{
    if (m_backdrop.isNull() && !testAttribute(Qt::WA_OpaquePaintEvent))
        return;
    m_backdrop = QPixmap();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
}

void TopicMarquee::takeBackdrop()
{
    m_backdropQueued = false;
    QWidget *parent = parentWidget();
    if (!parent || !isVisible() || !scrolls() || width() <= 0 || height() <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    QPixmap backdrop(size() * dpr);
    backdrop.setDevicePixelRatio(dpr);
    backdrop.fill(Qt::transparent);
    // The parent alone (its background and its own painting), at this place.
    parent->render(&backdrop, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    const QImage image = backdrop.toImage();
    for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1),
                                QPoint(image.width() - 1, image.height() - 1), QPoint(image.width() / 2, image.height() / 2)})
        if (qAlpha(image.pixel(corner)) != 255)
            return;   // see-through somewhere: the parent keeps painting beneath
    m_backdrop = backdrop;
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TopicMarquee::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (event->oldSize().height() != height())
        m_row = QPixmap();
    dropBackdrop();
    refresh();
}

void TopicMarquee::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void TopicMarquee::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    setTicking(false);
}

void TopicMarquee::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_row = QPixmap();
        measure();
    }
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        dropBackdrop();
}

const QPixmap &TopicMarquee::scrollingRow()
{
    const qreal dpr = devicePixelRatioF();
    const QSize size(int(std::ceil(*m_measured)) + 2 * padding, height());
    if (m_row.isNull() || m_row.devicePixelRatio() != dpr || m_row.deviceIndependentSize().toSize() != size) {
        // Shaping a topic with colour emoji decodes their glyph pictures: once
        // per text, not at every tick.
        m_row = QPixmap(size * dpr);
        m_row.setDevicePixelRatio(dpr);
        m_row.fill(Qt::transparent);
        QPainter p(&m_row);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::white);
        p.setFont(font());
        if (m_line)
            m_line->paint(p, QPointF(padding, (height() - m_line->size().height()) / 2));
        else
            p.drawText(QRectF(padding, 0, *m_measured, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }
    return m_row;
}

void TopicMarquee::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setClipRect(rect());
    if (!m_backdrop.isNull()) {
        p.drawPixmap(0, 0, m_backdrop);
        ++m_opaqueFrames;
    }
    p.setPen(Qt::white);
    if (!m_measured) {
        // Not measured yet: a small spinner.
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white, 2);
        p.setPen(pen);
        const QRectF r(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
        p.drawArc(r, 90 * 16, 270 * 16);
        return;
    }
    p.setFont(font());
    if (scrolls()) {
        // Whole device pixels: each copy is a plain blit.
        const qreal dpr = devicePixelRatioF();
        m_dpr = dpr;
        m_shownOffset = shownOffset();
        const double x = -m_shownOffset / dpr;
        const double copy = std::round((*m_measured + 2 * padding + gap) * dpr) / dpr;
        const QPixmap &row = scrollingRow();
        if (m_backdrop.isNull() && !m_backdropQueued) {
            // Taken after this frame, outside any paint.
            m_backdropQueued = true;
            QPointer<TopicMarquee> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->takeBackdrop();
            });
        }
        p.drawPixmap(QPointF(x, 0), row);
        p.drawPixmap(QPointF(x + copy, 0), row);
        return;
    }
    const QRect inner = rect().adjusted(padding, 0, -padding, 0);
    if (m_line && !overflows()) {
        m_line->paint(p, QPointF(inner.left() + (inner.width() - m_line->textWidth()) / 2,
                                 (height() - m_line->size().height()) / 2));
        return;
    }
    const QString shown = overflows() ? QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, inner.width()) : m_text;
    p.drawText(inner, Qt::AlignCenter, shown);
}

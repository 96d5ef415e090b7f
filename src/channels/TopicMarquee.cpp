#include "channels/TopicMarquee.h"

#include <QFontMetricsF>
#include <QPainter>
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
        self->m_measured = QFontMetricsF(self->font()).horizontalAdvance(self->m_text);
        ++self->m_measures;
        self->refresh();
    });
}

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
    setTicking(scrolls() && isVisible());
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
    update();
}

void TopicMarquee::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (event->oldSize().height() != height())
        m_row = QPixmap();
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
    if (event->type() == QEvent::FontChange)
        m_row = QPixmap();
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
        p.drawText(QRectF(padding, 0, *m_measured, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }
    return m_row;
}

void TopicMarquee::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    p.setPen(Qt::white);
    if (!m_measured) {
        // Not measured yet: a small spinner.
        QPen pen(Qt::white, 2);
        p.setPen(pen);
        const QRectF r(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
        p.drawArc(r, 90 * 16, 270 * 16);
        return;
    }
    p.setFont(font());
    if (scrolls()) {
        const double x = -scrollOffset();
        const double copy = *m_measured + 2 * padding;
        const QPixmap &row = scrollingRow();
        p.drawPixmap(QPointF(x, 0), row);
        p.drawPixmap(QPointF(x + copy + gap, 0), row);
        return;
    }
    const QRect inner = rect().adjusted(padding, 0, -padding, 0);
    const QString shown = overflows() ? QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, inner.width()) : m_text;
    p.drawText(inner, Qt::AlignCenter, shown);
}

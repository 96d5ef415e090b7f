#include "channels/TopicMarquee.h"

#include <QFontMetricsF>
#include <QPainter>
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
    setTicking(scrolls());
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
    refresh();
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
        const QRectF first(x, 0, copy, height());
        p.drawText(first.adjusted(padding, 0, -padding, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
        const QRectF second(x + copy + gap, 0, copy, height());
        p.drawText(second.adjusted(padding, 0, -padding, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
        return;
    }
    const QRect inner = rect().adjusted(padding, 0, -padding, 0);
    const QString shown = overflows() ? QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, inner.width()) : m_text;
    p.drawText(inner, Qt::AlignCenter, shown);
}

/*
 * Paints a round button whose glow, height and opacity pulse, with an optional count badge.
 * Showing, hiding, on-screen changes and the reduced-motion setting all lead to updateTicking(),
 * which alone adds the listener on the shared ticker. Each tick moves the phase on and asks for a
 * repaint; paintEvent() turns the phase into values through pulseAt(). m_token holds a value
 * exactly while the button counts itself as subscribed.
 */
#include "screens/chat/messagelist/JumpToLatestButton.h"

#include "core/ui/OnScreen.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

JumpToLatestButton::JumpToLatestButton(SharedTicker *ticker, QWidget *parent) : QWidget(parent), m_ticker(ticker)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Ir a los mensajes más recientes"));
    resize(sizeHint());
    // Minimised or covered, the pulse waits.
    m_onScreen = new OnScreenWatch(*this);
    connect(m_onScreen, &OnScreenWatch::changed, this, &JumpToLatestButton::updateTicking);
}

// The listener captures `this`, so it must go before the button does. The ticker may have died
// first, in which case the QPointer is null.
JumpToLatestButton::~JumpToLatestButton()
{
    if (m_ticker && m_token)
        m_ticker->removeListener(*m_token);
}

void JumpToLatestButton::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    update();
}

void JumpToLatestButton::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

void JumpToLatestButton::setReduceMotion(bool on)
{
    m_reduceMotion = on;
    // This can stop the ticks, so the still frame needs its own update() afterwards.
    updateTicking();
    update();
}

void JumpToLatestButton::updateTicking()
{
    const bool want = isVisible() && !m_reduceMotion && m_ticker && m_onScreen->onScreen();
    // Comparing the wish with the token makes repeated calls harmless: one listener at most,
    // removed once.
    if (want == m_token.has_value())
        return;
    if (want) {
        m_token = m_ticker->addListener([this] { onTick(); }, this);
    } else {
        if (m_ticker)
            m_ticker->removeListener(*m_token);
        // Cleared even when the ticker is gone; otherwise isTicking() would stay true.
        m_token.reset();
    }
}

void JumpToLatestButton::onTick()
{
    if (!m_ticker)
        return;
    // The remainder is carried over the wrap: with a period of 16, phase 990 goes to 6, not 0, so
    // the rhythm does not drift.
    m_phaseMs = int((m_phaseMs + m_ticker->period()) % 1000);
    update();
}

void JumpToLatestButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTicking();
}

void JumpToLatestButton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTicking();
}

// Halfway, at 500 ms, the symmetric curve gives e = 0.5: opacity 0.7, glow about 0.94 and offset
// -4, the highest point. Glow and offset end a cycle where they began; opacity climbs from 0.4 to
// 1 and starts over.
JumpToLatestButton::Pulse JumpToLatestButton::pulseAt(int phaseMs, bool reduceMotion)
{
    if (reduceMotion)
        return {0.7, 0.7, 0};
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    const double e = curve.valueForProgress(std::clamp(phaseMs / 1000.0, 0.0, 1.0));
    Pulse p;
    p.opacity = 0.4 + 0.6 * e;
    p.glow = e <= 0.45 ? 0.35 + (1.0 - 0.35) * (e / 0.45) : 1.0 - (1.0 - 0.35) * ((e - 0.45) / 0.55);
    p.offset = e <= 0.5 ? -4 * (e / 0.5) : -4 * (1 - (e - 0.5) / 0.5);
    return p;
}

QString JumpToLatestButton::countText(int count)
{
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

void JumpToLatestButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Pulse pulse = pulseAt(m_phaseMs, m_reduceMotion);
    // 44 px across in a 68 px widget. The spare room is for the lift, the glow and the badge: at
    // offset -4 the badge's halo just touches the top edge.
    const QRectF circle(8, 8 + pulse.offset + 4, kSize - 8, kSize - 8);
    // Glow and drop shadow as soft rings.
    for (int i = 3; i >= 1; --i) {
        QColor glow = m_colour;
        glow.setAlphaF(float(0.7 * pulse.glow * 0.18 * (4 - i)));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(circle.adjusted(-i * 2, -i * 2, i * 2, i * 2));
    }
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(circle.translated(0, 2));
    p.setBrush(m_colour);
    p.setPen(QPen(QColor(255, 255, 255, 61), 1.5));
    p.drawEllipse(circle);

    // Fades only the white disc, its glow and the arrow. The coloured circle is already drawn, and
    // opacity returns to 1 before the badge.
    p.setOpacity(pulse.opacity);
    const QRectF disc(circle.center().x() - 20 * circle.width() / 44, circle.center().y() - 20 * circle.width() / 44,
                      40 * circle.width() / 44, 40 * circle.width() / 44);
    QColor whiteGlow(255, 255, 255);
    whiteGlow.setAlphaF(float(0.9 * pulse.glow * 0.3));
    p.setPen(Qt::NoPen);
    p.setBrush(whiteGlow);
    p.drawEllipse(disc.adjusted(-3, -3, 3, 3));
    p.setBrush(Qt::white);
    p.drawEllipse(disc);
    // The downward arrow.
    QPen arrow(QColor(0, 0, 0, 222), 3);
    arrow.setCapStyle(Qt::RoundCap);
    arrow.setJoinStyle(Qt::RoundJoin);
    p.setPen(arrow);
    const QPointF c = disc.center();
    const qreal u = disc.width() / 4;
    p.drawLine(QPointF(c.x(), c.y() - u), QPointF(c.x(), c.y() + u));
    p.drawPolyline(QPolygonF({QPointF(c.x() - u * 0.8, c.y() + u * 0.2), QPointF(c.x(), c.y() + u),
                              QPointF(c.x() + u * 0.8, c.y() + u * 0.2)}));
    p.setOpacity(1);

    if (m_count > 0) {
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::ExtraBold);
        p.setFont(f);
        const QString t = countText(m_count);
        // At least 22 px wide: text of 8 px still gets 22, text of 20 px gets 30. The right edge
        // is fixed, so a longer count grows to the left.
        const qreal w = std::max<qreal>(22, QFontMetricsF(f).horizontalAdvance(t) + 10);
        const QRectF badge(circle.right() - w + 6, circle.top() - 6, w, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(244, 67, 54, 70));
        p.drawRoundedRect(badge.adjusted(-2, -2, 2, 2), 12, 12);
        p.setBrush(QColor(0xE5, 0x39, 0x35));
        p.setPen(QPen(Qt::white, 1.5));
        p.drawRoundedRect(badge, 12, 12);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, t);
    }
}

void JumpToLatestButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the widget cancels the tap. The whole square counts, not just the circle.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

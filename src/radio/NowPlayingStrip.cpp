/*
 * Paints the strip with its badge, icon and one line of text, and scrolls that line when it is too
 * wide. New inputs rebuild the text, then updateTicker() compares its width with the free space
 * and joins or leaves the shared ticker. Each tick advances the offset and repaints only the
 * line's area, where the painter shifts a prepared pixmap. Size, visibility and motion changes go
 * through the same updateTicker() decision.
 */
#include "radio/NowPlayingStrip.h"

#include "core/SharedTicker.h"
#include "core/ui/OnScreen.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace {
constexpr int kMargin = 6;
constexpr int kIconGap = 5;
constexpr int kIcon = 14;
// The loading ring's 14 px plus 8 px of margin; the painter places the ring by the same number.
constexpr int kRightLoading = 14 + 8;
constexpr int kRightIdle = 8;

QFont badgeFont()
{
    QFont f;
    f.setPixelSize(8);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return f;
}

// A missing value reads differently from an empty text in the content key.
QString nullable(const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); }
} // namespace

NowPlayingStrip::NowPlayingStrip(SharedTicker &ticker, QWidget *parent) : QWidget(parent), m_ticker(ticker)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Needed here because setInputs() returns early when the first inputs equal the defaults.
    m_text = text(m_inputs);
    // Minimised or covered, the line holds still.
    m_onScreen = new OnScreenWatch(*this);
    connect(m_onScreen, &OnScreenWatch::changed, this, &NowPlayingStrip::updateTicker);
}

// The listener captures this object, so it must be gone before the members are.
NowPlayingStrip::~NowPlayingStrip() { unsubscribe(); }

// A DJ name that is not blank is enough, even if the status says otherwise; a blank one leaves the
// decision to the status.
bool NowPlayingStrip::isLive(const Inputs &in)
{
    if (in.liveDj && !in.liveDj->trimmed().isEmpty())
        return true;
    return in.status && in.status->isLive;
}

QString NowPlayingStrip::text(const Inputs &in)
{
    QString name = in.stationName.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Ondina Radio");
    // A start under way says so before anything else.
    if (in.connecting)
        return name + QStringLiteral(" — conectando…");
    // The status text wins over the separate song title. With a song A and a request the line ends
    // "♪ A   ·   Petición", and the offline and loading notes appear only when there is neither.
    std::optional<QString> song;
    if (in.status && !in.status->display.trimmed().isEmpty())
        song = in.status->display.trimmed();
    else if (in.currentSong && !in.currentSong->trimmed().isEmpty())
        song = in.currentSong->trimmed();
    QStringList parts;
    if (song)
        parts << QStringLiteral("♪ ") + *song;
    if (in.status && in.status->isRequest)
        parts << QStringLiteral("Petición");
    if (!parts.isEmpty())
        return name + QStringLiteral(" · ") + parts.join(QStringLiteral("   ·   "));
    if (in.offline)
        return name + QStringLiteral(" — sin conexión");
    if (in.loading)
        return name + QStringLiteral(" — cargando estado…");
    return name + QStringLiteral(" — En directo");
}

QFont NowPlayingStrip::lineFont() const
{
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    return f;
}

// Must match the badge and icon positions in paintEvent(): a badge text 40 px wide gives 6 + 40 +
// 10 + 5 + 14 + 5 = 80.
int NowPlayingStrip::textLeft() const
{
    const QFontMetrics bm(badgeFont());
    const QString badge = isLive(m_inputs) ? QStringLiteral("EN VIVO") : QStringLiteral("AUTO DJ");
    return kMargin + bm.horizontalAdvance(badge) + 10 + kIconGap + kIcon + kIconGap;
}

// At a width of 300 with the text starting at 80, 212 px are free, or 198 with the loading ring.
int NowPlayingStrip::freeWidth() const
{
    return std::max(0, width() - textLeft() - (m_inputs.loading ? kRightLoading : kRightIdle));
}

void NowPlayingStrip::setInputs(const Inputs &inputs)
{
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    const QString key = QStringLiteral("%1_%2_%3")
                            .arg(inputs.status ? QString::number(inputs.status->fetchedAt) : QStringLiteral("null"),
                                 nullable(inputs.liveDj), nullable(inputs.currentSong));
    // Only a new fetch time, DJ or song restarts the scroll; a change of the loading or offline
    // flag alone keeps the position.
    if (key != m_contentKey) {
        m_contentKey = key;
        m_scrollOffset = 0;
        m_cycleLength = 0;
    }
    m_text = text(inputs);
    // Dropped explicitly, as a new text of the same width would pass the size test in
    // scrollingLine().
    m_line = QPixmap();
    updateTicker();
    update();
}

void NowPlayingStrip::setReduceMotion(bool on)
{
    if (on == m_reduceMotion)
        return;
    m_reduceMotion = on;
    updateTicker();
    update();
}

void NowPlayingStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateTicker();
}

void NowPlayingStrip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTicker();
}

void NowPlayingStrip::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTicker();
}

QRect NowPlayingStrip::lineArea() const { return QRect(textLeft(), 0, freeWidth(), height()); }

const QPixmap &NowPlayingStrip::scrollingLine()
{
    const qreal dpr = devicePixelRatioF();
    const QFont font = lineFont();
    const QFontMetricsF fm(font);
    const QSize size(int(std::ceil(fm.horizontalAdvance(m_text))) + 2, height());
    // Moving to a screen with another pixel ratio also forces a redraw, so the text stays sharp.
    if (m_line.isNull() || m_line.devicePixelRatio() != dpr || m_line.deviceIndependentSize().toSize() != size) {
        // The pixmap is sized in device pixels: 200 by 24 at a ratio of 2 takes 400 by 48.
        m_line = QPixmap(size * dpr);
        m_line.setDevicePixelRatio(dpr);
        m_line.fill(Qt::transparent);
        QPainter p(&m_line);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::white);
        p.setFont(font);
        // This is the baseline: with height 24, ascent 12 and descent 4 it lies at 16, leaving 4
        // px above and below the text.
        p.drawText(QPointF(0, (height() + fm.ascent() - fm.descent()) / 2.0), m_text);
    }
    return m_line;
}

void NowPlayingStrip::updateTicker()
{
    const double w = QFontMetricsF(lineFont()).horizontalAdvance(m_text);
    // A 300 px text in 212 px gives a cycle of 120: its end comes into view at 88 and the line
    // runs 32 px further before it starts over.
    const double overflow = w - freeWidth() + 32;
    // Only a line that does not fit moves, and only while it can be seen; one
    // that fits costs no ticks.
    if (w > freeWidth() && !m_reduceMotion && isVisible() && m_onScreen->onScreen()) {
        // Compared before the cycle length and the subscription change below.
        const bool changed = !m_scrolling || m_cycleLength != overflow;
        m_cycleLength = overflow;
        // A wider strip shortens the cycle and can leave the old offset beyond its end.
        if (m_scrollOffset > m_cycleLength)
            m_scrollOffset = 0;
        subscribe();
        if (changed)
            update();
        return;
    }
    const bool was = m_scrolling;
    unsubscribe();
    // The offset is not reset, so a line hidden and shown again goes on from where it stopped.
    m_cycleLength = 0;
    if (was)
        update();
}

void NowPlayingStrip::subscribe()
{
    // updateTicker() runs on every resize, and this keeps it to one listener and one token.
    if (m_scrolling)
        return;
    m_scrolling = true;
    m_token = m_ticker.addListener([this] { onTick(); }, this);
}

void NowPlayingStrip::unsubscribe()
{
    if (!m_scrolling)
        return;
    m_scrolling = false;
    m_ticker.removeListener(m_token);
}

void NowPlayingStrip::onTick()
{
    m_scrollOffset += double(m_ticker.period()) * kPixelsPerSecond / 1000.0;
    // Subtracting keeps the remainder: 121 in a cycle of 120 becomes 1. A zero cycle must be
    // excluded, or the loop would not end.
    while (m_cycleLength > 0 && m_scrollOffset >= m_cycleLength)
        m_scrollOffset -= m_cycleLength;
    // The badge and the icon stay where they are.
    update(lineArea());
}

void NowPlayingStrip::paintEvent(QPaintEvent *event)
{
    ++m_paints;
    QPainter p(this);
    p.setClipRegion(event->region());
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, QColor(0, 0, 0));
    g.setColorAt(0.5, QColor(0x1A, 0x1A, 0x1A));
    g.setColorAt(1, QColor(0x2B, 0x2B, 0x2B));
    p.fillRect(rect(), g);

    const bool live = isLive(m_inputs);
    p.setPen(Qt::white);
    // A tick repaints only the line: the badge and the (colour) icon are not shaped again.
    if (event->rect().left() < textLeft()) {
        const QString badge = live ? QStringLiteral("EN VIVO") : QStringLiteral("AUTO DJ");
        const QFont bf = badgeFont();
        const QFontMetrics bm(bf);
        const QRect badgeRect(kMargin, (height() - (bm.height() + 4)) / 2, bm.horizontalAdvance(badge) + 10, bm.height() + 4);
        QPainterPath path;
        path.addRoundedRect(badgeRect, 3, 3);
        p.fillPath(path, live ? QColor(229, 57, 53, 230) : QColor(255, 255, 255, 46));
        p.setFont(bf);
        p.drawText(badgeRect, Qt::AlignCenter, badge);

        QFont icon = font();
        icon.setPixelSize(kIcon);
        p.setFont(icon);
        // QRect::right() is the last pixel inside the rectangle, hence the + 1.
        const QRect iconRect(badgeRect.right() + 1 + kIconGap, 0, kIcon + 2, height());
        p.drawText(iconRect, Qt::AlignCenter, live ? QStringLiteral("🎧") : QStringLiteral("♪"));
    }

    const int left = textLeft();
    const QRect area(left, 0, freeWidth(), height());
    p.setFont(lineFont());
    const QFontMetricsF fm(lineFont());
    if (m_scrolling && fm.horizontalAdvance(m_text) > area.width()) {
        p.save();
        // Intersecting keeps the clip to the event's region while stopping the shifted text from
        // running over the badge or the ring.
        p.setClipRect(area, Qt::IntersectClip);
        p.drawPixmap(QPointF(area.left() - m_scrollOffset, 0), scrollingLine());
        p.restore();
    } else {
        // Text that fits comes back unchanged; with reduced motion a long line ends in an ellipsis
        // instead.
        const QString shown = QFontMetrics(lineFont()).elidedText(m_text, Qt::ElideRight, area.width());
        p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

    if (m_inputs.loading) {
        QPen pen(QColor(255, 255, 255, 138), 2);
        p.setPen(pen);
        const QRect ring(width() - kRightLoading, (height() - 14) / 2, 14, 14);
        // Angles are in sixteenths of a degree, counter-clockwise from the top, so the upper right
        // quarter stays open. The 1 px inset keeps the 2 px stroke inside the square.
        p.drawArc(ring.adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
    }
}

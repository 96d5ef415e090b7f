/*
 * Paints a countdown dial for one channel and a pulsing unread pill, and finds a motion setting by
 * walking up from a widget. The countdown is worked out from the clock on every paint: the overlay
 * and the list layer store no remaining time, they just request a repaint each second. The badge
 * turns a phase advanced by the shared ticker into a strength, rounds that to a level and blits
 * two cached pixmaps. That cache is static, so badges with the same look share their pictures. The
 * destructors release timers and the ticker listener.
 */
#include "screens/chat/sidebar/SidebarViews.h"

#include "core/Clock.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "screens/chat/messagelist/SmallViews.h"
#include "settings/SmallPreferences.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

// ---- countdown -------------------------------------------------------------------------------

int minutesLeftInCycle(qint64 nowMs)
{
    const qint64 minute = nowMs / 60000;
    // The cycle restarts at minute 53 of the UTC hour, because 7 is added before the modulo. The
    // result runs from 60 down to 1 and is never 0: minute 53 gives 60 - 0 = 60, minute 0 gives 60
    // - 7 = 53, minute 52 gives 60 - 59 = 1.
    return int(60 - ((minute + 7) % 60));
}

int secondsLeftInMinute(qint64 nowMs)
{
    const qint64 second = nowMs / 1000;
    // The outer modulo turns 60 into 0, which keeps the result within two digits: second 0 gives
    // 0, second 15 gives 45, second 59 gives 1.
    return int((60 - second % 60) % 60);
}

HourlyCountdownTexts hourlyCountdownTexts(qint64 nowMs)
{
    return {QString::number(minutesLeftInCycle(nowMs)), QStringLiteral("MINUTOS RESTANTES"),
            QStringLiteral("00:") + QStringLiteral("%1").arg(secondsLeftInMinute(nowMs), 2, 10, QLatin1Char('0'))};
}

bool showsHourlyCountdown(const QString &conversation) { return conversation.toLower() == QStringLiteral("#idle"); }

void paintHourlyCountdown(QPainter &p, const QRectF &area, bool lightTheme, qint64 nowMs)
{
    const QColor colour = lightTheme ? QColor(0x1B, 0x1B, 0x1B) : QColor(Qt::white);
    const int m = minutesLeftInCycle(nowMs);
    p.save();
    p.translate(area.topLeft());
    // The fraction grows as the minutes run out and never reaches 0: m = 60 gives 1/60, m = 15
    // gives about 0.77, m = 1 gives 1.0.
    paintCountdownClock(p, area.size(), colour, 1.0 - (m - 1) / 60.0);
    const HourlyCountdownTexts t = hourlyCountdownTexts(nowMs);
    // These alphas multiply with the opacity the caller set on the painter: 0.26 under an opacity
    // of 0.55 shows at about 0.14.
    auto faded = [&](double a) {
        QColor c = colour;
        c.setAlphaF(a);
        return c;
    };
    QFont big;
    big.setPixelSize(132);
    big.setWeight(QFont::Thin);
    QFont caption;
    caption.setPixelSize(12);
    caption.setWeight(QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    QFont secs;
    secs.setPixelSize(26);
    secs.setWeight(QFont::Light);
    const qreal h1 = 132, h2 = QFontMetricsF(caption).height(), h3 = 26;
    const qreal total = h1 + 4 + h2 + 10 + h3;
    // Centres the three texts as one block. If the area is lower than the block, y starts negative
    // and the text spills equally above and below.
    qreal y = (area.height() - total) / 2;
    const qreal w = area.width();
    p.setFont(big);
    p.setPen(faded(0.26));
    p.drawText(QRectF(0, y, w, h1), Qt::AlignCenter, t.minutes);
    y += h1 + 4;
    p.setFont(caption);
    p.setPen(faded(0.22));
    p.drawText(QRectF(0, y, w, h2), Qt::AlignCenter, t.caption);
    y += h2 + 10;
    p.setFont(secs);
    p.setPen(faded(0.18));
    p.drawText(QRectF(0, y, w, h3), Qt::AlignCenter, t.seconds);
    p.restore();
}

HourlyCountdownOverlay::HourlyCountdownOverlay(Clock &clock, bool lightTheme, double opacity, QWidget *parent)
    : QWidget(parent), m_clock(clock), m_light(lightTheme), m_opacity(opacity), m_timer(clock.createTimer(this))
{
    setObjectName(QStringLiteral("hourlyCountdownOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(m_timer.get(), &ClockTimer::timeout, this, [this] { update(); });
    m_timer->start(1000);
}

// The header only forward-declares ClockTimer, so the destructor has to be defined here, where the
// type is complete. The timer goes before the QWidget base deletes its children.
HourlyCountdownOverlay::~HourlyCountdownOverlay() { m_timer.reset(); }

HourlyCountdownTexts HourlyCountdownOverlay::texts() const { return hourlyCountdownTexts(m_clock.nowMs()); }

void HourlyCountdownOverlay::setLightTheme(bool light)
{
    m_light = light;
    update();
}

void HourlyCountdownOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    paintHourlyCountdown(p, QRectF(rect()), m_light, m_clock.nowMs());
}

HourlyCountdownLayer::HourlyCountdownLayer(MessageListView &list, Clock &clock, std::function<QString()> conversation,
                                           std::function<bool()> lightTheme)
    : QObject(&list), m_timer(clock.createTimer(this)), m_conversation(conversation)
{
    // The closure copies the callbacks but holds the clock by reference and does not capture this,
    // so the clock must outlive the list's painting. Channel and theme are asked again on each
    // paint, so a change of either needs a repaint and nothing more.
    list.addBackgroundLayer([&clock, conversation, lightTheme](QPainter &p, const QRect &area) {
        if (!showsHourlyCountdown(conversation()))
            return;
        p.save();
        p.setOpacity(HourlyCountdownOverlay::chatAreaOpacity);
        paintHourlyCountdown(p, QRectF(area), lightTheme(), clock.nowMs());
        p.restore();
    }, 10, [conversation] { return showsHourlyCountdown(conversation()); });
    // The guarded pointer turns a late tick into a no-op once the list is gone.
    QPointer<MessageListView> view(&list);
    connect(m_timer.get(), &ClockTimer::timeout, this, [view] {
        if (view)
            view->viewport()->update();
    });
    // Starts the tick at once when the list already shows the channel; later switches depend on
    // the owner calling this method.
    conversationChanged();
}

bool HourlyCountdownLayer::isTicking() const { return m_timer->isActive(); }

void HourlyCountdownLayer::conversationChanged()
{
    // The clock ticks only in its channel: elsewhere a second passes unnoticed.
    const bool shown = showsHourlyCountdown(m_conversation());
    if (shown && !m_timer->isActive())
        m_timer->start(1000);
    else if (!shown && m_timer->isActive())
        m_timer->stop();
}

HourlyCountdownLayer::~HourlyCountdownLayer() { m_timer.reset(); }

// ---- unread badge ----------------------------------------------------------------------------

QString unreadBadgeText(int count) { return count >= 100 ? QStringLiteral("99+") : QString::number(count); }

double unreadPulseStrength(int phaseMs, bool reducedMotion)
{
    // The midpoint of the 0.5 to 1.0 range that the pulse covers.
    if (reducedMotion)
        return 0.75;
    const double p = (phaseMs % PulsingUnreadBadge::pulseMs) / double(PulsingUnreadBadge::pulseMs);
    // Folds the phase into a rise and a fall, so the pulse ends where it began and loops without a
    // jump. Phase 0 gives q = 0 and strength 0.5; 500 gives p = 0.25, q = 0.5 and 0.75; 1000 gives
    // q = 1 and 1.0.
    const double q = p < 0.5 ? 2 * p : 2 * (1 - p);
    static const QEasingCurve ease = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return 0.5 + 0.5 * ease.valueForProgress(q);
}

namespace {
QFont badgeFont()
{
    QFont f;
    f.setPixelSize(10);
    f.setBold(true);
    return f;
}
} // namespace

QSizeF unreadBadgeSize(int count)
{
    const QFontMetricsF fm(badgeFont());
    // Leaves 6 px on each side of the centred text, with a floor of 20: an advance of 6 gives 18
    // and is raised to 20, an advance of 20 gives 32.
    const qreal w = std::max<qreal>(20, fm.horizontalAdvance(unreadBadgeText(count)) + 12);
    return {w, 18};
}

namespace {
// Margin around the pill inside a frame picture. The widest glow ring reaches 3 px sideways and 4
// px down, so a wider ring needs a larger margin here or its edge is cut off.
constexpr int glowReach = 4;

// A badge picture's look: pulse steps repaint dozens of these a second.
struct BadgeKey {
    int count;   // 0: the pill alone
    int width, height;
    QRgb colour;
    qreal dpr;
    bool operator==(const BadgeKey &) const = default;
};
size_t qHash(const BadgeKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.count, k.width, k.height, k.colour, k.dpr);
}

// On a hit the draw callback is not run, so everything it depends on must be part of the key;
// otherwise a badge gets a picture made for another look.
QPixmap cachedBadgePicture(const BadgeKey &key, const std::function<void(QPainter &)> &draw, const QSizeF &size)
{
    static QHash<BadgeKey, QPixmap> pictures;   // UI thread only; a handful of counts, sizes and colours
    if (const auto it = pictures.constFind(key); it != pictures.constEnd())
        return *it;
    // Tested before inserting, so the hash holds at most 1025 pictures and then starts again from
    // empty.
    if (pictures.size() > 1024)
        pictures.clear();
    QPixmap pix((size * key.dpr).toSize());
    // Set before the painter opens, so the callback draws in logical pixels: a 28x26 frame at
    // ratio 2 is a 56x52 pixmap.
    pix.setDevicePixelRatio(key.dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // Painting ends before the pixmap is copied, since Qt deep-copies a pixmap that is still being
    // painted on.
    p.end();
    pictures.insert(key, pix);
    return pix;
}

// The pill and its glow at one pulse level, drawn once per size, colour and
// level: a pulse step blits a finished frame and blends nothing itself.
QPixmap pillFrame(const QSizeF &size, const QColor &accent, qreal dpr, int level)
{
    const QSizeF full = size + QSizeF(2 * glowReach, 2 * glowReach);
    // Frames take negative counts, level 0 as -1 and level 64 as -65, so they cannot collide with
    // count pictures, whose counts start at 1. Sizes are stored in 64ths of a pixel to keep
    // fractional widths apart: 23.5 becomes 1504.
    const BadgeKey key{-1 - level, int(size.width() * 64), int(size.height() * 64), accent.rgba(), dpr};
    return cachedBadgePicture(key, [&](QPainter &p) {
        p.setOpacity(double(level) / unreadPulseLevels);
        p.setPen(Qt::NoPen);
        const QRectF pill(QPointF(glowReach, glowReach), size);
        QColor glow = accent;
        glow.setAlphaF(0.5 * 0.35);
        // The rings overlap, so the glow is densest next to the pill and thins outwards. Each is
        // moved down by 1 px.
        for (int i = 3; i >= 1; --i) {
            p.setBrush(glow);
            p.drawRoundedRect(pill.adjusted(-i, -i + 1, i, i + 1), 10 + i, 10 + i);
        }
        p.setBrush(accent);
        p.drawRoundedRect(pill, 10, 10);
    }, full);
}

// The count, shaped once: the text does not pulse.
QPixmap countPicture(const QSizeF &size, int count, const QColor &text, qreal dpr)
{
    const BadgeKey key{count, int(size.width() * 64), int(size.height() * 64), text.rgba(), dpr};   // count >= 1
    return cachedBadgePicture(key, [&](QPainter &p) {
        p.setFont(badgeFont());
        p.setPen(text);
        p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, unreadBadgeText(count));
    }, size);
}
} // namespace

int unreadPulseLevel(double strength)
{
    // 0.5 gives level 32, 0.75 gives 48 and 1.0 gives 64, so a running pulse uses 33 frames per
    // look. The clamp bounds strengths outside 0 to 1.
    return std::clamp(int(std::lround(strength * unreadPulseLevels)), 0, unreadPulseLevels);
}

UnreadBadgePictures unreadBadgePictures(const QRectF &pill, int count, const QColor &accent, double strength, qreal dpr)
{
    // The frame starts one margin up and left so that the pill inside it lands on the requested
    // rectangle: a pill at (100, 50) puts the frame at (96, 46).
    return {pillFrame(pill.size(), accent, dpr, unreadPulseLevel(strength)), pill.topLeft() - QPointF(glowReach, glowReach),
            countPicture(pill.size(), count, QColor::fromRgba(contrastingTextColor(accent.rgba())), dpr), pill.topLeft()};
}

void paintUnreadBadge(QPainter &p, const QRectF &pill, int count, const QColor &accent, double strength)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const UnreadBadgePictures badge = unreadBadgePictures(pill, count, accent, strength, dpr);
    p.drawPixmap(badge.frameAt, badge.frame);
    p.drawPixmap(badge.countAt, badge.count);
}

PulsingUnreadBadge::PulsingUnreadBadge(int count, const QColor &accent, SharedTicker &ticker,
                                       std::function<bool()> reducedMotion, QWidget *parent)
    : QWidget(parent), m_count(count), m_accent(accent), m_ticker(ticker), m_reducedMotion(std::move(reducedMotion))
{
    setObjectName(QStringLiteral("pulsingUnreadBadge"));
    rebuild();
}

// The listener captures this, so it must be removed before the badge dies; the ticker in turn must
// outlive the badge.
PulsingUnreadBadge::~PulsingUnreadBadge() { setTicking(false); }

void PulsingUnreadBadge::setCount(int count)
{
    m_count = count;
    updateGeometry();
    rebuild();
}

// A badge that is not ticking counts as reduced motion, so it rests at 0.75 whatever phase it
// stopped in.
double PulsingUnreadBadge::strength() const { return unreadPulseStrength(m_phaseMs, !m_ticking); }

QSize PulsingUnreadBadge::sizeHint() const { return unreadBadgeSize(m_count).toSize() + QSize(6, 6); }

void PulsingUnreadBadge::rebuild()
{
    setTicking(!(m_reducedMotion && m_reducedMotion()));
    update();
}

void PulsingUnreadBadge::setTicking(bool on)
{
    // Keeps registration to one listener at a time, however often rebuild() runs.
    if (on == m_ticking)
        return;
    m_ticking = on;
    if (on) {
        m_token = m_ticker.addListener(
            [this] {
                // Wraps within the pulse: with a period of 50, phase 1980 becomes 30. The phase
                // survives a stop, so the pulse resumes where it left off.
                m_phaseMs = int((m_phaseMs + m_ticker.period()) % pulseMs);
                update();
            },
            this);
    } else {
        m_ticker.removeListener(m_token);
        m_token = 0;
    }
}

void PulsingUnreadBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QSizeF s = unreadBadgeSize(m_count);
    const QRectF pill((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    paintUnreadBadge(p, pill, m_count, m_accent, strength());
}

// ---- reduce motion ---------------------------------------------------------------------------

bool readBoolSettingSafely(const QWidget *widget)
{
    // Starts at the widget itself and takes the nearest host above it. A null widget skips the
    // loop and yields false.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (const auto *screen = qobject_cast<const ScreenHost *>(w))
            return readBoolSettingSafely(&screen->container());
    return false;
}

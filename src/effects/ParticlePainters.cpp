/*
 * Draws emoji and rings from a progress value, and wraps the falling field and the floating rise
 * in widgets driven by a ClockAnimation. A tick only asks for a repaint; the paint event then
 * reads the animation's value and works out each position from it, so particles keep no state
 * between frames. Their random traits come from EffectRandom, seeded by text, by a constant or by
 * the process. Glyphs are laid out once per key in an EmojiGlyphCache and afterwards only copied
 * to the screen.
 */
#include "effects/ParticlePainters.h"

#include "effects/ClockAnimation.h"
#include "effects/EffectCurves.h"
#include "effects/EffectRandom.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QRandomGenerator>

#include <cmath>
#include <numbers>

using namespace EffectCurves;

namespace {
const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");
constexpr double kPi = std::numbers::pi;
} // namespace

EffectRandom EffectRandom::unseeded() { return EffectRandom(QRandomGenerator::global()->generate64()); }

std::uint64_t stableTextHash(const QString &text)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : text.toUtf8()) {
        // The cast keeps bytes above 0x7F from being sign-extended where char is signed; 0xF0
        // would otherwise flip the upper 56 bits too and give another hash per platform.
        hash ^= std::uint8_t(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// ---- glyphs

QString EmojiGlyphCache::keyOf(const QString &emoji, double size)
{
    // Sizes that round alike share one glyph: 15.6 and 16.4 both end in "@16".
    return emoji + u'@' + QString::number(std::lround(size));
}

const QPixmap &EmojiGlyphCache::glyph(const QString &emoji, double size, qreal devicePixelRatio)
{
    return glyph(keyOf(emoji, size), emoji, size, devicePixelRatio);
}

const QPixmap &EmojiGlyphCache::glyph(const QString &key, const QString &emoji, double size, qreal devicePixelRatio)
{
    auto it = m_glyphs.find(key);
    if (it != m_glyphs.end())
        return *it;
    QPixmap pixmap;
    // Fonts and pixmaps need a GUI application. Without one, or with an empty text, the null
    // pixmap is stored as well, so callers must test isNull().
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && !emoji.isEmpty()) {
        QFont font;
        font.setFamilies({kEmojiFamily, QFont().family()});
        font.setPixelSize(int(std::max<long>(1, std::lround(size))));
        const QFontMetricsF metrics(font);
        // The 2 extra units leave a margin of 1 on each side, matching the offset of 1 in drawText
        // below.
        const QSizeF box(std::ceil(metrics.horizontalAdvance(emoji)) + 2, std::ceil(metrics.height()) + 2);
        pixmap = QPixmap((box * devicePixelRatio).toSize());
        // Set before the painter opens, so that drawing uses logical units while the pixmap holds
        // device pixels.
        pixmap.setDevicePixelRatio(devicePixelRatio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QPointF(1, 1 + metrics.ascent()), emoji);
    }
    // The reference points into the hash: use it before the next glyph() call or clear(), since an
    // insertion may move the entries.
    return *m_glyphs.insert(key, pixmap);
}

void PainterEmojiSink::drawEmoji(const QString &emoji, double fontSize, QPointF topLeft, double scale,
                                 double opacity)
{
    if (opacity <= 0)
        return;
    const QPixmap &glyph = m_cache.glyph(emoji, fontSize, m_painter.device() ? m_painter.device()->devicePixelRatioF() : 1.0);
    if (glyph.isNull())
        return;
    // The opacity multiplies what the caller had set and is put back afterwards, so one emoji's
    // fade does not leak into the next.
    const double before = m_painter.opacity();
    m_painter.setOpacity(before * opacity);
    if (scale == 1.0) {
        m_painter.drawPixmap(topLeft, glyph);
    } else {
        // The target is in logical units but the source rectangle is in device pixels. A 40x40
        // pixmap at ratio 2 is 20x20 logical, so scale 0.5 paints all 40x40 pixels into 10x10. The
        // top-left corner stays fixed; growth goes right and down.
        const QSizeF logical = glyph.deviceIndependentSize() * scale;
        m_painter.drawPixmap(QRectF(topLeft, logical), glyph, QRectF(QPointF(), glyph.size()));
    }
    m_painter.setOpacity(before);
}

void PainterEmojiSink::drawRing(QPointF centre, double radius, double alpha)
{
    QColor teal(0xFF009688u);
    teal.setAlphaF(float(clamp01(alpha)));
    QPen pen(teal, 3);
    m_painter.save();
    // Rings reach past the window on large screens: antialiasing them costs
    // most of a 1080p frame, and a 3 px ring reads fine without it.
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawEllipse(centre, radius, radius);
    m_painter.restore();
}

// ---- falling field

QList<EmojiParticle> FallingEmojiPainter::buildParticles(const QStringList &emoji, int count)
{
    QList<EmojiParticle> out;
    if (emoji.isEmpty())
        return out;
    // The order of the draws below is part of the result: adding, removing or swapping one changes
    // the field for every seed.
    EffectRandom random(stableTextHash(emoji.join(QString())));
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        EmojiParticle p;
        p.emoji = emoji[random.nextInt(int(emoji.size()))];
        p.x = random.nextDouble();
        p.speed = random.nextInt(3) + 1;
        p.phase = random.nextDouble();
        p.size = 16 + 12 * random.nextDouble();
        p.sway = 8 + 22 * random.nextDouble();
        out.append(p);
    }
    return out;
}

QPointF FallingEmojiPainter::position(const EmojiParticle &p, double t, QSizeF area)
{
    // Speeds are whole numbers, so t = 1 lands where t = 0 began and the loop has no jump. Speed
    // 2, phase 0.25 and t 0.5 give frac(1.25) = 0.25; in an area 720 high, y is 0.25 * 800 - 40 =
    // 160. The 40 units beyond each edge hide the wrap.
    const double fall = frac(p.speed * t + p.phase);
    const double sway = std::sin(kPi * (4 * fall + p.phase));
    return QPointF(p.x * area.width() + sway * p.sway, fall * (area.height() + 80) - 40);
}

void FallingEmojiPainter::paint(const QList<EmojiParticle> &particles, double t, QSizeF area, EmojiSink &sink)
{
    if (area.width() <= 0 || area.height() <= 0)
        return;
    for (const EmojiParticle &p : particles)
        sink.drawEmoji(p.emoji, p.size, position(p, t, area), 1.0, 1.0);
}

EmojiParticleBurst::EmojiParticleBurst(Clock &clock, QStringList emoji, std::function<bool()> reduceMotion,
                                       int count, double opacity, QWidget *parent)
    : QWidget(parent), m_reduceMotion(std::move(reduceMotion)), m_count(count), m_opacity(opacity),
      m_animation(new ClockAnimation(clock, FallingEmojiPainter::loopMs, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("emojiParticleBurst"));
    // Needs m_count, which the initialiser list has already set. An empty list returns early there
    // and leaves the field empty.
    setEmoji(emoji);
    m_animation->setRepeat(true);
    connect(m_animation, &ClockAnimation::ticked, this, qOverload<>(&QWidget::update));
    m_animation->forward();
    // Installed fonts changed: every prepared glyph must be laid out again.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_fontsChanged = connect(gui, &QGuiApplication::fontDatabaseChanged, this, [this] { m_cache.clear(); });
}

EmojiParticleBurst::~EmojiParticleBurst() { dispose(); }

void EmojiParticleBurst::dispose()
{
    // The font handler touches m_cache, which is destroyed before QObject's destructor would drop
    // the connection, so the connection is cut here.
    disconnect(m_fontsChanged);
    m_animation->stop();
    m_cache.clear();
}

void EmojiParticleBurst::setEmoji(const QStringList &emoji)
{
    const QString joined = emoji.join(QString());
    // Lists that join to the same text count as equal: {"ab", "c"} after {"a", "bc"} keeps the old
    // field. The emptiness test tells {} from {""}, which both join to nothing.
    if (joined == m_joined && emoji.isEmpty() == m_emoji.isEmpty())
        return;
    m_emoji = emoji;
    m_joined = joined;
    m_particles = FallingEmojiPainter::buildParticles(emoji, m_count);
    // m_keys runs parallel to m_particles and paintAt() indexes both with one counter, so they
    // must be rebuilt together.
    m_keys.clear();
    for (const EmojiParticle &p : std::as_const(m_particles))
        m_keys.append(EmojiGlyphCache::keyOf(p.emoji, p.size));
    m_cache.clear();
    update();
}

double EmojiParticleBurst::time() const { return m_animation->value(); }

// Reduced motion is asked at each paint, so a change shows at the next one; an empty function
// means motion stays on. The painter keeps m_opacity after the call.
void EmojiParticleBurst::paintAt(QPainter &painter, double t)
{
    if (m_reduceMotion && m_reduceMotion())
        return;
    const QSizeF area = size();
    if (area.width() <= 0 || area.height() <= 0)
        return;
    // Prepared glyphs only: nothing is built per frame.
    painter.setOpacity(m_opacity);
    const qreal ratio = m_ratio;
    for (qsizetype i = 0; i < m_particles.size(); ++i) {
        const EmojiParticle &p = m_particles[i];
        const QPixmap &glyph = m_cache.glyph(m_keys[i], p.emoji, p.size, ratio);
        if (!glyph.isNull())
            painter.drawPixmap(FallingEmojiPainter::position(p, t, area), glyph);
    }
}

void EmojiParticleBurst::showEvent(QShowEvent *)
{
    // Read here, not per frame: asking the widget for its ratio allocates.
    m_ratio = devicePixelRatioF();
}

void EmojiParticleBurst::resizeEvent(QResizeEvent *)
{
    m_ratio = devicePixelRatioF();
}

void EmojiParticleBurst::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintAt(painter, m_animation->value());
}

// ---- floating rise

FloatingParticles::FloatingParticles(Clock &clock, const QString &text, QWidget *parent)
    : QWidget(parent), m_animation(new ClockAnimation(clock, durationMs, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Unlike the falling field, each widget gets its own random layout, even for the same text.
    EffectRandom random = EffectRandom::unseeded();
    m_particles = buildParticles(text, random);
    connect(m_animation, &ClockAnimation::ticked, this, qOverload<>(&QWidget::update));
    connect(m_animation, &ClockAnimation::finished, this, [this] {
        // From here paintEvent() draws nothing; the update clears the last frame. The widget
        // itself stays until its owner removes it.
        m_done = true;
        update();
    });
    m_animation->forward();
}

QList<FloatingParticle> FloatingParticles::buildParticles(const QString &text, EffectRandom &random)
{
    QList<FloatingParticle> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        FloatingParticle p;
        p.x = random.nextDouble();
        p.y = random.nextDouble();
        p.speed = 0.3 + 0.7 * random.nextDouble();
        p.size = 18 + 18 * random.nextDouble();
        p.phase = random.nextDouble();
        p.text = text;
        out.append(p);
    }
    return out;
}

double FloatingParticles::value() const { return m_animation->value(); }

void FloatingParticles::paint(const QList<FloatingParticle> &particles, double a, QSizeF area, EmojiSink &sink)
{
    // Full strength up to 0.85, then a straight fade to 0 at the end: a = 0.925 gives 0.5.
    const double fade = a > 0.85 ? 1 - (a - 0.85) / 0.15 : 1.0;
    for (const FloatingParticle &p : particles) {
        const double rise = frac(p.speed * a + p.phase);
        // Visibility within one rise: 0.5 at the start, 1 at rise 0.25, and 0 from rise 0.75 until
        // the wrap. The particle is thus already invisible when it jumps back down.
        const double l = clamp01(std::abs(2 * rise - 0.5));
        const double m = (1 - l) * fade;
        if (m <= 0)
            continue;
        sink.drawEmoji(p.text, p.size, QPointF(p.x * area.width(), p.y * area.height() - 80 * rise),
                       0.5 + 0.5 * rise, 0.8 * m);
    }
}

void FloatingParticles::paintEvent(QPaintEvent *)
{
    if (m_done)
        return;
    QPainter painter(this);
    PainterEmojiSink sink(painter, m_cache);
    paint(m_particles, m_animation->value(), size(), sink);
}

// ---- rings and burst

void RippleRingsPainter::paint(double progress, QSizeF area, EmojiSink &sink)
{
    if (progress <= 0)
        return;
    const QPointF centre(area.width() / 2, area.height() / 2);
    // Measured on the longer side, so the rings run past the shorter edges.
    const double r = std::max(area.width(), area.height());
    for (int i = 0; i < 3; ++i) {
        // Each ring starts 0.15 after the one before. At progress 0.4 the three stand at 0.4, 0.25
        // and 0.1, with alphas 0.36, 0.45 and 0.54: the wider, the fainter.
        const double g = clamp01(progress - 0.15 * i);
        if (g == 0)
            continue;
        sink.drawRing(centre, 0.8 * r * easeOut(g), 0.6 * (1 - g));
    }
}

RisingEmojiBurst::Chooser RisingEmojiBurst::kissChooser()
{
    return [](EffectRandom &random) {
        // Takes exactly one number per call. A chooser must use the same count on every frame, or
        // the particles after it would change column.
        return random.nextInt(2) == 1 ? QStringLiteral("💕") : QStringLiteral("❤️");
    };
}

RisingEmojiBurst::Chooser RisingEmojiBurst::listChooser(QStringList particles)
{
    // The list is moved into the closure, so the chooser can outlive its caller. The empty check
    // matters because nextInt(0) returns 0, which would index an empty list.
    return [particles = std::move(particles)](EffectRandom &random) {
        return particles.isEmpty() ? QString() : particles[random.nextInt(int(particles.size()))];
    };
}

void RisingEmojiBurst::paint(double progress, double exit, QSizeF screen, const Chooser &choose, EmojiSink &sink)
{
    if (progress <= 0)
        return;
    // Reseeded every frame: each particle keeps its column and scale.
    EffectRandom random(42);
    for (int j = 0; j < 8; ++j) {
        const double g = clamp01(progress - 0.08 * j);
        // Skipping before the random draws is harmless because g never grows with j: once one
        // particle has not started, neither have the later ones, and those drawn keep their
        // numbers. At progress 0.2 the first three stand at 0.2, 0.12 and 0.04, and the other five
        // wait.
        if (g == 0)
            continue;
        const double r1 = random.nextDouble();
        const double r2 = random.nextDouble();
        const QString emoji = choose(random);
        // Columns spread up to 150 units either side of the middle; the climb starts 100 below the
        // centre.
        const QPointF at(screen.width() / 2 + (r1 - 0.5) * 300, screen.height() / 2 + 100 - 300 * easeOut(g));
        sink.drawEmoji(emoji, 32, at, 0.5 + 0.8 * r2, (1 - g) * (1 - exit));
    }
}

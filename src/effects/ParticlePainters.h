#pragma once

// The decorative effects: the falling emoji field behind the messages, the
// floating rise of the own-aura overlay, the buzz's expanding rings and the
// rising burst of the kiss and interaction notices. None takes pointer input.

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class Clock;
class ClockAnimation;
class EffectRandom;
class QPainter;

// Where painters hand their emoji: the screen form paints prepared glyphs,
// tests record the calls.
class EmojiSink
{
public:
    virtual ~EmojiSink() = default;
    // `fontSize` is the glyph's size before `scale`; `topLeft` its corner.
    virtual void drawEmoji(const QString &emoji, double fontSize, QPointF topLeft, double scale, double opacity) = 0;
    virtual void drawRing(QPointF centre, double radius, double alpha) { Q_UNUSED(centre) Q_UNUSED(radius) Q_UNUSED(alpha) }
};

// Pre-rendered colour glyphs keyed "emoji@size" (size rounded).
class EmojiGlyphCache
{
public:
    static QString keyOf(const QString &emoji, double size);
    // Renders on first use; a null pixmap when nothing can draw the emoji.
    const QPixmap &glyph(const QString &emoji, double size, qreal devicePixelRatio = 1.0);
    // The same with the key already made (no text is built per frame).
    const QPixmap &glyph(const QString &key, const QString &emoji, double size, qreal devicePixelRatio);
    void clear() { m_glyphs.clear(); }
    int size() const { return int(m_glyphs.size()); }
    bool contains(const QString &key) const { return m_glyphs.contains(key); }

private:
    QHash<QString, QPixmap> m_glyphs;
};

// Paints into a QPainter from a glyph cache.
class PainterEmojiSink final : public EmojiSink
{
public:
    PainterEmojiSink(QPainter &painter, EmojiGlyphCache &cache) : m_painter(painter), m_cache(cache) {}
    void drawEmoji(const QString &emoji, double fontSize, QPointF topLeft, double scale, double opacity) override;
    void drawRing(QPointF centre, double radius, double alpha) override;

private:
    QPainter &m_painter;
    EmojiGlyphCache &m_cache;
};

// ---- falling field

struct EmojiParticle {
    QString emoji;
    double x = 0;     // 0..1 of the width
    double speed = 1; // 1, 2 or 3 falls per loop
    double phase = 0;
    double size = 16;
    double sway = 8;
    bool operator==(const EmojiParticle &) const = default;
};

class FallingEmojiPainter
{
public:
    static constexpr int defaultCount = 16;
    static constexpr double defaultOpacity = 0.35;
    static constexpr int loopMs = 40'000;

    // Same list, same field: the seed is the stable hash of the joined texts.
    static QList<EmojiParticle> buildParticles(const QStringList &emoji, int count = defaultCount);
    // Top-left corner of the particle's glyph at time t.
    static QPointF position(const EmojiParticle &particle, double t, QSizeF area);
    static void paint(const QList<EmojiParticle> &particles, double t, QSizeF area, EmojiSink &sink);
};

// The widget the chat background places over the message area.
class EmojiParticleBurst final : public QWidget
{
    Q_OBJECT
public:
    EmojiParticleBurst(Clock &clock, QStringList emoji, std::function<bool()> reduceMotion,
                       int count = FallingEmojiPainter::defaultCount,
                       double opacity = FallingEmojiPainter::defaultOpacity, QWidget *parent = nullptr);
    ~EmojiParticleBurst() override;

    // A list with other joined text rebuilds the field and empties the cache.
    void setEmoji(const QStringList &emoji);
    QStringList emoji() const { return m_emoji; }
    const QList<EmojiParticle> &particles() const { return m_particles; }
    const EmojiGlyphCache &glyphCache() const { return m_cache; }
    double time() const;
    // For tests and benchmarks: paints the field at time t.
    void paintAt(QPainter &painter, double t);
    void dispose();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal m_ratio = 1.0;
    QStringList m_emoji;
    QString m_joined;
    QList<EmojiParticle> m_particles;
    QStringList m_keys; // glyph key of each particle
    EmojiGlyphCache m_cache;
    std::function<bool()> m_reduceMotion;
    int m_count;
    double m_opacity;
    ClockAnimation *m_animation;
    QMetaObject::Connection m_fontsChanged;
};

// ---- floating rise

struct FloatingParticle {
    double x = 0, y = 0, speed = 0.3, size = 18, phase = 0;
    QString text;
};

class FloatingParticles final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int count = 24;
    static constexpr int durationMs = 4000;

    FloatingParticles(Clock &clock, const QString &text, QWidget *parent = nullptr);

    static QList<FloatingParticle> buildParticles(const QString &text, EffectRandom &random);
    static void paint(const QList<FloatingParticle> &particles, double a, QSizeF area, EmojiSink &sink);
    bool isDone() const { return m_done; }
    double value() const;
    const QList<FloatingParticle> &particles() const { return m_particles; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<FloatingParticle> m_particles;
    EmojiGlyphCache m_cache;
    ClockAnimation *m_animation;
    bool m_done = false;
};

// ---- rings and rising burst (stateless; their owners drive them)

struct RippleRingsPainter {
    static void paint(double progress, QSizeF area, EmojiSink &sink);
};

struct RisingEmojiBurst {
    // Picks a particle's emoji from the generator.
    using Chooser = std::function<QString(EffectRandom &)>;
    static Chooser kissChooser();
    static Chooser listChooser(QStringList particles);
    static void paint(double progress, double exit, QSizeF screen, const Chooser &choose, EmojiSink &sink);
};

/*
 * Checks the particle and ring painters by what they ask to be drawn, not by pixels. RecordingSink
 * takes the place of a real painter and keeps each call, so a case can run a painter at a chosen
 * progress and size and compare positions, opacities and counts. The falling field must come out
 * the same for the same emoji list even in another process, which one case proves by starting this
 * program again. The widget that paints the field is tested on images, for its glyph cache and for
 * drawing nothing under reduced motion.
 */
#include "core/Clock.h"
#include "effects/ClockAnimation.h"
#include "effects/EffectCurves.h"
#include "effects/EffectRandom.h"
#include "effects/ParticlePainters.h"

#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QTest>

namespace {
// One recorded drawEmoji call, with the fields in the order of its arguments so that the sink can
// fill it from a plain list.
struct Drawn {
    QString emoji;
    double fontSize;
    QPointF at;
    double scale;
    double opacity;
};
struct Ring {
    double radius;
    double alpha;
};

class RecordingSink final : public EmojiSink
{
public:
    void drawEmoji(const QString &emoji, double fontSize, QPointF topLeft, double scale, double opacity) override
    {
        drawn.append({emoji, fontSize, topLeft, scale, opacity});
    }
    // The centre is dropped, so ring cases can check size and fading but not position.
    void drawRing(QPointF, double radius, double alpha) override { rings.append({radius, alpha}); }
    QList<Drawn> drawn;
    QList<Ring> rings;
};

// One line per particle holding all six values. Twelve decimals make even a tiny difference
// between two processes show up in the text.
QString fieldFingerprint(const QStringList &emoji)
{
    QStringList parts;
    for (const EmojiParticle &p : FallingEmojiPainter::buildParticles(emoji))
        parts.append(QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(p.emoji)
                         .arg(p.x, 0, 'f', 12)
                         .arg(p.speed)
                         .arg(p.phase, 0, 'f', 12)
                         .arg(p.size, 0, 'f', 12)
                         .arg(p.sway, 0, 'f', 12));
    return parts.join(u'\n');
}
} // namespace

class TestEffectsPainters : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fallingFieldIsTheSameForTheSameList()
    {
        const QStringList list = {QStringLiteral("❄️"), QStringLiteral("⛄"), QStringLiteral("🎄")};
        const QList<EmojiParticle> a = FallingEmojiPainter::buildParticles(list);
        QCOMPARE(a.size(), 16);
        // Built twice from the same list: a generator that kept its state between calls would fail
        // here.
        QCOMPARE(FallingEmojiPainter::buildParticles(list), a);
        for (const EmojiParticle &p : a) {
            QVERIFY(list.contains(p.emoji));
            QVERIFY(p.x >= 0 && p.x < 1);
            // The speeds are whole numbers, so a particle completes whole falls in one loop and
            // the field meets its own start without a jump.
            QVERIFY(p.speed == 1 || p.speed == 2 || p.speed == 3);
            QVERIFY(p.size >= 16 && p.size < 28);
            QVERIFY(p.sway >= 8 && p.sway < 30);
        }
        // Another list, another field.
        QVERIFY(FallingEmojiPainter::buildParticles({QStringLiteral("🌸")}) != a);
    }

    // Two calls in one process cannot reveal a seed that changes from run to run, such as the one
    // Qt picks for its hash tables. The child builds the same field from scratch and prints it for
    // comparison.
    void fallingFieldIsTheSameInAnotherProcess()
    {
        // Keeps a child from starting children of its own.
        if (qEnvironmentVariableIsSet("TERTULIA_FIELD_CHILD")) {
            QSKIP("child run");
        }
        const QStringList list = {QStringLiteral("🎃"), QStringLiteral("👻")};
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TERTULIA_FIELD_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // Passing a test function's name makes QTest run that one alone.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("printField")});
        QVERIFY(child.waitForFinished(20000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        // QTest writes its own log to standard output as well, so the field is searched for within
        // the output and not compared with all of it.
        QVERIFY2(out.contains(fieldFingerprint(list)), qPrintable(out.left(400)));
    }

    // Passes without doing anything in a normal run; it has work only in the child. The list must
    // match the one in the case above.
    void printField()
    {
        if (!qEnvironmentVariableIsSet("TERTULIA_FIELD_CHILD"))
            return;
        const QStringList list = {QStringLiteral("🎃"), QStringLiteral("👻")};
        // Plain printf, so the lines reach the output without the prefix QTest puts on Qt's own
        // messages.
        printf("%s\n", fieldFingerprint(list).toUtf8().constData());
    }

    void fallingFieldEdges()
    {
        // With no emoji to choose from there must be no particles at all.
        QVERIFY(FallingEmojiPainter::buildParticles({}).isEmpty());
        const QList<EmojiParticle> one = FallingEmojiPainter::buildParticles({QStringLiteral("🌸")});
        QCOMPARE(one.size(), 16);
        for (const EmojiParticle &p : one)
            QCOMPARE(p.emoji, QStringLiteral("🌸"));
        RecordingSink sink;
        // A side of zero length, as before a first layout, must draw nothing.
        FallingEmojiPainter::paint(one, 0.3, QSizeF(0, 500), sink);
        FallingEmojiPainter::paint(one, 0.3, QSizeF(500, 0), sink);
        QVERIFY(sink.drawn.isEmpty());
        FallingEmojiPainter::paint(one, 0.3, QSizeF(500, 400), sink);
        QCOMPARE(sink.drawn.size(), 16);
        // Every glyph between 40 px above the top and 40 px below the bottom.
        for (const Drawn &d : sink.drawn)
            QVERIFY(d.at.y() >= -40 && d.at.y() <= 440);
    }

    void fallingPositionFollowsTheLoop()
    {
        // In order: place across, speed, phase, size and sway.
        const EmojiParticle p{QStringLiteral("❄️"), 0.5, 2, 0.25, 20, 10};
        RecordingSink sink;
        FallingEmojiPainter::paint({p}, 0.1, QSizeF(400, 320), sink);
        // fall = frac(2 * 0.1 + 0.25) = 0.45; sway = sin(pi * (1.8 + 0.25))
        const double fall = 0.45;
        // The angle is 2.05 pi, whose sine is about 0.156, so the glyph sits about 1.6 px right of
        // 200.
        const double sway = std::sin(M_PI * (4 * fall + 0.25));
        QCOMPARE(sink.drawn.size(), 1);
        QVERIFY(qFuzzyCompare(sink.drawn[0].at.x(), 0.5 * 400 + sway * 10));
        // This 400 is not the width: it is the height of 320 plus 40 px above and 40 px below,
        // which puts the glyph at 0.45 * 400 - 40 = 140.
        QVERIFY(qFuzzyCompare(sink.drawn[0].at.y(), fall * 400 - 40));
    }

    void floatingRiseEndsAfterFourSeconds()
    {
        VirtualClock clock;
        FloatingParticles rise(clock, QStringLiteral("✨"));
        rise.resize(300, 300);
        QCOMPARE(rise.particles().size(), 24);
        clock.advance(2000);
        QVERIFY(!rise.isDone());
        RecordingSink sink;
        // Progress is passed in directly, so this frame does not depend on where the widget's
        // clock stands.
        FloatingParticles::paint(rise.particles(), 0.5, QSizeF(300, 300), sink);
        for (const Drawn &d : sink.drawn) {
            QVERIFY(d.opacity > 0 && d.opacity <= 0.8);
            QCOMPARE(d.emoji, QStringLiteral("✨"));
        }
        // One millisecond past four seconds in total.
        clock.advance(2001);
        QVERIFY(rise.isDone());
        // The last frame has faded out completely.
        RecordingSink last;
        FloatingParticles::paint(rise.particles(), 1.0, QSizeF(300, 300), last);
        // Particles that have faded to nothing are left out, not drawn at zero opacity.
        QVERIFY(last.drawn.isEmpty());
    }

    void ringsAtTheirEnds()
    {
        RecordingSink none;
        RippleRingsPainter::paint(0, QSizeF(800, 600), none);
        QVERIFY(none.rings.isEmpty());
        RecordingSink end;
        RippleRingsPainter::paint(1, QSizeF(800, 600), end);
        QCOMPARE(end.rings.size(), 3);
        // Unlike the floating particles, a ring at its end is still drawn, with zero alpha; that
        // is why three are counted.
        QCOMPARE(end.rings[0].alpha, 0.0);
        QCOMPARE(end.rings[0].radius, 0.8 * 800);
        RecordingSink early;
        RippleRingsPainter::paint(0.2, QSizeF(800, 600), early);
        QCOMPARE(early.rings.size(), 2); // the third starts at 0.3
    }

    void burstDrawsTheParticlesThatStarted()
    {
        RecordingSink half;
        RisingEmojiBurst::paint(0.5, 0, QSizeF(800, 600), RisingEmojiBurst::kissChooser(), half);
        // Counting starts at 0, so particle 7 is the eighth and last; at 0.5 the seven before it
        // have started.
        QCOMPARE(half.drawn.size(), 7); // particle 7 starts at 0.56
        for (const Drawn &d : half.drawn)
            QVERIFY(d.emoji == QStringLiteral("💕") || d.emoji == QStringLiteral("❤️"));
        // The same places frame after frame.
        RecordingSink again;
        // Places and emoji must follow from the particle's index and not from a running random
        // source, or the burst would flicker between frames.
        RisingEmojiBurst::paint(0.5, 0, QSizeF(800, 600), RisingEmojiBurst::kissChooser(), again);
        for (int i = 0; i < half.drawn.size(); ++i) {
            QCOMPARE(again.drawn[i].at, half.drawn[i].at);
            QCOMPARE(again.drawn[i].emoji, half.drawn[i].emoji);
        }
        RecordingSink zero, one;
        RisingEmojiBurst::paint(0, 0, QSizeF(800, 600), RisingEmojiBurst::kissChooser(), zero);
        QVERIFY(zero.drawn.isEmpty());
        RisingEmojiBurst::paint(1, 0, QSizeF(800, 600), RisingEmojiBurst::listChooser({"🔥"}), one);
        // The first particle has risen all the way and faded; the last started late.
        QCOMPARE(one.drawn.size(), 8);
        QCOMPARE(one.drawn.first().opacity, 0.0);
        for (const Drawn &d : one.drawn)
            QVERIFY(d.opacity <= 0.56 + 1e-9);
    }

    void glyphCacheClearsOnFontChange()
    {
        VirtualClock clock;
        // The last argument answers whether motion is reduced; here it is not, so the field
        // paints.
        EmojiParticleBurst field(clock, {QStringLiteral("🎃"), QStringLiteral("👻")}, [] { return false; });
        field.resize(400, 300);
        QImage target(400, 300, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&target);
            field.paintAt(p, 0.2);
        }
        QVERIFY(field.glyphCache().size() > 0);
        // At most one picture per particle.
        QVERIFY(field.glyphCache().size() <= 16);
        // Pictures drawn with the old fonts would be stale, so the signal has to empty the cache
        // at once.
        Q_EMIT qApp->fontDatabaseChanged();
        QCOMPARE(field.glyphCache().size(), 0);
        {
            QPainter p(&target);
            field.paintAt(p, 0.3);
        }
        QVERIFY(field.glyphCache().size() > 0);
        // A new list empties it too; the same list keeps it.
        field.setEmoji({QStringLiteral("🎃"), QStringLiteral("👻")});
        // The cache was filled again just above, so this shows that setting an equal list does not
        // throw it away.
        QVERIFY(field.glyphCache().size() > 0);
        field.setEmoji({QStringLiteral("🌸")});
        QCOMPARE(field.glyphCache().size(), 0);
    }

    void reducedMotionDrawsNoField()
    {
        VirtualClock clock;
        EmojiParticleBurst field(clock, {QStringLiteral("🎃")}, [] { return true; });
        field.resize(400, 300);
        QImage target(400, 300, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so both images must be cleared before they can be
        // compared.
        target.fill(Qt::transparent);
        {
            QPainter p(&target);
            field.paintAt(p, 0.2);
        }
        // Nothing was even prepared: the field stops before it renders a glyph.
        QCOMPARE(field.glyphCache().size(), 0);
        QImage blank(400, 300, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        QCOMPARE(target, blank);
    }

    void curves()
    {
        QCOMPARE(EffectCurves::easeOut(0), 0.0);
        QCOMPARE(EffectCurves::easeOut(1), 1.0);
        QVERIFY(EffectCurves::easeOut(0.5) > 0.5);
        QVERIFY(EffectCurves::easeOutBack(0.7) > 1.0); // it overshoots
        QVERIFY(EffectCurves::elasticOut(0.2, 0.4) > 1.0);
        // A fixed number instead of a second call, so a changed algorithm fails here even if it
        // still agrees with itself.
        QCOMPARE(stableTextHash(QStringLiteral("a")), 0xaf63dc4c8601ec8cULL);
    }
};

QTEST_MAIN(TestEffectsPainters)
#include "test_effects_painters.moc"

/*
 * Builds, paints and removes the full-window notices. A show function creates an overlay, whose
 * constructor starts its animations, and places it over the context's window; each tick repaints
 * it from the animations' current values. When the exit animation ends, complete() runs the
 * completion that removes the overlay. Buzz, kiss, interaction and kick notices share a
 * process-wide table of slots, where a newcomer replaces the one of its kind, while gifts stand on
 * their own. Removal goes through dispose(), after which late timers, feedback and completions do
 * nothing.
 */
#include "effects/EffectOverlays.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/ui/OverlayHost.h"
#include "effects/ClockAnimation.h"
#include "effects/EffectCurves.h"
#include "settings/ThemeToolkit.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

using namespace EffectCurves;

namespace {
constexpr double kPi = std::numbers::pi;

// Multiplies the colour's own alpha instead of replacing it, so calls can be nested: 0.5 applied
// to a colour already at 0.5 gives 0.25.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(clamp01(alpha) * c.alphaF()));
    return c;
}

QFont textFont(double px, int weight)
{
    QFont font;
    font.setPixelSize(int(std::lround(px)));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// A soft glow: rounded boxes growing out of `box`, fading as they grow.
void paintGlow(QPainter &p, const QRectF &box, double radius, const QColor &colour, double blur, double spread)
{
    constexpr int steps = 8;
    p.save();
    p.setPen(Qt::NoPen);
    // Goes from the largest box to the smallest, so the layers add up towards the middle. The
    // outermost (i = 8) grows by spread + blur at 1/64 of the colour's alpha, the innermost (i =
    // 1) has 1/8.
    for (int i = steps; i >= 1; --i) {
        const double grow = spread + blur * i / steps;
        p.setBrush(withAlpha(colour, 1.0 / steps * (1.0 - double(i - 1) / steps)));
        p.drawRoundedRect(box.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
    p.restore();
}

// Draws a glyph centred at `centre`, scaled and rotated around it.
void paintCentredGlyph(QPainter &p, const QPixmap &glyph, QPointF centre, double sx, double sy, double radians,
                       double opacity)
{
    if (glyph.isNull() || opacity <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplies the painter's current opacity, so a group that is already fading can pass 1 here
    // and the glyph still fades with it.
    p.setOpacity(p.opacity() * clamp01(opacity));
    // The order matters: the origin moves to the centre first, so rotation and scale turn about
    // that point, and the pixmap is then drawn half its size up and left of it.
    p.translate(centre);
    p.rotate(radians * 180.0 / kPi);
    p.scale(sx, sy);
    // Logical size, not pixels: on a 2x screen a 240 px pixmap counts as 120, which keeps it
    // centred.
    const QSizeF s = glyph.deviceIndependentSize();
    p.drawPixmap(QPointF(-s.width() / 2, -s.height() / 2), glyph);
    p.restore();
}

// ---- slots

QPointer<EffectOverlay> &slotRef(OverlaySlot slot)
{
    // Process-wide: a slot outlives any one chat screen; the guarded pointer
    // forgets an overlay whose window went away.
    static QPointer<EffectOverlay> held[4];
    // The enum value is the index, so OverlaySlot values must stay within 0 to 3; a further kind
    // needs a larger array.
    return held[int(slot)];
}

// Disposes before removing, because deleteLater() leaves the object alive until the event loop
// runs, and no animation or delayed step may act in that gap. Null is accepted, which is the
// normal case for an empty slot.
void removeOverlayNow(EffectOverlay *overlay)
{
    if (!overlay)
        return;
    overlay->dispose();
    if (OverlayHost *host = OverlayHost::find(overlay))
        host->removeEntry(overlay);
    else
        overlay->deleteLater();
}

// Prefers the window's overlay host and otherwise makes the overlay a plain child of the window.
// Without a context the overlay gets no parent and is not shown here.
void placeOverlay(QWidget *context, EffectOverlay *overlay)
{
    QWidget *window = context ? context->window() : nullptr;
    if (OverlayHost *host = window ? OverlayHost::of(window) : nullptr) {
        host->addEntry(overlay);
    } else if (window) {
        overlay->setParent(window);
        overlay->show();
    }
    // Must follow the parenting above: coverParent() takes its geometry from the parent and does
    // nothing without one.
    overlay->coverParent();
    overlay->raise();
}

// Keeps at most one overlay per kind. The completion captures the kind rather than the overlay,
// which does not exist yet when the lambda is made. It cannot hit a successor by mistake:
// replacing an overlay disposes it, and a disposed overlay no longer runs its completion.
template <typename Make>
auto *showInSlot(OverlaySlot kind, QWidget *context, Make make)
{
    // 1. the old entry goes at once, without its exit.
    removeOverlayNow(slotRef(kind).data());
    slotRef(kind) = nullptr;
    // 2. the completion removes whatever this kind's slot holds, then empties it.
    auto completion = [kind] {
        // Copies the pointer and empties the slot before removing, so anything that runs during
        // the removal already finds the slot free.
        QPointer<EffectOverlay> held = slotRef(kind);
        slotRef(kind) = nullptr;
        removeOverlayNow(held.data());
    };
    auto *overlay = make(completion);
    // 3. stored, then on top of the layer.
    slotRef(kind) = overlay;
    placeOverlay(context, overlay);
    return overlay;
}
} // namespace

EffectEnv effectEnvOf(AppContainer &container)
{
    EffectEnv env;
    env.clock = &clockProvider(container);
    env.haptics = &hapticsProvider(container);
    // Read once per call. animation() applies it when an animation is created, so a notice keeps
    // the motion setting it started with.
    env.reduceMotion = toolkitThemeProvider(container).reduceMotion();
    return env;
}

Haptics &hapticsProvider(AppContainer &container)
{
    return container.provide<Haptics>("haptics", [] { return std::make_unique<PlatformHaptics>(); });
}

// ---- EffectOverlay

EffectOverlay::EffectOverlay(const EffectEnv &env, std::function<void()> completion, QWidget *parent)
    : QWidget(parent), m_env(env), m_completion(std::move(completion))
{
    // Qt then paints no background of its own, and the half-transparent black of the paint events
    // dims the window beneath instead of covering it.
    setAttribute(Qt::WA_NoSystemBackground);
    // A notice that pops up while someone is typing leaves the keyboard focus where it is.
    setFocusPolicy(Qt::NoFocus);
}

EffectOverlay::~EffectOverlay() { m_disposed = true; }

// Silences the overlay without deleting it or calling its completion. Only direct children are
// searched, so animations and timers must be created with the overlay as parent; the timer inside
// an animation is stopped by the animation's own stop(). Repeated calls return early.
void EffectOverlay::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    for (ClockAnimation *a : findChildren<ClockAnimation *>(Qt::FindDirectChildrenOnly))
        a->stop();
    for (ClockTimer *t : findChildren<ClockTimer *>(Qt::FindDirectChildrenOnly))
        t->stop();
}

void EffectOverlay::coverParent()
{
    if (QWidget *p = parentWidget()) {
        // Can be called again after a change of parent: the filter stays installed once and the
        // geometry is taken afresh.
        p->removeEventFilter(this);
        p->installEventFilter(this);
        setGeometry(p->rect());
    }
}

bool EffectOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // Follows the parent's size, since no layout manages the overlay. The event is passed on, so
    // the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// Creates an animation that repaints the overlay on each tick and that dispose() can find as a
// direct child. Under reduced motion the value stays at restValue: entrances pass 1 and exits and
// shakes 0, so the notice simply stands in place, while finished() still arrives after the usual
// time and drives the next step.
ClockAnimation *EffectOverlay::animation(int ms, double restValue)
{
    auto *a = new ClockAnimation(*m_env.clock, ms, this);
    a->setStill(m_env.reduceMotion, restValue);
    connect(a, &ClockAnimation::ticked, this, qOverload<>(&QWidget::update));
    return a;
}

// dispose() holds no handle on these one-shot calls, so the check happens when they fire: the
// guarded pointer covers a deleted overlay, the flag one that is disposed but still waiting for
// deletion.
void EffectOverlay::later(int ms, std::function<void()> step)
{
    QPointer<EffectOverlay> self(this);
    m_env.clock->singleShot(ms, this, [self, step = std::move(step)] {
        if (self && !self->m_disposed)
            step();
    });
}

void EffectOverlay::feedback(Haptics::Kind kind)
{
    if (m_disposed || !m_env.haptics)
        return;
    try {
        m_env.haptics->tryPlatformFeedback(kind);
    } catch (...) {
        // The platform's feedback is decoration; its errors change nothing.
    }
}

void EffectOverlay::complete()
{
    // Runs at most once, and not at all after dispose(). The flag is set before the signal, so a
    // listener that calls back in returns here. The completion comes last because it may remove
    // this overlay.
    if (m_disposed || m_completed)
        return;
    m_completed = true;
    Q_EMIT completed();
    if (m_completion)
        m_completion();
}

void EffectOverlay::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from travelling on to the parent widget. The first rectangle
    // hit ends the search, so overlapping rectangles cause a single contentTapped().
    event->accept();
    for (const QRectF &r : contentRects())
        if (r.contains(event->position())) {
            contentTapped();
            return;
        }
    backgroundTapped();
}

void EffectOverlay::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

// ---- shared frame

InteractionFrame::InteractionFrame(const EffectEnv &env, Look look, std::function<void()> completion, QWidget *parent)
    : EffectOverlay(env, std::move(completion), parent), m_look(std::move(look)),
      m_entrance(animation(m_look.entranceMs, 1.0)), m_exit(animation(m_look.exitMs, 0.0)),
      m_shake(animation(600, 0.0)), m_effect(animation(m_look.style == Style::Buzz ? 800 : 1200, 0.0))
{
    // The initialisers above read m_look, not the moved-from parameter, so m_look has to be
    // declared before the animations in the class.
    setObjectName(m_look.style == Style::Buzz ? QStringLiteral("buzzOverlay") : QStringLiteral("burstOverlay"));
    connect(m_entrance, &ClockAnimation::finished, this, &InteractionFrame::entranceEnded);
    connect(m_exit, &ClockAnimation::finished, this, &InteractionFrame::complete);
    feedback(m_look.feedback);
    // Particles rise together with the entrance, while the rings of a buzz wait for
    // entranceEnded().
    if (m_look.style == Style::Burst)
        m_effect->forward();
    m_entrance->forward();
}

void InteractionFrame::entranceEnded()
{
    if (isDisposed())
        return;
    if (m_look.style == Style::Buzz) {
        m_shake->forward();
        m_effect->forward();
        feedback(m_look.feedback);
    } else if (m_look.shake) {
        m_shake->forward();
        feedback(m_look.feedback);
    }
    // The effect is over when the exit starts. A buzz enters in 400 ms and its 800 ms rings start
    // then, ending as this delay does; a burst's 1200 ms particles start with its 500 ms entrance,
    // and the exit begins at 1300 ms.
    later(800, [this] { m_exit->forward(); });
}

double InteractionFrame::entrance() const { return m_entrance->value(); }
double InteractionFrame::exitValue() const { return m_exit->value(); }
double InteractionFrame::shakeValue() const { return m_shake->value(); }
double InteractionFrame::effectValue() const { return m_effect->value(); }

QRectF InteractionFrame::bannerRect() const
{
    // Leaves 24 px on each side of the text, but at most the window less 32 px. In a 400 px
    // window, 300 px of text gives a 348 px banner; 500 px of text is held to 368 px and shortened
    // when painted.
    const QFontMetricsF metrics(textFont(20, 700));
    const double w = std::min(metrics.horizontalAdvance(m_look.text) + 48, double(width()) - 32);
    const double h = metrics.height() + 28;
    return QRectF((width() - w) / 2, height() - 120 - h, w, h);
}

QRectF InteractionFrame::centreRect() const
{
    // The tap area is wider than the glyph: a 120 px emoji gets a 156 px square.
    const double box = m_look.centreSize * 1.3;
    return QRectF((width() - box) / 2, (height() - box) / 2, box, box);
}

QList<QRectF> InteractionFrame::contentRects() const { return {centreRect(), bannerRect()}; }

void InteractionFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double x = m_exit->value();
    // The exit value is subtracted, not multiplied, so a backdrop of 0.6 is gone when the exit
    // reaches 0.6. It is filled before the shake moves the painter, or the window's edges would
    // show at the sides.
    p.fillRect(rect(), withAlpha(Qt::black, clamp01(m_look.background - x)));

    const double s = m_shake->value();
    // Three swings of up to 20 px that die out as s nears 1. At s = 1/12 the sine peaks and the
    // shift is 20 * 11/12, about 18 px.
    if (s > 0 && s < 1)
        p.translate(20 * std::sin(6 * kPi * s) * (1 - s), 0);

    PainterEmojiSink sink(p, m_glyphs);
    if (m_look.style == Style::Buzz)
        RippleRingsPainter::paint(easeOut(m_effect->value()), size(), sink);
    else if (m_look.particles)
        RisingEmojiBurst::paint(m_effect->value(), x, size(), m_look.particles, sink);

    const QPixmap &glyph = m_glyphs.glyph(m_look.centre, m_look.centreSize, devicePixelRatioF());
    const QPointF centre(width() / 2.0, height() / 2.0);
    if (m_look.style == Style::Buzz) {
        // The glyph falls from 300 px above the centre with a tilt of -0.5 rad; both reach zero as
        // a reaches 1.
        const double a = easeOut(m_entrance->value());
        double sx = 1, sy = 1;
        // A squash on landing: over the first 15% of the shake the glyph goes to 0.9 by 1.15, and
        // over the next 15% back to 1. At s = 0.075, u is 0.5 and the scale 0.95 by 1.075.
        if (s > 0 && s < 0.15) {
            const double u = s / 0.15;
            sx = 1 - 0.1 * u;
            sy = 1 + 0.15 * u;
        } else if (s >= 0.15 && s < 0.3) {
            const double u = (s - 0.15) / 0.15;
            sx = 0.9 + 0.1 * u;
            sy = 1.15 - 0.15 * u;
        }
        paintCentredGlyph(p, glyph, centre + QPointF(0, 300 * (a - 1)), sx, sy, 0.5 * (a - 1), 1 - x);
    } else {
        const double e = m_entrance->value();
        // The sine adds up to 20% halfway and is zero at both ends, so the glyph settles at
        // exactly full size; under reduced motion e is 1 from the start.
        const double scale = easeOutBack(e) * (1 + 0.2 * std::sin(kPi * e));
        paintCentredGlyph(p, glyph, centre, scale, scale, 0, 1 - x);
    }

    // The banner rises and fades while the notice leaves.
    const QRectF banner = bannerRect().translated(0, -40 * easeOut(x));
    p.save();
    p.setOpacity(clamp01(1 - x));
    paintGlow(p, banner, 16, withAlpha(m_look.glow, 0.5), 20, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(m_look.banner);
    p.drawRoundedRect(banner, 16, 16);
    p.setPen(Qt::white);
    p.setFont(textFont(20, 700));
    p.drawText(banner.adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetricsF(p.font()).elidedText(m_look.text, Qt::ElideRight, banner.width() - 32));
    p.restore();
}

// Look is filled by position, so the values here and in the two classes below must follow the
// order of its fields. The particle chooser stays empty because the Buzz style paints rings
// instead.
BuzzOverlay::BuzzOverlay(const EffectEnv &env, const QString &sender, std::function<void()> completion,
                         QWidget *parent)
    : InteractionFrame(env,
                       Look{Style::Buzz, 0.6, QColor(0xFF00796Bu), QColor(0xFF009688u),
                            sender + QStringLiteral(" te ha dado un zumbido"), QStringLiteral("👊"), 120, {}, true,
                            400, 500, Haptics::Kind::Heavy},
                       std::move(completion), parent)
{
}

KissOverlay::KissOverlay(const EffectEnv &env, const QString &sender, std::function<void()> completion,
                         QWidget *parent)
    : InteractionFrame(env,
                       Look{Style::Burst, 0.5, QColor(0xFFC51162u), QColor(0xFFFF4081u),
                            sender + QStringLiteral(" te ha dado un beso"), QStringLiteral("💋"), 140,
                            RisingEmojiBurst::kissChooser(), false, 500, 600, Haptics::Kind::Light},
                       std::move(completion), parent)
{
}

// The action supplies text, emoji, particles and whether the notice shakes; its one colour serves
// both banner and glow.
InteractionOverlay::InteractionOverlay(const EffectEnv &env, const QString &sender, const InteractionAction &action,
                                       std::function<void()> completion, QWidget *parent)
    : InteractionFrame(env,
                       Look{Style::Burst, 0.5, QColor::fromRgba(action.colour), QColor::fromRgba(action.colour),
                            sender + u' ' + action.text, action.emoji, 140,
                            RisingEmojiBurst::listChooser(action.particles), action.shake, 500, 600,
                            Haptics::Kind::Light},
                       std::move(completion), parent)
{
    // Replaces the name that the base constructor gave to burst-style overlays.
    setObjectName(QStringLiteral("interactionOverlay"));
}

// ---- gift

GiftReceivedOverlay::GiftReceivedOverlay(const EffectEnv &env, const QString &sender, const QString &emoji,
                                         const QString &name, std::function<void()> completion, QWidget *parent)
    : EffectOverlay(env, std::move(completion), parent),
      m_title(sender + QStringLiteral(" te ha enviado un regalo!")), m_emoji(emoji), m_name(name),
      m_animation(animation(animationMs, 1.0))
{
    setObjectName(QStringLiteral("giftReceivedOverlay"));
    // One animation plays both entrance and exit, so finished() can arrive twice; only the one
    // after close() ends the notice.
    connect(m_animation, &ClockAnimation::finished, this, [this] {
        if (m_closing)
            complete();
    });
    m_animation->forward();
    // Counted from creation, so the time on screen includes the entrance.
    later(shownMs, [this] { close(); });
}

// Reverses from wherever the animation stands, so closing at a value of 0.25 takes a quarter of
// the full time. The guard keeps a second call, such as the timer's after an earlier close, from
// restarting the exit.
void GiftReceivedOverlay::close()
{
    if (m_closing || isDisposed())
        return;
    m_closing = true;
    m_animation->reverse();
}

double GiftReceivedOverlay::value() const { return m_animation->value(); }

// Stacks a 110 px glyph area, a 12 px gap, the title box with 24 px of padding, a 6 px gap and the
// gift's name, all centred. paintEvent() repeats these numbers, so change both together or the tap
// area drifts from the picture.
QRectF GiftReceivedOverlay::groupRect() const
{
    const QFontMetricsF title(textFont(18, 600));
    const QFontMetricsF name(textFont(14, 400));
    const double boxW = std::min(title.horizontalAdvance(m_title) + 40, double(width()) - 32);
    const double w = std::max({boxW, name.horizontalAdvance(m_name), 110.0});
    const double h = 110 + 12 + title.height() + 24 + 6 + name.height();
    return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

QRectF GiftReceivedOverlay::closeButtonRect() const
{
    // Centred on the group's corner, so three quarters of it lie outside the group; that is why
    // contentRects() lists it separately.
    const QRectF g = groupRect();
    return QRectF(g.right() - 16, g.top() - 16, 32, 32);
}

QList<QRectF> GiftReceivedOverlay::contentRects() const { return {groupRect(), closeButtonRect()}; }

void GiftReceivedOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double v = m_animation->value();
    // The group pops in: it grows to 1.3 at c = 0.4 and settles at 1 by c = 0.6. At c = 0.2 the
    // scale is 0.65, at c = 0.5 it is 1.15. Reversing plays the same steps backwards.
    const double c = easeOut(v);
    double scale = 1.0;
    if (c < 0.4)
        scale = 1.3 * c / 0.4;
    else if (c < 0.6)
        scale = 1.3 - 0.3 * (c - 0.4) / 0.2;
    // Full opacity is reached at v = 0.3, so on the way out the notice fades only during the last
    // 30% of the value.
    const double opacity = clamp01(v / 0.3);
    p.fillRect(rect(), withAlpha(Qt::black, 0.4 * opacity));

    const QRectF g = groupRect();
    p.setOpacity(opacity);
    // Scales about the group's centre; without the two shifts it would grow out of the window's
    // top-left corner.
    p.translate(g.center());
    p.scale(scale, scale);
    p.translate(-g.center());

    const QPixmap &glyph = m_glyphs.glyph(m_emoji, 80, devicePixelRatioF());
    paintCentredGlyph(p, glyph, QPointF(g.center().x(), g.top() + 55), 1, 1, 0, 1);

    const QFont titleFont = textFont(18, 600);
    const QFontMetricsF tm(titleFont);
    const double boxW = std::min(tm.horizontalAdvance(m_title) + 40, g.width());
    const QRectF box(g.center().x() - boxW / 2, g.top() + 110 + 12, boxW, tm.height() + 24);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::black, 0.7));
    p.drawRoundedRect(box, 14, 14);
    p.setPen(Qt::white);
    p.setFont(titleFont);
    p.drawText(box.adjusted(20, 0, -20, 0), Qt::AlignCenter,
               tm.elidedText(m_title, Qt::ElideRight, box.width() - 40));
    p.setFont(textFont(14, 400));
    p.setPen(withAlpha(Qt::white, 0.7));
    p.drawText(QRectF(g.left(), box.bottom() + 6, g.width(), QFontMetricsF(p.font()).height()), Qt::AlignCenter,
               m_name);

    // The close button on the group's top-right corner.
    const QRectF b = closeButtonRect();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::black, 0.5));
    p.drawEllipse(b);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    const QRectF cross = QRectF(0, 0, 10, 10).translated(b.center() - QPointF(5, 5));
    p.drawLine(cross.topLeft(), cross.bottomRight());
    p.drawLine(cross.topRight(), cross.bottomLeft());
}

// ---- kick

KickNotice::KickNotice(const EffectEnv &env, const QString &channel, const QString &reason,
                       std::function<void()> completion, QWidget *parent)
    : EffectOverlay(env, std::move(completion), parent), m_channel(channel), m_reason(reason.trimmed()),
      m_entrance(animation(500, 1.0)), m_shake(animation(700, 0.0)), m_exit(animation(600, 0.0)),
      m_flash(animation(300, 0.0)), m_tick(env.clock->createTimer(this))
{
    // Sequence: a 500 ms entrance, then shake and flash together, 300 ms later a second pulse and
    // the start of the countdown, and at zero a 600 ms exit that completes the notice. The reason
    // was trimmed above, so one made of spaces counts as none and gets no box.
    setObjectName(QStringLiteral("kickNotice"));
    connect(m_tick.get(), &ClockTimer::timeout, this, &KickNotice::onTick);
    connect(m_exit, &ClockAnimation::finished, this, &KickNotice::complete);
    connect(m_entrance, &ClockAnimation::finished, this, [this] {
        if (isDisposed())
            return;
        m_shake->forward();
        m_flash->forward();
        feedback(Haptics::Kind::Heavy);
        later(300, [this] {
            feedback(Haptics::Kind::Heavy);
            // The first decrement comes about 1.8 s after creation: 500 ms of entrance, this 300
            // ms delay and the first full second.
            m_tick->start(1000);
        });
    });
    feedback(Haptics::Kind::Heavy);
    m_entrance->forward();
}

double KickNotice::entrance() const { return m_entrance->value(); }
double KickNotice::exitValue() const { return m_exit->value(); }
double KickNotice::shakeValue() const { return m_shake->value(); }
double KickNotice::flashValue() const { return m_flash->value(); }

void KickNotice::onTick()
{
    // A disposed or hidden notice stops the timer and leaves the count as it is.
    if (isDisposed() || isHidden()) {
        m_tick->stop();
        return;
    }
    --m_countdown;
    update();
    // From 1 the count drops to 0, the repaint shows 0 and the exit starts on the same tick.
    if (m_countdown < 1) {
        m_tick->stop();
        close();
    }
}

void KickNotice::close()
{
    if (m_closing || isDisposed())
        return;
    m_closing = true;
    m_exit->forward();
}

namespace {
// Holds the resting places of the parts. Painting and tap testing both take them from
// kickLayout(), which keeps them in agreement; movement is added by the caller.
struct KickLayout {
    QRectF boot, badge, title, card, countdown;
};

QFont kickTitleFont()
{
    // Measuring and drawing must share this font: the 6 px letter spacing widens the word, and the
    // badge is sized from that width.
    QFont f = textFont(36, 900);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    return f;
}

double cardHeight(bool withReason, double width, const QString &reason)
{
    double h = 20 + QFontMetricsF(textFont(16, 400)).height() + 4 + QFontMetricsF(textFont(22, 700)).height() + 20;
    if (withReason) {
        QFont italic = textFont(14, 400);
        italic.setItalic(true);
        // The wrap width leaves 32 px per side: 16 of card margin and 16 of padding inside the
        // reason box. paintEvent() uses the same insets, so the text wraps at the same places
        // there.
        const QRectF r = QFontMetricsF(italic).boundingRect(QRectF(0, 0, width - 64, 1000),
                                                            Qt::AlignCenter | Qt::TextWordWrap, reason);
        // 8 px of gap above the box and 8 px of padding over and under the text.
        h += 8 + r.height() + 16;
    }
    return h;
}

KickLayout kickLayout(const QSizeF &size, const QString &reason)
{
    KickLayout l;
    // Countdown: its bottom 40 px above the window's bottom edge.
    const double cdH = QFontMetricsF(textFont(14, 400)).height() + 6 + 76 + 8 + QFontMetricsF(textFont(12, 400)).height();
    l.countdown = QRectF(size.width() / 2 - 110, size.height() - 40 - cdH, 220, cdH);
    // The card 100 px above the bottom edge, lifted above the countdown when they would meet.
    const double cardW = size.width() - 48;
    const double cardH = cardHeight(!reason.isEmpty(), cardW, reason);
    // For example, a 120 px countdown in an 800 px window has its top at 640, so the card ends at
    // 624 rather than 700.
    const double bottom = std::min(size.height() - 100, l.countdown.top() - 16);
    l.card = QRectF(24, bottom - cardH, cardW, cardH);
    // Title block at rest: 40 px above the centre, or above the card on a short window.
    const QFontMetricsF title(kickTitleFont());
    const double badgeW = title.horizontalAdvance(QStringLiteral("KICKEADO")) + 48;
    const double badgeH = title.height() + 20;
    const double blockH = 160 + 20 + badgeH;
    double top = (size.height() - blockH) / 2 - 40;
    // Take an 800 px window, a 250 px block and a card top at 460: the block would start at 235
    // and end at 485, past the limit of 444, so it moves up to 194. It is not pushed higher than 8
    // px from the window's top.
    if (top + blockH > l.card.top() - 16)
        top = std::max(8.0, l.card.top() - 16 - blockH);
    l.boot = QRectF((size.width() - 160) / 2, top, 160, 160);
    // 180 is the 160 px boot plus a 20 px gap.
    l.badge = QRectF((size.width() - badgeW) / 2, top + 180, badgeW, badgeH);
    l.title = l.boot.united(l.badge);
    return l;
}
} // namespace

// Computed from the current size on each call, so nothing has to be refreshed after a resize.
QRectF KickNotice::titleRect() const { return kickLayout(size(), m_reason).title; }
QRectF KickNotice::cardRect() const { return kickLayout(size(), m_reason).card; }
QRectF KickNotice::countdownRect() const { return kickLayout(size(), m_reason).countdown; }
QList<QRectF> KickNotice::contentRects() const
{
    const KickLayout l = kickLayout(size(), m_reason);
    // The title block where it stands now (it drops in from above).
    const double e = elasticOut(m_entrance->value(), 0.4);
    // Must match the shift in paintEvent(), or taps during the drop would miss the title. The
    // shift starts at -360 and is 0 at e = 1.
    return {l.title.translated(0, 360 * e - 360), l.card, l.countdown};
}

void KickNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor amber = QColor::fromRgba(accent);
    const double x = m_exit->value();
    p.fillRect(rect(), withAlpha(Qt::black, clamp01(0.7 - x)));
    const double f = m_flash->value();
    // The open range matters: at rest the value is 0, which would otherwise paint the strongest
    // flash, 0.3, before and after the run.
    if (f > 0 && f < 1)
        p.fillRect(rect(), withAlpha(amber, 0.3 * (1 - f)));

    const double s = m_shake->value();
    // Cosine is 1 at zero, so without the s > 0 test the notice would sit 10 px too low until its
    // shake began.
    if (s > 0 && s < 1)
        p.translate(25 * std::sin(8 * kPi * s) * (1 - s), 10 * std::cos(6 * kPi * s) * (1 - s));

    const KickLayout l = kickLayout(size(), m_reason);
    const double fade = clamp01(1 - x);

    // Title block: drops in from 400 px above its centred place (its rest
    // place, l.title, is already 40 px above the centre).
    const double e = elasticOut(m_entrance->value(), 0.4);
    p.save();
    p.setOpacity(fade);
    const QPointF pivot = l.title.center();
    // Moves the origin to the block's centre before turning, so the tilt, from -0.8 rad to 0,
    // pivots there. The elastic curve passes 1 on its way, so the block swings a little beyond its
    // place before settling.
    p.translate(pivot.x(), pivot.y() + 360 * e - 360);
    p.rotate(0.8 * (e - 1) * 180.0 / kPi);
    p.translate(-pivot.x(), -pivot.y());
    paintCentredGlyph(p, m_glyphs.glyph(QStringLiteral("👢"), 140, devicePixelRatioF()), l.boot.center(), 1, 1, 0, 1);
    paintGlow(p, l.badge, 12, withAlpha(amber, 0.4), 30, 8);
    p.setBrush(withAlpha(amber, 0.25));
    p.setPen(QPen(withAlpha(amber, 0.8), 2));
    p.drawRoundedRect(l.badge, 12, 12);
    p.setFont(kickTitleFont());
    p.setPen(withAlpha(amber, 0.35));
    // Four faint copies shifted by 1.5 px form a halo; the solid word goes on top afterwards.
    for (const QPointF d : {QPointF(-1.5, 0), QPointF(1.5, 0), QPointF(0, -1.5), QPointF(0, 1.5)})
        p.drawText(l.badge.translated(d), Qt::AlignCenter, QStringLiteral("KICKEADO"));
    p.setPen(amber);
    p.drawText(l.badge, Qt::AlignCenter, QStringLiteral("KICKEADO"));
    p.restore();

    // Channel card, rising as it fades.
    p.save();
    p.setOpacity(fade);
    const QRectF card = l.card.translated(0, -40 * easeOut(x));
    p.setBrush(QColor::fromRgba(0xDD000000u));
    p.setPen(QPen(withAlpha(amber, 0.5), 1));
    p.drawRoundedRect(card, 16, 16);
    // y walks down the card line by line. Its steps have to match the sums in cardHeight(), which
    // fixed the card's height beforehand.
    double y = card.top() + 20;
    const QFont lead = textFont(16, 400);
    p.setFont(lead);
    p.setPen(withAlpha(Qt::white, 0.8));
    const double leadH = QFontMetricsF(lead).height();
    p.drawText(QRectF(card.left() + 16, y, card.width() - 32, leadH), Qt::AlignCenter,
               QStringLiteral("Has sido expulsado de"));
    y += leadH + 4;
    const QFont name = textFont(22, 700);
    p.setFont(name);
    p.setPen(Qt::white);
    const double nameH = QFontMetricsF(name).height();
    p.drawText(QRectF(card.left() + 16, y, card.width() - 32, nameH), Qt::AlignCenter,
               QFontMetricsF(name).elidedText(m_channel, Qt::ElideRight, card.width() - 32));
    y += nameH;
    if (!m_reason.isEmpty()) {
        y += 8;
        QFont italic = textFont(14, 400);
        italic.setItalic(true);
        // What remains above the 20 px bottom margin is the text height plus 16 px, and the 8 px
        // insets below leave exactly the measured height.
        const QRectF box(card.left() + 16, y, card.width() - 32, card.bottom() - 20 - y);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(amber, 0.15));
        p.drawRoundedRect(box, 10, 10);
        p.setFont(italic);
        p.setPen(withAlpha(Qt::white, 0.9));
        p.drawText(box.adjusted(16, 8, -16, -8), Qt::AlignCenter | Qt::TextWordWrap, m_reason);
    }
    p.restore();

    // Countdown.
    p.save();
    p.setOpacity(fade);
    const QRectF cd = l.countdown;
    const QFont small = textFont(14, 400);
    const double smallH = QFontMetricsF(small).height();
    p.setFont(small);
    p.setPen(withAlpha(Qt::white, 0.6));
    p.drawText(QRectF(cd.left(), cd.top(), cd.width(), smallH), Qt::AlignCenter, countdownCaption());
    // The same 6, 76 and 8 px steps make up the countdown height in kickLayout().
    const QRectF circle(cd.center().x() - 38, cd.top() + smallH + 6, 76, 76);
    p.setBrush(withAlpha(Qt::black, 0.6));
    p.setPen(QPen(amber, 3));
    // Inset by half the 3 px pen, which keeps the whole ring inside the 76 px circle.
    p.drawEllipse(circle.adjusted(1.5, 1.5, -1.5, -1.5));
    p.setFont(textFont(36, 900));
    p.setPen(amber);
    p.drawText(circle, Qt::AlignCenter, QString::number(std::max(0, m_countdown)));
    const QFont hint = textFont(12, 400);
    p.setFont(hint);
    p.setPen(withAlpha(Qt::white, 0.4));
    p.drawText(QRectF(cd.left(), circle.bottom() + 8, cd.width(), QFontMetricsF(hint).height()), Qt::AlignCenter,
               QStringLiteral("Toca para cerrar antes"));
    p.restore();
}

// ---- show operations

EffectOverlay *overlayInSlot(OverlaySlot slot) { return slotRef(slot).data(); }

BuzzOverlay *showBuzzOverlay(QWidget *context, const EffectEnv &env, const QString &sender)
{
    // Capturing by reference is fine because showInSlot() calls the maker before it returns; only
    // the completion is kept.
    return showInSlot(OverlaySlot::Buzz, context,
                      [&](std::function<void()> done) { return new BuzzOverlay(env, sender, std::move(done)); });
}

KissOverlay *showKissOverlay(QWidget *context, const EffectEnv &env, const QString &sender)
{
    return showInSlot(OverlaySlot::Kiss, context,
                      [&](std::function<void()> done) { return new KissOverlay(env, sender, std::move(done)); });
}

KissOverlay *showKissOverlay(QWidget *context, AppContainer &container, const QString &kissedNick)
{
    return showKissOverlay(context, effectEnvOf(container), kissedNick);
}

InteractionOverlay *showInteractionOverlay(QWidget *context, const EffectEnv &env, const QString &sender,
                                           const InteractionAction &action)
{
    return showInSlot(OverlaySlot::Interaction, context, [&](std::function<void()> done) {
        return new InteractionOverlay(env, sender, action, std::move(done));
    });
}

KickNotice *showKickNotice(QWidget *context, const EffectEnv &env, const QString &channel, const QString &reason)
{
    return showInSlot(OverlaySlot::Kick, context, [&](std::function<void()> done) {
        return new KickNotice(env, channel, reason, std::move(done));
    });
}

GiftReceivedOverlay *showGiftOverlay(QWidget *context, const EffectEnv &env, const QString &emoji,
                                     const QString &giftName, const QString &sender)
{
    // No slot: each gift removes only itself.
    auto holder = std::make_shared<QPointer<EffectOverlay>>();
    // The completion needs the overlay's address before the overlay exists, so it shares a holder
    // that is filled right after construction. The guarded pointer inside turns null if the window
    // deletes the overlay first, and the removal then does nothing.
    auto *overlay = new GiftReceivedOverlay(env, sender, emoji, giftName, [holder] { removeOverlayNow(holder->data()); });
    *holder = overlay;
    placeOverlay(context, overlay);
    return overlay;
}

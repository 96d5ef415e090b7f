/*
 * Draws the avatars of list rows and keeps them moving without a widget per row. Each paint takes
 * the picture from the shared registry entry and records, per lower-cased nick, the viewport
 * rectangles it covered and the GIF frame or ring it showed. The ticker callbacks and the entries'
 * signals use these records to ask for repaints of just those rectangles, and the repaint in turn
 * refreshes the records. Paint events and scrolling prune or shift the rectangles, so the records
 * follow what is on the viewport. The tickers are joined only while a recorded avatar moves and
 * the viewport is on screen.
 */
#include "users/NickAvatarRows.h"

#include "core/Clock.h"
#include "core/SharedTicker.h"
#include "core/ui/OnScreen.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "settings/NotificationSettingsNotifier.h"
#include "users/NickColor.h"
#include "users/UsersServices.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <cmath>

namespace {
// The look reaches past the picture's square: ring and badges 4 px, the shadow 6 px below.
QRectF lookRect(const QRectF &square)
{
    return square.adjusted(-4, -4, 4, 6);
}
} // namespace

// The lambdas keep references and a pointer to the container's objects, so those must outlive the
// returned source. The conversation, the own nick and the aura setting are read on each call, so a
// row painted after a change gets the new values.
NickAvatarRowSource nickAvatarRowSource(AppContainer &container, std::function<QString()> conversation)
{
    NickAvatarRowSource source;
    ChannelStatesNotifier &channels = channelStatesProvider(container);
    source.roleOf = [&channels, conversation](const QString &nick) {
        const auto it = channels.state().constFind(conversation().toLower());
        // A conversation without channel state gives no role, hence no badge or role ring.
        return it == channels.state().constEnd() ? IrcRole::None : it->roleOf(nick);
    };
    NotificationSettingsNotifier &settings = notificationSettingsProvider(container);
    NickStyleCache *styles = &nickStyleCacheProvider(container);
    IRCService &irc = ircServiceProvider(container);
    source.auraColourOf = [&settings, styles, &irc](const QString &nick) -> std::optional<QColor> {
        const bool own = nick.compare(irc.currentNick(), Qt::CaseInsensitive) == 0;
        const auto aura = nickAuraOf(nick, own, settings.state().nickAura, styles);
        // An aura named "none" counts as no aura; otherwise paint() would switch a ring on for it.
        if (!aura || aura->name == QLatin1String("none"))
            return std::nullopt;
        return QColor::fromRgba(aura->color);
    };
    return source;
}

NickAvatarRows::NickAvatarRows(NickAvatarRegistry &registry, QWidget *viewport, QScrollBar *scrollBar,
                               NickAvatarRowSource source, QObject *parent)
    : QObject(parent), m_registry(registry), m_viewport(viewport), m_source(std::move(source))
{
    // Without a viewport paint() still draws, but nothing is recorded or animated.
    if (viewport) {
        viewport->installEventFilter(this);
        // Minimised or covered, no avatar turns or plays.
        m_onScreen = new OnScreenWatch(*viewport);
        connect(m_onScreen, &OnScreenWatch::changed, this, &NickAvatarRows::updateRegistration);
    }
    if (scrollBar) {
        // The starting value is needed for the first scroll to give a correct distance.
        m_scroll = scrollBar->value();
        connect(scrollBar, &QScrollBar::valueChanged, this, &NickAvatarRows::scrolled);
    }
}

NickAvatarRows::~NickAvatarRows()
{
    if (m_viewport)
        m_viewport->removeEventFilter(this);
}

bool NickAvatarRows::motionAllowed() const
{
    return !m_registry.services().reduceMotion();
}

bool NickAvatarRows::gifAllowed() const
{
    // GIFs need both settings, while rings depend on reduced motion alone.
    return motionAllowed() && m_registry.services().animatedAvatars();
}

void NickAvatarRows::paint(QPainter &p, const QRectF &square, const QString &nick, bool robot, const QColor &primary,
                           const QColor &secondary)
{
    NickAvatarServices &s = m_registry.services();
    NickAvatarOptions options;
    options.size = square.width();
    options.isRobot = robot;
    options.role = m_source.roleOf(nick);
    // Robots are never asked for an aura.
    if (const auto aura = robot ? std::nullopt : m_source.auraColourOf(nick)) {
        options.showRing = true;
        options.ringColour = *aura;
    }
    AvatarPicture picture = avatarPictureFor(m_registry, nick, options);
    const QString key = nick.toLower();
    Shown shown;
    // Robots and blank nicks get no registry entry from here and so no GIF frames.
    if (!robot && !key.trimmed().isEmpty()) {
        NickAvatarEntry &entry = m_registry.entryFor(nick);
        watch(key, entry);
        // Frames are decoded at three times the drawn side: a 32 px square asks for 96.
        shown.decodeSize = int(std::lround(3 * options.size));
        if (!picture.image.isNull()) {
            // Null while the frames decode or when the picture is no GIF; the still picture then
            // stays.
            if (const GifFrameSequence *frames = entry.rowFrames(shown.decodeSize)) {
                // Under reduced motion or with animated avatars off a GIF keeps its first frame.
                const bool moving = gifAllowed();
                picture.image = moving ? frames->current() : frames->frames.first();
                shown.gif = moving && frames->isAnimated();
                shown.frame = moving ? frames->index : 0;
            }
        }
    }
    // Rings turn as the NickAvatar view's do: one turn per 3 s, still under reduced motion.
    shown.ring = (options.showRing || (robot && !options.square)) && motionAllowed() && s.clock;
    // The phase comes from the clock alone, so all rows turn in step: at 4500 ms the remainder is
    // 1500 and the phase 0.5.
    const qreal phase = shown.ring ? double(s.clock->monotonicMs() % 3000) / 3000.0 : 0.0;
    p.setRenderHint(QPainter::Antialiasing);
    paintNickAvatar(p, square, picture, options, phase, primary, secondary);

    // Only what lands on the viewport itself can be repainted by rectangle.
    if (!m_viewport || p.device() != m_viewport.data())
        return;
    // The painter's transform turns row coordinates into viewport ones. A 40 px square at (10, 10)
    // becomes a 48 by 50 rectangle at (6, 6), rounded outwards and clipped to the visible area.
    const QRect onViewport = p.transform().mapRect(lookRect(square)).toAlignedRect() & m_viewport->rect();
    if (onViewport.isEmpty())
        return;
    // One record serves all rows of a nick, so rectangles add up while the flags and frame are
    // those of the latest paint. The contains check matters because a partly repainted avatar is
    // still on record.
    Shown &known = m_shown[key];
    if (!known.rects.contains(onViewport))
        known.rects.append(onViewport);
    known.gif = shown.gif;
    known.ring = shown.ring;
    known.frame = shown.frame;
    known.decodeSize = shown.decodeSize;
    // Only joining is urgent here; a ticker no longer needed is left at the end of its next tick.
    if (shown.gif || shown.ring)
        updateRegistration();
}

void NickAvatarRows::watch(const QString &key, NickAvatarEntry &entry)
{
    // Painting calls this again and again; without the check each paint would add another pair of
    // connections.
    if (m_watched.contains(key))
        return;
    m_watched.insert(key);
    // A picture or frames that arrive later show on the rows already drawn.
    connect(&entry, &NickAvatarEntry::changed, this, [this, key] { repaint(key); });
    connect(&entry, &NickAvatarEntry::rowFramesReady, this, [this, key] { repaint(key); });
}

// Returns every recorded rectangle, those of still avatars included.
QList<QRect> NickAvatarRows::animatedRects() const
{
    QList<QRect> out;
    for (const Shown &s : m_shown)
        out += s.rects;
    return out;
}

int NickAvatarRows::shownFrame(const QString &nick) const
{
    const auto it = m_shown.constFind(nick.toLower());
    // -1 means the nick is not on record; 0 is also what a still picture reports.
    return it == m_shown.constEnd() ? -1 : it->frame;
}

void NickAvatarRows::repaint(const QString &key)
{
    if (!m_viewport)
        return;
    // update() only queues a paint, so callers may call this while iterating over m_shown.
    if (const auto it = m_shown.constFind(key); it != m_shown.constEnd())
        for (const QRect &r : it->rects)
            m_viewport->update(r);
}

// Joins or leaves each ticker to match the records, settings and visibility. A zero token means
// not joined, so repeated calls change nothing.
void NickAvatarRows::updateRegistration()
{
    NickAvatarServices &s = m_registry.services();
    bool gif = false, ring = false;
    for (const Shown &shown : std::as_const(m_shown)) {
        gif = gif || (shown.gif && !shown.rects.isEmpty());
        ring = ring || (shown.ring && !shown.rects.isEmpty());
    }
    const bool seen = !m_onScreen || m_onScreen->onScreen();
    gif = gif && seen && gifAllowed() && s.gifTicker && s.clock;
    ring = ring && seen && motionAllowed() && s.animationTicker && s.clock;
    if (gif && !m_gifToken)
        m_gifToken = s.gifTicker->addListener([this] { gifTick(); }, this);
    else if (!gif && m_gifToken) {
        s.gifTicker->removeListener(m_gifToken);
        m_gifToken = 0;
    }
    if (ring && !m_ringToken)
        m_ringToken = s.animationTicker->addListener([this] { ringTick(); }, this);
    else if (!ring && m_ringToken) {
        s.animationTicker->removeListener(m_ringToken);
        m_ringToken = 0;
    }
}

void NickAvatarRows::gifTick()
{
    if (!gifAllowed()) {
        // Back to the first frame, then off the ticker.
        for (auto it = m_shown.begin(); it != m_shown.end(); ++it)
            if (it->gif && it->frame != 0)
                repaint(it.key());
        // GIFs are disallowed at this point, so this call drops the GIF listener.
        updateRegistration();
        return;
    }
    const qint64 now = m_registry.services().clock->monotonicMs();
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
        if (!it->gif || it->rects.isEmpty())
            continue;
        // Another list may have moved the shared frame on this tick already.
        NickAvatarEntry &entry = m_registry.entryFor(it.key());
        // The result is ignored on purpose: the comparison with the frame last painted decides. If
        // frame 2 was painted and the shared index is 3, the row repaints, whoever advanced it.
        entry.advanceRowFrame(now);
        const GifFrameSequence *frames = entry.rowFrames(it->decodeSize);
        if (!frames || frames->index != it->frame)
            repaint(it.key());
    }
    updateRegistration();
}

void NickAvatarRows::ringTick()
{
    // With motion just turned off this paints the rings still, then leaves the ticker.
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it)
        if (it->ring)
            repaint(it.key());
    updateRegistration();
}

bool NickAvatarRows::eventFilter(QObject *watched, QEvent *event)
{
    // What this paint covers is painted again and recorded anew.
    if (watched == m_viewport.data() && event->type() == QEvent::Paint) {
        // The filter runs before the viewport handles the event, so old rectangles are gone when
        // paint() records new ones.
        const QRegion region = static_cast<QPaintEvent *>(event)->region();
        for (auto it = m_shown.begin(); it != m_shown.end();) {
            // Only rectangles wholly inside the region go; a partly covered avatar still has
            // pixels on screen that must keep being repainted.
            it->rects.removeIf([&region](const QRect &r) { return (region & r) == QRegion(r); });
            if (it->rects.isEmpty())
                it = m_shown.erase(it);
            else
                ++it;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Scrolling from 100 to 130 gives a shift of -30, moving the rectangles up by 30 px.
void NickAvatarRows::scrolled(int value)
{
    // The list moves the pixels already drawn: their avatars move with them.
    const int dy = m_scroll - value;
    m_scroll = value;
    if (!m_viewport)
        return;
    const QRect area = m_viewport->rect();
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        QList<QRect> moved;
        // Rectangles are clipped to the viewport, and a nick whose last one has left it is
        // forgotten.
        for (const QRect &r : std::as_const(it->rects))
            if (const QRect t = r.translated(0, dy) & area; !t.isEmpty())
                moved.append(t);
        it->rects = moved;
        if (moved.isEmpty())
            it = m_shown.erase(it);
        else
            ++it;
    }
}

/*
 * Finds, loads and paints the avatar of a nick. A registry shares one entry per lower-cased nick;
 * the entry gets an address from the avatar service, loads the picture, and tries a default
 * picture once before it counts as failed. The widget follows its entry through the changed signal
 * and can animate, while avatarPictureFor takes a still snapshot of the same entry for direct
 * painting. Either way the result goes to paintNickAvatar, which draws a look once and then copies
 * it from a cache.
 */
#include "users/NickAvatar.h"

#include "core/Clock.h"
#include "core/SharedTicker.h"
#include "emoji/NetworkImageLoader.h"
#include "users/AnimatedGifAvatar.h"
#include "users/AvatarService.h"
#include "users/NickColor.h"
#include "users/RoleIcons.h"

#include <QCache>
#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kRingMargin = 3;   // the ring view is size + 5, rounded up to whole pixels each side

bool isRemote(const QString &s)
{
    return s.startsWith(QLatin1String("http://")) || s.startsWith(QLatin1String("https://"));
}

// Still avatars are decoded near their shown size (2,000 rows stay within tens of MB);
// GIF frames get their own 3x decode in the animated view.
int entryDecodeSize()
{
    // The load and the later animation() checks pass this same size, so both ask the loader about
    // one decode.
    return 64;
}

void drawCover(QPainter &p, const QRectF &target, const QImage &image, bool contain = false)
{
    const QSizeF src = image.size();
    if (src.isEmpty())
        return;
    const qreal sx = target.width() / src.width();
    const qreal sy = target.height() / src.height();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (contain) {
        const qreal s = std::min(sx, sy);
        const QSizeF shown = src * s;
        p.drawImage(QRectF(target.center().x() - shown.width() / 2, target.center().y() - shown.height() / 2,
                           shown.width(), shown.height()),
                    image);
        return;
    }
    const qreal s = std::max(sx, sy);
    const QSizeF from(target.width() / s, target.height() / s);
    p.drawImage(target, image,
                QRectF((src.width() - from.width()) / 2, (src.height() - from.height()) / 2, from.width(), from.height()));
}

QColor presenceColour(const QString &presence)
{
    if (presence == QLatin1String("absent"))
        return QColor(0xFFFF9800);
    if (presence == QLatin1String("dnd"))
        return QColor(0xFFF44336);
    if (presence == QLatin1String("online"))
        return QColor(0xFF4CAF50);
    if (presence == QLatin1String("offline"))
        return QColor(0xFF9E9E9E);
    // An invalid colour means an unknown presence, and the painter then leaves the dot out.
    return QColor();
}
} // namespace

// Voice and None share the light blue at the end. The painter asks only for roles other than None,
// so in a ring it stands for voice.
QColor roleRingColour(IrcRole role)
{
    switch (role) {
    case IrcRole::Owner: return QColor(0xFFE53935);
    case IrcRole::Admin: return QColor(0xFFFF9800);
    case IrcRole::Operator: return QColor(0xFF1E88E5);
    case IrcRole::Halfop: return QColor(0xFF43A047);
    case IrcRole::Voice:
    case IrcRole::None: break;
    }
    return QColor(0xFF81D4FA);
}

// ---- NickAvatarEntry

NickAvatarEntry::NickAvatarEntry(const QString &nick, NickAvatarServices &services, QObject *parent)
    : QObject(parent), m_nick(nick), m_services(services), m_canonical(nick.trimmed())
{
}

// Starts the search for a picture anew. Each call takes the next generation number, and a lookup
// answer carrying an older one is dropped: after two quick calls numbered 1 and 2, the answer to 1
// finds 2 in m_generation and returns. With a blank nick or no service nothing is looked up, and
// the picture held so far stays.
void NickAvatarEntry::resolveAvatar()
{
    const int g = ++m_generation;
    const QString trimmed = m_nick.trimmed();
    delete m_loadContext;
    m_loadContext = nullptr;
    if (trimmed.isEmpty() || !m_services.service) {
        Q_EMIT changed();
        return;
    }
    m_canonical = m_services.canonicalNick(trimmed);
    const bool preferAnimated = m_services.animatedAvatars();
    const QString custom = m_services.customAvatarField(m_canonical).value_or(QString()).trimmed();
    // Only an https address on one of the network's avatar hosts counts.
    if (!custom.isEmpty() && m_services.service->isAcceptedAvatarAddress(custom)) {
        m_displayUrl = custom;
        m_fallbackUsed = false;
        m_failed = false;
        // Cleared before the signal, so nobody pairs the old picture with the new address. Until
        // the load delivers, widgets show their text.
        m_image = QImage();
        Q_EMIT changed();
        listenImage(QUrl(custom));
        return;
    }
    m_services.service->lookup(m_canonical, preferAnimated, this, [this, g, preferAnimated](const std::optional<QString> &result) {
        if (g != m_generation)
            return;
        avatarLog(QStringLiteral("[AVATAR-LOAD] nick=\"%1\" canonical=\"%2\" preferAnimated=%3 bestUrl=%4")
                      .arg(m_nick, m_canonical, preferAnimated ? QStringLiteral("true") : QStringLiteral("false"),
                           result.value_or(QStringLiteral("null"))));
        m_displayUrl = result;
        m_fallbackUsed = !result;
        m_failed = false;
        m_image = QImage();
        Q_EMIT changed();
        // Without an address nothing is loaded here. The service is asked for a default avatar,
        // and this entry takes up a picture only at another resolveAvatar, for example through
        // versionsChanged.
        if (result && !result->isEmpty())
            listenImage(QUrl(*result));
        else if (!m_canonical.isEmpty())
            m_services.service->ensureDefaultAvatar(m_canonical);
    });
}

// Drops all that belonged to the previous address: the load in progress, the GIF flag and the row
// frames. Setting the row size to 0 makes the next rowFrames call decode again even at the size
// used before. Callers set m_displayUrl first, because rowFrames reads the address from there.
void NickAvatarEntry::listenImage(const QUrl &url)
{
    delete m_loadContext;
    m_loadContext = new QObject(this);
    m_failed = false;
    m_imageIsGif = false;
    delete m_rowLoadContext;
    m_rowLoadContext = nullptr;
    m_rowFrames = GifFrameSequence();
    m_rowDecodeSize = 0;
    if (!m_services.loader) {
        // This ends after two rounds: the first failure switches to the default address and comes
        // back here, the second marks the entry as failed.
        loadFailed();
        return;
    }
    avatarImageProvider(*m_services.loader, url, m_loadContext, [this, url](const QImage &image) {
        if (image.isNull()) {
            loadFailed();
            return;
        }
        m_image = image;
        // What the loader decoded decides whether this is a GIF, not the ending of the address, so
        // the question can be asked only after the load.
        m_imageIsGif = !m_services.loader->animation(url, entryDecodeSize()).isEmpty();
        Q_EMIT changed();
    }, entryDecodeSize());
}

// Returns null until frames at this size are ready, and the caller needs something still to show
// meanwhile. The first call for a size starts the decode and rowFramesReady tells when to ask
// again; repeated calls at that size start nothing. One size is kept at a time, so asking for 96,
// then 48, then 96 decodes three times. The pointer leads to a member that the next change of size
// or address empties.
const GifFrameSequence *NickAvatarEntry::rowFrames(int decodeSize)
{
    if (!m_imageIsGif || m_failed || m_image.isNull() || !m_displayUrl || !m_services.loader)
        return nullptr;
    if (decodeSize == m_rowDecodeSize)
        return m_rowFrames.isEmpty() ? nullptr : &m_rowFrames;
    m_rowDecodeSize = decodeSize;
    m_rowFrames = GifFrameSequence();
    delete m_rowLoadContext;
    m_rowLoadContext = new QObject(this);
    const QUrl url(*m_displayUrl);
    // The loader keeps the file: this only decodes it again at the rows' size.
    m_services.loader->load(url, decodeSize, m_rowLoadContext, [this, url, decodeSize](const QImage &) {
        const NetworkAnimation animation = m_services.loader->animation(url, decodeSize);
        // The size stays remembered with no frames, so later calls at it get null instead of
        // trying again.
        if (animation.isEmpty())
            return;
        m_rowFrames.frames = animation.frames;
        m_rowFrames.delaysMs = animation.delaysMs;
        m_rowFrames.index = 0;
        m_rowFrames.holdFrom(m_services.clock ? m_services.clock->monotonicMs() : 0);
        Q_EMIT rowFramesReady();
    });
    return nullptr;
}

// Works in two steps: the first failure moves on to the service's default picture, the second is
// final. m_fallbackUsed survives listenImage, which is what stops the two from calling each other
// forever. The service is used without a check because loads start only after resolveAvatar has
// found one.
void NickAvatarEntry::loadFailed()
{
    if (!m_fallbackUsed) {
        m_fallbackUsed = true;
        const QUrl fallback = m_services.service->defaultAvatarUrl(m_canonical.isEmpty() ? m_nick.trimmed() : m_canonical);
        m_displayUrl = fallback.toString();
        Q_EMIT changed();
        listenImage(fallback);
        return;
    }
    m_failed = true;
    Q_EMIT changed();
}

// ---- NickAvatarRegistry

NickAvatarRegistry::NickAvatarRegistry(NickAvatarServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    m_lastAnimated = m_services.animatedAvatars();
    if (m_services.versions)
        connect(m_services.versions, &NotifierBase::changed, this, [this] { versionsChanged(); });
    if (m_services.ownGif)
        connect(m_services.ownGif, &NotifierBase::changed, this, [this] {
            // Lower-cased to match the keys of m_entries. If nobody has asked for the own nick yet
            // there is no entry, and nothing happens.
            const QString own = m_services.ownNick().toLower();
            if (auto *e = m_entries.value(own))
                e->resolveAvatar();
        });
}

// Nicks that differ only in case share an entry, which keeps the spelling of the first request.
// Entries are separate heap objects owned by the registry, so the reference stays good while the
// map grows.
NickAvatarEntry &NickAvatarRegistry::entryFor(const QString &nick)
{
    const QString key = nick.toLower();
    auto it = m_entries.find(key);
    if (it != m_entries.end())
        return **it;
    auto *entry = new NickAvatarEntry(nick, m_services, this);
    m_entries.insert(key, entry);
    if (m_services.versions)
        m_lastVersions.insert(key, m_services.versions->versionOf(key));
    // The zero character keeps the two fields apart: "ab" with nothing and "a" with "b" would
    // otherwise look equal. This is stored before the first resolve, to give inputsChanged
    // something to compare with.
    m_lastInputs.insert(key, m_services.customAvatarField(nick).value_or(QString()) + QChar(0)
                                 + m_services.styleAvatarKey(nick).value_or(QString()));
    entry->resolveAvatar();
    return *entry;
}

void NickAvatarRegistry::versionsChanged()
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        const qint64 v = m_services.versions->versionOf(it.key());
        // Only nicks whose version number moved are looked up again; the signal itself does not
        // say which ones did.
        if (v != m_lastVersions.value(it.key())) {
            m_lastVersions.insert(it.key(), v);
            (*it)->resolveAvatar();
        }
    }
}

void NickAvatarRegistry::inputsChanged()
{
    const bool animated = m_services.animatedAvatars();
    // The lookup is told whether animated pictures are preferred, so switching that setting makes
    // every entry resolve again, even with equal inputs.
    const bool animatedChanged = animated != m_lastAnimated;
    m_lastAnimated = animated;
    const QString own = m_services.ownNick().toLower();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        // The own nick takes no style key here, so for it only the custom field counts.
        const auto styleKey = it.key() == own ? std::nullopt : m_services.styleAvatarKey(it.key());
        const QString inputs = m_services.customAvatarField(it.key()).value_or(QString()) + QChar(0) + styleKey.value_or(QString());
        const bool changed = inputs != m_lastInputs.value(it.key());
        m_lastInputs.insert(it.key(), inputs);
        // Comes before the resolve below, so that the new lookup starts after the service was told
        // to forget the nick.
        if (changed && styleKey && !styleKey->isEmpty() && m_services.service)
            m_services.service->invalidateNick(it.key());
        if (changed || animatedChanged)
            (*it)->resolveAvatar();
    }
}

// ---- NickAvatar

NickAvatar::NickAvatar(NickAvatarRegistry &registry, QWidget *parent) : QWidget(parent), m_registry(registry)
{
    NickAvatarServices &s = registry.services();
    // Without all three there is no GIF player and m_gif stays null, which is why it is checked
    // before each use; animated pictures then show as still ones.
    if (s.loader && s.gifTicker && s.clock) {
        m_gif = new AnimatedGifAvatar(*s.loader, *s.gifTicker, *s.clock, this);
        // The player stays hidden: paintEvent takes its current frame and paints it with ring and
        // badges, and frameChanged only asks for a repaint.
        m_gif->hide();
        connect(m_gif, &AnimatedGifAvatar::frameChanged, this, qOverload<>(&QWidget::update));
    }
    if (s.customIcons)
        connect(s.customIcons, &NotifierBase::changed, this, [this] { refreshContent(); });
    if (s.ownGif)
        connect(s.ownGif, &NotifierBase::changed, this, [this] { refreshContent(); });
    setAttribute(Qt::WA_TranslucentBackground);
}

NickAvatar::~NickAvatar()
{
    // The ticker must not go on calling into a destroyed widget.
    if (m_ringToken && m_registry.services().animationTicker)
        m_registry.services().animationTicker->removeListener(m_ringToken);
}

void NickAvatar::setNick(const QString &nick)
{
    // The same nick is skipped only if it is already bound. A robot has no entry by design, so for
    // it the nick alone decides.
    if (nick == m_nick && (m_entry || m_options.isRobot))
        return;
    m_nick = nick;
    rebind();
}

void NickAvatar::setOptions(const NickAvatarOptions &options)
{
    // Compared before m_options is replaced. Only this flag decides whether the widget has an
    // entry at all; other options need just a refresh. sizeHint reads m_options too, so the
    // assignment also has to precede the resize.
    const bool robotChanged = options.isRobot != m_options.isRobot;
    m_options = options;
    setFixedSize(sizeHint());
    if (m_gif)
        m_gif->setAvatarSize(options.size);
    if (robotChanged)
        rebind();
    else
        refreshContent();
    updateRing();
}

void NickAvatar::rebind()
{
    // Otherwise the entry of the previous nick would keep refreshing this widget.
    QObject::disconnect(m_entryConnection);
    m_entry = nullptr;
    // Robots never look up a picture.
    if (!m_options.isRobot && !m_nick.trimmed().isEmpty()) {
        m_entry = &m_registry.entryFor(m_nick);
        m_entryConnection = connect(m_entry, &NickAvatarEntry::changed, this, [this] { refreshContent(); });
    }
    refreshContent();
    updateRing();
}

bool NickAvatar::animationAllowed() const
{
    const NickAvatarServices &s = m_registry.services();
    return s.animatedAvatars() && !s.reduceMotion();
}

// Chooses what to show, in this order: the entry's picture, the user's own GIF, the source text or
// icon, the initial. It begins by falling back to text, so while a load is running the text is
// visible and the load's callback replaces it.
void NickAvatar::refreshContent()
{
    NickAvatarServices &s = m_registry.services();
    delete m_loadContext;
    m_loadContext = nullptr;
    m_still = QImage();
    m_kind = Kind::Text;
    // True as soon as there is an address that has not failed, even while its picture is still
    // loading. The own GIF therefore steps in only when the lookup gave nothing or failed.
    const bool working = m_entry && m_entry->displayUrl() && !m_entry->displayUrl()->isEmpty() && !m_entry->failed();
    std::optional<QString> own;
    if (s.ownGif && !m_nick.isEmpty() && m_nick.compare(s.ownNick(), Qt::CaseInsensitive) == 0 && !working
        && (!s.ownGifBelongsTo || s.ownGifBelongsTo(m_nick))) {
        own = s.ownGif->state();
        if (own && own->isEmpty())
            own.reset();
    }
    if (m_gif)
        m_gif->setAnimationAllowed(animationAllowed());
    if (!own && !m_options.isRobot && working) {
        // While the picture is missing, control goes on to the source text below; the entry's
        // changed signal brings the widget back here once it arrives.
        if (!m_entry->image().isNull()) {
            const QUrl url(*m_entry->displayUrl());
            // m_gif exists only if there was a loader, so the loader needs no check of its own
            // here.
            if (m_gif && !s.loader->animation(url, entryDecodeSize()).isEmpty()) {
                m_gif->setUrl(url);
                m_kind = Kind::Gif;
            } else {
                m_still = m_entry->image();
                m_kind = Kind::Image;
            }
            update();
            return;
        }
    } else if (own && m_gif) {
        if (own->startsWith(QLatin1String("data:image/gif;base64,"))) {
            // Bytes that cannot be decoded leave the kind at text, and the source below is used.
            if (const auto bytes = decodeDataUrlBytes(*own)) {
                m_gif->setBytes(*bytes);
                m_kind = Kind::Gif;
                update();
                return;
            }
        } else if (own->contains(QLatin1String(".gif"))) {
            m_gif->setUrl(QUrl(*own));
            m_kind = Kind::Gif;
            update();
            return;
        } else if (isRemote(*own) && s.loader) {
            m_loadContext = new QObject(this);
            avatarImageProvider(*s.loader, QUrl(*own), m_loadContext, [this](const QImage &img) {
                m_still = img;
                m_kind = img.isNull() ? Kind::Text : Kind::Image;
                update();
            });
        }
    }
    // The source text: the caller's, else the nick's custom icon, else its initial.
    QString source = m_options.avatarSource.value_or(QString());
    if (source.isEmpty() && s.customIcons)
        source = s.customIcons->iconFor(m_nick).value_or(QString());
    // A robot with another source of its own skips the drawn robot and goes through the asset, web
    // or text cases like any nick.
    if (m_options.isRobot && (source.isEmpty() || source == QStringLiteral("🤖"))) {
        m_kind = Kind::Robot;
    } else if (source.startsWith(QLatin1String("asset:"))) {
        // Skips the six characters of "asset:" and reads from the Qt resources: "asset:a/b.png"
        // becomes ":/a/b.png".
        const QImage asset(QStringLiteral(":/") + source.mid(6));
        if (!asset.isNull()) {
            m_still = asset;
            m_kind = Kind::Image;
        }
    } else if (isRemote(source) && s.loader) {
        m_loadContext = new QObject(this);
        // Decoded at three times the shown size, so 40 asks for 120 pixels.
        s.loader->load(QUrl(source), int(std::lround(3 * m_options.size)), m_loadContext, [this](const QImage &img) {
            if (!img.isNull()) {
                m_still = img;
                m_kind = Kind::Image;
            }
            update();
        });
    }
    // Addresses and asset names are no text to show, so the initial stands in while they load or
    // if they fail. An emoji outside the basic plane takes two QChars, and cutting after one would
    // leave half a character; "ana" gives "A".
    if (source.isEmpty() || isRemote(source) || source.startsWith(QLatin1String("asset:")))
        source = m_nick.isEmpty() ? QStringLiteral("?") : m_nick.left(m_nick.at(0).isHighSurrogate() ? 2 : 1).toUpper();
    m_text = source;
    update();
}

QString NickAvatar::shownKind() const
{
    switch (m_kind) {
    case Kind::Gif: return QStringLiteral("gif");
    case Kind::Image: return QStringLiteral("image");
    case Kind::Robot: return QStringLiteral("robot");
    case Kind::Text: break;
    }
    return QStringLiteral("text");
}

QString NickAvatar::shownText() const
{
    return m_kind == Kind::Text ? m_text : QString();
}

QSize NickAvatar::sizeHint() const
{
    // Room for the ring on both sides: 40 gives 40 + 6 = 46.
    const int side = int(std::ceil(m_options.size + 2 * kRingMargin));
    return QSize(side, side);
}

QRectF NickAvatar::circleRect() const
{
    const qreal side = m_options.size;
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

void NickAvatar::updateRing()
{
    NickAvatarServices &s = m_registry.services();
    const bool circle = !m_options.square;
    // The widget listens to the ticker only while its ring should turn, so still avatars cost no
    // repaints. A ring that merely shows the role does not turn.
    const bool rotating = (m_options.showRing || (circle && m_options.isRobot)) && !s.reduceMotion() && s.animationTicker;
    if (rotating && !m_ringToken) {
        m_ringToken = s.animationTicker->addListener([this] {
            // The phase is the finished part of a turn and stays below 1. A period of 50 adds
            // 1/60, so a turn takes 60 ticks.
            m_ringPhase = std::fmod(m_ringPhase + m_registry.services().animationTicker->period() / 3000.0, 1.0);
            update();
        }, this);
    } else if (!rotating && m_ringToken) {
        s.animationTicker->removeListener(m_ringToken);
        m_ringToken = 0;
    }
}

void NickAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    AvatarPicture picture;
    picture.nick = m_nick;
    picture.text = m_text;
    switch (m_kind) {
    case Kind::Gif: picture.image = m_gif ? m_gif->currentImage() : QImage(); break;
    case Kind::Image:
        picture.image = m_still;
        // A source given by the caller is fitted in whole; other pictures fill the shape and lose
        // their edges.
        picture.contain = m_options.avatarSource.has_value();
        break;
    case Kind::Robot: picture.robot = true; break;
    case Kind::Text: break;
    }
    const NickAvatarServices &s = m_registry.services();
    paintNickAvatar(p, circleRect(), picture, m_options, m_ringPhase, s.themePrimary, s.themeSecondary);
}

namespace {
// Paints from back to front: shadow, body, white outline, ring, badges. The order matters because
// the badges overlap the outline and the ring.
void paintAvatarDirect(QPainter &p, const QRectF &circle, const AvatarPicture &picture, const NickAvatarOptions &options,
                       qreal ringPhase, const QColor &primary, const QColor &secondary)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal size = circle.width();
    const QFont baseFont = p.font();
    QPainterPath shape;
    if (options.square)
        shape.addRoundedRect(circle, 0.28 * size, 0.28 * size);
    else
        shape.addEllipse(circle);

    // Shadow, then the content as the shape's brush: no clip path per row.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawPath(shape.translated(0, 2));
    p.save();
    if (picture.robot) {
        RobotAvatar::paintRobot(p, circle, primary, secondary);
    } else {
        // The nick's colour lies under pictures as well, so their transparent parts and any strips
        // left free show it.
        const QColor base = toQColor(defaultNickColor(picture.nick));
        QLinearGradient g(circle.topLeft(), circle.bottomRight());
        g.setColorAt(0, base.lighter(115));
        g.setColorAt(1, base.darker(135));
        p.setBrush(g);
        p.drawPath(shape);
        if (!picture.image.isNull()) {
            const QSizeF src = picture.image.size();
            const qreal sx = circle.width() / src.width();
            const qreal sy = circle.height() / src.height();
            // For a 200 x 100 picture in a circle of 40 the factors are 0.2 and 0.4. Filling takes
            // 0.4, which gives 80 x 40 and cuts 20 from each side; fitting takes 0.2, which gives
            // 40 x 20 and leaves 10 free above and below.
            const qreal s = picture.contain ? std::min(sx, sy) : std::max(sx, sy);
            const QSizeF shown = src * s;
            QTransform t;
            t.translate(circle.center().x() - shown.width() / 2, circle.center().y() - shown.height() / 2);
            t.scale(s, s);
            QBrush brush(picture.image);
            brush.setTransform(t);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setBrush(brush);
            // A picture brush repeats itself, so a fitted picture would be tiled into the free
            // strips; the path is cut down to the picture's own rectangle.
            if (picture.contain) {
                QPainterPath inner;
                inner.addRect(QRectF(t.map(QPointF(0, 0)), shown));
                p.drawPath(shape.intersected(inner));
            } else {
                p.drawPath(shape);
            }
        } else {
            QFont f = baseFont;
            f.setBold(true);
            // More than two QChars get a smaller font: at size 40 the text is 24 pixels high, or
            // 16 when longer. Qt does not accept a pixel size of 0, hence the lower limit.
            f.setPixelSize(std::max(1, int(0.6 * size * (picture.text.size() > 2 ? 0.7 : 1.0))));
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(circle, Qt::AlignCenter, picture.text);
        }
    }
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 230), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    // Ring: the caller's, else the robot's amber one, else the role's still one.
    std::optional<QColor> ring;
    if (options.showRing)
        ring = options.ringColour;
    else if (!options.square && options.isRobot)
        ring = QColor(0xFFFFB300);
    else if (!options.square && options.role != IrcRole::None)
        ring = roleRingColour(options.role);
    if (ring) {
        const QRectF r = circle.adjusted(-2.5, -2.5, 2.5, 2.5);
        // Angles run counter-clockwise, so the minus turns the ring clockwise: phase 0.25 gives
        // -90 degrees. Equal colours at 0 and 1 hide the seam.
        QConicalGradient sweep(r.center(), -360.0 * ringPhase);
        sweep.setColorAt(0, *ring);
        sweep.setColorAt(0.5, ring->lighter(160));
        sweep.setColorAt(1, *ring);
        p.setPen(QPen(QBrush(sweep), 2.5));
        p.drawEllipse(r);
    }

    // Overlays: away or presence at the bottom right, role at the bottom left, text badge at the top right.
    if (options.away) {
        // Away and presence share this corner, and away wins. The lower limit keeps the sign
        // readable: size 30 would give 9.6 and gets 12.
        const qreal d = std::max<qreal>(12, 0.32 * size);
        const QRectF b(circle.right() - d + 2, circle.bottom() - d + 2, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFFFF9800));
        p.drawEllipse(b);
        QFont f = baseFont;
        f.setPixelSize(std::max(1, int(d * 0.6)));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(b, Qt::AlignCenter, QStringLiteral("✈"));
    } else if (options.presence) {
        const QColor c = presenceColour(*options.presence);
        if (c.isValid()) {
            const qreal d = std::max<qreal>(11, 0.3 * size);
            const QRectF b(circle.right() - d + 1, circle.bottom() - d + 1, d, d);
            p.setPen(QPen(Qt::white, 2.5));
            p.setBrush(c);
            // Half of the 2.5 wide pen falls outside the ellipse, so shrinking by 1.25 keeps the
            // white rim within b.
            p.drawEllipse(b.adjusted(1.25, 1.25, -1.25, -1.25));
        }
    }
    const QString roleEmoji = roleBadgeEmoji(options.role);
    if (!roleEmoji.isEmpty()) {
        const qreal d = std::max<qreal>(16, 0.42 * size);
        const QRectF b(circle.left() - 2, circle.bottom() - d + 2, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawEllipse(b);
        QFont f = baseFont;
        f.setPixelSize(std::max(1, int(0.55 * d)));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(b, Qt::AlignCenter, roleEmoji);
    }
    if (options.badgeText && !options.badgeText->isEmpty()) {
        const qreal d = std::max<qreal>(14, 0.42 * size);
        const QRectF b(circle.right() - d + 2, circle.top() - 2, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xDD212121));
        p.drawEllipse(b);
        QFont f = baseFont;
        f.setBold(true);
        f.setPixelSize(std::max(9, int(0.28 * size)));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(b, Qt::AlignCenter, *options.badgeText);
    }
    p.restore();
}
} // namespace

// Makes the same choice as the widget, but once and without following changes. The first call for
// a nick creates its entry and starts the lookup, so it usually yields the initial; a caller that
// wants the picture later has to ask again after the entry's changed signal. Web and asset sources
// are not loaded here and give the initial.
AvatarPicture avatarPictureFor(NickAvatarRegistry &registry, const QString &nick, const NickAvatarOptions &options)
{
    AvatarPicture picture;
    picture.nick = nick;
    QString source = options.avatarSource.value_or(QString());
    if (source.isEmpty() && registry.services().customIcons)
        source = registry.services().customIcons->iconFor(nick).value_or(QString());
    if (options.isRobot && (source.isEmpty() || source == QStringLiteral("🤖"))) {
        picture.robot = true;
        return picture;
    }
    if (!options.isRobot && !nick.trimmed().isEmpty()) {
        const NickAvatarEntry &entry = registry.entryFor(nick);
        if (!entry.failed() && !entry.image().isNull()) {
            picture.image = entry.image();
            return picture;
        }
    }
    picture.text = !source.isEmpty() && !isRemote(source) && !source.startsWith(QLatin1String("asset:"))
                       ? source
                       : (nick.isEmpty() ? QStringLiteral("?") : nick.left(nick.at(0).isHighSurrogate() ? 2 : 1).toUpper());
    return picture;
}

void paintNickAvatar(QPainter &p, const QRectF &circle, const AvatarPicture &picture, const NickAvatarOptions &options,
                     qreal ringPhase, const QColor &primary, const QColor &secondary)
{
    // Gradients and scaled pictures cost far more than a blit, and a list
    // repaints the same avatars at every scroll step: each look is drawn once.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Leaves room for what lies outside the circle: the ring reaches 2.5 plus half its pen, 3.75
    // in all, and the shadow sits 2 lower. A circle of 40 gives 48 x 50.
    const QRectF outer = circle.adjusted(-4, -4, 4, 6);
    // Equal keys share one stored look, so an input newly used by paintAvatarDirect has to be
    // joined in here too. The circle's position is left out because a look is drawn relative to
    // outer. The phase is cut to 48 steps, which limits a turning ring to that many looks: 0.50
    // and 0.51 both give 24.
    const QString key = picture.nick + QChar(0) + QString::number(picture.image.cacheKey()) + QChar(0) + picture.text
                        + QChar(0) + QString::number(int(picture.contain) | int(picture.robot) << 1 | int(options.square) << 2
                                                     | int(options.away) << 3 | int(options.showRing) << 4)
                        + QChar(0) + QString::number(int(options.role)) + QChar(0) + options.presence.value_or(QString())
                        + QChar(0) + options.badgeText.value_or(QString()) + QChar(0)
                        + QString::number(options.ringColour.rgba(), 16) + QChar(0) + QString::number(circle.width())
                        + QChar(0) + QString::number(int(ringPhase * 48)) + QChar(0) + QString::number(dpr)
                        + QChar(0) + QString::number(primary.rgba(), 16) + QString::number(secondary.rgba(), 16)
                        + QChar(0) + p.font().key();
    // The cost is counted in bytes, so this is a limit of 16 MiB. A 48 x 50 look at ratio 1 takes
    // 9,600 bytes, which leaves room for about 1,700 of them.
    static QCache<QString, QImage> looks(16 * 1024 * 1024);
    if (const QImage *hit = looks.object(key)) {
        p.drawImage(outer.topLeft(), *hit);
        return;
    }
    // Sized in device pixels: at ratio 2, 48 x 50 becomes 96 x 100. The ratio is set before
    // painting, so the drawing code keeps its logical coordinates.
    QImage look((outer.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    look.setDevicePixelRatio(dpr);
    look.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is drawn and moved away.
        QPainter lp(&look);
        lp.setFont(p.font());
        lp.translate(-outer.topLeft());
        paintAvatarDirect(lp, circle, picture, options, ringPhase, primary, secondary);
    }
    p.drawImage(outer.topLeft(), look);
    // Read before the move below, which empties `look`. The blit also comes first, because QCache
    // deletes an object at once if its cost exceeds the whole limit.
    const int cost = int(look.sizeInBytes());
    looks.insert(key, new QImage(std::move(look)), cost);
}

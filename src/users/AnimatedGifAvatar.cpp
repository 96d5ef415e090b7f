/*
 * Draws two kinds of avatar: a picture or GIF that comes from a url or from bytes, and a robot on
 * a gradient circle. For the first, setUrl() and setBytes() end either in frames given to the
 * player or in a single image given to showStill(). currentImage() prefers the player's frame over
 * the still, and paintEvent() draws whichever it returns. The robot needs no loader, and its
 * painting is static so it can be used on another painter.
 */
#include "users/AnimatedGifAvatar.h"

#include "emoji/NetworkImageLoader.h"
#include "users/AvatarImages.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kAllocationLimitMb = 32;
constexpr qint64 kFrameBytes = 8 * 1024 * 1024;

// Fills the target and crops what sticks out, keeping proportions. A 200x100 image in a 50x50
// target has scale 0.5, so the middle 100x100 of the source, from x 50, is drawn.
void drawCover(QPainter &p, const QRectF &target, const QImage &image)
{
    if (image.isNull())
        return;
    const QSizeF src = image.size();
    const qreal scale = std::max(target.width() / src.width(), target.height() / src.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    const QRectF from((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2, shown.width(),
                      shown.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image, from);
}
} // namespace

AnimatedGifAvatar::AnimatedGifAvatar(NetworkImageLoader &loader, SharedTicker &ticker, Clock &clock, QWidget *parent)
    : QWidget(parent), m_loader(loader), m_player(new AnimatedGifPlayer(ticker, clock, this))
{
    // Mouse events pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_player, &AnimatedGifPlayer::frameChanged, this, [this] {
        update();
        Q_EMIT frameChanged();
    });
}

AnimatedGifAvatar::~AnimatedGifAvatar() = default;

int AnimatedGifAvatar::decodeSize() const
{
    // The default size of 48 gives 144. It is read when a picture is set, and a later
    // setAvatarSize() does not decode again, so set the size first.
    return int(std::lround(3 * m_size));
}

void AnimatedGifAvatar::setAvatarSize(qreal size)
{
    m_size = size;
    updateGeometry();
}

void AnimatedGifAvatar::showStill(const QImage &image)
{
    // The player is released first because its frame would win over the still in currentImage(). A
    // null image marks the avatar as failed.
    m_player->release();
    m_still = image;
    m_failed = image.isNull();
    update();
    Q_EMIT frameChanged();
}

void AnimatedGifAvatar::setUrl(const QUrl &url)
{
    // The same url is not loaded again once it shows something or has failed; setting another
    // picture in between allows a new try.
    if (url == m_url && (m_failed || !m_still.isNull() || isAnimated()))
        return;
    m_url = url;
    m_bytes.clear();
    m_player->release();
    m_still = QImage();
    m_failed = false;
    delete m_loadContext;
    m_loadContext = new QObject(this);
    const int size = decodeSize();
    m_loader.load(url, size, m_loadContext, [this, url, size](const QImage &image) {
        // An answer for a url replaced in the meantime is ignored.
        if (url != m_url)
            return;
        // Asks with the size captured at the load, since the avatar size may have changed while
        // waiting.
        const NetworkAnimation animation = m_loader.animation(url, size);
        if (!animation.isEmpty()) {
            m_still = QImage();
            m_failed = false;
            m_player->setFrames(animation.frames, animation.delaysMs);
            return;
        }
        showStill(image);
    });
}

void AnimatedGifAvatar::setBytes(const QByteArray &bytes)
{
    if (bytes == m_bytes && m_url.isEmpty())
        return;
    m_url.clear();
    m_bytes = bytes;
    delete m_loadContext;
    m_loadContext = nullptr;
    // Frames are tried first; when there are none, the same bytes are decoded again as a still.
    const NetworkAnimation animation = NetworkImageLoader::decodeFrames(bytes, decodeSize(), kAllocationLimitMb, kFrameBytes);
    if (!animation.isEmpty()) {
        m_still = QImage();
        m_failed = false;
        m_player->setFrames(animation.frames, animation.delaysMs);
        update();
        return;
    }
    showStill(NetworkImageLoader::decode(bytes, decodeSize(), kAllocationLimitMb));
}

void AnimatedGifAvatar::setAnimationAllowed(bool allowed)
{
    m_player->setAnimationAllowed(allowed);
}

bool AnimatedGifAvatar::isAnimated() const
{
    return !m_player->currentFrame().isNull();
}

bool AnimatedGifAvatar::isTicking() const
{
    return m_player->isTicking();
}

int AnimatedGifAvatar::frameIndex() const
{
    return m_player->frameIndex();
}

QImage AnimatedGifAvatar::currentImage() const
{
    const QImage frame = m_player->currentFrame();
    return frame.isNull() ? m_still : frame;
}

QSize AnimatedGifAvatar::sizeHint() const
{
    return QSize(int(m_size), int(m_size));
}

void AnimatedGifAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawCover(p, rect(), currentImage());
}

// ---- RobotAvatar

RobotAvatar::RobotAvatar(QColor primary, QColor secondary, QWidget *parent)
    : QWidget(parent), m_primary(primary), m_secondary(secondary)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RobotAvatar::setAvatarSize(qreal size)
{
    m_size = size;
    updateGeometry();
}

QSize RobotAvatar::sizeHint() const
{
    return QSize(int(m_size), int(m_size));
}

QImage RobotAvatar::robotImage()
{
    // Loaded on the first call and kept; QImage shares its data, so returning it is cheap.
    static const QImage image(QStringLiteral(":/assets/branding/robot_parlavox.png"));
    return image;
}

void RobotAvatar::paintRobot(QPainter &p, const QRectF &rect, const QColor &primary, const QColor &secondary)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, primary);
    g.setColorAt(1, secondary);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(rect);
    // At a width of 50 the margin is 3, leaving 44 for the robot.
    const qreal margin = rect.width() * 0.06;
    const QRectF inner = rect.adjusted(margin, margin, -margin, -margin);
    const QImage robot = robotImage();
    if (!robot.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(inner, robot);
    } else {
        QFont f = p.font();
        // setPixelSize() needs a value above zero, which a tiny rect would not give.
        f.setPixelSize(std::max(1, int(rect.height() * 0.55)));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect, Qt::AlignCenter, QStringLiteral("🤖"));
    }
    p.restore();
}

void RobotAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The circle takes the largest centred square: in 80x50 the side is 50, starting at x 15.
    const qreal side = std::min(width(), height());
    paintRobot(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), m_primary, m_secondary);
}

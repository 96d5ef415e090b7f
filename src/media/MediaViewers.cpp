/*
 * Paints and steers full-screen pages for a picture, an animated GIF or a video. The base page
 * owns the top bar and passes a back click on as closeRequested; the derived pages paint on black
 * beneath it. The picture page's view is one scale and one offset: resizing, wheel and drag change
 * them, clampOffset pulls the offset back into range, and paintEvent reads both. The video page
 * keeps no playback state and asks the shared controller whenever it refreshes or paints.
 */
#include "media/MediaViewers.h"

#include "media/InlineMediaPlayer.h"
#include "rendering/MessageBody.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

namespace {

constexpr int kBarHeight = 56;

QIcon drawnIcon(int kind) // 0 back arrow, 1 play, 2 pause
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    if (kind == 0) {
        p.drawLine(QPointF(10, 24), QPointF(38, 24));
        p.drawLine(QPointF(10, 24), QPointF(22, 12));
        p.drawLine(QPointF(10, 24), QPointF(22, 36));
    } else if (kind == 1) {
        QPolygonF tri;
        tri << QPointF(16, 10) << QPointF(16, 38) << QPointF(38, 24);
        p.drawPolygon(tri);
    } else {
        p.drawRect(QRectF(14, 11, 6, 26));
        p.drawRect(QRectF(28, 11, 6, 26));
    }
    return QIcon(pm);
}

} // namespace

ViewerPage::ViewerPage(bool translucentBar, QWidget *parent) : QWidget(parent)
{
    // Qt does not clear an opaque widget before painting, so a derived paintEvent must cover the
    // whole rectangle; both start with a black fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    m_bar = new QWidget(this);
    m_bar->setAutoFillBackground(true);
    QPalette pal = m_bar->palette();
    pal.setColor(QPalette::Window, translucentBar ? QColor(0, 0, 0, 222) : QColor(Qt::transparent));
    m_bar->setPalette(pal);
    auto *layout = new QHBoxLayout(m_bar);
    layout->setContentsMargins(4, 4, 4, 4);
    m_back = new QToolButton(m_bar);
    m_back->setIcon(drawnIcon(0));
    m_back->setIconSize(QSize(24, 24));
    m_back->setToolTip(QStringLiteral("Atrás"));
    m_back->setAutoRaise(true);
    layout->addWidget(m_back);
    layout->addStretch();
    connect(m_back, &QToolButton::clicked, this, &ViewerPage::closeRequested);
}

void ViewerPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the bar, so each resize stretches it. raise() lifts it above children that
    // derived constructors add later, such as the play button.
    m_bar->setGeometry(0, 0, width(), kBarHeight);
    m_bar->raise();
}

QRect ViewerPage::contentRect() const
{
    return rect();
}

ImageViewerPage::ImageViewerPage(const QByteArray &bytes, bool gif, QWidget *parent)
    : ViewerPage(true, parent), m_gif(gif)
{
    if (gif) {
        const DecodedAnimation animation = decodeBoundedAnimation(bytes, kGifDecode);
        m_frames = animation.frames;
        m_delays = animation.delaysMs;
    } else {
        const QImage image = decodeBoundedImage(bytes, kPhotoLimit);
        if (!image.isNull())
            m_frames << image;
    }
    // Single shot because each frame has its own delay: the handler steps on, wraps to 0 after the
    // last frame and rearms with the new frame's delay, or 100 ms if the list has none. The timer
    // starts only with two or more frames, so the modulo never divides by zero.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % int(m_frames.size());
        m_timer.start(m_delays.value(m_frame, 100));
        update();
    });
    if (m_frames.size() > 1)
        m_timer.start(m_delays.value(0, 100));
}

qreal ImageViewerPage::containScale() const
{
    const QSize s = imageSize();
    if (s.isEmpty() || width() <= 0 || height() <= 0)
        return 1;
    // The smaller ratio shows the whole picture: 1000x1000 on a 400x800 page gives min(0.4, 0.8) =
    // 0.4.
    return std::min(qreal(width()) / s.width(), qreal(height()) / s.height());
}

qreal ImageViewerPage::maxScale() const
{
    const QSize s = imageSize();
    if (s.isEmpty())
        return 1;
    // The larger ratio fills the page; in the same example the limit is 2 * 0.8 = 1.6.
    return 2 * std::max(qreal(width()) / s.width(), qreal(height()) / s.height());
}

void ImageViewerPage::resizeEvent(QResizeEvent *event)
{
    ViewerPage::resizeEvent(event);
    // The first resize fits the picture. Later ones keep the current scale unless it has dropped
    // below the contain scale.
    if (!m_fitted || m_scale < containScale()) {
        m_scale = containScale();
        m_fitted = true;
    }
    clampOffset();
}

void ImageViewerPage::zoomBy(qreal factor, const QPointF &anchor)
{
    const qreal next = std::clamp(m_scale * factor, containScale(), maxScale());
    const QPointF centre = QRectF(rect()).center();
    // Keep the point under the anchor where it is.
    const QPointF fromCentre = anchor - centre - m_offset;
    // A point 100 px right of the picture centre moves to 125 px when the scale goes from 0.4 to
    // 0.5, so the offset gives back 25. This needs the old m_scale, hence the assignment comes
    // after it.
    m_offset -= fromCentre * (next / m_scale - 1);
    m_scale = next;
    clampOffset();
    update();
}

void ImageViewerPage::clampOffset()
{
    const QSizeF shown = QSizeF(imageSize()) * m_scale;
    // Half the overhang is the furthest the centre may move: 1000 px shown on a 400 px page allows
    // 300 either way. A picture that fits gets 0 and stays centred.
    const qreal mx = std::max<qreal>(0, (shown.width() - width()) / 2);
    const qreal my = std::max<qreal>(0, (shown.height() - height()) / 2);
    m_offset.setX(std::clamp(m_offset.x(), -mx, mx));
    m_offset.setY(std::clamp(m_offset.y(), -my, my));
}

void ImageViewerPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_frames.isEmpty())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage &image = m_frames.at(m_frame);
    const QSizeF shown = QSizeF(image.size()) * m_scale;
    const QPointF centre = QRectF(rect()).center() + m_offset;
    p.drawImage(QRectF(centre - QPointF(shown.width() / 2, shown.height() / 2), shown), image);
}

void ImageViewerPage::wheelEvent(QWheelEvent *event)
{
    // The two factors are reciprocal, so a step in and a step out cancel unless a limit was hit.
    zoomBy(event->angleDelta().y() > 0 ? 1.25 : 0.8, event->position());
}

void ImageViewerPage::mousePressEvent(QMouseEvent *event)
{
    m_dragFrom = event->position();
}

void ImageViewerPage::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_offset += event->position() - m_dragFrom;
    // Advancing the start on each move makes every step a small delta. Dragging beyond the edge is
    // not stored up, so turning back moves the picture at once.
    m_dragFrom = event->position();
    clampOffset();
    update();
}

VideoViewerPage::VideoViewerPage(std::shared_ptr<MediaController> controller, QWidget *parent)
    : ViewerPage(false, parent), m_controller(std::move(controller))
{
    m_play = new QToolButton(this);
    m_play->setIconSize(QSize(28, 28));
    m_play->setFixedSize(56, 56);
    m_play->setStyleSheet(QStringLiteral("QToolButton { background: #2196F3; border-radius: 28px; }"));
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_controller->isPlaying())
            m_controller->pause();
        else
            m_controller->play();
        refresh();
    });
    connect(m_controller.get(), &MediaController::frameChanged, this, qOverload<>(&QWidget::update));
    connect(m_controller.get(), &MediaController::readyChanged, this, &VideoViewerPage::refresh);
    connect(m_controller.get(), &MediaController::playingChanged, this, &VideoViewerPage::refresh);
    // The controller is shared and may already be ready or playing, in which case no signal would
    // set the button up.
    refresh();
}

void VideoViewerPage::refresh()
{
    m_play->setVisible(m_controller->isReady());
    m_play->setIcon(drawnIcon(m_controller->isPlaying() ? 2 : 1));
    update();
}

void VideoViewerPage::resizeEvent(QResizeEvent *event)
{
    ViewerPage::resizeEvent(event);
    m_play->move(width() - 56 - 16, height() - 56 - 16);
}

void VideoViewerPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_controller->isReady()) {
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: this starts
        // at the top and leaves the upper right quarter open.
        p.drawArc(QRectF(c.x() - 18, c.y() - 18, 36, 36), 90 * 16, 270 * 16);
        return;
    }
    const QImage frame = m_controller->currentFrame();
    // A 1920x1080 frame on a 400x800 page becomes 400x225, centred between black bands.
    const QSizeF fit = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QPointF c = QRectF(rect()).center();
    p.drawImage(QRectF(c - QPointF(fit.width() / 2, fit.height() / 2), fit), frame);
}

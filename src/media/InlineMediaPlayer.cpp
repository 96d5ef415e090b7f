/*
 * Shows a message's picture, GIF, video or voice clip inside the chat and opens the larger
 * viewers. The first showEvent() starts loading, unless the fetcher wants a click first, in which
 * case mouseReleaseEvent() starts it. Pictures are decoded into m_frames, while video and voice
 * run through a MediaController that relays signals from the player thread. The loaders are
 * coroutines that may resume after the widget is gone, so they test a QPointer after each wait.
 * The paint methods only read the state left by these steps.
 */
#include "media/InlineMediaPlayer.h"

#include "emoji/ImageCache.h"
#include "media/MediaFetcher.h"
#include "media/MediaPlayerThread.h"
#include "media/MediaViewers.h"
#include "rendering/MessageBody.h"

#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

// Used doubled for still pictures, so they are decoded within 600 pixels. The cache key carries
// the same doubled size and has to change along with it.
constexpr int kPictureDecode = 300;
constexpr int kGifDecode = 600;

void paintSpinner(QPainter &p, const QPointF &centre, qreal size, const QColor &colour)
{
    p.save();
    p.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // starts at the top and runs 270 degrees, leaving the upper right quarter open.
    p.drawArc(QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size), 90 * 16, 270 * 16);
    p.restore();
}

// Leaves its own pen and brush set on the painter, as paintPauseBars() does, so the caller has to
// choose new ones before drawing on.
void paintPlayTriangle(QPainter &p, const QRectF &r, const QColor &colour)
{
    QPolygonF tri;
    tri << QPointF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.2)
        << QPointF(r.left() + r.width() * 0.3, r.bottom() - r.height() * 0.2)
        << QPointF(r.right() - r.width() * 0.18, r.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(tri);
}

void paintPauseBars(QPainter &p, const QRectF &r, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const qreal w = r.width() * 0.2;
    p.drawRect(QRectF(r.left() + r.width() * 0.25, r.top() + r.height() * 0.2, w, r.height() * 0.6));
    p.drawRect(QRectF(r.right() - r.width() * 0.25 - w, r.top() + r.height() * 0.2, w, r.height() * 0.6));
}

void paintMic(QPainter &p, const QRectF &r, const QColor &colour)
{
    p.save();
    p.setPen(QPen(colour, 1.6));
    p.setBrush(colour);
    const QRectF capsule(r.center().x() - r.width() * 0.18, r.top(), r.width() * 0.36, r.height() * 0.62);
    p.drawRoundedRect(capsule, capsule.width() / 2, capsule.width() / 2);
    p.setBrush(Qt::NoBrush);
    // Starting at 180 degrees and sweeping another 180 draws the lower half of the oval, the
    // holder under the capsule.
    p.drawArc(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.2, r.width() * 0.6, r.height() * 0.55),
              180 * 16, 180 * 16);
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.75), QPointF(r.center().x(), r.bottom()));
    p.restore();
}

} // namespace

QString formatPlaybackTime(qint64 milliseconds)
{
    // Negative times count as zero and part seconds are cut off, so 65400 ms gives "1:05". Minutes
    // are not folded into hours: 3725000 ms gives "62:05".
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

MediaController::MediaController(bool video, QObject *parent)
    : QObject(parent), m_player(std::make_unique<MediaPlayerThread>())
{
    MediaPlayerThread *player = m_player.get();
    if (video) {
        player->enableVideo();
        connect(player, &MediaPlayerThread::frameReady, this, [this](const QImage &frame) {
            // The frame is stored before either signal, so a slot can draw it straight away.
            // readyChanged goes out once, with the first frame.
            m_frame = frame;
            if (!m_ready) {
                m_ready = true;
                emit readyChanged();
            }
            emit frameChanged();
        });
    }
    connect(player, &MediaPlayerThread::playbackStateChanged, this, [this](int state, int) {
        m_playing = state == MediaPlayerThread::Playing;
        emit playingChanged(m_playing);
    });
    connect(player, &MediaPlayerThread::errorOccurred, this, [this] { emit failed(); });
    connect(player, &MediaPlayerThread::mediaStatusChanged, this, [this](int status) {
        // A bad source may be reported both here and through errorOccurred, so slots on failed()
        // must cope with being called twice.
        if (status == QMediaPlayer::InvalidMedia)
            emit failed();
        // The end of the media counts as a stop even if no state change has arrived yet. When one
        // came first, m_playing is already false and nothing is repeated.
        if (status == QMediaPlayer::EndOfMedia && m_playing) {
            m_playing = false;
            emit playingChanged(false);
        }
    });
    connect(player, &MediaPlayerThread::positionChanged, this, &MediaController::positionChanged);
    connect(player, &MediaPlayerThread::durationChanged, this, &MediaController::durationChanged);
}

// The player's thread stops and frees the pipeline; nothing here waits for it.
MediaController::~MediaController() = default;

void MediaController::setBytes(const QByteArray &bytes, const QUrl &url)
{
    // Remembers that data was handed over, so the voice button can resume later without another
    // fetch.
    m_hasSource = true;
    m_player->setSourceBytes(bytes, url);
}

void MediaController::play()
{
    m_player->play();
}

void MediaController::pause()
{
    m_player->pause();
}

void MediaController::stop()
{
    m_player->stop();
}

// Audio wins when both flags are set: m_isVideo is then false, and the later branches can test the
// two without a conflict.
InlineMediaPlayer::InlineMediaPlayer(const QString &mediaUrl, bool isVideo, bool isAudio, MediaFetcher &fetcher,
                                     PushPage pushPage, QWidget *parent)
    : QWidget(parent), m_url(mediaUrl), m_isVideo(isVideo && !isAudio), m_isAudio(isAudio), m_fetcher(fetcher),
      m_pushPage(std::move(pushPage))
{
    setAttribute(Qt::WA_Hover);
    setCursor(m_isAudio ? Qt::ArrowCursor : Qt::PointingHandCursor);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        if (m_frames.size() < 2)
            return;
        m_frameIndex = (m_frameIndex + 1) % int(m_frames.size());
        // Frames have their own delays, so the single-shot timer is started anew for each one. An
        // index without a delay gets 100 ms.
        m_frameTimer.start(m_delays.value(m_frameIndex, 100));
        update();
    });
    m_frameTimer.setSingleShot(true);
}

InlineMediaPlayer::~InlineMediaPlayer() = default;

bool InlineMediaPlayer::isGif() const
{
    // Only the path is tested, so "a.GIF?w=1" counts as a GIF and "a.png?x=.gif" does not.
    return QUrl(m_url).path().toLower().endsWith(QStringLiteral(".gif"));
}

bool InlineMediaPlayer::needsClick() const
{
    return !m_fetcher.loadsByItself(QUrl(m_url));
}

QSize InlineMediaPlayer::sizeHint() const
{
    return m_isAudio ? QSize(int(BodyMetrics::VoiceWidth), int(BodyMetrics::VoiceHeight))
                     : QSize(int(BodyMetrics::PictureWidth), int(BodyMetrics::PictureHeight));
}

void InlineMediaPlayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be hidden and shown many times, and without this flag each showing would load
    // the media again.
    if (m_started)
        return;
    m_started = true;
    if (m_isAudio) {
        startVoice();
    } else if (!needsClick()) {
        if (m_isVideo)
            startVideo(false);
        else
            loadPicture(false);
    }
}

QCoro::Task<> InlineMediaPlayer::loadPicture(bool userAsked)
{
    // The widget may be deleted while the fetch is pending. The QPointer then turns null and the
    // coroutine ends without touching a member.
    QPointer<InlineMediaPlayer> self(this);
    // Still pictures are kept decoded in memory; GIFs are not.
    const ImageCache::Key key{m_url, QSize(kPictureDecode * 2, kPictureDecode * 2)};
    ImageCache *memory = isGif() ? nullptr : m_fetcher.pictureCache();
    if (memory) {
        const QImage kept = memory->find(key);
        if (!kept.isNull()) {
            // Only the decoded image is at hand on this path. m_bytes stays empty, which
            // openImageViewer() takes as the sign to fetch the original.
            m_frames = {kept};
            m_pictureState = PictureState::Shown;
            update();
            co_return;
        }
    }
    m_pictureState = PictureState::Loading;
    update();
    const std::optional<QByteArray> bytes = co_await m_fetcher.fetch(QUrl(m_url), MediaFetcher::kPictureCap, userAsked);
    if (!self)
        co_return;
    if (bytes) {
        // The encoded bytes are kept as well, because the viewer page is built from them and not
        // from the reduced frames.
        m_bytes = *bytes;
        if (isGif()) {
            const DecodedAnimation animation = decodeBoundedAnimation(*bytes, kGifDecode);
            m_frames = animation.frames;
            m_delays = animation.delaysMs;
        } else {
            const QImage image = decodeBoundedImage(*bytes, kPictureDecode * 2);
            // A null image becomes an empty list, not a list with one null frame, so the state
            // chosen below comes out as Broken.
            m_frames = image.isNull() ? QList<QImage>{} : QList<QImage>{image};
            if (memory && !image.isNull())
                memory->insert(key, image);
        }
    }
    // A failed fetch and failed decoding meet here, since both leave m_frames empty.
    m_pictureState = m_frames.isEmpty() ? PictureState::Broken : PictureState::Shown;
    m_frameIndex = 0;
    if (m_frames.size() > 1)
        m_frameTimer.start(m_delays.value(0, 100));
    update();
}

QCoro::Task<> InlineMediaPlayer::startVideo(bool userAsked)
{
    QPointer<InlineMediaPlayer> self(this);
    // Created before the wait, so paintVideo() switches from the host name to the spinner. It is a
    // shared_ptr because openVideoViewer() hands the same controller to the viewer page.
    m_controller = std::make_shared<MediaController>(true);
    connect(m_controller.get(), &MediaController::frameChanged, this, qOverload<>(&QWidget::update));
    // Leaving Waiting also keeps a second click from starting another download.
    m_pictureState = PictureState::Loading;
    const std::optional<QByteArray> bytes = co_await m_fetcher.fetch(QUrl(m_url), MediaFetcher::kVideoCap, userAsked);
    if (!self || !bytes)
        co_return; // the spinner stays
    m_controller->setBytes(*bytes, QUrl(m_url));
    // Pausing prerolls the pipeline: the first frame arrives without playing.
    m_controller->pause();
}

// Only connects the controller and downloads nothing. The clip is fetched on the first press of
// the play button, in toggleVoicePlayback().
QCoro::Task<> InlineMediaPlayer::startVoice()
{
    m_controller = std::make_shared<MediaController>(false);
    connect(m_controller.get(), &MediaController::positionChanged, this, [this](qint64 position) {
        m_position = position;
        update();
    });
    connect(m_controller.get(), &MediaController::durationChanged, this, [this](qint64 duration) {
        m_duration = duration;
        update();
    });
    connect(m_controller.get(), &MediaController::playingChanged, this, [this](bool playing) {
        m_isPlaying = playing;
        // The wait that began with the click ends with the first playing change, and the spinner
        // gives way to the button.
        m_isBusy = false;
        setToolTip(buttonToolTip());
        update();
    });
    connect(m_controller.get(), &MediaController::failed, this, [this] {
        m_isPlaying = false;
        m_isBusy = false;
        setToolTip(buttonToolTip());
        update();
    });
    setToolTip(buttonToolTip());
    co_return;
}

void InlineMediaPlayer::toggleVoicePlayback()
{
    // Clicks during a download or a pending start are ignored, otherwise each one could begin a
    // fetch of its own.
    if (!m_controller || m_isBusy)
        return;
    if (m_isPlaying) {
        m_controller->pause();
        // Shows the pause at once without waiting for the player thread. The playingChanged signal
        // that follows sets the same value again.
        m_isPlaying = false;
        setToolTip(buttonToolTip());
        update();
        return;
    }
    // Stays set until playingChanged or failed arrives, or until the download below gives nothing.
    m_isBusy = true;
    update();
    if (m_controller->hasSource()) {
        m_controller->play();
        return;
    }
    QPointer<InlineMediaPlayer> self(this);
    // The lambda captures nothing and takes the pointer as a parameter on purpose. Parameters are
    // copied into the coroutine's frame, while captures would be gone with the temporary lambda at
    // the first suspension.
    [](QPointer<InlineMediaPlayer> self) -> QCoro::Task<> {
        const std::optional<QByteArray> bytes =
            co_await self->m_fetcher.fetch(QUrl(self->m_url), MediaFetcher::kVideoCap, self->needsClick());
        if (!self)
            co_return;
        if (!bytes) {
            // The controller still has no source at this point, so the next click tries the
            // download again.
            self->m_isBusy = false;
            self->update();
            co_return;
        }
        // The source has to be set before play(), and from now on hasSource() sends later clicks
        // down the short path above.
        self->m_controller->setBytes(*bytes, QUrl(self->m_url));
        self->m_controller->play();
    }(self);
}

QString InlineMediaPlayer::timeText() const
{
    return formatPlaybackTime(m_position) + QStringLiteral(" / ") + formatPlaybackTime(m_duration);
}

QString InlineMediaPlayer::buttonToolTip() const
{
    return m_isPlaying ? QStringLiteral("Pausar") : QStringLiteral("Reproducir");
}

QRect InlineMediaPlayer::voiceButtonRect() const
{
    // Centred vertically: in a row 60 pixels high the button starts at y = 12. Painting and hit
    // testing both use this rectangle, so the visible button and the clickable area stay the same.
    return QRect(12, (height() - 36) / 2, 36, 36);
}

void InlineMediaPlayer::openImageViewer()
{
    if (!m_pushPage)
        return;
    if (!m_bytes.isEmpty()) {
        // These bytes came with an earlier load, so the page opens without any wait.
        m_pushPage(new ImageViewerPage(m_bytes, isGif()));
        return;
    }
    // Shown from memory: the page decodes the original, fetched again (the
    // disk cache usually answers).
    [](QPointer<InlineMediaPlayer> self) -> QCoro::Task<> {
        const std::optional<QByteArray> bytes =
            co_await self->m_fetcher.fetch(QUrl(self->m_url), MediaFetcher::kPictureCap, true);
        // If the widget is gone or nothing came back, no page opens and the inline picture stays
        // as it is.
        if (!self || !bytes)
            co_return;
        // Kept so that the next opening finds the bytes and needs no fetch.
        self->m_bytes = *bytes;
        self->m_pushPage(new ImageViewerPage(self->m_bytes, self->isGif()));
    }(QPointer<InlineMediaPlayer>(this));
}

void InlineMediaPlayer::openVideoViewer()
{
    // The page gets the controller already in use here, so the video needs no second download.
    if (m_pushPage && m_controller)
        m_pushPage(new VideoViewerPage(m_controller));
}

void InlineMediaPlayer::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_isAudio) {
        if (voiceButtonRect().contains(at))
            toggleVoicePlayback();
        return;
    }
    // For media that waits for consent, the first click only loads it. A later click falls through
    // to the viewers below.
    if (needsClick() && m_pictureState == PictureState::Waiting) {
        if (m_isVideo)
            startVideo(true);
        else
            loadPicture(true);
        return;
    }
    // A video opens even while its first frame is pending, whereas a picture must be Shown, so
    // clicks on a loading or broken one do nothing.
    if (m_isVideo)
        openVideoViewer();
    else if (m_pictureState == PictureState::Shown)
        openImageViewer();
}

bool InlineMediaPlayer::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && m_isAudio)
        setToolTip(buttonToolTip());
    return QWidget::event(event);
}

void InlineMediaPlayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_isAudio)
        paintVoice(p);
    else if (m_isVideo)
        paintVideo(p);
    else
        paintPicture(p);
}

void InlineMediaPlayer::paintPicture(QPainter &p)
{
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    // Set before any drawing, so the grey ground and the picture both get the rounded corners.
    p.setClipPath(clip);
    p.fillRect(rect(), QColor::fromRgba(0xFFE0E0E0));
    const QPointF centre = QRectF(rect()).center();
    switch (m_pictureState) {
    case PictureState::Waiting:
        p.setPen(QColor::fromRgba(0xFF616161));
        // Names the host the picture would come from, so the user knows it before clicking.
        p.drawText(rect(), Qt::AlignCenter, QUrl(m_url).host());
        break;
    case PictureState::Loading:
        paintSpinner(p, centre, 28, QColor::fromRgba(0xFF757575));
        break;
    case PictureState::Broken: {
        const QRectF icon(centre.x() - 24, centre.y() - 24, 48, 48);
        p.setPen(QPen(QColor::fromRgba(0xFF9E9E9E), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(icon.adjusted(4, 4, -4, -4), 3, 3);
        p.drawLine(icon.topLeft() + QPointF(6, 6), icon.bottomRight() - QPointF(6, 6));
        break;
    }
    case PictureState::Shown: {
        const QImage image = picture();
        // Fills the whole widget and lets the clip cut the excess: a 400x200 image in a 200x200
        // widget stays 400x200, and 100 pixels are lost on either side.
        const QSizeF cover = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(centre - QPointF(cover.width() / 2, cover.height() / 2), cover), image);
        break;
    }
    }
}

void InlineMediaPlayer::paintVideo(QPainter &p)
{
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(clip);
    p.fillRect(rect(), QColor::fromRgba(0xFFE0E0E0));
    const QPointF centre = QRectF(rect()).center();
    // A missing controller means that no click has started the download yet. Once startVideo() has
    // run, the spinner branch below takes over.
    if (needsClick() && !m_controller) {
        p.setPen(QColor::fromRgba(0xFF616161));
        p.drawText(rect(), Qt::AlignCenter, QUrl(m_url).host());
        return;
    }
    if (!m_controller || !m_controller->isReady()) {
        paintSpinner(p, centre, 28, QColor::fromRgba(0xFF757575));
        return;
    }
    const QImage frame = m_controller->currentFrame();
    // Unlike pictures, the frame is shown whole: 400x200 in a 200x200 widget becomes 200x100, with
    // 50 pixels of black above and below.
    const QSizeF fit = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    p.fillRect(rect(), Qt::black);
    p.drawImage(QRectF(centre - QPointF(fit.width() / 2, fit.height() / 2), fit), frame);
    const QRectF circle(centre.x() - 24, centre.y() - 24, 48, 48);
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(circle);
    // The right margin is 2 pixels smaller than the left one, which moves the triangle slightly to
    // the right of the circle's centre.
    paintPlayTriangle(p, circle.adjusted(10, 10, -8, -10), Qt::white);
}

void InlineMediaPlayer::paintVoice(QPainter &p)
{
    // The half-pixel inset puts the one-pixel border in the middle of pixels, so antialiasing does
    // not smear it over two.
    const QRectF row = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor::fromRgba(0xFFE0E0E0), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(row, 12, 12);
    const QRectF button = voiceButtonRect();
    const QColor mid = QColor::fromRgba(0xFF757575);
    if (m_isBusy) {
        paintSpinner(p, button.center(), 20, palette().color(QPalette::Highlight));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Highlight));
        p.drawEllipse(button);
        if (m_isPlaying)
            paintPauseBars(p, button.adjusted(8, 8, -8, -8), Qt::white);
        else
            paintPlayTriangle(p, button.adjusted(8, 8, -8, -8), Qt::white);
    }
    // From here x runs along the row: the button ends at 48, the microphone starts at 56 and the
    // label at 82.
    qreal x = button.right() + 8;
    paintMic(p, QRectF(x, height() / 2.0 - 9, 18, 18), mid);
    x += 18 + 8;
    QFont small = font();
    small.setPixelSize(12);
    const QString time = timeText();
    // The time is measured before the label is laid out, because it is always drawn in full and
    // the label gets the space left over.
    const qreal timeWidth = QFontMetricsF(small).horizontalAdvance(time);
    QFont label = font();
    label.setPixelSize(14);
    p.setFont(label);
    p.setPen(palette().color(QPalette::Text));
    // For a width of 300 and a time 80 wide this leaves 300 - 12 - 80 - 8 - 82 = 118 pixels. In a
    // very narrow row it stops at zero, so the rectangle never gets a negative width.
    const qreal labelWidth = std::max<qreal>(0, width() - 12 - timeWidth - 8 - x);
    p.drawText(QRectF(x, 0, labelWidth, height()), Qt::AlignVCenter,
               QFontMetricsF(label).elidedText(QStringLiteral("Audio de voz"), Qt::ElideRight, labelWidth));
    p.setFont(small);
    p.setPen(mid);
    // Right-aligned by position, 12 pixels from the edge, with one spare pixel of width because
    // the measured text width can be fractional.
    p.drawText(QRectF(width() - 12 - timeWidth, 0, timeWidth + 1, height()), Qt::AlignVCenter, time);
}

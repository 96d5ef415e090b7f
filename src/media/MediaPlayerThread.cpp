/*
 * Splits a media player in two: a worker that owns the Qt player on a separate thread, and a front
 * object for the caller. Commands cross as queued calls through post() and run in the order given,
 * after the create() step that the constructor posts first. Reports come back as signals, and the
 * front object stores most of their values before passing them on, so its getters tell the last
 * report and not the live state. One shared atomic flag keeps at most one video frame under way
 * between the threads.
 */
#include "media/MediaPlayerThread.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QMediaPlayer>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

// Lives on the player's thread, with the player.
class MediaPlayerWorker final : public QObject
{
    Q_OBJECT
public:
    // Runs on the caller's thread, so it builds no player; create() does that once the worker has
    // moved.
    explicit MediaPlayerWorker(std::shared_ptr<std::atomic<bool>> framePending) : m_framePending(std::move(framePending)) {}

    void create()
    {
        m_player = std::make_unique<QMediaPlayer>();
        m_output = std::make_unique<QAudioOutput>();
        m_player->setAudioOutput(m_output.get());
        // The media status is read along with the new state, so the receiver gets a pair from the
        // same moment.
        connect(m_player.get(), &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
            Q_EMIT playbackStateChanged(int(s), int(m_player->mediaStatus()));
        });
        connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus s) { Q_EMIT mediaStatusChanged(int(s)); });
        connect(m_player.get(), &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error e, const QString &text) { Q_EMIT errorOccurred(int(e), text); });
        connect(m_player.get(), &QMediaPlayer::positionChanged, this, [this](qint64 ms) { Q_EMIT positionChanged(ms); });
        connect(m_player.get(), &QMediaPlayer::durationChanged, this, [this](qint64 ms) { Q_EMIT durationChanged(ms); });
    }
    void enableVideo()
    {
        m_sink = std::make_unique<QVideoSink>();
        m_player->setVideoSink(m_sink.get());
        // exchange() sets the flag and returns its old value in one step: false lets this frame
        // through, true means one is still out. Testing before toImage() spares dropped frames the
        // costly conversion.
        connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            // The caller has not painted the last one yet: this one is dropped, not queued.
            if (m_framePending->exchange(true))
                return;
            const QImage image = frame.toImage();
            if (image.isNull()) {
                // No frame goes out, so the receiver will never clear the flag; left set, it would
                // block every later frame.
                m_framePending->store(false);
                return;
            }
            Q_EMIT frameReady(image);
        });
    }
    void setSourceBytes(const QByteArray &bytes, const QUrl &url)
    {
        // The player reads from the device without owning it, so the old buffer must stay in
        // m_buffer until the player has switched to the new one.
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        m_player->setSourceDevice(buffer.get(), url);
        // The player has let go of the old one now.
        m_buffer = std::move(buffer);
        // Tells how things stand right after the call; loading may go on, and later changes come
        // through the other signals.
        Q_EMIT sourceSet(int(m_player->mediaStatus()), int(m_player->error()), m_player->errorString());
    }
    // For steps posted to the worker's thread only; the player must not be touched from the
    // caller's.
    QMediaPlayer *player() const { return m_player.get(); }
    QAudioOutput *output() const { return m_output.get(); }
    void setSource(const QUrl &url)
    {
        m_player->setSource(url);
        Q_EMIT sourceSet(int(m_player->mediaStatus()), int(m_player->error()), m_player->errorString());
    }
    void shutdown()
    {
        // The player goes first because it holds plain pointers to the output, the sink and the
        // buffer. Leaving the event loop comes last and sets off the deletions tied to the
        // thread's finished signal.
        m_player->stop();
        m_player.reset();
        m_output.reset();
        m_sink.reset();
        m_buffer.reset();
        QThread::currentThread()->quit();
    }

Q_SIGNALS:
    void playbackStateChanged(int state, int mediaStatus);
    void mediaStatusChanged(int status);
    void errorOccurred(int error, const QString &text);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void sourceSet(int mediaStatus, int error, const QString &text);
    void frameReady(const QImage &frame);

private:
    // Shared ownership lets the worker go on using the flag after the front object is gone.
    std::shared_ptr<std::atomic<bool>> m_framePending;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QBuffer> m_buffer;
};

MediaPlayerThread::MediaPlayerThread(QObject *parent) : QObject(parent)
{
    // Has no parent on purpose: a child would be destroyed with this object, perhaps while the
    // pipeline still holds the thread.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("mediaPlayer"));
    m_worker = new MediaPlayerWorker(m_framePending);
    m_worker->moveToThread(m_thread);
    // Both free themselves when the thread finishes, so nobody has to wait for it.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    // The worker emits on its own thread, and naming this object as receiver queues the lambda to
    // the caller's. Values are stored before the signal goes on, so a slot that reads the getters
    // sees the new ones.
    connect(m_worker, &MediaPlayerWorker::playbackStateChanged, this, [this](int state, int status) {
        m_playbackState = state;
        m_mediaStatus = status;
        Q_EMIT playbackStateChanged(state, status);
    });
    connect(m_worker, &MediaPlayerWorker::mediaStatusChanged, this, [this](int status) {
        m_mediaStatus = status;
        Q_EMIT mediaStatusChanged(status);
    });
    connect(m_worker, &MediaPlayerWorker::errorOccurred, this, [this](int error, const QString &text) {
        m_error = error;
        m_errorString = text;
        Q_EMIT errorOccurred(error, text);
    });
    connect(m_worker, &MediaPlayerWorker::positionChanged, this, [this](qint64 ms) {
        m_position = ms;
        Q_EMIT positionChanged(ms);
    });
    // Passed straight through; unlike the position, the duration is not kept for a getter.
    connect(m_worker, &MediaPlayerWorker::durationChanged, this, &MediaPlayerThread::durationChanged);
    // The flag is cleared only after the directly connected slots have had the frame, so a slow
    // receiver makes the worker skip frames and no backlog builds up.
    connect(m_worker, &MediaPlayerWorker::frameReady, this, [this](const QImage &frame) {
        Q_EMIT frameReady(frame);
        m_framePending->store(false);
    });
    connect(m_worker, &MediaPlayerWorker::sourceSet, this, [this](int status, int error, const QString &text) {
        m_mediaStatus = status;
        m_error = error;
        m_errorString = text;
        Q_EMIT sourceSet(status, error, text);
    });
    m_thread->start();
    // First in the queue, so every later step finds the player and the output in place.
    post([](MediaPlayerWorker &w) { w.create(); });
}

// Cutting the signals first keeps late reports from reaching an object that is going away. The
// shutdown waits its turn behind steps already posted, and this returns without waiting for it.
MediaPlayerThread::~MediaPlayerThread()
{
    // The thread ends (and frees itself) once the pipeline lets go.
    disconnect(m_worker, nullptr, this, nullptr);
    post([](MediaPlayerWorker &w) { w.shutdown(); });
}

template <typename Fn>
void MediaPlayerThread::post(Fn &&fn)
{
    // The closure takes a copy of the worker pointer and not this object, since it may run after
    // the front object is destroyed. For the same reason, posted functions must capture their
    // arguments by value.
    MediaPlayerWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, fn = std::forward<Fn>(fn)] { fn(*worker); }, Qt::QueuedConnection);
}

void MediaPlayerThread::setSource(const QUrl &url)
{
    // Cleared at once and not when the step runs, so hasError() stops telling the old source's
    // error; sourceSet brings the new outcome.
    m_error = 0;
    m_errorString.clear();
    post([url](MediaPlayerWorker &w) { w.setSource(url); });
}

void MediaPlayerThread::setSourceBytes(const QByteArray &bytes, const QUrl &url)
{
    m_error = 0;
    m_errorString.clear();
    // Capturing the byte array shares its data, so even a large video is not duplicated on its way
    // across.
    post([bytes, url](MediaPlayerWorker &w) { w.setSourceBytes(bytes, url); });
}

void MediaPlayerThread::enableVideo()
{
    post([](MediaPlayerWorker &w) { w.enableVideo(); });
}

void MediaPlayerThread::play()
{
    // Returns before anything plays; playbackState() keeps its old value until the worker's report
    // arrives.
    post([](MediaPlayerWorker &w) { w.player()->play(); });
}

void MediaPlayerThread::pause()
{
    post([](MediaPlayerWorker &w) { w.player()->pause(); });
}

void MediaPlayerThread::stop()
{
    // The stop may block while the pipeline winds down, but it holds up only the steps queued
    // behind it.
    post([](MediaPlayerWorker &w) { w.player()->stop(); });
}

void MediaPlayerThread::setVolume(double volume)
{
    // Passed on as given, with no clamping here; QAudioOutput takes a linear scale from 0 to 1.
    post([volume](MediaPlayerWorker &w) { w.output()->setVolume(float(volume)); });
}

#include "MediaPlayerThread.moc"

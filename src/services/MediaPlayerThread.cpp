/*
 * Runs a QMediaPlayer and its audio output on a thread of their own, so the owner's thread isn't
 * held up while media opens. Calls on MediaPlayerThread are posted to the worker and run there in
 * the order they were made. The worker's signals come back queued to the owner's thread, where
 * their values are stored first and then signalled again. The stored state therefore trails the
 * real player by a trip through the event loops.
 */
#include "services/MediaPlayerThread.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QThread>

// Lives on the player's thread, with the player.
class MediaPlayerWorker final : public QObject
{
    Q_OBJECT
public:
    // Has to run on the worker's thread and before any other posted step: the player and output
    // belong to the thread that makes them, and the other steps use their pointers unchecked.
    void create()
    {
        m_player = std::make_unique<QMediaPlayer>();
        m_output = std::make_unique<QAudioOutput>();
        m_player->setAudioOutput(m_output.get());
        connect(m_player.get(), &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
            // The media status travels with the state because the owner never touches the player,
            // which lives on another thread.
            Q_EMIT playbackStateChanged(int(s), int(m_player->mediaStatus()));
        });
        connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus s) { Q_EMIT mediaStatusChanged(int(s)); });
        connect(m_player.get(), &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error e, const QString &text) { Q_EMIT errorOccurred(int(e), text); });
        connect(m_player.get(), &QMediaPlayer::positionChanged, this, [this](qint64 ms) { Q_EMIT positionChanged(ms); });
    }
    QMediaPlayer *player() const { return m_player.get(); }
    QAudioOutput *output() const { return m_output.get(); }
    void setSource(const QUrl &url)
    {
        m_player->setSource(url);
        // Sent after each setSource, even if the media is still loading; a failure found later
        // arrives through errorOccurred instead.
        Q_EMIT sourceSet(int(m_player->mediaStatus()), int(m_player->error()), m_player->errorString());
    }
    void shutdown()
    {
        m_player->stop();
        // The player goes before the output, since it holds a plain pointer to it.
        m_player.reset();
        m_output.reset();
        QThread::currentThread()->quit();
    }

Q_SIGNALS:
    void playbackStateChanged(int state, int mediaStatus);
    void mediaStatusChanged(int status);
    void errorOccurred(int error, const QString &text);
    void positionChanged(qint64 ms);
    void sourceSet(int mediaStatus, int error, const QString &text);

private:
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_output;
};

MediaPlayerThread::MediaPlayerThread(QObject *parent) : QObject(parent)
{
    // Has no parent because it outlives this object: the destructor doesn't wait for it, and the
    // thread deletes itself once finished.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("mediaPlayer"));
    m_worker = new MediaPlayerWorker;
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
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
    connect(m_worker, &MediaPlayerWorker::positionChanged, this, [this](qint64 ms) { m_position = ms; });
    connect(m_worker, &MediaPlayerWorker::sourceSet, this, [this](int status, int error, const QString &text) {
        m_mediaStatus = status;
        m_error = error;
        m_errorString = text;
        Q_EMIT sourceSet(status, error, text);
    });
    m_thread->start();
    // First in the queue, so later posts find the player already made.
    post([](MediaPlayerWorker &w) { w.create(); });
}

MediaPlayerThread::~MediaPlayerThread()
{
    // The thread ends (and frees itself) once the pipeline lets go.
    disconnect(m_worker, nullptr, this, nullptr);
    // Runs behind the steps already posted; the destructor returns without waiting for any of
    // them.
    post([](MediaPlayerWorker &w) { w.shutdown(); });
}

template <typename Fn>
void MediaPlayerThread::post(Fn &&fn)
{
    MediaPlayerWorker *worker = m_worker;
    // The function runs after the caller has returned, so it must capture its arguments by value.
    QMetaObject::invokeMethod(worker, [worker, fn = std::forward<Fn>(fn)] { fn(*worker); }, Qt::QueuedConnection);
}

void MediaPlayerThread::setSource(const QUrl &url)
{
    // Cleared at once, so the previous source's error isn't taken for the new one's before
    // sourceSet answers.
    m_error = 0;
    m_errorString.clear();
    post([url](MediaPlayerWorker &w) { w.setSource(url); });
}

void MediaPlayerThread::play()
{
    post([](MediaPlayerWorker &w) { w.player()->play(); });
}

void MediaPlayerThread::pause()
{
    post([](MediaPlayerWorker &w) { w.player()->pause(); });
}

void MediaPlayerThread::stop()
{
    post([](MediaPlayerWorker &w) { w.player()->stop(); });
}

void MediaPlayerThread::setVolume(double volume)
{
    post([volume](MediaPlayerWorker &w) { w.output()->setVolume(float(volume)); });
}

#include "MediaPlayerThread.moc"

#pragma once

// A QMediaPlayer with its audio output on a thread of its own. GStreamer's
// state changes wait for the pipeline (a stop waits up to a second, a stuck
// stream longer); here they wait on that thread, and the caller only posts
// the step and hears the outcome. A player that hangs is left behind when
// it goes, never waited for.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class QThread;

class MediaPlayerThread final : public QObject
{
    Q_OBJECT
public:
    // QMediaPlayer's own values, as ints across the threads.
    enum PlaybackState { Stopped = 0, Playing = 1, Paused = 2 };
    explicit MediaPlayerThread(QObject *parent = nullptr);
    ~MediaPlayerThread() override;

    void setSource(const QUrl &url);
    // Plays bytes held on the player's thread; `url` names them for the demuxer.
    void setSourceBytes(const QByteArray &bytes, const QUrl &url);
    // Video goes to a sink on the player's thread; its frames come as frameReady.
    void enableVideo();
    void play();
    void pause();
    void stop();
    void setVolume(double volume);

    // What the thread last told.
    int playbackState() const { return m_playbackState; }
    int mediaStatus() const { return m_mediaStatus; }
    bool hasError() const { return m_error != 0; }
    QString errorString() const { return m_errorString; }
    qint64 position() const { return m_position; }
    // The thread the player lives on (its steps run there, in order).
    QThread *playerThread() const { return m_thread; }

Q_SIGNALS:
    void playbackStateChanged(int state, int mediaStatus);
    void mediaStatusChanged(int status);
    void errorOccurred(int error, const QString &text);
    // The source was set (its status and any error as they stood then).
    void sourceSet(int mediaStatus, int error, const QString &text);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    // The newest video frame as a picture (one at a time: a busy caller skips frames).
    void frameReady(const QImage &frame);

private:
    template <typename Fn>
    void post(Fn &&fn);
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_framePending = std::make_shared<std::atomic<bool>>(false);
    class MediaPlayerWorker *m_worker = nullptr;
    int m_playbackState = Stopped;
    int m_mediaStatus = 0;
    int m_error = 0;
    QString m_errorString;
    qint64 m_position = 0;
};

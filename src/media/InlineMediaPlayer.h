#pragma once

// Media inside a message: a framed picture (GIFs animated), a video's first
// frame under a play sign, or the network's voice-message row. Bytes come
// only through MediaFetcher; a click on a picture or video pushes its
// full-screen page through the given navigator seam.

#include "rendering/MessageBody.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class MediaFetcher;
class MediaPlayerThread;

// 0:00, 1:05, 75:30.
QString formatPlaybackTime(qint64 milliseconds);

// The shared video controller: the player plays the fetched bytes. The
// player, its source and its video sink live on a thread of their own, so a
// pipeline that is slow to change state never holds the caller.
class MediaController : public QObject
{
    Q_OBJECT
public:
    explicit MediaController(bool video, QObject *parent = nullptr);
    ~MediaController() override;

    MediaPlayerThread *player() const { return m_player.get(); }
    QImage currentFrame() const { return m_frame; }
    bool isReady() const { return m_ready; }
    bool isPlaying() const { return m_playing; }
    void setBytes(const QByteArray &bytes, const QUrl &url);
    bool hasSource() const { return m_hasSource; }
    void play();
    void pause();
    void stop();

Q_SIGNALS:
    void frameChanged();
    void readyChanged();
    void playingChanged(bool playing);
    void failed();
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);

private:
    std::unique_ptr<MediaPlayerThread> m_player;
    QImage m_frame;
    bool m_ready = false;
    bool m_playing = false;
    bool m_hasSource = false;
};

class InlineMediaPlayer : public QWidget
{
    Q_OBJECT
public:
    using PushPage = std::function<void(QWidget *page)>;

    InlineMediaPlayer(const QString &mediaUrl, bool isVideo, bool isAudio, MediaFetcher &fetcher,
                      PushPage pushPage = {}, QWidget *parent = nullptr);
    ~InlineMediaPlayer() override;

    enum class PictureState { Waiting, Loading, Shown, Broken };

    QString mediaUrl() const { return m_url; }
    bool isVideo() const { return m_isVideo; }
    bool isAudio() const { return m_isAudio; }
    bool isGif() const;
    PictureState pictureState() const { return m_pictureState; }
    QImage picture() const { return m_frames.isEmpty() ? QImage() : m_frames.value(m_frameIndex); }
    int frameCount() const { return int(m_frames.size()); }
    // Waits for a click: not on a configured media host.
    bool needsClick() const;

    // Voice row.
    bool isPlaying() const { return m_isPlaying; }
    bool isBusy() const { return m_isBusy; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    QString timeText() const;
    QString buttonToolTip() const;
    QRect voiceButtonRect() const;

    MediaController *controller() const { return m_controller.get(); }

    void openImageViewer();
    void openVideoViewer();
    void toggleVoicePlayback();

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QCoro::Task<> loadPicture(bool userAsked);
    QCoro::Task<> startVideo(bool userAsked);
    QCoro::Task<> startVoice();
    void paintPicture(QPainter &p);
    void paintVideo(QPainter &p);
    void paintVoice(QPainter &p);

    QString m_url;
    bool m_isVideo;
    bool m_isAudio;
    MediaFetcher &m_fetcher;
    PushPage m_pushPage;
    bool m_started = false;

    PictureState m_pictureState = PictureState::Waiting;
    QList<QImage> m_frames;
    QList<int> m_delays;
    int m_frameIndex = 0;
    QTimer m_frameTimer;
    QByteArray m_bytes; // the fetched original, for the full-screen page

    std::shared_ptr<MediaController> m_controller;
    bool m_isPlaying = false;
    bool m_isBusy = false;
    qint64 m_position = 0;
    qint64 m_duration = 0;
};

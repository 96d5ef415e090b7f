/*
 * Plays the radio stream through a media player that works on its own thread and reduces its
 * reports to the five states the radio knows. Calls go straight to that player; the state mostly
 * follows from the signals it sends back, so it can lag behind a call. Disposed is final: once
 * release() has set it, later reports no longer change the state.
 */
#include "radio/RadioAudioPlayer.h"

#include "media/MediaPlayerThread.h"

#include <QMediaPlayer>

QString radioPlayerStateName(RadioPlayerState state)
{
    switch (state) {
    case RadioPlayerState::Stopped: return QStringLiteral("stopped");
    case RadioPlayerState::Playing: return QStringLiteral("playing");
    case RadioPlayerState::Paused: return QStringLiteral("paused");
    case RadioPlayerState::Completed: return QStringLiteral("completed");
    case RadioPlayerState::Disposed: return QStringLiteral("disposed");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("unknown");
}

namespace {

class MediaRadioPlayer final : public RadioAudioPlayer
{
public:
    MediaRadioPlayer()
    {
        // The pipeline's steps wait on the player's own thread: a stop of a
        // dead stream took a second of the window's time.
        m_player = std::make_unique<MediaPlayerThread>();
        connect(m_player.get(), &MediaPlayerThread::playbackStateChanged, this, [this](int s, int status) {
            if (m_state == RadioPlayerState::Disposed)
                return;
            // The end of a stream also arrives as a plain stop. Passing it on would show Stopped
            // for what is really Completed.
            if (s == QMediaPlayer::StoppedState && status == QMediaPlayer::EndOfMedia)
                return; // reported as completed below
            m_state = s == QMediaPlayer::PlayingState  ? RadioPlayerState::Playing
                      : s == QMediaPlayer::PausedState ? RadioPlayerState::Paused
                                                       : RadioPlayerState::Stopped;
            Q_EMIT stateChanged(m_state);
        });
        connect(m_player.get(), &MediaPlayerThread::mediaStatusChanged, this, [this](int s) {
            if (s == QMediaPlayer::EndOfMedia && m_state != RadioPlayerState::Disposed) {
                // The state is set before the signals, so a listener that calls state() already
                // reads Completed.
                m_state = RadioPlayerState::Completed;
                Q_EMIT stateChanged(m_state);
                Q_EMIT completed();
            }
        });
        connect(m_player.get(), &MediaPlayerThread::errorOccurred, this, [this](int error, const QString &text) {
            // The text is forwarded even when the state stays as it is, including after release().
            Q_EMIT logText(text);
            // The backend may still say "playing" after a failed connection:
            // an error means no sound.
            if (error != QMediaPlayer::NoError && m_state != RadioPlayerState::Disposed
                && m_state != RadioPlayerState::Stopped) {
                m_state = RadioPlayerState::Stopped;
                Q_EMIT stateChanged(m_state);
            }
        });
    }
    void setVolume(double volume) override { m_player->setVolume(volume); }
    void play(const QUrl &url) override
    {
        if (m_state == RadioPlayerState::Disposed)
            throw AudioError("player liberado");
        // The source must be set before playing starts. m_state is left alone here and changes
        // when the playback report arrives.
        m_player->setSource(url);
        m_player->play();
    }
    void pause() override { m_player->pause(); }
    void resume() override { m_player->play(); }
    void stop() override { m_player->stop(); }
    void release() override
    {
        m_player->stop();
        // An empty source lets go of the stream. Disposed is set last, and from then on play()
        // throws and position() gives none.
        m_player->setSource(QUrl());
        m_state = RadioPlayerState::Disposed;
    }
    std::optional<qint64> position() const override
    {
        if (m_state == RadioPlayerState::Disposed)
            return std::nullopt;
        return m_player->position();
    }
    RadioPlayerState state() const override { return m_state; }

private:
    std::unique_ptr<MediaPlayerThread> m_player;
    RadioPlayerState m_state = RadioPlayerState::Stopped;
};

} // namespace

std::unique_ptr<RadioAudioPlayer> makeMediaRadioPlayer() { return std::make_unique<MediaRadioPlayer>(); }

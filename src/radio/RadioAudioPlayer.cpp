#include "radio/RadioAudioPlayer.h"

#include <QAudioOutput>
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
    return QStringLiteral("unknown");
}

namespace {

class MediaRadioPlayer final : public RadioAudioPlayer
{
public:
    MediaRadioPlayer()
    {
        m_player.setAudioOutput(&m_output);
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
            if (m_state == RadioPlayerState::Disposed)
                return;
            if (s == QMediaPlayer::StoppedState && m_player.mediaStatus() == QMediaPlayer::EndOfMedia)
                return; // reported as completed below
            m_state = s == QMediaPlayer::PlayingState  ? RadioPlayerState::Playing
                      : s == QMediaPlayer::PausedState ? RadioPlayerState::Paused
                                                       : RadioPlayerState::Stopped;
            Q_EMIT stateChanged(m_state);
        });
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia && m_state != RadioPlayerState::Disposed) {
                m_state = RadioPlayerState::Completed;
                Q_EMIT stateChanged(m_state);
                Q_EMIT completed();
            }
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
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
    void setVolume(double volume) override { m_output.setVolume(float(volume)); }
    void play(const QUrl &url) override
    {
        if (m_state == RadioPlayerState::Disposed)
            throw AudioError("player liberado");
        m_player.setSource(url);
        m_player.play();
    }
    void pause() override { m_player.pause(); }
    void resume() override { m_player.play(); }
    void stop() override { m_player.stop(); }
    void release() override
    {
        m_player.stop();
        m_player.setSource(QUrl());
        m_state = RadioPlayerState::Disposed;
    }
    std::optional<qint64> position() const override
    {
        if (m_state == RadioPlayerState::Disposed)
            return std::nullopt;
        return m_player.position();
    }
    RadioPlayerState state() const override { return m_state; }

private:
    QMediaPlayer m_player;
    QAudioOutput m_output;
    RadioPlayerState m_state = RadioPlayerState::Stopped;
};

} // namespace

std::unique_ptr<RadioAudioPlayer> makeMediaRadioPlayer() { return std::make_unique<MediaRadioPlayer>(); }

#include "services/SoundPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include <chrono>

namespace {
using namespace std::chrono_literals;

class MediaAudioPlayer final : public AudioPlayer
{
public:
    MediaAudioPlayer()
    {
        m_player.setAudioOutput(&m_output);
    }

    QCoro::Task<> stop() override
    {
        m_player.stop();
        co_return;
    }

    QCoro::Task<> setSource(SoundSource source) override
    {
        m_player.setSource(source.url);
        if (m_player.mediaStatus() == QMediaPlayer::InvalidMedia || m_player.error() != QMediaPlayer::NoError)
            throw AudioError(m_player.errorString().toStdString());
        co_return;
    }

    QCoro::Task<> setVolume(double volume) override
    {
        m_output.setVolume(float(volume));
        co_return;
    }

    QCoro::Task<> start() override
    {
        m_player.play();
        // The backend opens the media on its own: wait a little for it to
        // either play or fail, so a broken file is reported as this play's error.
        if (m_player.playbackState() != QMediaPlayer::PlayingState && m_player.error() == QMediaPlayer::NoError)
            co_await qCoro(&m_player, &QMediaPlayer::playbackStateChanged, 2s);
        if (m_player.error() != QMediaPlayer::NoError)
            throw AudioError(m_player.errorString().toStdString());
    }

private:
    QMediaPlayer m_player;
    QAudioOutput m_output;
};
} // namespace

std::unique_ptr<AudioPlayer> makeMediaAudioPlayer() { return std::make_unique<MediaAudioPlayer>(); }

bool hasAudioOutput() { return !QMediaDevices::audioOutputs().isEmpty(); }

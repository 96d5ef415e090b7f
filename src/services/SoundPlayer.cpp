#include "services/SoundPlayer.h"

#include "core/Log.h"
#include "core/NextSignal.h"
#include "media/MediaPlayerThread.h"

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
    QCoro::Task<> stop() override
    {
        m_player.stop();
        co_return;
    }

    QCoro::Task<> setSource(SoundSource source) override
    {
        // The pipeline opens the file on the player's thread; its answer comes back here.
        QPointer<MediaPlayerThread> player(&m_player);
        m_player.setSource(source.url);
        auto set = nextSignal(&m_player, &MediaPlayerThread::sourceSet, 2s);
        co_await set;
        if (!player)
            co_return;
        if (m_player.mediaStatus() == QMediaPlayer::InvalidMedia || m_player.hasError())
            throw AudioError(m_player.errorString().toStdString());
    }

    QCoro::Task<> setVolume(double volume) override
    {
        m_player.setVolume(volume);
        co_return;
    }

    QCoro::Task<> start() override
    {
        QPointer<MediaPlayerThread> player(&m_player);
        m_player.play();
        // The backend opens the media on its own: wait a little for it to
        // either play or fail, so a broken file is reported as this play's error.
        if (m_player.playbackState() != QMediaPlayer::PlayingState && !m_player.hasError()) {
            // A short sound can play and stop in one turn: the wait resumes once all the same.
            auto changed = nextSignal(&m_player, &MediaPlayerThread::playbackStateChanged, 2s);
            co_await changed;
        }
        if (player && m_player.hasError())
            throw AudioError(m_player.errorString().toStdString());
    }

private:
    MediaPlayerThread m_player;
};
} // namespace

std::unique_ptr<AudioPlayer> makeMediaAudioPlayer() { return std::make_unique<MediaAudioPlayer>(); }

namespace {
// Without any audio output a media pipeline has nowhere to play, and tearing
// one down mid-start has crashed the process: nothing is made at all.
class SilentAudioPlayer final : public AudioPlayer
{
public:
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> setSource(SoundSource) override { co_return; }
    QCoro::Task<> setVolume(double) override { co_return; }
    QCoro::Task<> start() override { co_return; }
};
} // namespace

std::unique_ptr<AudioPlayer> makePlatformAudioPlayer()
{
    if (hasAudioOutput())
        return makeMediaAudioPlayer();
    static bool said = false;
    if (!said) {
        said = true;
        Log::line("🔇", u"SoundService", QStringLiteral("Sin salida de audio: los sonidos no se reproducen"));
    }
    return std::make_unique<SilentAudioPlayer>();
}

bool hasAudioOutput() { return !QMediaDevices::audioOutputs().isEmpty(); }

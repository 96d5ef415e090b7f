#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <stdexcept>

// A failed step of a player; its text goes to the log.
struct AudioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where a sound comes from: a file or resource address and its MIME type.
struct SoundSource {
    QUrl url;
    QString mimeType;
};

// One audio player of the platform. Each step may fail with AudioError.
class AudioPlayer
{
public:
    virtual ~AudioPlayer() = default;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> setSource(SoundSource source) = 0;
    virtual QCoro::Task<> setVolume(double volume) = 0;
    virtual QCoro::Task<> start() = 0;
};

using AudioPlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;

// The real player: QMediaPlayer with its own QAudioOutput (GStreamer on Linux).
std::unique_ptr<AudioPlayer> makeMediaAudioPlayer();
// The real player, or a silent one when the platform has no audio output.
// Nothing of the media framework is made until its first step, which waits
// for the probe below; later steps go straight to the player chosen.
std::unique_ptr<AudioPlayer> makePlatformAudioPlayer();
// The same over a probe and a factory of its own.
std::unique_ptr<AudioPlayer> makeProbingAudioPlayer(std::function<QCoro::Task<bool>()> probe,
                                                    AudioPlayerFactory makeReal);
// Whether the platform lists any audio output at all. The first look starts
// the media framework and its device monitor, which scans every device
// provider: it blocks, so never on the UI thread.
bool hasAudioOutput();
// The same, asked on a thread of its own once per process (that thread
// stays, to hear devices come and go); the caller's thread never waits.
QCoro::Task<bool> audioOutputPresent();
// True only once that probe has answered that there is none; starts it.
bool audioOutputKnownMissing();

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
std::unique_ptr<AudioPlayer> makePlatformAudioPlayer();
// Whether the platform lists any audio output at all.
bool hasAudioOutput();

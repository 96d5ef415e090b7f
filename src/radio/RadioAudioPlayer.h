#pragma once

#include "services/SoundPlayer.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The player states the radio tells apart.
enum class RadioPlayerState { Stopped, Playing, Paused, Completed, Disposed };
QString radioPlayerStateName(RadioPlayerState state);

// The stream player of the radio: the sound service's player steps plus the
// position, the state and the end of media. Each step may fail with AudioError.
class RadioAudioPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void setVolume(double volume) = 0;
    virtual void play(const QUrl &url) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual void release() = 0;
    // Milliseconds, none when the player can't tell.
    virtual std::optional<qint64> position() const = 0;
    virtual RadioPlayerState state() const = 0;

Q_SIGNALS:
    void stateChanged(RadioPlayerState state);
    void completed();
    void logText(const QString &text);
};

using RadioPlayerFactory = std::function<std::unique_ptr<RadioAudioPlayer>()>;

// QMediaPlayer with its own QAudioOutput (GStreamer on Linux).
std::unique_ptr<RadioAudioPlayer> makeMediaRadioPlayer();

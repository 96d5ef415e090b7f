#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QVideoSink;

// The devices the user picked on the rules screen; an unset id means the
// platform's default.
struct DeviceChoice {
    std::optional<QString> audioInputId;
    std::optional<QString> videoInputId;
    std::optional<QString> audioOutputId;

    bool isEmpty() const { return !audioInputId && !videoInputId && !audioOutputId; }
    bool operator==(const DeviceChoice &) const = default;
};

// What a connect asks of the media client. Time-outs in milliseconds.
struct MediaConnectOptions {
    QString identity;                  // the own participant's identity (the IRC nick)
    int signallingTimeoutMs = 10000;   // the server's answer to each request
    int iceRestartDelayMs = 20;        // between a lost ICE link and its restart
    int iceTimeoutMs = 10000;          // gathering and checks of one peer link
    int publishTimeoutMs = 10000;      // the own publication's answer
    int subscribeTimeoutMs = 10000;    // each subscription's answer
    bool autoSubscribe = true;

    // Camera capture and publication.
    int cameraWidth = 1280;
    int cameraHeight = 720;
    int cameraFps = 30;
    int cameraMaxBitrate = 1'700'000;
    bool simulcast = true;
    // Microphone processing.
    bool echoCancellation = true;
    bool noiseSuppression = true;
    bool autoGainControl = true;
    bool highPassFilter = false;
    bool typingNoiseDetection = true;
    // Frames of a private room are sealed under its frame key (16 bytes);
    // without the key such a room shows and plays nothing and gets nothing.
    bool framesSealed = false;
    QByteArray frameKey;

    bool operator==(const MediaConnectOptions &) const = default;
};

// One participant as the room shows it.
struct MediaParticipant {
    QString identity;
    QString name;
    bool microphonePublished = false;
    bool microphoneMuted = false;
    bool videoPublished = false;
    int videoTrackCount = 0;

    QString shownName() const { return name.isEmpty() ? identity : name; }
    bool muted() const { return !microphonePublished || microphoneMuted; }
    bool operator==(const MediaParticipant &) const = default;
};

struct MediaRoomEvent {
    enum class Kind {
        participantJoined,
        participantLeft,
        trackPublished,
        trackUnpublished,
        trackSubscribed,
        trackUnsubscribed,
        trackMuted,
        trackUnmuted,
        roomEnded,
    };
    Kind kind;
    QString identity;
};

// The media boundary: one room of the media-room server at a time. The
// real client speaks to the selective forwarding unit; tests script a fake.
class MediaRoomClient : public QObject
{
    Q_OBJECT
public:
    enum class State { disconnected, connecting, connected };

    using QObject::QObject;
    ~MediaRoomClient() override = default;

    // Joins `room` at `url` with `token`; false (logged) on any failure.
    virtual QCoro::Task<bool> connect(QString url, QString token, QString room, MediaConnectOptions options,
                                      DeviceChoice devices) = 0;
    virtual QCoro::Task<> disconnect() = 0;
    virtual State state() const = 0;
    virtual QString roomName() const = 0;
    virtual std::optional<MediaParticipant> localParticipant() const = 0;
    // Remote participants in the order the room keeps them.
    virtual QList<MediaParticipant> remoteParticipants() const = 0;
    virtual QCoro::Task<bool> setMicrophoneEnabled(bool on) = 0;
    virtual QCoro::Task<bool> setCameraEnabled(bool on) = 0;
    // Where the participant's first camera track is shown; null detaches.
    virtual void setVideoSink(const QString &identity, QVideoSink *sink) { Q_UNUSED(identity) Q_UNUSED(sink) }

Q_SIGNALS:
    void roomEvent(const MediaRoomEvent &event);
};

#pragma once

#include "calls/MediaRoomClient.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QVideoSink>

#include <atomic>
#include <functional>
#include <memory>

struct Config;
class QTimer;
class QWebSocket;

// The media client over a Janus VideoRoom: Janus's JSON API on a secure
// WebSocket (session, the videoroom plugin, a publisher handle and one
// subscriber handle per other publisher, trickled candidates, keep-alive
// every 25 s) and GStreamer's webrtcbin for the media, all in one pipeline.
class WebRtcRoomClient final : public MediaRoomClient
{
    Q_OBJECT
public:
    struct Settings {
        QString caFile;           // extra CA for the wss listener; empty: system CAs
        bool loopbackIceOnly = false; // gather ICE candidates on 127.0.0.1 only
        bool testSources = false; // GStreamer test sources in place of devices
        bool silentOutput = false; // received audio to a fake sink (tests)
        QString testPattern = QStringLiteral("ball"); // the test camera's picture
        QString testWave = QStringLiteral("sine");    // the test microphone's sound
        bool measureOnsets = false; // note when sent and received sound starts (benchmarks)
        static Settings from(const Config &config);
    };
    static constexpr int keepAliveMs = 25000;
    static constexpr int jitterLatencyMs = 60; // received streams' jitter buffer

    explicit WebRtcRoomClient(Settings settings, QObject *parent = nullptr);
    ~WebRtcRoomClient() override;

    // Whether the GStreamer elements the client needs are installed.
    static bool mediaAvailable(QString *missing = nullptr);

    QCoro::Task<bool> connect(QString url, QString token, QString room, MediaConnectOptions options,
                              DeviceChoice devices) override;
    QCoro::Task<> disconnect() override;
    State state() const override { return m_state; }
    QString roomName() const override { return m_room; }
    std::optional<MediaParticipant> localParticipant() const override;
    QList<MediaParticipant> remoteParticipants() const override;
    QCoro::Task<bool> setMicrophoneEnabled(bool on) override;
    QCoro::Task<bool> setCameraEnabled(bool on) override;
    void setVideoSink(const QString &identity, QVideoSink *sink) override;

    // Measures for tests: the peak level of the received audio (dB, -100 for
    // silence) and the frames received from a participant (the own identity:
    // the camera preview's frames).
    double receivedAudioLevel() const { return m_receivedLevel; }
    int framesReceived(const QString &identity) const;
    // With measureOnsets: the monotonic times (µs) at which the test
    // microphone's sound started after silence, and at which received sound did.
    struct Onsets;
    QList<qint64> sentOnsets() const;
    QList<qint64> receivedOnsets() const;
    QSize lastFrameSize(const QString &identity) const;
    // Video packets of the participant that arrived, whether they open or not.
    int videoPacketsReceived(const QString &identity) const;
    // Whether the room announced the participant's video as simulcast.
    bool remoteSendsLayers(const QString &identity) const;
    // Whether the server offered a loopback candidate (only those are tried
    // when loopbackIceOnly is set).
    bool remoteOffersLoopback() const { return m_remoteLoopback; }
    static bool isLoopbackCandidate(const QString &candidateLine);
    // A participant id as text: rooms use numbers or strings; empty for none.
    static QString feedKey(const QJsonValue &id);

    struct Remote;
    struct Gst;

private:
    QCoro::Task<std::optional<QJsonObject>> request(QJsonObject body, bool async = false);
    QCoro::Task<bool> joinRoom(bool isOwnerCreate);
    QCoro::Task<bool> publish();
    QCoro::Task<> subscribe(QString feed, QString display);
    void onMessage(const QString &text);
    void onEvent(qint64 handle, const QJsonObject &data, const QJsonObject &jsep);
    void addPublishers(const QJsonArray &list);
    void dropRemote(const QString &feed);
    void sendTrickle(qint64 handle, int mline, const QString &candidate);
    void fail(const QString &why);
    QString keptCandidates(const QString &sdp);
    void roomGone();

    Settings m_settings;
    std::shared_ptr<Remote> m_self; // the own camera's preview
    State m_state = State::disconnected;
    QString m_room;
    QString m_token;
    QString m_identity;
    MediaConnectOptions m_options;
    DeviceChoice m_devices;
    std::unique_ptr<QWebSocket> m_socket;
    QTimer *m_keepAlive = nullptr;
    qint64 m_session = 0;
    qint64 m_publisherHandle = 0;
    QJsonValue m_ownFeedId;
    QString m_privateId;
    QString m_ownAudioMid;
    bool m_microphone = false;
    bool m_camera = false;
    quint64 m_transaction = 0;
    QHash<QString, std::function<void(const QJsonObject &)>> m_pending;
    QHash<QString, std::shared_ptr<Remote>> m_remotes; // by feed
    QList<QString> m_order;
    std::unique_ptr<Gst> m_gst;

    double m_receivedLevel = -100.0;
    bool m_remoteLoopback = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Frames that do not open are reported once per call, whichever stream.
    std::shared_ptr<Onsets> m_onsets;
    std::shared_ptr<std::atomic<bool>> m_openFailureReported = std::make_shared<std::atomic<bool>>(false);
};

#pragma once

#include "calls/MediaRoomClient.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

// A scripted media client: connects (or refuses) as told, records what it
// was handed, and raises the room events a test asks for.
class FakeMediaRoomClient final : public MediaRoomClient
{
    Q_OBJECT
public:
    struct Connect {
        QString url, token, room;
        MediaConnectOptions options;
        DeviceChoice devices;
    };

    using MediaRoomClient::MediaRoomClient;

    // Script, read at connect.
    bool acceptConnect = true;
    // Set: connect waits until release() is called.
    bool holdConnect = false;
    QString localIdentity = QStringLiteral("yo");
    QString localName;

    QCoro::Task<bool> connect(QString url, QString token, QString room, MediaConnectOptions options,
                              DeviceChoice devices) override;
    QCoro::Task<> disconnect() override;
    State state() const override { return m_state; }
    QString roomName() const override { return m_room; }
    std::optional<MediaParticipant> localParticipant() const override;
    QList<MediaParticipant> remoteParticipants() const override { return m_remotes; }
    QCoro::Task<bool> setMicrophoneEnabled(bool on) override;
    QCoro::Task<bool> setCameraEnabled(bool on) override;

    void release();
    // Room events, as the server would raise them.
    void join(const MediaParticipant &participant);
    void leave(const QString &identity);
    void update(const MediaParticipant &participant, MediaRoomEvent::Kind kind);
    void endRoom();

    QList<Connect> connects;
    std::function<void(const Connect &)> onConnect;
    QList<bool> microphoneCalls;
    QList<bool> cameraCalls;
    int disconnects = 0;

Q_SIGNALS:
    void released();

private:
    State m_state = State::disconnected;
    QString m_room;
    QString m_identity;
    bool m_microphone = false;
    bool m_camera = false;
    QList<MediaParticipant> m_remotes;
};

// A factory for VideoRoomService that keeps every client it made.
struct FakeMediaClients {
    QList<QPointer<FakeMediaRoomClient>> made;
    // Every connect of every client, kept after the clients are gone.
    QList<FakeMediaRoomClient::Connect> connects;
    std::function<void(FakeMediaRoomClient &)> script;

    std::function<std::unique_ptr<MediaRoomClient>()> factory()
    {
        return [this] {
            auto client = std::make_unique<FakeMediaRoomClient>();
            client->onConnect = [this](const FakeMediaRoomClient::Connect &c) { connects << c; };
            if (script)
                script(*client);
            made << client.get();
            return std::unique_ptr<MediaRoomClient>(std::move(client));
        };
    }
    FakeMediaRoomClient *last() const { return made.isEmpty() ? nullptr : made.last().data(); }
};

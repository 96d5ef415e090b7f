#pragma once

#include "calls/MediaRoomClient.h"

#include <functional>
#include <memory>

class AppContainer;

// Makes the media client of each connect. The app sets the WebRTC client
// when the build has it; the default refuses every connect.
struct MediaClientFactory {
    std::function<std::unique_ptr<MediaRoomClient>()> make;
};
MediaClientFactory &mediaClientFactoryProvider(AppContainer &container);

// Refuses every connect (logged once): the build or the machine lacks media.
class UnavailableMediaRoomClient final : public MediaRoomClient
{
    Q_OBJECT
public:
    using MediaRoomClient::MediaRoomClient;
    QCoro::Task<bool> connect(QString, QString, QString, MediaConnectOptions, DeviceChoice) override;
    QCoro::Task<> disconnect() override { co_return; }
    State state() const override { return State::disconnected; }
    QString roomName() const override { return {}; }
    std::optional<MediaParticipant> localParticipant() const override { return std::nullopt; }
    QList<MediaParticipant> remoteParticipants() const override { return {}; }
    QCoro::Task<bool> setMicrophoneEnabled(bool) override { co_return false; }
    QCoro::Task<bool> setCameraEnabled(bool) override { co_return false; }
};

/*
 * Supplies the default media client, whose connect resolves to false and logs the reason.
 */
#include "calls/MediaClientFactory.h"

#include "core/AppContainer.h"
#include "core/Log.h"

QCoro::Task<bool> UnavailableMediaRoomClient::connect(QString, QString, QString, MediaConnectOptions, DeviceChoice)
{
    // Shared by all instances: the factory makes a new client each time, so a member flag would
    // log on each attempt.
    static bool logged = false;
    if (!logged) {
        logged = true;
        Log::error(QString::fromUtf8("MediaRoom"), QString::fromUtf8("Connection error: esta compilación no tiene medios WebRTC"));
    }
    co_return false;
}

MediaClientFactory &mediaClientFactoryProvider(AppContainer &container)
{
    return container.provide<MediaClientFactory>("mediaClientFactory", [] {
        auto factory = std::make_unique<MediaClientFactory>();
        factory->make = [] { return std::make_unique<UnavailableMediaRoomClient>(); };
        return factory;
    });
}

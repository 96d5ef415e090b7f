#pragma once

#include "calls/MediaRoomClient.h"

#include <QList>
#include <QSet>
#include <QString>

class AppContainer;

struct MediaDeviceInfo {
    enum class Kind { audioInput, videoInput, audioOutput };
    Kind kind = Kind::audioInput;
    QString id;
    QString name;
    bool operator==(const MediaDeviceInfo &) const = default;
};

// The machine's microphones, cameras and speakers.
class MediaDevices
{
public:
    virtual ~MediaDevices() = default;
    virtual QList<MediaDeviceInfo> devices() const = 0;
};

// Through QMediaDevices.
class SystemMediaDevices final : public MediaDevices
{
public:
    QList<MediaDeviceInfo> devices() const override;
};

MediaDevices &mediaDevicesProvider(AppContainer &container);

// The choice without the devices that are gone (their kind falls back to
// the default); each vanished id is logged once.
class DeviceFallback
{
public:
    DeviceChoice present(const DeviceChoice &choice, const QList<MediaDeviceInfo> &devices);

private:
    QSet<QString> m_logged;
};

#pragma once

#include "calls/MediaRoomClient.h"

#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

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
    // Awaited before the first look at the devices, where that look needs
    // something started first.
    virtual QCoro::Task<> ready() const { co_return; }
    virtual QList<MediaDeviceInfo> devices() const = 0;
};

// Through QMediaDevices. The media framework starts on first use: its
// registry scan runs on a thread of its own (ready), not in the first look.
class SystemMediaDevices final : public MediaDevices
{
public:
    QCoro::Task<> ready() const override;
    QList<MediaDeviceInfo> devices() const override;
};

MediaDevices &mediaDevicesProvider(AppContainer &container);

// The choice without the devices that are gone (their kind falls back to
// the default); each vanished id is logged once.
class DeviceFallback
{
public:
    DeviceChoice present(const DeviceChoice &choice, const QList<MediaDeviceInfo> &devices);
    // The same, looking at the devices only once they are ready, so a join
    // never starts the media framework on the UI thread. Nothing chosen needs
    // no look at all.
    QCoro::Task<DeviceChoice> presentOnceReady(const MediaDevices &devices, DeviceChoice choice);

private:
    QSet<QString> m_logged;
};

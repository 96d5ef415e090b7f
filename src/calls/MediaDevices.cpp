/*
 * Lists the machine's microphones, cameras and audio outputs through Qt and reduces a stored
 * device choice to the ids still in that list. DeviceFallback first awaits the framework start,
 * then takes the list and checks each id against it. An id without a match comes back unset, which
 * stands for the platform's default.
 */
#include "calls/MediaDevices.h"

#include "calls/MediaFramework.h"
#include "core/AppContainer.h"
#include "core/Log.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

QCoro::Task<> SystemMediaDevices::ready() const { co_await awaitMediaFramework(); }

QList<MediaDeviceInfo> SystemMediaDevices::devices() const
{
    QList<MediaDeviceInfo> out;
    for (const QAudioDevice &d : QMediaDevices::audioInputs())
        out << MediaDeviceInfo{MediaDeviceInfo::Kind::audioInput, QString::fromUtf8(d.id()), d.description()};
    for (const QCameraDevice &d : QMediaDevices::videoInputs())
        out << MediaDeviceInfo{MediaDeviceInfo::Kind::videoInput, QString::fromUtf8(d.id()), d.description()};
    for (const QAudioDevice &d : QMediaDevices::audioOutputs())
        out << MediaDeviceInfo{MediaDeviceInfo::Kind::audioOutput, QString::fromUtf8(d.id()), d.description()};
    return out;
}

MediaDevices &mediaDevicesProvider(AppContainer &container)
{
    return container.provide<MediaDevices>("mediaDevices", [] { return std::make_unique<SystemMediaDevices>(); });
}

DeviceChoice DeviceFallback::present(const DeviceChoice &choice, const QList<MediaDeviceInfo> &devices)
{
    // Kind and id must both match, so a camera's id stored as the audio input counts as gone.
    auto keep = [&](const std::optional<QString> &id, MediaDeviceInfo::Kind kind) -> std::optional<QString> {
        if (!id)
            return std::nullopt;
        for (const MediaDeviceInfo &d : devices)
            if (d.kind == kind && d.id == *id)
                return id;
        // The set is shared by the three kinds and lives as long as this object, so a device that
        // returns and vanishes again is not logged a second time.
        if (!m_logged.contains(*id)) {
            m_logged.insert(*id);
            Log::warn(QStringLiteral("MediaRoom"), QStringLiteral("El dispositivo elegido ya no está; se usa el predeterminado: ") + *id);
        }
        return std::nullopt;
    };
    return DeviceChoice{keep(choice.audioInputId, MediaDeviceInfo::Kind::audioInput),
                        keep(choice.videoInputId, MediaDeviceInfo::Kind::videoInput),
                        keep(choice.audioOutputId, MediaDeviceInfo::Kind::audioOutput)};
}

QCoro::Task<DeviceChoice> DeviceFallback::presentOnceReady(const MediaDevices &devices, DeviceChoice choice)
{
    // Leaving here keeps an all-default choice from starting the framework.
    if (!choice.audioInputId && !choice.videoInputId && !choice.audioOutputId)
        co_return choice;
    co_await devices.ready();
    co_return present(choice, devices.devices());
}

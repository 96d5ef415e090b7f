#pragma once

#include "calls/MediaRoomClient.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppContainer;
class CallGate;
class Clock;
class Http;

struct VideoParticipant {
    QString identity;
    QString room;
    bool operator==(const VideoParticipant &) const = default;
};
using VideoParticipants = QHash<QString, VideoParticipant>;

// Joins and leaves rooms of the media-room server: the token from the
// network's route, then the media client. At most one room at a time.
class VideoRoomService : public QObject
{
    Q_OBJECT
public:
    using ClientFactory = std::function<std::unique_ptr<MediaRoomClient>()>;
    // Drops chosen devices that are gone (the default is used in their place).
    using DeviceFilter = std::function<QCoro::Task<DeviceChoice>(DeviceChoice)>;

    struct Settings {
        QString roomUrl;   // wss address of the media-room server
        QString tokenUrl;  // https address of the token route
        // Put before a room's name to make the room's shared frame key.
        QString keyPrefix = QStringLiteral("ParlavoxE2EEKey");
    };

    static constexpr qint64 tokenTimeoutMs = 10000;
    static inline const QString passwordRequired = QStringLiteral("__PASSWORD_REQUIRED__");

    VideoRoomService(Settings settings, Http &http, Clock &clock, ClientFactory factory, QObject *parent = nullptr);
    ~VideoRoomService() override;

    // Every caller's entry: true when the room asked for is connected.
    virtual QCoro::Task<bool> connectOnce(QString room, QString identity, bool isOwner = false);
    virtual QCoro::Task<bool> connect(QString room, QString identity, bool isOwner);
    // The token, passwordRequired, or none.
    virtual QCoro::Task<std::optional<QString>> fetchToken(QString room, QString identity, bool isOwner);
    virtual QCoro::Task<> disconnect();
    virtual bool isConnected() const;

    // The connected room's client; null without a room.
    MediaRoomClient *room() const { return m_client.get(); }
    QString roomName() const { return m_roomName; }
    bool defaultMute() const { return m_defaultMute; }

    const VideoParticipants &participants() const { return m_participants; }
    void addParticipant(const QString &identity, const QString &room);
    void removeParticipant(const QString &identity);

    // The rules screen's choice, kept for the run and handed over at every connect.
    void setDeviceChoice(const DeviceChoice &choice) { m_devices = choice; }
    DeviceChoice deviceChoice() const { return m_devices; }
    void setDeviceFilter(DeviceFilter filter) { m_deviceFilter = std::move(filter); }
    // The frame key of a private room; it goes to the media client only.
    void setRoomKey(const QString &room, const QByteArray &key);
    // A key read from a link; a link without one leaves a known key alone.
    void learnRoomKey(const QString &room, const QByteArray &key);
    // The frame key a room's media is sealed under: a private room's own
    // key (empty when none is known), else the key everyone in the network
    // derives from the prefix and the room's name.
    QByteArray frameKeyFor(const QString &room) const;
    static QByteArray sharedFrameKey(const QString &prefix, const QString &room);

Q_SIGNALS:
    void participantsChanged(const VideoParticipants &participants);
    // Offered to watchers; nothing is published on it.
    void roomMembersChanged(const QHash<QString, QSet<QString>> &members);
    void roomChanged();

private:
    struct Pending;
    void onRoomEvent(const MediaRoomEvent &event);
    void removeRoomEntries(const QString &room);
    void publish();

    Settings m_settings;
    Http &m_http;
    Clock &m_clock;
    ClientFactory m_factory;
    DeviceFilter m_deviceFilter;
    DeviceChoice m_devices;
    std::unique_ptr<MediaRoomClient> m_client;
    QMetaObject::Connection m_events;
    QString m_roomName;
    bool m_defaultMute = false;
    VideoParticipants m_participants;
    std::shared_ptr<Pending> m_pending;
    QHash<QString, QByteArray> m_roomKeys;
};

// The link that opens a room in the network's web client as a guest.
QString guestVideoRoomLink(const QString &webChatUrl, const QString &room);

VideoRoomService &videoRoomServiceProvider(AppContainer &container);

// Kept alive by the app root; both operations are empty.
class CallListener
{
public:
    QCoro::Task<> start() { co_return; }
    QCoro::Task<> stop() { co_return; }
};
CallListener &callListenerProvider(AppContainer &container);

/*
 * Connects the application to one media room at a time and keeps the list of who is in a
 * conference. connectOnce queues or shares attempts and runs connect, which leaves the old room,
 * fetches a token, works out the frame key and device choice, and only then creates and joins with
 * a client. Room events from that client update the participants, and changes to them are
 * signalled to watchers. Much of the code runs across awaits, so state is tested again after them.
 */
#include "calls/VideoRoomService.h"

#include "calls/CallGate.h"
#include "calls/CallRules.h"
#include "calls/FrameCipher.h"
#include "calls/MediaClientFactory.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Http.h"
#include "core/Log.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kTag = QString::fromUtf8("MediaRoom");
}

// One attempt, held by its runner and by the callers waiting on it. The result has to be written
// before the gate settles, because waiters read it as soon as they wake.
struct VideoRoomService::Pending {
    QString room;
    std::shared_ptr<CallGate> gate = std::make_shared<CallGate>();
    bool result = false;
};

VideoRoomService::VideoRoomService(Settings settings, Http &http, Clock &clock, ClientFactory factory, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_http(http), m_clock(clock), m_factory(std::move(factory))
{
}

VideoRoomService::~VideoRoomService()
{
    QObject::disconnect(m_events);
}

QCoro::Task<bool> VideoRoomService::connectOnce(QString room, QString identity, bool isOwner)
{
    // Callers of the same room share one attempt; another room waits for it
    // to settle and then moves the service over.
    if (m_pending && m_pending->room == room) {
        // The local copy keeps the attempt alive after its runner has cleared m_pending.
        std::shared_ptr<Pending> shared = m_pending;
        co_await CallGate::wait(shared->gate);
        co_return shared->result;
    }
    if (!m_pending && isConnected() && m_roomName == room)
        co_return true;

    // Attempts form a chain: with A running, B waits for A, and a later C waits for B, because
    // m_pending holds the newest one.
    std::shared_ptr<Pending> previous = m_pending;
    auto mine = std::make_shared<Pending>();
    mine->room = room;
    m_pending = mine;
    if (previous)
        co_await CallGate::wait(previous->gate);
    if (isConnected() && m_roomName == room)
        mine->result = true;
    else
        mine->result = co_await connect(room, identity, isOwner);
    // Success is measured against the live state, so a join whose room was left before this point
    // reports false.
    mine->result = mine->result && isConnected() && m_roomName == room;
    // Only the newest attempt clears the slot; if another has queued behind this one, its entry
    // must stay for callers to find.
    if (m_pending == mine)
        m_pending.reset();
    mine->gate->settle();
    co_return mine->result;
}

QCoro::Task<bool> VideoRoomService::connect(QString room, QString identity, bool isOwner)
{
    if (m_settings.roomUrl.isEmpty())
        co_return false;
    // The old room is left before the token is requested, so a refused token ends with no room at
    // all and not with the former one.
    if (m_client)
        co_await disconnect();

    const std::optional<QString> token = co_await fetchToken(room, identity, isOwner);
    if (!token || *token == passwordRequired)
        co_return false;

    MediaConnectOptions options;
    options.identity = identity;
    // Every room is sealed; the key is built here for this connect only.
    options.framesSealed = true;
    options.frameKey = frameKeyFor(room);
    // Only the copy for this connect is filtered. m_devices keeps the full choice, so a device
    // that is plugged in again is used at the next connect.
    const DeviceChoice devices = m_deviceFilter ? co_await m_deviceFilter(m_devices) : m_devices;

    std::unique_ptr<MediaRoomClient> client = m_factory ? m_factory() : nullptr;
    if (!client) {
        Log::error(kTag, QString::fromUtf8("Connection error: no hay cliente de medios"));
        co_return false;
    }
    MediaRoomClient *raw = client.get();
    // Stored before the join is awaited, so that disconnect() can take the client away while it is
    // still connecting.
    m_client = std::move(client);
    m_roomName = room;
    m_events = QObject::connect(raw, &MediaRoomClient::roomEvent, this, &VideoRoomService::onRoomEvent);
    const bool ok = co_await raw->connect(m_settings.roomUrl, *token, room, options, devices);
    // The pointer is only compared here, not followed, since a disconnect during the await has
    // taken over the client and its deletion.
    if (m_client.get() != raw)
        co_return false; // left meanwhile
    if (!ok) {
        Log::error(kTag, QString::fromUtf8("Connection error: no se pudo entrar en la sala ") + room);
        QObject::disconnect(m_events);
        m_client.release()->deleteLater();
        m_roomName.clear();
        Q_EMIT roomChanged();
        co_return false;
    }
    addParticipant(identity, room);
    Q_EMIT roomChanged();
    co_return true;
}

QCoro::Task<std::optional<QString>> VideoRoomService::fetchToken(QString room, QString identity, bool isOwner)
{
    if (m_settings.tokenUrl.isEmpty())
        co_return std::nullopt;
    const QByteArray body = QJsonDocument(QJsonObject{{QString::fromUtf8("room"), room},
                                                      {QString::fromUtf8("identity"), identity},
                                                      {QString::fromUtf8("isOwner"), isOwner}})
                                .toJson(QJsonDocument::Compact);
    HttpLimits limits;
    limits.deadlineMs = int(tokenTimeoutMs);
    limits.maxBytes = 64 * 1024;
    // The limit of 10000 ms goes to the request, to its limits and to the wait around both; an
    // empty optional is handled as no answer.
    const std::optional<HttpResponse> answer = co_await awaitWithin(
        m_clock, tokenTimeoutMs,
        m_http.post(QUrl(m_settings.tokenUrl), body, "application/json", int(tokenTimeoutMs), limits));
    if (!answer) {
        Log::error(kTag, QString::fromUtf8("Error getting token: sin respuesta en 10 s"));
        co_return std::nullopt;
    }
    // A 403 becomes the password marker. Other codes give no token: status 0 is logged with its
    // error text, while a 500, for example, returns silently.
    if (answer->status == 403)
        co_return passwordRequired;
    if (answer->status != 200) {
        if (answer->status == 0)
            Log::error(kTag, QString::fromUtf8("Error getting token: ") + answer->errorText);
        co_return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(answer->body, &parseError);
    if (!doc.isObject()) {
        Log::error(kTag, QString::fromUtf8("Error getting token: respuesta no válida"));
        co_return std::nullopt;
    }
    const QJsonObject object = doc.object();
    const QJsonValue mute = object.value(QString::fromUtf8("defaultMute"));
    // A missing or non-boolean field counts as false. The value is stored even when the token
    // turns out to be missing.
    m_defaultMute = mute.isBool() && mute.toBool();
    const QJsonValue token = object.value(QString::fromUtf8("token"));
    if (!token.isString())
        co_return std::nullopt;
    co_return token.toString();
}

QCoro::Task<> VideoRoomService::disconnect()
{
    if (!m_client)
        co_return;
    // The state is cleared before the await: events are cut, the client is moved out and the
    // entries are removed. During the await isConnected() is therefore already false, and a second
    // disconnect() returns at once.
    QObject::disconnect(m_events);
    std::unique_ptr<MediaRoomClient> client = std::move(m_client);
    const QString room = m_roomName;
    m_roomName.clear();
    removeRoomEntries(room);
    Q_EMIT roomChanged();
    co_await client->disconnect();
    client.release()->deleteLater();
}

bool VideoRoomService::isConnected() const
{
    return m_client && m_client->state() == MediaRoomClient::State::connected;
}

void VideoRoomService::addParticipant(const QString &identity, const QString &room)
{
    // Keyed by identity, so someone who turns up in another room replaces their former entry.
    m_participants.insert(identity, VideoParticipant{identity, room});
    publish();
}

void VideoRoomService::removeParticipant(const QString &identity)
{
    if (m_participants.remove(identity) > 0)
        publish();
}

void VideoRoomService::setRoomKey(const QString &room, const QByteArray &key)
{
    if (key.isEmpty())
        m_roomKeys.remove(room);
    else
        m_roomKeys.insert(room, key);
}

void VideoRoomService::learnRoomKey(const QString &room, const QByteArray &key)
{
    // Any other length, including an empty key, is ignored and leaves the stored key as it was.
    if (key.size() == 16)
        m_roomKeys.insert(room, key);
}

QByteArray VideoRoomService::frameKeyFor(const QString &room) const
{
    // A private room with no known key yields an empty array and does not fall back to the shared
    // key.
    if (CallRules::isPrivateRoom(room))
        return m_roomKeys.value(room);
    return sharedFrameKey(m_settings.keyPrefix, room);
}

QByteArray VideoRoomService::sharedFrameKey(const QString &prefix, const QString &room)
{
    // The shared text is turned into a cipher key of the cipher's length.
    return QCryptographicHash::hash((prefix + room).toUtf8(), QCryptographicHash::Sha256).left(FrameCipher::keyBytes);
}

void VideoRoomService::onRoomEvent(const MediaRoomEvent &event)
{
    switch (event.kind) {
    case MediaRoomEvent::Kind::participantJoined:
        addParticipant(event.identity, m_client ? m_client->roomName() : QString());
        break;
    case MediaRoomEvent::Kind::participantLeft:
        removeParticipant(event.identity);
        break;
    case MediaRoomEvent::Kind::roomEnded:
        // Nobody of an ended room stays marked as in a conference.
        removeRoomEntries(m_roomName);
        break;
    // Track events leave the participant list as it is.
    default:
        break;
    }
}

void VideoRoomService::removeRoomEntries(const QString &room)
{
    // Gathers all removals into a single signal, and sends none when nobody was in the room.
    bool removed = false;
    for (auto it = m_participants.begin(); it != m_participants.end();) {
        if (it->room == room) {
            it = m_participants.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        publish();
}

void VideoRoomService::publish()
{
    Q_EMIT participantsChanged(m_participants);
}

QString guestVideoRoomLink(const QString &webChatUrl, const QString &room)
{
    return webChatUrl + QString::fromUtf8("/?guest=1#/video?room=") + room;
}

VideoRoomService &videoRoomServiceProvider(AppContainer &container)
{
    return container.provide<VideoRoomService>("videoRoomService", [&container] {
        const Config &config = configProvider(container);
        VideoRoomService::Settings settings{config.mediaRoomUrl, config.mediaTokenUrl, config.mediaRoomKeyPrefix};
        return std::make_unique<VideoRoomService>(settings, httpProvider(container), clockProvider(container),
                                                  mediaClientFactoryProvider(container).make);
    });
}

CallListener &callListenerProvider(AppContainer &container)
{
    return container.provide<CallListener>("callListener", [] {
        auto listener = std::make_unique<CallListener>();
        listener->start();
        return listener;
    });
}

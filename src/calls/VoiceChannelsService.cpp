/*
 * Talks to the voice room service in JSON over HTTP and keeps the local picture of it: the room
 * list, the current room, the own role and the last error. Listing is a GET that replaces the
 * list; the other actions are POSTs through request(), which turns a transport or HTTP failure
 * into an empty result and an error text. After a successful create, delete, join or role change
 * the list is refreshed silently and changed() is emitted by the action itself. One timer polls
 * the list, another sends the heartbeat from a successful join until the room is left or deleted,
 * or dispose() runs.
 */
#include "calls/VoiceChannelsService.h"

#include "calls/CallGate.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Http.h"
#include "core/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace {
const QString kTag = QString::fromUtf8("VOICE");

// A missing key, a null or a number gives an empty string, so callers cannot tell absent from
// empty.
QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}
// Only a JSON true counts: 1 or "true" reads as false, so an "ok" sent as 1 is taken as a refusal.
bool isTrue(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}
} // namespace

VoiceRoomMember VoiceRoomMember::fromJson(const QJsonObject &o)
{
    VoiceRoomMember m;
    m.nick = text(o, "nick");
    // A role that is missing or not a string keeps the struct's default; text() would make it
    // empty.
    if (o.value(QString::fromUtf8("role")).isString())
        m.role = o.value(QString::fromUtf8("role")).toString();
    m.hand = isTrue(o, "hand");
    const QJsonValue joined = o.value(QString::fromUtf8("joinedAt"));
    // Casting to an integer and back lets only whole numbers through: 1500 is kept, while 1500.5
    // becomes 1500, differs and leaves joinedAt at 0.
    if (joined.isDouble() && joined.toDouble() == double(qint64(joined.toDouble())))
        m.joinedAt = qint64(joined.toDouble());
    return m;
}

QJsonObject VoiceRoomMember::toJson() const
{
    return QJsonObject{{QString::fromUtf8("nick"), nick},
                       {QString::fromUtf8("role"), role},
                       {QString::fromUtf8("hand"), hand},
                       {QString::fromUtf8("joinedAt"), joinedAt}};
}

VoiceRoom VoiceRoom::fromJson(const QJsonObject &o)
{
    VoiceRoom r;
    r.id = text(o, "id");
    r.name = text(o, "name");
    if (o.value(QString::fromUtf8("mode")).isString())
        r.mode = o.value(QString::fromUtf8("mode")).toString();
    r.owner = text(o, "owner");
    r.hasPassword = isTrue(o, "hasPassword");
    // toArray() gives an empty array for a missing or mistyped value, so such a room just has no
    // members.
    for (const QJsonValue &p : o.value(QString::fromUtf8("participants")).toArray())
        if (p.isObject())
            r.participants << VoiceRoomMember::fromJson(p.toObject());
    return r;
}

VoiceChannelsService::VoiceChannelsService(QString endpoint, Http &http, Clock &clock, QObject *parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_http(http), m_clock(clock)
{
}

// Defined here because the header only forward-declares ClockTimer, and destroying the unique_ptr
// members needs the complete type.
VoiceChannelsService::~VoiceChannelsService() = default;

void VoiceChannelsService::startPolling()
{
    if (m_disposed || isPolling())
        return;
    m_pollTimer = m_clock.createTimer(this);
    connect(m_pollTimer.get(), &ClockTimer::timeout, this, [this] { listRooms(); });
    m_pollTimer->start(pollMs);
    // The timer first fires after pollMs, so this call asks for the list at once.
    listRooms();
}

void VoiceChannelsService::stopPolling()
{
    m_pollTimer.reset();
}

bool VoiceChannelsService::isPolling() const
{
    return m_pollTimer && m_pollTimer->isActive();
}

bool VoiceChannelsService::isHeartbeating() const
{
    return m_heartbeatTimer && m_heartbeatTimer->isActive();
}

// Any failure keeps the previous list and m_lastError and emits nothing. Only a well-formed answer
// replaces the list and clears the error.
QCoro::Task<> VoiceChannelsService::listRooms(bool silent)
{
    QUrl url(m_endpoint);
    QUrlQuery query;
    query.addQueryItem(QString::fromUtf8("action"), QString::fromUtf8("list"));
    url.setQuery(query);
    HttpLimits limits;
    limits.deadlineMs = int(requestTimeoutMs);
    const std::optional<HttpResponse> answer =
        co_await awaitWithin(m_clock, requestTimeoutMs, m_http.get(url, int(requestTimeoutMs), limits));
    // Tested after the wait because dispose() may have run meanwhile, and a late answer must then
    // change nothing.
    if (m_disposed || !answer || answer->status != 200)
        co_return;
    const QJsonDocument doc = QJsonDocument::fromJson(answer->body);
    if (!doc.isObject() || !doc.object().value(QString::fromUtf8("rooms")).isArray())
        co_return;
    QList<VoiceRoom> rooms;
    for (const QJsonValue &v : doc.object().value(QString::fromUtf8("rooms")).toArray())
        if (v.isObject())
            rooms << VoiceRoom::fromJson(v.toObject());
    m_rooms = rooms;
    m_lastError.reset();
    if (!silent)
        Q_EMIT changed();
}

// Posts one action and gives the parsed object, or none with m_lastError set. It does not look at
// "ok": a refusal sent with a 2xx status comes back as an object, and the caller must test it.
// Success does not clear m_lastError; the next good listRooms() does.
QCoro::Task<std::optional<QJsonObject>> VoiceChannelsService::request(QJsonObject body)
{
    HttpLimits limits;
    limits.deadlineMs = int(requestTimeoutMs);
    const std::optional<HttpResponse> answer = co_await awaitWithin(
        m_clock, requestTimeoutMs,
        m_http.post(QUrl(m_endpoint), QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json",
                    int(requestTimeoutMs), limits));
    if (!answer) {
        m_lastError = QString::fromUtf8("Tiempo de espera agotado");
        co_return std::nullopt;
    }
    // Handled before the range check below, which would otherwise report "HTTP 0".
    if (answer->status == 0) {
        // The transport's own words are English and technical: the log keeps them.
        Log::warn(u"VoiceChannels", QString::fromUtf8("Sin respuesta del servicio de salas: ")
                                        + (answer->errorText.isEmpty() ? QString::fromUtf8("error de red") : answer->errorText));
        m_lastError = QString::fromUtf8("No se pudo conectar a la sala");
        co_return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(answer->body);
    // A 403 gives "HTTP 403"; a 200 whose body is not a JSON object fails too and gives "HTTP
    // 200".
    if (answer->status < 200 || answer->status > 299 || !doc.isObject()) {
        m_lastError = QString::fromUtf8("HTTP ") + QString::number(answer->status);
        co_return std::nullopt;
    }
    co_return doc.object();
}

QCoro::Task<std::optional<VoiceRoom>> VoiceChannelsService::createRoom(QString mode, QString name, QString nick,
                                                                      QString password)
{
    QJsonObject body{{QString::fromUtf8("action"), QString::fromUtf8("create")},
                     {QString::fromUtf8("name"), name},
                     {QString::fromUtf8("mode"), mode},
                     {QString::fromUtf8("nick"), nick}};
    if (!password.isEmpty())
        body.insert(QString::fromUtf8("password"), password);
    const std::optional<QJsonObject> answer = co_await request(body);
    if (!answer || !isTrue(*answer, "ok"))
        co_return std::nullopt;
    // The answer is read only for "ok", so the room has to be found in the refreshed list. None
    // can therefore also mean that the room was accepted but the refresh did not bring it.
    co_await listRooms(true);
    Q_EMIT changed();
    // Only the user's own room of that name is the one just made.
    for (const VoiceRoom &room : m_rooms)
        if (room.name == name && room.owner.compare(nick, Qt::CaseInsensitive) == 0)
            co_return room;
    co_return std::nullopt;
}

QCoro::Task<bool> VoiceChannelsService::deleteRoom(VoiceRoom room, QString nick)
{
    const QJsonObject body{
        {QString::fromUtf8("action"), QString::fromUtf8("delete")}, {QString::fromUtf8("room"), room.id}, {QString::fromUtf8("nick"), nick}};
    const std::optional<QJsonObject> answer = co_await request(body);
    if (!answer || !isTrue(*answer, "ok"))
        co_return false;
    // When the deleted room is the joined one, the local state is dropped without a leave request.
    if (m_currentRoomId == room.id) {
        m_currentRoomId.reset();
        m_myRole = QString::fromUtf8("voice");
        stopHeartbeat();
    }
    co_await listRooms(true);
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<std::optional<QString>> VoiceChannelsService::joinRoom(QString nick, QString password, QString role,
                                                                  VoiceRoom room)
{
    // One room at a time on the server too: the previous one is left first.
    if (m_currentRoomId && *m_currentRoomId != room.id)
        co_await leaveRoom(nick);
    // By now any other room has been left, whatever this answer says: a user in A who tries B
    // without its password ends up in no room. Joining the current room again skips the leave.
    QJsonObject body{{QString::fromUtf8("action"), QString::fromUtf8("join")},
                     {QString::fromUtf8("room"), room.id},
                     {QString::fromUtf8("nick"), nick}};
    if (!role.isEmpty())
        body.insert(QString::fromUtf8("role"), role);
    if (!password.isEmpty())
        body.insert(QString::fromUtf8("password"), password);
    const std::optional<QJsonObject> answer = co_await request(body);
    if (!answer)
        co_return std::nullopt;
    if (!isTrue(*answer, "ok")) {
        // Callers get the same constant the server sent, so they can ask for a password and call
        // again; any other refusal is none.
        if (answer->value(QString::fromUtf8("error")).toString() == passwordRequired)
            co_return passwordRequired;
        co_return std::nullopt;
    }
    m_currentRoomId = room.id;
    const QJsonValue given = answer->value(QString::fromUtf8("myRole"));
    // The server's word on the role wins. Without it a stream gives "viewer" and any other mode
    // "voice".
    m_myRole = given.isString() ? given.toString() : (room.isStream() ? QString::fromUtf8("viewer") : QString::fromUtf8("voice"));
    startHeartbeat(nick);
    co_await listRooms(true);
    Q_EMIT changed();
    co_return std::optional<QString>(m_myRole); // a copy: the promise would take the member
}

QCoro::Task<> VoiceChannelsService::leaveRoom(QString nick)
{
    stopHeartbeat();
    // The id is copied because the member is reset before the request is awaited, so nobody sees
    // the old room as current while the answer is pending.
    const std::optional<QString> room = m_currentRoomId;
    m_currentRoomId.reset();
    m_myRole = QString::fromUtf8("voice");
    if (room) {
        const QJsonObject body{{QString::fromUtf8("action"), QString::fromUtf8("leave")},
                               {QString::fromUtf8("room"), *room},
                               {QString::fromUtf8("nick"), nick}};
        // The result is ignored: the room is left locally even if the server cannot be reached,
        // though request() still records the error.
        co_await request(body);
    }
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> VoiceChannelsService::setRole(bool promote, QString nick, QString target,
                                                                 VoiceRoom room)
{
    const QJsonObject body{{QString::fromUtf8("action"), promote ? QString::fromUtf8("promote") : QString::fromUtf8("demote")},
                           {QString::fromUtf8("room"), room.id},
                           {QString::fromUtf8("nick"), nick},
                           {QString::fromUtf8("target"), target}};
    const std::optional<QJsonObject> answer = co_await request(body);
    if (!answer || !isTrue(*answer, "ok"))
        co_return std::nullopt;
    co_await listRooms(true);
    // The own role follows only when the target is the user, ignoring case: for nick "Ana",
    // promoting "ana" gives "streamer", while promoting "Luis" leaves it alone. The caller gets
    // the own role back in both cases, not the target's.
    if (target.compare(nick, Qt::CaseInsensitive) == 0)
        m_myRole = promote ? QString::fromUtf8("streamer") : QString::fromUtf8("viewer");
    Q_EMIT changed();
    co_return std::optional<QString>(m_myRole); // a copy: the promise would take the member
}

QCoro::Task<> VoiceChannelsService::heartbeat(QString nick)
{
    if (!m_currentRoomId)
        co_return;
    const QJsonObject body{{QString::fromUtf8("action"), QString::fromUtf8("heartbeat")},
                           {QString::fromUtf8("room"), *m_currentRoomId},
                           {QString::fromUtf8("nick"), nick}};
    // A failed beat is not retried before the next timeout; its only result here is m_lastError.
    co_await request(body);
}

void VoiceChannelsService::startHeartbeat(const QString &nick)
{
    stopHeartbeat();
    m_heartbeatTimer = m_clock.createTimer(this);
    // The nick is captured by value because the reference parameter may be gone when the timer
    // fires. The first beat comes after heartbeatMs, not at once.
    connect(m_heartbeatTimer.get(), &ClockTimer::timeout, this, [this, nick] { heartbeat(nick); });
    m_heartbeatTimer->start(heartbeatMs);
}

void VoiceChannelsService::stopHeartbeat()
{
    // Destroying the timer also ends its connection, and isHeartbeating() reads the null pointer
    // as stopped.
    m_heartbeatTimer.reset();
}

void VoiceChannelsService::dispose()
{
    // Nothing sets this back, so startPolling() does nothing from here on and a listing in flight
    // is discarded. No leave request is sent for a joined room.
    m_disposed = true;
    stopPolling();
    stopHeartbeat();
}

VoiceChannelsService &voiceChannelsServiceProvider(AppContainer &container)
{
    return container.provide<VoiceChannelsService>("voiceChannelsService", [&container] {
        return std::make_unique<VoiceChannelsService>(configProvider(container).webChatUrl +
                                                          QString::fromUtf8("/api/voice_channels.php"),
                                                      httpProvider(container), clockProvider(container));
    });
}

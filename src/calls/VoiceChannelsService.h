/*
 * Declares the room directory's data types and the QObject that holds its local state for the
 * interface. Callers await an action for its own result and read the wider state from the
 * accessors when changed() arrives. Http and Clock are held by reference, so both must outlive the
 * service.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AppContainer;
class Clock;
class ClockTimer;
class Http;

struct VoiceRoomMember {
    QString nick;
    QString role = QLatin1String("voice"); // "streamer", "viewer" or "voice"
    bool hand = false;
    qint64 joinedAt = 0;

    static VoiceRoomMember fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    bool operator==(const VoiceRoomMember &) const = default;
};

struct VoiceRoom {
    QString id;
    QString name;
    QString mode = QLatin1String("voz"); // "stream" marks a stream
    QString owner;
    bool hasPassword = false;
    QList<VoiceRoomMember> participants;

    bool isStream() const { return mode == QStringLiteral("stream"); }
    static VoiceRoom fromJson(const QJsonObject &o);
    // Compares each field, with members in order: a raised hand or a reordered member list makes
    // two rooms unequal.
    bool operator==(const VoiceRoom &) const = default;
};

// The network's directory of voice rooms and streams: list, create, delete,
// join, leave, roles and the presence heartbeat.
class VoiceChannelsService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 pollMs = 10000;
    static constexpr qint64 heartbeatMs = 15000;
    // Cast to int for the HTTP calls, so the value must fit one.
    static constexpr qint64 requestTimeoutMs = 10000;
    // Comes back through the same result as real roles, so test for it before using joinRoom()'s
    // answer as a role.
    static inline const QString passwordRequired = QStringLiteral("__PASSWORD_REQUIRED__");

    VoiceChannelsService(QString endpoint, Http &http, Clock &clock, QObject *parent = nullptr);
    ~VoiceChannelsService() override;

    void startPolling();
    void stopPolling();
    bool isPolling() const;
    QCoro::Task<> listRooms(bool silent = false);
    // Arguments are taken by value because the coroutine outlives the call, and a reference could
    // dangle after the first co_await. Most are plain QStrings whose order differs between
    // methods, so the compiler will not catch a swap.
    QCoro::Task<std::optional<VoiceRoom>> createRoom(QString mode, QString name, QString nick, QString password);
    QCoro::Task<bool> deleteRoom(VoiceRoom room, QString nick);
    // The own role, passwordRequired, or none.
    QCoro::Task<std::optional<QString>> joinRoom(QString nick, QString password, QString role, VoiceRoom room);
    QCoro::Task<> leaveRoom(QString nick);
    QCoro::Task<std::optional<QString>> setRole(bool promote, QString nick, QString target, VoiceRoom room);
    QCoro::Task<> heartbeat(QString nick);
    void dispose();

    // Refers to the member that a good listing replaces; copy what is needed beyond a co_await.
    const QList<VoiceRoom> &rooms() const { return m_rooms; }
    const std::optional<QString> &currentRoomId() const { return m_currentRoomId; }
    QString myRole() const { return m_myRole; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    bool isHeartbeating() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<std::optional<QJsonObject>> request(QJsonObject body);
    void startHeartbeat(const QString &nick);
    void stopHeartbeat();

    QString m_endpoint;
    Http &m_http;
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_pollTimer;
    std::unique_ptr<ClockTimer> m_heartbeatTimer;
    bool m_disposed = false;
    QList<VoiceRoom> m_rooms;
    std::optional<QString> m_currentRoomId;
    QString m_myRole = QLatin1String("voice");
    // Set by a failed request(), not by a failed listing, and cleared by the next good listing.
    std::optional<QString> m_lastError;
};

VoiceChannelsService &voiceChannelsServiceProvider(AppContainer &container);

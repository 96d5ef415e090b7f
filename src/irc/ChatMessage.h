#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

class Clock;

// One chat line: in a conversation buffer of the session, in the app-wide
// message list and in the history files. Immutable in use: a change builds a
// new record in place of the old one.
struct ChatMessage {
    QString nick;       // "System" for local system lines
    QString channel;    // conversation key: normalised channel or lower-case nick
    QString message;    // line breaks inside one message are line feeds
    QDateTime timestamp;
    bool isSystem = false;
    bool isPending = false;
    std::optional<QString> pendingId;
    std::optional<int> delaySeconds;
    bool isAction = false;
    std::optional<QString> messageId;
    bool isEdited = false;
    std::optional<QDateTime> editedAt;
    std::optional<QString> replyToMessageId;
    QMap<QString, int> reactions;
    QMap<QString, QSet<QString>> reactionUsers;
    bool isPinned = false;
    std::optional<QDateTime> pinnedAt;
    std::optional<QString> pinnedBy;
    std::optional<QDateTime> expiresAt;
    QMap<QString, QDateTime> readBy;

    bool operator==(const ChatMessage &) const = default;

    // A local notice shown inside a conversation.
    static ChatMessage system(const QString &channel, const QString &text, const QDateTime &at);

    // The fields a change may replace; anything not given keeps its value, so
    // a copy never clears a nullable field.
    struct Changes {
        std::optional<QString> message;
        std::optional<bool> isPending;
        std::optional<int> delaySeconds;
        std::optional<QString> messageId;
        std::optional<bool> isEdited;
        std::optional<QDateTime> editedAt;
        std::optional<QMap<QString, int>> reactions;
        std::optional<QMap<QString, QSet<QString>>> reactionUsers;
        std::optional<bool> isPinned;
        std::optional<QDateTime> pinnedAt;
        std::optional<QString> pinnedBy;
        std::optional<QDateTime> expiresAt;
        std::optional<QMap<QString, QDateTime>> readBy;
    };
    ChatMessage copyWith(const Changes &changes) const;

    // All 20 keys. QJsonObject sorts its keys, so the stored form with the
    // keys in their fixed order is toJsonText().
    QJsonObject toJson() const;
    QByteArray toJsonText() const;
    // nullopt (with `error` set) when "nick", "channel", "message" are not
    // texts or "timestamp" is not an integer in range; other keys fall back
    // to their defaults when missing or null.
    static std::optional<ChatMessage> fromJson(const QJsonObject &object, QString *error = nullptr);

    // "[channel] <nick> text", " [PENDIENTE]" appended while pending.
    QString toString() const;

    // What marks this message as a favourite and as the one to highlight
    // after a jump: its id, else channel, nick, text and time in ms.
    QString favoriteKey() const
    {
        if (messageId && !messageId->isEmpty())
            return *messageId;
        return channel + u'_' + nick + u'_' + message + u'_' + QString::number(timestamp.toMSecsSinceEpoch());
    }
};

// Every member moves by a plain copy of its bytes, so lists of records grow
// and trim without running a move per record.
Q_DECLARE_TYPEINFO(ChatMessage, Q_RELOCATABLE_TYPE);

inline const QString kSystemNick = QStringLiteral("System");

// One decoded item of a message list: must be an object.
std::optional<ChatMessage> chatMessageFromJsonItem(const QJsonValue &item, QString *error = nullptr);
// A whole list; records that fail to read are skipped (counted in `skipped`).
QList<ChatMessage> chatMessagesFromJsonArray(const QJsonValue &array, int *skipped = nullptr);
QByteArray chatMessagesToJsonText(const QList<ChatMessage> &messages);

// The local date-time of an instant. The zone offset is looked up once per
// hour of time, not for every message.
QDateTime localDateTime(qint64 msSinceEpoch);
// An IRCv3 "time" tag ("2026-01-01T10:00:00.000Z") as a local date-time;
// nullopt when it is not such a timestamp.
std::optional<QDateTime> parseServerTime(QStringView value);

bool compareByTimestampAscending(const ChatMessage &a, const ChatMessage &b);
bool compareByTimestampDescending(const ChatMessage &a, const ChatMessage &b);

// "msg_" + milliseconds + "_" + microseconds since the epoch (two readings).
QString newLocalMessageId(const Clock &clock);

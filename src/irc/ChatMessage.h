#pragma once

#include <QDateTime>
#include <QHash>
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
};

inline const QString kSystemNick = QStringLiteral("System");

// "msg_" + milliseconds + "_" + microseconds since the epoch (two readings).
QString newLocalMessageId(const Clock &clock);

#pragma once

// Chat lines built by hand for the message list and history tests.

#include "irc/ChatMessage.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

inline ChatMessage record(const QString &channel, const QString &text, qint64 ms, const QString &nick = QStringLiteral("bea"),
                          const QString &id = QString())
{
    ChatMessage m;
    m.nick = nick;
    m.channel = channel;
    m.message = text;
    m.timestamp = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    if (!id.isEmpty())
        m.messageId = id;
    return m;
}

// The texts of a list, in order.
inline QStringList texts(const QList<ChatMessage> &list)
{
    QStringList out;
    for (const ChatMessage &m : list)
        out << m.message;
    return out;
}
inline QStringList texts(SharedRecordView list)
{
    QStringList out;
    for (const ChatMessage &m : list)
        out << m.message;
    return out;
}
inline QStringList texts(const SharedChatMessages &list) { return texts(SharedRecordView(list)); }

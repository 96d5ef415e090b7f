/*
 * Stands in for a live session with plain lists a test fills and inspects. Lookups scan rows from
 * the start on each call, and commands all pass through note(), which logs them and returns the
 * scripted result. Commands never touch rows or held: after an accepted edit the stored text is
 * unchanged, so a test that needs the effect must alter the records itself.
 */
#pragma once

// A message session over the test's own records: lookups and reply counts
// read `rows` as the IRC session reads its buffers, and each command is
// written down and answered with `accept`.

#include "screens/chat/messagelist/MessageSession.h"

#include <QSet>
#include <QStringList>

class FakeMessageSession final : public MessageSession
{
public:
    QList<ChatMessage> rows;
    // Pending ids still held back.
    QSet<QString> held;
    // "edit|#sala|id|text", "send|target|text|replyTo", …
    QStringList commands;
    // Read at each command; a refused command is still written down.
    bool accept = true;

    // `count` replies to `id` the list does not show.
    void addReplies(const QString &conversation, const QString &id, int count)
    {
        for (int i = 0; i < count; ++i) {
            ChatMessage reply;
            reply.channel = conversation;
            // For id "m1" and a count of 2 this gives "m1-reply-0" and "m1-reply-1". Numbering
            // restarts at 0 on each call.
            reply.messageId = id + QStringLiteral("-reply-") + QString::number(i);
            reply.replyToMessageId = id;
            rows << reply;
        }
    }

    std::optional<ChatMessage> findMessage(const QString &conversation, const QString &id) const override
    {
        // Ids must match exactly, channel names in any case; the first matching row wins.
        for (const ChatMessage &m : rows)
            if (m.messageId == id && m.channel.compare(conversation, Qt::CaseInsensitive) == 0)
                return m;
        return std::nullopt;
    }
    QList<ChatMessage> repliesTo(const QString &conversation, const QString &id) const override
    {
        // Direct replies only, in the order of rows.
        QList<ChatMessage> out;
        for (const ChatMessage &m : rows)
            if (m.replyToMessageId == id && m.channel.compare(conversation, Qt::CaseInsensitive) == 0)
                out << m;
        return out;
    }
    int countReplies(const ChatMessage &message) const override
    {
        // A message without an id cannot be replied to, so its count is 0.
        return message.messageId ? int(repliesTo(message.channel, *message.messageId).size()) : 0;
    }
    bool isHeldBack(const ChatMessage &message) const override
    {
        // A message without a pending id is not held back, whatever the set contains.
        return message.pendingId && held.contains(*message.pendingId);
    }

    bool sendMessage(const QString &target, const QString &text, const QString &replyTo) override
    {
        return note({QStringLiteral("send"), target, text, replyTo});
    }
    bool editMessage(const QString &conversation, const QString &id, const QString &text) override
    {
        return note({QStringLiteral("edit"), conversation, id, text});
    }
    bool setMessageExpiry(const QString &conversation, const QString &id, qint64 durationMs) override
    {
        return note({QStringLiteral("expiry"), conversation, id, QString::number(durationMs)});
    }
    bool pinMessage(const ChatMessage &message, bool pin) override
    {
        // A message without an id is logged with an empty last part, as "pin|".
        return note({pin ? QStringLiteral("pin") : QStringLiteral("unpin"), message.messageId.value_or(QString())});
    }
    bool markRead(const QString &conversation, const QString &id, const QString &nick) override
    {
        return note({QStringLiteral("read"), conversation, id, nick});
    }
    bool sendPendingNow(const QString &conversation, const QString &pendingId) override
    {
        return note({QStringLiteral("sendNow"), conversation, pendingId});
    }
    bool deletePending(const QString &conversation, const QString &pendingId) override
    {
        return note({QStringLiteral("deletePending"), conversation, pendingId});
    }

private:
    bool note(const QStringList &parts)
    {
        // Empty parts keep their place: sending "hola" to "#sala" with no reply target logs
        // "send|#sala|hola|".
        commands << parts.join(u'|');
        return accept;
    }
};

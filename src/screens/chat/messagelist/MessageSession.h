#pragma once

#include "irc/ChatMessage.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class IRCService;

// What the message list and the message actions ask of the session about
// messages: threads, held-back own copies and the commands a row sends. The
// application gives the IRC session's; tests give one over their own rows.
class MessageSession
{
public:
    virtual ~MessageSession() = default;

    virtual std::optional<ChatMessage> findMessage(const QString &conversation, const QString &id) const = 0;
    virtual QList<ChatMessage> repliesTo(const QString &conversation, const QString &id) const = 0;
    virtual int countReplies(const ChatMessage &message) const = 0;
    // An own pending copy still held back (a delay timer or an offline-queue entry).
    virtual bool isHeldBack(const ChatMessage &message) const = 0;

    // Each is true when the line went out.
    virtual bool sendMessage(const QString &target, const QString &text, const QString &replyTo) = 0;
    virtual bool editMessage(const QString &conversation, const QString &id, const QString &text) = 0;
    virtual bool setMessageExpiry(const QString &conversation, const QString &id, qint64 durationMs) = 0;
    // Pin or unpin the buffered record of the message (a local id made when it has none).
    virtual bool pinMessage(const ChatMessage &message, bool pin) = 0;
    virtual bool markRead(const QString &conversation, const QString &id, const QString &nick) = 0;
    virtual bool sendPendingNow(const QString &conversation, const QString &pendingId) = 0;
    virtual bool deletePending(const QString &conversation, const QString &pendingId) = 0;
};

// The IRC session's messages; `irc` outlives what holds it.
std::shared_ptr<MessageSession> ircMessageSession(IRCService &irc);

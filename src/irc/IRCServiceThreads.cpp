// Threads: the replies a conversation's buffer holds for one message.

#include "irc/IRCService.h"

int IRCService::countReplies(const QString &conversation, const QString &messageId) const
{
    const IrcChannel *record = channel(conversationKey(conversation));
    if (!record || messageId.isEmpty())
        return 0;
    int n = 0;
    for (const ChatMessage &m : record->messages)
        if (m.replyToMessageId && *m.replyToMessageId == messageId)
            ++n;
    return n;
}

QList<ChatMessage> IRCService::repliesTo(const QString &conversation, const QString &messageId) const
{
    QList<ChatMessage> out;
    const IrcChannel *record = channel(conversationKey(conversation));
    if (!record || messageId.isEmpty())
        return out;
    for (const ChatMessage &m : record->messages)
        if (m.replyToMessageId && *m.replyToMessageId == messageId)
            out.append(m);
    return out;
}

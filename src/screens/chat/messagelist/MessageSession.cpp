/*
 * Adapts the IRC service to the interface the message list and message actions work against. Most
 * calls pass straight through. The adapter steps in where a message may have no id, where a target
 * must be normalised, and where channels and private conversations take different service calls.
 * It holds only a reference, so the service must outlive every shared pointer to the session.
 */
#include "screens/chat/messagelist/MessageSession.h"

#include "irc/IRCService.h"

namespace {

class IrcMessageSession final : public MessageSession
{
public:
    explicit IrcMessageSession(IRCService &irc) : m_irc(irc) {}

    std::optional<ChatMessage> findMessage(const QString &conversation, const QString &id) const override
    {
        return m_irc.findChannelMessageById(conversation, id);
    }
    QList<ChatMessage> repliesTo(const QString &conversation, const QString &id) const override
    {
        return m_irc.repliesTo(conversation, id);
    }
    int countReplies(const ChatMessage &message) const override
    {
        // Replies are looked up by message id, so a message without one has none and the service
        // isn't asked.
        return message.messageId ? m_irc.countReplies(message.channel, *message.messageId) : 0;
    }
    bool isHeldBack(const ChatMessage &message) const override
    {
        // The left side guards the dereference: a message without a pending id is never held back.
        return message.pendingId && m_irc.isHeldBack(*message.pendingId);
    }
    bool sendMessage(const QString &target, const QString &text, const QString &replyTo) override
    {
        // A channel goes by its normalised name; a nick stays the nick.
        const QString to = target.trimmed().startsWith(u'#') ? IRCService::conversationKey(target) : target.trimmed();
        return m_irc.sendMessage(to, text, replyTo);
    }
    bool editMessage(const QString &conversation, const QString &id, const QString &text) override
    {
        return m_irc.editMessage(conversation, id, text);
    }
    bool setMessageExpiry(const QString &conversation, const QString &id, qint64 durationMs) override
    {
        return m_irc.setMessageExpiry(conversation, id, durationMs);
    }
    bool pinMessage(const ChatMessage &message, bool pin) override
    {
        IRCService &irc = m_irc;
        // The reaction call is used with an empty reaction to reach the record's conversation and
        // id, which the callback then pins or unpins. The lambda captures the service and the
        // flag, not this adapter, so it does not depend on the adapter's lifetime.
        return irc.reactToMessage(message, QString(), [&irc, pin](const QString &conversation, const QString &id, const QString &) {
            if (pin)
                irc.pinMessage(conversation, id);
            else
                irc.unpinMessage(conversation, id);
        });
    }
    bool markRead(const QString &conversation, const QString &id, const QString &nick) override
    {
        return m_irc.markMessageRead(conversation, id, nick);
    }
    bool sendPendingNow(const QString &conversation, const QString &pendingId) override
    {
        const QString key = conversation.toLower();
        // The leading # picks the route: "#Room" goes out as the channel "#room", "Ana" as the
        // private conversation "ana".
        return key.startsWith(u'#') ? m_irc.sendPendingChannelNow(key, pendingId) : m_irc.sendPendingPrivateNow(key, pendingId);
    }
    // Only that record leaves the app-wide list, through the message-removed listeners.
    bool deletePending(const QString &conversation, const QString &pendingId) override
    {
        return m_irc.deletePendingMessage(conversation, pendingId);
    }

private:
    IRCService &m_irc;
};

} // namespace

std::shared_ptr<MessageSession> ircMessageSession(IRCService &irc)
{
    return std::make_shared<IrcMessageSession>(irc);
}

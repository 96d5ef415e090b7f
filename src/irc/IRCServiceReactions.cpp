// Reactions chosen on a shown message find their record in the session.

#include "irc/IRCService.h"

bool IRCService::reactToMessage(const ChatMessage &message, const QString &emoji, const ReactionToggle &toggle)
{
    const QString key = m_channels.contains(message.channel) ? message.channel : conversationKey(message.channel);
    auto record = m_channels.find(key);
    if (record == m_channels.end())
        return false;
    ConversationBuffer &buffer = record->messages;
    qsizetype found = -1;
    if (message.messageId && !message.messageId->isEmpty())
        found = buffer.indexOfId(*message.messageId);
    if (found < 0 && !message.isSystem) {
        const qint64 at = message.timestamp.toMSecsSinceEpoch();
        for (qsizetype i = 0; i < buffer.size(); ++i) {
            const ChatMessage &m = buffer.at(i);
            if (m.nick == message.nick && m.message == message.message
                && std::llabs(m.timestamp.toMSecsSinceEpoch() - at) / 1000 < 5) {
                found = i;
                break;
            }
        }
    }
    if (found < 0)
        return false;
    QString id = buffer.at(found).messageId.value_or(QString());
    if (id.isEmpty()) {
        id = newLocalMessageId(m_clock);
        ChatMessage::Changes changes;
        changes.messageId = id;
        buffer.replace(found, buffer.at(found).copyWith(changes));
    }
    if (toggle)
        toggle(key, id, emoji);
    return true;
}

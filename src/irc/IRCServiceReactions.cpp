// Reactions chosen on a shown message: the record in the session, the own
// name on it, and the line that tells the other clients.

#include "irc/IRCService.h"
#include "irc/IrcSessionLog.h"

// Finds the stored copy of a shown message and hands its key and id to the toggle callback, which
// does the actual reacting. The name is tried as given before conversationKey is applied. The id
// decides first; if it is absent or not in the buffer, sender, text and time must match. A line
// without an id gets a local one written back first, so the callback's id finds that same line
// again. False means no line was found; true says nothing about what the callback did.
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
            // The difference is cut to whole seconds before the comparison: 4,999 ms gives 4 and
            // matches, 5,000 ms gives 5 and does not. The scan runs from the oldest line, so of
            // two equal lines inside that span the older one is taken.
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

namespace {

constexpr QChar kCtcp = QChar(0x01);

// No other client knows a local id: a reaction under it stays here.
bool isLocalId(const QString &id)
{
    return id.startsWith(u"msg_");
}

} // namespace

QString IRCService::reactionEmoji(const QString &token) const
{
    // The token passes through m_reactionEmoji when that is set, otherwise it stands for itself. A
    // blank result makes toggleReaction refuse the reaction.
    return m_reactionEmoji ? m_reactionEmoji(token).trimmed() : token.trimmed();
}

QString IRCService::conversationKeyFor(const QString &target) const
{
    const QString trimmed = target.trimmed();
    return m_channels.contains(trimmed) ? trimmed : conversationKey(trimmed);
}

// Flips the own reaction on one line and, where the others can be told, sends the change. False
// means nothing was changed; true can also mean that the change stayed in this session.
bool IRCService::toggleReaction(const QString &target, const QString &msgid, const QString &emoji)
{
    const QString key = conversationKeyFor(target);
    const QString token = reactionEmoji(emoji);
    auto it = m_channels.find(key);
    if (it == m_channels.end() || token.isEmpty())
        return false;
    const ConversationBuffer &buffer = it->messages;
    qsizetype index = msgid.isEmpty() ? -1 : buffer.indexOfId(msgid);
    if (index < 0) {
        for (qsizetype i = buffer.size() - 1; i >= 0; --i) {
            if (!buffer.at(i).messageId || buffer.at(i).messageId->isEmpty()) {
                index = i;
                break;
            }
        }
    }
    if (index < 0)
        return false;
    const bool adding = applyOwnReaction(key, index, token, msgid);
    // The listeners ran in between: the table may have moved.
    const IrcChannel *record = channel(key);
    // The id is read only now because applyOwnReaction may just have assigned it. A vanished
    // record or an index past the end gives an empty id, and then nothing is sent.
    const QString id = record && index < record->messages.size() ? record->messages.at(index).messageId.value_or(QString())
                                                                  : QString();
    if (!isSocketOpen() || m_currentNick.isEmpty() || id.isEmpty() || isLocalId(id))
        return true;
    const QString to = normalizeMessageTarget(key);
    if (adding)
        sendReactionTag(to, token, id);
    else
        sendUnreactTag(to, token, id);
    return true;
}

// Works on a copy of the line and stores it through updateMessage. True means the own name was
// added; false means it was taken off, or that there was no such line.
bool IRCService::applyOwnReaction(const QString &key, qsizetype index, const QString &emoji, const QString &msgid)
{
    auto it = m_channels.find(key);
    if (it == m_channels.end() || index < 0 || index >= it->messages.size())
        return false;
    ChatMessage m = it->messages.at(index);
    // Before a nick is known the reaction is filed under "You", so membership is tested under that
    // name as well.
    const QString own = m_currentNick.isEmpty() ? QStringLiteral("You") : m_currentNick;
    QSet<QString> &users = m.reactionUsers[emoji];
    const bool adding = !users.contains(own);
    if (adding)
        users.insert(own);
    else
        users.remove(own);
    recountReactions(m);
    // An id already on the line is kept. Otherwise the caller's msgid is used, and a local id only
    // when that is empty too.
    if (!m.messageId || m.messageId->isEmpty())
        m.messageId = msgid.isEmpty() ? newLocalMessageId(m_clock) : msgid;
    updateMessage(key, index, m);
    return adding;
}

void IRCService::sendReactionTag(const QString &target, const QString &emoji, const QString &msgid)
{
    // sendTagmsg returns false without an open socket, without message tags or when the write
    // fails; each case leads to the action below. For id abc its text reads "+", the emoji, then "
    // [abc]".
    if (sendTagmsg(target, {{QStringLiteral("+reaction"), emoji}, {QStringLiteral("+draft/reply-msgid"), msgid}})) {
        ircLog("📤", u"Reacción",
               QStringLiteral("enviada por tag a ") + target + QStringLiteral(": +") + emoji + QStringLiteral(" → ") + msgid);
        return;
    }
    // Clients without client tags still read the reaction from an action.
    sendRaw(QStringLiteral("PRIVMSG ") + target + QStringLiteral(" :") + kCtcp + QStringLiteral("ACTION +") + emoji
                + QStringLiteral(" [") + msgid + QLatin1Char(']') + kCtcp,
            Priority::User, conversationKey(target));
    ircLog("📤", u"Reacción",
           QStringLiteral("enviada (legada) a ") + target + QStringLiteral(": +") + emoji + QStringLiteral(" [") + msgid
               + QLatin1Char(']'));
}

void IRCService::sendUnreactTag(const QString &target, const QString &emoji, const QString &msgid)
{
    // Emoji and id share one tag value, separated by a space. There is no action as a substitute
    // here: if the tag can't go, the removal stays local.
    sendTagmsg(target, {{QStringLiteral("+draft/unreact"), emoji + u' ' + msgid}});
}

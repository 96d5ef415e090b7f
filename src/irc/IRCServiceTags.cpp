// TAGMSG from other clients (typing, edits, pins, reactions) and the record
// changes those tags carry.

#include "irc/IRCService.h"

#include "core/Clock.h"
#include "irc/IrcSessionLog.h"

namespace {

// An empty first nick matches nothing, so a line without a source can't pass for ourselves while
// our own nick is still unset.
bool sameNick(QStringView a, QStringView b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void IRCService::registerTagHandlers()
{
    // Exceptions stop here: the line is logged and dropped, so a failure in one TAGMSG doesn't
    // travel back into the dispatcher.
    m_dispatcher.add(u"TAGMSG", [this](const IrcMessage &m) {
        try {
            handleTagmsg(m);
        } catch (const std::exception &e) {
            ircLog("⚠️", u"IRC", QStringLiteral("Error procesando TAGMSG: ") + QString::fromUtf8(e.what()));
        }
    });
}

// Works out which conversation a tagged line belongs to, or nothing when the line is to be
// ignored. A channel target gives the normalized channel name. A target equal to our nick gives
// the sender's nick in lower case, because a private conversation is filed under the other person:
// with our nick `me`, a line from `Ana` to `me` gives `ana`.
std::optional<QString> IRCService::clientTagConversation(const IrcMessage &line) const
{
    if (line.params.isEmpty() || line.tags.isEmpty())
        return std::nullopt;
    QString target = line.params.first();
    // A leading colon would hide the `#` that the channel test below looks for.
    if (target.startsWith(u':'))
        target.remove(0, 1);
    const QString sender = line.sourceNick();
    // Our own lines coming back end here, so a change we made ourselves isn't applied a second
    // time.
    if (sender.isEmpty() || sameNick(sender, m_currentNick))
        return std::nullopt;
    if (target.startsWith(u'#'))
        return normalizeChannelName(target);
    // Until our nick is known no private target can be matched, so such lines are dropped; channel
    // lines have already returned above.
    if (m_currentNick.isEmpty() || !sameNick(target.trimmed(), m_currentNick))
        return std::nullopt;
    return sender.toLower();
}

// Tries the tags in a fixed order: edit, pin, unpin, typing, unreact, reaction. The first three
// end the line even when the change is refused, so a line with both an edit and a reaction only
// edits. Typing lets the line go on to the reaction tags.
void IRCService::handleTagmsg(const IrcMessage &line)
{
    const std::optional<QString> conversation = clientTagConversation(line);
    if (!conversation)
        return;
    const QString &key = *conversation;
    const QString sender = line.sourceNick();
    const QString edit = line.tag(u"+parlavox/edit");
    if (!edit.isEmpty()) {
        // The value is the message id, a space and the new text: `abc hello there` splits at index
        // 3 into `abc` and `hello there`. Later spaces belong to the text. A value with no space,
        // or with nothing before it, fails `space > 0`.
        const qsizetype space = edit.indexOf(u' ');
        // Only a member of the conversation may edit, and only its own lines.
        if (space > 0 && isMemberOf(key, sender))
            applyIncomingEdit(key, sender, edit.left(space), edit.mid(space + 1), line.tag(u"account"));
        return;
    }
    const QString pin = line.tag(u"+parlavox/pin");
    if (!pin.isEmpty()) {
        // False for `announce` keeps a received pin from being sent out to the conversation again.
        if (isMemberOf(key, sender) && hasMessageWithId(key, pin))
            pinMessage(key, pin, false, sender);
        return;
    }
    const QString unpin = line.tag(u"+parlavox/unpin");
    if (!unpin.isEmpty()) {
        if (isMemberOf(key, sender) && hasMessageWithId(key, unpin))
            unpinMessage(key, unpin, false);
        return;
    }
    // Typing is about the present moment, so a replayed line doesn't raise it. A value other than
    // `active`, such as `paused` or `done`, reports that the sender isn't typing.
    if (line.hasTag(u"+typing") && !isReplayedLine())
        notifyTyping(key, sender, line.tag(u"+typing") == u"active");
    const QString unreact = line.tag(u"+draft/unreact");
    if (!unreact.isEmpty()) {
        const QStringList parts = unreact.split(u' ');
        // The emoji comes first and the message id second, hence the swapped indexes in the call.
        // A value that doesn't split into exactly two non-empty parts falls through to the
        // `+reaction` tag.
        if (parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty()) {
            removeIncomingReaction(key, parts[1], parts[0], sender);
            return;
        }
    }
    const QString reaction = line.tag(u"+reaction");
    const QString reactedTo = line.tag(u"+draft/reply-msgid");
    // The emoji and the id of its message arrive in separate tags, and one without the other does
    // nothing. A leading minus turns the reaction into a removal and is cut off before the lookup.
    if (!reaction.isEmpty() && !reactedTo.isEmpty()) {
        if (reaction.startsWith(u'-'))
            removeIncomingReaction(key, reactedTo, reaction.mid(1), sender);
        else
            addIncomingReaction(key, reactedTo, reaction, sender);
    }
}

// Replaces the text of a buffered line if the sender wrote it. An unknown conversation, an unknown
// id or another author returns false with nothing changed. The edit time is our clock's time on
// receipt, not one taken from the line.
bool IRCService::applyIncomingEdit(const QString &key, const QString &sender, const QString &msgid, const QString &text,
                                   const QString &senderAccount)
{
    auto it = m_channels.find(conversationKey(key));
    if (it == m_channels.end())
        return false;
    const qsizetype index = it->messages.indexOfId(msgid);
    if (index < 0)
        return false;
    const ChatMessage &m = it->messages[index];
    if (!sameNick(m.nick, sender))
        return false;
    // When both lines carried an account, the same nick is not enough.
    const QString authorAccount = it->messages.accountOf(msgid);
    if (!authorAccount.isEmpty() && !senderAccount.isEmpty() && authorAccount.compare(senderAccount, Qt::CaseInsensitive) != 0)
        return false;
    ChatMessage::Changes changes;
    changes.message = text;
    changes.isEdited = true;
    changes.editedAt = localDateTime(m_clock.nowMs());
    updateMessage(it.key(), index, m.copyWith(changes));
    return true;
}

// Marks the record as pinned and files its id in three places: the channel's id list, the id set
// per channel and the map of pinned records. reapplyPins reads the last two to restore a pin on a
// line that lacks it. A line already pinned returns true without a second announcement or save.
bool IRCService::pinMessage(const QString &channel, const QString &msgid, bool announce, const QString &pinnedBy)
{
    const QString key = conversationKey(channel);
    auto it = m_channels.find(key);
    if (it == m_channels.end() || m_currentNick.isEmpty() || msgid.isEmpty())
        return false;
    ConversationBuffer &buffer = it->messages;
    // Only the record with this id: an unknown id pins nothing.
    const qsizetype index = buffer.indexOfId(msgid);
    if (index < 0)
        return false;
    ChatMessage record = buffer[index];
    if (record.isPinned)
        return true;
    record.isPinned = true;
    record.pinnedAt = localDateTime(m_clock.nowMs());
    // A pin received from someone else is recorded as theirs.
    record.pinnedBy = pinnedBy.isEmpty() ? m_currentNick : pinnedBy;
    if (!it->pinnedMessageIds.contains(msgid))
        it->pinnedMessageIds.append(msgid);
    m_pinnedIdsByChannel[key].insert(msgid);
    // The map needs its copy with the pin fields already set, and before `record` is moved into
    // shareRecord below.
    m_pinnedById.insert(msgid, record);
    // No other client knows a local id.
    if (announce && !msgid.startsWith(u"msg_"))
        sendTagmsg(normalizeMessageTarget(key), {{QStringLiteral("+parlavox/pin"), msgid}});
    // One new record for the buffer, the lists and the history cache alike.
    const ChatMessagePtr swapped = shareRecord(std::move(record));
    updateMessage(key, index, *swapped);
    notifyChannelUsersChanged(key);
    savePinnedToHistory(*swapped);
    return true;
}

// Undoes what pinMessage filed. The id has to leave m_pinnedIdsByChannel as well, or the next
// reapplyPins would pin the line again. A line that isn't pinned returns true with nothing done.
bool IRCService::unpinMessage(const QString &channel, const QString &msgid, bool announce)
{
    const QString key = conversationKey(channel);
    auto it = m_channels.find(key);
    if (it == m_channels.end())
        return false;
    const qsizetype index = it->messages.indexOfId(msgid);
    if (index < 0)
        return false;
    ChatMessage record = it->messages[index];
    if (!record.isPinned)
        return true;
    record.isPinned = false;
    record.pinnedAt.reset();
    record.pinnedBy.reset();
    it->pinnedMessageIds.removeAll(msgid);
    if (auto set = m_pinnedIdsByChannel.find(key); set != m_pinnedIdsByChannel.end())
        set->remove(msgid);
    m_pinnedById.remove(msgid);
    if (announce && !msgid.startsWith(u"msg_"))
        sendTagmsg(normalizeMessageTarget(key), {{QStringLiteral("+parlavox/unpin"), msgid}});
    // One new record for the buffer, the lists and the history cache alike.
    const ChatMessagePtr swapped = shareRecord(std::move(record));
    updateMessage(key, index, *swapped);
    notifyChannelUsersChanged(key);
    // The record now has isPinned false, so the call that stored the pin also carries its removal.
    savePinnedToHistory(*swapped);
    return true;
}

// Puts the pin back on lines from index `from` onward whose id is in the conversation's pinned set
// but whose record isn't marked, and returns how many changed. A negative `from` starts at 0. The
// key is used as given, without conversationKey, so callers pass the form the maps use.
int IRCService::reapplyPins(const QString &key, qsizetype from)
{
    const auto ids = m_pinnedIdsByChannel.constFind(key);
    auto it = m_channels.find(key);
    if (ids == m_pinnedIdsByChannel.constEnd() || ids->isEmpty() || it == m_channels.end())
        return 0;
    int changed = 0;
    for (qsizetype i = qMax<qsizetype>(0, from); i < it->messages.size(); ++i) {
        const ChatMessage &m = it->messages[i];
        if (m.isPinned || !m.messageId || !ids->contains(*m.messageId))
            continue;
        ChatMessage pinned = m;
        // Without a stored record, value() falls back to the line itself, whose own pin time and
        // author are then kept.
        const ChatMessage known = m_pinnedById.value(*m.messageId, m);
        pinned.isPinned = true;
        pinned.pinnedAt = known.pinnedAt ? known.pinnedAt : m.pinnedAt;
        pinned.pinnedBy = known.pinnedBy ? known.pinnedBy : m.pinnedBy;
        if (!it->pinnedMessageIds.contains(*m.messageId))
            it->pinnedMessageIds.append(*m.messageId);
        updateMessage(key, i, pinned);
        ++changed;
    }
    // One notification covers the whole pass, however many lines were pinned.
    if (changed)
        notifyChannelUsersChanged(key);
    return changed;
}

void IRCService::addIncomingReaction(const QString &channel, const QString &msgid, const QString &emoji, const QString &nick)
{
    const QString key = conversationKey(channel);
    // Removal converts the emoji the same way, so both reach the same entry in reactionUsers.
    const QString token = reactionEmoji(emoji);
    auto it = m_channels.find(key);
    if (it == m_channels.end() || token.isEmpty() || msgid.isEmpty())
        return;
    const qsizetype index = it->messages.indexOfId(msgid);
    if (index < 0) {
        ircLog("⚠️", u"Reacción", QStringLiteral("mensaje ") + msgid + QStringLiteral(" no está en memoria; delegando a historial"));
        // The buffer doesn't hold the message, so the reaction is handed on by signal for a
        // listener to deal with.
        Q_EMIT reactionReceived(key, msgid, token, nick, true);
        return;
    }
    ChatMessage m = it->messages[index];
    // This refers into the copy `m`, so the buffer changes only through updateMessage below. For
    // an emoji's first reaction, operator[] creates the empty set.
    QSet<QString> &users = m.reactionUsers[token];
    if (users.contains(nick))
        return;
    users.insert(nick);
    recountReactions(m);
    updateMessage(key, index, m);
}

// Takes the nick off the emoji's users. When the message isn't buffered, the emoji is unused or
// the nick hadn't reacted, it returns without an update.
void IRCService::removeIncomingReaction(const QString &channel, const QString &msgid, const QString &emoji,
                                        const QString &nick)
{
    const QString key = conversationKey(channel);
    const QString token = reactionEmoji(emoji);
    auto it = m_channels.find(key);
    if (it == m_channels.end())
        return;
    const qsizetype index = it->messages.indexOfId(msgid);
    if (index < 0)
        return;
    ChatMessage m = it->messages[index];
    auto users = m.reactionUsers.find(token);
    if (users == m.reactionUsers.end() || !users->contains(nick))
        return;
    users->remove(nick);
    // If the last user has just gone, the emoji still has an empty set when the recount starts.
    recountReactions(m);
    updateMessage(key, index, m);
}

// The senders of chat text: messages, private messages, notices, actions,
// whispers, away, typing, nick change, operator login.

#include "irc/IRCService.h"

#include "core/Clock.h"
#include "irc/IrcSessionLog.h"
#include "irc/TextChunker.h"

namespace {

constexpr QStringView kTag = u"IRCService";
constexpr QChar kCtcp = QChar(0x01);

bool isCtcpRequest(const QString &text)
{
    return text.startsWith(kCtcp) && !text.startsWith(QString(kCtcp) + QStringLiteral("ACTION ")) && text.endsWith(kCtcp)
           && text.size() >= 2;
}

QString actionLine(const QString &target, const QString &text)
{
    return QStringLiteral("PRIVMSG ") + target + QStringLiteral(" :") + kCtcp + QStringLiteral("ACTION ") + text + kCtcp;
}

// "\x01ACTION " and the closing "\x01" cost every piece of a long action.
constexpr int kActionWrapBytes = 9;

} // namespace

// Takes the text through a fixed order: hold, queue while offline, queue until the JOIN, or write
// now and show the own copy. True means the text was accepted, not that it has reached the server.
bool IRCService::sendMessage(const QString &target, const QString &text, const QString &replyTo)
{
    const QString key = conversationKey(target);
    if (key.isEmpty())
        return false;
    const bool isChannel = key.startsWith(u'#');
    // The closed set holds lower-case names, hence toLower. A channel in it skips holdOwnMessage,
    // so that on a ready connection the text gets as far as the refusal below.
    if (!(isChannel && m_registry.closed().contains(key.toLower()))
        && holdOwnMessage(key, isChannel ? key : target.trimmed(), text, replyTo))
        return true;
    if (!isReadyToSend()) {
        queueOfflineMessage(isChannel, text, isChannel ? key : target.trimmed(), false, replyTo);
        return true;
    }
    if (isChannel && !isChannelJoined(key)) {
        if (m_registry.closed().contains(key.toLower())) {
            ircLog("⚠️", kTag, QStringLiteral("sendMessage abortado: canal cerrado manualmente: ") + key);
            return false;
        }
        ircLog("📨", kTag, QStringLiteral("Sin JOIN confirmado en ") + key + QStringLiteral(": mensaje encolado"));
        // Queued before the JOIN goes out, so the text is already waiting when the confirmation
        // arrives.
        queueOfflineMessage(true, text, key, false, replyTo);
        sendJoin(key);
        return true;
    }
    // Only the written text passes the wire filter. The own copy further down is built from the
    // unfiltered text, through maskedForConversation.
    const QString wire = m_textFilters.wireText(text);
    const QString lineTarget = isChannel ? key : target.trimmed();
    // The write comes before the copy: a failed write returns here and leaves no line in the
    // conversation. A target without a record is still written to, just without a copy.
    if (!sendPrivmsgChunks(lineTarget, wire, replyTo))
        return false;
    if (!m_channels.contains(key))
        return true;
    ChatMessage copy = ownCopy(key, maskedForConversation(lineTarget, text));
    if (isCtcpRequest(text)) {
        // Shown once, never buffered: nothing will confirm it.
        copy.isPending = false;
        copy.pendingId.reset();
        notifyMessageListeners(copy);
        return true;
    }
    if (!replyTo.isEmpty())
        copy.replyToMessageId = replyTo;
    addOwnCopy(key, copy);
    return true;
}

// The private counterpart of sendMessage, with no JOIN to wait for. ensureConversation runs before
// the copy is added, so a first message to a nick has a conversation to appear in.
bool IRCService::sendPrivateMessage(const QString &nick, const QString &text)
{
    const QString trimmed = nick.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (holdOwnMessage(conversationKey(trimmed), trimmed, text, QString()))
        return true;
    if (!isReadyToSend()) {
        queueOfflineMessage(false, text, trimmed);
        return true;
    }
    const QString key = conversationKey(trimmed);
    ensureConversation(key);
    m_lastPrivateSendAt.insert(key, m_clock.nowMs());
    if (!sendPrivmsgChunks(trimmed, text))
        return false;
    addOwnCopy(key, ownCopy(key, maskedForConversation(trimmed, text)));
    return true;
}

// Writes a single line as given: the text is not split here and no own copy is added, so both are
// up to the caller.
void IRCService::sendPrivmsgLine(const QString &target, const QString &text)
{
    sendRaw(QStringLiteral("PRIVMSG ") + target.trimmed() + QStringLiteral(" :") + text);
}

void IRCService::sendNotice(const QString &target, const QString &text)
{
    sendRaw(QStringLiteral("NOTICE ") + target.trimmed() + QStringLiteral(" :") + text);
}

// A target not starting with "#" goes to sendPrivateAction. For a channel, the copy holds the
// whole text even when the wire needs several pieces, and it is added only if the channel has a
// record.
void IRCService::sendAction(const QString &target, const QString &text)
{
    if (!target.trimmed().startsWith(u'#')) {
        sendPrivateAction(target, text);
        return;
    }
    if (!isSocketOpen())
        return;
    const QString key = normalizeChannelName(target);
    if (m_channels.contains(key))
        addOwnCopy(key, ownCopy(key, text, true));
    ircLog("🎭", kTag, QStringLiteral("Enviando acción /me como PRIVMSG en ") + key + QStringLiteral(": ") + text);
    sendActionChunks(key, text);
}

void IRCService::sendActionChunks(const QString &target, const QString &text)
{
    // Split like PRIVMSG, each piece a whole action of its own.
    const QString ownPrefix = m_ownPrefix.isEmpty() ? m_currentNick : m_ownPrefix;
    // The own prefix counts because the server puts it before the line when relaying it. A budget
    // of 420 bytes leaves 411 for text, so 1,000 bytes need at least three actions. The lower
    // bound of 1 keeps the piece size positive for very long names.
    const int budget = qMax(1, privmsgTextBudget(u"PRIVMSG", target, ownPrefix) - kActionWrapBytes);
    // Line breaks are encoded before the split, so the pieces are measured in the form that is
    // sent and no raw break can end a line early.
    for (const QString &piece : chunkUtf8(encodeLineBreaks(text), budget))
        sendRaw(actionLine(target, piece), Priority::User, conversationKey(target));
}

void IRCService::sendPrivateAction(const QString &nick, const QString &text)
{
    const QString trimmed = nick.trimmed();
    if (trimmed.isEmpty() || !isSocketOpen())
        return;
    const QString key = conversationKey(trimmed);
    sendActionChunks(trimmed, text);
    ircLog("🎭", kTag, QStringLiteral("Enviando acción privada a ") + trimmed + QStringLiteral(": ") + text);
    // The conversation has to exist before the copy is added to it.
    ensureConversation(key);
    m_lastPrivateSendAt.insert(key, m_clock.nowMs());
    addOwnCopy(key, ownCopy(key, text, true));
}

void IRCService::sendActionToAllChannels(const QString &text)
{
    if (text.trimmed().isEmpty() || !isSocketOpen())
        return;
    // The names are copied first because adding a copy can change the channel table, which would
    // upset a loop running directly over it. Private conversations share that table and are
    // skipped by the "#" test.
    const QStringList keys = m_channels.keys();
    for (const QString &key : keys) {
        if (!key.startsWith(u'#'))
            continue;
        addOwnCopy(key, ownCopy(key, text, true));
        ircLog("🎭", kTag, QStringLiteral("Enviando /ame como PRIVMSG a ") + key + QStringLiteral(": ") + text);
        sendActionChunks(key, text);
    }
}

bool IRCService::sendWhisper(const QString &channel, const QString &nick, const QString &text)
{
    QString line = text;
    // The pair is replaced before the single characters, so "a\r\nb" becomes "a b" with one space
    // instead of two. A break left in the text would end the IRC line and start another command.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    line = line.trimmed();
    const QString to = nick.trimmed();
    if (line.isEmpty() || to.isEmpty() || !channel.trimmed().startsWith(u'#'))
        return false;
    const QString key = normalizeChannelName(channel);
    // Without message-tags the server would refuse the tag: a plain private message then.
    if (!messageTagsEnabled())
        return sendPrivateMessage(to, line);
    // The line is addressed to the nick alone; the tag tells the receiving client which channel it
    // belongs to. It is sent under the channel's key, not the nick's.
    const bool ok = trySendLine(QStringLiteral("@+draft/channel-context=") + escapeTagValue(key) + QStringLiteral(" PRIVMSG ")
                                    + to + QStringLiteral(" :") + line,
                                Priority::User, key);
    // With echo-message the server returns the whisper, and a line posted here would show it
    // twice.
    if (ok && !isCapEnabled(u"echo-message"))
        postSystemMessage(key, QStringLiteral("🤫 (susurro a ") + to + QStringLiteral(") ") + line);
    return ok;
}

// Three inputs lead to two states. No value means back; a text means away with that text, trimmed;
// a blank text means away with the default message, or back if that is blank too.
void IRCService::setAway(const std::optional<QString> &message)
{
    std::optional<QString> text;
    if (message && !message->trimmed().isEmpty())
        text = message->trimmed();
    else if (message && !m_defaultAwayMessage.trimmed().isEmpty())
        text = m_defaultAwayMessage.trimmed();
    sendRaw(text ? QStringLiteral("AWAY :") + *text : QStringLiteral("AWAY"));
    const bool away = text.has_value();
    // Listeners hear of the new state right after the write, without waiting for the server's
    // answer.
    notifyAwayChanged(away, text);
    if (m_currentNick.isEmpty())
        return;
    const QString key = m_currentNick.toLower();
    IrcUserInfo fresh;
    fresh.nick = m_currentNick;
    // A cached entry keeps its other fields and only the away state is replaced. Without one, the
    // entry starts with just the nick.
    IrcUserInfo own = m_whoisCache.value(key, fresh);
    own.isAway = away;
    own.awayMessage = text;
    m_whoisCache.insert(key, own);
    notifyWhois(own);
}

void IRCService::clearAway()
{
    // AWAY without a text ends the away state at the server. Listeners and the cached entry are
    // not touched here, as they are by setAway without a value.
    sendRaw(QStringLiteral("AWAY"));
}

// Builds one tag-only line: "+typing" with "active" to #chat becomes "@+typing=active TAGMSG
// #chat". Callers use a false result to choose a substitute that works without tags.
bool IRCService::sendTagmsg(const QString &target, const QList<std::pair<QString, QString>> &tags)
{
    const QString to = target.trimmed();
    if (!isSocketOpen() || !messageTagsEnabled() || to.isEmpty())
        return false;
    QStringList parts;
    for (const auto &[key, value] : tags) {
        // Pairs with an empty key or value are left out. If none remain, nothing is sent and the
        // result is false.
        if (!key.isEmpty() && !value.isEmpty())
            parts << key + QLatin1Char('=') + escapeTagValue(value);
    }
    if (parts.isEmpty())
        return false;
    return trySendLine(QLatin1Char('@') + parts.join(QLatin1Char(';')) + QStringLiteral(" TAGMSG ") + to, Priority::User,
                       conversationKey(to));
}

bool IRCService::sendTagmsgTo(const QString &target, const QList<std::pair<QString, QString>> &tags)
{
    return sendTagmsg(normalizeMessageTarget(target), tags);
}

bool IRCService::hasMessageTags() const
{
    return isSocketOpen() && messageTagsEnabled();
}

namespace {

// The typing state as a tag; to a nick, as CTCP when tags can't go.
void sendTyping(IRCService &s, const QString &target, bool active)
{
    // The privacy switch keeps every typing notice at home.
    if (!s.typingNoticesAllowed() || !s.isSocketOpen())
        return;
    const QString to = normalizeMessageTarget(target);
    if (to.isEmpty())
        return;
    const QString state = active ? QStringLiteral("active") : QStringLiteral("done");
    // The tag is tried first, and the CTCP form goes only to a nick. In a channel without tags
    // nothing is sent, as each member would receive the CTCP.
    if (!s.sendTagmsg(to, {{QStringLiteral("+typing"), state}}) && !to.startsWith(u'#'))
        s.sendRaw(QStringLiteral("PRIVMSG ") + to + QStringLiteral(" :") + kCtcp
                      + (active ? QStringLiteral("TYPING") : QStringLiteral("TYPING 0")) + kCtcp,
                  IRCService::Priority::Background);
}

} // namespace

void IRCService::sendTypingActive(const QString &target)
{
    sendTyping(*this, target, true);
}

void IRCService::sendTypingDone(const QString &target)
{
    sendTyping(*this, target, false);
}

void IRCService::changeNick(const QString &nick)
{
    const QString next = nick.trimmed();
    // The comparison is case-sensitive, so going from "Ana" to "ana" still sends a NICK.
    if (!isSocketOpen() || next.isEmpty() || next == m_currentNick)
        return;
    if (const std::optional<QString> problem = nickProblem(next, m_nickLength)) {
        // Sent as typed, the server would read another command (or another nick) in it.
        ircLog("⚠️", kTag, QStringLiteral("Nick no enviado: ") + *problem);
        postSystemMessage(m_currentChannel.isEmpty() ? normalizeChannelName(m_config.homeChannel) : m_currentChannel,
                          QStringLiteral("⚠️ ") + *problem + QStringLiteral(" Sigues como ") + m_currentNick + u'.');
        return;
    }
    ircLog("🔄", kTag, QStringLiteral("Cambiando nick de \"") + m_currentNick + QStringLiteral("\" a \"") + next + u'"');
    // Both fields are set before the line goes out, so they are in place when the answer comes.
    // m_currentNick stays as it is here, since the server can still refuse the name.
    m_requestedNick = next;
    m_nickChangeAsked = next;
    sendRaw(QStringLiteral("NICK ") + next);
}

// Removes at most one line: the newest that is still pending and matches the text. Confirmed lines
// with the same text stay.
void IRCService::dropUnconfirmedMessage(const QString &channel, const QString &text)
{
    const QString key = conversationKey(channel);
    auto it = m_channels.find(key);
    if (it == m_channels.end())
        return;
    ConversationBuffer &buffer = it->messages;
    for (qsizetype i = buffer.size() - 1; i >= 0; --i) {
        const ChatMessage &m = buffer[i];
        if (!m.isPending || !textsMatchForEcho(m.message, text))
            continue;
        if (m.pendingId) {
            // The id is copied out because m refers into the buffer, and deleting the message
            // would leave that reference dangling.
            const QString id = *m.pendingId;
            forgetEchoAssembly(id);
            deleteChannelMessage(key, id);
        } else {
            buffer.removeAt(i);
        }
        // The search must end here: after a removal the positions have shifted, and the references
        // taken above may no longer hold.
        return;
    }
}

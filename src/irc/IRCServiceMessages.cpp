// Incoming PRIVMSG and NOTICE: conversations, CTCP, typing, reactions in
// action form, whispers, own echoes; the conversation
// buffer operations they share with the senders.

#include "irc/IRCService.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "irc/IrcChannelSession.h"
#include "irc/IrcSessionLog.h"
#include "irc/TextChunker.h"

#include <QRegularExpression>

namespace {

constexpr QStringView kTag = u"IRCService";
constexpr QChar kCtcp = QChar(0x01);
constexpr QChar kZeroWidthSpace = QChar(0x200B);
constexpr QChar kLineBreakPlaceholder = QChar(0xE000);

const QString kPrivateRefusal = QStringLiteral(
    "Este usuario tiene protegido por el modo +P. No recibe mensajes privados. Para hablar con él, mándale un memo o un notice.");

bool sameNick(QStringView a, QStringView b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isCtcpTypingNoise(const QString &text, bool notice)
{
    // Most lines say nothing of typing: skip the patterns for them.
    if (!text.contains(u"typing", Qt::CaseInsensitive))
        return false;
    static const QString ctcpTyping = QString(kCtcp) + QStringLiteral("TYPING");
    if (text.contains(ctcpTyping))
        return true;
    static const QRegularExpression privmsgForm(QStringLiteral("CTCP\\s+TYPING"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression noticeForm(QStringLiteral("CTCP\\s+TYPING|TYPING\\s+\\d?"),
                                               QRegularExpression::CaseInsensitiveOption);
    return (notice ? noticeForm : privmsgForm).match(text).hasMatch();
}

bool isCtcpPing(const QString &text)
{
    static const QString head = QString(kCtcp) + QStringLiteral("PING");
    return text.endsWith(kCtcp) && text.startsWith(head);
}

// "\x01ACTION text\x01" -> "text"; nullopt for anything else.
std::optional<QString> actionText(const QString &text)
{
    static const QString head = QString(kCtcp) + QStringLiteral("ACTION ");
    if (!text.startsWith(head) || !text.endsWith(kCtcp) || text.size() < head.size() + 1)
        return std::nullopt;
    return text.mid(head.size(), text.size() - head.size() - 1).trimmed();
}

// "@#c" and "+#c" (STATUSMSG: to the channel's operators or voiced) belong to "#c".
QString withoutStatusPrefix(const QString &target)
{
    qsizetype i = 0;
    while (i < target.size() && QStringView(u"~&@%+").contains(target[i]))
        ++i;
    return i > 0 && i < target.size() && target[i] == u'#' ? target.mid(i) : target;
}

// A line the server replays (a chathistory or bouncer batch) rather than one said now.
bool isReplayed(const IrcMessage &line)
{
    return line.hasTag(u"batch");
}

// A received line as a message record: the server's msgid and time when it
// sent them, the reply from the tag or else from the text's suffix.
ChatMessage receivedMessage(const IrcMessage &line, const Clock &clock, const QString &nick, const QString &key,
                            const QString &text, bool isAction, const QString &suffixReply)
{
    ChatMessage m;
    m.nick = nick;
    m.channel = key;
    m.message = text;
    m.isAction = isAction;
    const QString msgid = line.tag(u"msgid");
    m.messageId = msgid.isEmpty() ? newLocalMessageId(clock) : msgid;
    const std::optional<QDateTime> serverTime = parseServerTime(line.tag(u"time"));
    m.timestamp = serverTime ? *serverTime : localDateTime(clock.nowMs());
    const QString replyTag = line.tag(u"+draft/reply-msgid");
    if (!replyTag.isEmpty())
        m.replyToMessageId = replyTag;
    else if (!suffixReply.isEmpty())
        m.replyToMessageId = suffixReply;
    return m;
}

} // namespace

void IRCService::registerMessageHandlers()
{
    m_dispatcher.add(u"PRIVMSG", [this](const IrcMessage &m) { handlePrivmsg(m); });
    m_dispatcher.add(u"NOTICE", [this](const IrcMessage &m) { handleNotice(m); });
    // After an automatic reconnect the queue goes out once the remembered
    // channels have been joined again.
    setOfflineFlushHandler([this] { flushOfflineQueueSafe(); });
    // A logout ends the queue: nothing typed in this session goes out in a later one.
    class QueueOnLogout final : public IrcSessionExtension
    {
    public:
        explicit QueueOnLogout(std::function<void()> stopped) : m_stopped(std::move(stopped)) {}
        void sessionStopped() override { m_stopped(); }

    private:
        std::function<void()> m_stopped;
    };
    addExtension(std::make_unique<QueueOnLogout>([this] {
        if (!closedByUser())
            return;
        cancelTimer(m_offlineFlushTimer);
        if (m_offlineQueue.isEmpty())
            return;
        ircLog("🗑️", kTag, QStringLiteral("Cola offline: ") + QString::number(m_offlineQueue.size())
                               + QStringLiteral(" mensaje(s) descartados al cerrar la sesión"));
        m_offlineQueue.clear();
    }));
    // A refused send: the message shown as sent is marked as not delivered.
    m_dispatcher.add(u"404", [this](const IrcMessage &m) {
        // Some servers name the nick of a private conversation here: its key stays the nick.
        const QString key = conversationKey(m.param(1));
        if (key.isEmpty() || (key.startsWith(u'#') ? !isChannelJoined(key) : !m_channels.contains(key)))
            return;
        markNewestOwnMessageUndelivered(key, m.params.size() >= 3 ? m.params.last() : QString());
    });
}

// ---- shared pieces -------------------------------------------------------------

bool IRCService::isReadyToSend() const
{
    return isSocketOpen() && isRegistered() && !isReconnecting();
}

bool IRCService::isServiceOrBotNick(QStringView nick) const
{
    static const QSet<QString> services{
        QStringLiteral("chan"),     QStringLiteral("nick"),     QStringLiteral("memo"),     QStringLiteral("ircop"),
        QStringLiteral("global"),   QStringLiteral("rezizorur"), QStringLiteral("z"),       QStringLiteral("nickserv"),
        QStringLiteral("chanserv"), QStringLiteral("memoserv"), QStringLiteral("botserv"),  QStringLiteral("hostserv"),
        QStringLiteral("statserv"), QStringLiteral("robot"),    QStringLiteral("bot"),      QStringLiteral("parlavox"),
    };
    const QString n = nick.trimmed().toString().toLower();
    if (n.isEmpty())
        return false;
    if (services.contains(n) || n.endsWith(u"bot") || n.startsWith(u"radio"))
        return true;
    for (const QString &bot : m_config.botNicks) {
        if (bot.trimmed().toLower() == n)
            return true;
    }
    return false;
}

bool IRCService::isRobotSender(const QString &nick, const QString &host) const
{
    if (isServiceOrBotNick(nick))
        return true;
    const QString h = host.trimmed().toLower();
    if (h.isEmpty())
        return false;
    const QString robotHost = m_config.robotHost.trimmed().toLower();
    if (!robotHost.isEmpty() && (h == robotHost || h.endsWith(QLatin1Char('.') + robotHost)))
        return true;
    const QString domain = m_config.networkDomain.trimmed().toLower();
    return h.startsWith(u"robot.") && !domain.isEmpty() && h.contains(domain) && !h.contains(u"netadmin")
           && !h.contains(u"admin");
}

IrcChannel &IRCService::ensureConversation(const QString &key)
{
    // A new record reads its pins as it is made; one made before the host
    // was known (or whose read failed) tries again here.
    const bool existed = m_channels.contains(key);
    IrcChannel &record = ensureChannel(key);
    if (existed)
        loadPinnedFromHistory(key);
    return record;
}

bool IRCService::isMemberOf(const QString &key, const QString &nick) const
{
    if (nick.isEmpty())
        return false;
    if (!key.startsWith(u'#'))
        return key == nick.toLower() || sameNick(nick, m_currentNick);
    const IrcChannel *record = channel(key);
    return record && record->hasUser(nick);
}

QString IRCService::maskedForConversation(const QString &target, const QString &text) const
{
    // What the conversation shows (and any store saves) of a line to the nick
    // service never holds the password.
    const QString head = QStringLiteral("PRIVMSG ") + target.trimmed() + QStringLiteral(" :");
    const QString redacted = Log::redact(head + text);
    return redacted.startsWith(head) ? redacted.mid(head.size()) : text;
}

ChatMessage IRCService::ownCopy(const QString &key, const QString &text, bool isAction) const
{
    ChatMessage m;
    m.nick = m_currentNick.isEmpty() ? QStringLiteral("You") : m_currentNick;
    m.channel = key;
    m.message = text;
    m.timestamp = localDateTime(m_clock.nowMs());
    m.isAction = isAction;
    m.messageId = newLocalMessageId(m_clock);
    // With echo-message the server's echo confirms the copy (and gives it the
    // server id); without it the write itself is the confirmation.
    if (isCapEnabled(u"echo-message")) {
        m.isPending = true;
        m.pendingId = m.messageId;
    }
    return m;
}

void IRCService::addOwnCopy(const QString &key, const ChatMessage &message)
{
    const ChatMessagePtr shared = shareRecord(message);
    ensureConversation(key).addMessage(shared);
    notifyMessageListeners(*shared);
}

void IRCService::updateMessage(const QString &key, qsizetype index, const ChatMessage &message)
{
    auto it = m_channels.find(key);
    if (it == m_channels.end() || index < 0 || index >= it->messages.size())
        return;
    const ChatMessagePtr shared = shareRecord(message);
    it->messages.replace(index, shared);
    notifyMessageListeners(*shared);
}

void IRCService::addIncomingMessage(ChatMessage message, const QString &account)
{
    // The newest server line heard: what a private catch-up after a reconnect starts from.
    if (message.messageId && !message.messageId->startsWith(u"msg_")
        && (!m_newestLineAt.isValid() || message.timestamp > m_newestLineAt))
        m_newestLineAt = message.timestamp;
    // Lines of the open history batch wait for its end; live lines go on at once.
    if (m_currentMessage && belongsToHistoryBatch(*m_currentMessage)) {
        m_deferredBatchMessages.append(message);
        return;
    }
    const QString key = message.channel;
    IrcChannel &record = ensureConversation(key);
    // One record from here on: the buffer, the history cache and every listener hold it.
    const ChatMessagePtr shared = shareRecord(std::move(message));
    if (!record.addMessage(shared))
        return;   // the same server id again (a bouncer replay): nothing new
    if (shared->messageId && !account.isEmpty())
        record.messages.setAccount(*shared->messageId, account);
    // The lines held before were pinned when their ids were; only the new one needs a look.
    reapplyPins(key, record.messages.size() - 1);
    if (m_historyHooks) {
        try {
            m_historyHooks->saveMessage(currentHost().isEmpty() ? QStringLiteral("unknown") : currentHost(), *shared);
        } catch (...) {
            ircLog("⚠️", kTag, QStringLiteral("No se pudo guardar el mensaje en el historial de ") + key);
        }
    }
    notifyMessageListeners(*shared);
}

bool IRCService::confirmPendingEcho(const QString &target, const QString &text, const QString &msgid)
{
    const QString key = conversationKey(target);
    auto it = m_channels.find(key);
    if (it == m_channels.end())
        return false;
    const QString echoed = text.trimmed();
    ConversationBuffer &buffer = it->messages;
    for (qsizetype i = buffer.size() - 1; i >= 0; --i) {
        const ChatMessage &m = buffer[i];
        if (!m.isPending || m.channel != key || !textsMatchForEcho(m.message, echoed))
            continue;
        ChatMessage::Changes changes;
        changes.isPending = false;
        if (!msgid.isEmpty() && !buffer.containsId(msgid))
            changes.messageId = msgid;
        const ChatMessagePtr confirmed = shareRecord(m.copyWith(changes));
        if (m.pendingId)
            forgetEchoAssembly(*m.pendingId);
        buffer.replace(i, confirmed);
        notifyMessageListeners(*confirmed);
        notifyChannelUsersChanged(key);
        return true;
    }
    return false;
}

void IRCService::forgetEchoAssembly(const QString &pendingId)
{
    m_echoAssembly.remove(pendingId);
    m_echoFirstMsgid.remove(pendingId);
}

void IRCService::echoOwnMessage(const OfflineQueuedMessage &entry)
{
    const QString key = entry.isChannel ? entry.target : conversationKey(entry.target);
    IrcChannel &record = ensureConversation(key);
    // The copy made at queueing time is the one message: confirm it (the write
    // is the confirmation without echo-message) instead of adding a second one.
    if (!entry.pendingId.isEmpty()) {
        const qsizetype index = record.messages.indexOfPendingId(entry.pendingId);
        if (index >= 0) {
            if (!isCapEnabled(u"echo-message")) {
                ChatMessage::Changes changes;
                changes.isPending = false;
                updateMessage(key, index, record.messages[index].copyWith(changes));
            }
            return;
        }
    }
    ChatMessage m = ownCopy(key, maskedForConversation(entry.target, entry.text));
    m.timestamp = localDateTime(entry.queuedAtMs);
    m.replyToMessageId = entry.replyTo;
    addOwnCopy(key, m);
}

std::optional<ChatMessage> IRCService::findChannelMessageById(const QString &channel, const QString &id) const
{
    const IrcChannel *record = this->channel(conversationKey(channel));
    if (!record || id.isEmpty())
        return std::nullopt;
    const qsizetype index = record->messages.indexOfId(id);
    if (index < 0)
        return std::nullopt;
    return record->messages[index];
}

bool IRCService::hasMessageWithId(const QString &key, const QString &id) const
{
    const IrcChannel *record = channel(key);
    return record && !id.isEmpty() && record->messages.containsId(id);
}

bool IRCService::markNewestOwnMessageUndelivered(const QString &target, const QString &reason)
{
    const QString key = conversationKey(target);
    auto it = m_channels.find(key);
    if (it == m_channels.end())
        return false;
    ConversationBuffer &buffer = it->messages;
    const qint64 now = m_clock.nowMs();
    for (qsizetype i = buffer.size() - 1; i >= 0; --i) {
        const ChatMessage m = buffer[i];
        if (m.isSystem || !sameNick(m.nick, m_currentNick.isEmpty() ? QStringLiteral("You") : m_currentNick))
            continue;
        // Only a line just sent can be the one the server refused.
        if (!m.isPending && now - m.timestamp.toMSecsSinceEpoch() > 30'000)
            return false;
        const QString id = m.messageId.value_or(m.pendingId.value_or(QString()));
        if (m.pendingId)
            forgetEchoAssembly(*m.pendingId);
        buffer.removeAt(i);
        if (!id.isEmpty())
            guardedEmit("mensaje eliminado", [&] { Q_EMIT messageRemoved(key, id); });
        QString text = QStringLiteral("⚠️ Mensaje no entregado: «") + m.message + QStringLiteral("»");
        if (!reason.trimmed().isEmpty())
            text += QStringLiteral(" (") + reason.trimmed() + QLatin1Char(')');
        postSystemMessage(key, text);
        return true;
    }
    return false;
}

void IRCService::expectNickStatus(const QString &nick, std::function<void(int level)> done)
{
    const QString key = nick.trimmed().toLower();
    if (!key.isEmpty() && done)
        m_nickStatusQueries.insert(key, std::move(done));
}

bool IRCService::completeNickStatus(const QString &text)
{
    if (!text.contains(u"STATUS"))
        return false;
    static const QRegularExpression re(QStringLiteral("STATUS\\s+(\\S+)\\s+(\\d+)"));
    const QRegularExpressionMatch match = re.match(text);
    if (!match.hasMatch())
        return false;
    const QString nick = match.captured(1).toLower();
    if (auto done = m_nickStatusQueries.take(nick))
        done(match.captured(2).toInt());
    return true;
}

bool IRCService::avatarTriggerAllowed(const QString &nick)
{
    return m_avatarTriggerAt.allow(nick.toLower(), m_clock.monotonicMs());
}

void IRCService::notifyTyping(const QString &conversation, const QString &nick, bool active)
{
    Q_EMIT typingReceived(nick, conversation, active);
}

void IRCService::notifyPeerCtcp(const QString &sender, const QString &conversation, const QString &command,
                                const QString &text)
{
    Q_EMIT peerCtcpReceived(sender, conversation, command, text);
}

void IRCService::notifyAvatarChanged(const QString &nick)
{
    Q_EMIT avatarChanged(nick);
}

// ---- PRIVMSG -------------------------------------------------------------------

void IRCService::handlePrivmsg(const IrcMessage &line)
{
    if (line.params.isEmpty())
        return;
    const QString sender = line.sourceNick();
    const QString senderLower = sender.toLower();
    if (senderLower == u"statserv" || senderLower == u"global")
        return;
    const QString host = line.sourceHost();
    const QString target = withoutStatusPrefix(line.params.first());
    const bool channelTarget = target.startsWith(u'#');
    const bool toOwn = !channelTarget && sameNick(target.trimmed(), m_currentNick);
    const bool fromOwn = sameNick(sender, m_currentNick);
    QString key = channelTarget ? conversationKey(target) : toOwn ? senderLower : conversationKey(target);
    if (key.isEmpty())
        return;
    // The nick status exchange of the login (the service's answer and the
    // echo of our own query) is consumed here: it never opens a conversation.
    if (!channelTarget && line.params.size() >= 2) {
        const QString said = line.params.last().trimmed();
        if ((senderLower == u"nickserv" || senderLower == u"nick") && completeNickStatus(said))
            return;
        const QString service = m_config.nickServiceNick.trimmed();
        if (fromOwn && !service.isEmpty() && sameNick(target.trimmed(), service) && said.startsWith(u"STATUS "))
            return;
    }

    if (toOwn && !fromOwn) {
        // Ignored means silent: no answer at all.
        if (isIgnored(sender))
            return;
        if (m_ignoreAllPrivate && !isRobotSender(sender, host)) {
            // A replayed private was answered, if at all, when it was said.
            if (isReplayed(line))
                return;
            if (m_autoNoticeSentAt.allow(senderLower, m_clock.monotonicMs()))
                sendPrivateNotice(sender, kPrivateRefusal);
            return;
        }
    }

    QString whisperPrefix;
    if (!channelTarget) {
        const QString context = line.tag(u"+draft/channel-context").trimmed();
        if (context.startsWith(u'#')) {
            const QString contextKey = normalizeChannelName(context);
            // Shown in the channel only when the sender really is in it.
            if (m_channels.contains(contextKey) && isMemberOf(contextKey, sender)) {
                key = contextKey;
                whisperPrefix = toOwn ? QStringLiteral("🤫 (susurro de ") + sender + QStringLiteral(") ")
                                      : QStringLiteral("🤫 (susurro a ") + target.trimmed() + QStringLiteral(") ");
            }
        }
    }
    const bool inChannel = key.startsWith(u'#');
    if (inChannel && !fromOwn && isIgnored(sender))
        return;

    bool usersChangedFlag = !m_channels.contains(key);
    IrcChannel &record = ensureConversation(key);
    // A replayed line says who spoke then, not who is in the channel now.
    const bool replayed = isReplayedLine();
    if (inChannel && !sender.isEmpty() && !replayed) {
        if (IrcChannelHandlers::noteSender(*this, record, sender, host))
            usersChangedFlag = true;
    }
    struct UsersChangedAtEnd {
        IRCService *service;
        const QString &key;
        const bool &flag;
        ~UsersChangedAtEnd()
        {
            if (flag)
                service->notifyChannelUsersChanged(key);
        }
    } atEnd{this, key, usersChangedFlag};

    const QString raw = line.params.size() >= 2 ? line.params.last() : QString();
    QString text = whisperPrefix + raw.trimmed();
    QString suffixReply;
    static const QRegularExpression replySuffix(QStringLiteral("\\[reply:([^\\]]+)\\]$"));
    static const QRegularExpression replySuffixWithSpaces(QStringLiteral("\\s*\\[reply:[^\\]]+\\]$"));
    if (text.endsWith(u']')) {
        const QRegularExpressionMatch replyMatch = replySuffix.match(text);
        if (replyMatch.hasMatch()) {
            suffixReply = replyMatch.captured(1);
            text.remove(replySuffixWithSpaces);
        }
    }
    if (text.contains(kLineBreakPlaceholder))
        text.replace(kLineBreakPlaceholder, QLatin1Char('\n'));

    // CTCP and the other special texts; a replayed one is over and done.
    const bool live = !fromOwn && !replayed;
    if (!fromOwn && (text == QString(kCtcp) + QStringLiteral("TYPING") + kCtcp
                     || text == QString(kCtcp) + QStringLiteral("TYPING 0") + kCtcp)) {
        if (live)
            notifyTyping(key, sender, !text.contains(u" 0"));
        return;
    }
    if (isCtcpTypingNoise(text, false))
        return;
    static const QString avatarTrigger = QString(kZeroWidthSpace) + QStringLiteral("AVATAR ");
    if (text.startsWith(avatarTrigger)) {
        const QString who = text.mid(8).trimmed();
        // Only the sender's own avatar, and not as fast as a script can ask.
        if (!replayed && !who.isEmpty() && sameNick(who, sender) && avatarTriggerAllowed(sender))
            notifyAvatarChanged(sender);
        return;
    }
    if (!fromOwn && isCtcpPing(text)) {
        if (live)
            notifyPeerCtcp(sender, key, QStringLiteral("PING"), text.mid(5, text.size() - 6).trimmed());
        return;
    }
    bool isAction = false;
    if (const std::optional<QString> action = actionText(text)) {
        isAction = true;
        text = *action;
        if (!fromOwn && text == u"cambió su avatar") {
            if (live && avatarTriggerAllowed(sender))
                notifyAvatarChanged(sender);
            return;
        }
        if (live)
            notifyPeerCtcp(sender, key, QStringLiteral("ACTION"), text);
        static const QRegularExpression reaction(QStringLiteral("^\\+(\\S+)\\s+\\[([^\\]]+)\\]$"));
        const QRegularExpressionMatch r = reaction.match(text);
        if (r.hasMatch()) {
            ircLog("📥", u"Reacción", QStringLiteral("recibida de ") + sender + QStringLiteral(": +") + r.captured(1)
                                         + QStringLiteral(" [") + r.captured(2) + QLatin1Char(']'));
            if (!fromOwn)
                addIncomingReaction(key, r.captured(2), r.captured(1), sender);
            return;
        }
    }

    if ((senderLower == u"nickserv" || senderLower == u"nick") && completeNickStatus(text))
        return;

    if (fromOwn) {
        QString wire = raw;
        if (!suffixReply.isEmpty() && wire.endsWith(QStringLiteral(" [reply:") + suffixReply + QLatin1Char(']')))
            wire.chop(suffixReply.size() + 9);
        handleOwnEcho(line, key, text, isAction ? text : wire, isAction, suffixReply);
        return;
    }

    if (const std::optional<QString> shown = m_textFilters.replacePeerText(PeerText{sender, key, text, isAction})) {
        // Credited to the line's IRC source, whatever names its text holds.
        ChatMessage local;
        local.nick = sender;
        local.channel = key;
        local.message = *shown;
        local.timestamp = localDateTime(m_clock.nowMs());
        local.messageId = newLocalMessageId(m_clock);
        const ChatMessagePtr shared = shareRecord(std::move(local));
        ensureConversation(key).addMessage(shared);
        notifyMessageListeners(*shared);
        return;
    }

    addIncomingMessage(receivedMessage(line, m_clock, sender, key, text, isAction, suffixReply), line.tag(u"account"));
}

void IRCService::handleOwnEcho(const IrcMessage &line, const QString &key, const QString &clearText,
                               const QString &clearWire, bool isAction, const QString &suffixReply)
{
    // The local copy of a line to the nick service holds the masked text: the
    // echo is masked by the same rule before it is matched, shown or saved.
    const QString target = line.params.first().trimmed();
    const QString text = isAction ? clearText : maskedForConversation(target, clearText);
    const bool carriedSecret = text != clearText;
    const QString wire = carriedSecret ? maskedForConversation(target, clearWire) : clearWire;
    // A CTCP request (or a text a filter knows) was shown when it was sent.
    if (!isAction && (text.startsWith(kCtcp) || m_textFilters.echoShownAtSend(text)))
        return;
    const QString msgid = line.tag(u"msgid");
    auto it = m_channels.find(key);
    if (it != m_channels.end()) {
        ConversationBuffer &buffer = it->messages;
        for (qsizetype i = buffer.size() - 1; i >= 0; --i) {
            const ChatMessage &m = buffer[i];
            if (!m.isPending || m.nick != m_currentNick || m.channel != key || m.isAction != isAction)
                continue;
            const QString pendingId = m.pendingId.value_or(QString());
            bool whole = textsMatchForEcho(m.message, text);
            if (!whole && !isAction && !pendingId.isEmpty()) {
                // A long message comes back in several lines: collect them in order.
                const QString encoded = encodeLineBreaks(m.message);
                const QString sofar = m_echoAssembly.value(pendingId) + encodeLineBreaks(wire);
                const int budget = privmsgTextBudget(u"PRIVMSG", line.params.first().trimmed(),
                                                     m_ownPrefix.isEmpty() ? m_currentNick : m_ownPrefix);
                if (encoded.toUtf8().size() > budget - 40 && !wire.isEmpty() && encoded.startsWith(sofar)) {
                    if (m_delayedSendTimers.contains(pendingId))
                        return;
                    if (!m_echoFirstMsgid.contains(pendingId))
                        m_echoFirstMsgid.insert(pendingId, msgid);
                    if (sofar.size() < encoded.size()) {
                        m_echoAssembly.insert(pendingId, sofar);
                        return;
                    }
                    whole = true;
                }
            }
            if (!whole)
                continue;
            if (!pendingId.isEmpty() && m_delayedSendTimers.contains(pendingId))
                return;
            const QString serverId = m_echoFirstMsgid.value(pendingId, msgid);
            ChatMessage::Changes changes;
            changes.isPending = false;
            if (!serverId.isEmpty() && !buffer.containsId(serverId))
                changes.messageId = serverId;
            const ChatMessagePtr confirmed = shareRecord(m.copyWith(changes));
            forgetEchoAssembly(pendingId);
            buffer.replace(i, confirmed);
            notifyMessageListeners(*confirmed);
            notifyChannelUsersChanged(key);
            return;
        }
    }
    // The login's own identify is never a conversation line.
    if (carriedSecret) {
        const QString verb = text.trimmed().section(u' ', 0, 0).toUpper();
        if (verb == u"IDENTIFY" || verb == u"ID")
            return;
    }
    // Sent from another client of the same account (or replayed by the
    // bouncer): an own message all the same.
    addIncomingMessage(receivedMessage(line, m_clock, line.sourceNick(), key, text, isAction, suffixReply),
                       line.tag(u"account"));
}

// ---- NOTICE --------------------------------------------------------------------

void IRCService::handleNotice(const IrcMessage &line)
{
    if (line.params.isEmpty())
        return;
    const QString sender = line.sourceNick();
    const QString senderLower = sender.toLower();
    const QString target = withoutStatusPrefix(line.params.first().trimmed());
    const QString raw = line.params.size() >= 2 ? line.params.last() : QString();
    QString text = raw.trimmed();
    if ((senderLower == u"nickserv" || senderLower == u"nick") && completeNickStatus(text))
        return;
    if (senderLower == u"statserv" || senderLower == u"global")
        return;
    const bool channelTarget = target.startsWith(u'#');
    const bool toOwn = !channelTarget && sameNick(target, m_currentNick);
    const bool fromOwn = sameNick(sender, m_currentNick);
    if (!channelTarget && !fromOwn && isIgnored(sender))
        return;
    if (senderLower == u"nick" && toOwn) {
        ChatMessage m;
        m.nick = QStringLiteral("nick");
        m.channel = QStringLiteral("nick");
        m.message = text.replace(kLineBreakPlaceholder, QLatin1Char('\n'));
        m.timestamp = localDateTime(m_clock.nowMs());
        const ChatMessagePtr shared = shareRecord(std::move(m));
        ensureConversation(shared->channel).addMessage(shared);
        notifyMessageListeners(*shared);
        return;
    }
    if (line.sourceIsServer() || text.startsWith(u"***") || isCtcpTypingNoise(text, true))
        return;
    const QString key = channelTarget ? conversationKey(target) : toOwn ? senderLower : conversationKey(target);
    if (!fromOwn && isCtcpPing(text)) {
        notifyPeerCtcp(sender, key, QStringLiteral("PING"), text.mid(5, text.size() - 6).trimmed());
        return;
    }
    bool isAction = false;
    if (const std::optional<QString> action = actionText(text)) {
        isAction = true;
        text = *action;
    }
    text.replace(kLineBreakPlaceholder, QLatin1Char('\n'));
    if (key.isEmpty())
        return;
    ensureConversation(key);
    if (fromOwn) {
        // Our own notice echoed: it confirms the copy shown when it was sent.
        if (!isAction)
            text = maskedForConversation(target, text);
        if (isAction ? confirmPendingEcho(key, text) : confirmPendingEcho(key, text, line.tag(u"msgid")))
            return;
        if (isAction)
            return;
    }
    // Its server time, id and batch as a PRIVMSG has them: a replay is dated and not doubled.
    addIncomingMessage(receivedMessage(line, m_clock, sender, key, text, isAction, QString()), line.tag(u"account"));
}

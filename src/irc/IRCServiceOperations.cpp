// Operations on stored records: own edits, read marks, temporary messages
// with their sweep, and own messages held back by the send delay.

#include "irc/IRCService.h"

#include "core/Clock.h"
#include "irc/IrcSessionLog.h"

namespace {

// Changes messages that are already stored, removes temporary ones when they expire, and holds own
// messages back for a set delay. Edits and read marks find the record by id and store a changed
// copy through updateMessage. An expiry is kept both in the record and in m_expiringIds, and a
// one-shot timer and a periodic sweep both end in removeExpiredMessage. A delayed message passes
// through holdOwnMessage, armDelayedSend and releaseHeldMessage, with its pending id tying
// together the held text, the countdown, the visible copy and, if it can't be written, the offline
// queue entry.
constexpr QStringView kTag = u"IRCService";
constexpr qint64 kSweepIntervalMs = 10'000;
constexpr QChar kCtcp = QChar(0x01);

bool sameNick(QStringView a, QStringView b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// No other client knows a local id: what is done under it stays here.
bool isLocalId(const QString &id)
{
    return id.startsWith(u"msg_");
}

} // namespace

void IRCService::registerOperations()
{
    class SweepOnConnect final : public IrcSessionExtension
    {
    public:
        explicit SweepOnConnect(IRCService &s) : m_s(s) {}
        void sessionStarted() override { m_s.startEphemeralSweep(); }
        // A logout ends what was held back, as it ends the offline queue.
        void sessionStopped() override
        {
            // After a lost connection the held texts stay, and a countdown that runs out moves its
            // message to the offline queue. After a logout a timer may still fire, but
            // releaseHeldMessage then finds no text and returns false.
            if (m_s.closedByUser())
                m_s.m_heldSends.clear();
        }

    private:
        IRCService &m_s;
    };
    addExtension(std::make_unique<SweepOnConnect>(*this));
}

const ChatMessage *IRCService::recordById(const QString &key, const QString &msgid, qsizetype &index) const
{
    const IrcChannel *record = channel(key);
    // index is -1 whenever nullptr is returned. The pointer refers into the buffer, so callers
    // build their changed copy before they touch the buffer.
    index = record && !msgid.isEmpty() ? record->messages.indexOfId(msgid) : -1;
    return index < 0 ? nullptr : &record->messages[index];
}

// ---- edits and read marks ----------------------------------------------------

bool IRCService::editMessage(const QString &channel, const QString &msgid, const QString &newText)
{
    const QString key = conversationKey(channel);
    auto it = m_channels.find(key);
    if (it == m_channels.end() || msgid.isEmpty() || newText.trimmed().isEmpty())
        return false;
    ConversationBuffer &buffer = it->messages;
    qsizetype index = buffer.indexOfId(msgid);
    if (index < 0)
        index = buffer.indexOfPendingId(msgid);
    if (index < 0)
        return false;
    const ChatMessage &m = buffer[index];
    const QString own = m_currentNick.isEmpty() ? QStringLiteral("You") : m_currentNick;
    if (m.isSystem || !sameNick(m.nick, own))
        return false;

    ChatMessage::Changes changes;
    // The stored copy gets the masked text, while the queue entry, the held send and the edit tag
    // below carry newText as typed.
    changes.message = maskedForConversation(normalizeMessageTarget(key), newText);
    changes.isEdited = true;
    changes.editedAt = localDateTime(m_clock.nowMs());

    if (m.isPending && m.pendingId) {
        const QString pendingId = *m.pendingId;
        const bool delayed = m_delayedSendTimers.contains(pendingId);
        QList<OfflineQueuedMessage> queued = m_offlineQueue.entries();
        auto entry = std::find_if(queued.begin(), queued.end(),
                                  [&](const OfflineQueuedMessage &e) { return e.pendingId == pendingId; });
        if (!delayed && entry == queued.end()) {
            // Written already and waiting for its echo: resending would show it twice.
            ircLog("⚠️", kTag, QStringLiteral("Edición rechazada: el mensaje aún espera la confirmación del servidor"));
            return false;
        }
        if (entry != queued.end()) {
            // The entries were copied into a local list, so the change has to be written back.
            entry->text = newText;
            m_offlineQueue.setEntries(queued);
        }
        if (auto held = m_heldSends.find(pendingId); held != m_heldSends.end())
            held->text = newText;
        updateMessage(key, index, m.copyWith(changes));
        if (delayed) {
            // The countdown starts again for the new text.
            const int delay = buffer[index].delaySeconds.value_or(0);
            // With delaySeconds 5 the message goes out 5000 ms after the edit. The value is read
            // from the buffer again because updateMessage has replaced the record.
            if (delay > 0)
                armDelayedSend(pendingId, qint64(delay) * 1000);
            else
                releaseHeldMessage(pendingId);
        }
        return true;
    }

    updateMessage(key, index, m.copyWith(changes));
    // An edit under a local id changes the own copy only. Otherwise the tag value is the id, one
    // blank and the new text, so the id ends at the first blank.
    if (!isLocalId(msgid))
        sendTagmsg(normalizeMessageTarget(key), {{QStringLiteral("+parlavox/edit"), msgid + u' ' + newText}});
    return true;
}

bool IRCService::markMessageRead(const QString &channel, const QString &msgid, const QString &nick)
{
    const QString key = conversationKey(channel);
    qsizetype index = -1;
    const ChatMessage *m = recordById(key, msgid, index);
    if (!m || nick.isEmpty())
        return false;
    // The map is copied, extended and put back whole, so earlier readers stay; a second mark by
    // the same nick replaces its time.
    QMap<QString, QDateTime> readBy = m->readBy;
    readBy.insert(nick, localDateTime(m_clock.nowMs()));
    ChatMessage::Changes changes;
    changes.readBy = readBy;
    updateMessage(key, index, m->copyWith(changes));
    return true;
}

// ---- temporary messages ------------------------------------------------------

bool IRCService::setMessageExpiry(const QString &channel, const QString &msgid, qint64 durationMs)
{
    const QString key = conversationKey(channel);
    qsizetype index = -1;
    const ChatMessage *m = recordById(key, msgid, index);
    if (!m)
        return false;
    const qint64 ms = std::max<qint64>(0, durationMs);
    ChatMessage::Changes changes;
    changes.expiresAt = localDateTime(m_clock.nowMs() + ms);
    updateMessage(key, index, m->copyWith(changes));
    m_expiringIds[key].insert(msgid, m_clock.nowMs() + ms);
    // A later call can move the expiry: with 5 s set first and 60 s right after, the first shot
    // finds expiresAt still ahead and leaves the message for the second.
    m_clock.singleShot(ms, this, [this, key, msgid] { removeExpiredMessage(key, msgid); });
    return true;
}

void IRCService::startEphemeralSweep()
{
    restartTimer(m_ephemeralSweepTimer, kSweepIntervalMs, false, [this] {
        // The tick stops its own timer once the connection is gone; sessionStarted starts it
        // again.
        if (!isConnected()) {
            cancelTimer(m_ephemeralSweepTimer);
            return;
        }
        sweepExpiredMessages();
    });
}

void IRCService::sweepExpiredMessages()
{
    const qint64 now = m_clock.nowMs();
    // Only the records that were given an expiry are looked at, by the time kept beside them.
    QList<std::pair<QString, QString>> due;
    for (auto it = m_expiringIds.begin(); it != m_expiringIds.end();) {
        for (auto id = it->begin(); id != it->end();) {
            // Strictly earlier: at 10000 an entry of 9999 is due, while one of 10000 waits.
            // Messages are removed after the loop, since removeExpiredMessage changes
            // m_expiringIds too and would do so under these iterators.
            if (id.value() < now) {
                due.append({it.key(), id.key()});
                id = it->erase(id);
            } else {
                ++id;
            }
        }
        it = it->isEmpty() ? m_expiringIds.erase(it) : std::next(it);
    }
    for (const auto &[key, id] : std::as_const(due))
        removeExpiredMessage(key, id);
    if (m_expirySweepHook)
        m_expirySweepHook(now);
}

bool IRCService::removeExpiredMessage(const QString &key, const QString &msgid)
{
    qsizetype index = -1;
    const ChatMessage *m = recordById(key, msgid, index);
    // The timer and the sweep both come here, so a record already gone or given a later expiry is
    // a normal case.
    if (!m || !m->expiresAt || m->expiresAt->toMSecsSinceEpoch() > m_clock.nowMs())
        return false;
    auto it = m_channels.find(key);
    // m refers into this buffer and must not be used after the removal. The pins and the expiry
    // entry are cleared before messageRemoved goes out, so its receivers find the message gone
    // everywhere here.
    it->messages.removeAt(index);
    it->pinnedMessageIds.removeAll(msgid);
    if (auto pins = m_pinnedIdsByChannel.find(key); pins != m_pinnedIdsByChannel.end())
        pins->remove(msgid);
    m_pinnedById.remove(msgid);
    if (auto ids = m_expiringIds.find(key); ids != m_expiringIds.end())
        ids->remove(msgid);
    // dropExpiredFromBatch filters by these ids, so a batch that brings the message again loses
    // it.
    m_expiredIds.insert(msgid);
    // The list and the history drop it too, so it stays gone.
    guardedEmit("mensaje eliminado", [&] { Q_EMIT messageRemoved(key, msgid); });
    postSystemMessage(key, QStringLiteral("Mensaje temporal eliminado"));
    notifyChannelUsersChanged(key);
    return true;
}

ChatMessageList IRCService::dropExpiredFromBatch(ChatMessageList batch) const
{
    if (m_expiredIds.isEmpty())
        return batch;
    batch.removeIf([this](const ChatMessage &m) { return m.messageId && m_expiredIds.contains(*m.messageId); });
    return batch;
}

// ---- delayed sends -----------------------------------------------------------

bool IRCService::holdOwnMessage(const QString &key, const QString &target, const QString &text, const QString &replyTo)
{
    const int delay = m_messageSendDelay ? m_messageSendDelay() : 0;
    // False means that nothing was changed: no conversation opened and no copy added. Without a
    // delay function the delay is 0.
    if (delay <= 0 || key.isEmpty() || text.trimmed().isEmpty() || text.startsWith(kCtcp))
        return false;
    ensureConversation(key);
    ChatMessage copy = ownCopy(key, maskedForConversation(target, text));
    copy.isPending = true;
    // One id serves as message id and pending id, so editMessage finds the copy by either.
    copy.pendingId = copy.messageId;
    copy.delaySeconds = delay;
    if (!replyTo.isEmpty())
        copy.replyToMessageId = replyTo;
    const QString pendingId = *copy.pendingId;
    m_heldSends.insert(pendingId, HeldSend{key, target, text, replyTo});
    addOwnCopy(key, copy);
    armDelayedSend(pendingId, qint64(delay) * 1000);
    return true;
}

void IRCService::armDelayedSend(const QString &pendingId, qint64 ms)
{
    // One countdown per pending id: an edit replaces the running one, which would otherwise
    // release the message too early.
    if (auto old = m_delayedSendTimers.take(pendingId))
        old->stop();
    // Released later: the timer may be dropped inside its own timeout.
    std::shared_ptr<ClockTimer> timer(m_clock.createTimer().release(), [](ClockTimer *t) { t->deleteLater(); });
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &ClockTimer::timeout, this, [this, pendingId] { releaseHeldMessage(pendingId); });
    m_delayedSendTimers.insert(pendingId, timer);
    timer->start(ms);
}

bool IRCService::releaseHeldMessage(const QString &pendingId)
{
    // Taken out first, so a send asked for by hand is not followed by the countdown's own.
    if (auto timer = m_delayedSendTimers.take(pendingId))
        timer->stop();
    const auto held = m_heldSends.constFind(pendingId);
    if (held == m_heldSends.constEnd())
        return false;
    // Copied because the erase ends the entry, and erased before sending so that a second release
    // of this id returns false instead of sending twice.
    const HeldSend send = *held;
    m_heldSends.erase(held);
    const bool isChannel = send.key.startsWith(u'#');
    const bool canWrite = isReadyToSend() && (!isChannel || isChannelJoined(send.key));
    // onNoSuchNick reads this time to report that the user has gone when a 401 follows soon. It is
    // noted even if the text ends up in the queue.
    if (!isChannel)
        m_lastPrivateSendAt.insert(send.key, m_clock.nowMs());
    if (canWrite && sendPrivmsgChunks(send.target, send.text, send.replyTo)) {
        // With echo-message the server's echo confirms the copy; else the write does.
        if (!isCapEnabled(u"echo-message")) {
            auto it = m_channels.find(send.key);
            const qsizetype index = it == m_channels.end() ? -1 : it->messages.indexOfPendingId(pendingId);
            if (index >= 0) {
                ChatMessage::Changes changes;
                changes.isPending = false;
                updateMessage(send.key, index, it->messages[index].copyWith(changes));
                notifyChannelUsersChanged(send.key);
            }
        }
        return true;
    }
    // Not writable now: the same pending copy waits in the offline queue.
    OfflineQueuedMessage entry;
    entry.target = send.target;
    entry.text = send.text;
    if (!send.replyTo.isEmpty())
        entry.replyTo = send.replyTo;
    entry.isChannel = isChannel;
    entry.queuedAtMs = m_clock.nowMs();
    entry.pendingId = pendingId;
    // A full queue hands back the entry it dropped, and that entry's pending copy has to go with
    // it.
    if (const std::optional<OfflineQueuedMessage> dropped = m_offlineQueue.push(entry))
        dropQueuedCopy(*dropped, QStringLiteral("cola llena"));
    ircLog("📥", kTag, QStringLiteral("Envío diferido en espera de conexión: ") + send.target);
    // Connected but not in the channel: the queued text can't be written before a join, so one is
    // sent.
    if (isChannel && isReadyToSend())
        sendJoin(send.key);
    armOfflineRetry();
    return true;
}

bool IRCService::sendHeldNow(const QString &key, const QString &pendingId)
{
    auto it = m_channels.find(key);
    if (it == m_channels.end())
        return false;
    QString chosen = pendingId;
    if (chosen.isEmpty()) {
        const ConversationBuffer &buffer = it->messages;
        // Without an id the newest held message is chosen, as the search runs from the end.
        for (qsizetype i = buffer.size() - 1; i >= 0 && chosen.isEmpty(); --i) {
            const ChatMessage &m = buffer[i];
            if (m.isPending && m.pendingId && m_heldSends.contains(*m.pendingId))
                chosen = *m.pendingId;
        }
    }
    // An id held for another conversation is refused, as is one whose copy is no longer in the
    // buffer.
    if (chosen.isEmpty() || !m_heldSends.contains(chosen) || m_heldSends.value(chosen).key != key
        || it->messages.indexOfPendingId(chosen) < 0)
        return false;
    return releaseHeldMessage(chosen);
}

bool IRCService::sendPendingPrivateNow(const QString &nick, const QString &pendingId)
{
    return sendHeldNow(conversationKey(nick), pendingId);
}

bool IRCService::sendPendingChannelNow(const QString &channel, const QString &pendingId)
{
    return sendHeldNow(conversationKey(channel), pendingId);
}

// The offline queue: lines kept while the session cannot send, flushed when
// it can again; each keeps one pending local copy until it goes out.

#include "irc/OfflineQueue.h"

#include "core/Clock.h"
#include "irc/IRCService.h"
#include "irc/IrcSessionLog.h"

#include <algorithm>
#include <utility>

namespace {
constexpr QStringView kTag = u"IRCService";
}

std::optional<OfflineQueuedMessage> OfflineQueue::push(OfflineQueuedMessage entry)
{
    std::optional<OfflineQueuedMessage> dropped;
    // With 50 entries held, the 51st push takes out the oldest first, so the bound is never
    // exceeded. The caller gets that entry back because its pending copy still has to be dealt
    // with.
    if (m_entries.size() >= capacity)
        dropped = m_entries.takeFirst();
    m_entries.append(std::move(entry));
    return dropped;
}

QList<OfflineQueuedMessage> OfflineQueue::takeAll()
{
    // Leaves an empty list behind, so lines pushed while the caller works through the old ones
    // collect separately.
    return std::exchange(m_entries, {});
}

void IRCService::queueOfflineMessage(bool isChannel, const QString &text, const QString &target, bool isNotice,
                                     const QString &replyTo)
{
    if (text.trimmed().isEmpty())
        return;
    OfflineQueuedMessage entry;
    entry.target = isChannel ? normalizeChannelName(target) : target;
    entry.text = text;
    if (!replyTo.isEmpty())
        entry.replyTo = replyTo;
    entry.isChannel = isChannel;
    entry.isNotice = isNotice;
    entry.queuedAtMs = m_clock.nowMs();

    // The entry keeps a private target as given, for sending, while the conversation is looked up
    // under its key. A channel's normalised target serves as both.
    const QString key = isChannel ? entry.target : conversationKey(target);
    const bool hasConversation = m_channels.contains(key);
    ChatMessage copy;
    if (hasConversation) {
        copy = ownCopy(key, maskedForConversation(entry.target, text));
        copy.isPending = true;
        // The copy's own message id doubles as its pending id, and the entry stores the same
        // value; dropQueuedCopy finds the copy through it. This must happen before push, which
        // stores the entry by value.
        copy.pendingId = copy.messageId;
        copy.replyToMessageId = entry.replyTo;
        entry.pendingId = *copy.messageId;
    }
    // A full queue gives up its oldest line here, and that line's copy is replaced by a notice
    // before the new copy is added below.
    if (const std::optional<OfflineQueuedMessage> dropped = m_offlineQueue.push(entry))
        dropQueuedCopy(*dropped, QStringLiteral("cola llena"));
    ircLog("📥", kTag, QStringLiteral("Cola offline: ") + QString::number(m_offlineQueue.size())
                           + QStringLiteral(" mensaje(s) en espera"));
    if (hasConversation)
        addOwnCopy(key, copy);
    armOfflineRetry();
}

void IRCService::armOfflineRetry()
{
    // A running timer is left alone: restarting it for each new line would push the retry back for
    // as long as lines kept coming.
    if (m_offlineFlushTimer && m_offlineFlushTimer->isActive())
        return;
    restartTimer(m_offlineFlushTimer, OfflineQueue::retryMs, false, [this] {
        // While a reconnect restores the identification and the channels, the
        // queue waits for the restore's own flush after the re-joins.
        if (!restoreAfterReconnectPending())
            flushOfflineQueueSafe();
    });
}

bool IRCService::restoreAfterReconnectPending() const
{
    // Empty slots and timers that have stopped do not count, so one active timer is enough to hold
    // the queue back.
    return std::any_of(m_afterReconnectTimers.begin(), m_afterReconnectTimers.end(),
                       [](const std::shared_ptr<ClockTimer> &timer) { return timer && timer->isActive(); });
}

void IRCService::dropQueuedCopy(const OfflineQueuedMessage &entry, const QString &why)
{
    const QString key = entry.isChannel ? entry.target : conversationKey(entry.target);
    auto it = m_channels.find(key);
    // pendingId is empty when the conversation did not exist at queueing time; there is then no
    // copy to remove, but the notice below is still posted if the conversation exists by now.
    if (it != m_channels.end() && !entry.pendingId.isEmpty()) {
        const qsizetype index = it->messages.indexOfPendingId(entry.pendingId);
        if (index >= 0) {
            it->messages.removeAt(index);
            // Slots run by this signal could alter m_channels and leave the iterator stale, so the
            // code after it asks the map again by key.
            guardedEmit("mensaje eliminado", [&] { Q_EMIT messageRemoved(key, entry.pendingId); });
        }
    }
    // Nothing goes without a word: the conversation says which text was not sent.
    if (m_channels.contains(key))
        postSystemMessage(key, QStringLiteral("⚠️ Mensaje no enviado (") + why + QStringLiteral("): «")
                                   + maskedForConversation(entry.target, entry.text) + QStringLiteral("»"));
}

void IRCService::flushOfflineQueue()
{
    if (m_offlineQueue.isEmpty()) {
        cancelTimer(m_offlineFlushTimer);
        return;
    }
    // Returning before takeAll leaves the queue whole and in order. Expiry is therefore judged
    // only in a flush that finds the session ready.
    if (!isReadyToSend())
        return;
    const qint64 now = m_clock.nowMs();
    QList<OfflineQueuedMessage> kept;
    const QList<OfflineQueuedMessage> entries = m_offlineQueue.takeAll();
    for (const OfflineQueuedMessage &entry : entries) {
        // An entry exactly 600,000 ms old still goes out; at 600,001 it is dropped.
        if (OfflineQueue::isExpired(entry, now)) {
            ircLog("🗑️", kTag, QStringLiteral("Cola offline: mensaje obsoleto descartado (") + entry.target + u')');
            dropQueuedCopy(entry, QStringLiteral("demasiado antiguo"));
            continue;
        }
        if (entry.isChannel) {
            if (m_registry.closed().contains(entry.target.toLower())) {
                ircLog("🗑️", kTag, QStringLiteral("Cola offline: canal cerrado, mensaje descartado (") + entry.target + u')');
                dropQueuedCopy(entry, QStringLiteral("canal cerrado"));
                continue;
            }
            // Waits for the JOIN to be confirmed.
            if (!isChannelJoined(entry.target)) {
                // Kept entries retain their queuedAtMs, so waiting for a JOIN does not extend
                // their life.
                kept.append(entry);
                continue;
            }
        }
        bool sent = false;
        if (!entry.isNotice) {
            sent = sendPrivmsgChunks(entry.target, entry.text, entry.replyTo.value_or(QString()));
        } else if (isSocketOpen()) {
            // No result is taken from the notice send, so the open socket checked just before is
            // what counts as sent.
            sendNoticeChunks(entry.target, entry.text);
            sent = true;
        }
        if (!sent) {
            kept.append(entry);
            continue;
        }
        ircLog("📤", kTag, QStringLiteral("Cola offline: mensaje reenviado a ") + entry.target);
        // Reached only for a line that counts as sent; a kept one leaves its pending copy as it
        // is.
        echoOwnMessage(entry);
    }
    // Lines queued while this flush ran (a write failed and the session
    // dropped) come after the kept ones.
    for (const OfflineQueuedMessage &later : m_offlineQueue.entries())
        kept.append(later);
    // With 30 kept and 25 later lines the list holds 55, so the five at the front, the oldest, are
    // dropped with a notice.
    while (kept.size() > OfflineQueue::capacity)
        dropQueuedCopy(kept.takeFirst(), QStringLiteral("cola llena"));
    m_offlineQueue.setEntries(kept);
    if (m_offlineQueue.isEmpty())
        cancelTimer(m_offlineFlushTimer);
}

void IRCService::flushOfflineQueueSafe()
{
    // The retry timer enters through here, so an exception from the flush ends as a log line and
    // does not unwind into Qt's event loop.
    try {
        flushOfflineQueue();
    } catch (const std::exception &e) {
        ircLog("⚠️", kTag, QStringLiteral("Flush de cola offline falló: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        ircLog("⚠️", kTag, QStringLiteral("Flush de cola offline falló: excepción desconocida"));
    }
}

void IRCService::sendPrivateNotice(const QString &nick, const QString &text)
{
    const QString trimmed = nick.trimmed();
    if (trimmed.isEmpty() || text.trimmed().isEmpty())
        return;
    const QString key = conversationKey(trimmed);
    // Comes before the readiness check because queueOfflineMessage makes a pending copy only for a
    // conversation already in m_channels.
    ensureConversation(key);
    if (!isReadyToSend()) {
        queueOfflineMessage(false, text, trimmed, true);
        return;
    }
    sendNoticeChunks(trimmed, text);
    addOwnCopy(key, ownCopy(key, maskedForConversation(trimmed, text)));
}

// History batches, METADATA lines and numerics, standard replies, and the
// METADATA requests the session sends.

#include "irc/IRCService.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "irc/IrcSessionLog.h"

#include <algorithm>
#include <limits>

namespace {

constexpr QStringView kMetaTag = u"METADATA";

bool sameNick(QStringView a, QStringView b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}
// Lines asked for in one history request, and also the most nicks a private catch-up asks about.
constexpr int kHistoryPage = 50;

// The value of a METADATA line from parameter `from` on; "" counts as none.
std::optional<QString> valueFrom(const IrcMessage &m, qsizetype from)
{
    // A value may be spread over several parameters: with `from` 3, the parameters "hola" and
    // "mundo" give "hola mundo". One leading colon is dropped, and an empty result is reported as
    // none, which applyMetadataChange takes as a removal.
    if (m.params.size() <= from)
        return std::nullopt;
    QString value = m.params.mid(from).join(QLatin1Char(' '));
    if (value.startsWith(u':'))
        value.remove(0, 1);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// "msgid=…" and "timestamp=…" pass; a server id alone becomes "msgid=…";
// local ids have no meaning to the server.
std::optional<QString> historyReference(const QString &reference)
{
    // Blank and "*" give no reference, which makes requestHistoryBefore ask for the newest page. A
    // bare "abc123" becomes "msgid=abc123".
    const QString r = reference.trimmed();
    if (r.isEmpty() || r == u"*")
        return std::nullopt;
    if (r.startsWith(QStringLiteral("msgid=")) || r.startsWith(QStringLiteral("timestamp=")))
        return r;
    if (r.startsWith(QStringLiteral("msg_")))
        return std::nullopt;
    return QStringLiteral("msgid=") + r;
}

} // namespace

void IRCService::registerHistoryHandlers()
{
    // The multiline handler goes first and returns true for what it has consumed; the rest, such
    // as history batches, goes on to handleBatch.
    m_dispatcher.add(u"BATCH", [this](const IrcMessage &m) {
        if (!handleMultilineBatch(m))
            handleBatch(m.params);
    });
    m_dispatcher.add(u"CHATHISTORY", [this](const IrcMessage &m) { onHistoryTarget(m); });
    // "METADATA <target> <key> <visibility> <value>": the value starts at the fourth parameter.
    // With three parameters there is none, and the key is removed.
    m_dispatcher.add(u"METADATA", [this](const IrcMessage &m) {
        if (m.params.size() >= 3)
            applyMetadataChange(m.params[0], m.params[1], valueFrom(m, 3));
    });
    // The numerics put our nick in front, so the indices are one higher than in a METADATA line:
    // target, key and visibility, then the value at index 4. Exactly four parameters mean a key
    // without a value.
    const auto keyValue = [this](const IrcMessage &m) {
        if (m.params.size() >= 5)
            applyMetadataChange(m.params[1], m.params[2], valueFrom(m, 4));
        else if (m.params.size() == 4)
            applyMetadataChange(m.params[1], m.params[2], std::nullopt);
    };
    m_dispatcher.add(u"760", keyValue);
    m_dispatcher.add(u"761", keyValue);
    // The server has no such key, so a value we still hold for it is dropped.
    m_dispatcher.add(u"766", [this](const IrcMessage &m) {
        if (m.params.size() >= 3)
            applyMetadataChange(m.params[1], m.params[2], std::nullopt);
    });
    const auto subscribed = [](const IrcMessage &m) {
        ircLog("📡", kMetaTag, QStringLiteral("Suscripción confirmada: ") + m.params.mid(1).join(QLatin1Char(' ')));
    };
    m_dispatcher.add(u"770", subscribed);
    m_dispatcher.add(u"771", subscribed);
    m_dispatcher.add(u"772", [](const IrcMessage &) {});
    m_dispatcher.add(u"762", [](const IrcMessage &m) {
        ircLog("📡", kMetaTag, QStringLiteral("Fin de la lista (") + m.param(1) + u')');
    });
    // The server puts off a sync and may say for how many seconds. Without a readable number it is
    // 5, and the result is kept between 1 and 60: a delay of 300 waits 60 seconds, one of 0 waits
    // 1.
    m_dispatcher.add(u"774", [this](const IrcMessage &m) {
        if (m.params.size() < 2)
            return;
        const QString target = m.params[1];
        bool ok = false;
        int delay = m.param(2).toInt(&ok);
        if (!ok)
            delay = 5;
        delay = std::clamp(delay, 1, 60);
        ircLog("📡", kMetaTag, QStringLiteral("Sync diferido para ") + target + QStringLiteral(", reintentando en ")
                                   + QString::number(delay) + u's');
        // Each target keeps its own retry, so two deferred syncs both happen.
        const QString key = target.toLower();
        // A newer 774 for the same target replaces the pending retry, so one target does not sync
        // twice.
        if (auto old = m_metadataRetryTimers.take(key))
            old->stop();
        std::shared_ptr<ClockTimer> timer = m_clock.createTimer();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &ClockTimer::timeout, this, [this, target, key] {
            m_metadataRetryTimers.remove(key);
            syncMetadataWhenReady(target);
        });
        timer->start(qint64(delay) * 1000);
        m_metadataRetryTimers.insert(key, std::move(timer));
    });
    // FAIL is shared by many commands; those about METADATA are logged, and the values held stay
    // unchanged.
    m_dispatcher.add(u"FAIL", [](const IrcMessage &m) {
        if (m.params.isEmpty() || m.params[0].compare(u"METADATA", Qt::CaseInsensitive) != 0)
            return;
        const QString code = m.params.size() >= 2 ? m.params[1] : QStringLiteral("?");
        ircLog("⚠️", kMetaTag, QStringLiteral("FAIL ") + code + u' ' + (m.params.size() >= 3 ? m.params.mid(2).join(u' ') : QString()));
    });
}

// ---- history ----------------------------------------------------------------------

void IRCService::requestHistoryBefore(const QString &target, const QString &reference)
{
    // The page does not come back from this call: it arrives as a batch, which handleBatch opens
    // and finishHistoryBatch merges. Without the capability or a registered session nothing is
    // sent.
    if (!isCapEnabled(u"draft/chathistory") || !isRegistered() || target.trimmed().isEmpty())
        return;
    const std::optional<QString> ref = historyReference(reference);
    // "*" is only valid with LATEST: without a reference the newest page is asked for.
    if (ref)
        sendRaw(QStringLiteral("CHATHISTORY BEFORE ") + target + u' ' + *ref + u' ' + QString::number(kHistoryPage),
                Priority::Background);
    else
        sendRaw(QStringLiteral("CHATHISTORY LATEST ") + target + QStringLiteral(" * ") + QString::number(kHistoryPage),
                Priority::Background);
}

void IRCService::requestCatchUpHistory(const QString &channel)
{
    // remove() comes first, so the channel's mark is used up even when the other conditions fail:
    // one mark allows one attempt.
    if (!m_historyCatchUp.remove(channel) || !isCapEnabled(u"draft/chathistory") || !isRegistered())
        return;
    // Without a line known from the server there is no point to catch up from, and nothing is
    // asked.
    const QDateTime newest = m_newestServerLine.value(channel);
    if (!newest.isValid())
        return;
    // Asks for the newest page after that time, written in UTC with milliseconds. If more than 50
    // lines were missed, the newest 50 are the ones requested.
    sendRaw(QStringLiteral("CHATHISTORY LATEST ") + channel + QStringLiteral(" timestamp=")
                + newest.toUTC().toString(Qt::ISODateWithMs) + u' ' + QString::number(kHistoryPage),
            Priority::Background);
}

void IRCService::requestPrivateCatchUp()
{
    // Cleared before the checks, so after an early return onHistoryTarget finds no valid start
    // time and ignores TARGETS lines.
    m_privateCatchUpAsked.clear();
    m_privateCatchUpFrom = QDateTime();
    if (!isCapEnabled(u"draft/chathistory") || !isRegistered() || !m_newestLineAt.isValid())
        return;
    // Kept as a copy: the requests sent later for each nick must start from the same moment, even
    // if newer lines have arrived by then.
    m_privateCatchUpFrom = m_newestLineAt;
    const QString from = m_privateCatchUpFrom.toUTC().toString(Qt::ISODateWithMs);
    const QString now = localDateTime(m_clock.nowMs()).toUTC().toString(Qt::ISODateWithMs);
    // Channels are caught up as they are joined again; this asks who spoke to us privately.
    sendRaw(QStringLiteral("CHATHISTORY TARGETS timestamp=") + from + QStringLiteral(" timestamp=") + now + u' '
                + QString::number(kHistoryPage),
            Priority::Background);
}

// Handles one name from the answer to requestPrivateCatchUp and asks for that nick's missed
// messages.
void IRCService::onHistoryTarget(const IrcMessage &m)
{
    // "CHATHISTORY TARGETS <target> <timestamp>" inside the targets batch.
    if (m.params.size() < 2 || m.params[0] != u"TARGETS" || !m_privateCatchUpFrom.isValid() || isReplayedLine())
        return;
    const QString target = m.params[1].trimmed();
    const QString key = target.toLower();
    // Leaves out channels, ourselves and nicks already asked about, and stops after 50 nicks so
    // that a long answer does not cause a flood of requests.
    if (target.isEmpty() || isChannelName(target) || sameNick(target, m_currentNick)
        || m_privateCatchUpAsked.contains(key) || m_privateCatchUpAsked.size() >= kHistoryPage)
        return;
    // Only what an ordinary private message from the nick would show; never
    // the nick service's conversation, whose history is purged on purpose.
    if (key == u"statserv" || key == u"global" || key == u"nickserv" || key == m_config.nickServiceNick.toLower()
        || isIgnored(target)
        || (m_ignoreAllPrivate && !isRobotSender(target, QString())))
        return;
    // Noted before the request, so a nick listed twice, even in another letter case, is asked
    // about once.
    m_privateCatchUpAsked.insert(key);
    sendRaw(QStringLiteral("CHATHISTORY LATEST ") + target + QStringLiteral(" timestamp=")
                + m_privateCatchUpFrom.toUTC().toString(Qt::ISODateWithMs) + u' ' + QString::number(kHistoryPage),
            Priority::Background);
}

// Opens and closes the history batch. One is collected at a time: opening another takes over the
// id and target and starts with an empty list.
void IRCService::handleBatch(const QStringList &params)
{
    if (params.isEmpty() || params[0].size() < 2)
        return;
    const QString reference = params[0];
    const QString id = reference.mid(1);
    if (!reference.startsWith(u'+')) {
        // The end of a batch with another id leaves the one being collected open.
        if (m_historyBatchCollecting && id == m_historyBatchId)
            finishHistoryBatch();
        return;
    }
    const QString type = params.value(1);
    if (params.size() >= 3 && (type == u"chathistory" || type == u"draft/chathistory-target")) {
        m_historyBatchId = id;
        m_historyBatchTarget = params[2];
        m_historyBatchCollecting = true;
        m_deferredBatchMessages.clear();
        return;
    }
    // A metadata batch needs no collecting: its lines go through the table and change the values
    // one by one.
    if (type == u"metadata")
        ircLog("📡", kMetaTag, QStringLiteral("Batch abierto: ") + id + QStringLiteral(" (target=")
                                   + (params.size() >= 3 ? params[2] : QStringLiteral("?")) + u')');
}

// ---- multiline batches ---------------------------------------------------------------

namespace {

// A pasted text larger than this is no longer collected: what came so far is shown.
constexpr int kMultilineMaxLines = 200;
// Compared with QString sizes, so the 65536 are counted in UTF-16 units of the text, not in bytes
// on the wire.
constexpr qsizetype kMultilineMaxBytes = 64 * 1024;
// Limits the batches a server can hold open at the same time, and with it the memory that their
// lines take.
constexpr qsizetype kMultilineMaxOpen = 16;

} // namespace

// Collects the parts of a long message and dispatches them as one when the batch closes. False
// means that the line is not about a multiline batch known here, and handleBatch gets it.
bool IRCService::handleMultilineBatch(const IrcMessage &m)
{
    if (m.params.isEmpty() || m.params[0].size() < 2)
        return false;
    const QString reference = m.params[0];
    const QString id = reference.mid(1);
    if (reference.startsWith(u'+')) {
        // The target must be there, because it becomes the first parameter of the joined message.
        if (m.params.value(1) != u"draft/multiline" || m.params.size() < 3)
            return false;
        // The opening is consumed but not stored. Its lines then find no batch in
        // collectMultilineLine and are dispatched one by one as ordinary messages.
        if (m_multilineBatches.size() >= kMultilineMaxOpen)
            return true;
        MultilineBatch batch;
        batch.opening = m;
        m_multilineBatches.insert(id, batch);
        return true;
    }
    if (!reference.startsWith(u'-'))
        return false;
    auto it = m_multilineBatches.find(id);
    if (it == m_multilineBatches.end())
        return false;
    // Taken out of the table before the dispatch below, so handlers that change or clear the open
    // batches do not touch the one in use here.
    const MultilineBatch batch = std::move(*it);
    m_multilineBatches.erase(it);
    if (batch.lines.isEmpty())
        return true;

    // One message with the batch's tags (msgid, time, an outer batch) and the first line's others.
    IrcMessage joined;
    // Servers may put the sender on the opening line or on the lines inside; the opening wins.
    joined.source = batch.opening.source.isEmpty() ? batch.lines.first().source : batch.opening.source;
    joined.verb = batch.lines.first().verb;
    joined.tags = batch.opening.tags;
    // A tag already on the opening is not overwritten. The inner batch tag is dropped because it
    // names this batch, while the opening's own names the outer one.
    for (const auto &[key, value] : batch.lines.first().tags) {
        if (key != u"batch" && key != u"draft/multiline-concat" && !joined.hasTag(key))
            joined.tags.append({key, value});
    }
    QString text;
    // Lines are joined with a line break unless the concat tag says that they continue the
    // previous one: "ho", "la" with the tag, and "adiós" give "hola\nadiós".
    for (qsizetype i = 0; i < batch.lines.size(); ++i) {
        const IrcMessage &line = batch.lines[i];
        if (i > 0 && !line.hasTag(u"draft/multiline-concat"))
            text += u'\n';
        text += line.params.size() >= 2 ? line.params.last() : QString();
    }
    joined.params = {batch.opening.params[2], text};
    // The raw line is held as a view, so this string must outlive the dispatch; the earlier view
    // is restored before it goes away.
    const QString wire = serializeIrcLine(joined);
    const QStringView previous = std::exchange(m_currentRawLine, QStringView(wire));
    const IrcMessage *previousMessage = std::exchange(m_currentMessage, &joined);
    // A multiline message inside a history batch is as replayed as the batch.
    const bool previousReplayed = std::exchange(m_currentLineReplayed, replayBatchLine(joined));
    // Goes straight to the table and not through handleLine, since the joined text may contain
    // line breaks and the message has already been parsed.
    m_dispatcher.dispatch(joined);
    m_currentLineReplayed = previousReplayed;
    m_currentMessage = previousMessage;
    m_currentRawLine = previous;
    return true;
}

// True means that the line must not be dispatched now: it was either stored or dropped for being
// over a limit.
bool IRCService::collectMultilineLine(const IrcMessage &message)
{
    if (m_multilineBatches.isEmpty() || (message.verb != u"PRIVMSG" && message.verb != u"NOTICE"))
        return false;
    auto it = m_multilineBatches.find(message.tag(u"batch"));
    if (it == m_multilineBatches.end())
        return false;
    const qsizetype size = message.params.value(1).size();
    // The line that would pass a limit is left out whole. With 200 lines stored, the next one is
    // dropped.
    if (it->lines.size() >= kMultilineMaxLines || it->bytes + size > kMultilineMaxBytes) {
        // The flag keeps the log to one warning per batch.
        if (!it->truncated)
            ircLog("⚠️", u"IRCService", QStringLiteral("Mensaje de varias líneas demasiado largo: se recorta"));
        it->truncated = true;
        return true;
    }
    it->bytes += size;
    it->lines.append(message);
    return true;
}

bool IRCService::belongsToHistoryBatch(const IrcMessage &message) const
{
    // Only the batch's own lines wait for its end; live lines go on at once and
    // the merge sorts the conversation by time when the batch closes.
    return m_historyBatchCollecting && !m_historyBatchId.isEmpty() && message.tag(u"batch") == m_historyBatchId;
}

// Forgets open batches and collected lines without merging or announcing them.
void IRCService::resetHistoryBatch()
{
    m_multilineBatches.clear();
    m_openBatches.clear();
    m_historyBatchCollecting = false;
    m_historyBatchId.clear();
    m_historyBatchTarget.clear();
    m_deferredBatchMessages.clear();
}

// Turns the collected lines into one ordered list without repeats, merges it into the conversation
// if there is one, and announces it.
void IRCService::finishHistoryBatch()
{
    // The collecting state is cleared before the work below, so code that runs from here,
    // listeners included, finds no batch open.
    m_historyBatchCollecting = false;
    const QString target = std::exchange(m_historyBatchTarget, QString());
    m_historyBatchId.clear();
    ChatMessageList collected = dropExpiredFromBatch(std::exchange(m_deferredBatchMessages, {}));
    if (target.trimmed().isEmpty())
        return;

    // The stable sort keeps lines with equal times in the order they arrived.
    std::stable_sort(collected.begin(), collected.end(), compareByTimestampAscending);
    // One record per id: the latest in time, at the place where the id first appeared.
    ChatMessageList unique;
    QHash<QString, qsizetype> slot;
    for (const ChatMessage &m : std::as_const(collected)) {
        // Without an id there is nothing to compare, so such records are all kept.
        if (!m.messageId || m.messageId->isEmpty()) {
            unique.append(m);
            continue;
        }
        auto found = slot.constFind(*m.messageId);
        if (found == slot.constEnd()) {
            slot.insert(*m.messageId, unique.size());
            unique.append(m);
        } else {
            // Replacing in place can break the order: with A at 10:00, B at 10:01 and A again at
            // 10:05, the later A lands ahead of B. The sort after the loop puts it right.
            unique[*found] = m;
        }
    }
    std::stable_sort(unique.begin(), unique.end(), compareByTimestampAscending);

    const QString key = conversationKey(target);
    auto it = m_channels.find(key);
    if (it != m_channels.end() && !unique.isEmpty()) {
        ChatMessageList fresh;
        for (const ChatMessage &m : std::as_const(unique)) {
            // A message the conversation already holds keeps its present record; the copy from the
            // history is not merged over it.
            if (!m.messageId || !it->messages.containsId(*m.messageId))
                fresh.append(m);
        }
        if (!fresh.isEmpty()) {
            // Old lines may belong between existing ones, so the list is sorted as a whole and
            // rebuilt, not just extended.
            ChatMessageList merged = it->messages.toList();
            merged += fresh;
            std::stable_sort(merged.begin(), merged.end(), compareByTimestampAscending);
            it->messages.clear();
            for (const ChatMessage &m : std::as_const(merged))
                it->messages.append(m, std::numeric_limits<qsizetype>::max());
        }
    }
    // Pins are loaded first and applied afterwards, so the records that have just been merged get
    // them too.
    loadPinnedFromHistory(key);
    reapplyPins(key);
    // Sent even when the list is empty or the conversation is unknown, so a listener learns that
    // the batch has ended. It carries the whole batch, not just the new records.
    guardedEmit("lote de historial", [&] { Q_EMIT historyBatchReceived(key, unique); });
}

void IRCService::loadPinnedFromHistory(const QString &key)
{
    if (!m_historyHooks || key.isEmpty() || m_pinsLoaded.contains(key) || currentHost().isEmpty())
        return;
    // Marked before the search so that each conversation is read once. A failed search removes the
    // mark, and the next history batch tries again.
    m_pinsLoaded.insert(key);
    QList<ChatMessage> records;
    try {
        records = m_historyHooks->searchConversation(currentHost(), key, 500);
    } catch (const std::exception &e) {
        m_pinsLoaded.remove(key);
        ircLog("⚠️", u"IRC", QStringLiteral("No se pudieron leer los fijados del historial: ") + QString::fromUtf8(e.what()));
        return;
    } catch (...) {
        m_pinsLoaded.remove(key);
        ircLog("⚠️", u"IRC", QStringLiteral("No se pudieron leer los fijados del historial: error desconocido"));
        return;
    }
    adoptPinnedFromHistory(key, records);
}

// Failures are logged and go no further: the caller is not told that the pin was not stored.
void IRCService::savePinnedToHistory(const ChatMessage &record)
{
    if (!m_historyHooks || currentHost().isEmpty())
        return;
    try {
        m_historyHooks->saveMessage(currentHost(), record);
    } catch (const std::exception &e) {
        ircLog("⚠️", u"IRC", QStringLiteral("No se pudo guardar el fijado en el historial: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        ircLog("⚠️", u"IRC", QStringLiteral("No se pudo guardar el fijado en el historial: error desconocido"));
    }
}

void IRCService::adoptPinnedFromHistory(const QString &key, const QList<ChatMessage> &pinned)
{
    QSet<QString> ids;
    for (const ChatMessage &m : pinned) {
        // Pins are found by message id, so a pinned record without one cannot be used.
        if (!m.isPinned || !m.messageId || m.messageId->isEmpty())
            continue;
        m_pinnedById.insert(*m.messageId, m);
        ids.insert(*m.messageId);
    }
    if (ids.isEmpty())
        return;
    // Added to the pins the channel already has, which stay in place.
    m_pinnedIdsByChannel[key].unite(ids);
    reapplyPins(key);
}

// ---- metadata -----------------------------------------------------------------------

void IRCService::applyMetadataChange(const QString &target, const QString &key, const std::optional<QString> &value)
{
    if (target.isEmpty() || key.isEmpty())
        return;
    const QString lower = target.toLower();
    // An absent value removes the key, and a target left without keys loses its entry. Removing a
    // key we did not hold ends without a signal.
    if (!value) {
        auto it = m_metadata.find(lower);
        const bool removed = it != m_metadata.end() && it->remove(key) > 0;
        if (it != m_metadata.end() && it->isEmpty())
            m_metadata.erase(it);
        if (!removed)
            return;
    } else {
        QHash<QString, QString> &map = m_metadata[lower];
        auto existing = map.constFind(key);
        // Servers may repeat a value, for instance after a sync; an equal one is not announced
        // again.
        if (existing != map.constEnd() && *existing == *value)
            return;
        map.insert(key, *value);
    }
    // Values are stored under the lower-case target, but listeners get the name as it arrived and
    // must fold it themselves, as MetadataNotifier does.
    guardedEmit("metadata", [&] { Q_EMIT metadataChanged(target, key, value); });
}

void IRCService::requestMetadata(const QString &target, const QStringList &keys)
{
    if (!supportsMetadata() || !isRegistered() || keys.isEmpty())
        return;
    sendRaw(QStringLiteral("METADATA ") + target + QStringLiteral(" GET ") + keys.join(u' '), Priority::Background);
}

void IRCService::setMetadata(const QString &target, const QString &key, const std::optional<QString> &value)
{
    if (!supportsMetadata() || !isRegistered())
        return;
    // No value and an empty one lead to the same request, a SET without a value, which asks the
    // server to remove the key.
    QString text = value.value_or(QString());
    // A line break would end the IRC line early. The pair is replaced first, so "a\r\nb" becomes
    // "a b" with one space, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    if (text.isEmpty())
        sendRaw(QStringLiteral("METADATA ") + target + QStringLiteral(" SET ") + key);
    else
        sendRaw(QStringLiteral("METADATA ") + target + QStringLiteral(" SET ") + key + QStringLiteral(" :") + text);
}

void IRCService::requestMetadataList(const QString &target)
{
    if (!supportsMetadata() || !isRegistered())
        return;
    sendRaw(QStringLiteral("METADATA ") + target + QStringLiteral(" LIST"), Priority::Background);
}

void IRCService::syncMetadataWhenReady(const QString &target)
{
    // Checked again because the 774 retry calls this up to a minute later, when the connection may
    // be gone.
    if (!isConnected() || !isRegistered() || !supportsMetadata())
        return;
    sendRaw(QStringLiteral("METADATA ") + target + QStringLiteral(" SYNC"), Priority::Background);
}

// ---- MetadataNotifier ---------------------------------------------------------------

MetadataNotifier::MetadataNotifier(IRCService &service)
    : StateNotifier<MetadataMap>(service.metadata())
{
    // The state starts as the service's current metadata and then follows its signal. The
    // connection is kept because the listener captures this object and must be cut in the
    // destructor.
    m_connection = service.addListener(&IRCService::metadataChanged, &service,
                                       [this](const QString &target, const QString &key, const std::optional<QString> &value) {
                                           onMetadataChanged(target, key, value);
                                       });
}

MetadataNotifier::~MetadataNotifier()
{
    QObject::disconnect(m_connection);
}

void MetadataNotifier::onMetadataChanged(const QString &target, const QString &key, const std::optional<QString> &value)
{
    // Works on a copy and hands it over whole with setState, so listeners do not see a half-made
    // change.
    MetadataMap next = state();
    const QString lower = target.toLower();
    QHash<QString, QString> inner = next.value(lower);
    if (value) {
        inner.insert(key, *value);
        next.insert(lower, inner);
    } else {
        inner.remove(key);
        // Follows applyMetadataChange: a target without keys has no entry, which keeps this map
        // equal to the service's.
        if (inner.isEmpty())
            next.remove(lower);
        else
            next.insert(lower, inner);
    }
    setState(std::move(next));
}

MetadataNotifier &metadataNotifierProvider(AppContainer &container)
{
    // The service is looked up inside the factory, so it is asked for when the notifier is
    // created.
    return container.provide<MetadataNotifier>("metadataNotifier", [&container] {
        return std::make_unique<MetadataNotifier>(ircServiceProvider(container));
    });
}

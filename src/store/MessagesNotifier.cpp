/*
 * Holds the app-wide list of chat lines, fed by the IRC service's signals, and keeps a copy of it
 * in one file. Arriving lines replace a matching record or go at the end, older batches go in
 * front, and two position indexes spare most full scans. Code that reorders or replaces the list
 * otherwise must invalidate both indexes, which are then rebuilt on next use. Changes are gathered
 * by a timer into one save, written on a single writer thread. Direct reads and writes of the file
 * first wait for that thread, because both sides use the file and the digest of its last content.
 */
#include "store/MessagesNotifier.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "store/ChatHistory.h"
#include "store/ConversationNotifiers.h"

#include "store/RecordFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>

namespace {

constexpr QStringView kTag = u"MessagesNotifier";
const QString kPreferenceKey = QStringLiteral("all_messages_history");

// Both ends of the frame are required, so ordinary text that merely begins with GIFT is kept.
bool isGiftLine(const QString &text)
{
    return text.startsWith(QStringLiteral("\u0001GIFT ")) && text.endsWith(u'\u0001');
}

// The host the session files its messages under (see the dispatcher's save).
QString sessionHost(const IRCService &service)
{
    return service.currentHost().isEmpty() ? QStringLiteral("unknown") : service.currentHost();
}

bool isNickServiceName(const QString &name)
{
    const QString l = name.toLower();
    return l == u"nick" || l == u"nickserv";
}

// Takes the list by value: a caller that moves it in avoids copying the records, and one that
// passes an lvalue keeps its own list intact.
SharedChatMessages shareAll(QList<ChatMessage> records)
{
    SharedChatMessages out;
    out.reserve(records.size());
    for (ChatMessage &m : records)
        out.append(shareRecord(std::move(m)));
    return out;
}

} // namespace

// Positions restart at 0 and records go in by list order. The binary searches in sweep and
// indexesOf need the positions of each key in ascending order.
void ConversationIndex::rebuild(const SharedChatMessages &messages)
{
    m_keys.clear();
    m_start = m_end = 0;
    m_entries = 0;
    for (const ChatMessagePtr &m : messages)
        append(*m);
    m_valid = true;
}

// Only the start moves; positions before it stay in the table until they outnumber the live
// records. With 1000 live records the sweep waits until more than 2064 entries are held, which
// spreads its cost over many trims.
void ConversationIndex::dropFront(qsizetype count)
{
    m_start += count;
    if (m_entries > 2 * (m_end - m_start) + 64)
        sweep();
}

// Cuts the positions before m_start from each key and counts what remains. With m_start at 500,
// the positions 480, 499 and 510 become just 510. A key left with none is erased, and erase
// already gives the next iterator, so the loop advances by hand.
void ConversationIndex::sweep()
{
    m_entries = 0;
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        QList<qint64> &positions = *it;
        const auto live = std::lower_bound(positions.cbegin(), positions.cend(), m_start);
        positions.remove(0, live - positions.cbegin());
        if (positions.isEmpty()) {
            it = m_keys.erase(it);
            continue;
        }
        m_entries += positions.size();
        ++it;
    }
}

// Turns lasting positions into indexes of the present list. With m_start at 500, the positions
// 480, 510 and 530 give 10 and 30, and 480 is skipped as trimmed. The result holds only until the
// list next changes.
QList<qsizetype> ConversationIndex::indexesOf(const QString &key) const
{
    QList<qsizetype> out;
    const auto found = m_keys.constFind(keyOf(key));
    if (found == m_keys.cend())
        return out;
    const QList<qint64> &positions = *found;
    auto it = std::lower_bound(positions.cbegin(), positions.cend(), m_start);
    out.reserve(positions.cend() - it);
    for (; it != positions.cend(); ++it)
        out.append(qsizetype(*it - m_start));
    return out;
}

// Gives the records of one conversation in list order, sharing them with the list. The index is
// rebuilt here when invalid, since stale indexes would pick wrong records or run past the end.
SharedChatMessages MessagesNotifier::conversation(const QString &key) const
{
    if (!m_conversations.isValid())
        m_conversations.rebuild(m_messages);
    SharedChatMessages out;
    const QList<qsizetype> at = m_conversations.indexesOf(key);
    out.reserve(at.size());
    for (qsizetype i : at)
        out.append(m_messages.at(i));
    return out;
}

MessagesNotifier::MessagesNotifier(IRCService &service, Preferences &preferences, ChatHistory &history,
                                   ChatHistoryEnabledNotifier &enabled, HistoryRequestsNotifier &requests, Clock &clock,
                                   QString listPath)
    : m_service(&service)
    , m_preferences(preferences)
    , m_history(history)
    , m_enabled(enabled)
    , m_requests(requests)
    , m_clock(clock)
    , m_listPath(std::move(listPath))
{
    // A null path asks for a default next to the history folder: for a history folder
    // /data/history the list goes in /data. A path that is empty but not null is left as given.
    if (m_listPath.isNull() && !m_history.store().directory().isEmpty())
        m_listPath = QFileInfo(m_history.store().directory()).absolutePath() + u'/' + listFileName;
    // One writer thread: saves land in the order they were made.
    m_writer.setMaxThreadCount(1);
    // The connections are kept so that the destructor can cut them before it starts tearing down.
    m_connections << service.addListener(&IRCService::messageReceived, this,
                                         [this](const ChatMessage &m) { addMessage(m); });
    m_connections << service.addListener(&IRCService::conversationRenamed, this,
                                         [this](const QString &from, const QString &to) { renameConversation(from, to); });
    m_connections << service.addListener(&IRCService::messageRemoved, this,
                                         [this](const QString &channel, const QString &id) { removeMessage(channel, id); });
    m_connections << service.addListener(&IRCService::historyBatchReceived, this,
                                         [this](const QString &target, const ChatMessageList &batch) {
                                             addHistoryBatch(target, batch);
                                         });
    // History is asked again after a reconnect.
    m_connections << QObject::connect(&service, &IRCService::connected, this, [this] {
        m_requestsInFlight.clear();
        m_historyExhausted.clear();
    });
    m_lastEnabled = m_enabled.state();
    m_connections << QObject::connect(&m_enabled, &NotifierBase::changed, this, [this] {
        // Only the change from off to on reloads; other signals of this notifier leave the list
        // alone.
        const bool now = m_enabled.state();
        if (now && !m_lastEnabled)
            loadHistory();
        m_lastEnabled = now;
    });
    // What waited for the privacy rule is saved once it is known (or not at all).
    m_connections << QObject::connect(&m_history, &ChatHistory::writesReleased, this, [this] {
        if (m_enabled.state() && m_history.writingAllowed() && !m_messages.isEmpty())
            scheduleSave();
    });
    m_connections << QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                                      &MessagesNotifier::flushPendingSave);
    // The first load waits for the preference store.
    QPointer<MessagesNotifier> self(this);
    // Parameters live in the coroutine frame, whereas captures would be gone after the first wait.
    // The pointer is checked because the notifier may be destroyed before the preferences are
    // ready.
    [](QPointer<MessagesNotifier> self, Preferences &prefs) -> QCoro::Task<> {
        co_await prefs.ensureLoaded();
        if (self)
            self->loadHistory();
    }(self, m_preferences);
}

// The order matters: first no more signals come in, then a waiting save is queued, then the queue
// is drained. The queued jobs use this object's path and digest, so it must not go away before
// they end.
MessagesNotifier::~MessagesNotifier()
{
    for (const auto &c : std::as_const(m_connections))
        QObject::disconnect(c);
    flushPendingSave();
    waitForWrites();
}

// Blocks the calling thread until the queued saves are done, however long the disk takes.
void MessagesNotifier::waitForWrites()
{
    m_writer.waitForDone();
}

void MessagesNotifier::setMessages(QList<ChatMessage> messages)
{
    setMessages(shareAll(std::move(messages)));
}

void MessagesNotifier::setMessages(SharedChatMessages messages)
{
    m_messages = std::move(messages);
    m_index.invalidate();
    m_conversations.invalidate();
    Q_EMIT changed();
    scheduleSave();
}

// Each change restarts the timer, but never past saveMaxWaitMs after the first unsaved change, so
// a steady stream of lines cannot put the save off forever. With a delay of D and a maximum of M,
// a change arriving M - D/2 after the first waits only D/2, and one arriving after M waits 0. The
// monotonic clock keeps changes of the system time out of this.
void MessagesNotifier::scheduleSave()
{
    const qint64 now = m_clock.monotonicMs();
    if (!m_firstUnsavedAt)
        m_firstUnsavedAt = now;
    const qint64 delay = std::max<qint64>(0, std::min(saveDelayMs, saveMaxWaitMs - (now - *m_firstUnsavedAt)));
    if (!m_saveTimer) {
        m_saveTimer = m_clock.createTimer(this);
        m_saveTimer->setSingleShot(true);
        connect(m_saveTimer.get(), &ClockTimer::timeout, this, [this] {
            m_firstUnsavedAt.reset();
            save();
        });
    }
    m_saveTimer->start(delay);
}

bool MessagesNotifier::hasPendingSave() const
{
    return m_saveTimer && m_saveTimer->isActive();
}

// Does nothing unless the timer is running. The save is only queued here; a caller that needs it
// on disk must also call waitForWrites.
void MessagesNotifier::flushPendingSave()
{
    if (!hasPendingSave())
        return;
    m_saveTimer->stop();
    m_firstUnsavedAt.reset();
    save();
}

// Channel case is ignored, nick case is not, and spaces around the text do not count. The division
// drops the fraction, so a gap of 4999 ms gives 4 and matches, while 5000 ms gives 5 and does not.
bool MessagesNotifier::isPendingEchoOf(const ChatMessage &existing, const ChatMessage &record)
{
    if (!existing.isPending)
        return false;
    if (existing.channel.compare(record.channel, Qt::CaseInsensitive) != 0 || existing.nick != record.nick)
        return false;
    if (existing.message.trimmed() != record.message.trimmed())
        return false;
    const qint64 apart = std::abs(existing.timestamp.msecsTo(record.timestamp)) / 1000;
    return apart < 5;
}

// Looks for a record to replace in three steps: same pending id, then a waiting line that this one
// echoes, then same message id. Each step runs only if the earlier ones found nothing. A
// replacement keeps its place in the list; only a line with no match is appended and announced by
// messageAppended.
void MessagesNotifier::addMessage(const ChatMessage &record)
{
    if (isGiftLine(record.message))
        return;
    if (!m_index.isValid())
        m_index.rebuild(SharedRecordView(m_messages));
    // The index says whether a scan can find anything: most lines are new,
    // and walking 2000 records for each of them was most of a busy second.
    qsizetype match = -1;
    if (record.pendingId && m_index.anyPendingId()) {
        for (qsizetype i = 0; i < m_messages.size() && match < 0; ++i) {
            if (m_messages[i]->pendingId == record.pendingId)
                match = i;
        }
    }
    if (match < 0 && !record.isPending && m_index.anyPending()) {
        for (qsizetype i = 0; i < m_messages.size() && match < 0; ++i) {
            if (isPendingEchoOf(*m_messages[i], record))
                match = i;
        }
    }
    // The index may say yes for an id whose record was since replaced, so the scan confirms it.
    // Finding nothing is a normal outcome and leads to an append.
    if (match < 0 && m_index.mayContain(record.messageId)) {
        // Newest first: a duplicate is almost always recent.
        for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
            if (m_messages[i]->messageId == record.messageId) {
                match = i;
                break;
            }
        }
    }
    // The session's own record: the list holds it, never a copy.
    ChatMessagePtr shared = shareRecord(record);
    // In place: a copy of the list per line made every busy second copy
    // thousands of records.
    if (match >= 0) {
        // Must come before the swap below, as it needs the old record to take its pending state
        // out of the counts.
        m_index.replaceAt(match, *m_messages[match], *shared);
        // The position stays the same, so the conversation index goes stale only if the record
        // moves to another channel.
        if (ConversationIndex::keyOf(m_messages[match]->channel) != ConversationIndex::keyOf(shared->channel))
            m_conversations.invalidate();
        m_messages[match] = std::move(shared);
        Q_EMIT changed();
        scheduleSave();
        return;
    }
    // The rebuild has to happen before the line joins m_messages, or the line would be indexed
    // twice: once by the rebuild and once by the append.
    if (!m_conversations.isValid())
        m_conversations.rebuild(m_messages);
    m_index.append(*shared);
    m_conversations.append(*shared);
    m_messages.append(shared);
    // Going over the limit cuts the list down to trimmedMessages in one go, so the front is not
    // shifted again for each further line.
    if (m_messages.size() > maxMessages) {
        const qsizetype gone = m_messages.size() - trimmedMessages;
        // The records must still be in the list here, because dropFront reads each one to adjust
        // the pending counts.
        for (qsizetype i = 0; i < gone; ++i)
            m_index.dropFront(*m_messages[i]);
        m_conversations.dropFront(gone);
        m_messages.remove(0, gone);
    }
    Q_EMIT changed();
    scheduleSave();
    Q_EMIT messageAppended(*shared);
}

// Applies to private conversations only; if either name begins with # nothing happens. Stored
// records are const and may be shared with others, so each match is copied, changed and put back
// under a new pointer. Without a match nothing is signalled or saved.
void MessagesNotifier::renameConversation(const QString &oldKey, const QString &newKey)
{
    if (oldKey.startsWith(u'#') || newKey.startsWith(u'#'))
        return;
    SharedChatMessages next = m_messages;
    bool touched = false;
    for (ChatMessagePtr &m : next) {
        if (m->channel.compare(oldKey, Qt::CaseInsensitive) == 0) {
            ChatMessage moved = *m;
            moved.channel = newKey;
            m = std::make_shared<const ChatMessage>(std::move(moved));
            touched = true;
        }
    }
    if (touched) {
        m_messages = std::move(next);
        m_index.invalidate();
        m_conversations.invalidate();
        Q_EMIT changed();
        scheduleSave();
    }
}

void MessagesNotifier::removeMessage(const QString &channel, const QString &id)
{
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_messages[i]->messageId && *m_messages[i]->messageId == id) {
            // Holds the record past its removal, since its channel is needed below to find the
            // history file.
            const ChatMessagePtr gone = m_messages[i];
            m_messages.removeAt(i);
            m_index.invalidate();
            m_conversations.invalidate();
            Q_EMIT changed();
            scheduleSave();
            // Gone from the history file too, so it does not come back at the next start.
            if (m_service)
                m_history.removeMessage(sessionHost(*m_service), gone->channel.isEmpty() ? channel : gone->channel, id);
            return;
        }
    }
    // The line may have been trimmed from memory or never loaded, so the history file is asked
    // even when the list does not hold it.
    if (m_service)
        m_history.removeMessage(sessionHost(*m_service), channel, id);
}

// Ends the open request for this target and puts the unknown records, sorted by time, in front of
// the list. Records without an id cannot be compared and count as new. No save is scheduled here;
// the next one takes the list as it then stands.
void MessagesNotifier::addHistoryBatch(const QString &target, const QList<ChatMessage> &batch)
{
    const QString key = target.toLower();
    m_requestsInFlight.remove(key);
    m_requestTimers.remove(key);
    m_requests.remove(key);
    QSet<QString> ids;
    for (const ChatMessagePtr &m : std::as_const(m_messages)) {
        if (m->messageId)
            ids.insert(*m->messageId);
    }
    QList<ChatMessage> fresh;
    for (const ChatMessage &m : batch) {
        if (!m.messageId || !ids.contains(*m.messageId))
            fresh.append(m);
    }
    std::stable_sort(fresh.begin(), fresh.end(), compareByTimestampAscending);
    // An empty batch, or one with nothing but known ids, means there is nothing older to get, so
    // the target is not asked again until a reconnect.
    if (fresh.isEmpty()) {
        m_historyExhausted.insert(key);
        return;
    }
    SharedChatMessages joined = shareAll(std::move(fresh));
    joined += m_messages;
    m_messages = std::move(joined);
    m_index.invalidate();
    m_conversations.invalidate();
    Q_EMIT changed();
}

// Asks the server for lines before the oldest one held for the target. It does nothing without the
// capability, while a request for the target is open, or once its history is exhausted.
void MessagesNotifier::requestOlderHistory(const QString &target)
{
    if (!m_service || !m_service->isCapEnabled(u"draft/chathistory"))
        return;
    const QString key = target.toLower();
    if (m_requestsInFlight.contains(key) || m_historyExhausted.contains(key))
        return;
    // The whole list is compared by time: it is not ordered by time as a whole, so the first
    // record of the target need not be its oldest.
    const ChatMessage *oldest = nullptr;
    for (const ChatMessage &m : state()) {
        if (m.channel.compare(target, Qt::CaseInsensitive) == 0 && (!oldest || m.timestamp < oldest->timestamp))
            oldest = &m;
    }
    // Without a record that has an id there is no point to ask from, and the target is marked
    // exhausted.
    if (!oldest || !oldest->messageId) {
        m_historyExhausted.insert(key);
        return;
    }
    // A local id means nothing to the server: the record's time names the same point.
    const QString reference = oldest->messageId->startsWith(QStringLiteral("msg_"))
        ? QStringLiteral("timestamp=") + oldest->timestamp.toUTC().toString(Qt::ISODateWithMs)
        : QStringLiteral("msgid=") + *oldest->messageId;
    m_requestsInFlight.insert(key);
    m_requests.add(key);
    std::shared_ptr<ClockTimer> timer = m_clock.createTimer();
    timer->setSingleShot(true);
    // Without this limit a request that gets no answer would block later ones for the same target,
    // as the key would stay in flight.
    connect(timer.get(), &ClockTimer::timeout, this, [this, key] {
        m_requestTimers.remove(key);
        if (m_requestsInFlight.remove(key))
            m_requests.remove(key);
    });
    timer->start(historyTimeoutMs);
    m_requestTimers.insert(key, timer);
    m_service->requestHistoryBefore(target, reference);
}

// Groups the records by channel, ignoring case, with groups in the order of their first record.
// Each group is sorted by time and keeps its newest savedPerConversation records: a group 20 over
// the limit loses its 20 oldest. Busy channels therefore cannot push quiet conversations out of
// the file.
SharedChatMessages MessagesNotifier::listToStore(const SharedChatMessages &messages)
{
    QStringList order;
    QHash<QString, SharedChatMessages> groups;
    for (const ChatMessagePtr &record : messages) {
        const ChatMessage &m = *record;
        if (m.isPending)
            continue;   // a message not yet sent is never stored
        const QString key = m.channel.toLower();
        auto it = groups.find(key);
        if (it == groups.end()) {
            order.append(key);
            it = groups.insert(key, {});
        }
        it->append(record);
    }
    SharedChatMessages out;
    for (const QString &key : std::as_const(order)) {
        SharedChatMessages group = groups.value(key);
        std::stable_sort(group.begin(), group.end(),
                         [](const ChatMessagePtr &a, const ChatMessagePtr &b) { return compareByTimestampAscending(*a, *b); });
        if (group.size() > savedPerConversation)
            group = group.mid(group.size() - savedPerConversation);
        out += group;
    }
    return out;
}

void MessagesNotifier::save()
{
    if (!m_enabled.state() || !m_history.writingAllowed())
        return;
    if (!m_preferences.isLoaded()) {
        Log::warn(kTag, QStringLiteral("Error guardando historial: preferencias no disponibles"));
        return;
    }
    try {
        // Serialised and written by the writer thread, one save after another;
        // the event loop only groups the records.
        const SharedChatMessages records = listToStore(m_messages);
        QPointer<MessagesNotifier> self(this);
        // The job gets its own list of shared const records, so the event loop can go on changing
        // m_messages meanwhile. It uses this directly, which holds because the destructor waits
        // for the queue.
        m_writer.start([this, self, records] {
            QString error;
            if (!writeListFile(records, &error))
                QMetaObject::invokeMethod(
                    this, [error] { Log::warn(kTag, QStringLiteral("Error guardando historial: ") + error); },
                    Qt::QueuedConnection);
        });
    } catch (const std::exception &e) {
        Log::warn(kTag, QStringLiteral("Error guardando historial: ") + QString::fromUtf8(e.what()));
    }
}

void MessagesNotifier::migrateFromPreferences()
{
    // Older runs kept the list as one preference value: it moves into the
    // file once, and the key goes only when the file holds it.
    if (m_listPath.isEmpty() || !m_preferences.isLoaded() || !m_preferences.contains(kPreferenceKey))
        return;
    const QString text = m_preferences.getString(kPreferenceKey);
    QString error;
    // An existing file wins: the old value is then dropped without being written over newer
    // content. A failed write returns before the key is removed, so the next read tries again.
    if (!QFile::exists(m_listPath)) {
        const QString folder = QFileInfo(m_listPath).absolutePath();
        if (!RecordFile::makePrivateFolder(folder) || !RecordFile::write(m_listPath, text.toUtf8(), &error)) {
            Log::warn(kTag, QStringLiteral("No se pudo pasar el historial a su archivo: ") + error);
            return;
        }
        Log::info(kTag, QStringLiteral("Historial pasado de las preferencias a ") + m_listPath);
    }
    m_preferences.remove(kPreferenceKey);
}

// nullopt means the list cannot be read now, which callers must not take for an empty list. The
// order is fixed: queued saves finish first, then the old preference value moves into the file,
// and only then is the file read.
std::optional<QList<ChatMessage>> MessagesNotifier::readStoredList()
{
    if (!m_preferences.isLoaded() || m_listPath.isEmpty())
        return std::nullopt;
    waitForWrites();
    migrateFromPreferences();
    const RecordFile::Result read = RecordFile::readArray(m_listPath, m_clock.nowMs(), kTag);
    if (read.status == RecordFile::Status::Unopened || read.status == RecordFile::Status::Stuck)
        return std::nullopt;
    int skipped = 0;
    QList<ChatMessage> records = chatMessagesFromJsonArray(read.records, &skipped);
    // Too long a list loses records from its front: 30 over the limit drops the first 30.
    if (records.size() > maxMessages)
        records.remove(0, records.size() - maxMessages);
    return records;
}

// Writes on the calling thread. Draining the queue first keeps an older queued save from landing
// on top of this one.
bool MessagesNotifier::writeStoredList(SharedRecordView records)
{
    if (!m_preferences.isLoaded() || m_listPath.isEmpty())
        return false;
    waitForWrites();
    QString error;
    if (!writeListFile(records, &error)) {
        Log::warn(kTag, QStringLiteral("Error guardando historial: ") + error);
        return false;
    }
    return true;
}

// Runs on the writer thread for saves and on the caller's thread for writeStoredList. Both use
// m_lastWritten without a lock, so direct callers must wait for the writer first.
bool MessagesNotifier::writeListFile(SharedRecordView records, QString *error)
{
    const QByteArray bytes = chatMessagesToJsonText(records);
    // Only a changed list is written: a quiet period costs nothing.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    // The digest alone is not enough: if the file was removed meanwhile, the same content has to
    // be written again.
    if (digest == m_lastWritten && QFile::exists(m_listPath))
        return true;
    if (!RecordFile::makePrivateFolder(QFileInfo(m_listPath).absolutePath()) || !RecordFile::write(m_listPath, bytes, error)) {
        // After a failed write the content on disk is unknown, so the digest is forgotten and the
        // next save writes even an unchanged list.
        m_lastWritten.clear();
        return false;
    }
    m_lastWritten = digest;
    return true;
}

// Reads the stored list, applies deletions that were waiting for it, and then, if history is on,
// makes it the list in memory. An unreadable list changes nothing, and the waiting deletions stay
// for the next attempt.
void MessagesNotifier::loadHistory()
{
    std::optional<QList<ChatMessage>> records = readStoredList();
    if (!records)
        return;
    const bool firstLoad = !m_firstLoadDone;
    // Set before the check for enabled history, so a first read made with history off counts as
    // the first load too.
    m_firstLoadDone = true;
    // Deletions asked before the stored list could be read apply to it now.
    if (!m_pendingDeletions.isEmpty()) {
        const qsizetype before = records->size();
        for (const auto &gone : std::as_const(m_pendingDeletions))
            records->removeIf(gone);
        m_pendingDeletions.clear();
        // The file is rewritten only if a waiting deletion removed something. This also happens
        // with history off, as the lines must leave the disk either way.
        if (records->size() != before && !writeStoredList(shareAll(*records)))
            Log::warn(kTag, QStringLiteral("Error borrando del historial guardado"));
    }
    if (!m_enabled.state())
        return;
    QSet<QString> seen;
    QList<ChatMessage> unique;
    // The first record with a key wins. Stored records go in first, so a live line with the same
    // key is dropped in favour of the stored one.
    const auto keep = [&](const ChatMessage &m) {
        const QString key = m.favoriteKey();
        if (seen.contains(key))
            return;
        seen.insert(key);
        unique.append(m);
    };
    for (const ChatMessage &m : std::as_const(*records))
        keep(m);
    // Lines that arrived before the first read stay, after the stored ones;
    // turning history back on shows just what is stored.
    if (firstLoad) {
        for (const ChatMessage &m : state())
            keep(m);
    }
    if (unique.size() > maxMessages)
        unique.remove(0, unique.size() - maxMessages);
    m_messages = shareAll(std::move(unique));
    m_index.invalidate();
    m_conversations.invalidate();
    Q_EMIT changed();
    Log::line("✅", kTag, QStringLiteral("Historial cargado: ") + QString::number(m_messages.size())
                              + QStringLiteral(" mensajes únicos"));
}

// Removes matching records from memory at once and then from the stored list. True means the
// stored list no longer holds them, or that the deletion is queued until the preferences are
// loaded.
bool MessagesNotifier::deleteWhere(const std::function<bool(const ChatMessage &)> &gone)
{
    m_messages.removeIf([&gone](const ChatMessagePtr &m) { return gone(*m); });
    m_index.invalidate();
    m_conversations.invalidate();
    Q_EMIT changed();
    // With saving on, the list in memory is what is stored; with it off the
    // stored list is rewritten without the deleted records and nothing new.
    if (m_enabled.state() && m_history.writingAllowed() && m_preferences.isLoaded()) {
        // The full list is written right below, so a save still on the timer would only repeat the
        // work.
        if (m_saveTimer)
            m_saveTimer->stop();
        m_firstUnsavedAt.reset();
        return writeStoredList(listToStore(m_messages));
    }
    std::optional<QList<ChatMessage>> stored = readStoredList();
    if (!stored) {
        if (m_preferences.isLoaded())
            return false;   // unreadable: nothing of it is shown either
        // The predicate is kept and run later by loadHistory, so it must own what it captures;
        // callers here capture their key by value.
        m_pendingDeletions.append(gone);
        return true;
    }
    const qsizetype before = stored->size();
    stored->removeIf(gone);
    // Nothing matched in the stored list, so leaving the file untouched already counts as success.
    return stored->size() == before || writeStoredList(shareAll(*stored));
}

// Only a leading # marks a channel, so any other name counts as private and its lines go.
bool MessagesNotifier::keepChannelMessagesOnly()
{
    return deleteWhere([](const ChatMessage &m) { return !m.channel.startsWith(u'#'); });
}

bool MessagesNotifier::clearNickServPrivates()
{
    // A line matches by either its conversation or its sender, ignoring case. Lines the service
    // wrote in a channel stay.
    bool ok = deleteWhere([](const ChatMessage &m) {
        return !m.channel.startsWith(u'#') && (isNickServiceName(m.channel) || isNickServiceName(m.nick));
    });
    for (const QString &name : {QStringLiteral("nick"), QStringLiteral("nickserv")}) {
        if (!m_history.deleteConversation(name, QString())) {
            Log::warn(kTag, QStringLiteral("Error borrando historial de NickServ: ") + name);
            ok = false;
        }
    }
    return ok;
}

// The list and the channel's own history are separate stores. Both are tried even if the first
// fails, and true needs both to succeed.
bool MessagesNotifier::deleteChannel(const QString &channel)
{
    const QString key = channel.toLower();
    bool ok = deleteWhere([key](const ChatMessage &m) { return m.channel.toLower() == key; });
    if (!m_history.deleteChannel(channel, QString())) {
        Log::warn(kTag, QStringLiteral("Error borrando historial del canal: ") + channel);
        ok = false;
    }
    return ok;
}

bool MessagesNotifier::deleteConversation(const QString &nick)
{
    const QString key = nick.toLower();
    // The # test keeps channel lines out even if a name beginning with # is passed in.
    bool ok = deleteWhere([key](const ChatMessage &m) { return !m.channel.startsWith(u'#') && m.channel.toLower() == key; });
    if (!m_history.deleteConversation(nick, QString())) {
        Log::warn(kTag, QStringLiteral("Error borrando historial privado: ") + nick);
        ok = false;
    }
    return ok;
}

// Gives a null string when the platform names no data folder; the constructor then derives the
// path from the history folder.
QString messageListFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return base.isEmpty() ? QString() : base + u'/' + MessagesNotifier::listFileName;
}

MessagesNotifier &messagesNotifierProvider(AppContainer &container)
{
    return container.provide<MessagesNotifier>("messagesNotifier", [&container] {
        return std::make_unique<MessagesNotifier>(ircServiceProvider(container), preferencesProvider(container),
                                                  chatHistoryProvider(container), chatHistoryEnabledProvider(container),
                                                  historyRequestsProvider(container), clockProvider(container),
                                                  messageListFilePath());
    });
}

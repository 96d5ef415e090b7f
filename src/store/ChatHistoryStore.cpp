#include "store/ChatHistoryStore.h"

#include "store/HistoryWriter.h"
#include "store/RecordFile.h"

#include "core/Clock.h"
#include "core/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QDeadlineTimer>
#include <QUrl>

#include <algorithm>

#include <sys/stat.h>

namespace {

constexpr QStringView kTag = u"ChatHistory";

// Percent-encoding as a URI component: A-Z a-z 0-9 - _ . ! ~ * ' ( ) stay.
const QByteArray kKeep = QByteArrayLiteral("-_.!~*'()");

QString partOfKey(const QString &key, const QString &server)
{
    return key.mid(server.size() + 1);
}

constexpr qsizetype kMaxFileNameBytes = 255 - 32;   // room for a set-aside suffix
constexpr qsizetype kHashChars = 32;

bool isChannelTarget(QStringView target)
{
    return target.startsWith(u'#');
}

} // namespace

QString historyKey(const QString &server, const QString &target)
{
    return server + u'|' + target;
}

QString historyFileName(const QString &key)
{
    const QByteArray encoded = key.toUtf8().toPercentEncoding(kKeep);
    if (encoded.size() + 5 <= kMaxFileNameBytes)
        return QString::fromLatin1(encoded) + QStringLiteral(".json");
    // Too long for the file system: a readable head and a hash of the whole key.
    // Whole characters only, so the head still decodes.
    const qsizetype budget = kMaxFileNameBytes - 5 - 1 - kHashChars;
    QByteArray head;
    for (qsizetype i = 0; i < key.size();) {
        const qsizetype len = key[i].isHighSurrogate() && i + 1 < key.size() ? 2 : 1;
        const QByteArray part = key.mid(i, len).toUtf8().toPercentEncoding(kKeep);
        if (head.size() + part.size() > budget)
            break;
        head += part;
        i += len;
    }
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(kHashChars);
    // '+' is always encoded in a whole name, so it marks a shortened one.
    return QString::fromLatin1(head) + u'+' + QString::fromLatin1(hash) + QStringLiteral(".json");
}

std::optional<QString> historyKeyFromFileName(const QString &fileName)
{
    if (!fileName.endsWith(QStringLiteral(".json")))
        return std::nullopt;
    const QByteArray encoded = fileName.left(fileName.size() - 5).toLatin1();
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
    const QString key = QString::fromUtf8(bytes);
    // A name that does not decode to valid UTF-8 is not ours.
    if (key.toUtf8() != bytes || key.isEmpty())
        return std::nullopt;
    return key;
}

ChatHistoryStore::ChatHistoryStore(Clock &clock, QString directory, QObject *parent)
    : QObject(parent), m_clock(clock), m_directory(std::move(directory))
{
}

ChatHistoryStore::~ChatHistoryStore()
{
    // Nothing changed is lost when the application ends; a writer stuck on
    // its disk is left behind after the bound (the journal holds the rest).
    flushDirty();
    m_writer.reset();
}

QString ChatHistoryStore::journalPath() const
{
    return m_directory.isEmpty() ? QString() : m_directory + u'/' + HistoryJournal::fileName;
}

void ChatHistoryStore::readJournal()
{
    m_journalRead = true;
    struct stat st{};
    // Only a plain file: opening anything else could hold up the caller.
    if (::lstat(QFile::encodeName(journalPath()).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        m_journalUnread = true;
        Log::warn(kTag, QStringLiteral("El diario del historial no es un archivo normal; no se lee: ") + journalPath());
        return;
    }
    QByteArray bytes;
    if (!HistoryJournal::readAll(journalPath(), &bytes)) {
        // Kept as it is: a flush must not empty what was never replayed.
        m_journalUnread = true;
        Log::warn(kTag, QStringLiteral("No se pudo leer una parte del diario del historial; se conserva"));
    }
    if (bytes.isEmpty())
        return;
    // Emptied at the next complete flush, even when nothing in it is new.
    ++m_journalCount;
    m_replay = HistoryJournal::parse(bytes);
    if (m_replay.skippedLines > 0)
        Log::warn(kTag, QStringLiteral("Se omitieron %1 líneas ilegibles del diario del historial").arg(m_replay.skippedLines));
    if (!m_replay.keys.isEmpty())
        Log::info(kTag, QStringLiteral("Recuperando %1 conversaciones del diario del historial").arg(m_replay.keys.size()));
    // Each conversation it names takes its lines back now and is written soon.
    const QList<QString> keys = m_replay.order;
    for (const QString &key : keys)
        cached(key);
}

bool ChatHistoryStore::ensureDirectory()
{
    if (m_directory.isEmpty())
        return false;
    if (m_directoryReady && QFileInfo(m_directory).isDir())
        return true;
    if (!RecordFile::makePrivateFolder(m_directory)) {
        // Tried again at the next write: the folder may come back.
        m_lastError = QStringLiteral("no se pudo crear la carpeta ") + m_directory;
        Log::warn(kTag, QStringLiteral("No se pudo crear la carpeta del historial: ") + m_directory);
        return false;
    }
    m_directoryReady = true;
    if (!m_writer) {
        const QList<HistoryJournal::Segment> segments = HistoryJournal::segments(journalPath());
        m_writer = std::make_unique<HistoryWriter>(
            journalPath(),
            [this] { QMetaObject::invokeMethod(this, [this] { collectResults(); }, Qt::QueuedConnection); },
            segments.isEmpty() ? 0 : segments.last().number);
    }
    if (!m_journalRead)
        readJournal();
    return true;
}

QString ChatHistoryStore::pathOf(const QString &key) const
{
    return m_directory + u'/' + historyFileName(key);
}

const SharedChatMessages &ChatHistoryStore::cached(const QString &key)
{
    static const SharedChatMessages none;
    auto cached = m_cache.constFind(key);
    if (cached != m_cache.constEnd())
        return *cached;
    if (!ensureDirectory()) {
        m_ids.remove(key);
        return *m_cache.insert(key, {});
    }
    // The journal's replay may have read it just now.
    cached = m_cache.constFind(key);
    if (cached != m_cache.constEnd())
        return *cached;
    const RecordFile::Result read = RecordFile::readArray(pathOf(key), m_clock.nowMs(), kTag);
    switch (read.status) {
    case RecordFile::Status::Unopened:
    case RecordFile::Status::Stuck:
        // Not cached: nothing is written over it, and the next read tries again.
        return none;
    case RecordFile::Status::Missing:
    case RecordFile::Status::SetAside:
        break;
    case RecordFile::Status::Read:
        break;
    }
    int skipped = 0;
    QList<ChatMessage> messages = chatMessagesFromJsonArray(read.records, &skipped);
    if (skipped > 0)
        Log::warn(kTag, QStringLiteral("Se omitieron ") + QString::number(skipped) + QStringLiteral(" registros ilegibles de ") + key);
    if (messages.size() > maxRecords)
        messages.remove(0, messages.size() - maxRecords);
    if (auto replay = m_replay.keys.find(key); replay != m_replay.keys.end()) {
        messages = HistoryJournal::apply(messages, *replay, maxRecords);
        const bool gone = replay->fromEmpty && messages.isEmpty();
        m_replay.keys.erase(replay);
        m_replay.order.removeOne(key);
        if (gone) {
            QFile::remove(pathOf(key));
        } else {
            m_dirty.insert(key);
            scheduleFlush();
        }
    }
    SharedChatMessages shared;
    shared.reserve(messages.size());
    for (ChatMessage &m : messages)
        shared.append(shareRecord(std::move(m)));
    m_ids.remove(key);
    return *m_cache.insert(key, std::move(shared));
}

void ChatHistoryStore::append(const ChatMessage &message, const QString &server)
{
    const QString key = historyKey(server, message.channel);
    if (!m_cache.contains(key))
        cached(key);   // reads the file into the cache once
    journal(HistoryJournal::Entry::add(key, message));
    addToCache(key, message);
    m_dirty.insert(key);
    scheduleFlush();
}

void ChatHistoryStore::addToCache(const QString &key, const ChatMessage &message)
{
    auto found = m_cache.find(key);
    if (found == m_cache.end()) {
        // The file could not be read now: the line waits, nothing is written over it.
        m_waitingForRead[key].append(message);
        if (m_waitingForRead[key].size() > maxRecords)
            m_waitingForRead[key].removeFirst();
        return;
    }
    // A record saved again (pinned, unpinned, edited) replaces its older copy:
    // a stale pinned copy would pin the message again after a restart.
    // Changed in place: a copy per line made a busy channel copy its whole
    // history for every message. The cache keeps the session's own record.
    SharedChatMessages &messages = *found;
    MessageIdIndex &ids = m_ids[key];
    if (!ids.isValid())
        ids.rebuild(SharedRecordView(messages));
    qsizetype same = -1;
    if (ids.mayContain(message.messageId)) {
        for (qsizetype i = messages.size() - 1; i >= 0; --i) {
            if (messages[i]->messageId == message.messageId) {
                same = i;
                break;
            }
        }
    }
    ChatMessagePtr record = shareRecord(message);
    if (same >= 0) {
        ids.replaceAt(same, *messages[same], *record);
        messages[same] = std::move(record);
    } else {
        ids.append(*record);
        messages.append(std::move(record));
        if (messages.size() > maxRecords) {
            const qsizetype gone = messages.size() - maxRecords;
            for (qsizetype i = 0; i < gone; ++i)
                ids.dropFront(*messages[i]);
            messages.remove(0, gone);
        }
    }
}

void ChatHistoryStore::journal(HistoryJournal::Entry entry)
{
    if (!m_writer)
        return;   // no folder yet: the line is kept in memory and written with its file
    // A flood brings hundreds of lines a turn: they go over together at the
    // turn's end, one wake of the journal thread and one disk write, instead
    // of a wake and a write per line.
    m_journalTurn.append(std::move(entry));
    ++m_journalCount;
    if (!std::exchange(m_journalTurnPosted, true))
        QMetaObject::invokeMethod(this, &ChatHistoryStore::handOverJournal, Qt::QueuedConnection);
}

void ChatHistoryStore::handOverJournal()
{
    m_journalTurnPosted = false;
    if (m_writer && !m_journalTurn.isEmpty())
        m_writer->journal(std::exchange(m_journalTurn, {}));
}

bool ChatHistoryStore::removeMessage(const QString &server, const QString &target, const QString &messageId)
{
    if (messageId.isEmpty())
        return false;
    const QString key = historyKey(server, target);
    SharedChatMessages messages = cached(key);
    const qsizetype before = messages.size();
    messages.removeIf([&](const ChatMessagePtr &m) { return m->messageId && *m->messageId == messageId; });
    if (messages.size() == before || !m_cache.contains(key))
        return false;
    m_cache.insert(key, messages);
    m_ids.remove(key);
    journal(HistoryJournal::Entry::remove(key, messageId));
    m_dirty.insert(key);
    scheduleFlush();
    return true;
}

void ChatHistoryStore::scheduleFlush()
{
    // While writes fail the pending retry writes the new lines too.
    if (m_retryTimer && m_retryTimer->isActive())
        return;
    const qint64 now = m_clock.monotonicMs();
    if (!m_firstDirtyAt)
        m_firstDirtyAt = now;
    // Debounced, but a busy conversation is still written every few seconds.
    const qint64 waited = now - *m_firstDirtyAt;
    const qint64 delay = std::max<qint64>(0, std::min(flushDelayMs, flushMaxWaitMs - waited));
    if (!m_flushTimer) {
        m_flushTimer = m_clock.createTimer(this);
        m_flushTimer->setSingleShot(true);
        connect(m_flushTimer.get(), &ClockTimer::timeout, this, &ChatHistoryStore::startFlush);
    }
    m_flushTimer->start(delay);
}

void ChatHistoryStore::flushDirty()
{
    startFlush();
    waitForWrites(quitWaitMs);
}

bool ChatHistoryStore::waitForWrites(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (!m_writer)
            return m_writing.isEmpty();
        handOverJournal();
        const bool idle = m_writer->waitIdle(int(std::max<qint64>(0, deadline.remainingTime())));
        collectResults();   // may hand the writer the next flush
        if (!idle || deadline.hasExpired())
            return idle && !m_flushInFlight;
        if (!m_flushInFlight)
            return true;
    }
}

void ChatHistoryStore::startFlush()
{
    if (m_flushTimer)
        m_flushTimer->stop();
    m_firstDirtyAt.reset();
    if (m_retryTimer)
        m_retryTimer->stop();
    if (m_flushInFlight) {
        // One flush at a time; the next one starts when its result is back.
        m_flushAgain = true;
        return;
    }
    if (m_dirty.isEmpty() && m_journalCount == m_journalFolded)
        return;
    if (!ensureDirectory() || !m_writer) {
        flushFinished(false);
        return;
    }
    // Lines kept while their file could not be read join it once it can.
    for (const QString &key : m_waitingForRead.keys()) {
        cached(key);
        if (!m_cache.contains(key)) {
            m_lastError = QStringLiteral("no se pudo leer ") + pathOf(key);
            continue;
        }
        const QList<ChatMessage> waiting = m_waitingForRead.take(key);
        for (const ChatMessage &m : waiting)
            addToCache(key, m);
        m_dirty.insert(key);
    }
    // Snapshots: the lists are shared with the cache until the next change.
    QList<HistoryWriter::FileWrite> files;
    const QSet<QString> keys = m_dirty;
    for (const QString &key : keys) {
        if (m_waitingForRead.contains(key))
            continue;
        m_dirty.remove(key);
        auto it = m_cache.constFind(key);
        if (it == m_cache.constEnd())
            continue;
        files.append({key, pathOf(key), *it});
        m_writing.insert(key);
    }
    // The journal can be emptied once the files hold all of it.
    const bool fold = m_dirty.isEmpty() && m_waitingForRead.isEmpty() && m_replay.keys.isEmpty() && !m_journalUnread;
    m_journalAtFlush = m_journalCount;
    m_flushInFlight = true;
    handOverJournal();   // the snapshot's lines come before its rotation
    m_writer->flush(std::move(files), fold);
}

void ChatHistoryStore::collectResults()
{
    if (!m_writer)
        return;
    const QList<HistoryWriter::FlushResult> results = m_writer->takeResults();
    if (results.isEmpty())
        return;
    bool ok = true;
    for (const HistoryWriter::FlushResult &r : results) {
        for (auto it = r.failed.constBegin(); it != r.failed.constEnd(); ++it) {
            // A conversation deleted meanwhile has nothing left to write.
            if (m_cache.contains(it.key()))
                m_dirty.insert(it.key());
            m_lastError = it.value();
            Log::warn(kTag, QStringLiteral("No se pudo escribir el historial de ") + it.key() + QStringLiteral(": ") + it.value());
            ok = false;
        }
        if (r.folded)
            m_journalFolded = m_journalAtFlush;
    }
    m_writing.clear();
    m_flushInFlight = false;
    // A conversation whose file could not be read is tried again like a failed write.
    if (!m_waitingForRead.isEmpty())
        ok = false;
    flushFinished(ok);
    if (m_flushAgain) {
        m_flushAgain = false;
        if (!(m_retryTimer && m_retryTimer->isActive()))
            startFlush();
    }
}

void ChatHistoryStore::flushFinished(bool ok)
{
    if (ok) {
        m_failedFlushes = 0;
        if (!m_writeProblem.isEmpty()) {
            m_writeProblem.clear();
            Log::info(kTag, QStringLiteral("El historial vuelve a guardarse"));
            Q_EMIT writeProblemChanged(m_writeProblem);
        }
        if (m_dirty.isEmpty() && m_writing.isEmpty())
            Q_EMIT flushed();
        return;
    }
    // Kept and tried again, each time after a longer pause.
    ++m_failedFlushes;
    const QString problem = QStringLiteral("No se pudo guardar el historial: ") + m_lastError;
    if (problem != m_writeProblem) {
        m_writeProblem = problem;
        Q_EMIT writeProblemChanged(m_writeProblem);
    }
    if (!m_retryTimer) {
        m_retryTimer = m_clock.createTimer(this);
        m_retryTimer->setSingleShot(true);
        connect(m_retryTimer.get(), &ClockTimer::timeout, this, &ChatHistoryStore::startFlush);
    }
    const qint64 pause = std::min<qint64>(retryMaxMs, retryFirstMs << std::min(m_failedFlushes - 1, 10));
    m_retryTimer->start(pause);
}

QStringList ChatHistoryStore::allKeys()
{
    QSet<QString> keys(m_cache.keyBegin(), m_cache.keyEnd());
    if (ensureDirectory()) {
        // Set-aside copies count too: a deletion must find them.
        const QFileInfoList entries = QDir(m_directory).entryInfoList(
            {QStringLiteral("*.json"), QStringLiteral("*.json") + RecordFile::asideMark + u'*'}, QDir::Files | QDir::System);
        for (const QFileInfo &info : entries) {
            QString name = info.fileName();
            const qsizetype aside = name.indexOf(RecordFile::asideMark);
            if (aside > 0)
                name.truncate(aside);
            if (const auto key = keyOfFile(name))
                keys.insert(*key);
        }
    }
    QStringList out(keys.begin(), keys.end());
    out.sort();
    return out;
}

std::optional<QString> ChatHistoryStore::keyOfFile(const QString &fileName)
{
    std::optional<QString> key = historyKeyFromFileName(fileName);
    if (key && historyFileName(*key) == fileName)
        return key;
    // A shortened name: the key's server is in its head, the target in its records.
    const qsizetype mark = fileName.lastIndexOf(u'+');
    if (mark < 0)
        return std::nullopt;
    const std::optional<QString> head = historyKeyFromFileName(fileName.left(mark) + QStringLiteral(".json"));
    const qsizetype bar = head ? head->indexOf(u'|') : -1;
    if (bar < 0)
        return std::nullopt;
    const RecordFile::Result read = RecordFile::readArray(m_directory + u'/' + fileName, m_clock.nowMs(), kTag);
    const QList<ChatMessage> records = chatMessagesFromJsonArray(read.records);
    if (records.isEmpty())
        return std::nullopt;
    const QString full = historyKey(head->left(bar), records.first().channel);
    if (historyFileName(full) != fileName)
        return std::nullopt;
    return full;
}

QStringList ChatHistoryStore::keysForServer(const QString &server)
{
    const QString prefix = server + u'|';
    QStringList out;
    for (const QString &key : allKeys()) {
        if (key.startsWith(prefix))
            out.append(key);
    }
    return out;
}

QList<ChatMessage> ChatHistoryStore::query(int limit, const QString &server, const HistoryQuery &filter)
{
    if (limit < 1)
        return {};
    const QStringList keys = filter.target.isEmpty() ? keysForServer(server) : QStringList{historyKey(server, filter.target)};
    const QString nick = filter.nick.toLower();
    const QString text = filter.text.toLower();
    QList<ChatMessage> out;
    for (const QString &key : keys) {
        for (const ChatMessage &m : SharedRecordView(cached(key))) {
            if (!nick.isEmpty() && !m.nick.toLower().contains(nick))
                continue;
            if (!text.isEmpty() && !m.message.toLower().contains(text))
                continue;
            if (filter.since && m.timestamp < *filter.since)
                continue;
            if (filter.until && m.timestamp > *filter.until)
                continue;
            out.append(m);
        }
    }
    std::stable_sort(out.begin(), out.end(), compareByTimestampDescending);
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

bool ChatHistoryStore::deleteKey(const QString &key)
{
    m_cache.remove(key);
    m_ids.remove(key);
    m_waitingForRead.remove(key);
    m_dirty.remove(key);
    m_writing.remove(key);
    m_replay.keys.remove(key);
    m_replay.order.removeOne(key);
    if (!ensureDirectory())
        return true;
    if (m_writer) {
        // No write in flight brings it back, and the journal forgets it at the next flush.
        handOverJournal();
        m_writer->drop(key);
        ++m_journalCount;
        startFlush();
    }
    const QString path = pathOf(key);
    if (QFile::exists(path) && !QFile::remove(path)) {
        Log::warn(kTag, QStringLiteral("No se pudo borrar ") + path);
        return false;
    }
    if (!RecordFile::removeAsideCopies(path)) {
        Log::warn(kTag, QStringLiteral("No se pudo borrar una copia apartada de ") + path);
        return false;
    }
    return true;
}

bool ChatHistoryStore::deletePrivates(const QString &server)
{
    bool ok = true;
    for (const QString &key : keysForServer(server)) {
        if (!isChannelTarget(partOfKey(key, server)))
            ok = deleteKey(key) && ok;
    }
    return ok;
}

bool ChatHistoryStore::deleteAllPrivates()
{
    bool ok = true;
    for (const QString &key : allKeys()) {
        const qsizetype bar = key.indexOf(u'|');
        if (bar < 0 || !isChannelTarget(QStringView(key).mid(bar + 1)))
            ok = deleteKey(key) && ok;
    }
    return ok;
}

bool ChatHistoryStore::deleteTargetEverywhere(const QString &target)
{
    bool ok = true;
    for (const QString &key : allKeys()) {
        const qsizetype bar = key.indexOf(u'|');
        if (bar >= 0 && QStringView(key).mid(bar + 1) == target)
            ok = deleteKey(key) && ok;
    }
    return ok;
}

#include "store/ChatHistoryStore.h"

#include "core/Clock.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace {

constexpr QStringView kTag = u"ChatHistory";

// Percent-encoding as a URI component: A-Z a-z 0-9 - _ . ! ~ * ' ( ) stay.
const QByteArray kKeep = QByteArrayLiteral("-_.!~*'()");

QString partOfKey(const QString &key, const QString &server)
{
    return key.mid(server.size() + 1);
}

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
    return QString::fromLatin1(key.toUtf8().toPercentEncoding(kKeep)) + QStringLiteral(".json");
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
    // Nothing changed is lost when the application ends.
    flushDirty();
}

bool ChatHistoryStore::ensureDirectory()
{
    if (m_directory.isEmpty())
        return false;
    if (m_directoryReady)
        return true;
    if (!QDir().mkpath(m_directory)) {
        // Tried again at the next write: the folder may come back.
        m_lastError = QStringLiteral("no se pudo crear la carpeta ") + m_directory;
        Log::warn(kTag, QStringLiteral("No se pudo crear la carpeta del historial: ") + m_directory);
        return false;
    }
    m_directoryReady = true;
    return true;
}

QString ChatHistoryStore::pathOf(const QString &key) const
{
    return m_directory + u'/' + historyFileName(key);
}

QList<ChatMessage> ChatHistoryStore::load(const QString &key)
{
    auto cached = m_cache.constFind(key);
    if (cached != m_cache.constEnd())
        return *cached;
    QList<ChatMessage> messages;
    if (ensureDirectory()) {
        const QString path = pathOf(key);
        QFile file(path);
        if (file.exists()) {
            bool broken = false;
            QString why;
            if (!file.open(QIODevice::ReadOnly)) {
                broken = true;
                why = file.errorString();
            } else {
                const QByteArray bytes = file.readAll();
                file.close();
                if (!bytes.trimmed().isEmpty()) {
                    QJsonParseError error{};
                    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
                    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
                        broken = true;
                        why = error.error != QJsonParseError::NoError ? error.errorString()
                                                                      : QStringLiteral("no es una lista");
                    } else {
                        int skipped = 0;
                        messages = chatMessagesFromJsonArray(doc.array(), &skipped);
                        if (skipped > 0)
                            Log::warn(kTag, QStringLiteral("Se omitieron ") + QString::number(skipped)
                                                + QStringLiteral(" registros ilegibles de ") + key);
                    }
                }
            }
            if (broken) {
                // Kept aside, never overwritten by the next append.
                const QString aside = path + QStringLiteral(".corrupto-") + QString::number(m_clock.nowMs());
                const bool moved = QFile::rename(path, aside);
                Log::warn(kTag, QStringLiteral("Historial ilegible de ") + key + QStringLiteral(" (") + why
                                    + QStringLiteral("): ")
                                    + (moved ? QStringLiteral("apartado en ") + aside
                                             : QStringLiteral("no se pudo apartar; no se escribirá encima")));
                if (!moved) {
                    // Keep it out of the cache's writes: a read-only empty view.
                    return {};
                }
            }
        }
    }
    m_cache.insert(key, messages);
    return messages;
}

void ChatHistoryStore::append(const ChatMessage &message, const QString &server)
{
    const QString key = historyKey(server, message.channel);
    QList<ChatMessage> messages = load(key);
    if (!m_cache.contains(key))
        return;   // an unreadable file that could not be set aside
    // A record saved again (pinned, unpinned, edited) replaces its older copy:
    // a stale pinned copy would pin the message again after a restart.
    qsizetype same = -1;
    if (message.messageId && !message.messageId->isEmpty()) {
        for (qsizetype i = messages.size() - 1; i >= 0; --i) {
            if (messages[i].messageId == message.messageId) {
                same = i;
                break;
            }
        }
    }
    if (same >= 0) {
        messages[same] = message;
    } else {
        messages.append(message);
        if (messages.size() > maxRecords)
            messages.remove(0, messages.size() - maxRecords);
    }
    m_cache.insert(key, messages);
    m_dirty.insert(key);
    scheduleFlush();
}

bool ChatHistoryStore::removeMessage(const QString &server, const QString &target, const QString &messageId)
{
    if (messageId.isEmpty())
        return false;
    const QString key = historyKey(server, target);
    QList<ChatMessage> messages = load(key);
    const qsizetype before = messages.size();
    messages.removeIf([&](const ChatMessage &m) { return m.messageId && *m.messageId == messageId; });
    if (messages.size() == before || !m_cache.contains(key))
        return false;
    m_cache.insert(key, messages);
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
        connect(m_flushTimer.get(), &ClockTimer::timeout, this, &ChatHistoryStore::flushDirty);
    }
    m_flushTimer->start(delay);
}

bool ChatHistoryStore::writeKey(const QString &key, const QList<ChatMessage> &messages)
{
    QSaveFile file(pathOf(key));
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(chatMessagesToJsonText(messages)) >= 0 && file.commit();
    if (!ok) {
        m_lastError = file.errorString();
        Log::warn(kTag, QStringLiteral("No se pudo escribir el historial de ") + key + QStringLiteral(": ") + m_lastError);
    }
    return ok;
}

void ChatHistoryStore::flushDirty()
{
    if (m_flushTimer)
        m_flushTimer->stop();
    m_firstDirtyAt.reset();
    if (m_retryTimer)
        m_retryTimer->stop();
    if (m_dirty.isEmpty())
        return;
    if (ensureDirectory()) {
        const QSet<QString> keys = m_dirty;
        for (const QString &key : keys) {
            auto it = m_cache.constFind(key);
            if (it == m_cache.constEnd() || writeKey(key, *it))
                m_dirty.remove(key);
        }
    }
    if (m_dirty.isEmpty()) {
        m_failedFlushes = 0;
        if (!m_writeProblem.isEmpty()) {
            m_writeProblem.clear();
            Log::info(kTag, QStringLiteral("El historial vuelve a guardarse"));
            Q_EMIT writeProblemChanged(m_writeProblem);
        }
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
        connect(m_retryTimer.get(), &ClockTimer::timeout, this, &ChatHistoryStore::flushDirty);
    }
    const qint64 pause = std::min<qint64>(retryMaxMs, retryFirstMs << std::min(m_failedFlushes - 1, 10));
    m_retryTimer->start(pause);
}

QStringList ChatHistoryStore::allKeys()
{
    QSet<QString> keys(m_cache.keyBegin(), m_cache.keyEnd());
    if (ensureDirectory()) {
        const QFileInfoList entries = QDir(m_directory).entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::System);
        for (const QFileInfo &info : entries) {
            if (const auto key = historyKeyFromFileName(info.fileName()))
                keys.insert(*key);
        }
    }
    QStringList out(keys.begin(), keys.end());
    out.sort();
    return out;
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
        for (const ChatMessage &m : load(key)) {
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
    m_dirty.remove(key);
    if (!ensureDirectory())
        return true;
    const QString path = pathOf(key);
    if (QFile::exists(path) && !QFile::remove(path)) {
        Log::warn(kTag, QStringLiteral("No se pudo borrar ") + path);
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

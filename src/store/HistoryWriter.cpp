#include "store/HistoryWriter.h"

#include "store/RecordFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kMaxUnjournaledBytes = 8 * 1024 * 1024;

struct FlushJob {
    quint64 seq = 0;
    QList<HistoryWriter::FileWrite> files;
    bool fold = false;
};

using Job = std::variant<HistoryJournal::Entry, FlushJob>;

} // namespace

struct HistoryWriter::Shared {
    QString journalPath;
    std::mutex mutex;
    std::condition_variable wakeWorker;
    std::condition_variable idle;
    std::deque<Job> queue;
    bool busy = false;
    bool stopping = false;
    quint64 seq = 0;
    QHash<QString, quint64> droppedAt;   // key to the seq it was deleted at
    QList<FlushResult> results;
    std::function<void()> wake;

    // Worker thread only.
    int fd = -1;
    qint64 goodLength = 0;    // the journal's length up to its last whole line
    QByteArray unjournaled;   // lines the disk refused, tried again with the next ones

    void run();
    void writeJournal(const QByteArray &lines);
    void forget(const QString &key);
    void emptyJournal();
    FlushResult writeFiles(const FlushJob &job);
    bool isDroppedAfter(const QString &key, quint64 seq);
};

void HistoryWriter::Shared::writeJournal(const QByteArray &lines)
{
    if (fd < 0) {
        const QByteArray path = QFile::encodeName(journalPath);
        fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (unjournaled.size() < kMaxUnjournaledBytes)
                unjournaled += lines;
            return;
        }
        struct stat st{};
        goodLength = ::fstat(fd, &st) == 0 ? st.st_size : 0;
        // A torn last line from a killed run must not swallow the next one.
        if (goodLength > 0) {
            char last = '\n';
            if (::pread(fd, &last, 1, goodLength - 1) == 1 && last != '\n')
                unjournaled.prepend('\n');
        }
    }
    QByteArray bytes = unjournaled.isEmpty() ? lines : unjournaled + lines;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    if (done == bytes.size()) {
        goodLength += done;
        unjournaled.clear();
        return;
    }
    // Full disk: cut the torn part, keep the lines for the next try.
    if (::ftruncate(fd, goodLength) != 0) {
        ::close(fd);
        fd = -1;
    }
    unjournaled = bytes.size() < kMaxUnjournaledBytes ? bytes : bytes.left(kMaxUnjournaledBytes);
}

void HistoryWriter::Shared::emptyJournal()
{
    // Gone rather than emptied: a folder whose history is all written holds
    // only its files. The next line makes it again.
    unjournaled.clear();
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    goodLength = 0;
    ::unlink(QFile::encodeName(journalPath).constData());
}

// A deleted conversation's lines leave the journal at once, not at the next
// complete flush: what the user deleted must not stay on disk.
void HistoryWriter::Shared::forget(const QString &key)
{
    const auto keep = [&key](const QByteArray &bytes) {
        QByteArray out;
        for (const QByteArray &line : bytes.split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value(QStringLiteral("k")).toString() == key)
                continue;
            out += line;
            out += '\n';
        }
        return out;
    };
    unjournaled = keep(unjournaled);
    QFile file(journalPath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray kept = keep(file.readAll());
    file.close();
    if (RecordFile::write(journalPath, kept, nullptr)) {
        // The old descriptor points at the replaced file.
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

bool HistoryWriter::Shared::isDroppedAfter(const QString &key, quint64 jobSeq)
{
    std::lock_guard lock(mutex);
    const auto it = droppedAt.constFind(key);
    return it != droppedAt.constEnd() && *it > jobSeq;
}

HistoryWriter::FlushResult HistoryWriter::Shared::writeFiles(const FlushJob &job)
{
    FlushResult result;
    result.seq = job.seq;
    QByteArray markers;
    for (const FileWrite &f : job.files) {
        if (isDroppedAfter(f.key, job.seq))
            continue;
        QString error;
        if (!RecordFile::write(f.path, chatMessagesToJsonText(f.messages), &error)) {
            result.failed.insert(f.key, error);
            continue;
        }
        // Deleted while it was being written: it must not stay.
        if (isDroppedAfter(f.key, job.seq))
            QFile::remove(f.path);
        result.written.append(f.key);
        markers += HistoryJournal::encode(HistoryJournal::Entry::written(f.key));
    }
    if (job.fold && result.failed.isEmpty()) {
        emptyJournal();
        result.folded = true;
    } else if (!markers.isEmpty()) {
        // The journal stays for the files that failed; the written ones need none of it.
        writeJournal(markers);
    }
    return result;
}

void HistoryWriter::Shared::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        wakeWorker.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) {
            if (stopping)
                break;
            continue;
        }
        busy = true;
        // Journal lines queued together go to disk in one write.
        QByteArray lines;
        std::optional<FlushJob> flushJob;
        while (!queue.empty()) {
            if (auto *entry = std::get_if<HistoryJournal::Entry>(&queue.front())) {
                HistoryJournal::Entry e = std::move(*entry);
                queue.pop_front();
                lock.unlock();
                lines += HistoryJournal::encode(e);
                if (e.kind == HistoryJournal::Entry::Kind::Drop) {
                    // The drop line first, so a kill before the clean-up still forgets the conversation.
                    writeJournal(std::exchange(lines, {}));
                    forget(e.key);
                }
                lock.lock();
                continue;
            }
            flushJob = std::move(std::get<FlushJob>(queue.front()));
            queue.pop_front();
            break;
        }
        lock.unlock();
        if (!lines.isEmpty())
            writeJournal(lines);
        if (flushJob) {
            FlushResult result = writeFiles(*flushJob);
            lock.lock();
            results.append(std::move(result));
            // Under the lock: the owner stops being woken before it goes away.
            if (wake)
                wake();
        } else {
            lock.lock();
        }
        busy = false;
        if (queue.empty())
            idle.notify_all();
    }
    if (fd >= 0)
        ::close(fd);
    busy = false;
    idle.notify_all();
}

HistoryWriter::HistoryWriter(QString journalPath, std::function<void()> wake) : m_shared(std::make_shared<Shared>())
{
    m_shared->journalPath = std::move(journalPath);
    m_shared->wake = std::move(wake);
    // The thread holds the shared state, so a thread left behind never reads freed memory.
    std::thread([shared = m_shared] { shared->run(); }).detach();
}

HistoryWriter::~HistoryWriter()
{
    detachOwner();
    std::lock_guard lock(m_shared->mutex);
    m_shared->stopping = true;
    m_shared->wakeWorker.notify_all();
}

void HistoryWriter::journal(HistoryJournal::Entry entry)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->queue.emplace_back(std::move(entry));
    m_shared->wakeWorker.notify_one();
}

quint64 HistoryWriter::flush(QList<FileWrite> files, bool fold)
{
    std::lock_guard lock(m_shared->mutex);
    const quint64 seq = ++m_shared->seq;
    m_shared->queue.emplace_back(FlushJob{seq, std::move(files), fold});
    m_shared->wakeWorker.notify_one();
    return seq;
}

void HistoryWriter::drop(const QString &key)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->droppedAt.insert(key, ++m_shared->seq);
    m_shared->queue.emplace_back(HistoryJournal::Entry::drop(key));
    m_shared->wakeWorker.notify_one();
}

QList<HistoryWriter::FlushResult> HistoryWriter::takeResults()
{
    std::lock_guard lock(m_shared->mutex);
    return std::exchange(m_shared->results, {});
}

bool HistoryWriter::waitIdle(int timeoutMs)
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [this] { return m_shared->queue.empty() && !m_shared->busy; });
}

void HistoryWriter::detachOwner()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->wake = nullptr;
}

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

// Sets the active journal aside as segment `seq`: what the flush `seq` snapshot holds.
struct Rotate {
    quint64 seq = 0;
};

using JournalJob = std::variant<HistoryJournal::Entry, Rotate>;

QByteArray encodedPath(const QString &path) { return QFile::encodeName(path); }

} // namespace

// Two threads: one appends journal lines as they come, so a line never
// waits behind a file being written; the other writes the files.
struct HistoryWriter::Shared {
    QString journalPath;
    std::mutex mutex;
    std::condition_variable wakeJournal;
    std::condition_variable wakeFiles;
    std::condition_variable progress;   // idle, or a rotation done
    std::deque<JournalJob> journalQueue;
    std::deque<FlushJob> fileQueue;
    bool journalBusy = false;
    bool filesBusy = false;
    bool stopping = false;
    quint64 seq = 0;
    quint64 rotatedUpTo = 0;
    QHash<QString, quint64> droppedAt;   // key to the seq it was deleted at
    QList<FlushResult> results;
    std::function<void()> wake;

    // Segment files are renamed, cleaned and removed under this lock.
    std::mutex segmentMutex;

    // Journal thread only.
    int fd = -1;
    qint64 goodLength = 0;    // the active file's length up to its last whole line
    QByteArray unjournaled;   // lines the disk refused, tried again with the next ones

    QString segmentPath(quint64 n) const { return journalPath + u'.' + QString::number(n); }
    bool isIdle() const { return journalQueue.empty() && fileQueue.empty() && !journalBusy && !filesBusy; }

    void runJournal();
    void runFiles();
    void writeJournal(const QByteArray &lines);
    void closeJournal();
    void rotate(quint64 n);
    void forget(const QString &key);
    FlushResult writeFiles(const FlushJob &job);
    bool isDroppedAfter(const QString &key, quint64 jobSeq);
};

void HistoryWriter::Shared::writeJournal(const QByteArray &lines)
{
    if (lines.isEmpty() && unjournaled.isEmpty())
        return;
    if (fd < 0) {
        fd = ::open(encodedPath(journalPath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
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
    const QByteArray bytes = unjournaled.isEmpty() ? lines : unjournaled + lines;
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
    if (::ftruncate(fd, goodLength) != 0)
        closeJournal();
    unjournaled = bytes.size() < kMaxUnjournaledBytes ? bytes : bytes.left(kMaxUnjournaledBytes);
}

void HistoryWriter::Shared::closeJournal()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    goodLength = 0;
}

void HistoryWriter::Shared::rotate(quint64 n)
{
    std::lock_guard segments(segmentMutex);
    closeJournal();
    struct stat st{};
    if (::stat(encodedPath(journalPath).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (st.st_size > 0)
        ::rename(encodedPath(journalPath).constData(), encodedPath(segmentPath(n)).constData());
    else
        ::unlink(encodedPath(journalPath).constData());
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
            if (QJsonDocument::fromJson(line).object().value(QStringLiteral("k")).toString() == key)
                continue;
            out += line;
            out += '\n';
        }
        return out;
    };
    unjournaled = keep(unjournaled);
    std::lock_guard segments(segmentMutex);
    closeJournal();   // the active file may be replaced below
    QStringList paths;
    for (const HistoryJournal::Segment &s : HistoryJournal::segments(journalPath))
        paths << s.path;
    paths << journalPath;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray before = file.readAll();
        file.close();
        const QByteArray kept = keep(before);
        if (kept.isEmpty())
            QFile::remove(path);
        else if (kept.size() != before.size())
            RecordFile::write(path, kept, nullptr);
    }
}

void HistoryWriter::Shared::runJournal()
{
    std::unique_lock lock(mutex);
    for (;;) {
        wakeJournal.wait(lock, [this] { return stopping || !journalQueue.empty(); });
        if (journalQueue.empty())
            break;   // stopping, and nothing left
        journalBusy = true;
        std::deque<JournalJob> jobs;
        jobs.swap(journalQueue);
        lock.unlock();
        // Lines queued together go to disk in one write.
        QByteArray lines;
        QList<quint64> rotated;
        for (JournalJob &job : jobs) {
            if (auto *entry = std::get_if<HistoryJournal::Entry>(&job)) {
                lines += HistoryJournal::encode(*entry);
                if (entry->kind == HistoryJournal::Entry::Kind::Drop) {
                    // The drop line first, so a kill before the clean-up still forgets the conversation.
                    writeJournal(std::exchange(lines, {}));
                    forget(entry->key);
                }
            } else {
                writeJournal(std::exchange(lines, {}));
                rotate(std::get<Rotate>(job).seq);
                rotated.append(std::get<Rotate>(job).seq);
            }
        }
        writeJournal(lines);
        jobs.clear();
        lock.lock();
        for (quint64 n : rotated)
            rotatedUpTo = std::max(rotatedUpTo, n);
        journalBusy = false;
        progress.notify_all();
    }
    closeJournal();
    journalBusy = false;
    progress.notify_all();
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
    {
        // The journal's lines up to this snapshot are in segments <= seq once the rotation is done.
        std::unique_lock lock(mutex);
        progress.wait(lock, [&] { return rotatedUpTo >= job.seq || stopping; });
        if (rotatedUpTo < job.seq)
            return result;
    }
    std::lock_guard segments(segmentMutex);
    if (job.fold && result.failed.isEmpty()) {
        // Everything in those segments is in the files now.
        for (const HistoryJournal::Segment &s : HistoryJournal::segments(journalPath))
            if (s.number <= job.seq)
                QFile::remove(s.path);
        result.folded = true;
    } else if (!markers.isEmpty()) {
        // Segments stay for the files that failed; the written ones need none of them.
        QFile segment(segmentPath(job.seq));
        if (segment.open(QIODevice::WriteOnly | QIODevice::Append)) {
            segment.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            segment.write(markers);
        }
    }
    return result;
}

void HistoryWriter::Shared::runFiles()
{
    std::unique_lock lock(mutex);
    for (;;) {
        wakeFiles.wait(lock, [this] { return stopping || !fileQueue.empty(); });
        if (fileQueue.empty())
            break;
        filesBusy = true;
        FlushJob job = std::move(fileQueue.front());
        fileQueue.pop_front();
        lock.unlock();
        FlushResult result = writeFiles(job);
        job = {};
        lock.lock();
        results.append(std::move(result));
        // Under the lock: the owner stops being woken before it goes away.
        if (wake)
            wake();
        filesBusy = false;
        progress.notify_all();
    }
    filesBusy = false;
    progress.notify_all();
}

HistoryWriter::HistoryWriter(QString journalPath, std::function<void()> wake, quint64 firstSeq)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->journalPath = std::move(journalPath);
    m_shared->wake = std::move(wake);
    m_shared->seq = firstSeq;
    m_shared->rotatedUpTo = firstSeq;
    // The threads hold the shared state, so a thread left behind never reads freed memory.
    std::thread([shared = m_shared] { shared->runJournal(); }).detach();
    std::thread([shared = m_shared] { shared->runFiles(); }).detach();
}

HistoryWriter::~HistoryWriter()
{
    detachOwner();
    std::lock_guard lock(m_shared->mutex);
    m_shared->stopping = true;
    m_shared->wakeJournal.notify_all();
    m_shared->wakeFiles.notify_all();
    m_shared->progress.notify_all();
}

void HistoryWriter::journal(HistoryJournal::Entry entry)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->journalQueue.emplace_back(std::move(entry));
    m_shared->wakeJournal.notify_one();
}

void HistoryWriter::journal(QList<HistoryJournal::Entry> entries)
{
    if (entries.isEmpty())
        return;
    std::lock_guard lock(m_shared->mutex);
    for (HistoryJournal::Entry &entry : entries)
        m_shared->journalQueue.emplace_back(std::move(entry));
    m_shared->wakeJournal.notify_one();
}

quint64 HistoryWriter::flush(QList<FileWrite> files, bool fold)
{
    std::lock_guard lock(m_shared->mutex);
    const quint64 seq = ++m_shared->seq;
    m_shared->journalQueue.emplace_back(Rotate{seq});
    m_shared->fileQueue.push_back(FlushJob{seq, std::move(files), fold});
    m_shared->wakeJournal.notify_one();
    m_shared->wakeFiles.notify_one();
    return seq;
}

void HistoryWriter::drop(const QString &key)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->droppedAt.insert(key, ++m_shared->seq);
    m_shared->journalQueue.emplace_back(HistoryJournal::Entry::drop(key));
    m_shared->wakeJournal.notify_one();
}

QList<HistoryWriter::FlushResult> HistoryWriter::takeResults()
{
    std::lock_guard lock(m_shared->mutex);
    return std::exchange(m_shared->results, {});
}

bool HistoryWriter::waitIdle(int timeoutMs)
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->progress.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_shared->isIdle(); });
}

void HistoryWriter::detachOwner()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->wake = nullptr;
}

/*
 * Each write gets a number, is posted to a worker on its own thread, and has its result brought
 * back along two paths. WriteProgress holds it for the blocking waitForAll(), while a queued
 * signal takes it to the handler in queue(), which moves m_done on and emits written() for the
 * waiting coroutines. Numbers rise in the order of the writes, so m_done at or past a number means
 * that write has ended. Worker and thread are made by the first write.
 */
#include "core/FileWriter.h"

#include "core/AppContainer.h"
#include "core/NextSignal.h"
#include "core/PrivateFiles.h"
#include "core/WriteProgress.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QThread>


namespace {

// Makes the content first, so a producer that fails leaves folders and file untouched. No producer
// at all means an empty file.
bool writeOne(const QString &path, const FileWriter::CheckedProducer &produce, FileWriter::Options options, QString *error)
{
    QString why;
    const std::optional<QByteArray> bytes = produce ? produce(&why) : std::optional<QByteArray>(QByteArray());
    if (!bytes) {
        *error = why;
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (options.makeFolders && !QDir().mkpath(folder)) {
        *error = QStringLiteral("no se pudo crear la carpeta ") + folder;
        return false;
    }
    if (options.keepExisting) {
        // Made here, or the write fails: never over what is there.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            *error = file.exists() ? QStringLiteral("ya existe ") + path : file.errorString();
            return false;
        }
        // The error text is taken before close() and remove(), which can reset it. The file may be
        // removed because NewOnly proves this call made it.
        if (file.write(*bytes) != bytes->size() || !file.flush()) {
            *error = file.errorString();
            file.close();
            file.remove();
            return false;
        }
        file.close();
        return true;
    }
    // Writes beside the target and replaces it in commit(), so a failure at any step leaves the
    // old file as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size() && file.commit())
        return true;
    *error = file.errorString();
    return false;
}

} // namespace

class FileWriterWorker final : public QObject
{
    Q_OBJECT
public:
    explicit FileWriterWorker(std::shared_ptr<WriteProgress> state) : m_state(std::move(state)) {}

    void write(quint64 seq, const QString &path, const FileWriter::CheckedProducer &produce, FileWriter::Options options,
               const std::shared_ptr<FileWriter::Outcome> &outcome)
    {
        QString error;
        const bool ok = writeOne(path, produce, options, &error);
        if (ok)
            PrivateFiles::makePrivate(path);
        // Set before `done` moves on: whoever sees the sequence reads it.
        if (outcome)
            *outcome = FileWriter::Outcome{ok, error};
        m_state->finish(seq, ok, error);
        Q_EMIT written(seq, ok, error);
    }

Q_SIGNALS:
    void written(quint64 seq, bool ok, const QString &error);

private:
    std::shared_ptr<WriteProgress> m_state;
};

FileWriter::FileWriter(QString name, QObject *parent) : QObject(parent), m_name(std::move(name)) {}

FileWriter::~FileWriter()
{
    if (!m_worker)
        return;
    // Up to quitWaitMs here and again in the wait() below: about 4000 ms at worst.
    waitForAll(quitWaitMs);
    disconnect(m_worker, nullptr, this, nullptr);
    QThread *thread = m_worker->thread();
    // The quit is queued behind the writes still pending, so they run before the event loop ends.
    QMetaObject::invokeMethod(m_worker, [thread] { thread->quit(); }, Qt::QueuedConnection);
    // A thread still running is left undeleted: destroying a running QThread ends the process.
    if (thread->wait(QDeadlineTimer(quitWaitMs)))
        delete thread;
}

quint64 FileWriter::write(const QString &path, Producer produce)
{
    CheckedProducer checked;
    if (produce)
        checked = [produce = std::move(produce)](QString *) -> std::optional<QByteArray> { return produce(); };
    return queue(path, std::move(checked), Options{}, nullptr);
}

QCoro::Task<FileWriter::Outcome> FileWriter::writeFile(QString path, CheckedProducer produce, Options options)
{
    // Shared with the worker, which may fill it after this frame is gone.
    auto outcome = std::make_shared<Outcome>();
    const quint64 seq = queue(path, std::move(produce), options, outcome);
    QPointer<FileWriter> self(this);
    // Other writes emit the same signal: while waiting for 3, the end of 1 only brings another
    // round.
    while (m_done < seq) {
        auto next = nextSignal(this, &FileWriter::written);
        co_await next;
        if (!self)
            co_return Outcome{false, QStringLiteral("la escritura se abandonó")};
    }
    co_return *outcome;
}

quint64 FileWriter::queue(const QString &path, CheckedProducer produce, Options options, std::shared_ptr<Outcome> outcome)
{
    if (!m_worker) {
        m_state = std::make_shared<WriteProgress>();
        m_worker = new FileWriterWorker(m_state);
        auto *thread = new QThread;
        thread->setObjectName(m_name);
        m_worker->moveToThread(thread);
        connect(thread, &QThread::finished, m_worker, &QObject::deleteLater);
        connect(m_worker, &FileWriterWorker::written, this, [this](quint64 seq, bool ok, const QString &error) {
            if (seq <= m_done)
                return;   // already taken in by waitForAll()
            m_done = seq;
            m_lastOk = ok;
            if (!ok)
                m_lastError = error;
            Q_EMIT written(seq, ok, error);
        }, Qt::QueuedConnection);
        thread->start();
    }
    const quint64 seq = ++m_seq;
    // Copied so that the posted call does not touch the FileWriter, which may be gone by then.
    FileWriterWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, seq, path, produce = std::move(produce), options, outcome = std::move(outcome)] {
            worker->write(seq, path, produce, options, outcome);
        },
        Qt::QueuedConnection);
    return seq;
}

// The result is that of the latest write taken in: with 2 failed and 3 ended well, finished(2)
// gives true once 3 is in.
QCoro::Task<bool> FileWriter::finished(quint64 seq)
{
    QPointer<FileWriter> self(this);
    if (m_done >= seq)
        co_return m_lastOk;   // the latest write tells whether the file holds it
    // Read from m_done, not the signal: writes may end while this waits to resume.
    while (m_done < seq) {
        auto next = nextSignal(this, &FileWriter::written);
        const auto emitted = co_await next;
        if (!self || !emitted)
            co_return false;
    }
    co_return m_lastOk;
}

bool FileWriter::waitForAll(int timeoutMs)
{
    if (!m_worker || m_done >= m_seq)
        return m_lastOk;
    const quint64 target = m_seq;
    // A blocked thread gets no queued signals, so the result is read from the shared state. On a
    // time-out m_done stays, and the signals still count later.
    const std::optional<WriteProgress::Outcome> outcome = m_state->waitFor(target, std::chrono::milliseconds(timeoutMs));
    if (!outcome)
        return false;
    const auto [ok, error] = *outcome;
    // Jumps over the numbers between: from 2 to 5, written() is emitted for 5 alone and the queued
    // 3, 4 and 5 are dropped.
    m_done = target;
    m_lastOk = ok;
    if (!ok)
        m_lastError = error;
    Q_EMIT written(target, ok, error);
    return ok;
}

QString FileWriter::lastError() const { return m_lastError; }

FileWriter &userFilesWriterProvider(AppContainer &container)
{
    return container.provide<FileWriter>("userFilesWriter",
                                         [] { return std::make_unique<FileWriter>(QStringLiteral("userFiles")); });
}

#include "FileWriter.moc"

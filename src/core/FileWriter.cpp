#include "core/FileWriter.h"

#include "core/PrivateFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QThread>

#include <QCoro/QCoroSignal>

#include <condition_variable>
#include <mutex>

struct FileWriterState {
    std::mutex mutex;
    std::condition_variable cv;
    quint64 done = 0;
    bool ok = true;
    QString error;
};

class FileWriterWorker final : public QObject
{
    Q_OBJECT
public:
    explicit FileWriterWorker(std::shared_ptr<FileWriterState> state) : m_state(std::move(state)) {}

    void write(quint64 seq, const QString &path, const FileWriter::Producer &produce)
    {
        const QByteArray bytes = produce ? produce() : QByteArray();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
        const QString error = ok ? QString() : file.errorString();
        if (ok)
            PrivateFiles::makePrivate(path);
        {
            std::lock_guard lock(m_state->mutex);
            m_state->done = seq;
            m_state->ok = ok;
            m_state->error = error;
        }
        m_state->cv.notify_all();
        Q_EMIT written(seq, ok, error);
    }

Q_SIGNALS:
    void written(quint64 seq, bool ok, const QString &error);

private:
    std::shared_ptr<FileWriterState> m_state;
};

FileWriter::FileWriter(QString name, QObject *parent) : QObject(parent), m_name(std::move(name)) {}

FileWriter::~FileWriter()
{
    if (!m_worker)
        return;
    waitForAll(quitWaitMs);
    disconnect(m_worker, nullptr, this, nullptr);
    QThread *thread = m_worker->thread();
    QMetaObject::invokeMethod(m_worker, [thread] { thread->quit(); }, Qt::QueuedConnection);
    if (thread->wait(QDeadlineTimer(quitWaitMs)))
        delete thread;
}

quint64 FileWriter::write(const QString &path, Producer produce)
{
    if (!m_worker) {
        m_state = std::make_shared<FileWriterState>();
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
    FileWriterWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, seq, path, produce = std::move(produce)] { worker->write(seq, path, produce); },
                              Qt::QueuedConnection);
    return seq;
}

QCoro::Task<bool> FileWriter::finished(quint64 seq)
{
    QPointer<FileWriter> self(this);
    if (m_done >= seq)
        co_return m_lastOk;   // the latest write tells whether the file holds it
    for (;;) {
        const auto [done, ok, error] = co_await qCoro(this, &FileWriter::written);
        Q_UNUSED(error);
        if (!self)
            co_return false;
        if (done >= seq)
            co_return ok;
    }
}

bool FileWriter::waitForAll(int timeoutMs)
{
    if (!m_worker || m_done >= m_seq)
        return m_lastOk;
    const quint64 target = m_seq;
    bool ok = false;
    QString error;
    {
        std::unique_lock lock(m_state->mutex);
        if (!m_state->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_state->done >= target; }))
            return false;
        ok = m_state->ok;
        error = m_state->error;
    }
    m_done = target;
    m_lastOk = ok;
    if (!ok)
        m_lastError = error;
    Q_EMIT written(target, ok, error);
    return ok;
}

QString FileWriter::lastError() const { return m_lastError; }

#include "FileWriter.moc"

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class WriteProgress;

class AppContainer;

struct FileWriteOptions {
    // Never over a file already there: the write fails instead.
    bool keepExisting = false;
    // Makes the missing folders of the path (off for a path the user picked).
    bool makeFolders = true;
};
class FileWriterWorker;

// Writes whole files on a thread of its own, in the order asked, so the
// caller never waits for the disk (a QSaveFile commit syncs it). The caller
// hands over what to write as a copy; the content is produced on the thread.
// A write is atomic and leaves a file only its user can read.
class FileWriter final : public QObject
{
    Q_OBJECT
public:
    using Producer = std::function<QByteArray()>;
    // Content that can fail to be made (a cipher): none, with the reason in `why`.
    using CheckedProducer = std::function<std::optional<QByteArray>(QString *why)>;
    using Options = FileWriteOptions;
    // How one write ended.
    struct Outcome {
        bool ok = false;
        QString error;
    };

    explicit FileWriter(QString name, QObject *parent = nullptr);
    // Waits a little for what is still queued (the quit); a stuck disk is left behind.
    ~FileWriter() override;

    // Queues the write; returns its number for the waits below.
    quint64 write(const QString &path, Producer produce);
    // Queues one file of its own (an export) and awaits how that write ended.
    QCoro::Task<Outcome> writeFile(QString path, CheckedProducer produce, Options options = {});
    // Awaits write `seq` (and those before it); false when it failed.
    QCoro::Task<bool> finished(quint64 seq);
    // Waits at most `timeoutMs` for every write queued so far: only at quit or in tests.
    bool waitForAll(int timeoutMs = 5000);
    // The error text of the last failed write.
    QString lastError() const;

    static constexpr int quitWaitMs = 2000;

Q_SIGNALS:
    // Posted to the caller's thread after each write.
    void written(quint64 seq, bool ok, const QString &error);

private:
    quint64 queue(const QString &path, CheckedProducer produce, Options options, std::shared_ptr<Outcome> outcome);

    QString m_name;
    quint64 m_seq = 0;
    quint64 m_done = 0;
    bool m_lastOk = true;
    QString m_lastError;
    FileWriterWorker *m_worker = nullptr;
    std::shared_ptr<WriteProgress> m_state;
};

// The writer of the files the user asks for: exports and backups.
FileWriter &userFilesWriterProvider(AppContainer &container);

#pragma once

#include <QLockFile>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <future>
#include <memory>

// One running copy per data folder: every store reads its files once and
// rewrites them whole, so a second writer would undo the first one's work.
// The first copy holds a lock file in the folder and listens on a local
// socket named after it; a later start asks it to show its window and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Primary, RaisedOther, Failed };

    explicit SingleInstance(QString dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the folder's lock on a thread of its own, so the start goes on
    // meanwhile: writing the lock file waits for the disk (10-30 ms).
    // acquire() waits for it; without this call it takes the lock itself.
    void startLocking();
    Outcome acquire();
    // Spanish, for the terminal, when acquire() failed.
    QString failure() const { return m_failure; }

    QString lockPath() const { return m_folder + QStringLiteral("/tertulia.lock"); }
    QString serverName() const;

Q_SIGNALS:
    // Another start on the same folder asked for the window.
    void raiseRequested();

private:
    bool askRunningCopy();
    struct Locked {
        std::unique_ptr<QLockFile> lock;
        bool taken = false;
        QString failure; // the folder could not be made
    };
    static Locked takeLock(const QString &folder, const QString &lockPath);
    std::future<Locked> m_locking;

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
    QString m_failure;
};

#pragma once

#include <QLockFile>
#include <QLocalServer>
#include <QObject>
#include <QString>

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

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
    QString m_failure;
};

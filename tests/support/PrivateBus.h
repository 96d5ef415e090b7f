/*
 * Starts a dbus-daemon in a temporary folder, learns its address from its output and hands out
 * named connections to it, which are closed before the daemon is stopped.
 */
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private message bus for one test, stopped by the PID it started.
class PrivateBus
{
public:
    PrivateBus()
    {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        // Without forking, the daemon stays the process that QProcess started, so the destructor
        // can stop it.
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--address=unix:dir=") + m_dir.path(), QStringLiteral("--print-address=1")});
        m_daemon.start();
        if (!m_daemon.waitForStarted(5000))
            return;
        QByteArray line;
        // The address may arrive in pieces, so this reads up to its line end, for at most 50 waits
        // of 100 ms. No output leaves ok() false.
        for (int i = 0; i < 50 && !line.contains('\n'); ++i) {
            m_daemon.waitForReadyRead(100);
            line += m_daemon.readAllStandardOutput();
        }
        m_address = QString::fromUtf8(line).trimmed();
    }
    ~PrivateBus()
    {
        for (const QString &name : m_names)
            QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(3000))
                m_daemon.kill();
        }
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool ok() const { return !m_address.isEmpty(); }
    QDBusConnection connect(const QString &name)
    {
        // Connection names are shared by the whole process; the object's address keeps two buses
        // apart.
        const QString unique = name + QString::number(reinterpret_cast<quintptr>(this));
        m_names << unique;
        return QDBusConnection::connectToBus(m_address, unique);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

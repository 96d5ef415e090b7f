/*
 * Runs the network scripts as child processes and builds a private network's life on them: start()
 * picks a folder, lets start.sh fill it and loads the testnet.env found there; stop() undoes that.
 * driveUntil() serves the tests that mix real sockets with virtual timers.
 */
#include "TestNetDrive.h"

#include "core/Clock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

bool runTestnetScript(const QString &script, const QStringList &args, int timeoutMs, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"),
            QStringList{qEnvironmentVariable("TERTULIA_SOURCE_DIR") + QStringLiteral("/tests/testnet/") + script} + args);
    // A time-out returns before `output` is written, which is why start() has a text of its own
    // for an empty one.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    const QString out = QString::fromLocal8Bit(p.readAll());
    if (output)
        *output = out;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << out;
        return false;
    }
    return true;
}

bool driveUntil(VirtualClock &clock, const std::function<bool()> &done, int realMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > realMs)
            return false;
        // Five virtual milliseconds per real one: a 30 s timer fires after roughly 6 s.
        clock.advance(25);
        QTest::qWait(5);
    }
    return true;
}

QString PrivateTestNet::start(const QString &name)
{
    // Set before the script runs, so stop() can also clear up after a start that failed halfway.
    m_dir = QDir::tempPath() + QStringLiteral("/tertulia-") + name + u'-' + QString::number(QCoreApplication::applicationPid())
        + u'-' + TestNet::runSuffix();
    QString out;
    if (!runTestnetScript(QStringLiteral("start.sh"), {m_dir}, 90'000, &out))
        return out.isEmpty() ? QStringLiteral("start.sh falló") : out;
    m_net = TestNet::loadFile(m_dir + QStringLiteral("/testnet.env"));
    return m_net.valid() ? QString() : m_net.error;
}

void PrivateTestNet::stop()
{
    if (m_dir.isEmpty())
        return;
    runTestnetScript(QStringLiteral("stop.sh"), {m_dir}, 60'000);
    QDir(m_dir).removeRecursively();
    // Makes a second stop() a no-op.
    m_dir.clear();
}

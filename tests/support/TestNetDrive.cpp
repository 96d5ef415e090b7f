#include "TestNetDrive.h"

#include "core/Clock.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

bool runTestnetScript(const QString &script, const QStringList &args, int timeoutMs, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"),
            QStringList{qEnvironmentVariable("TERTULIA_SOURCE_DIR") + QStringLiteral("/tests/testnet/") + script} + args);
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
        clock.advance(25);
        QTest::qWait(5);
    }
    return true;
}

#include "core/FileWriter.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <QCoro/QCoroTask>

#include <atomic>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestFileWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The content is made and written off the caller's thread, in order: the last one asked stays.
    void writesInOrderOffTheCallersThread()
    {
        TestEnv env;
        const QString path = env.path(QStringLiteral("sub/f.json"));
        FileWriter writer(QStringLiteral("test"));
        std::atomic<bool> onCaller{false};
        QThread *caller = QThread::currentThread();
        quint64 last = 0;
        for (int i = 0; i < 20; ++i)
            last = writer.write(path, [i, caller, &onCaller] {
                if (QThread::currentThread() == caller)
                    onCaller = true;
                return QByteArray::number(i);
            });
        QVERIFY(QCoro::waitFor(writer.finished(last)));
        QVERIFY(!onCaller);
        QCOMPARE(readAll(path), QByteArray("19"));
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions{});
    }

    // A write the disk refuses is reported with its reason; the next one that works says so.
    void failureIsReported()
    {
        TestEnv env;
        const QString path = env.path(QStringLiteral("f.json"));
        QVERIFY(QDir().mkdir(path));
        FileWriter writer(QStringLiteral("test"));
        QSignalSpy written(&writer, &FileWriter::written);
        const quint64 seq = writer.write(path, [] { return QByteArray("x"); });
        QVERIFY(!QCoro::waitFor(writer.finished(seq)));
        QVERIFY(!writer.lastError().isEmpty());
        QCOMPARE(written.size(), 1);
        QVERIFY(!written.first().at(1).toBool());
        QVERIFY(QDir().rmdir(path));
        QVERIFY(QCoro::waitFor(writer.finished(writer.write(path, [] { return QByteArray("y"); }))));
        QCOMPARE(readAll(path), QByteArray("y"));
    }

    // Writes that end in one turn of the loop while someone awaits the first:
    // the wait ends once, and nothing runs into it after it ended.
    void severalWritesEndingTogetherEndTheWaitOnce()
    {
        TestEnv env;
        FileWriter writer(QStringLiteral("test"));
        QList<quint64> seqs;
        for (int i = 0; i < 4; ++i)
            seqs << writer.write(env.path(QStringLiteral("f%1.json").arg(i)), [i] { return QByteArray::number(i); });
        int ended = 0;
        auto wait = [](FileWriter *w, quint64 seq, int *count) -> QCoro::Task<> {
            if (co_await w->finished(seq))
                ++*count;
        };
        wait(&writer, seqs.first(), &ended);
        wait(&writer, seqs.at(1), &ended);
        // Every write ends before the loop runs again, so their signals arrive together.
        for (int waited = 0; waited < 10'000 && !QFileInfo::exists(env.path(QStringLiteral("f3.json"))); waited += 10)
            QThread::msleep(10);
        QThread::msleep(50);
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QCOMPARE(ended, 2);
        // The writer keeps working after it.
        QVERIFY(QCoro::waitFor(writer.finished(writer.write(env.path(QStringLiteral("g.json")), [] { return QByteArray("g"); }))));
        QCOMPARE(ended, 2);
    }

    // The quit: what is queued when the writer goes is on disk after it.
    void destructionWaitsForQueuedWrites()
    {
        TestEnv env;
        const QString path = env.path(QStringLiteral("f.json"));
        {
            FileWriter writer(QStringLiteral("test"));
            writer.write(path, [] {
                QThread::msleep(100);
                return QByteArray("primero");
            });
            writer.write(path, [] { return QByteArray("último"); });
        }
        QCOMPARE(QString::fromUtf8(readAll(path)), QStringLiteral("último"));
    }
};

QTEST_GUILESS_MAIN(TestFileWriter)
#include "test_file_writer.moc"

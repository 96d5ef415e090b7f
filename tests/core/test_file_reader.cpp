/*
 * Checks that readFileBytes gives a file's full content, or no value when the file is missing, and
 * that waiting for it leaves the event loop running. QCoro::waitFor turns the loop until the
 * coroutine ends. The second test uses a named pipe, whose reader has to wait for a writer, to
 * hold the read open for as long as it needs.
 */
#include "core/FileReader.h"

#include "TestEnv.h"

#include <QFile>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestFileReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsWholeFileOrNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::newRow("text") << QByteArray("{\"contacts\": []}") << true;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("binary, larger than a read") << QByteArray(3 * 1024 * 1024, '\x01') << true;
        QTest::newRow("missing") << QByteArray() << false;
    }
    void readsWholeFileOrNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        TestEnv env;
        const QString path = env.path(QStringLiteral("picked.bin"));
        // An empty file must give an empty array and a missing one no value, so the "missing" row
        // leaves the path uncreated.
        if (exists) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const std::optional<QByteArray> read = QCoro::waitFor(readFileBytes(path));
        QCOMPARE(read.has_value(), exists);
        if (exists)
            QCOMPARE(*read, content);
    }

    // A pipe gives its bytes only once someone writes: the loop keeps turning
    // while the read waits, and the bytes arrive whole afterwards.
    void loopTurnsWhileTheReadWaits()
    {
        TestEnv env;
        const QString path = env.path(QStringLiteral("slow.fifo"));
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        std::atomic<bool> loopTurned{false};
        std::thread writer([&] {
            // Writes once the loop has turned, or after 3 s so a blocking read ends too.
            for (int i = 0; i < 300 && !loopTurned; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Opening a pipe for writing blocks until a reader opens it. Closing it afterwards
            // gives the reader its end of file.
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
            if (fd >= 0) {
                const ssize_t written = ::write(fd, "hola", 4);
                Q_UNUSED(written);
                ::close(fd);
            }
        });
        // Runs only once waitFor turns the loop, so the flag shows that the read did not hold this
        // thread.
        QTimer::singleShot(0, this, [&] { loopTurned = true; });
        const std::optional<QByteArray> read = QCoro::waitFor(readFileBytes(path));
        // Joined before the checks, since a failing one returns at once and destroying a joinable
        // std::thread ends the process.
        writer.join();
        QVERIFY(loopTurned);
        QCOMPARE(read, std::optional<QByteArray>("hola"));
    }
};

QTEST_GUILESS_MAIN(TestFileReader)
#include "test_file_reader.moc"

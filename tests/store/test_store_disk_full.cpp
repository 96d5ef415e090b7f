// Storage that refuses writes: the data folder on a 2 MB tmpfs that fills
// during a flood, and a configuration folder mounted read-only. The client
// keeps going, says once what failed, retries with a growing pause, keeps
// what was on disk before, and writes what it held once it can.
// Mounting needs root (CI runs as root); elsewhere the test skips.

#include "StoreRig.h"

#include "ChatRecords.h"
#include "store/HistoryJournal.h"
#include "store/RecordFile.h"

#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// A tmpfs over a folder for the life of the object.
struct Mount {
    QString path;
    bool mounted = false;
    Mount(const QString &where, const char *options) : path(where)
    {
        mounted = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options) == 0;
    }
    bool remount(unsigned long flags, const char *options)
    {
        return ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_REMOUNT | flags, options) == 0;
    }
    ~Mount()
    {
        if (mounted)
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }
};

bool mayMount(QString *why)
{
    if (::geteuid() == 0)
        return true;
    *why = QStringLiteral("montar un tmpfs necesita root");
    return false;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestStoreDiskFull : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QString why;
        if (!mayMount(&why)) {
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
    }

    void fullDataFolderDuringAFlood()
    {
        QTemporaryDir dir;
        Mount disk(dir.path(), "size=2m,mode=0700");
        QVERIFY(disk.mounted);
        LogCapture log;
        QStringList expectedSala;
        QByteArray oldFile;
        {
            StoreRig rig(dir.path());
            rig.feed(QStringLiteral(":ana!u@h JOIN #sala"));
            rig.service->setCurrentChannel(QStringLiteral("#sala"));
            // What was on disk before the flood.
            for (int i = 0; i < 100; ++i)
                rig.store->append(record("#viejo", QStringLiteral("antes %1").arg(i), StoreRig::kStart + i, "bea"), QStringLiteral("p"));
            rig.flushAll();
            const QString viejo = rig.historyDir() + u'/' + historyFileName(QStringLiteral("p|#viejo"));
            oldFile = bytesOf(viejo);
            QVERIFY(!oldFile.isEmpty());
            // Something else takes most of the disk; it goes later.
            {
                QFile filler(dir.filePath(QStringLiteral("relleno")));
                QVERIFY(filler.open(QIODevice::WriteOnly));
                QVERIFY(filler.write(QByteArray(1400 * 1024, 'x')) == 1400 * 1024);
            }

            // The flood: 1,500 lines over three channels, flushed as it comes.
            const QString big(300, u'z');
            QHash<QString, QStringList> sent;
            const auto failures = [&log] { return log.lines.filter(QStringLiteral("No se pudo escribir el historial")).size(); };
            QList<qint64> attempts;   // virtual times of the failed writes
            qsizetype before = failures();
            const auto noteAttempt = [&] {
                if (failures() > before)
                    attempts.append(rig.clock.monotonicMs());
                before = failures();
            };
            for (int i = 0; i < 1500; ++i) {
                const QString channel = QStringLiteral("#sala%1").arg(i % 3 == 0 ? QString() : QString::number(i % 3));
                const QString text = QStringLiteral("línea %1 ").arg(i) + big;
                rig.store->append(record(channel, text, StoreRig::kStart + 1000 + i, "bea"), QStringLiteral("p"));
                sent[channel].append(text);
                if (i % 100 == 99) {
                    rig.clock.advance(ChatHistoryStore::flushMaxWaitMs);
                    QVERIFY(rig.store->waitForWrites());
                    noteAttempt();
                }
            }
            expectedSala = sent.value(QStringLiteral("#sala")).mid(sent.value(QStringLiteral("#sala")).size() - 500);
            QVERIFY(rig.store->writeProblem().startsWith(QStringLiteral("No se pudo guardar el historial: ")));
            QVERIFY(rig.store->hasUnwritten());
            QCOMPARE(bytesOf(viejo), oldFile);

            // Tries again with a growing pause, and says so only once.
            for (int t = 0; t < 300; ++t) {
                rig.clock.advance(500);
                QVERIFY(rig.store->waitForWrites());
                noteAttempt();
            }
            QStringList gaps;
            for (qsizetype i = 1; i < attempts.size(); ++i)
                gaps << QString::number(attempts[i] - attempts[i - 1]);
            const QString shown = gaps.join(u' ');
            QVERIFY2(attempts.size() >= 4, qPrintable(shown));
            // Measured at the flood's 4 s steps, then at 0.5 s: never shorter by more than a step.
            for (qsizetype i = 2; i < attempts.size(); ++i)
                QVERIFY2(attempts[i] - attempts[i - 1] + ChatHistoryStore::flushMaxWaitMs >= attempts[i - 1] - attempts[i - 2], qPrintable(shown));
            QVERIFY2(attempts.last() - attempts[attempts.size() - 2] >= ChatHistoryStore::retryMaxMs - 500, qPrintable(shown));
            QVERIFY2(attempts[1] - attempts[0] <= ChatHistoryStore::flushMaxWaitMs, qPrintable(shown));
            int warnings = 0;
            for (const ChatMessage &m : rig.notifier->state())
                warnings += m.message.contains(QStringLiteral("No se pudo guardar el historial")) ? 1 : 0;
            QCOMPARE(warnings, 1);
            QCOMPARE(bytesOf(viejo), oldFile);

            // Space comes back: everything held is written.
            QVERIFY(QFile::remove(dir.filePath(QStringLiteral("relleno"))));
            rig.clock.advance(ChatHistoryStore::retryMaxMs);
            QVERIFY(rig.store->waitForWrites());
            QVERIFY(rig.store->writeProblem().isEmpty());
            QVERIFY(!rig.store->hasUnwritten());
            QVERIFY(QDir(rig.historyDir()).entryList({HistoryJournal::fileName + u'*'}).isEmpty());
        }
        VirtualClock clock(StoreRig::kStart);
        ChatHistoryStore fresh(clock, dir.filePath(QStringLiteral("chat_history")));
        QList<ChatMessage> sala = fresh.load(QStringLiteral("p|#sala"));
        sala.removeIf([](const ChatMessage &m) { return m.isSystem; });
        // The warning itself may be a line of the conversation.
        QVERIFY(sala.size() >= ChatHistoryStore::maxRecords - 1);
        QCOMPARE(texts(sala), expectedSala.mid(expectedSala.size() - sala.size()));
        QCOMPARE(fresh.load(QStringLiteral("p|#sala1")).size(), 500);
        QCOMPARE(fresh.load(QStringLiteral("p|#sala2")).size(), 500);
        QCOMPARE(bytesOf(dir.filePath(QStringLiteral("chat_history/") + historyFileName(QStringLiteral("p|#viejo")))), oldFile);
    }

    // The preference file's folder read-only: the values stay in use, the
    // failure is told once, the writes are retried, and land once it can.
    void readOnlyConfigurationFolder()
    {
        QTemporaryDir dir;
        Mount disk(dir.path(), "size=1m,mode=0700");
        QVERIFY(disk.mounted);
        const QString ini = dir.filePath(QStringLiteral("tertulia.ini"));
        {
            QSettings seed(ini, QSettings::IniFormat);
            seed.setValue(QStringLiteral("theme"), QStringLiteral("oscuro"));
        }
        const QByteArray before = bytesOf(ini);
        QVERIFY(disk.remount(MS_RDONLY, "size=1m,mode=0700"));
        LogCapture log;
        Preferences prefs(ini);
        prefs.startLoading();
        QVERIFY(QTest::qWaitFor([&] { return prefs.isLoaded(); }));
        QCOMPARE(prefs.getString(QStringLiteral("theme"), QString()), QStringLiteral("oscuro"));
        prefs.setString(QStringLiteral("font_size"), QStringLiteral("14"));
        prefs.setString(QStringLiteral("language"), QStringLiteral("es"));
        QTest::qWait(3500);   // the first try and two retries
        QCOMPARE(prefs.getString(QStringLiteral("font_size"), QString()), QStringLiteral("14"));
        QCOMPARE(log.lines.filter(QStringLiteral("No se pudieron guardar las preferencias")).size(), 1);
        QCOMPARE(bytesOf(ini), before);

        QVERIFY(disk.remount(0, "size=1m,mode=0700"));
        // The file's bytes: a QSettings in this process would share the unsaved values.
        QTRY_VERIFY_WITH_TIMEOUT(bytesOf(ini).contains("font_size=14"), 15'000);
        QVERIFY(bytesOf(ini).contains("theme=oscuro"));
        QVERIFY(bytesOf(ini).contains("language=es"));
        QTRY_VERIFY(log.anyContains(QStringLiteral("Las preferencias vuelven a guardarse")));
    }
};

QTEST_GUILESS_MAIN(TestStoreDiskFull)
#include "test_store_disk_full.moc"

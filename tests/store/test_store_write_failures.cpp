// History writes the disk refuses: kept, retried with back-off, told once in
// the chat, and the warning gone once a write succeeds.

#include "StoreRig.h"

#include "ChatRecords.h"

#include <QTemporaryDir>

class TestStoreWriteFailures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs on the rig's virtual clock: the waits and the retry pauses pass by advancing it, not by
    // sleeping.
    void failedWriteIsToldAndRetried()
    {
        QTemporaryDir dir;
        StoreRig rig(dir.path());
        rig.feed(QStringLiteral(":ana!u@h JOIN #sala"));
        rig.service->setCurrentChannel(QStringLiteral("#sala"));
        rig.store->append(record("#sala", "primero", StoreRig::kStart, "bea", "m1"), QStringLiteral("p"));
        // "primero" is on disk before the trouble starts, so the final load also shows that the
        // later write kept it.
        rig.store->flushDirty();
        QVERIFY(rig.store->writeProblem().isEmpty());

        // The folder replaced by a plain file: no write can succeed there.
        const QString folder = rig.historyDir();
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".aparte")));
        {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // Created after the first flush, so it counts none of the earlier ones: 0 while the folder
        // is blocked, 1 after recovery.
        QSignalSpy flushed(rig.store.get(), &ChatHistoryStore::flushed);
        rig.store->append(record("#sala", "segundo", StoreRig::kStart + 1, "bea", "m2"), QStringLiteral("p"));
        rig.clock.advance(ChatHistoryStore::flushMaxWaitMs);
        QVERIFY(rig.store->writeProblem().startsWith(QStringLiteral("No se pudo guardar el historial: ")));
        QVERIFY(rig.store->hasUnwritten());
        QCOMPARE(flushed.count(), 0);
        rig.clock.advance(3 * ChatHistoryStore::retryMaxMs);   // several retries, all refused
        const auto warnings = [&rig] {
            int n = 0;
            for (const ChatMessage &m : rig.notifier->state())
                n += m.message.contains(QStringLiteral("No se pudo guardar el historial")) ? 1 : 0;
            return n;
        };
        QCOMPARE(warnings(), 1);

        // The plain file has to go first, since the folder cannot be renamed over it.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(folder + QStringLiteral(".aparte"), folder));
        // No pause between tries is longer than retryMaxMs, so one such step reaches the next try
        // however far the back-off has grown.
        rig.clock.advance(ChatHistoryStore::retryMaxMs);
        QVERIFY(rig.store->waitForWrites());
        QVERIFY(rig.store->writeProblem().isEmpty());
        QVERIFY(!rig.store->hasUnwritten());
        QCOMPARE(flushed.count(), 1);
        // A second store on the same folder holds nothing in memory and must read both records
        // from the file.
        ChatHistoryStore fresh(rig.clock, folder);
        QCOMPARE(texts(fresh.load(historyKey(QStringLiteral("p"), QStringLiteral("#sala")))),
                 (QStringList{QStringLiteral("primero"), QStringLiteral("segundo")}));
        // Recovery clears writeProblem(), but the line already told in the chat stays and no
        // second one joins it.
        QCOMPARE(warnings(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStoreWriteFailures)
#include "test_store_write_failures.moc"

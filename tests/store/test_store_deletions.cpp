// Deletions and the privacy switches over a restart of the stores on the same
// folder: what is deleted stays deleted, whatever the switches said.

#include "StoreRig.h"

#include "ChatRecords.h"

#include <QTemporaryDir>

namespace {

// What the second run deletes. KeepChannels removes the nick service together with the private
// conversations; each of the others removes one conversation and must leave the other three.
enum class Deletion { KeepChannels, NickServ, Channel, Conversation };
// Two ways to stop saving during the second run: a write policy that answers false, or the stored
// preference set to false. A deletion has to reach the disk under both.
enum class SavingOff { Incognito, HistorySwitch };

// Reads through the store rather than the list. Sorting makes the result independent of the order
// of the keys, and duplicates stay in, so a record stored twice would fail the comparison.
QStringList storedTexts(StoreRig &rig, const QString &partition)
{
    QStringList out;
    for (const QString &key : rig.store->keysForServer(partition))
        out += texts(rig.store->load(key));
    out.sort();
    return out;
}

// Sorted like storedTexts(), so one expected list serves both. The rows therefore have to list
// their texts in alphabetical order.
QStringList listTexts(const StoreRig &rig)
{
    QStringList out = texts(rig.notifier->state());
    out.sort();
    return out;
}

} // namespace

// QFETCH and addColumn() carry values through QVariant, which needs these types declared as
// metatypes.
Q_DECLARE_METATYPE(Deletion)
Q_DECLARE_METATYPE(SavingOff)

class TestStoreDeletions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void deletionHoldsAfterRestart_data()
    {
        QTest::addColumn<Deletion>("deletion");
        QTest::addColumn<SavingOff>("off");
        QTest::addColumn<QStringList>("left");
        const struct {
            const char *name;
            Deletion d;
            QStringList left;
        } rows[] = {
            {"keep channels", Deletion::KeepChannels, {"canal", "otro canal"}},
            {"nick service", Deletion::NickServ, {"canal", "otro canal", "privado"}},
            {"channel", Deletion::Channel, {"otro canal", "privado", "servicio"}},
            {"conversation", Deletion::Conversation, {"canal", "otro canal", "servicio"}},
        };
        // Four deletions times two switches: eight rows, each with its own folder.
        for (const auto &r : rows) {
            QTest::newRow(QByteArray(r.name) + " incognito") << r.d << SavingOff::Incognito << r.left;
            QTest::newRow(QByteArray(r.name) + " history off") << r.d << SavingOff::HistorySwitch << r.left;
        }
    }

    // Three runs over one folder: fill it, delete with saving off, then read with saving on.
    void deletionHoldsAfterRestart()
    {
        QFETCH(Deletion, deletion);
        QFETCH(SavingOff, off);
        QFETCH(QStringList, left);
        QTemporaryDir dir;
        const QList<ChatMessage> records{record("#sala", "canal", StoreRig::kStart, "bea", "a1"),
                                         record("#otra", "otro canal", StoreRig::kStart + 1, "bea", "a2"),
                                         record("bea", "privado", StoreRig::kStart + 2, "bea", "a3"),
                                         record("nickserv", "servicio", StoreRig::kStart + 3, "NickServ", "a4")};
        // The same records go under two servers, so a deletion that cleaned only one partition
        // would show in the last loop.
        const QStringList partitions{QStringLiteral("irc.parlavox.net"), QStringLiteral("mi.servidor.org")};
        {
            StoreRig rig(dir.path());
            rig.notifier->setMessages(records);
            for (const QString &p : partitions)
                for (const ChatMessage &m : records)
                    rig.store->append(m, p);
            rig.flushAll();
        }
        {
            // With false the rig waits for start(), which lets the preference be seeded
            // beforehand.
            StoreRig rig(dir.path(), false);
            if (off == SavingOff::HistorySwitch)
                rig.seed(QStringLiteral("chat_history_enabled"), false);
            rig.start([&] {
                if (off == SavingOff::Incognito)
                    rig.history->setWritePolicy([] { return false; });
            });
            bool ok = false;
            switch (deletion) {
            // The list goes first, then the history; the second call is made only if the first
            // succeeds.
            case Deletion::KeepChannels: ok = rig.notifier->keepChannelMessagesOnly() && rig.history->deleteAllPrivates(); break;
            case Deletion::NickServ: ok = rig.notifier->clearNickServPrivates(); break;
            // Another case than the stored "#sala", as "Bea" is below for "bea": names must match
            // whatever their case.
            case Deletion::Channel: ok = rig.notifier->deleteChannel(QStringLiteral("#SALA")); break;
            case Deletion::Conversation: ok = rig.notifier->deleteConversation(QStringLiteral("Bea")); break;
            }
            QVERIFY(ok);
            rig.flushAll();
        }
        StoreRig rig(dir.path(), false);
        // Saving is on again, so a record left on disk would be loaded and seen.
        rig.seed(QStringLiteral("chat_history_enabled"), true);
        rig.start();
        QCOMPARE(listTexts(rig), left);
        for (const QString &p : partitions)
            QCOMPARE(storedTexts(rig, p), left);
    }
};

QTEST_GUILESS_MAIN(TestStoreDeletions)
#include "test_store_deletions.moc"

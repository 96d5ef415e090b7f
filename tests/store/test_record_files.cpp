// The record files on disk: the app-wide list in its own file (migrated from
// the old preference value), atomic saves, bounded loads, open errors tried
// again, set-aside copies that deletions reach, private modes, long names.

#include "StoreRig.h"

#include "ChatRecords.h"
#include "store/RecordFile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Builds n records whose times rise by one from kStart, so list order is also time order. With the
// default prefix, record 3 has the text "m3" and the id "m-3", which lets a test tell from the
// text alone which end of a list was cut.
QList<ChatMessage> many(const QString &channel, int n, const QString &prefix = QStringLiteral("m"))
{
    QList<ChatMessage> out;
    for (int i = 0; i < n; ++i)
        out << record(channel, prefix + QString::number(i), StoreRig::kStart + i, QStringLiteral("bea"),
                      prefix + QStringLiteral("-") + QString::number(i));
    return out;
}

// Returns 0 when stat fails, so two missing files would compare as equal; a caller has to prove
// first that the file exists.
ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Reads the disk directly rather than asking the notifier. A file that cannot be opened or is not
// a JSON array gives an empty list, so compare the result with a list that has records in it.
QList<ChatMessage> readList(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return chatMessagesFromJsonArray(QJsonDocument::fromJson(f.readAll()).array());
}

// Qt reports the owner's rights and the current user's rights as separate flags, and both are set
// when the test owns the file. An exact comparison with this value therefore means mode 0600, with
// no group or other bits; the folder value below adds the execute bits for 0700.
const QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                           | QFileDevice::WriteUser;
const QFileDevice::Permissions kFolderMode = kFileMode | QFileDevice::ExeOwner | QFileDevice::ExeUser;

} // namespace

// Each test works in its own temporary folder, so none depends on files left by another. Times
// come from StoreRig::kStart or a VirtualClock, which keeps expected orders and file names exact.
class TestRecordFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oldPreferenceValueMovesIntoTheListFile()
    {
        QTemporaryDir dir;
        const QList<ChatMessage> old = many(QStringLiteral("#sala"), 3);
        // The rig is started by hand further down, because the old preference value has to be in
        // place before start() runs.
        StoreRig rig(dir.path(), false);
        rig.seed(QStringLiteral("all_messages_history"), QString::fromUtf8(chatMessagesToJsonText(old)));
        rig.start();
        QVERIFY(!rig.prefs->contains(QStringLiteral("all_messages_history")));
        QCOMPARE(readList(rig.listPath()), old);
        QCOMPARE(rig.notifier->state(), old);
        // The checks above look at the live objects. The ini file is opened separately, so the
        // pending preference write must finish first.
        rig.prefs->waitForFlush();
        QSettings onDisk(rig.iniPath(), QSettings::IniFormat);
        QVERIFY(!onDisk.contains(QStringLiteral("all_messages_history")));
    }

    void listSavesTouchOnlyItsFileAndOnlyWhenChanged()
    {
        QTemporaryDir dir;
        StoreRig rig(dir.path());
        rig.notifier->setMessages(many(QStringLiteral("#sala"), 10));
        rig.flushAll();
        // Taken after the first flush, so the comparison at the end covers just the second
        // setMessages call.
        const QDateTime iniTime = QFileInfo(rig.iniPath()).lastModified();
        const QByteArray first = QFile(rig.listPath()).exists() ? QByteArray("ok") : QByteArray();
        QCOMPARE(first, QByteArray("ok"));
        QCOMPARE(QFileInfo(rig.listPath()).permissions(), kFileMode);
        // The same list again writes nothing: the file stays the very same one.
        const auto inode = inodeOf(rig.listPath());
        rig.notifier->setMessages(rig.notifier->records());
        rig.flushAll();
        QCOMPARE(inodeOf(rig.listPath()), inode);
        QCOMPARE(QFileInfo(rig.iniPath()).lastModified(), iniTime);
    }

    // A save killed half-way leaves the previous file whole.
    void killDuringSaveLeavesAReadableFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lista.json"));
        const QByteArray a = chatMessagesToJsonText(many(QStringLiteral("#a"), 2000, QStringLiteral("a")));
        const QByteArray b = chatMessagesToJsonText(many(QStringLiteral("#b"), 2000, QStringLiteral("b")));
        QVERIFY(RecordFile::write(path, a, nullptr));
        // The file holds a complete version before the first fork, and the child then alternates
        // between two complete versions. Whenever the kill lands, the only acceptable contents are
        // all of a or all of b.
        for (int round = 0; round < 5; ++round) {
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                for (;;) {
                    RecordFile::write(path, b, nullptr);
                    RecordFile::write(path, a, nullptr);
                }
            }
            // The delay grows from 20 ms to 48 ms over the five rounds, so the kill falls at
            // different points of the write loop. SIGKILL cannot be caught, so the child gets no
            // chance to tidy up.
            usleep(20'000 + round * 7'000);
            ::kill(child, SIGKILL);
            int status = 0;
            // Waiting for the child ensures it is gone before the file is read, and leaves no
            // zombie behind.
            waitpid(child, &status, 0);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray now = f.readAll();
            QVERIFY(now == a || now == b);
        }
    }

    void loadsAreBounded()
    {
        QTemporaryDir dir;
        LogCapture log;
        {
            // The inner scope ends this store before the rig below opens the same folder.
            VirtualClock clock(StoreRig::kStart);
            ChatHistoryStore store(clock, dir.filePath(QStringLiteral("chat_history")));
            for (const ChatMessage &m : many(QStringLiteral("#sala"), 500))
                store.append(m, QStringLiteral("p"));
        }
        const QString huge = dir.filePath(QStringLiteral("chat_history/") + historyFileName(QStringLiteral("p|#grande")));
        {
            QFile f(huge);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Growing an empty file gives it its size without writing 100 MB of data; the size
            // alone puts it over the 16 MB named in the log line checked below.
            QVERIFY(f.resize(100LL * 1024 * 1024));
        }
        const QString six = dir.filePath(QStringLiteral("chat_history/") + historyFileName(QStringLiteral("p|#seis")));
        QVERIFY(RecordFile::write(six, chatMessagesToJsonText(many(QStringLiteral("#seis"), 600)), nullptr));
        QVERIFY(RecordFile::write(dir.filePath(MessagesNotifier::listFileName),
                                  chatMessagesToJsonText(many(QStringLiteral("#sala"), 2500)), nullptr));

        StoreRig rig(dir.path());
        // The list file holds 2500 records, m0 to m2499. Ending at m2499 shows that the cut drops
        // the oldest records and keeps the newest.
        QCOMPARE(rig.notifier->state().size(), MessagesNotifier::maxMessages);
        QCOMPARE(rig.notifier->state().last().message, QStringLiteral("m2499"));
        const QList<ChatMessage> six500 = rig.store->load(QStringLiteral("p|#seis"));
        QCOMPARE(six500.size(), ChatHistoryStore::maxRecords);
        // Of 600 records the newest 500 stay, so the first one left is number 600 - 500 = 100.
        QCOMPARE(six500.first().message, QStringLiteral("m100"));
        QVERIFY(rig.store->load(QStringLiteral("p|#grande")).isEmpty());
        QVERIFY(!QFile::exists(huge));
        QCOMPARE(QDir(rig.historyDir()).entryList({QFileInfo(huge).fileName() + QStringLiteral(".corrupto-*")}).size(), 1);
        QCOMPARE(log.lines.filter(QStringLiteral("más de 16 MB")).size(), 1);
    }

    // An open error is not damage: the file stays, and is read once it can be.
    void openErrorIsRetriedNotSetAside()
    {
        QTemporaryDir dir;
        VirtualClock clock(StoreRig::kStart);
        const QString folder = dir.filePath(QStringLiteral("chat_history"));
        ChatHistoryStore store(clock, folder);
        const QString path = folder + u'/' + historyFileName(QStringLiteral("p|#sala"));
        QVERIFY(RecordFile::makePrivateFolder(folder));
        // A folder at the file's path makes opening fail whatever rights the test runs with, which
        // removing permissions would not do for root.
        QVERIFY(QDir().mkdir(path));   // something that cannot be opened as a file
        store.append(record("#sala", "nuevo", StoreRig::kStart + 10, "bea", "n1"), QStringLiteral("p"));
        store.flushDirty();
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(QDir(folder).entryList({QStringLiteral("*.corrupto-*")}).isEmpty());
        QVERIFY(store.hasUnwritten());

        QVERIFY(QDir().rmdir(path));
        QVERIFY(RecordFile::write(path, chatMessagesToJsonText({record("#sala", "viejo", StoreRig::kStart, "bea", "v1")}), nullptr));
        // Moving the clock by the longest retry delay makes the next attempt due, however many
        // have failed so far.
        clock.advance(ChatHistoryStore::retryMaxMs);
        QVERIFY(store.waitForWrites());
        QVERIFY(!store.hasUnwritten());
        // A second store has no memory of the append, so its result comes from disk. Finding
        // "viejo" before "nuevo" shows that the retried save merged the waiting record with the
        // file's contents instead of overwriting them.
        ChatHistoryStore fresh(clock, folder);
        QCOMPARE(texts(fresh.load(QStringLiteral("p|#sala"))), (QStringList{QStringLiteral("viejo"), QStringLiteral("nuevo")}));
    }

    void privateDeletionsRemoveSetAsideCopies()
    {
        QTemporaryDir dir;
        VirtualClock clock(StoreRig::kStart);
        ChatHistoryStore store(clock, dir.path());
        for (const QString key : {QStringLiteral("p|bea"), QStringLiteral("q|bea"), QStringLiteral("p|#sala")}) {
            QFile f(dir.filePath(historyFileName(key)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("roto");
        }
        for (const QString key : {QStringLiteral("p|bea"), QStringLiteral("q|bea"), QStringLiteral("p|#sala")})
            QVERIFY(store.load(key).isEmpty());   // each set aside
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.corrupto-*")}).size(), 3);
        QVERIFY(store.deleteAllPrivates());
        // Both private copies go, whichever profile prefix they have, while the channel's copy
        // stays. Its suffix is exactly kStart because the virtual clock has not moved.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.corrupto-*")}),
                 QStringList{historyFileName(QStringLiteral("p|#sala")) + QStringLiteral(".corrupto-") + QString::number(StoreRig::kStart)});
    }

    void filesArePrivateAndLongNamesAreKept()
    {
        QTemporaryDir dir;
        const QString channel = u'#' + QString(199, QChar(0x00F1));   // 200 characters, 399 bytes
        {
            StoreRig rig(dir.path());
            rig.store->append(record(channel, "largo", StoreRig::kStart, "bea", "l1"), QStringLiteral("p"));
            rig.notifier->setMessages({record(channel, "largo", StoreRig::kStart, "bea", "l1")});
            rig.flushAll();
            QCOMPARE(QFileInfo(rig.historyDir()).permissions(), kFolderMode);
            for (const QFileInfo &f : QDir(rig.historyDir()).entryInfoList(QDir::Files)) {
                QCOMPARE(f.permissions(), kFileMode);
                // Common file systems allow 255 bytes per name, so this 399-byte channel cannot
                // appear whole in its file name.
                QVERIFY(f.fileName().toUtf8().size() <= 255);
            }
            QCOMPARE(QFileInfo(rig.listPath()).permissions(), kFileMode);
        }
        StoreRig rig(dir.path());
        const QString key = historyKey(QStringLiteral("p"), channel);
        // The new rig starts from disk alone, so getting the full key back shows that the channel
        // name survives even though the file name is too short to hold it.
        QCOMPARE(rig.store->allKeys(), QStringList{key});
        QCOMPARE(texts(rig.store->load(key)), QStringList{QStringLiteral("largo")});
        QVERIFY(rig.store->deleteTargetEverywhere(channel));
        QVERIFY(rig.store->waitForWrites());
        // Lists every regular file, not just the history file, so a leftover companion file would
        // fail here too.
        QVERIFY(QDir(rig.historyDir()).entryList(QDir::Files).isEmpty());
    }
};

// Supplies main() with a core application, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestRecordFiles)
#include "test_record_files.moc"

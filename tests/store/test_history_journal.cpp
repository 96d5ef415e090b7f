// The history journal: what a killed run leaves in it comes back once, in
// order; broken lines are skipped; a complete write empties it; a writer
// stuck on its disk never holds up the caller.

#include "core/Clock.h"
#include "core/Log.h"
#include "store/ChatHistoryStore.h"
#include "store/HistoryJournal.h"
#include "store/RecordFile.h"

#include "ChatRecords.h"
#include "StoreRig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const qint64 kStart = 1'767'225'600'000LL;
const QString kKey = QStringLiteral("p|#sala");

ChatMessage line(const char *text, qint64 offset, const char *id = nullptr)
{
    return record(QStringLiteral("#sala"), QString::fromUtf8(text), kStart + offset, QStringLiteral("bea"),
                  id ? QString::fromUtf8(id) : QString());
}

QByteArray add(const ChatMessage &m) { return HistoryJournal::encode(HistoryJournal::Entry::add(kKey, m)); }
QByteArray removal(const char *id) { return HistoryJournal::encode(HistoryJournal::Entry::remove(kKey, QString::fromUtf8(id))); }
QByteArray dropLine() { return HistoryJournal::encode(HistoryJournal::Entry::drop(kKey)); }
QByteArray writtenLine() { return HistoryJournal::encode(HistoryJournal::Entry::written(kKey)); }

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The child the kill trials end: floods one conversation from its own event
// loop (the store's own timers flush it) and says on stdout, after each
// batch has reached the journal, the number of the last line it holds.
int runFlood(const QString &dir)
{
    SystemClock clock;
    ChatHistoryStore store(clock, dir);
    const QList<ChatMessage> before = store.load(kKey);
    int next = before.isEmpty() ? 0 : before.last().message.mid(1).toInt() + 1;
    QTimer batch;
    QObject::connect(&batch, &QTimer::timeout, &store, [&] {
        for (int i = 0; i < 40; ++i, ++next)
            store.append(record(QStringLiteral("#sala"), u'l' + QString::number(next), kStart + next), QStringLiteral("p"));
        // Said only once the writer has everything up to here.
        if (!store.waitForWrites(2000))
            return;
        std::printf("%d\n", next - 1);
        std::fflush(stdout);
    });
    batch.start(5);
    return QCoreApplication::exec();
}

} // namespace

class TestHistoryJournal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replay_data()
    {
        QTest::addColumn<QList<ChatMessage>>("file");
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("skipped");
        const ChatMessage a = line("a", 0), b = line("b", 1), c = line("c", 2);
        const QList<ChatMessage> abc{a, b, c};
        QTest::newRow("lines after the file") << QList<ChatMessage>{a} << add(b) + add(c) << QStringList{"a", "b", "c"} << 0;
        QTest::newRow("no file yet") << QList<ChatMessage>{} << add(a) + add(b) << QStringList{"a", "b"} << 0;
        // A kill mid-line leaves half of the last one.
        QTest::newRow("torn last line") << QList<ChatMessage>{a} << add(b) + add(c).left(60) << QStringList{"a", "b"} << 1;
        QTest::newRow("broken line between") << QList<ChatMessage>{a} << add(b) + "{\"k\":\"p|#sala\",\"a\":{]\n" + add(c)
                                             << QStringList{"a", "b", "c"} << 1;
        QTest::newRow("line without its record") << QList<ChatMessage>{a} << QByteArray("{\"k\":\"p|#sala\"}\n") + add(b)
                                                 << QStringList{"a", "b"} << 1;
        // The file was written but the kill came before the journal was emptied.
        QTest::newRow("file already holds them") << abc << add(b) + add(c) << QStringList{"a", "b", "c"} << 0;
        QTest::newRow("the same line twice is two lines")
            << QList<ChatMessage>{a} << add(b) + add(b) << QStringList{"a", "b", "b"} << 0;
        ChatMessage edited = line("a editado", 0, "m1");
        edited.isEdited = true;
        QTest::newRow("edit replaces its record") << QList<ChatMessage>{line("a", 0, "m1"), b} << add(edited)
                                                  << QStringList{"a editado", "b"} << 0;
        ChatMessage reacted = line("a", 0, "m1");
        reacted.reactions.insert(QStringLiteral("👍"), 1);
        reacted.reactionUsers.insert(QStringLiteral("👍"), {QStringLiteral("ana")});
        QTest::newRow("reaction replaces its record") << QList<ChatMessage>{line("a", 0, "m1"), b} << add(reacted) + add(c)
                                                      << QStringList{"a", "b", "c"} << 0;
        QTest::newRow("removal") << QList<ChatMessage>{line("a", 0, "m1"), line("b", 1, "m2")} << removal("m1") + add(c)
                                 << QStringList{"b", "c"} << 0;
        QTest::newRow("deleted, then new lines") << abc << add(line("x", 3)) + dropLine() + add(line("d", 4))
                                                 << QStringList{"d"} << 0;
        QTest::newRow("deleted") << abc << add(line("x", 3)) + dropLine() << QStringList{} << 0;
        // Past a "written" mark the file is the truth.
        QTest::newRow("written mark") << QList<ChatMessage>{a, b} << add(b) + add(line("x", 5)) + writtenLine() + add(c)
                                      << QStringList{"a", "b", "c"} << 0;
    }

    void replay()
    {
        QFETCH(QList<ChatMessage>, file);
        QFETCH(QByteArray, journal);
        QFETCH(QStringList, expected);
        QFETCH(int, skipped);
        QTemporaryDir dir;
        VirtualClock clock(kStart);
        const QString path = dir.filePath(historyFileName(kKey));
        if (!file.isEmpty())
            QVERIFY(RecordFile::write(path, chatMessagesToJsonText(file), nullptr));
        {
            QFile j(dir.filePath(HistoryJournal::fileName));
            QVERIFY(j.open(QIODevice::WriteOnly));
            j.write(journal);
        }
        LogCapture log;
        {
            ChatHistoryStore store(clock, dir.path());
            QCOMPARE(texts(store.load(kKey)), expected);
            QCOMPARE(log.lines.filter(QStringLiteral("líneas ilegibles del diario")).size(), skipped ? 1 : 0);
            if (skipped)
                QVERIFY(log.lines.filter(QStringLiteral("líneas ilegibles")).first().contains(QString::number(skipped)));
            // The next flush folds it into the file and empties the journal.
            store.flushDirty();
            QByteArray left;
            QVERIFY(HistoryJournal::readAll(store.journalPath(), &left));
            QVERIFY(left.isEmpty());
            QVERIFY(QDir(dir.path()).entryList({HistoryJournal::fileName + u'*'}).isEmpty());
        }
        if (expected.isEmpty())
            QVERIFY(!QFile::exists(path));
        else
            QCOMPARE(texts(chatMessagesFromJsonArray(RecordFile::readArray(path, 0, u"t").records)), expected);
        ChatHistoryStore again(clock, dir.path());
        QCOMPARE(texts(again.load(kKey)), expected);
    }

    // What a run that never got to write its files (a kill) leaves behind.
    void unwrittenLinesComeBackFromTheJournal()
    {
        QTemporaryDir dir;
        VirtualClock clock(kStart);
        {
            ChatHistoryStore store(clock, dir.path());
            store.append(line("viejo", 0), QStringLiteral("p"));
            store.flushDirty();
        }
        const QString path = dir.filePath(historyFileName(kKey));
        const QByteArray fileBefore = readAll(path);
        {
            // Left without its destructor, as a kill leaves it.
            VirtualClock frozen(kStart);
            auto *store = new ChatHistoryStore(frozen, dir.path());
            store->append(line("uno", 1), QStringLiteral("p"));
            store->append(line("dos", 2, "m2"), QStringLiteral("p"));
            store->append(line("dos editado", 2, "m2"), QStringLiteral("p"));
            store->append(record(QStringLiteral("ana"), QStringLiteral("privado"), kStart + 3), QStringLiteral("p"));
            QVERIFY(store->waitForWrites(5000));
            QTRY_VERIFY(readAll(store->journalPath()).count('\n') == 4);
        }
        QCOMPARE(readAll(path), fileBefore);
        {
            ChatHistoryStore store(clock, dir.path());
            QCOMPARE(texts(store.load(kKey)), (QStringList{"viejo", "uno", "dos editado"}));
            QCOMPARE(texts(store.load(QStringLiteral("p|ana"))), QStringList{"privado"});
            // Written at the next flush without being asked.
            clock.advance(ChatHistoryStore::flushMaxWaitMs);
            QVERIFY(store.waitForWrites(5000));
            QVERIFY(QDir(dir.path()).entryList({HistoryJournal::fileName + u'*'}).isEmpty());
            QCOMPARE(texts(chatMessagesFromJsonArray(RecordFile::readArray(path, 0, u"t").records)),
                     (QStringList{"viejo", "uno", "dos editado"}));
            // A new journal is the user's alone too.
            store.append(line("tres", 4), QStringLiteral("p"));
            QVERIFY(store.waitForWrites(5000));
            QTRY_VERIFY(QFile::exists(store.journalPath()));
            struct stat st{};
            QCOMPARE(::stat(QFile::encodeName(store.journalPath()).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, 0600u);
        }
    }

    // A deleted conversation is gone from the journal too, and a write in
    // flight does not bring its file back.
    void deletionIsNotUndoneByTheJournal()
    {
        QTemporaryDir dir;
        VirtualClock clock(kStart);
        {
            ChatHistoryStore store(clock, dir.path());
            for (int i = 0; i < 500; ++i)
                store.append(line("x", i), QStringLiteral("p"));
            clock.advance(ChatHistoryStore::flushMaxWaitMs);   // a write starts
            store.append(line("y", 600), QStringLiteral("p"));
            QVERIFY(store.deleteKey(kKey));
            QVERIFY(store.waitForWrites(5000));
            QVERIFY(!QFile::exists(dir.filePath(historyFileName(kKey))));
            clock.advance(ChatHistoryStore::flushMaxWaitMs);
            QVERIFY(store.waitForWrites(5000));
            QByteArray journal;
            QVERIFY(HistoryJournal::readAll(store.journalPath(), &journal));
            QVERIFY(!journal.contains("\"y\""));
        }
        ChatHistoryStore again(clock, dir.path());
        QVERIFY(again.load(kKey).isEmpty());
        QVERIFY(!QFile::exists(dir.filePath(historyFileName(kKey))));
    }

    // The writer blocked for good on its journal (a FIFO nobody reads):
    // appends and flushes still return at once, and quitting gives up after its bound.
    void stuckWriterNeverHoldsTheCaller()
    {
        QTemporaryDir dir;
        VirtualClock clock(kStart);
        const QString fifo = dir.filePath(HistoryJournal::fileName);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QElapsedTimer t;
        {
            ChatHistoryStore store(clock, dir.path());
            t.start();
            qint64 worst = 0;
            for (int i = 0; i < 2000; ++i) {
                QElapsedTimer one;
                one.start();
                store.append(line("z", i), QStringLiteral("p"));
                if (i % 200 == 0)
                    clock.advance(ChatHistoryStore::flushMaxWaitMs);
                worst = std::max(worst, one.elapsed());
            }
            QVERIFY2(worst < 50, qPrintable(QString::number(worst)));
            QVERIFY(!store.waitForWrites(100));
            t.restart();
        }
        QVERIFY(t.elapsed() < ChatHistoryStore::quitWaitMs + 2000);
    }

    // kill -9 at random moments of a flood, with flushes going on: each
    // restart finds every line the killed run had journaled, once and in
    // order, and the next run goes on writing the same file.
    void killedFloodLosesNothing()
    {
        QTemporaryDir dir;
        auto *rng = QRandomGenerator::global();
        int lastSeen = -1;
        for (int trial = 0; trial < 12; ++trial) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--flood"), dir.path()});
            QVERIFY(child.waitForStarted());
            QElapsedTimer t;
            t.start();
            const int lifeMs = 150 + int(rng->bounded(1800));
            QByteArray out;
            while (t.elapsed() < lifeMs && child.state() == QProcess::Running)
                if (child.waitForReadyRead(20))
                    out += child.readAll();
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(5000));
            out += child.readAll();
            const QList<QByteArray> said = out.trimmed().split('\n');
            const int acknowledged = said.last().isEmpty() ? -1 : said.last().toInt();

            VirtualClock clock(kStart);
            ChatHistoryStore store(clock, dir.path());
            const QStringList got = texts(store.load(kKey));
            QVERIFY2(!got.isEmpty() || acknowledged < 0, "nada en el historial");
            const int last = got.isEmpty() ? -1 : got.last().mid(1).toInt();
            QVERIFY2(last >= acknowledged, qPrintable(QStringLiteral("ensayo %1: último %2, confirmado %3").arg(trial).arg(last).arg(acknowledged)));
            QVERIFY(last >= lastSeen);
            const int first = last - int(got.size()) + 1;
            for (int i = 0; i < got.size(); ++i)
                QCOMPARE(got[i], u'l' + QString::number(first + i));
            QCOMPARE(got.size(), std::min<qsizetype>(ChatHistoryStore::maxRecords, last + 1));
            lastSeen = last;
        }
        QVERIFY(lastSeen > 1000);
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--flood") {
        QCoreApplication app(argc, argv);
        return runFlood(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestHistoryJournal test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_history_journal.moc"

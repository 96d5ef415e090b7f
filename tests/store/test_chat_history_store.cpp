// History files: names, limits, restart, broken files, deletion, queries,
// debounced and atomic writes.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "store/ChatHistory.h"
#include "store/ChatHistoryStore.h"
#include "store/MessagesNotifier.h"
#include "store/MessageIdIndex.h"

#include "ChatRecords.h"
#include "FakeIrcServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// Base time in milliseconds since the epoch. Tests add small offsets to it, so the order of
// records comes from these values and not from the machine's clock.
const qint64 kStart = 1'767'225'600'000LL;
const QString kServer = QStringLiteral("irc.parlavox.net");

// The writer the crash test kills: rewrites one conversation as fast as it can.
int runWriter(const QString &dir)
{
    SystemClock clock;
    ChatHistoryStore store(clock, dir);
    // There is no way out of this loop: the process ends only when it is killed, so the store's
    // destructor never gets to tidy up the file.
    for (qint64 i = 0;; ++i) {
        // The letter goes from a to z and starts again at i = 26. The 4000 characters make each
        // record large, so that a good part of the time is spent writing and a kill is likely to
        // fall inside a write.
        store.append(record(QStringLiteral("#canal"), QString(4000, QChar(char16_t(u'a' + i % 26))), kStart + i), kServer);
        // No event loop runs here and nothing waits for the flush delay, so each append has to be
        // pushed out by hand.
        store.flushDirty();
    }
    return 0;
}

// One run of the application's own store wiring against a scripted server:
// its history files and preferences go where the process's data and config
// folders say. "write" receives two messages and pins one, then quits at
// once (what is pending is written on the way out); "read" starts again,
// gets the conversation's history replayed and prints what it found.
int runSession(const QString &phase, quint16 port)
{
    // These two names become part of the data path. The restart test looks for the history under
    // Parlavox/Tertulia, so a change here has to be made there too.
    QCoreApplication::setOrganizationName(QStringLiteral("Parlavox"));
    QCoreApplication::setApplicationName(QStringLiteral("Tertulia"));
    // Stays 1 unless a phase runs to its end. The early returns 3 to 6 tell the parent which step
    // failed: preferences, connection, received messages or replay.
    int status = 1;
    {
        // The inner block matters: the container is destroyed at its closing brace, before the
        // final flush and return, and the write phase relies on that teardown to save its pending
        // records and the pin.
        AppContainer container;
        Config config;
        // Listens on a free loopback port that nobody answers. The configured hosts and ports all
        // point at it, so a connection made from the configuration stays on this machine; the
        // scripted server's port is passed to connect() apart.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        config.ircHostBrezo = config.ircHostJunco = config.ircHostLegacy = config.ircHostPlain = QStringLiteral("127.0.0.1");
        config.ircTlsPort = config.ircPlainPort = closed.serverPort();
        // Goes in before the first provider call, so services built from the container can find
        // this configuration and not a default one.
        container.set<Config>("config", std::make_unique<Config>(config));
        Preferences &prefs = preferencesProvider(container);
        if (!QCoro::waitFor(prefs.ensureLoaded()))
            return 3;
        IRCService &irc = ircServiceProvider(container);
        // The result is dropped; what counts is that the call is made before the connection brings
        // any message.
        chatHistoryProvider(container);
        MessagesNotifier &messages = messagesNotifierProvider(container);
        QElapsedTimer t;
        // One timer serves the whole run, so the 20 seconds are shared by all the waits: if
        // registration takes 15, only 5 are left for the messages.
        t.start();
        // Runs the event loop in slices of up to 10 ms until the condition holds or time is up.
        // The condition is tested once more at the end, so one met in the last slice still counts.
        const auto spin = [&](const std::function<bool()> &done) {
            while (!done() && t.elapsed() < 20'000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return done();
        };
        // A good result from connect() is not yet a registered session, so registration is awaited
        // separately; both failures give exit code 4.
        if (!QCoro::waitFor(irc.connect(QStringLiteral("127.0.0.1"), QStringLiteral("ana"), port, false)).ok
            || !spin([&] { return irc.isRegistered(); }))
            return 4;
        // Standard output is a pipe here and would be held back in a buffer. The parent sends its
        // lines only after reading this word, so without the flush both processes would wait for
        // each other.
        std::printf("REGISTERED\n");
        std::fflush(stdout);
        // A channel that does not exist yet counts as an empty list, which lets the waits poll
        // before the first message has created it.
        const auto buffer = [&] {
            const IrcChannel *c = irc.channel(QStringLiteral("#canal"));
            return c ? c->messages.toList() : QList<ChatMessage>{};
        };
        if (phase == u"write") {
            if (!spin([&] { return buffer().size() == 2; }))
                return 5;
            // No events are processed after the pin, so its record can only reach the disk through
            // the teardown of the container.
            irc.pinMessage(QStringLiteral("#canal"), QStringLiteral("m2"), false, QStringLiteral("ana"));
            status = 0;
        } else {
            // Before the replay: what the files and the saved list hold.
            HistoryQuery q;
            q.target = QStringLiteral("#canal");
            QStringList found;
            // Goes through the facade as the application does, and marks a pinned record with a
            // star, so one line of output shows text, order and pin together.
            for (const ChatMessage &m : chatHistoryProvider(container).search(10, QStringLiteral("127.0.0.1"), q))
                found << m.message + (m.isPinned ? QStringLiteral("*") : QString());
            QStringList listed;
            for (const ChatMessage &m : messages.state())
                listed << m.message;
            std::printf("FILES %s\nLIST %s\n", qPrintable(found.join(u'|')), qPrintable(listed.join(u'|')));
            std::fflush(stdout);
            // Printed after the two lists have been read. The parent holds the replay back until
            // this word, so FILES and LIST can only show what was saved by earlier runs.
            std::printf("READY\n");
            std::fflush(stdout);
            // Both lines, whatever join lines come with them.
            const auto hasBoth = [&] {
                // A counter of its own that hides the list of the same name. Each line adds 0 or 1
                // and one without an id adds 0: a join line, m1 and m2 give 0 + 1 + 1 = 2.
                int found = 0;
                for (const ChatMessage &m : buffer())
                    found += m.messageId == QStringLiteral("m1") || m.messageId == QStringLiteral("m2");
                return found == 2;
            };
            if (!spin(hasBoth))
                return 6;
            QStringList pinned;
            for (const ChatMessage &m : buffer()) {
                if (m.isPinned)
                    pinned << *m.messageId;
            }
            std::printf("PINNED %s\n", qPrintable(pinned.join(u'|')));
            status = 0;
        }
    }
    // Sends out the PINNED line, which was printed without a flush of its own.
    std::fflush(stdout);
    return status;
}

} // namespace

// Tests that touch files work in a temporary folder of their own, and inside this process a
// VirtualClock moves the flush delay without real waiting. A restart is imitated by destroying one
// store and opening another over the same folder. Two tests start this executable again, with
// --session or --writer, because they need a real exit or a kill. Where a file's content matters
// it is read directly as well as through the store.
class TestChatHistoryStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The ids index of the list and the history files: a trimmed id is
    // forgotten, a held one never is, pending records leave its counts.
    void idIndexForgetsTrimmedIdsWithoutLosingHeldOnes()
    {
        // Only a null id leaves messageId unset; an empty but non-null one would be stored as an
        // id.
        auto line = [](const QString &text, const QString &id = QString()) {
            ChatMessage m;
            m.channel = QStringLiteral("#sala");
            m.nick = QStringLiteral("ana");
            m.message = text;
            if (!id.isNull())
                m.messageId = id;
            return m;
        };
        QList<ChatMessage> list;
        // The index does not watch the list: whoever changes the list has to report the change
        // with the matching call, as the steps below do.
        MessageIdIndex index;
        ChatMessage pending = line(QStringLiteral("p"), QStringLiteral("p-id"));
        pending.isPending = true;
        pending.pendingId = QStringLiteral("local-1");
        list << pending << line(QStringLiteral("x"), QStringLiteral("x-id")) << line(QStringLiteral("sin id"));
        index.rebuild(list);
        QVERIFY(index.anyPending() && index.anyPendingId());
        QVERIFY(index.mayContain(QStringLiteral("x-id")));
        // The third line has no id and must add nothing to the index, not even an empty entry.
        QVERIFY(!index.mayContain(QStringLiteral("")));
        // The only pending record leaves, so both pending counts must fall back to zero. The index
        // needs the removed record itself, which takeFirst() hands over.
        index.dropFront(list.takeFirst());
        QVERIFY(!index.anyPending() && !index.anyPendingId());
        QVERIFY(!index.mayContain(QStringLiteral("p-id")));
        // With the pending record gone, position 0 is the x line. The old record is passed along
        // with the new one so that the index can tell which id is being exchanged.
        index.replaceAt(0, list[0], line(QStringLiteral("x"), QStringLiteral("y-id")));
        QVERIFY(index.mayContain(QStringLiteral("y-id")));
        for (int i = 0; i < 500; ++i) {
            const ChatMessage m = line(QString::number(i), QStringLiteral("n-%1").arg(i));
            list.append(m);
            index.append(m);
            // Trims to five lines after each append. The list starts with two, so the first drop
            // comes at i = 3, when it reaches six.
            while (list.size() > 5)
                index.dropFront(list.takeFirst());
        }
        // The five survivors are n-495 to n-499. The method's name would allow a false yes, but
        // this asks for an exact answer: n-494 must already be forgotten.
        for (int i = 0; i < 500; ++i)
            QCOMPARE(index.mayContain(QStringLiteral("n-%1").arg(i)), i >= 495);
    }

    void fileNamesAndRestart()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        {
            ChatHistoryStore store(clock, dir.path());
            store.append(record(QStringLiteral("#canal"), QStringLiteral("hola"), kStart), QStringLiteral("S"));
            store.append(record(QStringLiteral("bea"), QStringLiteral("privado"), kStart + 1), QStringLiteral("S"));
            // Both appends fall within one delay, and moving the clock by exactly that delay is
            // enough to set off the write.
            clock.advance(ChatHistoryStore::flushDelayMs);
        }
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("S%7C%23canal.json"))));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("S%7Cbea.json"))));

        ChatHistoryStore again(clock, dir.path());
        // The new store has been given no record, so its keys can only come from the folder. The
        // extra parentheses keep the commas in the braces from splitting the macro's arguments.
        QCOMPARE(again.keysForServer(QStringLiteral("S")), (QStringList{QStringLiteral("S|#canal"), QStringLiteral("S|bea")}));
        const auto back = again.load(QStringLiteral("S|#canal"));
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.first().message, QStringLiteral("hola"));
    }

    void keyEncoding_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("file");
        QTest::newRow("channel") << QStringLiteral("S|#canal") << QStringLiteral("S%7C%23canal.json");
        QTest::newRow("unreserved stay") << QStringLiteral("a-b_c.d!e~f*g'h(i)") << QStringLiteral("a-b_c.d!e~f*g'h(i).json");
        // Encoding works on UTF-8 bytes, not on characters: ñ is the two bytes C3 and B1, so it
        // becomes %C3%B1.
        QTest::newRow("utf-8 bytes") << QStringLiteral("S|#niño") << QStringLiteral("S%7C%23ni%C3%B1o.json");
        // The dots stay as they are; turning the slash into %2F is what keeps the name a single
        // path component.
        QTest::newRow("slash can't escape the folder") << QStringLiteral("S|../x") << QStringLiteral("S%7C..%2Fx.json");
    }
    void keyEncoding()
    {
        QFETCH(QString, key);
        QFETCH(QString, file);
        QCOMPARE(historyFileName(key), file);
        // The way back must be exact, because after a restart the conversation keys are recovered
        // from file names.
        QCOMPARE(historyKeyFromFileName(file), std::optional<QString>(key));
    }

    void textsSurviveTheFile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes and backslashes") << QStringLiteral("dijo \"hola\" en C:\\temp\\");
        QTest::newRow("control characters") << QStringLiteral("a\tb\nc\rd\x01e\x1f\bf\fg");
        QTest::newRow("accents, euro, emoji") << QStringLiteral("ñandú €5 😀👍🏽");
        QTest::newRow("line break marker and formatting") << (QStringLiteral("uno") + QChar(0xE000) + QStringLiteral("\x02dos\x0F"));
        // Half of a surrogate pair has no UTF-8 form. A plain conversion would put a replacement
        // character in its place and the comparison with the original text would fail.
        QTest::newRow("lone surrogate") << (QStringLiteral("x") + QChar(0xD83D) + QStringLiteral("y"));
    }
    void textsSurviveTheFile()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        VirtualClock clock;
        // The nick and the id carry a quote and a backslash of their own, so escaping is tested
        // beyond the message text.
        ChatMessage m = record(QStringLiteral("#canal"), text, kStart, QStringLiteral("n\"ick"), QStringLiteral("id\\1"));
        {
            // Neither the clock nor flushDirty() is used: the record reaches the file because the
            // store's destructor writes what is pending.
            ChatHistoryStore store(clock, dir.path());
            store.append(m, kServer);
        }
        // The file is first read with Qt's own JSON parser. With the store alone, a mistake shared
        // by its writer and its reader could cancel out and go unnoticed.
        QFile file(dir.filePath(historyFileName(historyKey(kServer, QStringLiteral("#canal")))));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.array().first().toObject().value(QStringLiteral("message")).toString(), text);
        ChatHistoryStore again(clock, dir.path());
        const auto back = again.load(historyKey(kServer, QStringLiteral("#canal")));
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.first().message, text);
        QCOMPARE(back.first().nick, m.nick);
        QCOMPARE(back.first().messageId, m.messageId);
    }

    void recordSavedAgainReplacesItsCopy()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        const QString key = historyKey(kServer, QStringLiteral("#canal"));
        {
            ChatHistoryStore store(clock, dir.path());
            ChatMessage m = record(QStringLiteral("#canal"), QStringLiteral("fijable"), kStart, QStringLiteral("bea"), QStringLiteral("m1"));
            store.append(m, kServer);
            store.append(record(QStringLiteral("#canal"), QStringLiteral("otro"), kStart + 1), kServer);
            // The id m1 ties the three appends together. Each later one takes the place of the
            // copy before it, so the file ends with two records and not four, and this one stays
            // ahead of the other.
            m.isPinned = true;
            store.append(m, kServer);   // pinned
            m.isPinned = false;
            store.append(m, kServer);   // and unpinned again
        }
        ChatHistoryStore again(clock, dir.path());
        const auto back = again.load(key);
        QCOMPARE(back.size(), 2);
        QCOMPARE(back.first().message, QStringLiteral("fijable"));
        QVERIFY(!back.first().isPinned);   // no stale pinned copy comes back after a restart
    }

    // The copy is found through an index of the cached file: trimmed and
    // removed records no longer count, kept ones still do.
    void replacementFollowsTrimAndRemoval_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("one trimmed") << 501;
        QTest::newRow("many trimmed") << 1300;   // the file rolled over more than once
    }

    void replacementFollowsTrimAndRemoval()
    {
        QFETCH(int, lines);
        // With 501 lines the kept ids are m1 to m500 and first is 1; with 1300 they are m800 to
        // m1299 and first is 800.
        const int first = lines - 500;   // the oldest kept record
        QTemporaryDir dir;
        VirtualClock clock;
        ChatHistoryStore store(clock, dir.path());
        const QString key = historyKey(kServer, QStringLiteral("#canal"));
        // Id and timestamp come from the same number, so calling it twice with one n and different
        // texts gives two versions of one record.
        auto withId = [](int n, const QString &text) {
            return record(QStringLiteral("#canal"), text, kStart + n, QStringLiteral("bea"), QStringLiteral("m%1").arg(n));
        };
        for (int i = 0; i < lines; ++i)
            store.append(withId(i, QString::number(i)), kServer);
        // Goes to the end although its timestamp is the oldest: records stay in order of arrival.
        // It also pushes out m(first), since the file was full.
        store.append(withId(0, QStringLiteral("vuelve")), kServer);     // trimmed: new again
        store.append(withId(first + 249, QStringLiteral("editado")), kServer);  // kept: replaced
        // Leaves 499 records. The next append finds no copy and brings the count back to 500
        // without trimming; the one after it must replace that copy and not add another.
        QVERIFY(store.removeMessage(kServer, QStringLiteral("#canal"), QStringLiteral("m%1").arg(first + 299)));
        store.append(withId(first + 299, QStringLiteral("otra vez")), kServer);
        store.append(withId(first + 299, QStringLiteral("otra vez")), kServer);
        const auto back = store.load(key);
        QCOMPARE(back.size(), 500);
        QCOMPARE(back.last().message, QStringLiteral("otra vez"));
        QCOMPARE(back[back.size() - 2].message, QStringLiteral("vuelve"));
        // With 501 lines the edited record is m250. The return of m0 pushed m1 out, so index 0
        // holds m2 and m250 sits at 248. The removal came later in the list and does not move it.
        QCOMPARE(back[250 - 2].message, QStringLiteral("editado"));
    }

    void keepsNewest500AndWritesOncePerBurst()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        ChatHistoryStore store(clock, dir.path());
        int writes = 0;
        connect(&store, &ChatHistoryStore::flushed, this, [&] { ++writes; });
        // The clock stands still during all 501 appends, so they belong to one burst and share one
        // delay.
        for (int i = 0; i < 501; ++i)
            store.append(record(QStringLiteral("#canal"), QString::number(i), kStart + i), kServer);
        clock.advance(ChatHistoryStore::flushDelayMs);
        // Moving the clock only starts the write; the count and the file are reliable once it has
        // finished.
        store.waitForWrites();
        QCOMPARE(writes, 1);
        QFile file(dir.filePath(historyFileName(historyKey(kServer, QStringLiteral("#canal")))));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
        QCOMPARE(array.size(), 500);
        // Of the texts 0 to 500 only the first is dropped, which leaves 1 to 500.
        QCOMPARE(array.first().toObject().value(QStringLiteral("message")).toString(), QStringLiteral("1"));
        QCOMPARE(array.last().toObject().value(QStringLiteral("message")).toString(), QStringLiteral("500"));
    }

    void busyConversationIsStillWritten()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        ChatHistoryStore store(clock, dir.path());
        int writes = 0;
        connect(&store, &ChatHistoryStore::flushed, this, [&] { ++writes; });
        // A message every 500 ms never leaves 800 ms of quiet.
        for (int i = 0; i < 20; ++i) {
            store.append(record(QStringLiteral("#canal"), QString::number(i), kStart + i), kServer);
            clock.advance(500);
            // Lets a write started by this step finish and be counted before the next append.
            store.waitForWrites();
        }
        // The loop covers 20 × 500 ms = 10 seconds. A delay that began again with each message
        // would give no write in that time, so two or more show that the waiting has a limit.
        QVERIFY(writes >= 2);
        // The upper bound keeps the grouping: at most 4 writes for 20 messages is at least 5
        // messages a write on average.
        QVERIFY(writes <= 4);
    }

    void brokenFileIsKeptAside()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        const QString name = historyFileName(historyKey(kServer, QStringLiteral("#canal")));
        {
            // The block closes the file, and so flushes its buffer, before the store looks at it.
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[{\"nick\": \"bea\", roto");
        }
        QStringList log;
        const int id = Log::addObserver([&](const QString &l) { log << l; });
        ChatHistoryStore store(clock, dir.path());
        // An unreadable file loads as an empty conversation, not as an error the caller has to
        // handle.
        QVERIFY(store.load(historyKey(kServer, QStringLiteral("#canal"))).isEmpty());
        // The new record is written under the original name, so the broken content must have been
        // moved away by then or it would be lost.
        store.append(record(QStringLiteral("#canal"), QStringLiteral("nuevo"), kStart), kServer);
        store.flushDirty();
        // The observer refers to a local list, so it is taken off as soon as the lines of interest
        // are in.
        Log::removeObserver(id);
        const QStringList aside = QDir(dir.path()).entryList({name + QStringLiteral(".corrupto-*")});
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The set-aside copy must match byte for byte, so that its text can still be recovered by
        // hand.
        QCOMPARE(kept.readAll(), QByteArray("[{\"nick\": \"bea\", roto"));
        QCOMPARE(log.filter(QStringLiteral("Historial ilegible")).size(), 1);
        QCOMPARE(store.load(historyKey(kServer, QStringLiteral("#canal"))).size(), 1);
    }

    void mistypedRecordsAreSkipped()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        QFile f(dir.filePath(historyFileName(QStringLiteral("S|#c"))));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The array itself is valid JSON, so the fault lies with single records: one has a number
        // as nick and one is not an object. They are passed over while their good neighbour is
        // kept.
        f.write("[{\"nick\":\"a\",\"channel\":\"#c\",\"message\":\"bien\",\"timestamp\":1767225600000},"
                "{\"nick\":5,\"channel\":\"#c\",\"message\":\"mal\",\"timestamp\":1},"
                "\"no es un objeto\"]");
        f.close();
        ChatHistoryStore store(clock, dir.path());
        const auto list = store.load(QStringLiteral("S|#c"));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().message, QStringLiteral("bien"));
    }

    void deletingPrivatesKeepsChannels()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        ChatHistoryStore store(clock, dir.path());
        store.append(record(QStringLiteral("#canal"), QStringLiteral("c"), kStart), QStringLiteral("A"));
        store.append(record(QStringLiteral("bea"), QStringLiteral("p"), kStart), QStringLiteral("A"));
        store.append(record(QStringLiteral("carl"), QStringLiteral("p"), kStart), QStringLiteral("B"));
        store.flushDirty();
        // Takes bea from A only. B's carl stays until deleteAllPrivates(), and the channel
        // outlives both calls.
        QVERIFY(store.deletePrivates(QStringLiteral("A")));
        QCOMPARE(store.allKeys(), (QStringList{QStringLiteral("A|#canal"), QStringLiteral("B|carl")}));
        QVERIFY(store.deleteAllPrivates());
        QCOMPARE(store.allKeys(), QStringList{QStringLiteral("A|#canal")});
        // The deletions reach the journal too, which goes once it is folded.
        QVERIFY(store.waitForWrites());
        // Lists whatever files are in the folder, so a leftover journal or the file of a deleted
        // private would make this fail.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("A%7C%23canal.json")});
    }

    void queryAcrossConversations()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        ChatHistoryStore store(clock, dir.path());
        // The records are added out of time order, +1, +3, +2 and +4, so the expected order cannot
        // come from the order of appending.
        store.append(record(QStringLiteral("#a"), QStringLiteral("Hola mundo"), kStart + 1, QStringLiteral("Bea")), kServer);
        store.append(record(QStringLiteral("#b"), QStringLiteral("hola otra vez"), kStart + 3, QStringLiteral("carl")), kServer);
        store.append(record(QStringLiteral("#b"), QStringLiteral("adiós"), kStart + 2, QStringLiteral("bea")), kServer);
        store.append(record(QStringLiteral("#x"), QStringLiteral("hola"), kStart + 4), QStringLiteral("otro"));
        HistoryQuery all;
        QStringList got;
        for (const auto &m : store.query(10, kServer, all))
            got << m.message;
        // Newest first across conversations: +3, +2, +1. The record at +4 is the newest of all but
        // belongs to another server.
        QCOMPARE(got, (QStringList{QStringLiteral("hola otra vez"), QStringLiteral("adiós"), QStringLiteral("Hola mundo")}));
        HistoryQuery text;
        text.text = QStringLiteral("HOLA");
        // Two texts match whatever their case; a limit of 1 must keep the newer, at +3, and not
        // the first one found.
        QCOMPARE(store.query(1, kServer, text).first().message, QStringLiteral("hola otra vez"));
        HistoryQuery nick;
        // Part of a nick is enough, in either case. Bea in #a matches too, but the target leaves
        // only the one in #b.
        nick.nick = QStringLiteral("BE");
        nick.target = QStringLiteral("#b");
        QCOMPARE(store.query(10, kServer, nick).size(), 1);
        HistoryQuery range;
        // Both ends are inclusive: since and until name the same millisecond and still find the
        // record at +2.
        range.since = QDateTime::fromMSecsSinceEpoch(kStart + 2, Qt::UTC);
        range.until = QDateTime::fromMSecsSinceEpoch(kStart + 2, Qt::UTC);
        QCOMPARE(store.query(10, kServer, range).size(), 1);
        // A limit of zero means no results, not an unlimited search.
        QVERIFY(store.query(0, kServer, all).isEmpty());
    }

    void facadeRules()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        Config config;
        config.ircHostLegacy = QStringLiteral("irc.parlavox.net");
        config.ircHostBrezo = QStringLiteral("brezo.parlavox.net");
        ChatHistoryStore store(clock, dir.path());
        ChatHistory history(store, config);
        // One partition for all of the network's own servers; others keep their host.
        QCOMPARE(history.partitionFor(QStringLiteral("BREZO.parlavox.net")), QStringLiteral("irc.parlavox.net"));
        QCOMPARE(history.partitionFor(QStringLiteral("bnc.example")), QStringLiteral("bnc.example"));

        ChatMessage pending = record(QStringLiteral("#canal"), QStringLiteral("aún no"), kStart);
        pending.isPending = true;
        history.saveMessage(pending, QStringLiteral("brezo.parlavox.net"));
        history.saveMessage(record(QStringLiteral("#canal"), QStringLiteral("sin servidor"), kStart), QString());
        // One check covers both refusals, a pending message and one without a server. No write
        // policy is set yet, so the facade itself turned them away.
        QVERIFY(store.allKeys().isEmpty());

        bool incognito = true;
        // The policy is asked at each save and not just once: it holds a reference to the flag,
        // and flipping the flag later is enough to let the next message through.
        history.setWritePolicy([&] { return !incognito; });
        history.saveMessage(record(QStringLiteral("#canal"), QStringLiteral("secreto"), kStart), QStringLiteral("brezo.parlavox.net"));
        QVERIFY(store.allKeys().isEmpty());
        incognito = false;
        history.saveMessage(record(QStringLiteral("#canal"), QStringLiteral("visible"), kStart, QStringLiteral("bea"), QStringLiteral("m1")),
                            QStringLiteral("brezo.parlavox.net"));
        // Found again after a fail-over to another of the network's servers.
        HistoryQuery q;
        q.target = QStringLiteral("#canal");
        // The message was saved under one host and is looked up under another; both lead to the
        // same partition. The removal below depends on this too.
        QCOMPARE(history.search(10, QStringLiteral("irc.parlavox.net"), q).size(), 1);
        history.removeMessage(QStringLiteral("irc.parlavox.net"), QStringLiteral("#canal"), QStringLiteral("m1"));
        QVERIFY(history.search(10, QStringLiteral("irc.parlavox.net"), q).isEmpty());
    }

    void historyAndPinsSurviveARestartOfTheProcess()
    {
        QTemporaryDir home;
        FakeIrcServer server;
        QVERIFY(server.listen());
        // The session needs message-tags for the ids, server-time for the times and batch for the
        // replay in the second run.
        server.acceptRegistration(QStringLiteral("message-tags server-time batch"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set for the children only, so they leave the user's own files alone. The three runs
        // share one home, and that is what makes each later run a restart of the one before.
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("HOME"), home.path());
        // The replay cuts the leading @ with mid(1) to put its own tag first: "@msgid=m1;…"
        // becomes "@batch=r;msgid=m1;…". Both lines must therefore begin with tags.
        const QString line1 = QStringLiteral("@msgid=m1;time=2026-01-01T10:00:00.000Z :bea!u@h PRIVMSG #canal :hola desde antes");
        const QString line2 = QStringLiteral("@msgid=m2;time=2026-01-01T10:01:00.000Z :bea!u@h PRIVMSG #canal :para fijar");
        // Gives back the child's output followed by its exit code. If registration fails, the
        // output and the error stream come back without that ending, so the caller's EXIT 0 check
        // fails and prints them.
        const auto run = [&](const QString &phase, const QStringList &afterRegistration, const QString &afterReady) {
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({QStringLiteral("--session"), phase, QString::number(server.port())});
            child.start();
            QByteArray out;
            // Waits with qWait() because the scripted server lives in this process and needs the
            // event loop. Reading empties the pipe, so the text is gathered in out; a child that
            // exits ends the wait early.
            const auto waitOut = [&](const QByteArray &word) {
                QElapsedTimer t;
                t.start();
                while (!out.contains(word) && t.elapsed() < 20'000 && child.state() != QProcess::NotRunning) {
                    QTest::qWait(10);
                    out += child.readAllStandardOutput();
                }
                return out.contains(word);
            };
            if (!waitOut("REGISTERED"))
                return QString::fromUtf8(out + child.readAllStandardError());
            for (const QString &l : afterRegistration)
                server.send(l);
            if (!afterReady.isEmpty() && waitOut("READY"))
                server.send(afterReady);
            QElapsedTimer t;
            t.start();
            while (child.state() != QProcess::NotRunning && t.elapsed() < 20'000) {
                QTest::qWait(10);
                out += child.readAllStandardOutput();
            }
            // Picks up what arrived between the last read and the exit, such as the PINNED line
            // printed at the very end.
            out += child.readAllStandardOutput();
            return QString::fromUtf8(out) + QStringLiteral("EXIT ") + QString::number(child.exitCode());
        };

        const QString wrote = run(QStringLiteral("write"), {line1, line2}, QString());
        QVERIFY2(wrote.endsWith(QStringLiteral("EXIT 0")), qPrintable(wrote));
        const QString folder = home.filePath(QStringLiteral("data/Parlavox/Tertulia/chat_history"));
        QVERIFY2(QFile::exists(folder + QStringLiteral("/127.0.0.1%7C%23canal.json")),
                 qPrintable(QDir(folder).entryList().join(u' ')));

        // The server replays the conversation after the restart, as on a join.
        const QString read = run(QStringLiteral("read"), {},
                                 QStringLiteral(":irc.fake.test BATCH +r chathistory #canal\r\n@batch=r;") + line1.mid(1)
                                     + QStringLiteral("\r\n@batch=r;") + line2.mid(1) + QStringLiteral("\r\n:irc.fake.test BATCH -r"));
        QVERIFY2(read.endsWith(QStringLiteral("EXIT 0")), qPrintable(read));
        // The search gives newest first and LIST oldest first, so the same two messages appear in
        // opposite orders. The star shows that the pin made just before quitting was saved.
        QVERIFY2(read.contains(QStringLiteral("FILES para fijar*|hola desde antes\n")), qPrintable(read));
        QVERIFY2(read.contains(QStringLiteral("LIST hola desde antes|para fijar\n")), qPrintable(read));
        // The replayed lines say nothing of pins, so this one must have been put back from the
        // saved record.
        QVERIFY2(read.contains(QStringLiteral("PINNED m2\n")), qPrintable(read));

        // Started once more, the channel is joined and the lines come again
        // as live ones: the pin is reapplied when its record arrives.
        const QString live = run(QStringLiteral("read"), {},
                                 QStringLiteral(":ana!u@h JOIN #canal\r\n") + line1 + QStringLiteral("\r\n") + line2);
        QVERIFY2(live.endsWith(QStringLiteral("EXIT 0")), qPrintable(live));
        // Still exactly two records: the replay of the previous run left no second copies in the
        // files.
        QVERIFY2(live.contains(QStringLiteral("FILES para fijar*|hola desde antes\n")), qPrintable(live));
        QVERIFY2(live.contains(QStringLiteral("PINNED m2\n")), qPrintable(live));
    }

    void crashMidSaveLeavesPreviousFile()
    {
        QTemporaryDir dir;
        QProcess writer;
        writer.setProgram(QCoreApplication::applicationFilePath());
        writer.setArguments({QStringLiteral("--writer"), dir.path()});
        writer.start();
        QVERIFY(writer.waitForStarted());
        const QString path = dir.filePath(historyFileName(historyKey(kServer, QStringLiteral("#canal"))));
        // Waits for a first complete file, since a kill before that would leave nothing to
        // examine.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 10'000);
        // Gives the writer time for many more rewrites, so the kill lands at an arbitrary point of
        // one.
        QTest::qWait(300);
        ::kill(pid_t(writer.processId()), SIGKILL);
        // The file is opened only once the writer is known to be gone, so it can no longer change
        // under the test.
        QVERIFY(writer.waitForFinished(5000));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        // Whatever the moment of the kill, the file under the final name must parse as a whole. A
        // writer that overwrote it in place could leave it cut short.
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(doc.isArray());
        QVERIFY(!doc.array().isEmpty());
    }
};

// The child modes are picked out before Qt Test sees the arguments, by flag and exact count;
// anything else goes to the test runner. Each branch builds its own application object first,
// because the work behind it needs one, and a session's status becomes the exit code the parent
// reads.
int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--session") {
        QCoreApplication app(argc, argv);
        return runSession(QString::fromLocal8Bit(argv[2]), quint16(QByteArray(argv[3]).toUInt()));
    }
    if (argc == 3 && QByteArray(argv[1]) == "--writer") {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestChatHistoryStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_chat_history_store.moc"

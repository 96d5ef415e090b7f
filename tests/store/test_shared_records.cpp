// One arriving line is one record: the session's buffer, the app-wide list
// and the history cache hold the same one; a change builds a new record that
// each holder swaps in, and a holder of the old one still reads it whole.
// The app-wide list finds a conversation's records through its own index:
// it must give what a walk of the whole list gives.

#include "irc/IRCService.h"
#include "store/ChatHistoryStore.h"
#include "store/MessagesNotifier.h"

#include "ChatRecords.h"
#include "FakeIrcServer.h"
#include "../irc/LoopbackConnect.h"
#include "SpinWait.h"
#include "StoreRig.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// A base rather than a member of the rig: bases are built before the members and destroyed after
// them, so the folder exists for as long as anything that keeps files in it.
struct TempFolder {
    QTemporaryDir dir;
};

// The session on a scripted server, over the real history files and the app-wide list.
struct WireRig : TempFolder {
    FakeIrcServer server;
    VirtualClock clock;
    Config config = loopbackConfig();
    // Declared in the order they are built, since each later object is handed references to
    // earlier ones. Members are destroyed in reverse, so changing this order changes which
    // references are still valid during teardown.
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<IRCService> service;
    std::unique_ptr<ChatHistoryStore> store;
    std::unique_ptr<ChatHistory> history;
    std::unique_ptr<ChatHistoryEnabledNotifier> enabled;
    HistoryRequestsNotifier requests;
    std::unique_ptr<MessagesNotifier> notifier;

    WireRig()
    {
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("tertulia.ini")));
        // Only starts the load; connect() waits for it to finish before any traffic.
        prefs->startLoading();
        service = std::make_unique<IRCService>(clock, config);
        store = std::make_unique<ChatHistoryStore>(clock, dir.filePath(QStringLiteral("chat_history")));
        history = std::make_unique<ChatHistory>(*store, config);
        service->setHistoryHooks(std::make_shared<ChatHistoryHooks>(*history, *service));
        enabled = std::make_unique<ChatHistoryEnabledNotifier>(*prefs);
        notifier = std::make_unique<MessagesNotifier>(*service, *prefs, *history, *enabled, requests, clock);
        service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
    }
    ~WireRig()
    {
        // The notifier refers to the service, the preferences and the history, so it goes first.
        // The hooks are taken out of the service next because they refer to the history, which by
        // member order is destroyed before the service.
        notifier.reset();
        service->setHistoryHooks(nullptr);
    }
    bool connect()
    {
        // The test server must be listening before its port is read below. If the preferences do
        // not load in time, the short circuit skips listening and the test fails at its QVERIFY.
        if (!QTest::qWaitFor([this] { return prefs->isLoaded(); }) || !server.listen())
            return false;
        // The tests find records by the msgid tag and make changes through TAGMSG lines, so the
        // connection needs the message-tags capability.
        server.acceptRegistration(QStringLiteral("message-tags"));
        return connectOnLoopback(clock, *service, server.port(), [this] { return service->isReadyToSend(); });
    }
    // The line travels over a real socket while the session's time is virtual, so its effect
    // arrives later. The caller names the condition that shows it, and false means it was not seen
    // within the limit.
    bool receive(const QString &line, const std::function<bool()> &seen)
    {
        server.send(line);
        return runUntil(clock, seen, 5'000);
    }

    // Needs the channel to exist, because the lookup result is dereferenced unchecked. inBuffer()
    // tests for it first; other callers use this only after a line has arrived there.
    const ConversationBuffer &buffer() const { return service->channel(QStringLiteral("#sala"))->messages; }
    // Used as a polled condition, also before the channel exists, so a missing channel and an
    // unknown id both give null. The shared pointer itself is returned, which lets tests compare
    // records by address.
    ChatMessagePtr inBuffer(const QString &id) const
    {
        if (!service->channel(QStringLiteral("#sala")))
            return nullptr;
        const qsizetype at = buffer().indexOfId(id);
        return at < 0 ? nullptr : buffer().sharedAt(at);
    }
    ChatMessagePtr inList(const QString &id) const
    {
        for (const ChatMessagePtr &m : notifier->records())
            if (m->messageId == id)
                return m;
        return nullptr;
    }
    ChatMessagePtr inHistory(const QString &id) const
    {
        for (const QString &key : store->allKeys()) {
            // The keys carry more than the conversation name, so the one wanted is recognised by
            // its ending, bar included; without the bar, a longer name ending in #sala could match
            // as well.
            if (!key.endsWith(QStringLiteral("|#sala")))
                continue;
            for (const ChatMessagePtr &m : store->cached(key))
                if (m->messageId == id)
                    return m;
        }
        return nullptr;
    }
    // Counts by walking the buffer and the list instead of asking an index. An old record left
    // beside its replacement would make the count 3 instead of 2. The history cache is not
    // counted.
    int copiesOf(const QString &id) const
    {
        int n = 0;
        for (const ChatMessage &m : buffer())
            n += m.messageId == id ? 1 : 0;
        for (const ChatMessage &m : notifier->state())
            n += m.messageId == id ? 1 : 0;
        return n;
    }
};

// What the old list walk gave: every record whose key, lower-cased and
// trimmed, is the conversation's.
QStringList walked(const MessagesNotifier &n, const QString &conversation)
{
    QStringList out;
    // Both sides are folded the same way, so " #SALA" and "#sala" fall into one conversation. The
    // list order is kept, which makes the result comparable item by item.
    const QString key = conversation.toLower().trimmed();
    for (const ChatMessage &m : n.state())
        if (m.channel.toLower().trimmed() == key)
            out << m.message;
    return out;
}

using ListChange = std::function<void(MessagesNotifier &)>;

} // namespace

// Lets the test table carry a std::function as a column. The macro has to stand at global scope,
// hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(ListChange)

class TestSharedRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void arrivingLineIsOneRecordEverywhere()
    {
        WireRig rig;
        QVERIFY(rig.connect());
        QVERIFY(rig.receive(QStringLiteral("@msgid=m1 :bea!b@h PRIVMSG #sala :hola"),
                            [&] { return rig.inBuffer(QStringLiteral("m1")) != nullptr; }));
        const ChatMessagePtr held = rig.inBuffer(QStringLiteral("m1"));
        QVERIFY(held);
        QCOMPARE(held->message, QStringLiteral("hola"));
        // Compares addresses, not contents: an equal copy in the list or the history would fail
        // here.
        QCOMPARE(rig.inList(QStringLiteral("m1")).get(), held.get());
        QCOMPARE(rig.inHistory(QStringLiteral("m1")).get(), held.get());
        // The history file still gets the record whole.
        rig.store->flushDirty();
        // The files are written apart from this call, so the test waits for the writes before
        // opening one; otherwise it could find no file or an older one.
        QVERIFY(rig.store->waitForWrites(5000));
        QString file;
        for (const QString &key : rig.store->allKeys())
            if (key.endsWith(QStringLiteral("|#sala")))
                file = rig.store->directory() + u'/' + historyFileName(key);
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(stored.readAll().contains("\"message\":\"hola\""));
    }

    void changeSwapsANewRecordIn_data()
    {
        using Check = std::function<bool(const ChatMessage &)>;
        QTest::addColumn<QString>("line");   // empty: pinned through the session
        QTest::addColumn<Check>("changed");
        // Tells which record the history cache must hold afterwards: the new one for true, the one
        // from before the change for false.
        QTest::addColumn<bool>("reachesHistory");
        // The doubled backslash puts \s on the wire, the IRC tag escape for a space. The value
        // therefore reads "m1 nuevo texto": the id of the record, then its new text.
        QTest::newRow("edit") << QStringLiteral("@+parlavox/edit=m1\\snuevo\\stexto :bea!b@h TAGMSG #sala")
                              << Check([](const ChatMessage &m) { return m.message == u"nuevo texto" && m.isEdited; })
                              << false;
        // The reply tag names the record the reaction belongs to. It comes from another nick than
        // the author, and one reaction gives a count of 1.
        QTest::newRow("reaction") << QStringLiteral("@+reaction=👍;+draft/reply-msgid=m1 :carlos!c@h TAGMSG #sala")
                                  << Check([](const ChatMessage &m) { return m.reactions.value(QStringLiteral("👍")) == 1; })
                                  << false;
        QTest::newRow("pin") << QString() << Check([](const ChatMessage &m) { return m.isPinned; }) << true;
    }
    void changeSwapsANewRecordIn()
    {
        using Check = std::function<bool(const ChatMessage &)>;
        QFETCH(QString, line);
        QFETCH(Check, changed);
        QFETCH(bool, reachesHistory);
        WireRig rig;
        QVERIFY(rig.connect());
        QVERIFY(rig.receive(QStringLiteral("@msgid=m1 :bea!b@h PRIVMSG #sala :hola"),
                            [&] { return rig.inBuffer(QStringLiteral("m1")) != nullptr; }));
        // Holding this pointer keeps the old record alive, so its address cannot be reused and the
        // address comparisons below are reliable.
        const ChatMessagePtr before = rig.inBuffer(QStringLiteral("m1"));
        QVERIFY(before);
        // A pin is made by a direct call and its result is checked at once; the other changes come
        // over the wire and are awaited until the buffer holds a different record.
        if (line.isEmpty())
            QVERIFY(rig.service->pinMessage(QStringLiteral("#sala"), QStringLiteral("m1")));
        else
            QVERIFY(rig.receive(line, [&] { return rig.inBuffer(QStringLiteral("m1")) != before; }));
        const ChatMessagePtr after = rig.inBuffer(QStringLiteral("m1"));
        QVERIFY(after);
        QVERIFY(after.get() != before.get());
        QVERIFY(changed(*after));
        QCOMPARE(rig.inList(QStringLiteral("m1")).get(), after.get());
        QCOMPARE(rig.inHistory(QStringLiteral("m1")).get(), reachesHistory ? after.get() : before.get());
        // The old holder reads the old record, untouched.
        QCOMPARE(before->message, QStringLiteral("hola"));
        // The same check must fail on the old record, which shows that the change was made in a
        // new record and not in the shared one.
        QVERIFY(!changed(*before));
        QCOMPARE(rig.copiesOf(QStringLiteral("m1")), 2);   // one in the buffer, one in the list
    }

    // Lines of one nick in one conversation keep one copy of each name, in
    // every holder; another nick has its own.
    void recordsShareTheirNames()
    {
        WireRig rig;
        QVERIFY(rig.connect());
        QVERIFY(rig.receive(QStringLiteral("@msgid=n1 :bea!b@h PRIVMSG #sala :uno"),
                            [&] { return rig.inBuffer(QStringLiteral("n1")) != nullptr; }));
        // Spelled with a capital on purpose: the record must still share the name text of the
        // first line, so the spelling that came first is the one kept.
        QVERIFY(rig.receive(QStringLiteral("@msgid=n2 :bea!b@h PRIVMSG #Sala :dos"),
                            [&] { return rig.inBuffer(QStringLiteral("n2")) != nullptr; }));
        QVERIFY(rig.receive(QStringLiteral("@msgid=n3 :carlos!c@h PRIVMSG #sala :tres"),
                            [&] { return rig.inBuffer(QStringLiteral("n3")) != nullptr; }));
        // Each record is taken from a different holder, so the name checks below cover the buffer,
        // the list and the history together.
        const ChatMessagePtr one = rig.inBuffer(QStringLiteral("n1"));
        const ChatMessagePtr two = rig.inList(QStringLiteral("n2"));
        const ChatMessagePtr three = rig.inHistory(QStringLiteral("n3"));
        QVERIFY(one && two && three);
        QCOMPARE(two->nick, QStringLiteral("bea"));
        // Equal text would not be enough: constData() gives the address of the characters, and
        // equal addresses mean that both strings share one block of memory.
        QCOMPARE(two->nick.constData(), one->nick.constData());
        QCOMPARE(two->channel.constData(), one->channel.constData());
        QCOMPARE(three->channel.constData(), one->channel.constData());
        QVERIFY(three->nick.constData() != one->nick.constData());
        QCOMPARE(three->nick, QStringLiteral("carlos"));
    }

    // The buffer lets go of a record as it trims it, not at its next compaction.
    void trimmedRecordsAreReleasedAtOnce()
    {
        ConversationBuffer buffer;
        // Weak pointers see whether a record still exists without keeping it alive; shared ones
        // would hide a late release.
        QList<std::weak_ptr<const ChatMessage>> held;
        for (int i = 0; i < 25; ++i) {
            // The local pointer ends with each turn of the loop, so from then on the buffer is the
            // only owner.
            auto m = std::make_shared<const ChatMessage>(
                record(QStringLiteral("#sala"), QString::number(i), i, QStringLiteral("bea"), QStringLiteral("id%1").arg(i)));
            held << m;
            QVERIFY(buffer.append(m, 10));
        }
        // 25 records went in with a limit of 10, so the first 15 were dropped and numbers 15 to 24
        // remain.
        QCOMPARE(buffer.size(), 10);
        QCOMPARE(buffer.first().message, QStringLiteral("15"));
        for (int i = 0; i < 25; ++i)
            QCOMPARE(held[i].expired(), i < 15);
        // The lookup by id must forget trimmed records too, or it would point to a place that now
        // holds another record.
        QVERIFY(!buffer.containsId(QStringLiteral("id14")));
        // Positions count from the oldest record kept: number 24 minus the 15 dropped is 9, the
        // last place.
        QCOMPARE(buffer.indexOfId(QStringLiteral("id24")), 9);
        QCOMPARE(buffer.sharedAt(9).get(), held[24].lock().get());
    }

    void conversationIndexAgreesWithTheWalk_data()
    {
        QTest::addColumn<ListChange>("change");
        QTest::addColumn<QStringList>("asked");   // keys as callers spell them
        // The rows capture this helper by value, because their changes run in the test function
        // after this one has returned. The number is an offset in milliseconds from a fixed time,
        // and the id stays empty unless given.
        auto line = [](const QString &channel, const QString &text, int n, const QString &id = QString()) {
            return record(channel, text, 1'767'225'600'000LL + n, QStringLiteral("bea"), id);
        };
        // Three spellings of one conversation, another channel, a private one, and a name that has
        // records only in the row that renames to it. Asking for it elsewhere covers the empty
        // answer.
        const QStringList sala{QStringLiteral("#sala"), QStringLiteral("#SALA"), QStringLiteral(" #Sala "),
                               QStringLiteral("#otra"), QStringLiteral("bea"), QStringLiteral("nadie")};
        QTest::newRow("keys differing in case and spaces")
            << ListChange([line](MessagesNotifier &n) {
                   n.addMessage(line(QStringLiteral("#sala"), QStringLiteral("a"), 1));
                   n.addMessage(line(QStringLiteral("#Sala"), QStringLiteral("b"), 2));
                   n.addMessage(line(QStringLiteral(" #SALA"), QStringLiteral("c"), 3));
                   n.addMessage(line(QStringLiteral("#otra"), QStringLiteral("d"), 4));
                   n.addMessage(line(QStringLiteral("Bea "), QStringLiteral("e"), 5));
               })
            << sala;
        // The times 50 and 10 run against the order of adding. An index sorted by time would give
        // pronto first, while the walk gives tarde first.
        QTest::newRow("list order, not time order")
            << ListChange([line](MessagesNotifier &n) {
                   n.addMessage(line(QStringLiteral("#sala"), QStringLiteral("tarde"), 50));
                   n.addMessage(line(QStringLiteral("#otra"), QStringLiteral("x"), 1));
                   n.addMessage(line(QStringLiteral("#sala"), QStringLiteral("pronto"), 10));
               })
            << sala;
        QTest::newRow("removal and replacement")
            << ListChange([line](MessagesNotifier &n) {
                   for (int i = 0; i < 6; ++i)
                       n.addMessage(line(i % 2 ? QStringLiteral("#otra") : QStringLiteral("#sala"), QString::number(i), i,
                                         QStringLiteral("id%1").arg(i)));
                   // The even numbers are in #sala and the odd ones in #otra. Taking out id2 moves
                   // every later record one place forward, so whatever the index keeps for both
                   // conversations has to follow.
                   n.removeMessage(QStringLiteral("#sala"), QStringLiteral("id2"));
                   // The id is already in the list, so this covers an edit of a record whose place
                   // has just shifted because of the removal.
                   n.addMessage(line(QStringLiteral("#sala"), QStringLiteral("cuatro editado"), 4, QStringLiteral("id4")));
                   n.addMessage(line(QStringLiteral("#sala"), QStringLiteral("después"), 9));
               })
            << sala;
        QTest::newRow("replacement naming another conversation")
            << ListChange([line](MessagesNotifier &n) {
                   for (int i = 0; i < 4; ++i)
                       n.addMessage(line(QStringLiteral("#sala"), QString::number(i), i, QStringLiteral("id%1").arg(i)));
                   // An edit within the same conversation comes first, then one that changes the
                   // conversation. The second must leave the index of #sala and appear in that of
                   // #otra.
                   n.addMessage(line(QStringLiteral("#sala"), QStringLiteral("dos editado"), 2, QStringLiteral("id2")));
                   // The record moves there.
                   n.addMessage(line(QStringLiteral("#otra"), QStringLiteral("cero movido"), 0, QStringLiteral("id0")));
               })
            << sala;
        QTest::newRow("deleted conversation")
            << ListChange([line](MessagesNotifier &n) {
                   n.addMessage(line(QStringLiteral("#sala"), QStringLiteral("a"), 1));
                   n.addMessage(line(QStringLiteral("#otra"), QStringLiteral("b"), 2));
                   // Spelled in another case than the records. The line added afterwards reuses
                   // the same key, so an entry left over from before the deletion would show up
                   // beside it.
                   n.deleteChannel(QStringLiteral("#SALA"));
                   n.addMessage(line(QStringLiteral("#sala"), QStringLiteral("nueva"), 3));
               })
            << sala;
        QTest::newRow("trimmed to the cap, twice")
            << ListChange([line](MessagesNotifier &n) {
                   // Adding more than twice the cap makes the list drop old records again and
                   // again, with three conversations interleaved so that each of them loses some.
                   for (int i = 0; i < 2 * MessagesNotifier::maxMessages + 7; ++i)
                       n.addMessage(line(i % 3 == 0 ? QStringLiteral("#Sala") : i % 3 == 1 ? QStringLiteral("#otra")
                                                                                           : QStringLiteral("bea"),
                                         QString::number(i), i));
               })
            << sala;
        QTest::newRow("history to the front, renamed private, whole list set")
            << ListChange([line](MessagesNotifier &n) {
                   n.addMessage(line(QStringLiteral("#sala"), QStringLiteral("vivo"), 100, QStringLiteral("v")));
                   n.addMessage(line(QStringLiteral("bea"), QStringLiteral("privado"), 101));
                   // The batch belongs in front of records already indexed, so their places move.
                   // The rename then has to carry the private record over to the new key and leave
                   // the old one empty.
                   n.addHistoryBatch(QStringLiteral("#sala"),
                                     {line(QStringLiteral("#sala"), QStringLiteral("viejo"), 5, QStringLiteral("h1"))});
                   n.renameConversation(QStringLiteral("bea"), QStringLiteral("nadie"));
                   n.addMessage(line(QStringLiteral("#sala"), QStringLiteral("luego"), 102));
               })
            << sala;
        QTest::newRow("list set as a whole")
            << ListChange([line](MessagesNotifier &n) {
                   n.addMessage(line(QStringLiteral("#sala"), QStringLiteral("fuera"), 1));
                   // Replaces the whole list, so fuera must disappear from the index. The line
                   // added next checks that the index still follows single additions after such a
                   // replacement.
                   n.setMessages(QList<ChatMessage>{line(QStringLiteral("#otra"), QStringLiteral("o"), 2),
                                                    line(QStringLiteral("#SALA"), QStringLiteral("s"), 3)});
                   n.addMessage(line(QStringLiteral("#sala"), QStringLiteral("t"), 4));
               })
            << sala;
    }
    void conversationIndexAgreesWithTheWalk()
    {
        QFETCH(ListChange, change);
        QFETCH(QStringList, asked);
        TempFolder folder;
        StoreRig rig(folder.dir.path());
        MessagesNotifier &n = *rig.notifier;
        // Asked once before the changes, so the index follows them rather than being built after.
        n.setMessages(SharedChatMessages());
        QVERIFY(n.conversation(QStringLiteral("#sala")).isEmpty());
        change(n);
        // Compares text and order for each spelling. The expected value comes from walking the
        // same list, so the rows need no hand-written results.
        for (const QString &key : asked)
            QCOMPARE(texts(n.conversation(key)), walked(n, key));
        // The index hands out the list's own records.
        const SharedChatMessages sala = n.conversation(QStringLiteral("#sala"));
        // Compares pointers, so a record with equal content that is not itself in the list would
        // fail.
        for (const ChatMessagePtr &m : sala)
            QVERIFY(std::any_of(n.records().cbegin(), n.records().cend(), [&](const ChatMessagePtr &r) { return r == m; }));
    }
};

// Runs without a graphical application but still with an event loop, which the sockets and the
// waits of these tests need.
QTEST_GUILESS_MAIN(TestSharedRecords)
#include "test_shared_records.moc"

// Temporary messages stay gone: from the buffer, the app-wide list and the
// history files, after a restart and after a replayed history batch.

#include "core/Clock.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "store/ChatHistory.h"
#include "store/ChatHistoryStore.h"
#include "store/ConversationNotifiers.h"
#include "store/MessagesNotifier.h"
#include "store/TemporaryMessages.h"

#include "TestEnv.h"

#include <QSettings>
#include <QTest>

namespace {

// One run of the application over the folders of `dir`.
struct Run {
    // Owned by the test and shared by its successive runs, so time carries on from one to the
    // next. It must outlive them.
    VirtualClock &clock;
    // Members are destroyed in reverse order, and the later ones are built on references to the
    // earlier ones. Keep the keeper last and the preferences and service ahead of what uses them.
    Config config;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<IRCService> service;
    std::unique_ptr<ChatHistoryStore> store;
    std::unique_ptr<ChatHistory> history;
    std::unique_ptr<ChatHistoryEnabledNotifier> enabled;
    HistoryRequestsNotifier requests;
    std::unique_ptr<MessagesNotifier> messages;
    std::unique_ptr<TemporaryMessagesKeeper> keeper;
    // False if the preferences did not load in time; a test checks it before anything else.
    bool ready = false;

    Run(VirtualClock &c, const QString &dir) : clock(c)
    {
        prefs = std::make_unique<Preferences>(dir + QStringLiteral("/tertulia.ini"));
        prefs->startLoading();
        service = std::make_unique<IRCService>(clock, config);
        // No socket: the callback accepts every outgoing line, and the server's side is fed by
        // hand.
        service->startSessionWithoutSocket(QStringLiteral("ana"), [](const QString &) { return true; });
        // The capabilities come before the welcome and cover what the tests feed later: msgid and
        // time tags, and history batches.
        feed(QStringLiteral(":irc.test CAP * ACK :draft/chathistory batch message-tags server-time"));
        feed(QStringLiteral(":irc.test 001 ana :Bienvenida"));
        store = std::make_unique<ChatHistoryStore>(clock, dir + QStringLiteral("/chat_history"));
        history = std::make_unique<ChatHistory>(*store, config);
        service->setHistoryHooks(std::make_shared<ChatHistoryHooks>(*history, *service));
        enabled = std::make_unique<ChatHistoryEnabledNotifier>(*prefs);
        messages = std::make_unique<MessagesNotifier>(*service, *prefs, *history, *enabled, requests, clock);
        keeper = std::make_unique<TemporaryMessagesKeeper>(*service, *messages, clock);
        ready = QTest::qWaitFor([this] { return prefs->isLoaded(); });
        // Real milliseconds, not the virtual clock's: the event loop gets a turn for work queued
        // by the loaded preferences.
        QTest::qWait(20);
    }
    // Stands for closing the application. The list saves first, then the store writes what it
    // holds, while all members still exist; the next Run reads the result.
    ~Run()
    {
        messages->flushPendingSave();
        store->flushDirty();
    }
    void feed(const QString &line) { service->processIncoming(line); }
    // #sala with a line that will be temporary (t1) and one that stays (k1).
    void seed()
    {
        feed(QStringLiteral(":ana!u@h JOIN #sala"));
        feed(QStringLiteral("@msgid=t1 :bea!u@h PRIVMSG #sala :temporal"));
        feed(QStringLiteral("@msgid=k1 :bea!u@h PRIVMSG #sala :se queda"));
        // Longer than the store's longest wait before a flush, so both lines are due for writing.
        clock.advance(5'000);
    }
    bool listed(const QString &id) const
    {
        return std::any_of(messages->state().begin(), messages->state().end(),
                           [&](const ChatMessage &m) { return m.messageId == id; });
    }
    // Asks the history instead of the list, so a record gone from the screen but still kept by the
    // history is found.
    bool inHistoryFile(const QString &id) const
    {
        HistoryQuery query;
        query.target = QStringLiteral("#sala");
        const QList<ChatMessage> found = history->search(1000, QStringLiteral("unknown"), query);
        return std::any_of(found.begin(), found.end(), [&](const ChatMessage &m) { return m.messageId == id; });
    }
    // The server opens batch r, tags each line with it and closes it. The lines repeat the ids t1
    // and k1 with times of their own, so the id is what ties a replayed line to the one that
    // expired.
    void replayBatch()
    {
        feed(QStringLiteral(":irc.test BATCH +r chathistory #sala"));
        feed(QStringLiteral("@batch=r;msgid=t1;time=2025-12-31T23:59:00.000Z :bea!u@h PRIVMSG #sala :temporal"));
        feed(QStringLiteral("@batch=r;msgid=k1;time=2025-12-31T23:59:01.000Z :bea!u@h PRIVMSG #sala :se queda"));
        feed(QStringLiteral(":irc.test BATCH -r"));
    }
};

} // namespace

class TestTemporaryMessages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void expiredStaysGone();
    void expiredWhileClosedIsDroppedAtLoad();

private:
    TestEnv m_env;
};

// The message expires while the application runs; it must not return through the files, a replay
// or a restart.
void TestTemporaryMessages::expiredStaysGone()
{
    const QString dir = m_env.path(QStringLiteral("run"));
    VirtualClock clock;
    {
        Run run(clock, dir);
        QVERIFY(run.ready);
        run.seed();
        QVERIFY(run.listed(QStringLiteral("t1")));
        QVERIFY(run.service->setMessageExpiry(QStringLiteral("#sala"), QStringLiteral("t1"), 30'000));
        // One second past the 30,000 ms expiry.
        clock.advance(31'000);
        QVERIFY(!run.service->hasMessageWithId(QStringLiteral("#sala"), QStringLiteral("t1")));
        QVERIFY(!run.listed(QStringLiteral("t1")));
        QVERIFY(run.listed(QStringLiteral("k1")));
        // The removal leaves a system line at the end of the list in place of the message.
        const ChatMessage notice = run.messages->state().last();
        QCOMPARE(notice.message, QStringLiteral("Mensaje temporal eliminado"));
        QCOMPARE(notice.nick, QStringLiteral("System"));
        // Time for the removal itself to reach the history file.
        clock.advance(10'000);
        QVERIFY(!run.inHistoryFile(QStringLiteral("t1")));
        QVERIFY(run.inHistoryFile(QStringLiteral("k1")));
        // The server replays the conversation in the same run.
        run.replayBatch();
        QVERIFY(!run.service->hasMessageWithId(QStringLiteral("#sala"), QStringLiteral("t1")));
        QVERIFY(!run.listed(QStringLiteral("t1")));
    }
    clock.advance(60'000);
    Run again(clock, dir);
    QVERIFY(again.ready);
    // k1 shows that the second run did load the folder; without it, the absence of t1 would prove
    // nothing.
    QVERIFY(again.listed(QStringLiteral("k1")));
    QVERIFY(!again.listed(QStringLiteral("t1")));
    QVERIFY(!again.inHistoryFile(QStringLiteral("t1")));
}

// Here the hour runs out with no run alive, so no timer can remove the message and the next load
// has to.
void TestTemporaryMessages::expiredWhileClosedIsDroppedAtLoad()
{
    const QString dir = m_env.path(QStringLiteral("closed"));
    VirtualClock clock;
    {
        Run run(clock, dir);
        QVERIFY(run.ready);
        run.seed();
        // The list holds the record's expiry when the application closes.
        QVERIFY(run.service->setMessageExpiry(QStringLiteral("#sala"), QStringLiteral("t1"), 3'600'000));
        // Only five seconds of the hour: t1 is still listed and is saved along with its expiry.
        clock.advance(5'000);
        QVERIFY(run.listed(QStringLiteral("t1")));
    }
    // The wall clock jumps 7,200,000 ms, two hours, past an expiry set one hour ahead.
    clock.setWallTime(clock.nowMs() + 2 * 3'600'000);
    Run again(clock, dir);
    QVERIFY(again.ready);
    QVERIFY(again.listed(QStringLiteral("k1")));
    QVERIFY(!again.listed(QStringLiteral("t1")));
    // Told to the session: a replay does not bring it back.
    QVERIFY(again.service->wasRemovedAsExpired(QStringLiteral("t1")));
}

QTEST_GUILESS_MAIN(TestTemporaryMessages)
#include "test_temporary_messages.moc"

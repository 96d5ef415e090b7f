// Own edits, read marks, pins by id, temporary messages and own messages held
// back by the send delay, on a socketless session in virtual time.

#include "LoopbackConnect.h"
#include "MessagesSession.h"

#include "FakeIrcServer.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// #sala with bea; in it a line of bea (m1), an own confirmed line (o1) and a
// private conversation with bea holding her line (p1) and an own one (o2).
struct OpsSession : MessagesSession {
    // Builds the same starting point for the tests below, which then count on these ids. The
    // default capabilities include echo-message, so own lines are confirmed by the server's copy;
    // tests that need confirmation by the write pass a list without it.
    explicit OpsSession(const QStringList &caps = {QStringLiteral("message-tags"), QStringLiteral("echo-message")})
        : MessagesSession(QStringLiteral("ana"), caps)
    {
        join(QStringLiteral("#sala"), {QStringLiteral("bea")});
        feed(QStringLiteral("@msgid=m1 :bea!u@h PRIVMSG #sala :hola"));
        feed(QStringLiteral("@msgid=o1 :ana!u@h PRIVMSG #sala :mío"));
        feed(QStringLiteral("@msgid=p1 :bea!u@h PRIVMSG ana :en privado"));
        feed(QStringLiteral("@msgid=o2 :ana!u@h PRIVMSG bea :respuesta"));
        // Settling comes before the clearing, so that lines and notifications still due from the
        // setup can't turn up later and be taken for the test's own.
        settle();
        sent.clear();
        heard.clear();
    }
    // Gives a default record when the id isn't found, so a before-and-after comparison also works
    // for unknown ids: two default records are equal.
    ChatMessage record(const QString &key, const QString &id) const
    {
        return service->findChannelMessageById(key, id).value_or(ChatMessage{});
    }
    QStringList tagLines() const { return sentMatching(QStringLiteral("@")); }
    // Keeps the order of sending and leaves out lines that start with tags, so edits and pins
    // don't count as messages.
    QStringList privmsgs() const
    {
        QStringList out;
        for (const QString &line : sent) {
            if (line.contains(QStringLiteral("PRIVMSG ")) && !line.startsWith(u'@'))
                out << line;
        }
        return out;
    }
    // Counts the own copies that still await confirmation; 0 means that nothing in the
    // conversation is held, queued or waiting for its echo.
    int pendingCount(const QString &key) const
    {
        int n = 0;
        for (const ChatMessage &m : buffer(key))
            n += m.isPending ? 1 : 0;
        return n;
    }
};

} // namespace

// The tests build their own session, so none depends on another's messages. Slots with a _data
// partner run once per row. The virtual clock is moved by hand, which lets delays of seconds or
// hours be checked on both sides of their limit; sweepStartsAtEveryConnect() is the one test that
// uses a loopback socket.
class TestIrcOperations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void edits_data();
    void edits();
    void readMarkStaysLocal();
    void pinsOnlyTheRecordWithTheId_data();
    void pinsOnlyTheRecordWithTheId();
    void expiryRemovesTheRecord();
    void expiryMovedLaterKeepsIt();
    void sweepRemovesOverdueAndStopsOnLoss();
    void sweepStartsAtEveryConnect();
    void replayedBatchDoesNotBringItBack();
    void delayedSend_data();
    void delayedSend();
    void sendNowSendsTheNewer();
    void editingAHeldMessageSendsOnlyTheNewText();
    void delayFiringWhileDisconnectedGoesAfterReconnect();
    void unwritableHeldMessageWaitsInTheQueueAsTheSameCopy();

private:
    TestEnv m_env;
};

// Only own lines can be edited, and only in the conversation that holds them. In the expected tag,
// \s is the IRCv3 escape for a space, so the value reads "o1 nuevo": the id, then the new text.
void TestIrcOperations::edits_data()
{
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("tagLine");
    QTest::newRow("own channel line") << QStringLiteral("#Sala") << QStringLiteral("o1") << true
                                      << QStringLiteral("@+parlavox/edit=o1\\snuevo TAGMSG #sala");
    QTest::newRow("own private line keeps the nick") << QStringLiteral("bea") << QStringLiteral("o2") << true
                                                     << QStringLiteral("@+parlavox/edit=o2\\snuevo TAGMSG bea");
    QTest::newRow("another nick's line") << QStringLiteral("#sala") << QStringLiteral("m1") << false << QString();
    QTest::newRow("another nick in private") << QStringLiteral("bea") << QStringLiteral("p1") << false << QString();
    QTest::newRow("unknown id") << QStringLiteral("#sala") << QStringLiteral("zz") << false << QString();
    // o2 exists, but under the key bea. Looking for it under #bea must fail, not fall through to
    // the private conversation.
    QTest::newRow("private key never becomes a channel") << QStringLiteral("#bea") << QStringLiteral("o2") << false << QString();
}

void TestIrcOperations::edits()
{
    QFETCH(QString, conversation);
    QFETCH(QString, id);
    QFETCH(bool, accepted);
    QFETCH(QString, tagLine);
    OpsSession s;
    // Records are stored under the normalized name, so #Sala has to become #sala before the record
    // can be looked up.
    const QString key = IRCService::conversationKey(conversation);
    const ChatMessage before = s.record(key, id);
    QCOMPARE(s.service->editMessage(conversation, id, QStringLiteral("nuevo")), accepted);
    s.settle();
    // A refusal must leave no trace: nothing is sent and the record is equal to the earlier one in
    // all its fields.
    if (!accepted) {
        QVERIFY(s.sent.isEmpty());
        QCOMPARE(s.record(key, id), before);
        return;
    }
    QCOMPARE(s.tagLines(), QStringList{tagLine});
    const ChatMessage after = s.record(key, id);
    QCOMPARE(after.message, QStringLiteral("nuevo"));
    QVERIFY(after.isEdited);
    QVERIFY(after.editedAt.has_value());
    QVERIFY(!s.heard.isEmpty());
    // Listeners get the record after the edit, with the new text and the edit mark, not the old
    // one.
    QCOMPARE(s.heard.last(), after);
}

void TestIrcOperations::readMarkStaysLocal()
{
    OpsSession s;
    // Read before the call, since the mark must carry the virtual time at which it was made.
    const qint64 markedAt = s.clock.nowMs();
    QVERIFY(s.service->markMessageRead(QStringLiteral("bea"), QStringLiteral("p1"), QStringLiteral("ana")));
    QVERIFY(!s.service->markMessageRead(QStringLiteral("bea"), QStringLiteral("zz"), QStringLiteral("ana")));
    s.settle();
    // The mark is kept here only; telling others that a message was read isn't part of this call.
    QVERIFY(s.sent.isEmpty());
    const ChatMessage m = s.record(QStringLiteral("bea"), QStringLiteral("p1"));
    QCOMPARE(m.readBy.value(QStringLiteral("ana")).toMSecsSinceEpoch(), markedAt);
    // Two calls but one notification: the unknown id changed nothing, so it announces nothing.
    QCOMPARE(s.heard.size(), 1);
}

// tags is the number of tagged lines that one pin sends. The empty id is a placeholder for the
// local id, which exists only once the test has sent its line.
void TestIrcOperations::pinsOnlyTheRecordWithTheId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<int>("tags");
    QTest::newRow("server id is pinned and announced") << QStringLiteral("m1") << true << 1;
    QTest::newRow("unknown id while a system line is newest") << QStringLiteral("nuevo") << false << 0;
    QTest::newRow("local id is pinned here only") << QString() << true << 0;
}

void TestIrcOperations::pinsOnlyTheRecordWithTheId()
{
    QFETCH(QString, id);
    QFETCH(bool, pinned);
    QFETCH(int, tags);
    // No echo will come to replace the local id with a server id, so the own line keeps one that
    // starts with msg_.
    OpsSession s({QStringLiteral("message-tags")});
    // Without echo-message an own line keeps its local id.
    QVERIFY(s.service->sendMessage(QStringLiteral("#sala"), QStringLiteral("local")));
    const QString localId = *s.buffer(QStringLiteral("#sala")).last().messageId;
    QVERIFY(localId.startsWith(u"msg_"));
    // A system line without an id, newest of all.
    ChatMessage system = ChatMessage::system(QStringLiteral("#sala"), QStringLiteral("aviso"), s.clock.now());
    // channel() is copied into a local value here, so the appended line reaches the session only
    // through store().
    IrcChannel sala = *s.service->channel(QStringLiteral("#sala"));
    sala.messages.append(system);
    s.service->channelRegistry().store(sala);
    s.settle();
    // Drops the PRIVMSG sent above, so that the tag count covers the pin alone.
    s.sent.clear();
    const QList<ChatMessage> before = s.buffer(QStringLiteral("#sala"));
    if (id.isEmpty())
        id = localId;
    QCOMPARE(s.service->pinMessage(QStringLiteral("#sala"), id), pinned);
    s.settle();
    QCOMPARE(s.tagLines().size(), tags);
    const QList<ChatMessage> after = s.buffer(QStringLiteral("#sala"));
    // The newest line has no id and must stay unpinned. A pin that fell back to the last message
    // when the id is unknown would be caught here.
    QVERIFY(!after.last().messageId.has_value());
    QVERIFY(!after.last().isPinned);
    if (!pinned) {
        QCOMPARE(after, before);
        return;
    }
    QVERIFY(s.record(QStringLiteral("#sala"), id).isPinned);
    QCOMPARE(*s.record(QStringLiteral("#sala"), id).pinnedBy, QStringLiteral("ana"));
    QVERIFY(s.service->unpinMessage(QStringLiteral("#sala"), id));
    s.settle();
    // Unpinning announces as often as pinning did: 1 becomes 2 for the server id, and 0 stays 0
    // for the local one, which means nothing to other clients.
    QCOMPARE(s.tagLines().size(), tags * 2);
}

// An expired message is removed here without telling the server, a system notice is announced in
// its conversation, and its id is remembered as expired.
void TestIrcOperations::expiryRemovesTheRecord()
{
    OpsSession s;
    QVERIFY(s.service->setMessageExpiry(QStringLiteral("bea"), QStringLiteral("p1"), 30'000));
    QVERIFY(!s.service->setMessageExpiry(QStringLiteral("#bea"), QStringLiteral("p1"), 30'000));
    QVERIFY(s.record(QStringLiteral("bea"), QStringLiteral("p1")).expiresAt.has_value());
    // At 29 s of 30 the message must still be there; the 1.5 s added below carry the clock to 30.5
    // s.
    s.clock.advance(29'000);
    QVERIFY(s.service->hasMessageWithId(QStringLiteral("bea"), QStringLiteral("p1")));
    // Setting the expiry may already have been announced, so the list is emptied to leave only the
    // removal notice for the count below.
    s.heard.clear();
    s.clock.advance(1'500);
    QVERIFY(!s.service->hasMessageWithId(QStringLiteral("bea"), QStringLiteral("p1")));
    QCOMPARE(s.removed, (QList<std::pair<QString, QString>>{{QStringLiteral("bea"), QStringLiteral("p1")}}));
    QCOMPARE(s.heard.size(), 1);
    QCOMPARE(s.heard[0].nick, QStringLiteral("System"));
    QVERIFY(s.heard[0].isSystem);
    QCOMPARE(s.heard[0].channel, QStringLiteral("bea"));
    QCOMPARE(s.heard[0].message, QStringLiteral("Mensaje temporal eliminado"));
    QVERIFY(s.service->wasRemovedAsExpired(QStringLiteral("p1")));
    QVERIFY(s.sent.isEmpty());
}

// The last expiry set wins. The second call at 10 s moves the end from 30 s to 70 s, so the timer
// of the first must find the message not yet due and leave it.
void TestIrcOperations::expiryMovedLaterKeepsIt()
{
    OpsSession s;
    QVERIFY(s.service->setMessageExpiry(QStringLiteral("#sala"), QStringLiteral("m1"), 30'000));
    s.clock.advance(10'000);
    QVERIFY(s.service->setMessageExpiry(QStringLiteral("#sala"), QStringLiteral("m1"), 60'000));
    s.clock.advance(25'000);   // the first timer has fired
    QVERIFY(s.service->hasMessageWithId(QStringLiteral("#sala"), QStringLiteral("m1")));
    QVERIFY(s.removed.isEmpty());
    // 10 + 25 + 40 = 75 s, past the new end at 70 s. The single removal shows that the two timers
    // together act once.
    s.clock.advance(40'000);
    QVERIFY(!s.service->hasMessageWithId(QStringLiteral("#sala"), QStringLiteral("m1")));
    QCOMPARE(s.removed.size(), 1);
}

// The sweep is the second way for a message to expire, for when its timer didn't fire. The
// expiries are 1 h and 5 h away and the jump is 2 h, so only m1 is overdue.
void TestIrcOperations::sweepRemovesOverdueAndStopsOnLoss()
{
    OpsSession s;
    QVERIFY(s.service->setMessageExpiry(QStringLiteral("#sala"), QStringLiteral("m1"), 3'600'000));
    QVERIFY(s.service->setMessageExpiry(QStringLiteral("#sala"), QStringLiteral("o1"), 5 * 3'600'000));
    int hookRuns = 0;
    // The hook runs once per sweep, which makes sweeps countable even when they find nothing to
    // remove.
    s.service->setExpirySweepHook([&](qint64) { ++hookRuns; });
    // The clock jumps past the first expiry without its timer firing: the sweep finds it.
    s.clock.setWallTime(s.clock.nowMs() + 2 * 3'600'000);
    s.service->sweepExpiredMessages();
    QVERIFY(!s.service->hasMessageWithId(QStringLiteral("#sala"), QStringLiteral("m1")));
    QVERIFY(s.service->hasMessageWithId(QStringLiteral("#sala"), QStringLiteral("o1")));
    QCOMPARE(s.removed.size(), 1);
    QCOMPARE(hookRuns, 1);
    s.service->startEphemeralSweep();
    // Ten seconds after the start bring exactly one periodic sweep on top of the direct call
    // above.
    s.clock.advance(10'000);
    QCOMPARE(hookRuns, 2);
    // Losing the connection must also stop the repeating sweep: the 30 s below would otherwise
    // bring further runs.
    s.service->onConnectionLost(QStringLiteral("prueba"));
    s.clock.advance(30'000);
    QCOMPARE(hookRuns, 2);
}

// Two rounds on one service show that the sweep starts again with a new connection and not only
// with the first.
void TestIrcOperations::sweepStartsAtEveryConnect()
{
    VirtualClock clock;
    IRCService service(clock, loopbackConfig());
    int sweeps = 0;
    service.setExpirySweepHook([&](qint64) { ++sweeps; });
    for (int round = 1; round <= 2; ++round) {
        FakeIrcServer server;
        QVERIFY(server.listen());
        server.acceptRegistration();
        QVERIFY(connectOnLoopback(clock, service, server.port(), [&] { return service.isRegistered(); }));
        // Taken after registration, so the two sweeps awaited next belong to this connection and
        // not to an earlier round.
        const int before = sweeps;
        QVERIFY(runUntil(clock, [&] { return sweeps >= before + 2; }, 25'000));
        // The connection drops: no sweep runs until the next connect.
        server.disconnectClient();
        QVERIFY(runUntil(clock, [&] { return !service.isConnected(); }, 5'000));
        // The count is taken once the loss has been noticed; a full minute of virtual time must
        // then add nothing.
        const int stopped = sweeps;
        service.disconnectFromServer();
        clock.advance(60'000);
        QCOMPARE(sweeps, stopped);
    }
}

// A server may replay a message that has expired here. The id remembered at removal keeps it out,
// both of the stored conversation and of the batch handed to listeners.
void TestIrcOperations::replayedBatchDoesNotBringItBack()
{
    OpsSession s({QStringLiteral("message-tags"), QStringLiteral("batch"), QStringLiteral("draft/chathistory"),
                  QStringLiteral("server-time")});
    // Expires after 1 s and the clock moves 2 s, so m1 is already gone when the batch names it
    // again. m0 was never removed and shows that the rest of the batch gets through.
    QVERIFY(s.service->setMessageExpiry(QStringLiteral("#sala"), QStringLiteral("m1"), 1'000));
    s.clock.advance(2'000);
    QVERIFY(!s.service->hasMessageWithId(QStringLiteral("#sala"), QStringLiteral("m1")));
    QSignalSpy batches(s.service.get(), &IRCService::historyBatchReceived);
    s.feed(QStringLiteral(":irc.test BATCH +b1 chathistory #sala"));
    s.feed(QStringLiteral("@batch=b1;msgid=m1;time=2025-12-31T10:00:00.000Z :bea!u@h PRIVMSG #sala :hola"));
    s.feed(QStringLiteral("@batch=b1;msgid=m0;time=2025-12-31T09:00:00.000Z :bea!u@h PRIVMSG #sala :antes"));
    s.feed(QStringLiteral(":irc.test BATCH -b1"));
    QVERIFY(!s.service->hasMessageWithId(QStringLiteral("#sala"), QStringLiteral("m1")));
    QVERIFY(s.service->hasMessageWithId(QStringLiteral("#sala"), QStringLiteral("m0")));
    QCOMPARE(batches.size(), 1);
    // The second argument of the signal is the list of messages; it holds m0 alone, although two
    // lines were replayed.
    const auto delivered = batches[0].at(1).value<ChatMessageList>();
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(*delivered[0].messageId, QStringLiteral("m0"));
}

// Bea is written with a capital on purpose: a private message keeps the spelling given on the
// wire, while its conversation is stored under the lower-case key.
void TestIrcOperations::delayedSend_data()
{
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("target");
    QTest::newRow("channel, echo-message") << true << QStringLiteral("#sala");
    QTest::newRow("channel, no echo-message") << false << QStringLiteral("#sala");
    QTest::newRow("private, echo-message") << true << QStringLiteral("Bea");
    QTest::newRow("private, no echo-message") << false << QStringLiteral("Bea");
}

// A held message is shown at once as pending, written once when its delay is over, and ends as a
// single confirmed copy.
void TestIrcOperations::delayedSend()
{
    QFETCH(bool, echo);
    QFETCH(QString, target);
    QStringList caps{QStringLiteral("message-tags")};
    if (echo)
        caps << QStringLiteral("echo-message");
    OpsSession s(caps);
    s.service->setMessageSendDelayProvider([] { return 5; });
    const QString key = IRCService::conversationKey(target);
    const bool isChannel = key.startsWith(u'#');
    QVERIFY(isChannel ? s.service->sendMessage(target, QStringLiteral("espera"))
                      : s.service->sendPrivateMessage(target, QStringLiteral("espera")));
    const ChatMessage held = s.buffer(key).last();
    QVERIFY(held.isPending);
    QCOMPARE(held.delaySeconds, std::optional<int>(5));
    QVERIFY(s.service->hasDelayedSend(*held.pendingId));
    // The delay is 5 s: nothing may leave by 4.9 s, and the 200 ms added next pass the limit.
    s.clock.advance(4'900);
    QVERIFY(s.privmsgs().isEmpty());
    s.clock.advance(200);
    s.settle();
    const QString wireTarget = isChannel ? key : target;
    QCOMPARE(s.privmsgs(), QStringList{QStringLiteral("PRIVMSG ") + wireTarget + QStringLiteral(" :espera")});
    // Confirmed once: by the echo with echo-message, else by the write itself.
    QCOMPARE(s.pendingCount(key), echo ? 1 : 0);
    if (echo)
        s.feed(QStringLiteral("@msgid=srv9 :ana!u@h PRIVMSG ") + wireTarget + QStringLiteral(" :espera"));
    // Waits well past the delay and the confirmation, so a second write or a late duplicate would
    // show in the counts below.
    s.settle(10'000);
    QCOMPARE(s.pendingCount(key), 0);
    // The confirmed line has to take the place of the pending one; adding it beside would give two
    // copies with the same text.
    int copies = 0;
    for (const ChatMessage &m : s.buffer(key))
        copies += m.message == u"espera" ? 1 : 0;
    QCOMPARE(copies, 1);
    QCOMPARE(s.privmsgs().size(), 1);
}

// Without an id, "send now" takes the newest held message of the conversation, here segundo,
// although primero has waited longer. The name is matched without regard to case.
void TestIrcOperations::sendNowSendsTheNewer()
{
    OpsSession s;
    s.service->setMessageSendDelayProvider([] { return 30; });
    QVERIFY(s.service->sendMessage(QStringLiteral("#sala"), QStringLiteral("primero")));
    QVERIFY(s.service->sendMessage(QStringLiteral("#sala"), QStringLiteral("segundo")));
    QVERIFY(s.service->sendPendingChannelNow(QStringLiteral("#SALA")));
    s.settle(1'000);
    QCOMPARE(s.privmsgs(), QStringList{QStringLiteral("PRIVMSG #sala :segundo")});
    // "Send now" of a given row sends that one.
    const QString first = *s.buffer(QStringLiteral("#sala"))[s.buffer(QStringLiteral("#sala")).size() - 2].pendingId;
    QVERIFY(s.service->sendPendingChannelNow(QStringLiteral("#sala"), first));
    // The message has just been written, so it is no longer held and a second request is refused
    // instead of sending it twice.
    QVERIFY(!s.service->sendPendingChannelNow(QStringLiteral("#sala"), first));
    // 40 s go past both 30 s delays: sending early must have cancelled the countdowns, or the two
    // lines would appear again.
    s.settle(40'000);
    QCOMPARE(s.privmsgs(), (QStringList{QStringLiteral("PRIVMSG #sala :segundo"), QStringLiteral("PRIVMSG #sala :primero")}));
    // The conversation with bea has messages but none held, so there is nothing to send.
    QVERIFY(!s.service->sendPendingPrivateNow(QStringLiteral("bea")));
}

// What an edit does depends on where the message is: while held, its text is replaced and the
// countdown starts anew; while waiting for the echo, it is refused; once it has a server id, the
// edit goes out as a tag.
void TestIrcOperations::editingAHeldMessageSendsOnlyTheNewText()
{
    OpsSession s;
    s.service->setMessageSendDelayProvider([] { return 5; });
    QVERIFY(s.service->sendPrivateMessage(QStringLiteral("bea"), QStringLiteral("vieja")));
    const QString pendingId = *s.buffer(QStringLiteral("bea")).last().pendingId;
    s.clock.advance(3'000);
    QVERIFY(s.service->editMessage(QStringLiteral("bea"), pendingId, QStringLiteral("nueva")));
    QCOMPARE(s.buffer(QStringLiteral("bea")).last().message, QStringLiteral("nueva"));
    // The edit came at 3 s, which moves the end from 5 s to 8 s. At 6 s nothing may have been
    // sent, and the 3 s below reach past the new end.
    s.clock.advance(3'000);   // the first countdown would have ended here
    QVERIFY(s.privmsgs().isEmpty());
    s.settle(3'000);
    QCOMPARE(s.privmsgs(), QStringList{QStringLiteral("PRIVMSG bea :nueva")});
    // Others never saw the old text, so there is no edit to announce.
    QVERIFY(s.tagLines().isEmpty());
    // Written and waiting for the echo: not sent again.
    QVERIFY(!s.service->editMessage(QStringLiteral("bea"), pendingId, QStringLiteral("otra")));
    s.feed(QStringLiteral("@msgid=srv5 :ana!u@h PRIVMSG bea :nueva"));
    QCOMPARE(s.pendingCount(QStringLiteral("bea")), 0);
    QVERIFY(s.service->editMessage(QStringLiteral("bea"), QStringLiteral("srv5"), QStringLiteral("otra")));
    s.settle();
    QCOMPARE(s.privmsgs().size(), 1);
    QCOMPARE(s.tagLines(), QStringList{QStringLiteral("@+parlavox/edit=srv5\\sotra TAGMSG bea")});
}

// A countdown that ends with no connection must not lose the message: it moves to the offline
// queue and is written after the next registration.
void TestIrcOperations::delayFiringWhileDisconnectedGoesAfterReconnect()
{
    OpsSession s({QStringLiteral("message-tags")});
    s.service->setMessageSendDelayProvider([] { return 5; });
    QVERIFY(s.service->sendPrivateMessage(QStringLiteral("bea"), QStringLiteral("luego")));
    s.service->onConnectionLost(QStringLiteral("caída"));
    // Passes the 5 s delay while disconnected, so the timer finds no connection to write to.
    s.clock.advance(10'000);
    QVERIFY(s.privmsgs().isEmpty());
    QCOMPARE(s.service->offlineQueue().size(), 1);
    s.start(QStringLiteral("ana"));
    s.welcome();
    s.service->flushOfflineQueue();
    // Runs on after the flush to show that the queue sent the message once and that no countdown
    // sends it again.
    s.settle(10'000);
    QCOMPARE(s.privmsgs(), QStringList{QStringLiteral("PRIVMSG bea :luego")});
    int copies = 0;
    for (const ChatMessage &m : s.buffer(QStringLiteral("bea")))
        copies += m.message == u"luego" ? 1 : 0;
    QCOMPARE(copies, 1);
}

// Here the connection looks alive when the countdown ends and the write itself fails. The message
// must enter the queue as the row already shown, not as a new one.
void TestIrcOperations::unwritableHeldMessageWaitsInTheQueueAsTheSameCopy()
{
    OpsSession s({QStringLiteral("message-tags")});
    s.service->setMessageSendDelayProvider([] { return 5; });
    QVERIFY(s.service->sendMessage(QStringLiteral("#sala"), QStringLiteral("retenido")));
    const QString pendingId = *s.buffer(QStringLiteral("#sala")).last().pendingId;
    s.writable = false;
    s.clock.advance(5'100);
    // The failed write drops the connection; the message waits under its own pending id.
    QVERIFY(s.privmsgs().isEmpty());
    QCOMPARE(s.service->offlineQueue().size(), 1);
    // The same pending id ties the queued entry to the row in the conversation, so the later
    // confirmation settles that row and adds no second copy.
    QCOMPARE(s.service->offlineQueue().entries().first().pendingId, pendingId);
    s.writable = true;
    s.start(QStringLiteral("ana"));
    s.welcome(false);
    // The own JOIN comes before the flush, since the queued line is addressed to this channel.
    s.feed(QStringLiteral(":ana!u@h JOIN #sala"));
    s.service->flushOfflineQueue();
    s.settle(10'000);
    QCOMPARE(s.privmsgs(), QStringList{QStringLiteral("PRIVMSG #sala :retenido")});
    int copies = 0;
    for (const ChatMessage &m : s.buffer(QStringLiteral("#sala")))
        copies += m.message == u"retenido" ? 1 : 0;
    QCOMPARE(copies, 1);
    // Without echo-message the successful write is the confirmation, so nothing stays pending
    // after the flush.
    QCOMPARE(s.pendingCount(QStringLiteral("#sala")), 0);
}

QTEST_GUILESS_MAIN(TestIrcOperations)
#include "test_irc_operations.moc"

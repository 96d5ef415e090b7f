// The offline queue in virtual time: bound, age limit, 3 s retry, waiting
// for the JOIN, one copy per message whether or not the server echoes.

#include "MessagesSession.h"
#include "TestEnv.h"

#include "FakeIrcServer.h"
#include "LoopbackConnect.h"
#include "SpinWait.h"
#include "irc/IrcKeepAlive.h"

#include <QTcpServer>
#include <QTest>

// Most tests drive a session without a network through a clock moved by hand. Those that pass
// false to the constructor queue first and call welcome() later, which is when sending becomes
// possible; one test goes through a real loopback server and an automatic reconnect.
class TestOfflineQueue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fiftyOneQueuedKeepFifty();
    void emptyTextIsNotQueued();
    void ageLimit_data();
    void ageLimit();
    void retriesEveryThreeSeconds();
    void channelEntryWaitsForJoin();
    void closedChannelEntryIsDropped();
    void oneCopyPerMessage_data();
    void oneCopyPerMessage();
    void entryWithoutCopyGetsOneWhenSent();
    void privateNoticeQueuedAndFlushed();
    void flushedAfterAutomaticReconnectOnceRestored();
    void logoutEndsTheQueue();

private:
    TestEnv m_env;
};

namespace {
int pendingCount(const QList<ChatMessage> &buffer)
{
    return int(std::count_if(buffer.begin(), buffer.end(), [](const ChatMessage &m) { return m.isPending; }));
}

} // namespace

void TestOfflineQueue::fiftyOneQueuedKeepFifty()
{
    MessagesSession s(QStringLiteral("ana"), {}, false);
    // Opened as "#sala" and queued below for "#Sala": both names must lead to the same
    // conversation.
    s.service->openConversation(QStringLiteral("#sala"));
    for (int i = 1; i <= 51; ++i)
        s.service->queueOfflineMessage(true, QStringLiteral("m%1").arg(i), QStringLiteral("#Sala"));
    const QList<OfflineQueuedMessage> &entries = s.service->offlineQueue().entries();
    QCOMPARE(entries.size(), 50);
    // The 51st entry pushes out the oldest, so "m1" goes and the queue runs from "m2" to "m51".
    QCOMPARE(entries.first().text, QStringLiteral("m2"));
    QCOMPARE(entries.last().text, QStringLiteral("m51"));
    const QList<ChatMessage> buffer = s.buffer(QStringLiteral("#sala"));
    // The copy shown in the conversation goes together with its queue entry; otherwise "m1" would
    // stay there as pending with nothing left to send it.
    QCOMPARE(buffer.size(), 50);
    QCOMPARE(pendingCount(buffer), 50);
    QCOMPARE(buffer.first().message, QStringLiteral("m2"));
    // The dropped one is said, not lost silently.
    QCOMPARE(s.removed.size(), 1);
    QVERIFY(std::any_of(s.heard.begin(), s.heard.end(), [](const ChatMessage &m) {
        return m.isSystem && m.message.contains(QStringLiteral("«m1»"));
    }));
}

void TestOfflineQueue::emptyTextIsNotQueued()
{
    MessagesSession s(QStringLiteral("ana"), {}, false);
    // Text made up only of blanks counts as empty.
    s.service->queueOfflineMessage(false, QStringLiteral("   "), QStringLiteral("bea"));
    QVERIFY(s.service->offlineQueue().isEmpty());
}

void TestOfflineQueue::ageLimit_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("sent");
    // The two rows stand one second either side of 600 s.
    QTest::newRow("601 s") << qint64(601'000) << false;
    QTest::newRow("599 s") << qint64(599'000) << true;
}

void TestOfflineQueue::ageLimit()
{
    QFETCH(qint64, age);
    QFETCH(bool, sent);
    m_env.clearLog();
    MessagesSession s(QStringLiteral("ana"), {}, false);
    s.service->openConversation(QStringLiteral("bea"));
    s.service->queueOfflineMessage(false, QStringLiteral("¿sigues ahí?"), QStringLiteral("Bea"));
    // Split in two so that the entry has exactly the given age at the flush: for 601 s, 600 s pass
    // before the welcome and 1 s after it.
    s.clock.advance(age - 1000);
    s.welcome(false);
    s.clock.advance(1000);
    s.service->flushOfflineQueue();
    s.settle(100);
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG Bea :¿sigues ahí?")).size(), sent ? 1 : 0);
    QVERIFY(s.service->offlineQueue().isEmpty());
    // An expired entry takes its pending copy out of the conversation too, while a sent one keeps
    // its single copy.
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), sent ? 1 : 0);
    QCOMPARE(m_env.countLog(QStringLiteral("mensaje obsoleto descartado (Bea)")), sent ? 0 : 1);
}

void TestOfflineQueue::retriesEveryThreeSeconds()
{
    MessagesSession s(QStringLiteral("ana"), {}, false);
    s.service->queueOfflineMessage(false, QStringLiteral("hola"), QStringLiteral("bea"));
    // The retry runs from the moment of queueing: 2900 + 50 = 2950 ms is just short of the first
    // tick, so the welcome alone sends nothing. The 3000 ms that follow reach 5950 and pass the
    // tick at 3000.
    s.clock.advance(2900);
    s.welcome(false);
    s.clock.advance(50);
    QVERIFY(s.sentMatching(QStringLiteral("PRIVMSG")).isEmpty());
    s.clock.advance(3000);
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG bea :hola")).size(), 1);
    QVERIFY(s.service->offlineQueue().isEmpty());
    QCOMPARE(m_env.countLog(QStringLiteral("Cola offline: mensaje reenviado a bea")), 1);
    // The timer ends with the queue.
    s.sent.clear();
    // Long enough for three more ticks, so a timer still running with something to send would
    // show.
    s.clock.advance(10'000);
    QVERIFY(s.sentMatching(QStringLiteral("PRIVMSG")).isEmpty());
}

void TestOfflineQueue::channelEntryWaitsForJoin()
{
    MessagesSession s;
    // Returns true although the channel isn't joined: the message is accepted into the queue, not
    // sent.
    QVERIFY(s.service->sendMessage(QStringLiteral("#nueva"), QStringLiteral("ya estoy")));
    // Passes the ticks at 3000 and 6000 ms. Both find the channel not joined and must leave the
    // entry in place.
    s.clock.advance(6100);
    QVERIFY(s.sentMatching(QStringLiteral("PRIVMSG")).isEmpty());
    QCOMPARE(s.service->offlineQueue().size(), 1);
    s.feed(QStringLiteral(":ana!u@h JOIN #nueva"));
    // Brings the time to 9200 ms, past the tick at 9000, the first after the JOIN.
    s.clock.advance(3100);
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG #nueva :ya estoy")).size(), 1);
    QVERIFY(s.service->offlineQueue().isEmpty());
}

void TestOfflineQueue::closedChannelEntryIsDropped()
{
    MessagesSession s(QStringLiteral("ana"), {}, false);
    s.service->openConversation(QStringLiteral("#vieja"));
    s.service->queueOfflineMessage(true, QStringLiteral("adiós"), QStringLiteral("#vieja"));
    // Closed after the message was queued, so it is the flush that has to notice and drop the
    // entry along with its copy.
    s.service->channelRegistry().markClosed(QStringLiteral("#vieja"));
    s.welcome();
    s.service->flushOfflineQueue();
    s.settle(100);
    QVERIFY(s.sentMatching(QStringLiteral("PRIVMSG")).isEmpty());
    QVERIFY(s.service->offlineQueue().isEmpty());
    QVERIFY(s.buffer(QStringLiteral("#vieja")).isEmpty());
    QCOMPARE(m_env.countLog(QStringLiteral("canal cerrado, mensaje descartado (#vieja)")), 1);
}

void TestOfflineQueue::oneCopyPerMessage_data()
{
    QTest::addColumn<bool>("echo");
    QTest::newRow("server echoes") << true;
    QTest::newRow("no echo-message") << false;
}

void TestOfflineQueue::oneCopyPerMessage()
{
    QFETCH(bool, echo);
    MessagesSession s(QStringLiteral("ana"), echo ? QStringList{QStringLiteral("echo-message")} : QStringList{}, false);
    s.service->openConversation(QStringLiteral("bea"));
    const QStringList texts{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")};
    for (const QString &t : texts)
        QVERIFY(s.service->sendPrivateMessage(QStringLiteral("bea"), t));
    // The copies are shown at once, before anything can be sent; the flush must reuse them and not
    // add three more.
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), 3);
    // Sent well after the 30 s in which an exact duplicate would have been suppressed.
    s.clock.advance(45'000);
    s.welcome();
    s.service->flushOfflineQueue();
    s.settle(100);
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG bea")).size(), 3);
    QVERIFY(s.service->offlineQueue().isEmpty());
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), 3);
    // With echo-message the copies stay pending until the server repeats them; without it nothing
    // further will come, so sending is what confirms them.
    QCOMPARE(pendingCount(s.buffer(QStringLiteral("bea"))), echo ? 3 : 0);
    if (echo) {
        // Plays the server's echoes in the order of sending, with the ids srv0, srv1 and srv2.
        for (int i = 0; i < texts.size(); ++i)
            s.feed(QStringLiteral("@msgid=srv%1 :ana!u@h PRIVMSG bea :").arg(i) + texts[i]);
        const QList<ChatMessage> buffer = s.buffer(QStringLiteral("bea"));
        QCOMPARE(buffer.size(), 3);
        QCOMPARE(pendingCount(buffer), 0);
        // Each echo must settle the copy with its own text: "uno" takes srv0, "dos" srv1 and
        // "tres" srv2, with no new entry.
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(buffer[i].messageId.value_or(QString()), QStringLiteral("srv%1").arg(i));
    }
}

void TestOfflineQueue::entryWithoutCopyGetsOneWhenSent()
{
    MessagesSession s(QStringLiteral("ana"), {}, false);
    s.service->queueOfflineMessage(false, QStringLiteral("hola"), QStringLiteral("Bea"));
    // Queueing directly, for a conversation that isn't open, creates neither the conversation nor
    // a pending copy.
    QVERIFY(!s.conversation(QStringLiteral("bea")));
    s.welcome();
    s.service->flushOfflineQueue();
    const QList<ChatMessage> buffer = s.buffer(QStringLiteral("bea"));
    QCOMPARE(buffer.size(), 1);
    // The copy is made at the flush, when the message has already gone out and no echo is due, so
    // it is never shown as pending.
    QVERIFY(!buffer[0].isPending);
    QCOMPARE(buffer[0].nick, QStringLiteral("ana"));
}

void TestOfflineQueue::privateNoticeQueuedAndFlushed()
{
    MessagesSession s(QStringLiteral("ana"), {}, false);
    s.service->sendPrivateNotice(QStringLiteral("Bea"), QStringLiteral("aviso"));
    QCOMPARE(s.service->offlineQueue().size(), 1);
    QVERIFY(s.service->offlineQueue().entries().first().isNotice);
    // Unlike a bare queueOfflineMessage(), sending a notice shows its copy at once even though no
    // conversation was open.
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), 1);
    s.welcome();
    s.service->flushOfflineQueue();
    s.settle(100);
    QCOMPARE(s.sentMatching(QStringLiteral("NOTICE Bea :aviso")).size(), 1);
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), 1);
    QVERIFY(!s.buffer(QStringLiteral("bea"))[0].isPending);
}

void TestOfflineQueue::flushedAfterAutomaticReconnectOnceRestored()
{
    FakeIrcServer server;
    QVERIFY(server.listen());
    server.acceptRegistration(QStringLiteral("echo-message message-tags"));
    // Answers a JOIN with the client's own JOIN and the end of the names list, on the first
    // connection and again after the reconnect.
    server.onLine(QRegularExpression(QStringLiteral("^JOIN (#\\S+)")), [](const QString &l, FakeIrcServer &srv) {
        // The second word of the line: "JOIN #sala" gives "#sala".
        const QString channel = l.section(u' ', 1, 1);
        srv.send(QLatin1Char(':') + srv.clientNick() + QStringLiteral("!u@h JOIN ") + channel);
        srv.send(QStringLiteral(":irc.fake.test 366 ") + srv.clientNick() + u' ' + channel + QStringLiteral(" :End of /NAMES list."));
    });
    int serial = 0;
    // Leaves out lines to NickServ, so the identify command gets no echo and uses up no serial
    // number.
    server.onLine(QRegularExpression(QStringLiteral("^PRIVMSG (#sala|bea) ")), [&serial](const QString &l, FakeIrcServer &srv) {
        srv.send(QStringLiteral("@msgid=srv%1 :").arg(++serial) + srv.clientNick() + QStringLiteral("!u@h ") + l);
    });

    VirtualClock clock;
    Config config = loopbackConfig();
    config.nickServiceNick = QStringLiteral("NickServ");
    IRCService service(clock, config);
    IrcKeepAlive::install(service);
    service.channelRegistry().markClosed(QStringLiteral("#parlavox"));
    QVERIFY(connectOnLoopback(clock, service, server.port(), [&] { return service.isRegistered(); }));
    // Identified and joined before the drop, so that there is something to restore on the second
    // connection.
    service.identifyNick(QStringLiteral("clave"));
    service.joinChannel(QStringLiteral("#sala"));
    QVERIFY(runUntil(clock, [&] { return service.isChannelJoined(QStringLiteral("#sala")); }, 5'000));

    // The connection drops; three lines are typed while the session comes back.
    server.disconnectClient();
    // The service has to notice the loss first, or the lines below could be written to the dead
    // connection instead of being queued.
    QVERIFY(runUntil(clock, [&] { return !service.isReadyToSend(); }, 5'000));
    // From here the server's list holds only what comes after the drop, which the order checks
    // below depend on.
    server.clearReceived();
    QVERIFY(service.sendMessage(QStringLiteral("#sala"), QStringLiteral("uno")));
    QVERIFY(service.sendPrivateMessage(QStringLiteral("bea"), QStringLiteral("dos")));
    QVERIFY(service.sendMessage(QStringLiteral("#sala"), QStringLiteral("tres")));
    QCOMPARE(service.offlineQueue().size(), 3);

    // The count of connections makes sure that this is the second registration and not what is
    // left of the first.
    QVERIFY(runUntil(clock, [&] { return server.connectionCount() == 2 && service.isRegistered(); }, 20'000));
    const qint64 registeredAt = clock.monotonicMs();
    QVERIFY(runUntil(clock, [&] { return service.offlineQueue().isEmpty(); }, 15'000, 50));
    // Not at the first retry tick after registering: once the restore has
    // identified and re-joined (its flush comes 6.2 s + 0.45 s per channel later).
    const qint64 flushedAfter = clock.monotonicMs() - registeredAt;
    // One channel gives 6200 + 450 = 6650 ms. The window leaves some room for the 50 ms steps, and
    // a flush at a 3 s retry tick would fall outside it.
    QVERIFY2(flushedAfter >= 6'600 && flushedAfter <= 6'900, qPrintable(QString::number(flushedAfter)));

    // An empty queue only says that the lines were handed to the socket; the server still has to
    // receive them.
    QVERIFY(runUntil(clock, [&] {
        return server.countLines(QRegularExpression(QStringLiteral("^PRIVMSG (#sala|bea) :(uno|dos|tres)$"))) == 3;
    }, 5'000, 50));
    const QStringList lines = server.received();
    // Index of the first line with that start, or -1. Both returns must have the same type, since
    // the lambda's return type is deduced, hence the explicit qsizetype.
    const auto at = [&lines](const QString &start) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith(start))
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype identify = at(QStringLiteral("PRIVMSG NickServ :identify"));
    const qsizetype join = at(QStringLiteral("JOIN #sala"));
    // Checks that both are present as well: a JOIN not found would be -1 and could not come after
    // the identify line.
    QVERIFY(identify >= 0 && join > identify);
    for (const QString &l : {QStringLiteral("PRIVMSG #sala :uno"), QStringLiteral("PRIVMSG bea :dos"), QStringLiteral("PRIVMSG #sala :tres")})
        QVERIFY2(at(l) > join, qPrintable(l));

    // Each shows once, confirmed by its echo with the server's id.
    const auto own = [&service](const QString &key) {
        QStringList out;
        if (const IrcChannel *c = service.channel(key)) {
            for (const ChatMessage &m : c->messages) {
                if (!m.isSystem)
                    out << m.message + (m.isPending ? QStringLiteral(" (pendiente)") : QString()) + u' '
                               + m.messageId.value_or(QString()).left(3);
            }
        }
        return out;
    };
    // The echoes take a further trip back, so this waits for the confirmation; the size is tested
    // first because [0] needs an entry.
    QVERIFY(runUntil(clock, [&] { return own(QStringLiteral("bea")).size() == 1 && !own(QStringLiteral("bea"))[0].contains(u"pendiente"); }, 5'000, 50));
    QCOMPARE(own(QStringLiteral("#sala")), (QStringList{QStringLiteral("uno srv"), QStringLiteral("tres srv")}));
    QCOMPARE(own(QStringLiteral("bea")), QStringList{QStringLiteral("dos srv")});
    service.disconnectFromServer();
}

void TestOfflineQueue::logoutEndsTheQueue()
{
    MessagesSession s(QStringLiteral("ana"), {}, false);
    s.service->queueOfflineMessage(false, QStringLiteral("hola"), QStringLiteral("bea"));
    s.service->queueOfflineMessage(true, QStringLiteral("hola a todos"), QStringLiteral("#sala"));
    // Ends the session although it was never welcomed, so both entries are still waiting and are
    // counted in the log line.
    s.service->disconnectFromServer();
    QVERIFY(s.service->offlineQueue().isEmpty());
    QCOMPARE(m_env.countLog(QStringLiteral("2 mensaje(s) descartados al cerrar la sesión")), 1);
    // The next login (here under another nick) sends none of it.
    s.service->startSessionWithoutSocket(QStringLiteral("otra"), [&s](const QString &line) {
        // Goes into the same list as before, so sentMatching() also sees what the second session
        // writes.
        s.sent.append(line);
        return true;
    });
    s.welcome();
    // Without this JOIN the channel message would be held back anyway, and its absence would prove
    // nothing.
    s.feed(QStringLiteral(":otra!u@h JOIN #sala"));
    // More than three retry intervals, so an entry or a timer left over from the first session
    // would have had its chance to send.
    s.settle(10'000);
    QVERIFY(s.sentMatching(QStringLiteral("PRIVMSG")).isEmpty());
}

QTEST_GUILESS_MAIN(TestOfflineQueue)
#include "test_offline_queue.moc"

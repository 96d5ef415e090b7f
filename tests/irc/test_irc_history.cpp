// History batches, METADATA lines and numerics, standard replies, and the
// history and metadata requests, over a session fed by hand.

#include "core/Clock.h"
#include "core/Config.h"
#include "core/Log.h"
#include "irc/IRCService.h"
#include "irc/IrcKeepAlive.h"

#include "ChatRecords.h"
#include "FakeIrcServer.h"
#include "SocketlessSession.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {

// Feeds server lines to an IRC service and checks what it emits, stores and sends for history
// batches and metadata. Most tests use this Session, which has no socket: feed() plays the server,
// `sent` collects the outgoing lines, and moving the virtual clock releases delayed ones.
// overTheWire repeats the batch rules through a loopback server, where its own runUntil moves
// virtual time while real bytes travel. Capabilities must be acknowledged before 001 is fed, since
// what the service sends depends on them.
struct Session : SocketlessSession {
    explicit Session(const QString &caps = QStringLiteral("draft/chathistory draft/metadata-2 batch message-tags server-time"),
                     bool welcome = true)
    {
        create();
        start(QStringLiteral("ana"));
        // An empty list feeds no ACK at all, which gives a session without capabilities.
        if (!caps.isEmpty())
            feed(QStringLiteral(":irc.test CAP * ACK :") + caps);
        if (welcome)
            feed(QStringLiteral(":irc.test 001 ana :Bienvenida"));
        // Drops what the setup itself sent, such as the METADATA subscription that follows 001.
        // Tests can then compare exact lists, and subscriptionAfterWelcome has to feed 001 on its
        // own to see that line.
        sent.clear();
    }
    void privmsg(const QString &batch, const QString &id, const QString &time, const QString &from, const QString &text,
                 const QString &target = QStringLiteral("#sala"))
    {
        // Builds, for example, "@msgid=H2;time=2026-01-01T10:02:00.000Z;batch=h1 :carl!u@h PRIVMSG
        // #sala :segunda". With an empty batch the tag is left out, and the line is a live one.
        QString tags = QStringLiteral("@msgid=") + id + QStringLiteral(";time=") + time;
        if (!batch.isEmpty())
            tags += QStringLiteral(";batch=") + batch;
        feed(tags + u' ' + u':' + from + QStringLiteral("!u@h PRIVMSG ") + target + QStringLiteral(" :") + text);
    }
};

QStringList bufferTexts(IRCService &service, const QString &key)
{
    QStringList out;
    // An unknown conversation gives an empty list, just as an empty buffer does, so a check that a
    // text is absent proves little unless the conversation is known to exist.
    if (const IrcChannel *c = service.channel(key)) {
        for (const ChatMessage &m : c->messages)
            out << m.message;
    }
    return out;
}

// What the session hands to the history files.
class SavedRecorder final : public IrcHistoryHooks
{
public:
    void saveMessage(const QString &host, const ChatMessage &message) override
    {
        Q_UNUSED(host);
        // Keeps the texts in the order they were saved, which is what overTheWire compares.
        saved << message.message;
    }
    QStringList saved;
};

// Moves virtual time up to maxMs while the sockets talk; a loaded machine
// gets at least 5 s of real time for the bytes to arrive.
bool runUntil(VirtualClock &clock, const std::function<bool()> &done, qint64 maxMs, qint64 step = 50)
{
    QElapsedTimer real;
    real.start();
    // Runs on while either limit is open. With maxMs 2'000 and step 50 the clock moves 40 times;
    // after that only real time passes, so a slow socket does not push virtual timers beyond the
    // limit.
    for (qint64 t = 0; t < maxMs || real.elapsed() < 5'000; t += step) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Checked before the clock moves, so a condition that already holds costs no virtual time.
        if (done())
            return true;
        QTest::qWait(1);
        if (t < maxMs)
            clock.advance(step);
    }
    // One more look, because the last turn waited and may have moved the clock after its check.
    return done();
}

} // namespace

class TestIrcHistory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void historyRequest_data()
    {
        QTest::addColumn<QString>("caps");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no reference asks for the latest page") << QStringLiteral("draft/chathistory") << true << QString()
                                                               << QStringLiteral("CHATHISTORY LATEST #sala * 50");
        QTest::newRow("timestamp reference unchanged") << QStringLiteral("draft/chathistory") << true
                                                       << QStringLiteral("timestamp=2024-01-01T00:00:00Z")
                                                       << QStringLiteral("CHATHISTORY BEFORE #sala timestamp=2024-01-01T00:00:00Z 50");
        QTest::newRow("server id becomes msgid=") << QStringLiteral("draft/chathistory") << true << QStringLiteral("AbC123")
                                                  << QStringLiteral("CHATHISTORY BEFORE #sala msgid=AbC123 50");
        // An id of the local form means nothing to the server, so the request falls back to the
        // latest page instead of asking for lines before it.
        QTest::newRow("local id is never sent") << QStringLiteral("draft/chathistory") << true
                                                << QStringLiteral("msg_1767225600000_12")
                                                << QStringLiteral("CHATHISTORY LATEST #sala * 50");
        // An empty expected text stands for no CHATHISTORY line at all.
        QTest::newRow("without the capability nothing") << QString() << true << QString() << QString();
        QTest::newRow("before 001 nothing") << QStringLiteral("draft/chathistory") << false << QString() << QString();
    }
    void historyRequest()
    {
        QFETCH(QString, caps);
        QFETCH(bool, registered);
        QFETCH(QString, reference);
        QFETCH(QString, expected);
        Session s(caps, registered);
        s.service->requestHistoryBefore(QStringLiteral("#sala"), reference);
        s.service->sendThrottle();   // nothing to flush: lines before 001 go at once
        // Gives any delayed line time to go out, so the rows that expect nothing do not pass
        // merely because a request is still queued.
        s.clock.advance(5'000);
        const QStringList lines = s.sentMatching(QStringLiteral("CHATHISTORY"));
        QCOMPARE(lines, expected.isEmpty() ? QStringList{} : QStringList{expected});
    }

    void batchMergesInOrderWithLiveLinesOfOtherConversations()
    {
        Session s;
        // Opened before any line arrives, and L1 is dated 10:05, later than the whole batch. The
        // history that comes afterwards must therefore be placed before a message already in the
        // buffer.
        s.service->openConversation(QStringLiteral("#sala"));
        s.privmsg(QString(), QStringLiteral("L1"), QStringLiteral("2026-01-01T10:05:00.000Z"), QStringLiteral("bea"),
                  QStringLiteral("en vivo antes"));
        // Both spies start after L1, so the live count below covers only what arrives while the
        // batch is open.
        QSignalSpy batches(s.service.get(), &IRCService::historyBatchReceived);
        QSignalSpy live(s.service.get(), &IRCService::messageReceived);

        s.feed(QStringLiteral(":irc.test BATCH +h1 chathistory #sala"));
        // H2 comes before the older H1, so arrival order cannot pass for time order.
        s.privmsg(QStringLiteral("h1"), QStringLiteral("H2"), QStringLiteral("2026-01-01T10:02:00.000Z"), QStringLiteral("carl"),
                  QStringLiteral("segunda"));
        // A live line of another conversation in the middle is handled at once.
        s.privmsg(QString(), QStringLiteral("O1"), QStringLiteral("2026-01-01T10:06:00.000Z"), QStringLiteral("dani"),
                  QStringLiteral("otra sala"), QStringLiteral("#otra"));
        // Only O1 is announced; H2 is held back until its batch closes.
        QCOMPARE(live.size(), 1);
        QCOMPARE(bufferTexts(*s.service, QStringLiteral("#otra")), QStringList{QStringLiteral("otra sala")});
        s.privmsg(QStringLiteral("h1"), QStringLiteral("H1"), QStringLiteral("2026-01-01T10:01:00.000Z"), QStringLiteral("carl"),
                  QStringLiteral("primera"));
        // The same id twice: the later one in time is kept.
        s.privmsg(QStringLiteral("h1"), QStringLiteral("H2"), QStringLiteral("2026-01-01T10:03:00.000Z"), QStringLiteral("carl"),
                  QStringLiteral("segunda editada"));
        // A close for another batch leaves this one open.
        s.feed(QStringLiteral(":irc.test BATCH -zz"));
        QCOMPARE(batches.size(), 0);
        s.feed(QStringLiteral(":irc.test BATCH -h1"));

        QCOMPARE(batches.size(), 1);
        QCOMPARE(batches.first().at(0).toString(), QStringLiteral("#sala"));
        const auto list = batches.first().at(1).value<ChatMessageList>();
        // H1 is from 10:01 and the kept H2 from 10:03, so the list is sorted by time, and the
        // 10:02 text of H2 is gone.
        QCOMPARE(texts(list), (QStringList{QStringLiteral("primera"), QStringLiteral("segunda editada")}));
        // The merge puts both before the 10:05 line, though they were delivered after it.
        QCOMPARE(bufferTexts(*s.service, QStringLiteral("#sala")),
                 (QStringList{QStringLiteral("primera"), QStringLiteral("segunda editada"), QStringLiteral("en vivo antes")}));
        QVERIFY(!s.service->historyBatchCollecting());
    }

    // The same rules through a socket: a batch with a live line of its own
    // conversation and one of another in the middle, the subscription, a
    // deferred sync, and a batch cut by the loss of the connection.
    void overTheWire()
    {
        VirtualClock clock;
        IRCService service(clock, loopbackConfig());
        // The reconnect further down depends on this: it is the keep-alive that takes a lost link
        // down and asks for a new attempt.
        IrcKeepAlive::install(service);
        // The service gets a shared pointer to the recorder, and the test keeps its own to read
        // the saved texts.
        auto saved = std::make_shared<SavedRecorder>();
        service.setHistoryHooks(saved);
        FakeIrcServer server;
        QVERIFY(server.listen());
        server.acceptRegistration(QStringLiteral("draft/chathistory draft/metadata-2 batch message-tags server-time"));
        // The flag is shared: a failed check ends this frame while the connect may still wait.
        auto done = std::make_shared<bool>(false);
        // Without captures the coroutine does not depend on the closure, which ends with this
        // statement. The port and the flag are copied into its frame; the service is held by
        // reference.
        [](IRCService &s, quint16 port, std::shared_ptr<bool> finished) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), QStringLiteral("ana"), port, false);
            *finished = true;
        }(service, server.port(), done);
        QVERIFY(runUntil(clock, [&] { return *done && service.isRegistered(); }, 20'000));
        // Being registered does not mean the subscription has reached the server yet, so it is
        // waited for separately.
        QVERIFY(runUntil(clock, [&] { return server.countLines(QRegularExpression(QStringLiteral("^METADATA \\* SUB "))) == 1; },
                         5'000));
        QCOMPARE(server.expectLine(QStringLiteral("METADATA * SUB ")),
                 QStringLiteral("METADATA * SUB avatar display-name color farola.gender farola.age farola.city "
                                "farola.country farola.profile farola.about farola.url farola.status "
                                "parlavox.theme parlavox.welcome"));
        service.openConversation(QStringLiteral("#sala"));
        service.openConversation(QStringLiteral("#otra"));
        // Spied on only from here, so nothing from the registration is counted.
        QSignalSpy live(&service, &IRCService::messageReceived);
        QSignalSpy batches(&service, &IRCService::historyBatchReceived);

        server.send(QStringLiteral(":irc.fake.test BATCH +h1 chathistory #sala"));
        server.send(QStringLiteral("@batch=h1;msgid=H2;time=2026-01-01T10:02:00.000Z :carl!u@h PRIVMSG #sala :segunda"));
        server.send(QStringLiteral("@msgid=O1;time=2026-01-01T10:06:00.000Z :dani!u@h PRIVMSG #otra :otra sala"));
        // Belongs to #sala like the open batch but carries no batch tag. The tag and not the
        // conversation decides, so the line is live.
        server.send(QStringLiteral("@msgid=L1;time=2026-01-01T10:05:00.000Z :bea!u@h PRIVMSG #sala :en vivo"));
        server.send(QStringLiteral("@batch=h1;msgid=H1;time=2026-01-01T10:01:00.000Z :carl!u@h PRIVMSG #sala :primera"));
        // The two are O1 and L1. The batch lines around them do not count, since a collected line
        // emits no messageReceived.
        QVERIFY(runUntil(clock, [&] { return live.size() == 2; }, 2'000));
        // Live lines, of either conversation, are shown and saved at once.
        QCOMPARE(saved->saved, (QStringList{QStringLiteral("otra sala"), QStringLiteral("en vivo")}));
        // Still zero because no close has been sent, however many of the batch's lines have
        // arrived.
        QCOMPARE(batches.size(), 0);
        server.send(QStringLiteral(":irc.fake.test BATCH -h1"));
        QVERIFY(runUntil(clock, [&] { return batches.size() == 1; }, 2'000));
        QCOMPARE(texts(batches.first().at(1).value<ChatMessageList>()), (QStringList{QStringLiteral("primera"), QStringLiteral("segunda")}));
        // L1 reached the service between H2 and H1, yet it ends up last: the merge goes by the
        // time tag, 10:01, 10:02, 10:05.
        QCOMPARE(bufferTexts(service, QStringLiteral("#sala")),
                 (QStringList{QStringLiteral("primera"), QStringLiteral("segunda"), QStringLiteral("en vivo")}));
        QCOMPARE(bufferTexts(service, QStringLiteral("#otra")), QStringList{QStringLiteral("otra sala")});

        // 774: the sync comes back after the server's delay.
        server.send(QStringLiteral(":irc.fake.test 774 ana #sala 3"));
        // The delay asked for is 3 s, so the limit of 5 s of virtual time leaves room for the line
        // to travel.
        QVERIFY(runUntil(clock, [&] { return server.countLines(QRegularExpression(QStringLiteral("^METADATA #sala SYNC$"))) == 1; },
                         5'000));

        // A batch cut by the connection's loss hides nothing of the next connection.
        server.send(QStringLiteral(":irc.fake.test BATCH +h2 chathistory #sala"));
        server.send(QStringLiteral("@batch=h2;msgid=H0;time=2026-01-01T09:00:00.000Z :carl!u@h PRIVMSG #sala :cortada"));
        // The cut must find the batch open. Without this wait the link could drop before BATCH +h2
        // was read, and the test would prove nothing.
        QVERIFY(runUntil(clock, [&] { return service.historyBatchCollecting(); }, 2'000));
        server.disconnectClient();
        // Needs both: isRegistered() may still hold from the old link until the loss is noticed,
        // and the second connection is counted before its 001 arrives.
        QVERIFY(runUntil(clock, [&] { return server.connectionCount() == 2 && service.isRegistered(); }, 20'000));
        QVERIFY(!service.historyBatchCollecting());
        service.openConversation(QStringLiteral("#sala"));
        // Leaves L2 as the only line the next wait can count.
        live.clear();
        server.send(QStringLiteral("@msgid=L2;time=2026-01-01T11:00:00.000Z :bea!u@h PRIVMSG #sala :después"));
        QVERIFY(runUntil(clock, [&] { return live.size() == 1; }, 2'000));
        QVERIFY(bufferTexts(service, QStringLiteral("#sala")).contains(QStringLiteral("después")));
        // H0 was waiting in the cut batch and is dropped with it. The check above has shown that
        // the buffer exists, so this absence means something.
        QVERIFY(!bufferTexts(service, QStringLiteral("#sala")).contains(QStringLiteral("cortada")));
        // Ends the session while the server is still there; `server` is declared after `service`
        // and is destroyed first.
        service.disconnectFromServer();
    }

    void batchCutByDisconnectHidesNothingLater()
    {
        Session s;
        s.service->openConversation(QStringLiteral("#sala"));
        s.feed(QStringLiteral(":irc.test BATCH +h1 chathistory #sala"));
        QVERIFY(s.service->historyBatchCollecting());
        // Stands in for the socket's loss: the open batch must be given up here, as no BATCH -h1
        // will ever come for it.
        s.service->onConnectionLost(QStringLiteral("stream_done"));
        QVERIFY(!s.service->historyBatchCollecting());
        // The same service object goes on, so any batch state left from the first session would
        // show in the second. The lines it sends now go to this sink and no longer to s.sent.
        s.service->startSessionWithoutSocket(QStringLiteral("ana"), [](const QString &) { return true; });
        s.feed(QStringLiteral(":irc.test 001 ana :hola"));
        s.service->openConversation(QStringLiteral("#sala"));
        QSignalSpy live(s.service.get(), &IRCService::messageReceived);
        s.privmsg(QString(), QStringLiteral("L9"), QStringLiteral("2026-01-01T11:00:00.000Z"), QStringLiteral("bea"),
                  QStringLiteral("después"));
        // One signal shows that the line was handled live and not held for the old h1.
        QCOMPARE(live.size(), 1);
    }

    void batchWithoutTargetDiscards()
    {
        Session s;
        QSignalSpy batches(s.service.get(), &IRCService::historyBatchReceived);
        // A batch that names no target has no conversation to go to, so its close reports nothing.
        s.feed(QStringLiteral(":irc.test BATCH +m1 metadata"));
        s.feed(QStringLiteral(":irc.test BATCH -m1"));
        // Neither this line nor the bare "+" names a batch: they must open nothing and leave
        // nothing collecting.
        s.feed(QStringLiteral(":irc.test BATCH"));
        s.feed(QStringLiteral(":irc.test BATCH +"));
        QCOMPARE(batches.size(), 0);
        QVERIFY(!s.service->historyBatchCollecting());
    }

    void metadataLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("value");   // of #sala parlavox.welcome afterwards; "-" for none
        QTest::addColumn<int>("reports");
        QTest::newRow("METADATA sets") << QStringList{QStringLiteral(":irc.test METADATA #sala parlavox.welcome * :Hola a todos")}
                                       << QStringLiteral("Hola a todos") << 1;
        QTest::newRow("same value twice reports once")
            << QStringList{QStringLiteral(":irc.test METADATA #sala parlavox.welcome * :Hola"),
                           QStringLiteral(":irc.test METADATA #sala parlavox.welcome * :Hola")}
            << QStringLiteral("Hola") << 1;
        // Two reports: one for setting "Hola" and one for removing it. An empty trailing text
        // counts as no value.
        QTest::newRow("empty value removes")
            << QStringList{QStringLiteral(":irc.test METADATA #sala parlavox.welcome * :Hola"),
                           QStringLiteral(":irc.test METADATA #sala parlavox.welcome * :")}
            << QStringLiteral("-") << 2;
        QTest::newRow("removing an absent key reports nothing")
            << QStringList{QStringLiteral(":irc.test METADATA #sala parlavox.welcome *")} << QStringLiteral("-") << 0;
        // The value is everything after the first " :", so the colons in "10:30" and the final
        // ":)" stay.
        QTest::newRow("760 with value keeps colons")
            << QStringList{QStringLiteral(":irc.test 760 ana #sala parlavox.welcome * :Hora: 10:30 :)")}
            << QStringLiteral("Hora: 10:30 :)") << 1;
        // The four parameters are ana, #sala, the key and "*". With no fifth there is no value,
        // and the stored one is removed.
        QTest::newRow("761 with four params removes")
            << QStringList{QStringLiteral(":irc.test 761 ana #sala parlavox.welcome * :Hola"),
                           QStringLiteral(":irc.test 761 ana #sala parlavox.welcome *")}
            << QStringLiteral("-") << 2;
        // Set under #Sala and removed under #sala: the two spellings must reach the same entry, or
        // the removal would not be reported.
        QTest::newRow("766 key not set removes")
            << QStringList{QStringLiteral(":irc.test METADATA #Sala parlavox.welcome * :Hola"),
                           QStringLiteral(":irc.test 766 ana #sala parlavox.welcome :key not set")}
            << QStringLiteral("-") << 2;
        QTest::newRow("too short lines change nothing")
            << QStringList{QStringLiteral(":irc.test METADATA #sala"), QStringLiteral(":irc.test 760 ana #sala")}
            << QStringLiteral("-") << 0;
    }
    void metadataLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, value);
        QFETCH(int, reports);
        Session s;
        // Created before the first line is fed, so its state has followed each change and can be
        // compared with the service's own.
        MetadataNotifier notifier(*s.service);
        QSignalSpy spy(s.service.get(), &IRCService::metadataChanged);
        for (const QString &l : lines)
            s.feed(l);
        QCOMPARE(spy.size(), reports);
        // value() gives an empty default when the target or the key is missing, so a removed entry
        // needs no separate lookup.
        const auto stored = s.service->metadata().value(QStringLiteral("#sala")).value(QStringLiteral("parlavox.welcome"));
        const auto seen = notifier.state().value(QStringLiteral("#sala")).value(QStringLiteral("parlavox.welcome"));
        QCOMPARE(stored.isEmpty() ? QStringLiteral("-") : stored, value);
        QCOMPARE(seen.isEmpty() ? QStringLiteral("-") : seen, value);
        // Goes further than the empty text above: when the last key is removed, the target itself
        // must leave the notifier's state.
        if (value == u"-")
            QVERIFY(!notifier.state().contains(QStringLiteral("#sala")));
    }

    void syncLaterRetriesPerTarget_data()
    {
        QTest::addColumn<QString>("delay");
        QTest::addColumn<qint64>("expectedMs");
        QTest::newRow("300 is lowered to 60 s") << QStringLiteral("300") << qint64(60'000);
        QTest::newRow("0 is raised to 1 s") << QStringLiteral("0") << qint64(1'000);
        // Missing and unreadable delays share one default, while a number is held between 1 s and
        // 60 s.
        QTest::newRow("missing gives 5 s") << QString() << qint64(5'000);
        QTest::newRow("not a number gives 5 s") << QStringLiteral("pronto") << qint64(5'000);
    }
    void syncLaterRetriesPerTarget()
    {
        QFETCH(QString, delay);
        QFETCH(qint64, expectedMs);
        Session s;
        // With an empty delay the line simply ends after #sala.
        s.feed(QStringLiteral(":irc.test 774 ana #sala") + (delay.isEmpty() ? QString() : u' ' + delay));
        s.feed(QStringLiteral(":irc.test 774 ana #otra 2"));
        // Stops one millisecond short of the deadline, for example at 59'999 of 60'000, so a retry
        // that comes early is caught.
        s.clock.advance(expectedMs - 1);
        QVERIFY(!s.sent.contains(QStringLiteral("METADATA #sala SYNC")));
        s.clock.advance(1);
        // Lets the due line out and also covers #otra's 2 s in the shortest row, where only 1'000
        // ms have passed so far.
        s.clock.advance(2'000);
        QVERIFY(s.sent.contains(QStringLiteral("METADATA #sala SYNC")));
        // The other target's retry was not cancelled by the first.
        QVERIFY(s.sent.contains(QStringLiteral("METADATA #otra SYNC")));
    }

    void metadataSenders()
    {
        Session s;
        s.service->requestMetadata(QStringLiteral("#sala"), {QStringLiteral("parlavox.theme"), QStringLiteral("parlavox.welcome")});
        // An empty list of keys sends nothing: the five calls on this session give four lines.
        s.service->requestMetadata(QStringLiteral("#sala"), {});
        // A line break would end the IRC line, so it goes out as a space and the text stays in one
        // SET.
        s.service->setMetadata(QStringLiteral("*"), QStringLiteral("farola.about"), QStringLiteral("línea uno\nlínea dos"));
        // Without a value the SET has no trailing part, unlike the one above.
        s.service->setMetadata(QStringLiteral("*"), QStringLiteral("farola.url"), std::nullopt);
        s.service->requestMetadataList(QStringLiteral("bea"));
        s.clock.advance(10'000);
        QCOMPARE(s.sentMatching(QStringLiteral("METADATA")),
                 (QStringList{QStringLiteral("METADATA #sala GET parlavox.theme parlavox.welcome"),
                              QStringLiteral("METADATA * SET farola.about :línea uno línea dos"),
                              QStringLiteral("METADATA * SET farola.url"), QStringLiteral("METADATA bea LIST")}));

        // This session has no draft/metadata-2, so none of the three requests may send a line, not
        // even after 10 s.
        Session plain(QStringLiteral("batch"));
        plain.service->requestMetadata(QStringLiteral("#sala"), {QStringLiteral("avatar")});
        plain.service->setMetadata(QStringLiteral("*"), QStringLiteral("avatar"), QStringLiteral("x"));
        plain.service->requestMetadataList(QStringLiteral("bea"));
        plain.clock.advance(10'000);
        QVERIFY(plain.sentMatching(QStringLiteral("METADATA")).isEmpty());
    }

    void subscriptionAfterWelcome()
    {
        // The welcome is held back because the constructor clears `sent` at its end and would drop
        // the subscription.
        Session s(QStringLiteral("draft/metadata-2"), false);
        s.feed(QStringLiteral(":irc.test 001 ana :Bienvenida"));
        s.clock.advance(5'000);
        QCOMPARE(s.sentMatching(QStringLiteral("METADATA * SUB")),
                 QStringList{QStringLiteral("METADATA * SUB avatar display-name color farola.gender farola.age farola.city "
                                            "farola.country farola.profile farola.about farola.url farola.status "
                                            "parlavox.theme parlavox.welcome")});
    }

    void failReplies()
    {
        Session s;
        QStringList log;
        // The observer writes to the local `log`, so it must be removed before this function
        // returns. The checks come after the removal because a failed QCOMPARE returns at once and
        // would leave it registered.
        const int id = Log::addObserver([&](const QString &l) { log << l; });
        s.feed(QStringLiteral(":irc.test FAIL METADATA KEY_INVALID :clave no válida"));
        s.feed(QStringLiteral(":irc.test FAIL CHATHISTORY INVALID_TARGET #x :nope"));
        // Has no command, code or text, and must pass without being logged as a METADATA failure.
        s.feed(QStringLiteral(":irc.test FAIL"));
        // Warnings, notes and the list numerics change nothing; some are only logged.
        QSignalSpy changes(s.service.get(), &IRCService::metadataChanged);
        s.feed(QStringLiteral(":irc.test WARN METADATA RATE_LIMITED :despacio"));
        s.feed(QStringLiteral(":irc.test NOTE METADATA INFO :nota"));
        s.feed(QStringLiteral(":irc.test 770 ana avatar color :subscribed"));
        s.feed(QStringLiteral(":irc.test 772 ana avatar"));
        s.feed(QStringLiteral(":irc.test 762 ana #sala :end of metadata"));
        s.feed(QStringLiteral(":irc.test 765 ana #sala :target invalid"));
        Log::removeObserver(id);
        // One entry is expected from three FAIL lines: the CHATHISTORY one and the bare one do not
        // carry this prefix.
        QCOMPARE(log.filter(QStringLiteral("[METADATA] FAIL")), QStringList{QStringLiteral("⚠️ [METADATA] FAIL KEY_INVALID clave no válida")});
        // The nick in front is left out, and the remaining parameters are joined with spaces, the
        // trailing text included.
        QCOMPARE(log.filter(QStringLiteral("Suscripción confirmada")),
                 QStringList{QStringLiteral("📡 [METADATA] Suscripción confirmada: avatar color subscribed")});
        QCOMPARE(log.filter(QStringLiteral("Fin de la lista")), QStringList{QStringLiteral("📡 [METADATA] Fin de la lista (#sala)")});
        QVERIFY(changes.isEmpty());
        QVERIFY(s.service->metadata().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestIrcHistory)
#include "test_irc_history.moc"

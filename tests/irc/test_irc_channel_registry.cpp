// The conversation records and the channel sets kept beside them: each
// command leaves them consistent and signals once; the session's own lines
// (JOIN, PART, KICK, refusals, forwards, NICK) go through those commands.

#include "ChannelTestSession.h"

#include "irc/IrcChannelRegistry.h"
#include "irc/IrcKeepAlive.h"

#include "FakeIrcServer.h"
#include "LoopbackConnect.h"
#include "SpinWait.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <QTest>

// Checks the registry of conversations from two sides. Some tests build a state directly with
// place(), run one command and compare Trace snapshots and signal counts; others feed raw server
// lines or user commands to a session and look at the registry it owns. The spies are created
// after the set-up whenever the set-up itself would signal, so their counts belong to the step
// under test. The last test goes over a loopback socket, because it needs a connection that really
// drops and comes back.
class TestIrcChannelRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void forgetLeavesNoTrace_data();
    void forgetLeavesNoTrace();
    void renameCarriesEverything_data();
    void renameCarriesEverything();
    void joinBookkeepingSignalsOncePerChange();
    void sessionLinesLeaveTheSetsConsistent_data();
    void sessionLinesLeaveTheSetsConsistent();
    void peerNickCarriesThePrivateConversation();
    void bulkTurnsOfTheConnection();
    void recordEditsFromOutside();
    void joinAskedBeforeTheWelcome_data();
    void joinAskedBeforeTheWelcome();
    void reconnectRejoinsWhatIsStillOurs();
};

namespace {

// Where a key stands in every part of the registry.
struct Trace {
    bool record = false;
    bool joined = false;
    bool pending = false;
    bool remembered = false;
    bool closed = false;
    QString key;
};

// The snapshot is a copy, so a trace taken before a command can still be compared once the
// registry has changed.
Trace traceOf(const IrcChannelRegistry &r, const QString &name)
{
    // The closed set is asked in lower case, the other sets and the key map with the name exactly
    // as given. The tests therefore trace lower-case names.
    return Trace{r.contains(name),      r.joined().contains(name),    r.pending().contains(name),
                 r.remembered().contains(name), r.closed().contains(name.toLower()), r.keys().value(name)};
}

// One string holds the whole trace, so QCOMPARE can compare two traces without an equality
// operator and a failure shows every field at once. The key is filled in last: a key that
// contained a percent marker could not be mistaken for a later placeholder.
QString describe(const Trace &t)
{
    return QStringLiteral("record=%1 joined=%2 pending=%3 remembered=%4 closed=%5 key=%6")
        .arg(t.record)
        .arg(t.joined)
        .arg(t.pending)
        .arg(t.remembered)
        .arg(t.closed)
        .arg(t.key);
}

// Builds the state a row names: "record joined pending remembered closed key".
void place(IrcChannelRegistry &r, const QString &name, const QStringList &parts)
{
    if (parts.contains(u"record"))
        r.store(IrcChannel(name));
    // A joined channel first goes through the pending state, as it does in a session, and its key
    // travels with the request. A row with both "joined" and "key" therefore ends joined, not
    // pending, with the key stored.
    if (parts.contains(u"pending") || parts.contains(u"joined"))
        r.joinAsked(name, parts.contains(u"key") ? QStringLiteral("llave") : QString());
    else if (parts.contains(u"key"))
        r.setKey(name, QStringLiteral("llave"));
    if (parts.contains(u"joined"))
        r.joinConfirmed(name);
    if (parts.contains(u"remembered"))
        r.remember(name);
    if (parts.contains(u"closed"))
        r.markClosed(name);
}

// Fills in just the channel, nick and text; the other fields keep their defaults.
ChatMessage line(const QString &channel, const QString &nick, const QString &text)
{
    ChatMessage m;
    m.channel = channel;
    m.nick = nick;
    m.message = text;
    return m;
}

} // namespace

void TestIrcChannelRegistry::forgetLeavesNoTrace_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<bool>("removed");          // forget's answer
    QTest::addColumn<int>("removedSignals");    // conversationRemoved
    QTest::addColumn<int>("stateSignals");      // channelStateChanged
    QTest::addColumn<bool>("closedAfter");

    // The join, the re-join entry and the key all go in one command, yet channelStateChanged is
    // expected once, not three times.
    QTest::newRow("joined with key and remembered")
        << QStringList{"record", "joined", "remembered", "key"} << true << 1 << 1 << false;
    QTest::newRow("join still pending") << QStringList{"record", "pending"} << true << 1 << 1 << false;
    // With no join, key or re-join entry to drop, just the record goes and the state signal stays
    // silent.
    QTest::newRow("record only (a private conversation)") << QStringList{"record"} << true << 1 << 0 << false;
    // The answer tells whether anything at all was dropped, not whether a record was: here it is
    // true with no conversationRemoved.
    QTest::newRow("remembered without a record") << QStringList{"remembered"} << true << 0 << 1 << false;
    QTest::newRow("key without a record") << QStringList{"key"} << true << 0 << 1 << false;
    // The closed mark is the one thing forget leaves behind. It holds the user's decision, which
    // has to outlive the record.
    QTest::newRow("closed by the user stays closed") << QStringList{"record", "joined", "closed"} << true << 1 << 1
                                                      << true;
    QTest::newRow("unknown") << QStringList{} << false << 0 << 0 << false;
}

void TestIrcChannelRegistry::forgetLeavesNoTrace()
{
    QFETCH(QStringList, parts);
    QFETCH(bool, removed);
    QFETCH(int, removedSignals);
    QFETCH(int, stateSignals);
    QFETCH(bool, closedAfter);
    IrcChannelRegistry r;
    const QString name = QStringLiteral("#sala");
    place(r, name, parts);
    // A neighbour with every kind of entry shows that forget touches one name only. It is placed
    // before the spies so that its own signals are not counted.
    place(r, QStringLiteral("#otra"), {"record", "joined", "remembered", "key"});
    QSignalSpy gone(&r, &IrcChannelRegistry::conversationRemoved);
    QSignalSpy state(&r, &IrcChannelRegistry::channelStateChanged);

    QCOMPARE(r.forget(name), removed);
    const Trace after = traceOf(r, name);
    QVERIFY2(!after.record && !after.joined && !after.pending && !after.remembered && after.key.isEmpty(),
             qPrintable(describe(after)));
    QCOMPARE(after.closed, closedAfter);
    QCOMPARE(gone.size(), removedSignals);
    QCOMPARE(state.size(), stateSignals);
    // The other channel keeps all it had.
    const Trace other = traceOf(r, QStringLiteral("#otra"));
    QVERIFY2(other.record && other.joined && other.remembered && other.key == u"llave", qPrintable(describe(other)));
    // A second forget finds nothing and says so.
    QVERIFY(!r.forget(name));
    // The spies keep adding up, so an unchanged total means that the second call emitted nothing.
    QCOMPARE(gone.size(), removedSignals);
    QCOMPARE(state.size(), stateSignals);
}

void TestIrcChannelRegistry::renameCarriesEverything_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<bool>("targetTaken");
    QTest::addColumn<bool>("moved");

    QTest::newRow("private conversation") << QStringList{"record"} << false << true;
    QTest::newRow("joined, remembered, keyed, closed") << QStringList{"record", "joined", "remembered", "key", "closed"}
                                                       << false << true;
    QTest::newRow("pending join") << QStringList{"record", "pending"} << false << true;
    // Renaming onto an open conversation is refused, since going ahead would put one record in the
    // place of the other.
    QTest::newRow("target already open") << QStringList{"record", "joined"} << true << false;
    // A re-join entry alone is not enough: without a record there is no conversation to move, and
    // rename answers false.
    QTest::newRow("nothing to move") << QStringList{"remembered"} << false << false;
}

void TestIrcChannelRegistry::renameCarriesEverything()
{
    QFETCH(QStringList, parts);
    QFETCH(bool, targetTaken);
    QFETCH(bool, moved);
    IrcChannelRegistry r;
    const QString from = QStringLiteral("bea");
    const QString to = QStringLiteral("bea_casa");
    place(r, from, parts);
    // The record is read through a const pointer, so the edit is made on a copy and stored back
    // under the same name. The row with no record skips this, as there is nothing to dereference.
    if (r.contains(from)) {
        IrcChannel record = *r.record(from);
        record.addMessage(line(from, QStringLiteral("bea"), QStringLiteral("hola")));
        record.upsertUser(QStringLiteral("bea"));
        r.store(record);
    }
    place(r, QStringLiteral("#antes"), {"remembered"});
    r.remember(from);   // last place: the re-join order must survive the move
    place(r, QStringLiteral("#despues"), {"remembered"});
    // In rows that do not ask for it, the re-join entry made just above is taken out again,
    // leaving #antes and #despues alone in the list.
    if (!parts.contains(u"remembered"))
        r.unremember(from);
    if (targetTaken)
        r.store(IrcChannel(to));
    // Trace and order are read after the whole set-up, so they describe exactly what rename is
    // given.
    const Trace before = traceOf(r, from);
    const QStringList orderBefore = r.remembered();
    QSignalSpy renamed(&r, &IrcChannelRegistry::conversationRenamed);

    QCOMPARE(r.rename(from, to), moved);
    QCOMPARE(renamed.size(), moved ? 1 : 0);
    // A refused rename must be all or nothing: the old name keeps each of its entries and the
    // re-join list keeps its order.
    if (!moved) {
        QCOMPARE(describe(traceOf(r, from)), describe(before));
        QCOMPARE(r.remembered(), orderBefore);
        return;
    }
    QCOMPARE(renamed.first().at(0).toString(), from);
    QCOMPARE(renamed.first().at(1).toString(), to);
    const Trace after = traceOf(r, to);
    // A trace does not hold the name it was taken for, so the new name's trace must equal the old
    // one's in all five flags and the key.
    QCOMPARE(describe(after), describe(before));
    const Trace left = traceOf(r, from);
    QVERIFY2(!left.record && !left.joined && !left.pending && !left.remembered && !left.closed && left.key.isEmpty(),
             qPrintable(describe(left)));
    const IrcChannel *record = r.record(to);
    QCOMPARE(record->name, to);
    QCOMPARE(record->messages.size(), 1);
    // Each message repeats the name of its conversation, so moving the record alone would leave
    // its lines pointing at the old one.
    QCOMPARE(record->messages.at(0).channel, to);
    QVERIFY(record->hasUser(QStringLiteral("bea")));
    QStringList expectedOrder = orderBefore;
    // replaceInStrings works on parts of strings, so the anchors limit it to the entry that is
    // exactly "bea". In the rows where "bea" is not remembered nothing matches, and the expected
    // order is the old one.
    expectedOrder.replaceInStrings(QRegularExpression(QStringLiteral("^bea$")), to);
    QCOMPARE(r.remembered(), expectedOrder);
}

void TestIrcChannelRegistry::joinBookkeepingSignalsOncePerChange()
{
    IrcChannelRegistry r;
    QSignalSpy state(&r, &IrcChannelRegistry::channelStateChanged);
    const QString c = QStringLiteral("#sala");

    // The key is given with spaces around it and stored as "llave". That is why the next call,
    // with the bare key, counts as no change.
    r.joinAsked(c, QStringLiteral(" llave "));
    QCOMPARE(state.size(), 1);   // pending and key: one change
    QVERIFY(r.pending().contains(c));
    QCOMPARE(r.keys().value(c), QStringLiteral("llave"));
    r.joinAsked(c, QStringLiteral("llave"));
    QCOMPARE(state.size(), 1);   // nothing new
    // Leaving the pending set and entering the joined one is a single change, so the count goes
    // from 1 to 2.
    r.joinConfirmed(c);
    QCOMPARE(state.size(), 2);
    QVERIFY(r.joined().contains(c));
    QVERIFY(!r.pending().contains(c));
    r.joinConfirmed(c);           // the 8 s timeout after the server's JOIN
    QCOMPARE(state.size(), 2);
    r.remember(c);
    r.remember(c);
    QCOMPARE(state.size(), 3);
    // Case does not matter to the closed mark: "#Sala" and then "#sala" are the same entry, so two
    // calls raise the count only from 3 to 4.
    r.markClosed(QStringLiteral("#Sala"));
    r.markClosed(c);
    QCOMPARE(state.size(), 4);
    QVERIFY(r.isClosed(c));
    r.setKey(c, QStringLiteral("otra"));
    r.setKey(c, QStringLiteral("otra"));
    QCOMPARE(state.size(), 5);
    r.setKey(c, QStringLiteral("  "));   // no key: the one there goes
    QVERIFY(!r.keys().contains(c));
    QCOMPARE(state.size(), 6);
    // The blank key above has already removed the entry, so there is nothing left to drop and
    // nothing to signal.
    r.dropKey(c);
    QCOMPARE(state.size(), 6);

    QSignalSpy added(&r, &IrcChannelRegistry::conversationAdded);
    QVERIFY(r.open(QStringLiteral("ana")));
    QVERIFY(!r.open(QStringLiteral("ana")));
    QVERIFY(!r.open(QString()));
    r.store(IrcChannel(QStringLiteral("ana")));   // a replacement is no new conversation
    // Of the four calls above only the first open counts: the second finds "ana" there, the third
    // has no name, and the store replaces an existing record.
    QCOMPARE(added.size(), 1);
}

void TestIrcChannelRegistry::sessionLinesLeaveTheSetsConsistent_data()
{
    QTest::addColumn<QStringList>("lines");       // fed after the keyed join of #sala
    QTest::addColumn<bool>("userPart");           // partChannel("#sala") first
    QTest::addColumn<bool>("localClose");         // removeChannelLocally("#sala") first
    QTest::addColumn<bool>("gone");               // #sala left every set
    QTest::addColumn<int>("removedSignals");

    // partChannel and the server's confirming PART both concern the same channel, but
    // conversationRemoved may be emitted only once between them.
    QTest::newRow("user parts, server confirms")
        << QStringList{QStringLiteral(":me!me@self PART #sala")} << true << false << true << 1;
    // No line is fed here: the local close has to empty every set by itself, without waiting for
    // the server.
    QTest::newRow("closed here only") << QStringList{} << false << true << true << 1;
    // A PART the user did not ask for (an operator's, a bouncer's detach)
    // must not bring the channel back at the next reconnect.
    QTest::newRow("parted by the server") << QStringList{QStringLiteral(":me!me@self PART #sala :fuera")} << false
                                          << false << true << 1;
    QTest::newRow("kicked") << QStringList{QStringLiteral(":op!u@h KICK #sala me :fuera")} << false << false << true
                            << 1;
    QTest::newRow("another user parts") << QStringList{QStringLiteral(":ana!u@h PART #sala")} << false << false
                                        << false << 0;
    QTest::newRow("another user is kicked") << QStringList{QStringLiteral(":op!u@h KICK #sala ana :fuera")} << false
                                            << false << false << 0;
}

void TestIrcChannelRegistry::sessionLinesLeaveTheSetsConsistent()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, userPart);
    QFETCH(bool, localClose);
    QFETCH(bool, gone);
    QFETCH(int, removedSignals);
    ChannelTestSession t;
    const QString c = QStringLiteral("#sala");
    t.s().joinChannel(c, QStringLiteral("llave"));
    t.feed(QStringLiteral(":me!me@self JOIN #sala"));
    // The rows in which ana leaves or is kicked need her in the channel first.
    t.feed(QStringLiteral(":ana!u@h JOIN #sala"));
    const IrcChannelRegistry &r = t.s().channelRegistry();
    const Trace joined = traceOf(r, c);
    QVERIFY2(joined.record && joined.joined && !joined.pending && joined.remembered && joined.key == u"llave",
             qPrintable(describe(joined)));
    QSignalSpy removed(&r, &IrcChannelRegistry::conversationRemoved);
    // Forgets the traffic of the join, so that the later search for PART sees only what this row
    // makes the session send.
    t.sent.clear();

    if (userPart)
        t.s().partChannel(c);
    if (localClose)
        t.s().removeChannelLocally(c);
    t.feedAll(lines);

    const Trace after = traceOf(r, c);
    if (gone) {
        QVERIFY2(!after.record && !after.joined && !after.pending && !after.remembered && after.key.isEmpty(),
                 qPrintable(describe(after)));
    } else {
        // When someone else leaves, the user list changes but the channel's place in the sets does
        // not; the trace compares only the latter.
        QCOMPARE(describe(after), describe(joined));
    }
    QCOMPARE(removed.size(), removedSignals);
    // PART goes out only when the user asks to leave. A local close sends none, and neither a
    // server PART nor a KICK is answered with one.
    QCOMPARE(t.sent.contains(QStringLiteral("PART #sala")), userPart);
    QVERIFY(!after.closed);   // only the home channel is marked closed
}

void TestIrcChannelRegistry::peerNickCarriesThePrivateConversation()
{
    ChannelTestSession t;
    t.feed(QStringLiteral(":Bea!u@h PRIVMSG me :hola"));
    const IrcChannelRegistry &r = t.s().channelRegistry();
    QVERIFY(r.contains(QStringLiteral("bea")));
    // The registry and the session each have a signal for the rename; both must fire, once each,
    // for a single NICK line.
    QSignalSpy moved(&r, &IrcChannelRegistry::conversationRenamed);
    QSignalSpy told(&t.s(), &IRCService::conversationRenamed);

    t.feed(QStringLiteral(":Bea!u@h NICK Bea_casa"));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(told.size(), 1);
    QVERIFY(!r.contains(QStringLiteral("bea")));
    const IrcChannel *record = r.record(QStringLiteral("bea_casa"));
    QVERIFY(record);
    // The point is that the old message came along, so more lines are allowed. Each of them must
    // carry the new name in lower case, although the NICK line wrote "Bea_casa".
    QVERIFY(record->messages.size() >= 1);
    for (const ChatMessage &m : record->messages)
        QCOMPARE(m.channel, QStringLiteral("bea_casa"));

    // Back to a nick whose conversation is open already: each keeps its own record.
    t.feed(QStringLiteral(":Ana!u@h PRIVMSG me :hola"));
    t.feed(QStringLiteral(":Bea_casa!u@h NICK Ana"));
    // Still 1: the rename onto the open "ana" is refused, so no second signal comes.
    QCOMPARE(moved.size(), 1);
    QVERIFY(r.contains(QStringLiteral("bea_casa")));
    QVERIFY(r.contains(QStringLiteral("ana")));
}

void TestIrcChannelRegistry::bulkTurnsOfTheConnection()
{
    IrcChannelRegistry r;
    place(r, QStringLiteral("#uno"), {"record", "joined", "remembered", "key"});
    place(r, QStringLiteral("#dos"), {"record", "pending", "remembered"});
    // A closed mark with no record or join beside it: it survives the lost link and goes only with
    // clear().
    place(r, QStringLiteral("#parlavox"), {"closed"});
    QSignalSpy reset(&r, &IrcChannelRegistry::reset);

    // The link drops: records and pending joins go, the re-join list and keys stay.
    r.connectionLost();
    QVERIFY(r.records().isEmpty());
    QVERIFY(r.pending().isEmpty());
    QCOMPARE(r.remembered(), (QStringList{QStringLiteral("#uno"), QStringLiteral("#dos")}));
    QCOMPARE(r.keys().value(QStringLiteral("#uno")), QStringLiteral("llave"));
    QVERIFY(r.isClosed(QStringLiteral("#parlavox")));
    // The reconnect starts from nothing joined.
    r.clearMembership();
    // The joined set is looked at only here, after clearMembership(); connectionLost() is not
    // checked for it above.
    QVERIFY(r.joined().isEmpty());
    QCOMPARE(r.remembered().size(), 2);
    // Logout: nothing survives.
    r.clear();
    QVERIFY(r.remembered().isEmpty());
    QVERIFY(r.keys().isEmpty());
    QVERIFY(r.closed().isEmpty());
    // One reset for each of the three bulk commands, however many entries went. The clear() that
    // follows finds the registry empty and must stay silent.
    QCOMPARE(reset.size(), 3);
    r.clear();
    QCOMPARE(reset.size(), 3);
}

// What other parts of the program may change in a record: a user's prefix
// (found by a channel name in any case) and the ban list before it is asked again.
void TestIrcChannelRegistry::recordEditsFromOutside()
{
    IrcChannelRegistry r;
    IrcChannel sala(QStringLiteral("#sala"));
    sala.upsertUser(QStringLiteral("ana"));
    // A default entry will do, since the test only asks whether the list is empty.
    sala.banList.append(BanEntry{});
    r.store(sala);
    QVERIFY(r.storeUserPrefix(QStringLiteral("#Sala"), QStringLiteral("ana"), QStringLiteral("@")));
    QCOMPARE(r.record(QStringLiteral("#sala"))->prefixOf(QStringLiteral("ana")), std::optional<QString>(QStringLiteral("@")));
    // bea is not in the list yet: setting a prefix for an unknown nick adds the user as well.
    QVERIFY(r.storeUserPrefix(QStringLiteral("#sala"), QStringLiteral("bea"), QStringLiteral("+")));
    QVERIFY(r.record(QStringLiteral("#sala"))->hasUser(QStringLiteral("bea")));
    // An unknown channel gets a false answer and, just as important, no record made on the way.
    QVERIFY(!r.storeUserPrefix(QStringLiteral("#otra"), QStringLiteral("ana"), QStringLiteral("@")));
    QVERIFY(!r.contains(QStringLiteral("#otra")));
    r.clearBanList(QStringLiteral("#sala"));
    QVERIFY(r.record(QStringLiteral("#sala"))->banList.isEmpty());
    // Clearing the bans of an unknown channel does nothing; above all it must not create the
    // record.
    r.clearBanList(QStringLiteral("#otra"));
    QVERIFY(!r.contains(QStringLiteral("#otra")));
}

void TestIrcChannelRegistry::joinAskedBeforeTheWelcome_data()
{
    QTest::addColumn<QString>("closing");   // what the user does before 001
    QTest::addColumn<bool>("joined");       // a JOIN goes out with the welcome

    QTest::newRow("left open") << QString() << true;
    QTest::newRow("closed here") << QStringLiteral("local") << false;
    QTest::newRow("parted") << QStringLiteral("part") << false;
}

// A channel the user closes before the server's welcome is not joined when it comes.
void TestIrcChannelRegistry::joinAskedBeforeTheWelcome()
{
    QFETCH(QString, closing);
    QFETCH(bool, joined);
    SocketlessSession t;
    t.config.homeChannel = QStringLiteral("#parlavox");
    t.create();
    t.start(QStringLiteral("me"));
    // With the home channel marked closed, #sala is the one channel a JOIN is expected for.
    t.service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
    t.service->joinChannel(QStringLiteral("#sala"), QStringLiteral("llave"));
    // Before the welcome the request is only kept, not sent; that is what gives the user time to
    // take it back.
    QVERIFY(t.sentMatching(QStringLiteral("JOIN")).isEmpty());
    if (closing == u"local")
        t.service->removeChannelLocally(QStringLiteral("#sala"));
    else if (closing == u"part")
        t.service->partChannel(QStringLiteral("#sala"));
    t.feed(QStringLiteral(":irc.test 001 me :Bienvenido"));
    // Three seconds leave room for the JOIN that follows the welcome but stay short of the 8 s
    // after which an unanswered join counts as confirmed. The last check needs #sala to be pending
    // still.
    t.clock.advance(3000);
    QCOMPARE(t.sentMatching(QStringLiteral("JOIN")),
             joined ? QStringList{QStringLiteral("JOIN #sala llave")} : QStringList{});
    QCOMPARE(t.service->pendingJoins().contains(QStringLiteral("#sala")), joined);
}

// Over a real socket: after a reconnect the session re-joins, with its key,
// only the channels it still holds; one the server parted or kicked it from
// stays out.
void TestIrcChannelRegistry::reconnectRejoinsWhatIsStillOurs()
{
    VirtualClock clock;
    Config config = loopbackConfig();
    config.homeChannel = QStringLiteral("#parlavox");
    IRCService service(clock, config);
    IrcKeepAlive::install(service);
    service.channelRegistry().markClosed(QStringLiteral("#parlavox"));
    FakeIrcServer server;
    QVERIFY(server.listen());
    server.acceptRegistration();
    QVERIFY(connectOnLoopback(clock, service, server.port(), [&] { return service.isRegistered(); }));
    // Only #uno gets a key, so the re-join line can show that the key outlived the dropped link.
    const QStringList channels{QStringLiteral("#uno"), QStringLiteral("#dos"), QStringLiteral("#tres")};
    for (const QString &c : channels) {
        service.joinChannel(c, c == u"#uno" ? QStringLiteral("llave") : QString());
        // In this test ana is the session's own nick, so these lines confirm the joins, and the
        // PART and KICK further down hit the session itself.
        server.send(QStringLiteral(":ana!u@h JOIN ") + c);
    }
    QVERIFY(runUntil(clock, [&] {
        return service.joinedChannels().size() == 3;
    }, 5'000));
    server.send(QStringLiteral(":ana!u@h PART #dos :detached"));
    server.send(QStringLiteral(":op!u@h KICK #tres ana :fuera"));
    // Lines on one connection arrive in order, so once the KICK for #tres has been handled the
    // PART for #dos, sent before it, has been too.
    QVERIFY(runUntil(clock, [&] { return !service.channels().contains(QStringLiteral("#tres")); }, 5'000));
    QCOMPARE(service.rememberedChannels(), QStringList{QStringLiteral("#uno")});
    // The first round of JOINs named #dos and #tres; left in the list, they would fail the loop at
    // the end.
    server.clearReceived();

    server.disconnectClient();
    // Being registered is not enough, because right after the drop the session may still report
    // its first connection. The second connection has to be there as well.
    QVERIFY(runUntil(clock, [&] { return server.connectionCount() == 2 && service.isRegistered(); }, 20'000));
    QVERIFY(runUntil(clock, [&] { return server.received().contains(QStringLiteral("JOIN #uno llave")); }, 15'000));
    // The condition never holds, so this simply lets the time pass. That something was not sent
    // can only be judged after waiting.
    runUntil(clock, [] { return false; }, 10'000, 500);   // every re-join has had its turn
    for (const QString &line : server.received())
        QVERIFY2(!line.startsWith(u"JOIN #dos") && !line.startsWith(u"JOIN #tres"), qPrintable(line));
    service.disconnectFromServer();
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestIrcChannelRegistry)
#include "test_irc_channel_registry.moc"

// The notifiers through which screens watch the session.

#include "ChannelTestSession.h"
#include "FakeIrcServer.h"
#include "LoopbackConnect.h"

#include "core/AppContainer.h"
#include "core/Preferences.h"
#include "core/TurnPacer.h"
#include "irc/SessionNotifiers.h"

#include "TestEnv.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// Checks that the notifiers turn session activity into the right state, at the right moment and
// without needless signals. A test feeds raw server lines or calls the session directly, then
// reads state() and, where publishing is counted, a QSignalSpy or snapshotCount(). Channel
// snapshots are published from the event loop, so those tests let events run between a change and
// its check, unless they call refresh(). Holds and pacing are measured on a virtual clock, and
// only the paced burst goes through a real socket. The away and latency tests take their notifiers
// from an AppContainer instead of building them.
class TestIrcNotifiers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void channelStatesCoalesceABurst();
    void channelStatesWaitForTheEndOfNames();
    void channelStatesShareMessageBuffers();
    void channelStatesRefreshAtOnce();
    void channelStatesPaceABurstOfLines();
    void openConversationsTouch();
    void openConversationsKeepTwenty();
    void openConversationsHiddenAreStored();
    void connectionStatus();
    void awayState_data();
    void awayState();
    void whoisCache();
    void latencyAndProviders();

private:
    // One environment serves the whole class, so tests that store preferences ask it for different
    // file names and don't read one another's values.
    TestEnv m_env;
};

namespace {

// Stands in for the player so that connectionStatus() can see both what was asked of it and how
// often: stops counts the calls, and playing keeps the arguments in call order.
struct FakeRadio final : RadioPlayback {
    int stops = 0;
    QList<bool> playing;
    void stop() override { ++stops; }
    void setPlaying(bool on) override { playing.append(on); }
};

// Blocks until the asynchronous load has finished and hands ownership to the caller. A failed load
// gives nullptr because QVERIFY returns without a value and can't be used in a function that
// returns one; callers check the pointer instead.
std::unique_ptr<Preferences> loadedPreferences(const QString &file)
{
    auto prefs = std::make_unique<Preferences>(file);
    if (!QCoro::waitFor(prefs->ensureLoaded()))
        return nullptr;
    return prefs;
}

} // namespace

// Joins, name lists and quits that arrive within one turn of the loop must cost one snapshot. The
// notifier exists before the first line is fed, so it sees the whole burst.
void TestIrcNotifiers::channelStatesCoalesceABurst()
{
    ChannelTestSession t;
    ChannelStatesNotifier states(t.s());
    QSignalSpy changed(&states, &NotifierBase::changed);
    t.feed(QStringLiteral(":me!me@self JOIN #c"));
    for (int line = 0; line < 20; ++line) {
        QStringList names;
        for (int i = 0; i < 40; ++i)
            names.append(QStringLiteral("u%1_%2").arg(line).arg(i));
        t.feed(QStringLiteral(":irc.test 353 me = #c :") + names.join(u' '));
    }
    t.feed(QStringLiteral(":irc.test 366 me #c :End"));
    for (int i = 0; i < 30; ++i)
        t.feed(QStringLiteral(":u0_%1!u@h QUIT :*.net *.split").arg(i));
    // No event has been processed since the JOIN, so the changes are only noted so far; publishing
    // waits for the loop.
    QCOMPARE(changed.size(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(states.snapshotCount(), 1);
    // One for the own nick from the JOIN, 20 lines of 40 names, less the 30 that quit (u0_0 to
    // u0_29, all from the first line): 771 users.
    QCOMPARE(states.state().value(QStringLiteral("#c")).users.size(), 1 + 800 - 30);
    // Nothing new, nothing published.
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 1);
}

// A names reply that is still open holds snapshots back, so screens don't see a half-filled list,
// but the hold is bounded by burstHoldMs.
void TestIrcNotifiers::channelStatesWaitForTheEndOfNames()
{
    ChannelTestSession t;
    ChannelStatesNotifier states(t.s());
    t.feed(QStringLiteral(":me!me@self JOIN #c"));
    QCoreApplication::processEvents();
    QCOMPARE(states.snapshotCount(), 1);
    // The reply arrives over several reads (turns of the event loop).
    for (int read = 0; read < 5; ++read) {
        t.feed(QStringLiteral(":irc.test 353 me = #c :a%1 b%1 c%1").arg(read));
        QCoreApplication::processEvents();
    }
    // Five turns of the loop have passed with the reply unfinished, and the count still stands at
    // the snapshot of the JOIN.
    QCOMPARE(states.snapshotCount(), 1);
    t.feed(QStringLiteral(":irc.test 366 me #c :End"));
    QCoreApplication::processEvents();
    QCOMPARE(states.snapshotCount(), 2);
    // The own nick plus five reads of three names: 1 + 15 = 16.
    QCOMPARE(states.state().value(QStringLiteral("#c")).users.size(), 16);
    // A reply whose end never comes is published after a short while.
    t.feed(QStringLiteral(":irc.test 353 me = #c :tarde"));
    QCoreApplication::processEvents();
    // Stops one millisecond short of the hold to pin the limit from both sides: still two
    // snapshots here, and the third comes with the next millisecond.
    t.run(ChannelStatesNotifier::burstHoldMs - 1);
    QCOMPARE(states.snapshotCount(), 2);
    t.run(1);
    QCOMPARE(states.snapshotCount(), 3);
    QVERIFY(states.state().value(QStringLiteral("#c")).hasUser(u"tarde"));
}

// A snapshot must be cheap: it shares the message records with the session while still behaving as
// a separate value.
void TestIrcNotifiers::channelStatesShareMessageBuffers()
{
    ChannelTestSession t;
    for (int c = 0; c < 3; ++c) {
        const QString name = QStringLiteral("#c%1").arg(c);
        t.feed(QStringLiteral(":me!me@self JOIN ") + name);
        for (int i = 0; i < 50; ++i)
            t.feed(QStringLiteral(":u%1!u@h JOIN %2").arg(i).arg(name));
    }
    ChannelStatesNotifier states(t.s());
    t.feed(QStringLiteral(":x!x@h JOIN #c0"));
    QCoreApplication::processEvents();
    // The reads stay const on both sides. A non-const begin() on an implicitly shared Qt container
    // may detach it, and the address comparison would then fail although the snapshot had shared
    // the records.
    for (auto it = states.state().constBegin(); it != states.state().constEnd(); ++it) {
        const IrcChannel &session = *t.s().channels().constFind(it.key());
        QCOMPARE(it->messages.size(), session.messages.size());
        QVERIFY(!session.messages.isEmpty());
        // The same records, not copies of them.
        QCOMPARE(&*it->messages.begin(), &*session.messages.begin());
    }
    // The snapshot is a value: later changes of the session don't reach it.
    const qsizetype users = states.state().value(QStringLiteral("#c1")).users.size();
    t.feed(QStringLiteral(":y!y@h JOIN #c1"));
    QCOMPARE(states.state().value(QStringLiteral("#c1")).users.size(), users);
    QCoreApplication::processEvents();
    QCOMPARE(states.state().value(QStringLiteral("#c1")).users.size(), users + 1);
}

// refresh() publishes without waiting for the loop, for callers that need the state right after a
// change. The notifier is built after the JOIN, so its starting state already holds #a.
void TestIrcNotifiers::channelStatesRefreshAtOnce()
{
    ChannelTestSession t;
    t.feed(QStringLiteral(":me!me@self JOIN #a"));
    ChannelStatesNotifier states(t.s());
    QVERIFY(states.state().contains(QStringLiteral("#a")));
    t.feed(QStringLiteral(":me!me@self PART #a"));
    // The PART has reached the session but not the snapshot, which shows that the change below
    // comes from refresh() and not from the feed.
    QVERIFY(states.state().contains(QStringLiteral("#a")));
    states.refresh();
    QVERIFY(!states.state().contains(QStringLiteral("#a")));
    QCoreApplication::processEvents();
    // The publish left over from the PART finds nothing new after refresh(), so the count stays at
    // one. The state read at construction isn't counted.
    QCOMPARE(states.snapshotCount(), 1);
}

// Over a real socket: a burst of JOINs that takes many turns of the loop
// gives about one snapshot per pacing gap while lines wait, not one per turn,
// and the turn that handles the last line publishes every change.
void TestIrcNotifiers::channelStatesPaceABurstOfLines()
{
    VirtualClock clock;
    IRCService service(clock, loopbackConfig());
    FakeIrcServer server;
    QVERIFY(server.listen());
    server.acceptRegistration();
    QVERIFY(connectOnLoopback(clock, service, server.port(), [&] { return service.isRegistered(); }));
    ChannelStatesNotifier states(service);
    server.send(QStringLiteral(":ana!u@h JOIN #c"));
    QTRY_VERIFY(states.state().contains(QStringLiteral("#c")));
    // Each join takes a while, so the burst spans several turns; each turn
    // moves the clock 5 ms.
    connect(&service, &IRCService::usersChanged, this, [] {
        // Spins on real time because the virtual clock doesn't slow the handler. At 20 µs a call,
        // 12000 calls add 240 ms, too much for a single turn.
        QElapsedTimer spent;
        spent.start();
        while (spent.nsecsElapsed() < 20'000) {
        }
    });
    int turns = 0;
    QTimer turn;
    // A zero-interval timer fires once the loop has gone through its pending events, so its ticks
    // stand for turns. Ticks with no lines waiting are left out, otherwise idle turns would raise
    // the allowance computed below.
    connect(&turn, &QTimer::timeout, this, [&] {
        if (service.hasLinesWaiting()) {
            ++turns;
            clock.advance(5);
        }
    });
    turn.start(0);
    int whileWaiting = 0;
    // Counts only snapshots published in mid-burst; the closing one, sent when no line waits,
    // isn't subject to the pacing limit.
    connect(&states, &NotifierBase::changed, this, [&] { whileWaiting += service.hasLinesWaiting() ? 1 : 0; });
    constexpr int joins = 12000;
    QByteArray burst;
    for (int i = 0; i < joins; ++i)
        burst += ":u" + QByteArray::number(i) + "!u@h JOIN #c\r\n";
    server.sendRaw(burst);
    // value() gives an empty channel when #c is missing, so the count is 0 rather than a failure
    // while the burst is still arriving.
    const auto usersIn = [](const QHash<QString, IrcChannel> &channels) {
        return channels.value(QStringLiteral("#c")).users.size();
    };
    QTRY_COMPARE(usersIn(service.channels()), 1 + joins);
    QVERIFY(!service.hasLinesWaiting());
    QCoreApplication::processEvents();   // the end of the last line's turn
    QCOMPARE(usersIn(states.state()), 1 + joins);
    // With fewer turns the burst would hardly have been split, and the limit below would prove
    // nothing about pacing.
    QVERIFY2(turns >= 3, qPrintable(QStringLiteral("the burst took %1 turns").arg(turns)));
    // Virtual time spent divided by the gap, rounded down, plus one snapshot at the start and one
    // for the rounding. If the gap were 50 ms, 20 turns would make 100 ms and allow 1 + 2 + 1 = 4.
    const int paced = 1 + turns * 5 / int(TurnPacer::kBurstGapMs) + 1;
    QVERIFY2(whileWaiting <= paced,
             qPrintable(QStringLiteral("%1 snapshots in %2 turns, paced at most %3").arg(whileWaiting).arg(turns).arg(paced)));
    service.disconnectFromServer();
}

// Touching moves a conversation to the front, matches names without regard to case and takes the
// newest spelling: [#a], [Ana, #a], then [#A, Ana].
void TestIrcNotifiers::openConversationsTouch()
{
    auto prefs = loadedPreferences(m_env.path(QStringLiteral("touch.ini")));
    QVERIFY(prefs);
    OpenConversationsNotifier open(*prefs);
    QSignalSpy changed(&open, &NotifierBase::changed);
    open.touch(QStringLiteral("#a"));
    open.touch(QStringLiteral("Ana"));
    open.touch(QStringLiteral("#A"));
    QCOMPARE(open.state().targets, (QStringList{QStringLiteral("#A"), QStringLiteral("Ana")}));
    const qsizetype before = changed.size();
    // Already in front, so nothing is signalled and the spelling stays #A, as the checks further
    // down confirm.
    open.touch(QStringLiteral("#a"));
    QCOMPARE(changed.size(), before);
    open.remove(QStringLiteral("ANA"));
    QCOMPARE(open.state().targets, QStringList{QStringLiteral("#A")});
    // remove() also hides the conversation, so a later touch in another case doesn't bring it
    // back.
    open.touch(QStringLiteral("ana"));
    QCOMPARE(open.state().targets, QStringList{QStringLiteral("#A")});
}

// Touching 21 names overflows the list by one: the newest is in front and the one touched longest
// ago, #c1, is dropped.
void TestIrcNotifiers::openConversationsKeepTwenty()
{
    auto prefs = loadedPreferences(m_env.path(QStringLiteral("twenty.ini")));
    QVERIFY(prefs);
    OpenConversationsNotifier open(*prefs);
    for (int i = 1; i <= 21; ++i)
        open.touch(QStringLiteral("#c%1").arg(i));
    QCOMPARE(open.state().targets.size(), 20);
    QCOMPARE(open.state().targets.first(), QStringLiteral("#c21"));
    QVERIFY(!open.state().targets.contains(QStringLiteral("#c1")));
}

// Hidden conversations outlive the notifier and its Preferences: they are stored in lower case and
// read back by a second pair on the same file.
void TestIrcNotifiers::openConversationsHiddenAreStored()
{
    const QString file = m_env.path(QStringLiteral("hidden.ini"));
    {
        auto prefs = loadedPreferences(file);
        QVERIFY(prefs);
        OpenConversationsNotifier open(*prefs);
        open.remove(QStringLiteral("#Viejo"));
        open.remove(QStringLiteral("bob"));
        // Waits for the write to finish; the second Preferences reads the file itself, so an
        // unfinished flush would leave it without the names.
        prefs->waitForFlush();
        QCOMPARE(prefs->getStringList(QStringLiteral("recent_channels_excluded")),
                 (QStringList{QStringLiteral("#viejo"), QStringLiteral("bob")}));
    }
    auto prefs = loadedPreferences(file);
    OpenConversationsNotifier again(*prefs);
    QCOMPARE(again.state().hidden, (QSet<QString>{QStringLiteral("#viejo"), QStringLiteral("bob")}));
    again.touch(QStringLiteral("#viejo"));
    QVERIFY(again.state().targets.isEmpty());
}

void TestIrcNotifiers::connectionStatus()
{
    ChannelTestSession t;
    FakeRadio radio;
    ConnectionStatusNotifier status(t.s(), radio);
    QVERIFY(status.state());   // the session runs
    int resets = 0;
    status.addConnectedHook([&resets] { ++resets; });
    // Emits the session's own signal, so the notifier is tested without breaking a connection. A
    // loss must both stop the radio and report it as not playing.
    Q_EMIT t.s().disconnected();
    QVERIFY(!status.state());
    QCOMPARE(radio.stops, 1);
    QCOMPARE(radio.playing, QList<bool>{false});
    Q_EMIT t.s().connected();
    QVERIFY(status.state());
    QCOMPARE(resets, 1);
    // A second connected() without a loss between still runs the hook: hooks follow the signal,
    // not a change of the state.
    Q_EMIT t.s().connected();
    QCOMPARE(resets, 2);
}

// The entry at an index of aways goes with the entry at the same index of messages. The dash
// stands for an absent text, which a QStringList couldn't otherwise tell from an empty one.
void TestIrcNotifiers::awayState_data()
{
    QTest::addColumn<QList<int>>("aways");          // 1 away, 0 back
    QTest::addColumn<QStringList>("messages");      // "-" for none
    QTest::addColumn<bool>("isAway");
    QTest::addColumn<QString>("message");           // "-" for none
    QTest::newRow("away with a text") << QList<int>{1} << QStringList{QStringLiteral("comiendo")} << true
                                      << QStringLiteral("comiendo");
    QTest::newRow("none keeps the text") << QList<int>{1, 1} << QStringList{QStringLiteral("fuera"), QStringLiteral("-")}
                                         << true << QStringLiteral("fuera");
    QTest::newRow("back keeps the text") << QList<int>{1, 0} << QStringList{QStringLiteral("fuera"), QStringLiteral("-")}
                                         << false << QStringLiteral("fuera");
    QTest::newRow("away without any text") << QList<int>{1} << QStringList{QStringLiteral("-")} << true
                                           << QStringLiteral("-");
}

void TestIrcNotifiers::awayState()
{
    QFETCH(QList<int>, aways);
    QFETCH(QStringList, messages);
    QFETCH(bool, isAway);
    QFETCH(QString, message);
    AppContainer container;
    Config config;
    container.set<Config>("config", std::make_unique<Config>(config));
    VirtualClock *clock = &container.set<Clock>("clock", std::make_unique<VirtualClock>());
    Q_UNUSED(clock);
    // Obtained before the first report, so the notifier is already listening when the loop makes
    // them.
    AwayNotifier &away = awayProvider(container);
    for (qsizetype i = 0; i < aways.size(); ++i) {
        const std::optional<QString> text = messages[i] == u"-" ? std::nullopt : std::optional<QString>(messages[i]);
        ircServiceProvider(container).notifyAwayChanged(aways[i] == 1, text);
    }
    QCOMPARE(away.state().isAway, isAway);
    QCOMPARE(away.state().message.value_or(QStringLiteral("-")), message);
}

// Replies are cached under the lower-case nick: BOB from the server is found as bob.
void TestIrcNotifiers::whoisCache()
{
    ChannelTestSession t;
    WhoisCacheNotifier cache(t.s());
    t.feedAll({QStringLiteral(":irc.test 311 me BOB b h * :Bob"), QStringLiteral(":irc.test 318 me BOB :End")});
    QVERIFY(cache.state().contains(QStringLiteral("bob")));
    QCOMPARE(cache.state().value(QStringLiteral("bob")).realName, std::optional<QString>(QStringLiteral("Bob")));
    t.sent.clear();
    // Built after the reply, this cache never heard it arrive, yet it answers for Bob from what
    // the session holds. Only carla, of whom nothing is known, costs a WHOIS.
    WhoisCacheNotifier fresh(t.s());
    fresh.lookup(QStringLiteral("Bob"));
    QVERIFY(fresh.state().contains(QStringLiteral("bob")));
    QVERIFY(t.sent.isEmpty());
    fresh.lookup(QStringLiteral("carla"));
    QCOMPARE(t.sent, QStringList{QStringLiteral("WHOIS carla")});
}

void TestIrcNotifiers::latencyAndProviders()
{
    AppContainer container;
    // The container must hold the configuration, clock and preferences before the providers are
    // called, as they build on them.
    container.set<Config>("config", std::make_unique<Config>());
    container.set<Clock>("clock", std::make_unique<VirtualClock>());
    container.set<Preferences>("preferences", std::make_unique<Preferences>(m_env.path(QStringLiteral("p.ini"))));
    LatencyNotifier &latency = latencyProvider(container);
    IRCService &s = ircServiceProvider(container);
    s.notifyLatency(120);
    QCOMPARE(latency.state(), std::optional<int>(120));
    // Zero means that there is no measurement, so the state becomes empty instead of showing 0 ms.
    s.notifyLatency(0);
    QCOMPARE(latency.state(), std::nullopt);
    // Comparing addresses shows that a provider builds its notifier once per container; a new one
    // per call would lose the state that screens share.
    QCOMPARE(&latencyProvider(container), &latency);
    QCOMPARE(&channelStatesProvider(container), &channelStatesProvider(container));
    QCOMPARE(&whoisCacheProvider(container), &whoisCacheProvider(container));
    QCOMPARE(&openConversationsProvider(container), &openConversationsProvider(container));
    QCOMPARE(&connectionStatusProvider(container), &connectionStatusProvider(container));
    s.setAccountName(QStringLiteral("cuenta"));
    QCOMPARE(accountNameProvider(container).state(), std::optional<QString>(QStringLiteral("cuenta")));
    LastConversationNotifier &last = lastConversationProvider(container);
    last.setState(QStringLiteral("#a"));
    QCOMPARE(lastConversationProvider(container).state(), std::optional<QString>(QStringLiteral("#a")));
}

// Gives the tests a QCoreApplication, which timers, sockets and processEvents() need, without a
// display. The moc include follows because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestIrcNotifiers)
#include "test_irc_notifiers.moc"

// The channel join routine: canonical names, selecting a joined channel,
// forgetting a stale record, refusals, restored messages, delayed refreshes
// and the screen's first join.

#include "CommandFixture.h"

#include <QTest>

// Each test builds its own CommandFixture, so no state passes from one to the next. QtTest pairs a
// slot with the _data slot of the same name and runs it once for every row.
class TestJoinChannel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void canonicalName_data();
    void canonicalName();
    void joinedChannelIsOnlySelected();
    void staleRecordIsJoinedAfresh();
    void refusesNamesNoJoinCarries_data();
    void refusesNamesNoJoinCarries();
    void restoresNewestMessagesOnce();
    void refreshesWhileMounted();
    void pendingChannelJoinsOnce();
    void pendingPrivateIsOnlySelected();
    void pendingChannelInFlightIsOnlySelected();
};

// All four spellings must end as #foo: ":#Foo " loses its colon, its blank and its upper case,
// "###foo" two of its hashes, and "foo" gains one.
void TestJoinChannel::canonicalName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("colon and blank") << ":#Foo ";
    QTest::newRow("three hashes") << "###foo";
    QTest::newRow("no hash") << "foo";
    QTest::newRow("upper") << "#FOO";
}

void TestJoinChannel::canonicalName()
{
    QFETCH(QString, typed);
    CommandFixture f;
    // An unread count is set first, so that the zero checked below can only come from the join
    // clearing it.
    f.unread.increment(QStringLiteral("#foo"));
    QCOMPARE(f.commands->joinChannelFromUi(typed), JoinOutcome::Joined);
    // Time runs on before the sent lines are compared, so a second JOIN written by a delayed step
    // would break the exact match.
    f.session.clock.advance(3000);
    QCOMPARE(f.session.sent, QStringList{QStringLiteral("JOIN #foo")});
    QCOMPARE(f.host.current, std::optional<QString>(QStringLiteral("#foo")));
    QCOMPARE(f.openConversations->state().targets.value(0), QStringLiteral("#foo"));
    QCOMPARE(f.unread.countFor(QStringLiteral("#foo")), 0);
    QVERIFY(f.host.restored.contains(QStringLiteral("#foo")));
    QCOMPARE(f.host.fieldClears, 1);
}

void TestJoinChannel::joinedChannelIsOnlySelected()
{
    CommandFixture f;
    // The fixture starts on #c. Moving to #d first makes the selection of #c a visible change.
    f.host.current = QStringLiteral("#d");
    f.unread.increment(QStringLiteral("#c"));
    const int snapshots = f.channelStates->snapshotCount();
    // #C finds the joined #c whatever its case, and the key goes unused because no JOIN is
    // written.
    QCOMPARE(f.commands->joinChannelFromUi(QStringLiteral("#C"), QStringLiteral("clave")), JoinOutcome::Selected);
    f.session.clock.advance(3000);
    QVERIFY(f.session.sent.isEmpty());
    QCOMPARE(f.host.current, std::optional<QString>(QStringLiteral("#c")));
    // Selecting keeps the unread count, unlike a real join, which sets it to 0.
    QCOMPARE(f.unread.countFor(QStringLiteral("#c")), 1);
    QVERIFY(f.host.restored.isEmpty());
    QCOMPARE(f.host.fieldClears, 1);
    // One snapshot in all, even after 3000 on the clock: a mere selection plans none of the
    // delayed refreshes that follow a real join.
    QCOMPARE(f.channelStates->snapshotCount(), snapshots + 1);
}

void TestJoinChannel::staleRecordIsJoinedAfresh()
{
    CommandFixture f;
    // The registry holds a record with a user in it, but the session is not in the channel. The
    // routine must not take that record for membership, or no JOIN would go out.
    IrcChannel stale(QStringLiteral("#foo"));
    stale.users = {QStringLiteral("fantasma")};
    f.irc().channelRegistry().store(stale);
    // The blanks around the key must be trimmed, as a blank separates parameters on the wire.
    f.commands->joinChannelFromUi(QStringLiteral("#foo"), QStringLiteral(" clave "));
    f.session.clock.advance(3000);
    QCOMPARE(f.session.sent, QStringList{QStringLiteral("JOIN #foo clave")});
    QVERIFY(f.irc().channel(QStringLiteral("#foo")));
    // The channel exists again but without the old user, so the stale record was replaced and not
    // reused.
    QVERIFY(f.irc().channel(QStringLiteral("#foo"))->users.isEmpty());
}

// Hashes, colons and outer blanks alone leave no name. An inner blank or a comma would split the
// JOIN parameters, and CR or LF would end the line and start a QUIT of its own.
void TestJoinChannel::refusesNamesNoJoinCarries_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("hash only") << "#";
    QTest::newRow("colon hash") << ": #";
    QTest::newRow("blank") << "mi canal";
    QTest::newRow("comma") << "#a,#b";
    QTest::newRow("bell") << QStringLiteral("#a") + QChar(7);
    QTest::newRow("cr") << "#a\rQUIT";
    QTest::newRow("lf") << "#a\nQUIT";
    // The name is put together from pieces because a plain literal would be cut at the NUL and
    // arrive as a valid "#a".
    QTest::newRow("nul") << QStringLiteral("#a") + QChar(0) + QStringLiteral("b");
    QTest::newRow("tab") << "#a\tb";
}

void TestJoinChannel::refusesNamesNoJoinCarries()
{
    QFETCH(QString, typed);
    CommandFixture f;
    QCOMPARE(f.commands->joinChannelFromUi(typed), JoinOutcome::Refused);
    f.session.clock.advance(3000);
    QVERIFY(f.session.sent.isEmpty());
    // #c is the conversation the fixture starts on, so a refusal leaves the selection as it was.
    QCOMPARE(f.host.current, std::optional<QString>(QStringLiteral("#c")));
    QVERIFY(f.host.restored.isEmpty());
    // An empty name is told apart from a bad one: it gives Ignored, not Refused.
    QCOMPARE(f.commands->joinChannelFromUi(QString()), JoinOutcome::Ignored);
}

void TestJoinChannel::restoresNewestMessagesOnce()
{
    CommandFixture f;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    // 250 of #foo (some under #FOO), listed newest first, and others around them.
    for (int i = 249; i >= 0; --i) {
        // The text is the message's age order: 0 is the oldest, 249 the newest. Every third one is
        // filed under #FOO and must still count as #foo.
        ChatMessage m;
        m.channel = i % 3 == 0 ? QStringLiteral("#FOO") : QStringLiteral("#foo");
        m.message = QString::number(i);
        m.timestamp = start.addSecs(i);
        f.appMessages.append(m);
        ChatMessage other = m;
        // #foobar begins with #foo, so matching by prefix would bring these messages in too.
        other.channel = QStringLiteral("#foobar");
        f.appMessages.append(other);
    }
    f.commands->joinChannelFromUi(QStringLiteral("#foo"));
    const QList<ChatMessage> restored = f.host.restored.value(QStringLiteral("#foo"));
    QCOMPARE(restored.size(), 200);
    // 250 messages less the newest 200 leaves 0 to 49 out. The list is turned to oldest first,
    // hence 50 up to 249.
    QCOMPARE(restored.first().message, QStringLiteral("50"));
    QCOMPARE(restored.last().message, QStringLiteral("249"));
    QCOMPARE(f.host.rebuilds, 1);

    // Filled once: a second join leaves the entry alone.
    f.irc().partChannel(QStringLiteral("#foo"));
    // With the source emptied, filling the entry again would leave 0 messages instead of 200.
    f.appMessages.clear();
    f.commands->joinChannelFromUi(QStringLiteral("#foo"));
    QCOMPARE(f.host.restored.value(QStringLiteral("#foo")).size(), 200);
}

void TestJoinChannel::refreshesWhileMounted()
{
    CommandFixture f;
    const int base = f.channelStates->snapshotCount();
    f.commands->joinChannelFromUi(QStringLiteral("#foo"));
    QCOMPARE(f.channelStates->snapshotCount(), base + 1);
    // One refresh comes at once, the next exactly at 800 and the last by 2000 (799 + 1 + 1200).
    // The further 5000 shows that no fourth follows.
    f.session.clock.advance(799);
    QCOMPARE(f.channelStates->snapshotCount(), base + 1);
    f.session.clock.advance(1);
    QCOMPARE(f.channelStates->snapshotCount(), base + 2);
    f.session.clock.advance(1200);
    QCOMPARE(f.channelStates->snapshotCount(), base + 3);
    f.session.clock.advance(5000);
    QCOMPARE(f.channelStates->snapshotCount(), base + 3);

    // Unmounted, or the commands gone with the screen, before they run:
    // only the session's own snapshots remain.
    const auto laterSnapshots = [](int mode) {
        CommandFixture g;
        g.commands->joinChannelFromUi(QStringLiteral("#bar"));
        // Counted after the immediate refresh, so the difference holds only what comes later.
        const int before = g.channelStates->snapshotCount();
        if (mode == 1)
            g.host.mounted = false;
        if (mode == 2)
            g.commands.reset();
        g.session.clock.advance(3000);
        return g.channelStates->snapshotCount() - before;
    };
    // The mounted run is the yardstick: it counts the session's snapshots plus the two delayed
    // ones, and both other modes must lack exactly those two.
    const int mounted = laterSnapshots(0);
    QCOMPARE(laterSnapshots(1), mounted - 2);
    QCOMPARE(laterSnapshots(2), mounted - 2);
}

void TestJoinChannel::pendingChannelJoinsOnce()
{
    CommandFixture f;
    f.host.mounted = false;
    // A call on an unmounted screen must not use up the single attempt, or the channel would not
    // be joined once the screen is there.
    f.commands->joinPendingChannelOnce(QStringLiteral("#parlavox"));
    QVERIFY(!f.commands->joinedPendingChannel());
    f.host.mounted = true;
    f.commands->joinPendingChannelOnce(QStringLiteral("#parlavox"));
    // The attempt is spent by now, so even another channel name is ignored.
    f.commands->joinPendingChannelOnce(QStringLiteral("#otro"));
    f.session.clock.advance(3000);
    QCOMPARE(f.session.sent, QStringList{QStringLiteral("JOIN #parlavox")});
    QCOMPARE(f.host.current, std::optional<QString>(QStringLiteral("#parlavox")));
}

void TestJoinChannel::pendingPrivateIsOnlySelected()
{
    CommandFixture f;
    // A name without a hash stays a private conversation here, whereas joinChannelFromUi turns
    // "foo" into #foo.
    f.commands->joinPendingChannelOnce(QStringLiteral("bob"));
    f.session.clock.advance(3000);
    QVERIFY(f.session.sent.isEmpty());
    QCOMPARE(f.host.current, std::optional<QString>(QStringLiteral("bob")));
    QVERIFY(f.commands->joinedPendingChannel());
}

// The session's own home-channel JOIN has not been answered yet: no second JOIN.
void TestJoinChannel::pendingChannelInFlightIsOnlySelected()
{
    CommandFixture f;
    // Marks the JOIN as asked but not answered, the state between the request and the server's
    // reply.
    f.irc().channelRegistry().joinAsked(QStringLiteral("#parlavox"));
    f.commands->joinPendingChannelOnce(QStringLiteral("#Parlavox"));
    f.session.clock.advance(3000);
    QVERIFY(f.session.sent.isEmpty());
    QCOMPARE(f.host.current, std::optional<QString>(QStringLiteral("#parlavox")));
    // Selecting alone also uses up the single attempt.
    QVERIFY(f.commands->joinedPendingChannel());
}

// Runs on a QCoreApplication, so no display is needed. The .moc include has to follow because the
// Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestJoinChannel)
#include "test_join_channel.moc"


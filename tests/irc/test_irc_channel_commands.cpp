// The channel and user commands: join and part, the simple senders, kick,
// ignore, and the bounded background traffic of a join.

#include "ChannelTestSession.h"

#include <QSignalSpy>
#include <QTest>

// Most tests drive one session on virtual time: they call a command, feed server lines, let time
// pass with run(), then look at the sent lines and the channel state. A fresh session is made in
// each test, so no joined channel or remembered name passes from one to the next. Where a test
// compares the full list of sent lines, it clears that list first to leave out the traffic of the
// connection itself.
class TestIrcChannelCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void joinBeforeRegistrationWaitsForWelcome();
    void refusedJoins_data();
    void refusedJoins();
    void forwardedJoinFollowsTheForward();
    void inviteForSomeoneElseIsNotOurs_data();
    void inviteForSomeoneElseIsNotOurs();
    void twoJoinsRememberOnce();
    void unconfirmedJoinCountsAfter8s();
    void joinWithKeyKeepsIt();
    void channelKeyLifetime_data();
    void channelKeyLifetime();
    void alreadyJoinedOnlySelects();
    void partChannel_data();
    void partChannel();
    void senders_data();
    void senders();
    void kickWaitsForTheServer();
    void ignore_data();
    void ignore();
    void ownJoinRequestsAreBounded_data();
    void ownJoinRequestsAreBounded();
    void otherJoinsSendNothing();
    void backgroundWaitsBehindTheUser();
    void whoisOnlyForNicksOnScreen();
    void whoisRefreshTimerFollowsTheSession();
};

// A join asked for before the server's welcome is remembered at once but sent later. It builds the
// service by hand, because the point is the time before registration.
void TestIrcChannelCommands::joinBeforeRegistrationWaitsForWelcome()
{
    VirtualClock clock;
    IRCService s(clock, Config{});
    // With this channel marked as closed, the comparison after the welcome can demand that JOIN
    // #sala is the single line sent.
    s.channelRegistry().markClosed(QStringLiteral("#parlavox"));
    QStringList sent;
    s.startSessionWithoutSocket(QStringLiteral("me"), [&sent](const QString &l) {
        sent.append(l);
        return true;
    });
    s.joinChannel(QStringLiteral("Sala"));
    QCOMPARE(s.rememberedChannels(), QStringList{QStringLiteral("#sala")});
    // Time alone must not release the join; the 001 line is what does it.
    clock.advance(5000);
    QVERIFY(sent.isEmpty());
    s.processIncoming(QStringLiteral(":irc.test 001 me :Bienvenido"));
    QCOMPARE(sent, QStringList{QStringLiteral("JOIN #sala")});
    // Sending is not joining: the channel stays pending until the server answers.
    QVERIFY(s.pendingJoins().contains(QStringLiteral("#sala")));
    QCOMPARE(s.currentChannel(), QStringLiteral("#sala"));
}

void TestIrcChannelCommands::refusedJoins_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("numeric");
    // The number serves three times: as the row's name, inside the server line and, converted, as
    // the value the signal has to carry.
    for (const char *n : {"403", "405", "471", "473", "474", "475", "476", "477", "479", "480", "489", "520"})
        QTest::newRow(n) << QStringLiteral(":irc.test %1 me #sala :No puedes entrar").arg(QLatin1String(n))
                         << QByteArray(n).toInt();
}

// The join comes first so that there is a pending request for the refusal to answer. The refusal
// has to undo the whole of it: the channel, the pending entry and the joined state.
void TestIrcChannelCommands::refusedJoins()
{
    QFETCH(QString, line);
    QFETCH(int, numeric);
    ChannelTestSession t;
    QSignalSpy refused(&t.s(), &IRCService::joinRefused);
    t.s().joinChannel(QStringLiteral("#sala"));
    QVERIFY(t.s().pendingJoins().contains(QStringLiteral("#sala")));
    t.feed(line);
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().at(0).toString(), QStringLiteral("#sala"));
    // Argument 0 of the signal is the channel and argument 2 the numeric, which lets a receiver
    // tell the reasons apart.
    QCOMPARE(refused.first().at(2).toInt(), numeric);
    QVERIFY(!t.channel(QStringLiteral("#sala")));
    QVERIFY(!t.s().pendingJoins().contains(QStringLiteral("#sala")));
    QVERIFY(!t.s().isJoined(QStringLiteral("#sala")));
    // Ten seconds go past the 8 s after which an unanswered join counts as joined, so a refusal
    // that left that timer's work pending would show here.
    t.run(10'000);
    QVERIFY(!t.s().isJoined(QStringLiteral("#sala")));
}

// Numeric 470 names the asked channel and then the one the server sends us to. It is not reported
// as a refusal: the asked channel disappears and the new one takes its place, also in the
// remembered list.
void TestIrcChannelCommands::forwardedJoinFollowsTheForward()
{
    ChannelTestSession t;
    QSignalSpy refused(&t.s(), &IRCService::joinRefused);
    t.s().joinChannel(QStringLiteral("#lleno"));
    t.feed(QStringLiteral(":irc.test 470 me #lleno #desborde :Forwarding to another channel"));
    QCOMPARE(refused.size(), 0);
    QVERIFY(!t.channel(QStringLiteral("#lleno")));
    QVERIFY(t.channel(QStringLiteral("#desborde")));
    QCOMPARE(t.s().rememberedChannels(), QStringList{QStringLiteral("#desborde")});
    // The forward by itself does not join the new channel; the server's own JOIN line confirms it.
    t.feed(QStringLiteral(":me!u@h JOIN #desborde"));
    QVERIFY(t.s().isJoined(QStringLiteral("#desborde")));
    QCOMPARE(t.s().currentChannel(), QStringLiteral("#desborde"));
    // The 8 s confirmation of the asked channel never makes it a joined one.
    t.run(10'000);
    QVERIFY(!t.channel(QStringLiteral("#lleno")));
}

void TestIrcChannelCommands::inviteForSomeoneElseIsNotOurs_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ours");
    QTest::newRow("for us") << QStringLiteral(":bea!u@h INVITE me #x") << true;
    QTest::newRow("for us, trailing") << QStringLiteral(":bea!u@h INVITE me :#x") << true;
    // With invite-notify a server also reports invitations meant for others. The first parameter,
    // here carla, decides whether the signal may be emitted.
    QTest::newRow("for carla (invite-notify)") << QStringLiteral(":bea!u@h INVITE carla #x") << false;
}

void TestIrcChannelCommands::inviteForSomeoneElseIsNotOurs()
{
    QFETCH(QString, line);
    QFETCH(bool, ours);
    ChannelTestSession t;
    QSignalSpy invites(&t.s(), &IRCService::inviteReceived);
    t.feed(line);
    // Counting the signals covers both cases: one for our nick, none for another. The argument is
    // read only when a signal exists, since first() on an empty list is invalid.
    QCOMPARE(invites.size(), ours ? 1 : 0);
    if (ours)
        QCOMPARE(invites.first().at(1).toString(), QStringLiteral("#x"));
}

void TestIrcChannelCommands::twoJoinsRememberOnce()
{
    ChannelTestSession t;
    t.sent.clear();
    t.s().joinChannel(QStringLiteral("#a"));
    t.s().joinChannel(QStringLiteral("#A"));
    // The first request has no answer yet, so the second is sent as well. The two spellings still
    // give one remembered channel.
    QCOMPARE(t.count(QStringLiteral("^JOIN #a$")), 2);
    QCOMPARE(t.s().rememberedChannels(), QStringList{QStringLiteral("#a")});
    // A name of blanks sends nothing, and the count stays at 2.
    t.s().joinChannel(QStringLiteral("   "));
    QCOMPARE(t.count(QStringLiteral("^JOIN")), 2);
}

void TestIrcChannelCommands::unconfirmedJoinCountsAfter8s()
{
    ChannelTestSession t;
    QSignalSpy changed(&t.s(), &IRCService::usersChanged);
    t.s().joinChannel(QStringLiteral("#lento"));
    QVERIFY(!t.s().isJoined(QStringLiteral("#lento")));
    // Taken after joinChannel(), so a signal emitted by the request itself does not count towards
    // the one expected at the end.
    const qsizetype before = changed.size();
    // Stops one millisecond short of 8 s, so the next step of 1 ms pins the limit exactly.
    t.run(7999);
    QVERIFY(!t.s().isJoined(QStringLiteral("#lento")));
    t.run(1);
    QVERIFY(t.s().isJoined(QStringLiteral("#lento")));
    QVERIFY(!t.s().pendingJoins().contains(QStringLiteral("#lento")));
    // The late confirmation tells its listeners once, not once per state it changes.
    QCOMPARE(changed.size(), before + 1);
}

// Blanks around the key are removed before it is sent and stored. A blank left in place would
// matter on the wire, where spaces separate parameters.
void TestIrcChannelCommands::joinWithKeyKeepsIt()
{
    ChannelTestSession t;
    t.sent.clear();
    t.s().joinChannel(QStringLiteral("#c"), QStringLiteral("  clave "));
    QCOMPARE(t.sent, QStringList{QStringLiteral("JOIN #c clave")});
    QCOMPARE(t.channel(QStringLiteral("#c"))->key, std::optional<QString>(QStringLiteral("clave")));
}

void TestIrcChannelCommands::channelKeyLifetime_data()
{
    // The key kept for the re-join after a reconnect, after what happened next.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("then");   // server lines, or "part"
    QTest::addColumn<QString>("kept");
    // The prefix carries our own nick, which is what makes this line a confirmation of our join
    // instead of news about another member.
    const QString joined = QStringLiteral(":me!me@self JOIN #c");
    QTest::newRow("sent with a key") << QStringLiteral(" clave ") << QStringList{} << QStringLiteral("clave");
    QTest::newRow("confirmed by the server") << QStringLiteral("clave") << QStringList{joined} << QStringLiteral("clave");
    QTest::newRow("no key") << QString() << QStringList{joined} << QString();
    // Leaving on purpose forgets the key, as does being kicked in the next row; the channel is
    // then not one to return to with it.
    QTest::newRow("own part") << QStringLiteral("clave") << QStringList{joined, QStringLiteral("part")} << QString();
    QTest::newRow("kicked") << QStringLiteral("clave")
                            << QStringList{joined, QStringLiteral(":op!o@h KICK #c me :fuera")} << QString();
    // A kick in the same channel drops the key only if the kicked nick is ours; here ana goes and
    // the key stays.
    QTest::newRow("another user kicked")
        << QStringLiteral("clave")
        << QStringList{joined, QStringLiteral(":ana!a@h JOIN #c"), QStringLiteral(":op!o@h KICK #c ana")}
        << QStringLiteral("clave");
    // A key the server has rejected must not be kept, or each later re-join would repeat it.
    QTest::newRow("wrong key") << QStringLiteral("mala")
                               << QStringList{QStringLiteral(":irc.test 475 me #c :Cannot join channel (+k)")} << QString();
}

void TestIrcChannelCommands::channelKeyLifetime()
{
    QFETCH(QString, key);
    QFETCH(QStringList, then);
    QFETCH(QString, kept);
    ChannelTestSession t;
    t.s().joinChannel(QStringLiteral("#C"), key);
    for (const QString &step : then) {
        // The word "part" stands for a command of the user; the other steps are lines handed to
        // the parser.
        if (step == u"part")
            t.s().partChannel(QStringLiteral("#c"));
        else
            t.feed(step);
    }
    // The join used #C and the lookup uses #c, so the key has to be stored under the normalised
    // name.
    QCOMPARE(t.s().channelKeys().value(QStringLiteral("#c")), kept);
    // value() gives an empty string both for an absent entry and for an empty key. The size tells
    // them apart: with no key there must be no entry.
    QCOMPARE(t.s().channelKeys().size(), kept.isEmpty() ? 0 : 1);
}

// Joining #b last makes it the channel to move away from. The request for #A then has to select
// #a, found despite the capital, without a new JOIN.
void TestIrcChannelCommands::alreadyJoinedOnlySelects()
{
    ChannelTestSession t;
    t.feed(QStringLiteral(":me!me@self JOIN #a"));
    t.feed(QStringLiteral(":me!me@self JOIN #b"));
    t.sent.clear();
    t.s().joinChannel(QStringLiteral("#A"));
    QCOMPARE(t.s().currentChannel(), QStringLiteral("#a"));
    QCOMPARE(t.count(QStringLiteral("^JOIN")), 0);
}

void TestIrcChannelCommands::partChannel_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("closed");
    // Leaving the home channel also records it as closed, which the other row must not do.
    QTest::newRow("home channel in capitals") << QStringLiteral("#PARLAVOX") << QStringLiteral("PART #parlavox") << true;
    QTest::newRow("another channel") << QStringLiteral("otro") << QStringLiteral("PART #otro") << false;
}

void TestIrcChannelCommands::partChannel()
{
    QFETCH(QString, channel);
    QFETCH(QString, line);
    QFETCH(bool, closed);
    ChannelTestSession t({}, QStringLiteral("me"), false);
    // Commands are given the name as the user wrote it, while state is looked up by the normalised
    // one: "otro" is stored as #otro.
    const QString key = normalizeChannelName(channel);
    t.s().joinChannel(key);
    t.feed(QStringLiteral(":me!me@self JOIN ") + key);
    t.sent.clear();
    // Created after the join, so the count at the end belongs to partChannel() alone.
    QSignalSpy changed(&t.s(), &IRCService::usersChanged);
    t.s().partChannel(channel);
    QCOMPARE(t.sent, QStringList{line});
    QVERIFY(!t.channel(key));
    QVERIFY(!t.s().isJoined(key));
    // No other channel is open in this session, so the selection becomes empty and does not stay
    // on the channel just left.
    QVERIFY(t.s().currentChannel().isEmpty());
    QVERIFY(!t.s().rememberedChannels().contains(key));
    QCOMPARE(t.s().closedChannels().contains(key), closed);
    // The part acts at once, without waiting for the server's own PART line, and announces itself
    // once.
    QCOMPARE(changed.size(), 1);
}

// The first column picks a call in senders(), the second is the exact line that call has to send.
void TestIrcChannelCommands::senders_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("expected");
    QTest::newRow("names") << QStringLiteral("names") << QStringLiteral("NAMES #sala");
    QTest::newRow("list") << QStringLiteral("list") << QStringLiteral("LIST");
    QTest::newRow("list with filter") << QStringLiteral("listFilter") << QStringLiteral("LIST >10");
    // Just the colon in front of the last parameter belongs to the protocol. Those inside the
    // text, as in "Hoy: 20:00", have to arrive unchanged.
    QTest::newRow("topic keeps colons") << QStringLiteral("topic") << QStringLiteral("TOPIC #sala :Hoy: 20:00");
    QTest::newRow("mode with parameters") << QStringLiteral("mode") << QStringLiteral("MODE #sala +o ana");
    QTest::newRow("mode without") << QStringLiteral("modeBare") << QStringLiteral("MODE #sala +m");
    // The target is our nick, so setMode() must not put a hash in front of it as it does for
    // "Sala".
    QTest::newRow("own user mode") << QStringLiteral("modeOwn") << QStringLiteral("MODE me +i");
    QTest::newRow("ban") << QStringLiteral("ban") << QStringLiteral("MODE #sala +b *!*@x");
    QTest::newRow("unban") << QStringLiteral("unban") << QStringLiteral("MODE #sala -b *!*@x");
    QTest::newRow("kick with reason") << QStringLiteral("kick") << QStringLiteral("KICK #sala ana :spam: basta");
    QTest::newRow("kick without") << QStringLiteral("kickBare") << QStringLiteral("KICK #sala ana");
    QTest::newRow("who channel") << QStringLiteral("who") << QStringLiteral("WHO #sala");
    QTest::newRow("who nick stays a nick") << QStringLiteral("whoNick") << QStringLiteral("WHO ana");
    QTest::newRow("whois") << QStringLiteral("whois") << QStringLiteral("WHOIS ana");
}

void TestIrcChannelCommands::senders()
{
    QFETCH(QString, op);
    QFETCH(QString, expected);
    ChannelTestSession t;
    t.sent.clear();
    IRCService &s = t.s();
    // Written without a hash and with a capital, so the channel commands have to normalise it to
    // #sala themselves.
    const QString c = QStringLiteral("Sala");
    if (op == u"names") s.requestNames(c);
    else if (op == u"list") s.requestChannelList();
    else if (op == u"listFilter") s.requestChannelList(QStringLiteral(" >10 "));
    else if (op == u"topic") s.setTopic(c, QStringLiteral("Hoy: 20:00"));
    else if (op == u"mode") s.setMode(c, QStringLiteral("+o"), QStringLiteral("ana"));
    else if (op == u"modeBare") s.setMode(c, QStringLiteral("+m"));
    else if (op == u"modeOwn") s.setMode(QStringLiteral("me"), QStringLiteral("+i"));
    else if (op == u"ban") s.ban(c, QStringLiteral("*!*@x"));
    else if (op == u"unban") s.unban(c, QStringLiteral("*!*@x"));
    else if (op == u"kick") s.kick(c, QStringLiteral("ana"), QStringLiteral("spam: basta"));
    else if (op == u"kickBare") s.kick(c, QStringLiteral("ana"));
    else if (op == u"who") s.sendWho(QStringLiteral("#Sala"));
    else if (op == u"whoNick") s.sendWho(QStringLiteral("ana"));
    else if (op == u"whois") s.sendWhois(QStringLiteral(" ana "));
    // Compares the whole list: one line and no more. An op name without a branch above sends
    // nothing and fails here.
    QCOMPARE(t.sent, QStringList{expected});
}

// A kick is a request that the server may turn down, so the member list has to wait for its
// answer: unchanged after our own command and after numeric 482, changed by the KICK line.
void TestIrcChannelCommands::kickWaitsForTheServer()
{
    ChannelTestSession t;
    t.feed(QStringLiteral(":me!me@self JOIN #c"));
    // Numeric 353 fills the member list. Without it ana would not be a member and the later checks
    // would have nothing to lose.
    t.feed(QStringLiteral(":irc.test 353 me = #c :@me ana"));
    QSignalSpy changed(&t.s(), &IRCService::usersChanged);
    t.s().kick(QStringLiteral("#c"), QStringLiteral("ana"));
    QVERIFY(t.channel(QStringLiteral("#c"))->hasUser(u"ana"));
    QCOMPARE(changed.size(), 0);
    // Refused: nothing changes.
    t.feed(QStringLiteral(":irc.test 482 me #c :You're not channel operator"));
    QVERIFY(t.channel(QStringLiteral("#c"))->hasUser(u"ana"));
    t.feed(QStringLiteral(":me!me@self KICK #c ana :fuera"));
    QVERIFY(!t.channel(QStringLiteral("#c"))->hasUser(u"ana"));
    QCOMPARE(changed.size(), 1);
}

void TestIrcChannelCommands::ignore_data()
{
    QTest::addColumn<QStringList>("isupport");
    QTest::addColumn<QStringList>("onIgnore");
    QTest::addColumn<QStringList>("onUnignore");
    QTest::newRow("server with SILENCE")
        << QStringList{QStringLiteral("SILENCE=32")} << QStringList{QStringLiteral("SILENCE +Ana!*@*")}
        << QStringList{QStringLiteral("SILENCE -Ana!*@*")};
    // The token counts by its presence; a limit such as 32 is not needed for the feature to be
    // used.
    QTest::newRow("bare SILENCE token") << QStringList{QStringLiteral("SILENCE")}
                                        << QStringList{QStringLiteral("SILENCE +Ana!*@*")}
                                        << QStringList{QStringLiteral("SILENCE -Ana!*@*")};
    // Without the token nothing goes to the server, yet the nick must still be ignored locally, as
    // the checks in ignore() are the same for each row.
    QTest::newRow("server without SILENCE") << QStringList{QStringLiteral("MONITOR=100")} << QStringList{}
                                            << QStringList{};
}

void TestIrcChannelCommands::ignore()
{
    QFETCH(QStringList, isupport);
    QFETCH(QStringList, onIgnore);
    QFETCH(QStringList, onUnignore);
    ChannelTestSession t(isupport);
    t.sent.clear();
    t.s().ignore(QStringLiteral(" Ana "));
    QCOMPARE(t.sent, onIgnore);
    // The mask sent keeps the user's spelling, Ana!*@*, while the stored nick is lower case, so a
    // question with other capitals finds it.
    QVERIFY(t.s().isIgnored(QStringLiteral("ANA")));
    QCOMPARE(t.s().ignoredNicks(), QSet<QString>{QStringLiteral("ana")});
    t.sent.clear();
    t.s().unignore(QStringLiteral("Ana"));
    QCOMPARE(t.sent, onUnignore);
    QVERIFY(!t.s().isIgnored(QStringLiteral("ana")));
    // An empty nick adds no entry. The set was emptied just before, so a stray empty name would be
    // seen.
    t.s().ignore(QString());
    QVERIFY(t.s().ignoredNicks().isEmpty());
}

namespace {

// A server's answer to the own join of a channel with `users` members, in
// NAMES lines of 40 names (with userhost-in-names and multi-prefix).
QStringList bigJoin(int users, bool endOfNames)
{
    // Our own JOIN comes first, as the names that follow belong to a channel we have to be in.
    QStringList lines{QStringLiteral(":me!me@self JOIN #grande")};
    // We are the first member, so the loop starts at 1 and the total is exactly users.
    QStringList names{QStringLiteral("@me!me@self")};
    // Member 7 becomes @+user7!u7@2001:db8::7 with two prefixes, and member 16 becomes
    // user16!u16@2001:db8::10, as %3 is hexadecimal. The placeholder %2 occurs twice and one arg()
    // fills both.
    for (int i = 1; i < users; ++i)
        names.append(QStringLiteral("%1user%2!u%2@2001:db8::%3").arg(i % 7 == 0 ? QStringLiteral("@+") : QString()).arg(i).arg(i, 0, 16));
    // For 500 members this gives 13 lines: 12 of 40 names and a last one of 20, where mid() simply
    // returns what is left.
    for (qsizetype i = 0; i < names.size(); i += 40)
        lines.append(QStringLiteral(":irc.test 353 me = #grande :") + names.mid(i, 40).join(QLatin1Char(' ')));
    if (endOfNames)
        lines.append(QStringLiteral(":irc.test 366 me #grande :End of /NAMES list."));
    return lines;
}

} // namespace

void TestIrcChannelCommands::ownJoinRequestsAreBounded_data()
{
    QTest::addColumn<bool>("endOfNames");
    QTest::addColumn<QStringList>("isupport");
    QTest::addColumn<int>("names");
    QTest::addColumn<int>("topics");
    // An empty whoLine means that no WHO is expected at all.
    QTest::addColumn<QString>("whoLine");
    // The JOIN's answer brought the names: nothing is asked again.
    QTest::newRow("names end") << true << QStringList{} << 0 << 0 << QStringLiteral("WHO #grande");
    // A server that offers WHOX gets the longer request with a field list, and it replaces the
    // plain WHO instead of coming on top of it.
    QTest::newRow("names end, WHOX offered") << true << QStringList{QStringLiteral("WHOX")} << 0 << 0
                                             << QStringLiteral("WHO #grande %tcuhsnfar,152");
    // Without the 366 line the list may be incomplete, so names and topic are each asked for once.
    // The ten minutes in the test show that the question is not repeated.
    QTest::newRow("no end of names: asked once") << false << QStringList{} << 1 << 1 << QString();
}

void TestIrcChannelCommands::ownJoinRequestsAreBounded()
{
    QFETCH(bool, endOfNames);
    QFETCH(QStringList, isupport);
    QFETCH(int, names);
    QFETCH(int, topics);
    QFETCH(QString, whoLine);
    ChannelTestSession t(isupport);
    t.s().joinChannel(QStringLiteral("#grande"));
    t.feedAll(bigJoin(500, endOfNames));
    // Checked before time passes: the 500 members come from the fed lines, with prefixes and host
    // parts stripped from no more than one entry per nick.
    QCOMPARE(t.channel(QStringLiteral("#grande"))->users.size(), 500);
    // Ten minutes of the session: refresh ticks, retries, confirmations.
    for (int i = 0; i < 600; ++i)
        t.run(1000);
    QCOMPARE(t.count(QStringLiteral("^JOIN #grande$")), 1);
    QCOMPARE(t.count(QStringLiteral("^NAMES #grande$")), names);
    QCOMPARE(t.count(QStringLiteral("^TOPIC #grande$")), topics);
    // One WHO for the channel at most, however many members or refresh ticks there are.
    QCOMPARE(t.count(QStringLiteral("^WHO ")), whoLine.isEmpty() ? 0 : 1);
    if (!whoLine.isEmpty())
        QVERIFY(t.sent.contains(whoLine));
    // A large member list must not turn into one WHOIS per member, which would be up to 500 lines
    // here.
    QCOMPARE(t.count(QStringLiteral("^WHOIS ")), 0);
}

void TestIrcChannelCommands::otherJoinsSendNothing()
{
    ChannelTestSession t;
    t.feedAll(bigJoin(10, true));
    // Lets the traffic caused by our own join run out, so that what is sent later can be blamed on
    // the other users alone.
    t.run(60000);
    t.sent.clear();
    for (int i = 0; i < 50; ++i)
        t.feed(QStringLiteral(":nuevo%1!n@h JOIN #grande").arg(i));
    for (int i = 0; i < 300; ++i)
        t.run(1000);
    QCOMPARE(t.sent, QStringList{});
    // The 50 arrivals were really processed: 10 members from bigJoin() plus 50 make 60. Without
    // this check the empty list above could also mean that the lines were ignored.
    QCOMPARE(t.channel(QStringLiteral("#grande"))->users.size(), 60);
}

void TestIrcChannelCommands::backgroundWaitsBehindTheUser()
{
    ChannelTestSession t;
    t.run(10000);   // a full token bucket
    t.sent.clear();
    for (int i = 0; i < 5; ++i)
        t.s().sendRaw(QStringLiteral("PRIVMSG #x :antes %1").arg(i));
    t.s().sendRaw(QStringLiteral("NAMES #c"), IRCService::Priority::Background);   // queue behind
    t.s().sendRaw(QStringLiteral("TOPIC #c"), IRCService::Priority::Background);
    // Queued last, after the two background lines, and yet it has to leave before them.
    t.s().sendRaw(QStringLiteral("PRIVMSG #x :mío"));
    t.run(400);
    // Five earlier messages and the new one make six, so within 400 ms neither background line has
    // gone out.
    QCOMPARE(t.sent.size(), 6);
    QCOMPARE(t.sent.last(), QStringLiteral("PRIVMSG #x :mío"));
    t.run(800);
    // mid(6) skips those six. The background lines then follow in the order in which they were
    // queued.
    QCOMPARE(t.sent.mid(6), (QStringList{QStringLiteral("NAMES #c"), QStringLiteral("TOPIC #c")}));
}

void TestIrcChannelCommands::whoisOnlyForNicksOnScreen()
{
    ChannelTestSession t;
    // The rule is supplied by the caller; with this one, radiobot counts as a robot because of its
    // ending, whatever its capitals.
    t.s().setRobotRule([](const QString &nick) { return nick.endsWith(QStringLiteral("bot"), Qt::CaseInsensitive); });
    t.s().startWhoisRefresh();
    t.run(10000);
    t.sent.clear();
    // These five must not be asked about: our own nick, two services, a robot by the rule above
    // and a name with dots like a server's. The ten nicks added next are ordinary ones.
    QStringList screen{QStringLiteral("me"), QStringLiteral("ChanServ"), QStringLiteral("NickServ"),
                       QStringLiteral("radiobot"), QStringLiteral("irc.example.org")};
    for (int i = 0; i < 10; ++i)
        screen.append(QStringLiteral("u%1").arg(i));
    t.s().setNicksOnScreen(screen);
    t.run(3000);
    // Ten nicks qualify but four are asked in the first round, which keeps a full screen from
    // flooding the server.
    QCOMPARE(t.count(QStringLiteral("^WHOIS ")), 4);
    QCOMPARE(t.count(QStringLiteral("^WHOIS (me|ChanServ|NickServ|radiobot|irc\\.example\\.org)$")), 0);
    // The same nicks again ask nothing new.
    t.s().setNicksOnScreen(screen);
    t.run(1000);
    QCOMPARE(t.count(QStringLiteral("^WHOIS ")), 4);
    // Each refresh tick asks a few more, never the same nick twice in a row.
    t.run(120000);
    // Two more minutes bring the total from 4 to 8, so the remaining nicks are taken in small
    // groups too.
    QCOMPARE(t.count(QStringLiteral("^WHOIS ")), 8);
    // Answered nicks stay fresh for five minutes.
    for (int i = 0; i < 10; ++i)
        t.feed(QStringLiteral(":irc.test 318 me u%1 :End of /WHOIS list.").arg(i));
    // Numeric 318 ends a WHOIS answer and was fed for all ten nicks, those not asked yet included.
    // The two minutes that follow are well inside the five for which an answer counts as fresh, so
    // the number must not move.
    const int before = t.count(QStringLiteral("^WHOIS "));
    t.run(120000);
    QCOMPARE(t.count(QStringLiteral("^WHOIS ")), before);
}

// The refresh is started and the session is then ended by the user; ten minutes of virtual time
// after that must bring no WHOIS.
void TestIrcChannelCommands::whoisRefreshTimerFollowsTheSession()
{
    ChannelTestSession t;
    t.s().startWhoisRefresh();
    t.s().setNicksOnScreen({});
    // Cleared before the disconnect, so the count covers what is sent from that moment on.
    t.sent.clear();
    t.s().disconnectFromServer();
    t.run(600000);
    QCOMPARE(t.count(QStringLiteral("^WHOIS ")), 0);
}

// Needs no display, as the runner creates a QCoreApplication. The moc include has to follow the
// class because its Q_OBJECT stands in a source file and not in a header.
QTEST_GUILESS_MAIN(TestIrcChannelCommands)
#include "test_irc_channel_commands.moc"

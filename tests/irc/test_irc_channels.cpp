// Channel membership, modes, topics and refusals as the server's lines drive
// them, through a session without a socket.

#include "ChannelTestSession.h"
#include "assistant/handlers/HelpChannelHandler.h"
#include "games/handlers/WerewolfChannelHandler.h"

#include "irc/IrcChannelRules.h"

#include "TestEnv.h"

#include <QSignalSpy>
#include <QTest>

// Feeds single server lines to a session and checks what each leaves in the channel record, in the
// membership sets, in the signals and in the system lines shown to the user. Several tests start
// from joined(), which puts me, op and ana in #c and then clears the collected lines, so spies and
// line counts start from a known channel. Tables cover the lines with many forms (membership,
// NAMES, MODE, refusals), and t.run() moves time for the delayed effects.
class TestIrcChannels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void membershipLines_data();
    void membershipLines();
    void ownJoinConfirmsAndSelects();
    void quitLeavesEveryChannelAndTellsOnce();
    void ownNickChangeMovesEntries();
    void namesEntries_data();
    void namesEntries();
    void namesReplyForOwnNickIgnored();
    void modes_data();
    void modes();
    void channelModeReplyResets();
    void banEntries();
    void topics();
    void refusals_data();
    void refusals();
    void cannotSendWhenJoinedDropsPending();
    void ownKickClosesTheChannel();
    void ownPartOfHomeChannelClosesIt();
    void invitation();
    void helpAndGameChannels();
};

namespace {

const QString kJoinAna = QStringLiteral(":ana!u@h.example JOIN #c");

// The session's own JOIN opens #c and the NAMES reply fills it in the order me, op, ana, with op
// holding "@". The lines are cleared last, or the system line of the own join would show up in
// each test's texts(). The pointer returned is the one passed in; the caller keeps the session.
ChannelTestSession *joined(ChannelTestSession *t)
{
    t->feed(QStringLiteral(":me!me@self JOIN #c"));
    t->feed(QStringLiteral(":irc.test 353 me = #c :me @op ana"));
    t->feed(QStringLiteral(":irc.test 366 me #c :End of /NAMES list."));
    t->lines.clear();
    return t;
}

} // namespace

void TestIrcChannels::membershipLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");   // "nick|text" of the system line
    QTest::addColumn<QStringList>("users");  // the user list after it
    QTest::addColumn<bool>("withId");

    // The stored names have no role symbol: "@op" in the NAMES reply is listed as "op". The order
    // is that of the reply, and the comparison below depends on it.
    const QStringList before{QStringLiteral("me"), QStringLiteral("op"), QStringLiteral("ana")};
    // The host in the prefix has colons of its own, which must not be taken for the start of the
    // last parameter.
    QTest::newRow("join") << QStringLiteral(":beto!b@2001:db8::5 JOIN #c")
                          << QStringLiteral("beto|→ se unió al canal") << (before + QStringList{QStringLiteral("beto")})
                          << true;
    // The channel comes as "#C" and the line carries an account and a real name. It must still
    // land in "#c" and read like a plain join.
    QTest::newRow("extended join") << QStringLiteral(":beto!b@h JOIN #C beto_acct :Beto Real")
                                   << QStringLiteral("beto|→ se unió al canal")
                                   << (before + QStringList{QStringLiteral("beto")}) << true;
    // A source with dots and no user or host part looks like a server. The line is shown, but the
    // name stays out of the user list.
    QTest::newRow("server-looking join adds no user")
        << QStringLiteral(":srv.example.org JOIN #c") << QStringLiteral("srv.example.org|→ se unió al canal") << before
        << true;
    // The reason for leaving is not part of the text, whatever it holds.
    QTest::newRow("part") << QStringLiteral(":ana!u@h PART #c :me voy: adiós") << QStringLiteral("ana|← dejó el canal")
                          << QStringList{QStringLiteral("me"), QStringLiteral("op")} << true;
    // "ANA" removes the user listed as "ana", while the text keeps the spelling of the line. Only
    // the colon that opens the reason is dropped; the one after "fuera" and the one in "10:30"
    // stay.
    QTest::newRow("kick with reason keeps its colons")
        << QStringLiteral(":op!o@h KICK #c ANA :fuera: 10:30") << QStringLiteral("op|⊘ expulsó a ANA — fuera: 10:30")
        << QStringList{QStringLiteral("me"), QStringLiteral("op")} << true;
    QTest::newRow("kick without reason") << QStringLiteral(":op!o@h KICK #c ana")
                                         << QStringLiteral("op|⊘ expulsó a ana")
                                         << QStringList{QStringLiteral("me"), QStringLiteral("op")} << true;
    // The only row whose system line has no message id.
    QTest::newRow("quit") << QStringLiteral(":ana!u@h QUIT :Ping timeout")
                          << QStringLiteral("ana|✕ salió del canal (desconectado)")
                          << QStringList{QStringLiteral("me"), QStringLiteral("op")} << false;
    // The system line is signed with the old nick, and only the list shows the new one.
    QTest::newRow("nick") << QStringLiteral(":ana!u@h NICK :anita") << QStringLiteral("ana|ahora es anita")
                          << QStringList{QStringLiteral("me"), QStringLiteral("op"), QStringLiteral("anita")} << true;
}

void TestIrcChannels::membershipLines()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QFETCH(QStringList, users);
    QFETCH(bool, withId);
    ChannelTestSession t;
    joined(&t);
    QSignalSpy changed(&t.s(), &IRCService::usersChanged);
    t.feed(line);
    // Comparing the whole list also proves that the line produced exactly one text and no
    // duplicate.
    QCOMPARE(t.texts(), QStringList{expected});
    QVERIFY(t.lines.first().isSystem);
    QCOMPARE(t.lines.first().channel, QStringLiteral("#c"));
    QCOMPARE(t.lines.first().messageId.has_value(), withId);
    QVERIFY(t.channel(QStringLiteral("#c")));
    QCOMPARE(t.channel(QStringLiteral("#c"))->users, users);
    // Only asks that the change was announced, not how many times.
    QVERIFY(!changed.isEmpty());
}

void TestIrcChannels::ownJoinConfirmsAndSelects()
{
    ChannelTestSession t;
    t.s().joinChannel(QStringLiteral("#Sala"));
    // The channel was asked for as "#Sala" but is held in lower case, which is how the server's
    // "#sala" finds it in the next step.
    QVERIFY(t.s().pendingJoins().contains(QStringLiteral("#sala")));
    // Here the channel name comes as the last parameter, with a colon in front; it must be read
    // like a plain one.
    t.feed(QStringLiteral(":me!me@self JOIN :#sala"));
    QVERIFY(t.s().joinedChannels().contains(QStringLiteral("#sala")));
    QVERIFY(!t.s().pendingJoins().contains(QStringLiteral("#sala")));
    QCOMPARE(t.s().currentChannel(), QStringLiteral("#sala"));
    // isJoined also accepts a name without its "#" and in another case.
    QVERIFY(t.s().isJoined(QStringLiteral("Sala")));
    QCOMPARE(t.texts(), QStringList{QStringLiteral("me|→ se unió al canal")});
    QCOMPARE(t.channel(QStringLiteral("#sala"))->users, QStringList{QStringLiteral("me")});
    // A JOIN line with no channel name only logs.
    t.feed(QStringLiteral(":x!x@x JOIN"));
    QCOMPARE(t.lines.size(), 1);
}

void TestIrcChannels::quitLeavesEveryChannelAndTellsOnce()
{
    ChannelTestSession t;
    // Ana is in #a and #b with voice, while #z has "otro" in her place, so that one channel should
    // not notice her leaving.
    for (const QString &c : {QStringLiteral("#a"), QStringLiteral("#b"), QStringLiteral("#z")}) {
        t.feed(QStringLiteral(":me!me@self JOIN ") + c);
        t.feed(QStringLiteral(":irc.test 353 me = %1 :me %2").arg(c, c == u"#z" ? QStringLiteral("otro") : QStringLiteral("+Ana")));
    }
    t.lines.clear();
    QSignalSpy gone(&t.s(), &IRCService::userGone);
    QSignalSpy changed(&t.s(), &IRCService::usersChanged);
    t.feed(QStringLiteral(":ana!u@h QUIT :bye"));
    // One line for each channel she was in, that is 2 for #a and #b, but a single userGone for the
    // whole QUIT. The nick is passed on as the QUIT line wrote it.
    QCOMPARE(t.lines.size(), 2);
    QCOMPARE(gone.size(), 1);
    QCOMPARE(gone.first().first().toString(), QStringLiteral("ana"));
    QCOMPARE(changed.size(), 2);
    QVERIFY(!t.channel(QStringLiteral("#a"))->hasUser(u"ana"));
    // The role has to go with the user. Left behind, it would still be there for the next person
    // who came in with that nick.
    QVERIFY(!t.channel(QStringLiteral("#a"))->prefixOf(u"Ana"));
    // Still "me" and "otro": #z is untouched.
    QCOMPARE(t.channel(QStringLiteral("#z"))->users.size(), 2);
}

void TestIrcChannels::ownNickChangeMovesEntries()
{
    ChannelTestSession t;
    t.feed(QStringLiteral(":me!me@self JOIN #c"));
    // The own entry gets a role and a host here, so that the nick change has something to carry
    // over.
    t.feed(QStringLiteral(":irc.test 353 me = #c :@me!me@self.host ana"));
    t.lines.clear();
    QSignalSpy nick(&t.s(), &IRCService::nickChanged);
    t.feed(QStringLiteral(":me!me@self NICK yo"));
    QCOMPARE(t.s().currentNick(), QStringLiteral("yo"));
    QCOMPARE(t.s().lastNick(), QStringLiteral("yo"));
    QCOMPARE(nick.size(), 1);
    // Unlike another user's change of nick, the session's own writes no system line.
    QVERIFY(t.lines.isEmpty());
    const IrcChannel *c = t.channel(QStringLiteral("#c"));
    // The renamed user goes to the end of the list: me, ana becomes ana, yo.
    QCOMPARE(c->users, (QStringList{QStringLiteral("ana"), QStringLiteral("yo")}));
    // Role and host are kept by nick, so both must move from "me" to "yo"; otherwise the session
    // would lose its operator status in its own view.
    QCOMPARE(c->prefixOf(u"yo"), std::optional<QString>(QStringLiteral("@")));
    QCOMPARE(c->hosts.value(QStringLiteral("yo")), QStringLiteral("self.host"));
    // The question is answered with the new nick, so it fails if either the list or the session
    // still holds the old one.
    QVERIFY(t.s().isOwnNickInChannel(QStringLiteral("#c")));
}

void TestIrcChannels::namesEntries_data()
{
    QTest::addColumn<QStringList>("isupport");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("prefix");   // "" for none
    QTest::addColumn<QString>("host");     // "" for none
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("users");        // size of the list after the reply

    const QStringList none;
    // Both symbols are kept, and the role is that of the highest one, "@".
    QTest::newRow("multi-prefix") << none << QStringLiteral(":irc.test 353 me = #c :@+ana bob")
                                  << QStringLiteral("ana") << QStringLiteral("@+") << QString()
                                  << QStringLiteral("operator") << 2;
    // The reply has "+%" but "%+" is stored: symbols are put in rank order, so the order in which
    // the server writes them does not matter.
    QTest::newRow("multi-prefix written lowest first") << none << QStringLiteral(":irc.test 353 me = #c :+%ana")
                                                       << QStringLiteral("ana") << QStringLiteral("%+") << QString()
                                                       << QStringLiteral("halfop") << 1;
    QTest::newRow("userhost-in-names") << none << QStringLiteral(":irc.test 353 me = #c :~ana!anu@ana.host.example")
                                       << QStringLiteral("ana") << QStringLiteral("~")
                                       << QStringLiteral("ana.host.example") << QStringLiteral("owner") << 1;
    // The "@" in front is a role and the later one separates user from host. All after the second
    // belongs to the host, colons included.
    QTest::newRow("IPv6 host") << none << QStringLiteral(":irc.test 353 me = #c :@ana!anu@2001:db8::1 +bob!b@::1")
                               << QStringLiteral("ana") << QStringLiteral("@") << QStringLiteral("2001:db8::1")
                               << QStringLiteral("operator") << 2;
    // The entry looked at is the second one, to show that the colons of the first host do not
    // disturb the split between entries.
    QTest::newRow("IPv6 host last entry") << none
                                          << QStringLiteral(":irc.test 353 me = #c :ana!a@fe80::1 +bob!b@2001:db8:0:1::2")
                                          << QStringLiteral("bob") << QStringLiteral("+")
                                          << QStringLiteral("2001:db8:0:1::2") << QStringLiteral("voice") << 2;
    // Without the sign for the channel type, the channel name stands one parameter earlier and has
    // to be found there.
    QTest::newRow("no type sign") << none << QStringLiteral(":irc.test 353 me #c :&ana") << QStringLiteral("ana")
                                  << QStringLiteral("&") << QString() << QStringLiteral("admin") << 1;
    // "#chan", "9lives" and "ñu" are not valid nicks, and the double space yields an empty entry.
    // Only ana remains, hence 1.
    QTest::newRow("invalid names skipped") << none << QStringLiteral(":irc.test 353 me = #c :#chan 9lives ana  ñu")
                                           << QStringLiteral("ana") << QString() << QString() << QString() << 1;
    // This server announces only "@" and "+" as symbols. "~bob" therefore keeps its "~", is no
    // valid nick and is left out: 1 user.
    QTest::newRow("server symbols") << QStringList{QStringLiteral("PREFIX=(ov)@+")}
                                    << QStringLiteral(":irc.test 353 me = #c :@ana ~bob") << QStringLiteral("ana")
                                    << QStringLiteral("@") << QString() << QStringLiteral("operator") << 1;
    // The role follows the mode letter that the symbol is paired with, not the symbol itself: "*"
    // stands for q, so ana is owner, and "!" is a symbol here, so bob counts as the second user.
    QTest::newRow("other symbols for the same roles") << QStringList{QStringLiteral("PREFIX=(qov)*!+")}
                                                      << QStringLiteral(":irc.test 353 me = #c :*ana !bob")
                                                      << QStringLiteral("ana") << QStringLiteral("*") << QString()
                                                      << QStringLiteral("owner") << 2;
}

void TestIrcChannels::namesEntries()
{
    QFETCH(QStringList, isupport);
    QFETCH(QString, line);
    QFETCH(QString, nick);
    QFETCH(QString, prefix);
    QFETCH(QString, host);
    QFETCH(QString, role);
    QFETCH(int, users);
    ChannelTestSession t(isupport);
    QSignalSpy changed(&t.s(), &IRCService::usersChanged);
    t.feed(line);
    const IrcChannel *c = t.channel(QStringLiteral("#c"));
    // No JOIN came before, so the NAMES reply alone has created the record.
    QVERIFY(c);
    // One signal for the whole reply, however many names it holds.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(c->users.size(), users);
    QVERIFY(c->hasUser(nick));
    QCOMPARE(c->prefixOf(nick).value_or(QString()), prefix);
    QCOMPARE(c->hosts.value(nick), host);
    QCOMPARE(ircRoleName(c->roleOf(nick)), role);
}

void TestIrcChannels::namesReplyForOwnNickIgnored()
{
    ChannelTestSession t;
    t.feed(QStringLiteral(":irc.test 353 me = me :ana"));
    // A reply that names the own nick where the channel should be must not open a conversation
    // under that nick.
    QVERIFY(t.s().channels().isEmpty());
    // "#me" is a channel like any other, whatever the own nick.
    t.feed(QStringLiteral(":irc.test 353 me = #ME :ana"));
    QVERIFY(t.channel(QStringLiteral("#me")));
    QCOMPARE(t.channel(QStringLiteral("#me"))->users, QStringList{QStringLiteral("ana")});
    // A second reply for known users only updates the roles it shows.
    t.feed(QStringLiteral(":irc.test 353 me = #c :ana @bob"));
    t.feed(QStringLiteral(":irc.test 353 me = #c :+ANA bob carla"));
    const IrcChannel *c = t.channel(QStringLiteral("#c"));
    // "+ANA" is matched with the known "ana", whose spelling stays; only carla is new and goes to
    // the end.
    QCOMPARE(c->users, (QStringList{QStringLiteral("ana"), QStringLiteral("bob"), QStringLiteral("carla")}));
    QCOMPARE(c->prefixOf(u"ana"), std::optional<QString>(QStringLiteral("+")));
    // bob came without a symbol the second time, and that does not take his "@" away: a NAMES
    // reply can give a role here but not remove one.
    QCOMPARE(c->prefixOf(u"bob"), std::optional<QString>(QStringLiteral("@")));
}

void TestIrcChannels::modes_data()
{
    QTest::addColumn<QStringList>("isupport");
    QTest::addColumn<QStringList>("modeLines");   // MODE #c <these>
    QTest::addColumn<QString>("anaRole");
    QTest::addColumn<QString>("key");             // "-" for none
    QTest::addColumn<int>("limit");               // -1 for none
    QTest::addColumn<QString>("flags");           // sorted mode letters

    const QStringList none;
    // Hands back the reference, so the values can be streamed straight into the new row.
    auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
    row("op") << none << QStringList{QStringLiteral("+o ana")} << QStringLiteral("operator") << QStringLiteral("-") << -1
              << QString();
    // Roles add up: she holds both, and the highest is the one reported.
    row("voice on an operator keeps her operator") << none << QStringList{QStringLiteral("+o ana"), QStringLiteral("+v ana")}
                                                   << QStringLiteral("operator") << QStringLiteral("-") << -1 << QString();
    // Losing op must uncover the voice given earlier, which works only if each role is kept and
    // not just the highest.
    row("then losing op leaves voice") << none
                                       << QStringList{QStringLiteral("+o ana"), QStringLiteral("+v ana"),
                                                      QStringLiteral("-o ana")}
                                       << QStringLiteral("voice") << QStringLiteral("-") << -1 << QString();
    // The letters take arguments in turn: b uses the mask and o gets ana. If b did not take its
    // own, the mask would be made operator.
    row("ban mask then op in one change") << none << QStringList{QStringLiteral("+bo *!*@bad.host ana")}
                                          << QStringLiteral("operator") << QStringLiteral("-") << -1 << QString();
    row("halfop") << none << QStringList{QStringLiteral("+h :ana")} << QStringLiteral("halfop") << QStringLiteral("-")
                  << -1 << QString();
    row("owner") << none << QStringList{QStringLiteral("+q ana")} << QStringLiteral("owner") << QStringLiteral("-") << -1
                 << QString();
    row("admin") << none << QStringList{QStringLiteral("+a ana")} << QStringLiteral("admin") << QStringLiteral("-") << -1
                 << QString();
    // An operator mode for a nick who is not in the channel must not rub off on ana, whose role
    // stays empty.
    row("mode for an unknown nick") << none << QStringList{QStringLiteral("+o zed")} << QString() << QStringLiteral("-")
                                    << -1 << QString();
    row("key set") << none << QStringList{QStringLiteral("+k secreto")} << QString() << QStringLiteral("secreto") << -1
                   << QStringLiteral("k");
    // With a minus sign k still takes an argument, and both the key and its letter go.
    row("key cleared with its argument") << none << QStringList{QStringLiteral("+k secreto"), QStringLiteral("-k secreto")}
                                         << QString() << QStringLiteral("-") << -1 << QString();
    row("limit") << none << QStringList{QStringLiteral("+l 25")} << QString() << QStringLiteral("-") << 25
                 << QStringLiteral("l");
    // An argument that is no number wipes the earlier 25 but keeps the letter: the channel has a
    // limit, its size is just not known.
    row("limit not a number") << none << QStringList{QStringLiteral("+l 25"), QStringLiteral("+l mucho")} << QString()
                              << QStringLiteral("-") << -1 << QStringLiteral("l");
    // With a minus sign l takes no argument, so ana is left for the o that follows.
    row("limit removed takes no argument") << none
                                           << QStringList{QStringLiteral("+l 25"), QStringLiteral("-l+o ana")}
                                           << QStringLiteral("operator") << QStringLiteral("-") << -1 << QString();
    // Read from left to right: n and t take nothing, k takes "clave", -s takes nothing, l takes 10
    // and v takes ana. The sign changes twice on the way without upsetting the order of the
    // arguments.
    row("flags and arguments mixed") << none << QStringList{QStringLiteral("+ntk-s+lv clave 10 ana")}
                                     << QStringLiteral("voice") << QStringLiteral("clave") << 10
                                     << QStringLiteral("klnt");
    // The server's own classes decide which letters take arguments: w gets "pass", X gets "mask"
    // and o gets ana. X belongs to the list modes, so it is not kept as a flag, and the argument
    // of w is not taken for the channel key.
    row("CHANMODES from the server") << QStringList{QStringLiteral("CHANMODES=beIX,kw,lF,imnpst")}
                                     << QStringList{QStringLiteral("+wXo pass mask ana")} << QStringLiteral("operator")
                                     << QStringLiteral("-") << -1 << QStringLiteral("w");
    // With no halfop announced, h is a plain flag without an argument. It ends up among the
    // letters and ana goes to v.
    row("server without halfops") << QStringList{QStringLiteral("PREFIX=(ov)@+")}
                                  << QStringList{QStringLiteral("+hv ana")} << QStringLiteral("voice")
                                  << QStringLiteral("-") << -1 << QStringLiteral("h");
}

void TestIrcChannels::modes()
{
    QFETCH(QStringList, isupport);
    QFETCH(QStringList, modeLines);
    QFETCH(QString, anaRole);
    QFETCH(QString, key);
    QFETCH(int, limit);
    QFETCH(QString, flags);
    ChannelTestSession t(isupport);
    joined(&t);
    for (const QString &m : modeLines)
        t.feed(QStringLiteral(":op!o@h MODE #c ") + m);
    const IrcChannel *c = t.channel(QStringLiteral("#c"));
    QCOMPARE(ircRoleName(c->roleOf(u"ana")), anaRole);
    // The table holds plain values, so "-" and -1 stand in for a missing key and a missing limit.
    QCOMPARE(c->key.value_or(QStringLiteral("-")), key);
    QCOMPARE(c->userLimit.value_or(-1), limit);
    QStringList letters(c->modes.cbegin(), c->modes.cend());
    letters.sort();
    QCOMPARE(letters.join(QString()), flags);
}

void TestIrcChannels::channelModeReplyResets()
{
    ChannelTestSession t;
    joined(&t);
    // Leaves modes, a key and a limit behind that the reply below has to replace.
    t.feed(QStringLiteral(":op!o@h MODE #c +ikl viejo 5"));
    QSignalSpy changed(&t.s(), &IRCService::usersChanged);
    t.feed(QStringLiteral(":irc.test 324 me #c +ntl :30"));
    const IrcChannel *c = t.channel(QStringLiteral("#c"));
    QStringList letters(c->modes.cbegin(), c->modes.cend());
    letters.sort();
    // The 324 reply is the full state, not a change: i and k disappear because it does not mention
    // them, and the key goes with k.
    QCOMPARE(letters, (QStringList{QStringLiteral("l"), QStringLiteral("n"), QStringLiteral("t")}));
    QCOMPARE(c->key, std::nullopt);
    // The limit changes from 5 to 30, although the number comes as the last parameter with a
    // colon.
    QCOMPARE(c->userLimit, std::optional<int>(30));
    QCOMPARE(changed.size(), 1);
    // An unknown channel changes nothing.
    t.feed(QStringLiteral(":irc.test 324 me #otro +s"));
    QVERIFY(!t.channel(QStringLiteral("#otro")));
}

void TestIrcChannels::banEntries()
{
    ChannelTestSession t;
    joined(&t);
    // The setter and the time are optional in a ban entry; the three lines go from complete to
    // incomplete to a time of zero.
    t.feed(QStringLiteral(":irc.test 367 me #c *!*@a.example op!o@h 1700000000"));
    t.feed(QStringLiteral(":irc.test 367 me #c *!*@b.example"));
    t.feed(QStringLiteral(":irc.test 367 me #c *!*@c.example op 0"));
    t.feed(QStringLiteral(":irc.test 368 me #c :End of channel ban list"));
    // This refers to the list inside the session's record, so no further line is fed while it is
    // in use.
    const QList<BanEntry> &bans = t.channel(QStringLiteral("#c"))->banList;
    QCOMPARE(bans.size(), 3);
    QCOMPARE(bans[0].setBy, QStringLiteral("op!o@h"));
    QCOMPARE(bans[0].setAt->toSecsSinceEpoch(), 1700000000);
    QCOMPARE(bans[1].setBy, QString());
    // A missing time stays missing instead of turning into the start of the epoch; the entry with
    // "0" below is treated the same way.
    QCOMPARE(bans[1].setAt, std::nullopt);
    QCOMPARE(bans[2].setAt, std::nullopt);
}

void TestIrcChannels::topics()
{
    ChannelTestSession t;
    QSignalSpy topic(&t.s(), &IRCService::topicChanged);
    // 332 creates the record; formatting codes go, colons stay.
    t.feed(QStringLiteral(":irc.test 332 me #Nuevo :\x02Hola\x02 \x03""4,1rojo\x03: 12:00 "));
    // The bold marks and the colour code go, the latter with its numbers "4,1", and so does the
    // space at the end. The name "#Nuevo" is kept in lower case.
    QCOMPARE(t.channel(QStringLiteral("#nuevo"))->topic, std::optional<QString>(QStringLiteral("Hola rojo: 12:00")));
    t.feed(QStringLiteral(":irc.test 332 me #vacio"));
    // A 332 without text gives an empty topic, which is not the same as no topic: the field is
    // set.
    QCOMPARE(t.channel(QStringLiteral("#vacio"))->topic, std::optional<QString>(QString()));
    QCOMPARE(topic.size(), 2);

    joined(&t);
    t.feed(QStringLiteral(":ana!u@h TOPIC #c :Tema: \x1Fnuevo"));
    QCOMPARE(t.channel(QStringLiteral("#c"))->topic, std::optional<QString>(QStringLiteral("Tema: nuevo")));
    // The system line shows the topic after clean-up, so the underline code is missing here too.
    QCOMPARE(t.texts(), QStringList{QStringLiteral("ana|Topic: Tema: nuevo")});
    // Stray control characters go as they do from message text.
    t.feed(QStringLiteral(":ana!u@h TOPIC #c :\x07""Aviso\x01 de hoy"));
    QCOMPARE(t.channel(QStringLiteral("#c"))->topic, std::optional<QString>(QStringLiteral("Aviso de hoy")));
    t.feed(QStringLiteral(":ana!u@h TOPIC #c :"));
    // An empty TOPIC clears the text but leaves the field set: the topic is known to be empty.
    QCOMPARE(t.channel(QStringLiteral("#c"))->topic, std::optional<QString>(QString()));
    // TOPIC about a channel we are not in changes nothing.
    t.feed(QStringLiteral(":ana!u@h TOPIC #fuera :x"));
    QVERIFY(!t.channel(QStringLiteral("#fuera")));
}

void TestIrcChannels::refusals_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("numeric");

    // The reason comes from the client's own texts, chosen by the numeric, since the server gave
    // none.
    QTest::newRow("banned, no reason") << QStringLiteral(":irc.test 474 me #sala") << QStringLiteral("Baneado del canal")
                                       << 474;
    // An empty reason must act like a missing one and not produce a blank message.
    QTest::newRow("banned, empty reason") << QStringLiteral(":irc.test 474 me #sala :")
                                          << QStringLiteral("Baneado del canal") << 474;
    // 471, 476 and 405 share the general text; the numeric passed along still tells them apart.
    QTest::newRow("full") << QStringLiteral(":irc.test 471 me #sala") << QStringLiteral("No puedes entrar al canal") << 471;
    QTest::newRow("invite only") << QStringLiteral(":irc.test 473 me #sala") << QStringLiteral("Canal solo por invitación")
                                 << 473;
    QTest::newRow("bad key") << QStringLiteral(":irc.test 475 me #sala") << QStringLiteral("Clave de canal incorrecta")
                             << 475;
    QTest::newRow("registered only") << QStringLiteral(":irc.test 477 me #sala")
                                     << QStringLiteral("Nick registrado requerido") << 477;
    QTest::newRow("bad mask") << QStringLiteral(":irc.test 476 me #sala") << QStringLiteral("No puedes entrar al canal")
                              << 476;
    QTest::newRow("too many channels") << QStringLiteral(":irc.test 405 me #sala :You have joined too many: 20")
                                       << QStringLiteral("No puedes entrar al canal") << 405;
    QTest::newRow("server reason stays in the log") << QStringLiteral(":irc.test 474 me #sala :Cannot join channel (+b)")
                                                    << QStringLiteral("Baneado del canal") << 474;
    // 404 is about sending, but for a channel that is not joined it is treated as a refused join,
    // with a text of its own. The joined case is tested further down and ends differently.
    QTest::newRow("cannot send while not joined") << QStringLiteral(":irc.test 404 me #sala :")
                                                  << QStringLiteral("No puedes acceder a este canal") << 404;
}

void TestIrcChannels::refusals()
{
    QFETCH(QString, line);
    QFETCH(QString, reason);
    QFETCH(int, numeric);
    ChannelTestSession t;
    t.s().joinChannel(QStringLiteral("#sala"));
    // The record exists as soon as the join is asked for, before any answer. The refusal therefore
    // has to take back the record, the pending join and the re-join entry alike.
    QVERIFY(t.channel(QStringLiteral("#sala")));
    QSignalSpy refused(&t.s(), &IRCService::joinRefused);
    t.feed(line);
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().at(0).toString(), QStringLiteral("#sala"));
    QCOMPARE(refused.first().at(1).toString(), reason);
    QCOMPARE(refused.first().at(2).toInt(), numeric);
    QVERIFY(!t.channel(QStringLiteral("#sala")));
    QVERIFY(!t.s().pendingJoins().contains(QStringLiteral("#sala")));
    QVERIFY(!t.s().rememberedChannels().contains(QStringLiteral("#sala")));
    // Refused joins are not confirmed 8 s later.
    t.run(9000);
    // By now the 8 s are over. A timer still running for the refused join would have marked the
    // channel as joined.
    QVERIFY(!t.s().joinedChannels().contains(QStringLiteral("#sala")));
    // A refusal addressed to another nick is not ours.
    t.s().joinChannel(QStringLiteral("#sala"));
    t.feed(QStringLiteral(":irc.test 474 otro #sala"));
    // The count stays at 1 although #sala is pending again: the nick in the reply is compared with
    // the session's own.
    QCOMPARE(refused.size(), 1);
    // The general text for 404 differs from the one the signal carried in the row above, which is
    // worded for that case.
    QCOMPARE(joinRefusalText(404), QStringLiteral("No puedes acceder al canal"));
}

void TestIrcChannels::cannotSendWhenJoinedDropsPending()
{
    ChannelTestSession t;
    joined(&t);
    ChatMessage pending;
    pending.nick = QStringLiteral("me");
    pending.channel = QStringLiteral("#c");
    pending.message = QStringLiteral("hola");
    pending.isPending = true;
    pending.pendingId = QStringLiteral("p1");
    // Works on a copy that is stored back, which puts an unconfirmed message in the channel
    // without sending anything.
    IrcChannel record = *t.s().channel(QStringLiteral("#c"));
    record.addMessage(pending);
    t.s().channelRegistry().store(record);
    QSignalSpy removed(&t.s(), &IRCService::messageRemoved);
    QSignalSpy refused(&t.s(), &IRCService::joinRefused);
    t.feed(QStringLiteral(":irc.test 404 me #c :Cannot send to channel"));
    // Because #c is joined, 404 now means that the message was turned down, not the channel: the
    // pending line goes, named by its pending id, and the channel stays open.
    QCOMPARE(refused.size(), 0);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(1).toString(), QStringLiteral("p1"));
    QVERIFY(t.channel(QStringLiteral("#c")));
}

void TestIrcChannels::ownKickClosesTheChannel()
{
    // Collects the log, which is searched further down for the error of the listener.
    TestEnv env;
    ChannelTestSession t;
    t.s().joinChannel(QStringLiteral("#a"));
    t.feed(QStringLiteral(":me!me@self JOIN #a"));
    QCOMPARE(t.s().currentChannel(), QStringLiteral("#a"));
    QVERIFY(t.s().rememberedChannels().contains(QStringLiteral("#a")));
    QSignalSpy kicked(&t.s(), &IRCService::kicked);
    // The throwing listener is added between two spies. The second one only gets its signal if the
    // session catches the exception and goes on with the rest.
    t.s().addListener(&IRCService::kicked, &t.s(),
                      [](const QString &, const QString &) { throw std::runtime_error("listener roto"); });
    QSignalSpy kickedAfter(&t.s(), &IRCService::kicked);
    // The kicked nick is written "ME" and must still be recognised as the session's own.
    t.feed(QStringLiteral(":op!o@h KICK #a ME :portate bien"));
    QCOMPARE(kicked.size(), 1);
    QCOMPARE(kicked.first().at(0).toString(), QStringLiteral("#a"));
    QCOMPARE(kicked.first().at(1).toString(), QStringLiteral("portate bien"));
    QCOMPARE(kickedAfter.size(), 1);
    // The broken listener is named by its event list.
    QCOMPARE(env.countLog(QStringLiteral("[IRCService] Error en listener de KICK: listener roto")), 1);
    // The kicked channel was the current one, so the selection is emptied too and does not point
    // at a record that is gone.
    QVERIFY(t.s().currentChannel().isEmpty());
    QVERIFY(!t.channel(QStringLiteral("#a")));
    QVERIFY(!t.s().joinedChannels().contains(QStringLiteral("#a")));
    QVERIFY(!t.s().rememberedChannels().contains(QStringLiteral("#a")));
}

void TestIrcChannels::ownPartOfHomeChannelClosesIt()
{
    ChannelTestSession t({}, QStringLiteral("me"), false);
    t.feed(QStringLiteral(":me!me@self JOIN #Parlavox"));
    t.feed(QStringLiteral(":me!me@self JOIN #otro"));
    t.feed(QStringLiteral(":me!me@self PART #otro"));
    // Leaving an ordinary channel removes it but leaves no closed mark.
    QVERIFY(t.s().closedChannels().isEmpty());
    QVERIFY(!t.channel(QStringLiteral("#otro")));
    t.feed(QStringLiteral(":me!me@self PART #parlavox :adiós"));
    // Leaving the home channel does leave the mark. The line says "#parlavox" while the join said
    // "#Parlavox", so the match ignores case.
    QVERIFY(t.s().closedChannels().contains(QStringLiteral("#parlavox")));
    QVERIFY(!t.channel(QStringLiteral("#parlavox")));
    QVERIFY(!t.s().isJoined(QStringLiteral("#parlavox")));
}

void TestIrcChannels::invitation()
{
    ChannelTestSession t;
    QSignalSpy invited(&t.s(), &IRCService::inviteReceived);
    t.feed(QStringLiteral(":ana!u@h INVITE me :#Secreta"));
    t.feed(QStringLiteral(":ana!u@h INVITE me :"));
    // The second INVITE has an empty channel name and is dropped without a signal.
    QCOMPARE(invited.size(), 1);
    QCOMPARE(invited.first().at(0).toString(), QStringLiteral("ana"));
    QCOMPARE(invited.first().at(1).toString(), QStringLiteral("#secreta"));
}

void TestIrcChannels::helpAndGameChannels()
{
    ChannelTestSession t;
    // The handlers are looked up from the session itself, so the spies watch the same objects that
    // its lines reach.
    QSignalSpy help(&HelpChannelHandler::of(t.s()), &HelpChannelHandler::helpChannelJoined);
    QSignalSpy game(&WerewolfChannelHandler::of(t.s()), &WerewolfChannelHandler::werewolfChannelJoined);
    t.feed(QStringLiteral(":me!me@self JOIN #Ayuda"));
    t.feed(QStringLiteral(":me!me@self JOIN #werewolf"));
    // Another user's join must not set off either handler; the counts below stay at one each.
    t.feed(QStringLiteral(":ana!a@h JOIN #cau"));
    QCOMPARE(help.size(), 0);
    // 499 ms and then one more pin the delay to exactly 500 ms after the join.
    t.run(499);
    QCOMPARE(help.size(), 0);
    t.run(1);
    QCOMPARE(help.size(), 1);
    QCOMPARE(help.first().first().toString(), QStringLiteral("#ayuda"));
    // The join of #werewolf is announced within the same 500 ms, and the help channel's join is
    // not counted here.
    QCOMPARE(game.size(), 1);
}

QTEST_GUILESS_MAIN(TestIrcChannels)
#include "test_irc_channels.moc"

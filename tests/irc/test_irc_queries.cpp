// Information replies: WHOIS into the WHOIS cache, WHO and LIST rows, and the
// operator information requests.

#include "ChannelTestSession.h"

#include <QSignalSpy>
#include <QTest>

// Each test builds its own session, feeds it raw server lines and checks the signals, the caches
// and the channel state that result. The session's own nick is "me", which is why it is the first
// parameter of the numerics.
class TestIrcQueries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whois_data();
    void whois();
    void whoisUpdatesChannelHosts();
    void ownOperatorFlag();
    void awayReplyUpdatesTheCacheAtOnce();
    void noSuchNickAfterPrivateMessage_data();
    void noSuchNickAfterPrivateMessage();
    void whoRows();
    void whoReplyOverSeveralChannels();
    void whoxRows();
    void channelList();
    void operatorLines_data();
    void operatorLines();
    void operatorIgnoresUsersAndClosedRequests();
    void operatorTimeout();
};

namespace {

// Takes the record from the latest emission. The spy must hold at least one, since last() on an
// empty list is not allowed; whois() checks that first.
IrcUserInfo lastWhois(const QSignalSpy &spy)
{
    return spy.last().first().value<IrcUserInfo>();
}

} // namespace

// Each row holds the server lines, the name of the group of fields to look at, and those fields
// joined into one text. The group names are the ones whois() tests for, so a new one needs a
// branch there too.
void TestIrcQueries::whois_data()
{
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");

    // Closes every row: the record is checked through the signal that follows the end of the
    // reply.
    const QString end = QStringLiteral(":irc.test 318 me Ana :End of /WHOIS list.");
    // The text after the star is the real name. Its own colon, in "Ana López: la de siempre", must
    // not split it again.
    QTest::newRow("realname after the star, colons kept")
        << QStringList{QStringLiteral(":irc.test 311 me Ana anu host.example * :Ana López: la de siempre"), end}
        << QStringLiteral("user/host/real") << QStringLiteral("anu/host.example/Ana López: la de siempre");
    // The server part is filled without a 311 before it. User and real name stay unset and print
    // as nothing, hence the two closing slashes.
    QTest::newRow("server without 311") << QStringList{QStringLiteral(":irc.test 312 me Ana irc.test :Servidor de pruebas"), end}
                                        << QStringLiteral("server") << QStringLiteral("irc.test/Servidor de pruebas//");
    // Four unset fields joined by three slashes give "///". The record still exists and still
    // carries the nick.
    QTest::newRow("end alone gives an empty record") << QStringList{end} << QStringLiteral("server")
                                                     << QStringLiteral("///");
    QTest::newRow("operator text") << QStringList{QStringLiteral(":irc.test 313 me Ana :is a Network Administrator"), end}
                                   << QStringLiteral("operator") << QStringLiteral("1:is a Network Administrator");
    // An empty text is replaced by the default "Operador IRC", and the flag is set all the same.
    QTest::newRow("operator without text") << QStringList{QStringLiteral(":irc.test 313 me Ana :"), end}
                                           << QStringLiteral("operator") << QStringLiteral("1:Operador IRC");
    // Idle time is in seconds and sign-on in seconds since the epoch, so both come back as the
    // numbers sent.
    QTest::newRow("idle and sign-on") << QStringList{QStringLiteral(":irc.test 317 me Ana 42 1700000000 :seconds idle"), end}
                                      << QStringLiteral("idle") << QStringLiteral("42/1700000000");
    // Text that is not a number leaves both values unset, shown as "-". A 0 here would wrongly
    // read as "active just now".
    QTest::newRow("idle not a number") << QStringList{QStringLiteral(":irc.test 317 me Ana mucho nunca :x"), end}
                                       << QStringLiteral("idle") << QStringLiteral("-/-");
    // The double space after @#a must not produce an empty entry, so three names come out and not
    // four.
    QTest::newRow("channels keep their signs") << QStringList{QStringLiteral(":irc.test 319 me Ana :@#a  +#b #c"), end}
                                               << QStringLiteral("channels") << QStringLiteral("@#a,+#b,#c");
    QTest::newRow("secure connection") << QStringList{QStringLiteral(":irc.test 671 me Ana :is using a secure connection"), end}
                                       << QStringLiteral("secure") << QStringLiteral("1");
    // The colon in 18:30 belongs to the message and must survive the parsing.
    QTest::newRow("away message with a time") << QStringList{QStringLiteral(":irc.test 301 me Ana :Vuelvo a las 18:30"), end}
                                              << QStringLiteral("away") << QStringLiteral("1:Vuelvo a las 18:30");
    // This 312 stops after the nick, so it is dropped and the record equals the one that the end
    // line gives alone.
    QTest::newRow("too few parameters ignored") << QStringList{QStringLiteral(":irc.test 312 me Ana"), end}
                                                << QStringLiteral("server") << QStringLiteral("///");
    // The 311 discards what the earlier 312 stored: irc.old and viejo are gone and only u and Ana
    // remain, giving "//u/Ana".
    QTest::newRow("a new 311 starts over")
        << QStringList{QStringLiteral(":irc.test 312 me Ana irc.old :viejo"),
                       QStringLiteral(":irc.test 311 me Ana u h * :Ana"), end}
        << QStringLiteral("server") << QStringLiteral("//u/Ana");
}

void TestIrcQueries::whois()
{
    QFETCH(QStringList, replies);
    QFETCH(QString, field);
    QFETCH(QString, value);
    // The spy keeps signal arguments as QVariant, so the type is registered before the spy is
    // made.
    qRegisterMetaType<IrcUserInfo>();
    ChannelTestSession t;
    QSignalSpy spy(&t.s(), &IRCService::whoisReceived);
    t.feedAll(replies);
    QVERIFY(!spy.isEmpty());
    const IrcUserInfo info = lastWhois(spy);
    QCOMPARE(info.nick, QStringLiteral("Ana"));
    // The cache is asked for ANA although the server wrote Ana: nicks match whatever their case,
    // and the cached record equals the one in the signal.
    QCOMPARE(t.s().whoisCached(QStringLiteral("ANA")), std::optional<IrcUserInfo>(info));
    // The end line must also take the record out of the ones still being filled.
    QVERIFY(t.s().whoisInProgress().isEmpty());
    QString got;
    // Turns the chosen fields into the text format of the data table. An unknown group name leaves
    // got empty, which fails the final comparison because no row expects an empty text.
    if (field == u"user/host/real")
        got = info.user.value_or(QString()) + u'/' + info.host.value_or(QString()) + u'/' + info.realName.value_or(QString());
    else if (field == u"server")
        got = info.server.value_or(QString()) + u'/' + info.serverInfo.value_or(QString()) + u'/'
              + info.user.value_or(QString()) + u'/' + info.realName.value_or(QString());
    else if (field == u"operator")
        got = QString::number(info.isOperator) + u':' + info.operatorText.value_or(QString());
    else if (field == u"idle")
        got = (info.idleSeconds ? QString::number(*info.idleSeconds) : QStringLiteral("-")) + u'/'
              + (info.signOn ? QString::number(info.signOn->toSecsSinceEpoch()) : QStringLiteral("-"));
    else if (field == u"channels")
        got = info.channels.join(u',');
    else if (field == u"secure")
        got = QString::number(info.isSecure);
    else if (field == u"away")
        got = QString::number(info.isAway) + u':' + info.awayMessage.value_or(QString());
    QCOMPARE(got, value);
}

void TestIrcQueries::whoisUpdatesChannelHosts()
{
    ChannelTestSession t;
    t.feed(QStringLiteral(":me!me@self JOIN #c"));
    // Puts ana in the channel's user list, so that the WHOIS reply below has a member to update.
    t.feed(QStringLiteral(":irc.test 353 me = #c :me ana"));
    // Created after the join and the names, so their own events are not counted.
    QSignalSpy changed(&t.s(), &IRCService::usersChanged);
    // The address has colons inside but does not start with one, so it is an ordinary parameter
    // and must arrive whole. The nick is in capitals to check the match with ana.
    t.feed(QStringLiteral(":irc.test 311 me ANA anu 2001:db8::9 * :Ana"));
    // Hosts are looked up by the lower-case nick. No 318 has been fed, so the 311 alone updates
    // the channel.
    QCOMPARE(t.channel(QStringLiteral("#c"))->hosts.value(QStringLiteral("ana")), QStringLiteral("2001:db8::9"));
    QCOMPARE(changed.size(), 1);
}

void TestIrcQueries::ownOperatorFlag()
{
    ChannelTestSession t;
    QVERIFY(!t.s().isIrcOperator());
    // The first parameter is the receiver and the second is the user described. This line is about
    // ana, so it must not make the session an operator.
    t.feed(QStringLiteral(":irc.test 313 me ana :is an IRC operator"));
    QVERIFY(!t.s().isIrcOperator());
    // ME is the session's own nick in another case, and it has to be recognised as such.
    t.feed(QStringLiteral(":irc.test 313 me ME :is an IRC operator"));
    QVERIFY(t.s().isIrcOperator());
}

void TestIrcQueries::awayReplyUpdatesTheCacheAtOnce()
{
    ChannelTestSession t;
    // A complete WHOIS first, so bob is in the cache before the away reply comes.
    t.feedAll({QStringLiteral(":irc.test 311 me bob b h * :Bob"), QStringLiteral(":irc.test 318 me bob :End")});
    // Made after that WHOIS, so the single emission expected below is the one from the 301.
    QSignalSpy spy(&t.s(), &IRCService::whoisReceived);
    // The answer to a private message sent to someone away.
    t.feed(QStringLiteral(":irc.test 301 me BOB :comiendo"));
    // Nobody asked for a WHOIS and no 318 follows, so the signal has to come with the 301 itself.
    QCOMPARE(spy.size(), 1);
    const IrcUserInfo cached = *t.s().whoisCached(QStringLiteral("bob"));
    QVERIFY(cached.isAway);
    QCOMPARE(cached.awayMessage, std::optional<QString>(QStringLiteral("comiendo")));
    // The away text is merged into the cached record: the real name from the earlier 311 must
    // still be there.
    QCOMPARE(cached.realName, std::optional<QString>(QStringLiteral("Bob")));
}

// agoMs is the time between the private message and the 401, with -1 for no message at all. The
// rows sit on both sides of the time limit, 10 s within it and 40 s past it, and do not pin down
// its exact value.
void TestIrcQueries::noSuchNickAfterPrivateMessage_data()
{
    QTest::addColumn<qint64>("agoMs");
    QTest::addColumn<bool>("posted");
    QTest::newRow("messaged 10 s ago") << qint64(10000) << true;
    QTest::newRow("messaged 40 s ago") << qint64(40000) << false;
    QTest::newRow("never messaged") << qint64(-1) << false;
}

void TestIrcQueries::noSuchNickAfterPrivateMessage()
{
    QFETCH(qint64, agoMs);
    QFETCH(bool, posted);
    ChannelTestSession t;
    if (agoMs >= 0)
        t.s().sendPrivateMessage(QStringLiteral("ana"), QStringLiteral("hola"));
    // Removes the line of the message just sent, so the count below covers what the 401 adds.
    t.lines.clear();
    // The -1 row has no time to wait for, so it is raised to 0 before it reaches the clock.
    t.run(qMax<qint64>(agoMs, 0));
    QSignalSpy gone(&t.s(), &IRCService::userGone);
    QSignalSpy whois(&t.s(), &IRCService::whoisReceived);
    t.feed(QStringLiteral(":irc.test 401 me Ana :No such nick/channel"));
    // The 401 ends the WHOIS for that nick in every row, whether or not a line is posted to the
    // conversation.
    QCOMPARE(whois.size(), 1);
    QVERIFY(t.s().whoisCached(QStringLiteral("ana")));
    if (posted) {
        QCOMPARE(t.lines.size(), 1);
        // The line goes to the conversation as it was opened, ana, while its text uses the
        // server's spelling, Ana.
        QCOMPARE(t.lines.first().channel, QStringLiteral("ana"));
        QCOMPARE(t.lines.first().message, QStringLiteral("El usuario Ana ya no está conectado"));
        QVERIFY(t.lines.first().isSystem);
        QCOMPARE(gone.size(), 1);
        // The record of the send is dropped once it has been answered.
        QVERIFY(!t.s().lastPrivateSendAt().contains(QStringLiteral("ana")));
    } else {
        QVERIFY(t.lines.isEmpty());
        QCOMPARE(gone.size(), 0);
    }
}

void TestIrcQueries::whoRows()
{
    ChannelTestSession t;
    // Roles and hosts are kept per joined channel, so the join has to come before the rows.
    t.feed(QStringLiteral(":me!me@self JOIN #c"));
    QSignalSpy rows(&t.s(), &IRCService::whoReceived);
    QSignalSpy changed(&t.s(), &IRCService::usersChanged);
    // The four rows cover a plain one, one with colons in the address and the name, one with no
    // real name and one cut short. The short one is dropped, so three are delivered.
    t.feedAll({QStringLiteral(":irc.test 352 me #c anu ana.host irc.test Ana H@+ :0 Ana López"),
               QStringLiteral(":irc.test 352 me #C bu 2001:db8::2 irc.test bob G :3 Bob: el de siempre"),
               QStringLiteral(":irc.test 352 me #c cu h irc.test carla H*% :1"),
               QStringLiteral(":irc.test 352 me #c short"),
               QStringLiteral(":irc.test 315 me #c :End of /WHO list.")});
    QCOMPARE(rows.size(), 1);
    const WhoRowList got = rows.first().first().value<WhoRowList>();
    QCOMPARE(got.size(), 3);
    QVERIFY(got[0] == (WhoRow{u"#c"_qs, u"anu"_qs, u"ana.host"_qs, u"irc.test"_qs, u"Ana"_qs, u"H@+"_qs, u"Ana López"_qs}));
    // The last parameter starts with the hop count. From "3 Bob: el de siempre" the 3 and its
    // space are removed and the rest is kept, colon included.
    QCOMPARE(got[1].realName, QStringLiteral("Bob: el de siempre"));
    QCOMPARE(got[1].host, QStringLiteral("2001:db8::2"));
    // The row keeps the channel as the server wrote it, while the host check on #c below shows
    // that the update still reached the joined channel.
    QCOMPARE(got[1].channel, QStringLiteral("#C"));
    // ":1" is a hop count with nothing after it, so the name is empty and not "1".
    QCOMPARE(got[2].realName, QString());
    QCOMPARE(got[2].status, QStringLiteral("H*%"));
    const IrcChannel *c = t.channel(QStringLiteral("#c"));
    // Ana's status H@+ carries two signs, and the higher one, @, decides the role.
    QCOMPARE(ircRoleName(c->roleOf(u"ana")), QStringLiteral("operator"));
    // In H*% the star marks a network operator and gives no channel role; the % after it does.
    QCOMPARE(ircRoleName(c->roleOf(u"carla")), QStringLiteral("halfop"));
    QCOMPARE(c->hosts.value(QStringLiteral("bob")), QStringLiteral("2001:db8::2"));
    // One users-changed event for the whole reply.
    QCOMPARE(changed.size(), 1);
}

void TestIrcQueries::whoReplyOverSeveralChannels()
{
    ChannelTestSession t;
    // The session joins #a and #b but not #fuera, which the reply below also names.
    t.feed(QStringLiteral(":me!me@self JOIN #a"));
    t.feed(QStringLiteral(":me!me@self JOIN #b"));
    QSignalSpy rows(&t.s(), &IRCService::whoReceived);
    QSignalSpy changed(&t.s(), &IRCService::usersChanged);
    // #b comes twice, in different case and not in a row, so neither a check against the previous
    // row nor an exact comparison would be enough to report it once.
    t.feedAll({QStringLiteral(":irc.test 352 me #B bu h1 irc.test bob H :0 Bob"),
               QStringLiteral(":irc.test 352 me #fuera xu h2 irc.test xavi H :0 X"),
               QStringLiteral(":irc.test 352 me #a au h3 otro.test ana G@ :0 Ana"),
               QStringLiteral(":irc.test 352 me #b cu h4 otro.test carla G@ :0 Carla"),
               QStringLiteral(":irc.test 315 me 0 :End of /WHO list.")});
    // Each row keeps its own values when the next one repeats or changes them.
    const WhoRowList got = rows.first().first().value<WhoRowList>();
    // The row of #fuera is delivered too: not being in a channel limits the events, not the rows.
    QCOMPARE(got.size(), 4);
    QStringList channels, servers, statuses;
    for (const WhoRow &row : got) {
        channels << row.channel;
        servers << row.server;
        statuses << row.status;
    }
    QCOMPARE(channels, (QStringList{u"#B"_qs, u"#fuera"_qs, u"#a"_qs, u"#b"_qs}));
    QCOMPARE(servers, (QStringList{u"irc.test"_qs, u"irc.test"_qs, u"otro.test"_qs, u"otro.test"_qs}));
    QCOMPARE(statuses, (QStringList{u"H"_qs, u"H"_qs, u"G@"_qs, u"G@"_qs}));
    // One event per joined channel of the reply, in the order the rows name them.
    QCOMPARE(changed.size(), 2);
    // The event carries the name of the joined channel, #b, although the first row says #B. The
    // later #b row adds no event and #fuera gives none, which leaves #b and #a.
    QCOMPARE(changed[0].first().toString(), QStringLiteral("#b"));
    QCOMPARE(changed[1].first().toString(), QStringLiteral("#a"));
    // The next reply starts from nothing.
    changed.clear();
    t.feedAll({QStringLiteral(":irc.test 352 me #a au h3 otro.test ana G@ :0 Ana"),
               QStringLiteral(":irc.test 315 me #a :End of /WHO list.")});
    QCOMPARE(rows.size(), 2);
    // A size of 1 shows that the four earlier rows were let go when their reply ended.
    QCOMPARE(rows.last().first().value<WhoRowList>().size(), 1);
    // Likewise #b must not be announced again, as this reply does not name it.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0].first().toString(), QStringLiteral("#a"));
}

void TestIrcQueries::whoxRows()
{
    // The session starts with WHOX announced by the server, so WHO replies come as 354 rows.
    ChannelTestSession t({QStringLiteral("WHOX")});
    t.feed(QStringLiteral(":me!me@self JOIN #c"));
    QSignalSpy rows(&t.s(), &IRCService::whoReceived);
    // The number after the nick tells which request a row answers. The 152 row is taken and the
    // 999 row, from some other request, is left out even though it names the same channel.
    t.feedAll({QStringLiteral(":irc.test 354 me 152 #c anu ana.host irc.test ana H@ anacuenta :Ana López"),
               QStringLiteral(":irc.test 354 me 999 #c x y z otro H 0 :de otra petición"),
               QStringLiteral(":irc.test 315 me #c :End of /WHO list.")});
    const WhoRowList got = rows.first().first().value<WhoRowList>();
    QCOMPARE(got.size(), 1);
    // The result has the same shape as a 352 row. The account, anacuenta, has no place in it, and
    // the real name has no hop count in front, so nothing is cut from it.
    QVERIFY(got[0] == (WhoRow{u"#c"_qs, u"anu"_qs, u"ana.host"_qs, u"irc.test"_qs, u"ana"_qs, u"H@"_qs, u"Ana López"_qs}));
    // Status signs update roles from these rows as well.
    QCOMPARE(ircRoleName(t.channel(QStringLiteral("#c"))->roleOf(u"ana")), QStringLiteral("operator"));
}

void TestIrcQueries::channelList()
{
    ChannelTestSession t;
    QSignalSpy rows(&t.s(), &IRCService::channelListReceived);
    // #a is complete, #b has a user count that is no number and no topic, and #c lacks the count
    // altogether. The first two are kept and #c is dropped.
    t.feedAll({QStringLiteral(":irc.test 321 me Channel :Users Name"),
               QStringLiteral(":irc.test 322 me #a 12 :[+nt] Tema: uno"),
               QStringLiteral(":irc.test 322 me #b muchos"),
               QStringLiteral(":irc.test 322 me #c"),
               QStringLiteral(":irc.test 323 me :End of /LIST")});
    QCOMPARE(rows.size(), 1);
    const IrcRowList got = rows.first().first().value<IrcRowList>();
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].value(QStringLiteral("users")).toInt(), 12);
    // The modes in brackets are part of the topic text and are not taken out.
    QCOMPARE(got[0].value(QStringLiteral("topic")).toString(), QStringLiteral("[+nt] Tema: uno"));
    // "muchos" cannot be read as a number, so the row stays with 0 users.
    QCOMPARE(got[1].value(QStringLiteral("users")).toInt(), 0);
    QCOMPARE(got[1].value(QStringLiteral("topic")).toString(), QString());
    // A server that sends no 321 still gives fresh rows the next time.
    t.feedAll({QStringLiteral(":irc.test 322 me #d 1 :x"), QStringLiteral(":irc.test 323 me :End of /LIST")});
    // One row, not three: the rows of the first list were let go at its 323, without needing a 321
    // to clear them.
    QCOMPARE(rows.last().first().value<IrcRowList>().size(), 1);
}

// Each row gives a request, the server's answer and the lines to be delivered. A line is made from
// the parameters after the own nick, joined by spaces. What ends the answer depends on the
// request, and an ending that carries data is delivered as well.
void TestIrcQueries::operatorLines_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QStringList>("lines");

    // The 365 closes the answer and is not part of it. The second line comes from another server,
    // services.test, and is collected like the first.
    QTest::newRow("links") << QStringLiteral("LINKS")
                           << QStringList{QStringLiteral(":irc.test 364 me irc.test irc.test :0 Servidor"),
                                          QStringLiteral(":services.test 364 me services.test irc.test :1 Servicios"),
                                          QStringLiteral(":irc.test 365 me * :End of /LINKS list.")}
                           << QStringList{QStringLiteral("irc.test irc.test 0 Servidor"),
                                          QStringLiteral("services.test irc.test 1 Servicios")};
    // The last parameter keeps its own colon, "no: gracias", when it is joined to the others.
    QTest::newRow("stats") << QStringLiteral("STATS k")
                           << QStringList{QStringLiteral(":irc.test 216 me K *@bad.host * * :no: gracias"),
                                          QStringLiteral(":irc.test 219 me k :End of /STATS report")}
                           << QStringList{QStringLiteral("K *@bad.host * * no: gracias")};
    // A single 391 is both the data and the end, so the result arrives with that one line.
    QTest::newRow("time") << QStringLiteral("TIME")
                          << QStringList{QStringLiteral(":irc.test 391 me irc.test :Thu Dec 31 2026 -- 12:00:00 +00:00")}
                          << QStringList{QStringLiteral("irc.test Thu Dec 31 2026 -- 12:00:00 +00:00")};
    // There is no separate end line here: the 266 finishes the answer and is its last line.
    QTest::newRow("lusers") << QStringLiteral("LUSERS")
                            << QStringList{QStringLiteral(":irc.test 251 me :There are 3 users"),
                                           QStringLiteral(":irc.test 252 me 1 :operator(s) online"),
                                           QStringLiteral(":irc.test 254 me 4 :channels formed"),
                                           QStringLiteral(":irc.test 255 me :I have 3 clients"),
                                           QStringLiteral(":irc.test 265 me :Current local users: 3"),
                                           QStringLiteral(":irc.test 266 me :Current global users: 3")}
                            << QStringList{QStringLiteral("There are 3 users"), QStringLiteral("1 operator(s) online"),
                                           QStringLiteral("4 channels formed"), QStringLiteral("I have 3 clients"),
                                           QStringLiteral("Current local users: 3"),
                                           QStringLiteral("Current global users: 3")};
    // The 259 plays the same part here, closing the answer and being delivered with it.
    QTest::newRow("admin") << QStringLiteral("ADMIN")
                           << QStringList{QStringLiteral(":irc.test 256 me irc.test :Administrative info"),
                                          QStringLiteral(":irc.test 257 me :Red Parlavox"),
                                          QStringLiteral(":irc.test 258 me :Madrid"),
                                          QStringLiteral(":irc.test 259 me :admin@parlavox.test")}
                           << QStringList{QStringLiteral("irc.test Administrative info"), QStringLiteral("Red Parlavox"),
                                          QStringLiteral("Madrid"), QStringLiteral("admin@parlavox.test")};
    QTest::newRow("version") << QStringLiteral("VERSION")
                             << QStringList{QStringLiteral(":irc.test 351 me InspIRCd-3 irc.test :beta")}
                             << QStringList{QStringLiteral("InspIRCd-3 irc.test beta")};
    // REHASH is answered with notices and no closing numeric. The first notice leaves the request
    // open, the one saying "Completed" ends it, and both are delivered.
    QTest::newRow("server notice ends it") << QStringLiteral("REHASH")
                                           << QStringList{QStringLiteral(":irc.test NOTICE me :*** Rehashing"),
                                                          QStringLiteral(":irc.test NOTICE me :*** Rehash Completed")}
                                           << QStringList{QStringLiteral("*** Rehashing"),
                                                          QStringLiteral("*** Rehash Completed")};
    // The heading of the 375 is kept as a line, while the 376 just closes the answer.
    QTest::newRow("motd") << QStringLiteral("MOTD")
                          << QStringList{QStringLiteral(":irc.test 375 me :- irc.test Message of the day"),
                                         QStringLiteral(":irc.test 372 me :- Hola: bienvenidos"),
                                         QStringLiteral(":irc.test 376 me :End of message of the day.")}
                          << QStringList{QStringLiteral("- irc.test Message of the day"),
                                         QStringLiteral("- Hola: bienvenidos")};
}

void TestIrcQueries::operatorLines()
{
    QFETCH(QString, request);
    QFETCH(QStringList, replies);
    QFETCH(QStringList, lines);
    ChannelTestSession t;
    QSignalSpy results(&t.s(), &IRCService::operatorResultsReceived);
    // Clears what the session sent earlier, so the comparison below sees the request alone.
    t.sent.clear();
    t.s().sendOperatorRequest(request);
    QCOMPARE(t.sent, QStringList{request});
    // The request is open from the moment it is sent, before any reply; otherwise the first lines
    // would not be collected.
    QVERIFY(t.s().isOperatorRequestOpen());
    t.feedAll(replies);
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().first().toStringList(), lines);
    QVERIFY(!t.s().isOperatorRequestOpen());
    // The timer of a finished request delivers nothing more.
    t.run(60000);
    QCOMPARE(results.size(), 1);
}

void TestIrcQueries::operatorIgnoresUsersAndClosedRequests()
{
    ChannelTestSession t;
    QSignalSpy results(&t.s(), &IRCService::operatorResultsReceived);
    // No request open: the message of the day is not collected.
    t.feedAll({QStringLiteral(":irc.test 372 me :- motd"), QStringLiteral(":irc.test 376 me :End")});
    QCOMPARE(results.size(), 0);

    // From here a request is open, so what is ignored below is ignored because of its sender or
    // its kind. The notices and the 219 from mallory carry a user prefix: they neither add lines
    // nor end the request, even with words such as "completed" or "error".
    t.s().sendOperatorRequest(QStringLiteral("STATS o"));
    t.feedAll({QStringLiteral(":irc.test 243 me O *@* * oper :x"),
               QStringLiteral(":mallory!m@evil NOTICE me :*** fake line: request completed"),
               QStringLiteral(":mallory!m@evil NOTICE me :error"),
               QStringLiteral(":irc.test 216 me O *@* * oper"),
               QStringLiteral(":mallory!m@evil 219 me o :End")});
    // The 219 sent under a user's name must not have closed it.
    QVERIFY(t.s().isOperatorRequestOpen());
    QCOMPARE(results.size(), 0);
    // The same numeric from the server does close it, and the result is delivered once.
    t.feed(QStringLiteral(":irc.test 219 me o :End of /STATS report"));
    QCOMPARE(results.size(), 1);
    // One line is expected, the one from the 216. It has no last parameter with a colon, and is
    // joined like the others.
    QCOMPARE(results.first().first().toStringList(), QStringList{QStringLiteral("O *@* * oper")});
}

void TestIrcQueries::operatorTimeout()
{
    ChannelTestSession t;
    QSignalSpy results(&t.s(), &IRCService::operatorResultsReceived);
    // The second argument is the time limit in milliseconds, 10 s here.
    t.s().sendOperatorRequest(QStringLiteral("TRACE"), 10000);
    t.feed(QStringLiteral(":irc.test 205 me User users ana[ana@h] (127.0.0.1) 0 :0"));
    // One millisecond short of the limit nothing may be delivered yet; the run(1) below completes
    // the 10000 and brings the result.
    t.run(9999);
    QCOMPARE(results.size(), 0);
    t.run(1);
    QCOMPARE(results.size(), 1);
    const QStringList got = results.first().first().toStringList();
    // The line received before the limit is not lost: it comes first, followed by a line saying
    // that the answer did not finish.
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.first(), QStringLiteral("User users ana[ana@h] (127.0.0.1) 0 0"));
    QVERIFY(got.last().contains(QStringLiteral("no terminó")));
    // Running out of time closes the request just as an ordinary end does.
    QVERIFY(!t.s().isOperatorRequestOpen());
    // Lines after the end are not collected by anything.
    t.feed(QStringLiteral(":irc.test 262 me irc.test :End of TRACE"));
    QCOMPARE(results.size(), 1);
}

QTEST_GUILESS_MAIN(TestIrcQueries)
#include "test_irc_queries.moc"

// The song social protocol: reactions, polls, votes, tallies and the lines
// it posts, over a fake session in virtual time.

#include "SongSocialFixture.h"

#include "core/Log.h"
#include "irc/IrcMessage.h"

#include <QtTest>

// Each test works on its own SongSocialFixture. f.tag() delivers a song tag from a nick, with an
// optional account as third argument, as if it came from the channel. The fake session records
// outgoing tags in sent, their targets in sentTo and chat lines in posted, and the end and repeat
// timers run on f.clock.
class TestSongSocial : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void songKeyKnownAnswers_data();
    void songKeyKnownAnswers();
    void tagValuesRoundTripTheEscaping_data();
    void tagValuesRoundTripTheEscaping();
    void receivedReactions_data();
    void receivedReactions();
    void ownReactionsToggleAndAreSpaced();
    void fifthSongTrimsTheOldest();
    void receivedPolls_data();
    void receivedPolls();
    void optionCleaning_data();
    void optionCleaning();
    void startPollErrorsInOrder_data();
    void startPollErrorsInOrder();
    void ownPollBroadcastsAndEnds();
    void resultLines_data();
    void resultLines();
    void tallyAndEndOnlyFromCreator();
    void tallyKeepsOwnVote();
    void oneListenerOneVote();
    void votesListIsBounded();
    void songSummaryOrder();
    void conversationSwitchResets();
    void failingTagIsLoggedAndLeavesTheState();
};

// The key travels in reactions and must come out the same at each listener, so the values are
// pinned as literals: a change to the normalising or hashing would split listeners of one song.
void TestSongSocial::songKeyKnownAnswers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << QStringLiteral("Artista - Tema") << QStringLiteral("292fe3a68b");
    // Outer spaces, runs of spaces and the tab are reduced and case is ignored, which gives the
    // key of the plain row.
    QTest::newRow("case and spacing") << QStringLiteral("  ARTISTA   -\tTEMA  ") << QStringLiteral("292fe3a68b");
    QTest::newRow("accents") << QStringLiteral("Canción de Ñandú") << QStringLiteral("08d6f8985f");
    QTest::newRow("accents upper case") << QStringLiteral("CANCIÓN   DE ÑANDÚ") << QStringLiteral("08d6f8985f");
    // An unaccented spelling is another song, so its key has to differ from the two rows above.
    QTest::newRow("accents are not folded") << QStringLiteral("cancion de nandu") << QStringLiteral("6b08a62013");
}

void TestSongSocial::songKeyKnownAnswers()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(OndinaSongSocial::songKey(text), key);
}

void TestSongSocial::tagValuesRoundTripTheEscaping_data()
{
    QTest::addColumn<QString>("value");
    // Unescaped, a semicolon would start the next tag and a space would end the tags, while the
    // double space and the backslash show that nothing is merged or lost.
    QTest::newRow("poll with spaces and semicolons")
        << QStringLiteral("poll abc234|60|Uno; dos|Tres  cuatro|a\\b");
    QTest::newRow("votes") << QStringLiteral("votes abc234 bea:0,carlos:1");
    // The leading minus and the heart's variation selector have to survive, since both change what
    // the reaction means to the receiver.
    QTest::newRow("react") << QStringLiteral("react -\u2764\uFE0F 292fe3a68b");
}

void TestSongSocial::tagValuesRoundTripTheEscaping()
{
    QFETCH(QString, value);
    // A whole line is built, so the value is tested where its escaping matters, between the tag's
    // name and the sender.
    const QString line = QStringLiteral("@+parlavox/song=") + escapeTagValue(value) + QStringLiteral(" :dj!u@h TAGMSG #OndinaRadio");
    const std::optional<IrcMessage> parsed = parseIrcLine(line);
    QVERIFY(parsed);
    QCOMPARE(parsed->tag(u"+parlavox/song"), value);
    // The channel being in its place shows that the tag part ended where it should.
    QCOMPARE(parsed->params.value(0), QStringLiteral("#OndinaRadio"));
}

void TestSongSocial::receivedReactions_data()
{
    QTest::addColumn<QStringList>("values"); // "%k" is the current key
    QTest::addColumn<QString>("emoji");
    QTest::addColumn<int>("count");
    QTest::newRow("fire") << QStringList{QStringLiteral("react 🔥 %k")} << QStringLiteral("🔥") << 1;
    QTest::newRow("heart with its selector") << QStringList{QStringLiteral("react \u2764\uFE0F %k")}
                                             << QStringLiteral("\u2764\uFE0F") << 1;
    // Well formed, but not one of the six accepted symbols.
    QTest::newRow("emoji outside the six") << QStringList{QStringLiteral("react 🎸 %k")} << QStringLiteral("🎸") << 0;
    // Symbols are compared exactly: the heart without U+FE0F is a different string and is not
    // counted as the accepted one.
    QTest::newRow("heart without selector") << QStringList{QStringLiteral("react \u2764 %k")}
                                            << QStringLiteral("\u2764\uFE0F") << 0;
    // A key has exactly ten digits; this row and the next are one short and one over.
    QTest::newRow("key of 9") << QStringList{QStringLiteral("react 🔥 292fe3a68")} << QStringLiteral("🔥") << 0;
    QTest::newRow("key of 11") << QStringList{QStringLiteral("react 🔥 %k0")} << QStringLiteral("🔥") << 0;
    // The "Artista - Tema" key in capitals: keys on the wire are lower case and are not converted.
    QTest::newRow("upper-case hex") << QStringList{QStringLiteral("react 🔥 292FE3A68B")} << QStringLiteral("🔥") << 0;
    QTest::newRow("three parts") << QStringList{QStringLiteral("react 🔥 %k x")} << QStringLiteral("🔥") << 0;
    // The minus takes back this nick's own reaction.
    QTest::newRow("withdrawn") << QStringList{QStringLiteral("react 🔥 %k"), QStringLiteral("react -🔥 %k")}
                               << QStringLiteral("🔥") << 0;
    // A repeat is no toggle for received reactions; it leaves the count at 1.
    QTest::newRow("twice counts once") << QStringList{QStringLiteral("react 🔥 %k"), QStringLiteral("react 🔥 %k")}
                                       << QStringLiteral("🔥") << 1;
    QTest::newRow("no arguments") << QStringList{QStringLiteral("react")} << QStringLiteral("🔥") << 0;
    QTest::newRow("leading space") << QStringList{QStringLiteral(" react 🔥 %k")} << QStringLiteral("🔥") << 1;
}

void TestSongSocial::receivedReactions()
{
    QFETCH(QStringList, values);
    QFETCH(QString, emoji);
    QFETCH(int, count);
    SongSocialFixture f;
    // Taken by value because replace() edits the string in place. A value of "%k0" turns into the
    // key with one digit too many.
    for (QString v : values)
        f.tag(QStringLiteral("Bea"), v.replace(QStringLiteral("%k"), f.key()));
    QCOMPARE(f.social->state().reactionCount(emoji), count);
    // Another channel never counts.
    f.social->onSongTag(QStringLiteral("#otro"), QStringLiteral("carlos"),
                        {{OndinaSongSocial::tagKey, QStringLiteral("react 🔥 ") + f.key()}});
    // For the fire rows the count must stay as it was. The heart and guitar rows had no fire at
    // all, so there it must be 0.
    QCOMPARE(f.social->state().reactionCount(QStringLiteral("🔥")), emoji == QStringLiteral("🔥") ? count : 0);
}

// Sending the same symbol again withdraws it, and a reaction that follows an accepted one too
// closely is dropped rather than queued.
void TestSongSocial::ownReactionsToggleAndAreSpaced()
{
    SongSocialFixture f;
    const QString fire = QStringLiteral("🔥");
    f.social->react(fire);
    QVERIFY(f.social->hasOwnReaction(fire));
    f.clock.advance(100);
    f.social->react(QStringLiteral("😴")); // too soon: dropped
    // One entry: the dropped symbol neither went out nor changed the local count.
    QCOMPARE(f.session.sent, QStringList{QStringLiteral("react 🔥 ") + f.key()});
    QCOMPARE(f.social->state().reactionCount(QStringLiteral("😴")), 0);
    // Now 350 ms after the accepted reaction, which is far enough.
    f.clock.advance(250);
    f.social->react(fire);
    QVERIFY(!f.social->hasOwnReaction(fire));
    QCOMPARE(f.session.sent.last(), QStringLiteral("react -🔥 ") + f.key());
    QCOMPARE(f.session.sentTo.last(), QStringLiteral("#OndinaRadio"));

    // Nothing goes without tags or without a song.
    f.clock.advance(1000);
    // The clock was moved on by a second first, so the missing tags are the reason nothing goes
    // out and not the spacing.
    f.session.tags = false;
    f.social->react(fire);
    QCOMPARE(f.session.sent.size(), 2);
    // A fixture with no song has no key to react to.
    SongSocialFixture silent{QString()};
    silent.social->react(fire);
    QVERIFY(silent.session.sent.isEmpty());
}

// Reactions are kept for four songs. The fifth key pushes out the oldest that is not the current
// song: here the first of the others, although the current one came in earlier.
void TestSongSocial::fifthSongTrimsTheOldest()
{
    SongSocialFixture f;
    const QString current = f.key();
    // The current song reacted to first, then four others.
    f.tag(QStringLiteral("bea"), QStringLiteral("react 🔥 ") + current);
    const QStringList others{QStringLiteral("aaaaaaaaa1"), QStringLiteral("aaaaaaaaa2"), QStringLiteral("aaaaaaaaa3"),
                             QStringLiteral("aaaaaaaaa4")};
    for (const QString &k : others)
        f.tag(QStringLiteral("bea"), QStringLiteral("react 😍 ") + k);
    QStringList keys;
    for (const auto &[k, v] : f.social->state().reactions)
        keys << k;
    QCOMPARE(keys, (QStringList{current, others[1], others[2], others[3]}));
    QCOMPARE(f.social->state().reactionCount(QStringLiteral("🔥")), 1);
}

// A poll is "id|seconds|option|option...", with two to four usable options. An empty options
// column means the poll must be refused, and seconds is then not looked at.
void TestSongSocial::receivedPolls_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("fromOperator");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("seconds");
    QTest::newRow("five options keep four") << QStringLiteral("poll p1|60|a|b|c|d|e") << true
                                            << QStringList{"a", "b", "c", "d"} << 60;
    // The blank option is dropped, which leaves one, and one is too few.
    QTest::newRow("one usable option") << QStringLiteral("poll p1|60|a| |") << true << QStringList{} << 0;
    QTest::newRow("three parts") << QStringLiteral("poll p1|60|a") << true << QStringList{} << 0;
    QTest::newRow("zero seconds") << QStringLiteral("poll p1|0|a|b") << true << QStringList{} << 0;
    QTest::newRow("seconds not a number") << QStringLiteral("poll p1|x|a|b") << true << QStringList{} << 0;
    // The length is capped at 600 s on receipt too, so a sender cannot hold a poll open for
    // longer.
    QTest::newRow("9999 seconds end after 600") << QStringLiteral("poll p1|9999|a|b") << true << QStringList{"a", "b"} << 600;
    // An id of spaces counts as empty.
    QTest::newRow("empty id") << QStringLiteral("poll  |60|a|b") << true << QStringList{} << 0;
    // The same text as an acceptable poll; what is missing is the sender's right to start one.
    QTest::newRow("not the DJ nor an operator") << QStringLiteral("poll p1|60|a|b") << false << QStringList{} << 0;
    QTest::newRow("options cleaned") << QStringLiteral("poll p1|30|  uno   dos |tres") << true
                                     << QStringList{"uno dos", "tres"} << 30;
}

void TestSongSocial::receivedPolls()
{
    QFETCH(QString, value);
    QFETCH(bool, fromOperator);
    QFETCH(QStringList, options);
    QFETCH(int, seconds);
    SongSocialFixture f;
    // The sender's channel prefix is what grants the right; without this entry "dj" is an ordinary
    // nick.
    if (fromOperator)
        f.session.prefixes.insert(QStringLiteral("dj"), QStringLiteral("@"));
    f.tag(QStringLiteral("dj"), value);
    const std::optional<SongPoll> &poll = f.social->state().poll;
    QCOMPARE(poll.has_value(), !options.isEmpty());
    // The refused rows end here, after the comparison above has confirmed that no poll was
    // expected.
    if (!poll)
        return;
    QCOMPARE(poll->options, options);
    QCOMPARE(poll->creator, QStringLiteral("dj"));
    // Counted from the receiver's own clock at arrival, because the message carries a length and
    // not an end time.
    QCOMPARE(poll->endsAt, f.clock.now().addSecs(seconds));
    // Its own end timer closes it and posts the result once.
    f.clock.advance(qint64(seconds) * 1000);
    QVERIFY(f.social->state().poll->closed);
    QCOMPARE(f.session.posted, QStringList{QStringLiteral("🗳️ Votación terminada sin votos.")});
}

// The bar separates the fields of a poll on the wire, so one left inside an option would split it
// in two for the receivers.
void TestSongSocial::optionCleaning_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("clean");
    QTest::newRow("bar inside") << QStringLiteral("uno|dos") << QStringLiteral("uno dos");
    // Two characters, but one space comes out, because runs are merged after the replacement.
    QTest::newRow("line break inside") << QStringLiteral("uno\r\ndos") << QStringLiteral("uno dos");
    // The literal is split because "d" is a hex digit: written in one piece, the escape would take
    // it in as \x01d.
    QTest::newRow("control character") << QStringLiteral("uno\x01" "dos") << QStringLiteral("uno dos");
    QTest::newRow("spaces") << QStringLiteral("   uno    dos   ") << QStringLiteral("uno dos");
    QTest::newRow("100 characters keep 80") << QString(100, u'x') << QString(80, u'x');
    // Nothing usable is left. startPoll and received polls do not count such an option.
    QTest::newRow("only spaces") << QStringLiteral(" | ") << QString();
}

void TestSongSocial::optionCleaning()
{
    QFETCH(QString, option);
    QFETCH(QString, clean);
    QCOMPARE(OndinaSongSocial::cleanOption(option), clean);
}

// The checks run in a fixed order: connection, tags, rights, options. The first three rows also
// fail later checks, so the message returned shows which one came first.
void TestSongSocial::startPollErrorsInOrder_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<bool>("tags");
    QTest::addColumn<bool>("op");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");
    const QStringList two{"a", "b"};
    QTest::newRow("not connected, nothing else") << QString() << false << false << QStringList{}
                                                 << QStringLiteral("No estás conectado.");
    QTest::newRow("no tags before rights") << QStringLiteral("ana") << false << false << two
                                           << QStringLiteral("El servidor no admite etiquetas IRCv3 en esta conexión.");
    // The options are empty as well, yet the missing right is what gets reported.
    QTest::newRow("not DJ nor operator before options") << QStringLiteral("ana") << true << false << QStringList{}
                                                       << QStringLiteral("Solo el DJ en directo o los operadores pueden lanzar votaciones.");
    // Four entries, but cleaning leaves just "a".
    QTest::newRow("one usable option") << QStringLiteral("ana") << true << true << QStringList{"a", " | ", "", ""}
                                       << QStringLiteral("Escribe al menos dos opciones.");
    QTest::newRow("started") << QStringLiteral("ana") << true << true << two << QString();
}

void TestSongSocial::startPollErrorsInOrder()
{
    QFETCH(QString, nick);
    QFETCH(bool, tags);
    QFETCH(bool, op);
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    SongSocialFixture f;
    f.session.nick = nick;
    f.session.tags = tags;
    if (op)
        f.makeOperator();
    // startPoll returns no value on success; value_or turns that into the empty text of the
    // "started" row.
    QCOMPARE(f.social->startPoll(options, 120).value_or(QString()), error);
    QCOMPARE(f.social->state().poll.has_value(), error.isEmpty());
    // Options play no part here: in the "one usable option" row canStartPoll() is true although
    // startPoll fails.
    QCOMPARE(f.social->canStartPoll(), !nick.isEmpty() && tags && op);
}

void TestSongSocial::ownPollBroadcastsAndEnds()
{
    SongSocialFixture f;
    f.makeOperator();
    QVERIFY(!f.social->startPoll({"Uno", "Dos"}, 5)); // below 20 s: 20 s
    // A copy, so the id and the original options stay at hand while the state's poll changes and
    // is dismissed.
    const SongPoll poll = *f.social->state().poll;
    QCOMPARE(poll.id.size(), 6);
    for (QChar c : poll.id)
        QVERIFY(OndinaSongSocial::idAlphabet.contains(c));
    QCOMPARE(poll.endsAt, f.clock.now().addSecs(20));
    QCOMPARE(f.session.sent, QStringList{QStringLiteral("poll ") + poll.id + QStringLiteral("|20|Uno|Dos")});
    QVERIFY(f.social->isOwnPoll());

    f.tag(QStringLiteral("bea"), QStringLiteral("vote ") + poll.id + QStringLiteral(" 1"));
    f.clock.advance(15000);
    // After 15 s the poll is repeated with the 5 s that remain, followed by the tally. Someone who
    // joined in between gets a countdown that ends with the others'. mid(1) skips the first
    // broadcast.
    QCOMPARE(f.session.sent.mid(1), (QStringList{QStringLiteral("poll ") + poll.id + QStringLiteral("|5|Uno|Dos"),
                                                  QStringLiteral("votes ") + poll.id + QStringLiteral(" bea:1")}));
    // 15 + 5 reaches the 20 s end.
    f.clock.advance(5000);
    QVERIFY(f.social->state().poll->closed);
    QCOMPARE(f.session.posted, QStringList{QStringLiteral("🗳️ Votación terminada — ganó «Dos» con 1 de 1 voto.")});
    f.clock.advance(30000); // no re-broadcast of a closed poll
    // The start, the repeat and the tally make three: an end by timer sends no tag, unlike
    // endPoll() below.
    QCOMPARE(f.session.sent.size(), 3);

    f.social->dismissPoll();
    QVERIFY(!f.social->state().poll);
    // 9999 s are capped at 600 s.
    f.clock.advance(1000);
    QVERIFY(!f.social->startPoll({"a", "b"}, 9999));
    QCOMPARE(f.social->state().poll->endsAt, f.clock.now().addSecs(600));
    // "Cerrar ya": the end goes out and the result posts at once.
    f.social->endPoll();
    // Receivers still have time left on their own timers, so an early end has to be announced.
    QCOMPARE(f.session.sent.last(), QStringLiteral("end ") + f.social->state().poll->id);
    // The first poll's line and this one, with no clock step since endPoll().
    QCOMPARE(f.session.posted.size(), 2);
}

void TestSongSocial::resultLines_data()
{
    QTest::addColumn<QStringList>("votes"); // nick:index
    QTest::addColumn<QString>("line");
    QTest::newRow("no votes") << QStringList{} << QStringLiteral("🗳️ Votación terminada sin votos.");
    QTest::newRow("one vote") << QStringList{"bea:2"} << QStringLiteral("🗳️ Votación terminada — ganó «C» con 1 de 1 voto.");
    // C, A and D have one vote each. A wins as the lowest index, although the vote for C arrived
    // first.
    QTest::newRow("tie: lowest option") << QStringList{"bea:2", "carlos:0", "dani:3"}
                                        << QStringLiteral("🗳️ Votación terminada — ganó «A» con 1 de 3 votos.");
    // A has carlos and dani, C has bea and eva, B has fran: a tie at 2, so A wins with 2 of 5.
    QTest::newRow("tie between 1 and 3") << QStringList{"bea:2", "carlos:0", "dani:0", "eva:2", "fran:1"}
                                         << QStringLiteral("🗳️ Votación terminada — ganó «A» con 2 de 5 votos.");
    // Option 7 does not exist, so bea is missing from the total too: 1 of 1 and not 1 of 2.
    QTest::newRow("index out of range is no vote") << QStringList{"bea:7", "carlos:1"}
                                                   << QStringLiteral("🗳️ Votación terminada — ganó «B» con 1 de 1 voto.");
}

void TestSongSocial::resultLines()
{
    QFETCH(QStringList, votes);
    QFETCH(QString, line);
    SongSocialFixture f;
    f.receivePoll(QStringLiteral("p1"), {"A", "B", "C", "D"});
    for (const QString &v : votes) {
        const QStringList nv = v.split(u':');
        f.tag(nv[0], QStringLiteral("vote p1 ") + nv[1]);
    }
    // The end comes from the poll's creator and posts the result without waiting for the timer.
    f.tag(QStringLiteral("dj"), QStringLiteral("end p1"));
    QCOMPARE(f.session.posted, QStringList{line});
}

void TestSongSocial::tallyAndEndOnlyFromCreator()
{
    SongSocialFixture f;
    f.receivePoll(QStringLiteral("p1"), {"A", "B"});
    // An operator may start polls, but that does not give a say over the count or the end of
    // someone else's.
    f.session.prefixes.insert(QStringLiteral("otro"), QStringLiteral("@"));
    f.tag(QStringLiteral("otro"), QStringLiteral("votes p1 bea:1,carlos:1"));
    QVERIFY(f.social->state().poll->votes.isEmpty());
    f.tag(QStringLiteral("otro"), QStringLiteral("end p1"));
    QVERIFY(!f.social->state().poll->closed);
    // The creator's, written in another case.
    f.tag(QStringLiteral("DJ"), QStringLiteral("votes p1 bea:1,carlos:0,:1,x,dani:9"));
    // Of the five entries bea and carlos remain. The others have no nick, no index, or an index
    // beyond the two options, and a bad entry does not spoil its neighbours.
    QCOMPARE(f.social->state().poll->votes.size(), 2);
    QCOMPARE(OndinaSongSocial::pollCounts(*f.social->state().poll), (QList<int>{1, 1}));
    f.tag(QStringLiteral("dj"), QStringLiteral("end p1"));
    f.tag(QStringLiteral("dj"), QStringLiteral("end p1"));
    // The second end finds the poll closed and posts nothing.
    QCOMPARE(f.session.posted.size(), 1);
    // The same id again is not reopened.
    f.receivePoll(QStringLiteral("p1"), {"A", "B"});
    // Polls are known by id, so a late repeat of the broadcast must not start the voting or the
    // result line again.
    QVERIFY(f.social->state().poll->closed);
    QCOMPARE(f.session.posted.size(), 1);
}

void TestSongSocial::tallyKeepsOwnVote()
{
    SongSocialFixture f;
    f.receivePoll(QStringLiteral("p1"), {"A", "B"});
    f.tag(QStringLiteral("dj"), QStringLiteral("votes p1 ana:1"));
    // "ana" is the fixture's own nick, so the creator's tally can bring back a vote this client
    // does not hold itself.
    QCOMPARE(f.social->ownVote(), std::optional<int>(1)); // set when there is none
    f.clock.advance(1000);
    f.social->vote(0);
    QCOMPARE(f.session.sent.last(), QStringLiteral("vote p1 0"));
    f.tag(QStringLiteral("dj"), QStringLiteral("votes p1 ana:1"));
    // A tally may have been sent before the creator saw the new vote, so it must not undo what was
    // chosen here.
    QCOMPARE(f.social->ownVote(), std::optional<int>(0)); // the local one stays
    // The same vote again sends nothing.
    f.clock.advance(1000);
    const qsizetype sent = f.session.sent.size();
    f.social->vote(0);
    // Index 5 is outside the two options and is ignored without a message.
    f.social->vote(5);
    QCOMPARE(f.session.sent.size(), sent);
}

void TestSongSocial::oneListenerOneVote()
{
    SongSocialFixture f;
    f.makeOperator();
    QVERIFY(!f.social->startPoll({"A", "B", "C"}, 120));
    const QString id = f.social->state().poll->id;
    // The same account under two nicks (a nick change, a second client): one vote, the latest.
    f.tag(QStringLiteral("bea"), QStringLiteral("vote ") + id + QStringLiteral(" 0"), QStringLiteral("beacuenta"));
    f.tag(QStringLiteral("bea_movil"), QStringLiteral("vote ") + id + QStringLiteral(" 2"), QStringLiteral("BeaCuenta"));
    // Without an account each nick is its own listener.
    f.tag(QStringLiteral("carlos"), QStringLiteral("vote ") + id + QStringLiteral(" 1"));
    // Three votes came in but there are two voters: the account name is matched without regard to
    // case, so the second nick replaces the first one's choice.
    QCOMPARE(f.social->state().poll->votes.size(), 2);
    // The vote for A moved to C and was not added to it.
    QCOMPARE(OndinaSongSocial::pollCounts(*f.social->state().poll), (QList<int>{0, 1, 1}));
    // The wire keeps nick:index pairs, naming the last nick.
    QCOMPARE(OndinaSongSocial::votesList(*f.social->state().poll), QStringLiteral("bea_movil:2,carlos:1"));

    // At a listener's client: the creator's tally naming a voter already
    // held under an account updates that voter.
    SongSocialFixture g;
    g.receivePoll(QStringLiteral("p9"), {"A", "B", "C"});
    g.tag(QStringLiteral("bea"), QStringLiteral("vote p9 0"), QStringLiteral("beacuenta"));
    g.tag(QStringLiteral("bea2"), QStringLiteral("vote p9 1"), QStringLiteral("beacuenta"));
    g.tag(QStringLiteral("dj"), QStringLiteral("votes p9 bea2:2,carlos:1"));
    // The tally knows nicks, not accounts. "bea2" is the last nick seen for the account, so its
    // entry changes from 1 to 2 and no third voter appears.
    QCOMPARE(g.social->state().poll->votes.size(), 2);
    QCOMPARE(OndinaSongSocial::pollCounts(*g.social->state().poll), (QList<int>{0, 1, 1}));
    // A voter first known from the tally moves under its account when it votes.
    g.tag(QStringLiteral("dj"), QStringLiteral("votes p9 eva:0"));
    g.tag(QStringLiteral("eva"), QStringLiteral("vote p9 2"), QStringLiteral("evacuenta"));
    // bea2, carlos and eva. The tally that named just eva did not remove the other two, and eva's
    // vote with an account replaced the nick's entry instead of adding one.
    QCOMPARE(g.social->state().poll->votes.size(), 3);
    QCOMPARE(OndinaSongSocial::pollCounts(*g.social->state().poll), (QList<int>{0, 1, 2}));
}

// The tally text has two limits, 2300 bytes and 120 pairs, and whichever is reached first ends the
// list. Votes that do not fit still count in the state.
void TestSongSocial::votesListIsBounded()
{
    SongSocialFixture f;
    f.makeOperator();
    QVERIFY(!f.social->startPoll({"A", "B"}, 300));
    const QString id = f.social->state().poll->id;
    // The zero-padded number gives all the nicks 27 characters, so a pair with its comma takes 30
    // bytes. 76 pairs make 2279 bytes, and one more would make 2309.
    for (int i = 0; i < 200; ++i)
        f.tag(QStringLiteral("oyente_con_nombre_largo_%1").arg(i, 3, 10, QLatin1Char('0')),
              QStringLiteral("vote ") + id + QStringLiteral(" ") + QString::number(i % 2));
    QCOMPARE(f.social->state().poll->votes.size(), 200);
    const QString list = OndinaSongSocial::votesList(*f.social->state().poll);
    QVERIFY(list.toUtf8().size() <= 2300);
    const QStringList pairs = list.split(u',');
    QVERIFY(pairs.size() < 120); // the bytes bind first with these nicks
    QCOMPARE(pairs.first(), QStringLiteral("oyente_con_nombre_largo_000:0"));
    // One more pair would not have fitted.
    QVERIFY(list.toUtf8().size() + 1 + pairs.last().toUtf8().size() > 2300);
    // Short nicks: the pair count binds.
    SongPoll small = *f.social->state().poll;
    // Votes and nicks are stored separately, so both are emptied before the short names go in.
    small.votes.clear();
    small.voterNicks.clear();
    for (int i = 0; i < 200; ++i)
        small.votes.insert(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), 0);
    // 120 pairs such as "n000:0" take 839 bytes, far below the byte limit.
    QCOMPARE(OndinaSongSocial::votesList(small).split(u',').size(), 120);
}

// A song is summed up when the next one replaces it, so each setSong() speaks about the song
// before.
void TestSongSocial::songSummaryOrder()
{
    SongSocialFixture f;
    const QString key = f.key();
    // A change with no reactions posts nothing.
    f.setSong(QStringLiteral("Otra - Canción"));
    QVERIFY(f.session.posted.isEmpty());
    const QString second = f.key();
    QVERIFY(second != key);
    // Sent first but listed last in the summary: the order of arrival does not decide.
    f.tag(QStringLiteral("bea"), QStringLiteral("react 😴 ") + second);
    for (const char *nick : {"bea", "carlos", "dani"})
        f.tag(QString::fromLatin1(nick), QStringLiteral("react 🔥 ") + second);
    f.setSong(QStringLiteral("Tercera"));
    // Four reactions from three listeners: bea gave two symbols and is counted once as a listener.
    QCOMPARE(f.session.posted,
             QStringList{QStringLiteral("🎵 Fin de «Otra - Canción» — 🔥 3 · 😴 1 (3 oyentes reaccionaron)")});
    // The finished song's reactions are dropped once the summary has been posted.
    QCOMPARE(f.social->state().reactions.size(), 0);
    // One listener.
    f.tag(QStringLiteral("bea"), QStringLiteral("react 👏 ") + f.key());
    f.setSong(QStringLiteral("Cuarta"));
    QCOMPARE(f.session.posted.last(), QStringLiteral("🎵 Fin de «Tercera» — 👏 1 (1 oyente reaccionaron)"));
}

void TestSongSocial::conversationSwitchResets()
{
    SongSocialFixture f;
    f.tag(QStringLiteral("bea"), QStringLiteral("react 🔥 ") + f.key());
    f.receivePoll(QStringLiteral("p1"), {"A", "B"});
    f.current.setState(QStringLiteral("#OndinaRadio")); // the same channel in another case
    QVERIFY(f.social->state().poll);
    f.current.setState(QStringLiteral("#parlavox"));
    // A real change of conversation clears the poll and the reactions, since both belong to the
    // channel they came from.
    QVERIFY(!f.social->state().poll);
    QCOMPARE(f.social->state().reactionCount(QStringLiteral("🔥")), 0);
    QCOMPARE(f.social->songSocialChannel(), QStringLiteral("#parlavox"));
    // Its old end timer no longer fires.
    f.clock.advance(120000);
    // The poll's timer went with it; otherwise a result from the old channel would be posted into
    // the new one.
    QVERIFY(f.session.posted.isEmpty());
}

// An exception while a tag is handled must stay inside the handler: it becomes one log line, and
// the state keeps its earlier value.
void TestSongSocial::failingTagIsLoggedAndLeavesTheState()
{
    SongSocialFixture f;
    // Gives the state some content, so that a reset would be noticed as well as an added poll.
    f.tag(QStringLiteral("bea"), QStringLiteral("react 🔥 ") + f.key());
    const SongSocialState before = f.social->state();
    QStringList lines;
    const int id = Log::addObserver([&](const QString &line) { lines << line; });
    // A poll needs the sender's prefix for the rights check, so that lookup is where the failure
    // happens.
    f.session.prefixesThrow = true;
    f.tag(QStringLiteral("dj"), QStringLiteral("poll p1|60|a|b"));
    // The observer refers to the local list, so it is removed before a failing check below can
    // return.
    Log::removeObserver(id);
    QCOMPARE(f.social->state(), before);
    // Also guards the lines[0] below, because a failed comparison leaves the test here.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(QStringLiteral("⚠️ [OndinaSongSocial] Tag inválida de dj: sin canal")), qPrintable(lines[0]));
}

QTEST_GUILESS_MAIN(TestSongSocial)
#include "test_song_social.moc"

/*
 * Checks the in-memory channel, user and mode records by building them by hand and comparing the
 * result, with no session or socket behind them. Name and status parsing run as plain functions
 * over rows of text, while the channel tests change one IrcChannel step by step and look at its
 * lists and maps after the steps. The mode tests parse the server's own PREFIX and CHANMODES text
 * into an IrcModeTable, which a channel then holds to turn a stored prefix symbol into a role. The
 * test class has no fields, so no slot depends on another having run first.
 */
#include "irc/IrcRecords.h"

#include <QTest>

class TestIrcRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalizeChannelName_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Blanks and the leading colon go, the run of hashes shrinks to one and the rest is
        // lowercased: "  :##Canal " ends as "#canal".
        QTest::newRow("blanks, colon and doubled hash") << QStringLiteral("  :##Canal ") << QStringLiteral("#canal");
        QTest::newRow("bare word") << QStringLiteral("Canal") << QStringLiteral("#canal");
        QTest::newRow("two colons before hash") << QStringLiteral("::#a") << QStringLiteral("#a");
        QTest::newRow("colon hash inside") << QStringLiteral("#a:#b") << QStringLiteral("#a#b");
        // An empty name must not turn into a lone "#", which would look like a channel.
        QTest::newRow("empty stays empty") << QString() << QString();
        QTest::newRow("many hashes") << QStringLiteral("####X") << QStringLiteral("#x");
        QTest::newRow("colon after trim") << QStringLiteral(" : #Foo") << QStringLiteral("#foo");
        // Two rules meet here: "::" folds into one colon, while a colon right before a hash
        // disappears, so "#a::b:#c" gives "#a:b#c".
        QTest::newRow("double colon inside") << QStringLiteral("#a::b:#c") << QStringLiteral("#a:b#c");
    }
    void normalizeChannelName()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // The leading :: is needed: this slot has the same name as the function under test and
        // would hide it, and the slot takes no arguments.
        QCOMPARE(::normalizeChannelName(input), expected);
    }

    void normalizeOrNone()
    {
        // A missing name and an empty one both come back as nullopt, so callers have a single "no
        // channel" case to check.
        QCOMPARE(::normalizeOrNone(std::nullopt), std::nullopt);
        QCOMPARE(::normalizeOrNone(QString()), std::nullopt);
        QCOMPARE(::normalizeOrNone(QStringLiteral("Chat")), std::optional<QString>(QStringLiteral("#chat")));
    }

    void prefixOfPrefersExactSpelling()
    {
        IrcChannel c(QStringLiteral("#c"));
        // The map is filled directly because upsertUser would fold both spellings into one entry.
        // With just "bob" stored, "BOB" finds it ignoring case; once "BOB" is stored too, the
        // exact key wins.
        c.prefixes.insert(QStringLiteral("bob"), QStringLiteral("+"));
        QCOMPARE(c.prefixOf(u"BOB"), std::optional<QString>(QStringLiteral("+")));
        c.prefixes.insert(QStringLiteral("BOB"), QStringLiteral("@"));
        QCOMPARE(c.prefixOf(u"BOB"), std::optional<QString>(QStringLiteral("@")));
        QCOMPARE(c.prefixOf(u"carol"), std::nullopt);
    }

    void upsertUserKeepsStoredSpelling()
    {
        IrcChannel c(QStringLiteral("#c"));
        c.upsertUser(QStringLiteral("bob"));
        // The second call matches "bob" ignoring case, and the host and prefix land under the
        // spelling already stored. A separate "Bob" key would split one user over two entries, and
        // lookups through the user list would miss the data.
        c.upsertUser(QStringLiteral("Bob"), QStringLiteral("host.example"), QStringLiteral("@"));
        QCOMPARE(c.users, QStringList{QStringLiteral("bob")});
        QCOMPARE(c.hosts.value(QStringLiteral("bob")), QStringLiteral("host.example"));
        QCOMPARE(c.prefixes.value(QStringLiteral("bob")), QStringLiteral("@"));
        QVERIFY(!c.hosts.contains(QStringLiteral("Bob")));
        // A prefix that is not given is left alone.
        c.upsertUser(QStringLiteral("BOB"), QStringLiteral("other.example"));
        QCOMPARE(c.prefixes.value(QStringLiteral("bob")), QStringLiteral("@"));
    }

    void removeUserDropsBothMaps()
    {
        IrcChannel c(QStringLiteral("#c"));
        c.upsertUser(QStringLiteral("Ana"), QStringLiteral("h"), QStringLiteral("+"));
        c.upsertUser(QStringLiteral("bob"));
        // The list and both maps have to lose the nick together. The maps end up empty, which also
        // shows that bob, added without host or prefix, got no entry in them.
        c.removeUser(u"ANA");
        QCOMPARE(c.users, QStringList{QStringLiteral("bob")});
        QVERIFY(c.hosts.isEmpty());
        QVERIFY(c.prefixes.isEmpty());
        c.removeUser(u"nobody");
        QCOMPARE(c.users.size(), 1);
    }

    void upsertBanReplacesIgnoringCase()
    {
        IrcChannel c(QStringLiteral("#c"));
        c.upsertBan({QStringLiteral("*!*@Bad.host"), QStringLiteral("op"), std::nullopt});
        // The masks differ in case alone, so this replaces the first ban in its place and takes
        // over the new spelling and setter. Three calls leave two entries.
        c.upsertBan({QStringLiteral("*!*@bad.HOST"), QStringLiteral("op2"), QDateTime::fromSecsSinceEpoch(10)});
        c.upsertBan({QStringLiteral("*!*@other"), QString(), std::nullopt});
        QCOMPARE(c.banList.size(), 2);
        QCOMPARE(c.banList[0].setBy, QStringLiteral("op2"));
        QCOMPARE(c.banList[0].mask, QStringLiteral("*!*@bad.HOST"));
    }

    void addMessageSkipsDuplicateIdsAndKeepsNewest1000()
    {
        IrcChannel c(QStringLiteral("#c"));
        ChatMessage withId = ChatMessage::system(QStringLiteral("#c"), QStringLiteral("a"), QDateTime::currentDateTime());
        withId.messageId = QStringLiteral("id1");
        c.addMessage(withId);
        // The same id a second time is dropped, as happens when history brings back a line already
        // held.
        c.addMessage(withId);
        QCOMPARE(c.messages.size(), 1);
        ChatMessage noId = ChatMessage::system(QStringLiteral("#c"), QStringLiteral("b"), QDateTime::currentDateTime());
        c.addMessage(noId);
        // Lines without an id are not compared by text, so both stay: 1 + 2 = 3.
        c.addMessage(noId);
        QCOMPARE(c.messages.size(), 3);
        // The 3 lines held plus these 1000 exceed the cap by three, so the three oldest fall off
        // the front and the buffer runs from "0" to "999".
        for (int i = 0; i < 1000; ++i) {
            ChatMessage m = noId;
            m.message = QString::number(i);
            c.addMessage(m);
        }
        QCOMPARE(c.messages.size(), IrcChannel::maxMessages);
        QCOMPARE(c.messages.first().message, QStringLiteral("0"));
        QCOMPARE(c.messages.last().message, QStringLiteral("999"));
    }

    void copyIsIndependent()
    {
        IrcChannel c(QStringLiteral("#c"));
        c.upsertUser(QStringLiteral("ana"));
        IrcChannel snapshot = c.copy();
        // The changes are made to the original after the copy, so any list or set still shared
        // would show up in the snapshot.
        c.upsertUser(QStringLiteral("bob"));
        c.modes.insert(QStringLiteral("n"));
        QCOMPARE(snapshot.users, QStringList{QStringLiteral("ana")});
        QVERIFY(snapshot.modes.isEmpty());
        QVERIFY(snapshot != c);
    }

    void copyWithNeverClears()
    {
        IrcUserInfo info;
        info.nick = QStringLiteral("ana");
        info.isAway = true;
        info.awayMessage = QStringLiteral("comiendo: vuelvo a las 15:30 :)");
        IrcUserInfo::Changes changes;
        // Fields of Changes that are not set keep their old value. The away text therefore
        // survives the return, and isAway, not the text, tells whether someone is away.
        changes.isAway = false;
        const IrcUserInfo next = info.copyWith(changes);
        QCOMPARE(next.isAway, false);
        QCOMPARE(next.awayMessage, info.awayMessage);
        QCOMPARE(next.nick, QStringLiteral("ana"));
        IrcUserInfo::Changes server;
        server.server = QStringLiteral("irc.example");
        QCOMPARE(next.copyWith(server).server, std::optional<QString>(QStringLiteral("irc.example")));
    }

    void prefixFromStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expected");
        // The status starts with H (here) or G (gone), and "*" marks a server operator; neither is
        // a channel prefix. Of "@+" just the highest comes back.
        QTest::newRow("oper and voice") << QStringLiteral("H*@+") << QStringLiteral("@");
        QTest::newRow("gone without prefix") << QStringLiteral("G") << QString();
        QTest::newRow("voice only") << QStringLiteral("H+") << QStringLiteral("+");
        // Rank decides, not position: "~" is taken although "+" stands before it.
        QTest::newRow("owner wins") << QStringLiteral("H+~") << QStringLiteral("~");
    }
    void prefixFromStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, expected);
        QCOMPARE(::prefixFromStatus(status), expected);
    }

    // The server's PREFIX decides which symbol means which role.
    void rolesFollowServerPrefix_data()
    {
        QTest::addColumn<QString>("prefixToken");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("role");
        const auto row = [](const char *name, const char *token, const char *symbol, IrcRole role) {
            QTest::newRow(name) << QString::fromUtf8(token) << QString::fromUtf8(symbol) << int(role);
        };
        row("full ~", "(qaohv)~&@%+", "~", IrcRole::Owner);
        row("full &", "(qaohv)~&@%+", "&", IrcRole::Admin);
        row("full @", "(qaohv)~&@%+", "@", IrcRole::Operator);
        row("full %", "(qaohv)~&@%+", "%", IrcRole::Halfop);
        row("full +", "(qaohv)~&@%+", "+", IrcRole::Voice);
        row("short @", "(ov)@+", "@", IrcRole::Operator);
        row("short +", "(ov)@+", "+", IrcRole::Voice);
        // A symbol the server did not announce has no role, even if it is a usual one elsewhere.
        row("short has no owner", "(ov)@+", "~", IrcRole::None);
        row("short has no halfop", "(ov)@+", "%", IrcRole::None);
        row("other symbols q", "(qaohv)!&@%+", "!", IrcRole::Owner);
        // Letters and symbols pair by position: in "(qaov)*!@+" the "!" is second, like "a", so it
        // means Admin here and Owner in the row above.
        row("other symbols a", "(qaov)*!@+", "!", IrcRole::Admin);
        row("multi-prefix highest", "(qaohv)~&@%+", "@+", IrcRole::Operator);
        row("multi-prefix any order", "(qaohv)~&@%+", "+%", IrcRole::Halfop);
        row("no prefix", "(qaohv)~&@%+", "", IrcRole::None);
    }
    void rolesFollowServerPrefix()
    {
        QFETCH(QString, prefixToken);
        QFETCH(QString, symbol);
        QFETCH(int, role);
        IrcModeTable table;
        QVERIFY(table.parsePrefix(prefixToken));
        QCOMPARE(int(ircRoleOfPrefix(symbol, table)), role);

        IrcChannel c(QStringLiteral("#c"));
        // The channel holds the table as a shared pointer to const, and roleOf reads the stored
        // prefix through it. The lookup uses "ana" for the stored "Ana", so it ignores case as
        // well.
        c.modeTable = std::make_shared<const IrcModeTable>(table);
        c.upsertUser(QStringLiteral("Ana"), std::nullopt, symbol);
        QCOMPARE(int(c.roleOf(u"ana")), role);
    }

    void fallbackTableIsTheUsualOne()
    {
        const IrcModeTable &table = *IrcModeTable::fallback();
        QCOMPARE(table.prefixSymbols, QStringLiteral("~&@%+"));
        QCOMPARE(ircRoleOfPrefix(u"~", table), IrcRole::Owner);
        QCOMPARE(table.symbolForLetter(u'h'), QChar(u'%'));
        QCOMPARE(table.letterForSymbol(u'+'), QChar(u'v'));
    }

    void malformedPrefixLeavesTableAlone_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("no parenthesis") << QStringLiteral("ov@+");
        QTest::newRow("unclosed") << QStringLiteral("(ov@+");
        // Two letters against one symbol cannot be paired, so the whole token is refused.
        QTest::newRow("counts differ") << QStringLiteral("(ov)@");
        QTest::newRow("blank inside") << QStringLiteral("(o v)@ +");
    }
    void malformedPrefixLeavesTableAlone()
    {
        QFETCH(QString, token);
        IrcModeTable table;
        QVERIFY(!table.parsePrefix(token));
        // A refused token must leave no half-read pairs behind: the table still equals a default
        // one.
        QCOMPARE(table, IrcModeTable());
    }

    void chanModesGiveArgumentKinds()
    {
        IrcModeTable table;
        // CHANMODES has four comma-separated groups: lists, modes with an argument both ways,
        // modes with one just when set, and modes without. So "k" takes one on removal, "l" only
        // on setting and "n" not at all.
        QVERIFY(table.parseChanModes(u"Ibe,k,FHJLdfjl,ACKMOPRSTcimnprstz"));
        QVERIFY(table.takesArgument(u'b', true));
        QVERIFY(table.takesArgument(u'b', false));
        QVERIFY(table.takesArgument(u'k', false));
        QVERIFY(table.takesArgument(u'l', true));
        QVERIFY(!table.takesArgument(u'l', false));
        QVERIFY(!table.takesArgument(u'n', true));
        QVERIFY(table.takesArgument(u'o', false));   // prefix modes always carry a nick
        QCOMPARE(table.argumentOf(u'I'), IrcModeTable::Argument::List);
        // Two groups instead of four are refused, and the lists parsed before stay in force.
        QVERIFY(!table.parseChanModes(u"b,k"));
        QCOMPARE(table.listModes, QStringLiteral("Ibe"));
    }
};

QTEST_GUILESS_MAIN(TestIrcRecords)
#include "test_irc_records.moc"

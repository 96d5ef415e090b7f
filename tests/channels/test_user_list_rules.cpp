// The user list's order and groups, the channel gates, the conference room
// names, the topic line and the model's incremental updates.

#include "channels/ChangeTopicDialog.h"
#include "channels/UserListModel.h"
#include "channels/UserListPanel.h"
#include "users/NickAvatar.h"
#include "channels/UserListRules.h"

#include <QSignalSpy>
#include <QTest>

#include <random>

namespace {
struct Nick {
    QString nick;
    QString prefix;   // "" for none
};

// An empty prefix is passed on as no prefix at all. Users keep the order given, so any sorting in
// a result comes from the code under test.
IrcChannel channelOf(const QString &name, const QList<Nick> &nicks)
{
    IrcChannel ch(name);
    for (const Nick &n : nicks)
        ch.upsertUser(n.nick, std::nullopt, n.prefix.isEmpty() ? std::nullopt : std::optional<QString>(n.prefix));
    return ch;
}

// "h:label" for headers and the nick for rows.
QStringList render(const QList<UserListItem> &items)
{
    // Flattens headers and rows into one list, so a single comparison covers the groups, their
    // order and the nicks inside them.
    QStringList out;
    for (const UserListItem &i : items)
        out << (i.header ? QStringLiteral("h:") + i.text : i.text);
    return out;
}
} // namespace

// Most tests feed small hand-made channels to the rule functions and compare texts. The last two
// follow the model as the channel changes: one counts the rows touched by single changes, the
// other makes hundreds of random ones and compares each result with a list built from scratch. No
// test needs a window or a connection.
class TestUserListRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buildsGroups_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QStringList>("nicks");   // "prefix|nick"
        QTest::addColumn<QStringList>("robots");
        QTest::addColumn<QString>("dj");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // One nick per role, to fix the order of the groups: voice comes before halfops.
        QTest::newRow("roles") << "#c" << QStringList{"~|ana", "&|bea", "@|Carl", "+|dan", "%|eva", "|fer"} << QStringList{}
                               << "" << ""
                               << QStringList{"h:👑 Dueños", "ana", "h:🛡️ Admins", "bea", "h:⚡ Ops", "Carl", "h:🎙️ Voice",
                                              "dan", "h:🎵 Halfops", "eva", "h:👤 Usuarios", "fer"};
        // A comparison by character code would put Alice first as well as bob after her, but the
        // nicks are given the other way round, so the list has to be sorted.
        QTest::newRow("case-insensitive order") << "#c" << QStringList{"|bob", "|Alice"} << QStringList{} << "" << ""
                                                << QStringList{"h:👤 Usuarios", "Alice", "bob"};
        // The search ignores case and matches inside the nick: "AL" finds Pascal and Alice. Groups
        // keep their header as long as one member is left.
        QTest::newRow("search AL") << "#c" << QStringList{"@|Pascal", "|bob", "|Alice"} << QStringList{} << "" << "AL"
                                   << QStringList{"h:⚡ Ops", "Pascal", "h:👤 Usuarios", "Alice"};
        // The DJ ranks after the halfops and before the robots, and the plain users come last. The
        // robots split the users in two, so their header appears twice.
        QTest::newRow("dj with robots") << "#OndinaRadio" << QStringList{"%|hop", "|dj_sol", "|zed", "@|bot1"}
                                        << QStringList{"bot1"} << "Dj_Sol" << ""
                                        << QStringList{"h:🎵 Halfops", "hop", "h:👤 Usuarios", "dj_sol", "h:🤖 Bots", "bot1",
                                                       "h:👤 Usuarios", "zed"};
        // With no robots in between, the DJ and the plain users are neighbours and share one
        // header.
        QTest::newRow("dj without robots") << "#OndinaRadio" << QStringList{"%|hop", "|dj_sol", "|zed"} << QStringList{}
                                           << "Dj_Sol" << ""
                                           << QStringList{"h:🎵 Halfops", "hop", "h:👤 Usuarios", "dj_sol", "zed"};
        // Outside the radio channel the DJ text is ignored and the order is alphabetical.
        QTest::newRow("dj elsewhere") << "#otro" << QStringList{"|zed", "|dj_sol"} << QStringList{} << "Dj_Sol" << ""
                                      << QStringList{"h:👤 Usuarios", "dj_sol", "zed"};
        QTest::newRow("bang is admin") << "#c" << QStringList{"!|root", "|zoe", "@|op"} << QStringList{} << "" << ""
                                       << QStringList{"h:🛡️ Admins", "root", "h:⚡ Ops", "op", "h:👤 Usuarios", "zoe"};
        // With several symbols the highest one decides: "@+" goes to the operators and "~@" to the
        // owners.
        QTest::newRow("highest held") << "#c" << QStringList{"@+|mix", "+|vo", "~@|boss"} << QStringList{} << "" << ""
                                      << QStringList{"h:👑 Dueños", "boss", "h:⚡ Ops", "mix", "h:🎙️ Voice", "vo"};
    }
    void buildsGroups()
    {
        QFETCH(QString, channel);
        QFETCH(QStringList, nicks);
        QFETCH(QStringList, robots);
        QFETCH(QString, dj);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        // Each entry is cut at the bar: "@+|mix" gives the prefix "@+" and the nick "mix", and
        // "|fer" an empty prefix.
        QList<Nick> list;
        for (const QString &n : nicks)
            list.append({n.section(u'|', 1), n.section(u'|', 0, 0)});
        const IrcChannel ch = channelOf(channel.toLower(), list);
        UserListInputs in;
        in.conversation = channel;
        // A pointer to the local channel, which has to outlive the inputs.
        in.record = &ch;
        in.djText = dj.isEmpty() ? std::nullopt : std::optional<QString>(dj);
        in.isRobot = [robots](const IrcChannel &, const QString &nick) { return robots.contains(nick); };
        in.search = search;
        QCOMPARE(render(buildUserListItems(in)), expected);
    }

    void withoutRecordEveryoneIsPlain()
    {
        // With no record there are no roles to read: the names come from users as they are, "@op"
        // keeps its symbol, and one group holds them.
        UserListInputs in;
        in.conversation = QStringLiteral("#c");
        in.users = {QStringLiteral("@op"), QStringLiteral("bea")};
        QCOMPARE(render(buildUserListItems(in)), (QStringList{"h:👤 Usuarios", "@op", "bea"}));
        // The first argument being false overrides the other two, even for an owner.
        QCOMPARE(userListGroupLabel(false, true, IrcRole::Owner), QStringLiteral("👤 Usuarios"));
    }

    void robotWithOpRanksSix()
    {
        // Being a robot outweighs the operator role, and the DJ's 5 falls between the halfop's 4
        // and the robot's 6. These numbers give the order of the groups above.
        QCOMPARE(userListRank(IrcRole::Operator, true, false), 6);
        QCOMPARE(userListRank(IrcRole::None, false, true), 5);
        QCOMPARE(userListRank(IrcRole::Voice, false, false), 3);
        QCOMPARE(userListRank(IrcRole::Halfop, false, false), 4);
    }

    void canManage_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("ircOp");
        QTest::addColumn<bool>("expected");
        QTest::newRow("!") << "!" << false << true;
        QTest::newRow("@+") << "@+" << false << true;
        QTest::newRow("~") << "~" << false << true;
        QTest::newRow("%") << "%" << false << true;
        // Voice alone does not manage a channel; halfop, above, is the lowest role that does.
        QTest::newRow("+") << "+" << false << false;
        QTest::newRow("none") << "" << false << false;
        // An IRC operator may manage without any prefix, provided that the channel is known, as
        // the checks in canManage() show.
        QTest::newRow("none, IRC operator") << "" << true << true;
    }
    void canManage()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, ircOp);
        QFETCH(bool, expected);
        QHash<QString, IrcChannel> channels;
        channels.insert(QStringLiteral("#canal"), channelOf(QStringLiteral("#canal"), {{QStringLiteral("yo"), prefix}}));
        // The channel and the nick are asked for in a different case from the one stored.
        QCOMPARE(canManageChannel(QStringLiteral("#CANAL"), channels, QStringLiteral("Yo"), ircOp), expected);
        // Operator status does not help in a channel we have no record of, nor, on the next line,
        // when our own nick is unknown.
        QVERIFY(!canManageChannel(QStringLiteral("#otro"), channels, QStringLiteral("yo"), true));
        QVERIFY(!canManageChannel(QStringLiteral("#canal"), channels, std::nullopt, true));
    }

    void rolesFollowTheServerTable()
    {
        // A server whose PREFIX shows the owner as "*": the gate admits it.
        IrcModeTable table;
        // Pairs the letters with the symbols in order: q with "*", o with "@" and v with "+".
        QVERIFY(table.parsePrefix(u"(qov)*@+"));
        QCOMPARE(highestUserListRole(u"*", table), IrcRole::Owner);
        QVERIFY(rolesCanManage(userListRoles(u"*", table)));
        // The table ranks the symbols, so their order in the text makes no difference.
        QCOMPARE(highestUserListRole(u"+@", table), IrcRole::Operator);
    }

    void conferenceRooms_data()
    {
        // A room is "channel_", the name and a stamp. The name may hold underscores itself, so the
        // last one is the cut: channel_mi_canal_123 gives #mi_canal. An empty expectation stands
        // for no channel.
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("channel");
        QTest::newRow("plain") << "channel_mi_123" << "#mi";
        QTest::newRow("underscore name") << "channel_mi_canal_123" << "#mi_canal";
        QTest::newRow("no name") << "channel__123" << "";
        QTest::newRow("no stamp") << "channel_mi" << "";
        QTest::newRow("other room") << "private_mi_1" << "";
    }
    void conferenceRooms()
    {
        QFETCH(QString, room);
        QFETCH(QString, channel);
        QCOMPARE(conferenceChannelOfRoom(room).value_or(QString()), channel);
    }

    void conferenceMark()
    {
        // The room stands for #mi_canal, so it marks Ana there whatever the case, but not in #mi,
        // whose name is just the beginning of it.
        const QList<ConferenceParticipant> people{{QStringLiteral("Ana"), QStringLiteral("channel_mi_canal_99")}};
        QVERIFY(userListConferenceMark(QStringLiteral("#Mi_Canal"), QStringLiteral("ana"), {}, people));
        QVERIFY(!userListConferenceMark(QStringLiteral("#mi"), QStringLiteral("ana"), {}, people));
        // The second source of the mark: members by channel, with no participants given. The
        // stored names are in lower case and the question is not.
        QHash<QString, QSet<QString>> members{{QStringLiteral("#mi"), {QStringLiteral("bea")}}};
        QVERIFY(userListConferenceMark(QStringLiteral("#MI"), QStringLiteral("Bea"), members, {}));
        // Without a conversation there is no mark, even for a nick that is a member somewhere.
        QVERIFY(!userListConferenceMark(QString(), QStringLiteral("Bea"), members, {}));
    }

    void topicIsOneLine()
    {
        QCOMPARE(topicLineFromField(QStringLiteral("  hola\nmundo  ")), QStringLiteral("hola mundo"));
        // A run of line breaks becomes a single space, and a text of blanks alone, below, becomes
        // empty.
        QCOMPARE(topicLineFromField(QStringLiteral("a\r\n\r\nb")), QStringLiteral("a b"));
        QCOMPARE(topicLineFromField(QStringLiteral(" \n ")), QString());
    }

    void rowBadges_data()
    {
        QTest::addColumn<QString>("nick");
        // The role travels as an int and is cast back in rowBadges().
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("robot");
        QTest::addColumn<bool>("dj");
        QTest::addColumn<QStringList>("badges");
        QTest::newRow("op") << "ana" << int(IrcRole::Operator) << false << false << QStringList{"Operador"};
        // A robot shows its own badge in place of the role's.
        QTest::newRow("robot op") << "bot" << int(IrcRole::Operator) << true << false << QStringList{"Robot"};
        // This nick gets no operator badge, though it holds the role and is not marked as a robot.
        QTest::newRow("Parlavox op") << "Parlavox" << int(IrcRole::Operator) << false << false << QStringList{};
        // The DJ badge is added after the role's and does not replace it.
        QTest::newRow("dj voiced") << "dj" << int(IrcRole::Voice) << false << true << QStringList{"Voz", "DJ"};
        QTest::newRow("admin") << "root" << int(IrcRole::Admin) << false << false << QStringList{};
        QTest::newRow("owner") << "boss" << int(IrcRole::Owner) << false << false << QStringList{"Dueño"};
        QTest::newRow("halfop") << "eva" << int(IrcRole::Halfop) << false << false << QStringList{"Hop"};
    }
    void rowBadges()
    {
        QFETCH(QString, nick);
        QFETCH(int, role);
        QFETCH(bool, robot);
        QFETCH(bool, dj);
        QFETCH(QStringList, badges);
        QStringList texts;
        // Each badge is a pair; the text is compared and the second part is left out.
        for (const auto &b : UserListDelegate::badgesFor(nick, IrcRole(role), robot, dj, Qt::blue))
            texts << b.first;
        QCOMPARE(texts, badges);
    }

    void animatedSwitchResolvesAgain()
    {
        bool animated = true;
        NickAvatarServices services;
        // Captured by reference, so flipping the local variable changes what the registry reads
        // next.
        services.animatedAvatars = [&animated] { return animated; };
        NickAvatarRegistry registry(services);
        NickAvatarEntry &entry = registry.entryFor(QStringLiteral("Ana"));
        // The first call settles the starting inputs, so the generation read after it is a stable
        // base for counting.
        registry.inputsChanged();
        const int start = entry.generation();
        registry.inputsChanged();   // nothing changed: no new resolution
        QCOMPARE(entry.generation(), start);
        for (int i = 1; i <= 3; ++i) {
            animated = !animated;
            registry.inputsChanged();
            // Each flip causes exactly one new resolution, in both directions: start + 1, + 2, +
            // 3.
            QCOMPARE(entry.generation(), start + i);
        }
    }

    void modelAppliesChangesInPlace()
    {
        IrcChannel ch = channelOf(QStringLiteral("#c"), {{"ana", "@"}, {"bob", ""}, {"cid", ""}});
        UserListInputs in;
        in.conversation = QStringLiteral("#c");
        // The inputs point at the channel itself, so the changes made below are seen without
        // setting the record again.
        in.record = &ch;
        UserListModel model;
        model.setItems(buildUserListItems(in));
        // The spies come after the first fill, so they count the later changes alone.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);

        ch.upsertUser(QStringLiteral("bea"));   // a join: one row
        model.setItems(buildUserListItems(in));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(removed.count(), 0);

        ch.removeUser(u"cid");   // a part: one row
        model.setItems(buildUserListItems(in));
        QCOMPARE(removed.count(), 1);

        ch.prefixes.insert(QStringLiteral("bob"), QStringLiteral("@"));   // +o: a move under "⚡ Ops"
        model.setItems(buildUserListItems(in));
        QCOMPARE(render(model.items()), render(buildUserListItems(in)));
        // ana and bob are now both operators. cid has left, and bea is the one plain user
        // remaining.
        QCOMPARE(render(model.items()), (QStringList{"h:⚡ Ops", "ana", "bob", "h:👤 Usuarios", "bea"}));
        QCOMPARE(reset.count(), 0);
        // The join and the part used up two signals, which leaves two for the move: one rowsMoved,
        // or a removal and an insertion.
        QVERIFY(inserted.count() + moved.count() + removed.count() <= 4);
    }

    // Joins, parts, renames and prefix or host changes placed one by one give
    // the rows (and keys) of a whole build, without a reset.
    void updateMatchesWholeBuild_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("withRecord");
        QTest::newRow("channel") << "#c" << "" << true;
        QTest::newRow("radio with its DJ") << "#OndinaRadio" << "" << true;
        QTest::newRow("filtered") << "#c" << "n1" << true;
        QTest::newRow("no record") << "#c" << "" << false;
    }
    void updateMatchesWholeBuild()
    {
        QFETCH(QString, channel);
        QFETCH(QString, search);
        QFETCH(bool, withRecord);
        // No prefix is listed twice, so plain users come up twice as often as any other kind.
        static const QStringList symbols{"", "", "+", "@", "%", "~", "@+", "!"};
        // A fixed seed makes the same changes on each run, so a step reported in a failure can be
        // reproduced.
        std::mt19937 random(7);
        // Gives 0 to n - 1; n must be above zero, because it is the divisor.
        auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        IrcChannel ch(channel);
        for (int i = 0; i < 60; ++i)
            ch.upsertUser(QStringLiteral("n%1").arg(i), QStringLiteral("u@h%1").arg(i),
                          symbols[i % symbols.size()].isEmpty() ? std::nullopt : std::optional<QString>(symbols[i % symbols.size()]));
        UserListInputs in;
        in.conversation = channel;
        // Written with a capital while the nick is n3, so the DJ has to be matched without regard
        // to case.
        in.djText = QStringLiteral("N3");
        in.search = search;
        // Robots are told by their host here, so a host change alone can move a nick to another
        // group.
        in.isRobot = [](const IrcChannel &c, const QString &nick) { return c.hosts.value(nick).contains(u"bots"); };
        // Has to run after each change and before the update: the users are a copy, and the record
        // is either the live channel or null.
        auto point = [&] {
            in.record = withRecord ? &ch : nullptr;
            in.users = ch.users;
        };
        point();
        UserListModel model;
        model.update(in);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // New names count from 100, clear of the initial n0 to n59 even when case is ignored.
        int fresh = 100;
        for (int step = 0; step < 400; ++step) {
            const QString someone = ch.users.isEmpty() ? QString() : ch.users[pick(int(ch.users.size()))];
            QString what;
            // An empty channel has nobody to act on, so the step is forced to be a join.
            switch (someone.isEmpty() ? 0 : pick(6)) {
            case 0:
                what = QStringLiteral("join");
                ch.upsertUser(QStringLiteral("N%1").arg(fresh++), QStringLiteral("u@h"));
                break;
            case 1: what = QStringLiteral("part ") + someone; ch.removeUser(someone); break;
            case 2: {
                const QString sym = symbols[pick(int(symbols.size()))];
                what = QStringLiteral("mode ") + someone + sym;
                // Removes the entry, as a user with no prefix has none in the map.
                if (sym.isEmpty())
                    ch.prefixes.remove(someone);
                else
                    ch.prefixes.insert(someone, sym);
                break;
            }
            case 3:
                what = QStringLiteral("host ") + someone;
                ch.hosts.insert(someone, pick(2) ? QStringLiteral("x@bots.net") : QStringLiteral("x@casa.net"));
                break;
            case 4: {   // a rename keeps the place in the list and moves prefix and host
                // One time in three the rename changes nothing but the case, which is the same
                // nick to the server but a new text for the row.
                const QString to = pick(3) ? QStringLiteral("r%1").arg(fresh++) : someone.toUpper();
                what = QStringLiteral("nick ") + someone + QStringLiteral(" ") + to;
                ch.users[ch.indexOfUser(someone)] = to;
                // Checked first because take() on a missing key returns an empty value, which
                // would then be stored for the new name.
                if (ch.prefixes.contains(someone))
                    ch.prefixes.insert(to, ch.prefixes.take(someone));
                if (ch.hosts.contains(someone))
                    ch.hosts.insert(to, ch.hosts.take(someone));
                break;
            }
            // Two changes in a single update. Both picks may fall on the same nick, which then
            // ends up with no prefix.
            default: {
                const QString other = ch.users[pick(int(ch.users.size()))];
                what = QStringLiteral("modes ") + someone + QStringLiteral(" ") + other;
                ch.prefixes.insert(someone, QStringLiteral("@"));
                ch.prefixes.remove(other);
                break;
            }
            }
            point();
            model.update(in);
            // The whole build is the reference that the incremental result has to equal at each
            // step.
            const QList<UserListItem> want = buildUserListItems(in);
            QStringList got, wanted;
            // The key is compared along with the text, so a row that looks right but kept an old
            // key fails too.
            for (const UserListItem &i : model.items())
                got << i.key + u'=' + i.text;
            for (const UserListItem &i : want)
                wanted << i.key + u'=' + i.text;
            if (got != wanted)
                QFAIL(qPrintable(QStringLiteral("step %1 (%2): %3 vs %4").arg(step).arg(what, got.join(u','), wanted.join(u','))));
        }
        // Not one of the 400 steps may fall back on resetting the model, even when the rows come
        // out right.
        QCOMPARE(reset.count(), 0);
    }
};

// Runs without a GUI application, so tests added here cannot create widgets.
QTEST_GUILESS_MAIN(TestUserListRules)
#include "test_user_list_rules.moc"

// What the sidebar lists and in which order, from its inputs alone.

#include "irc/ChatMessage.h"
#include "screens/chat/sidebar/SidebarList.h"
#include "screens/chat/sidebar/SidebarSections.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {

// "H:TITLE", "R:name" (+ "*" draggable, "~" archived), "B:canales", "B:privados", "V", "G".
QString layoutOf(const QList<SidebarItem> &items)
{
    // Turns the item list into one line of text, so a whole layout can be compared at once and a
    // failure shows both versions in full.
    QStringList out;
    for (const SidebarItem &i : items) {
        switch (i.kind) {
        // Uses the delegate's own titles, so the expected strings contain the heading text as it
        // is shown.
        case SidebarItemKind::Header: out << QStringLiteral("H:") + SidebarDelegate::headerTitle(i.header); break;
        case SidebarItemKind::Row:
            out << QStringLiteral("R:") + i.name + (i.draggable ? QStringLiteral("*") : QString()) + (i.archived ? QStringLiteral("~") : QString());
            break;
        case SidebarItemKind::CloseAllChannels: out << QStringLiteral("B:canales"); break;
        case SidebarItemKind::CloseAllPrivates: out << QStringLiteral("B:privados"); break;
        case SidebarItemKind::VoicePanel: out << QStringLiteral("V"); break;
        case SidebarItemKind::Gap: out << QStringLiteral("G"); break;
        }
    }
    return out.join(u'|');
}

QSet<QString> setOf(const QStringList &l) { return QSet<QString>(l.cbegin(), l.cend()); }

// The time is in milliseconds since the epoch. The tests use small made-up values, as what counts
// is which message is newer.
ChatMessage message(const QString &conversation, const QString &nick, qint64 at)
{
    ChatMessage m;
    m.channel = conversation;
    m.nick = nick;
    m.message = QStringLiteral("hola");
    m.timestamp = QDateTime::fromMSecsSinceEpoch(at, Qt::UTC);
    return m;
}

} // namespace

// The builder gets everything through SidebarInputs, so most tests here need no session or screen:
// they fill in the fields that matter and compare the items.
class SidebarSectionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sections_data();
    void sections();
    void orderByPositionThenActivity();
    void drops_data();
    void drops();
    void privatesAreSpelledAndRobotsRecognised_data();
    void privatesAreSpelledAndRobotsRecognised();
    void selectionUnreadAndOfficial();
    void anUnreadChangeTouchesOnlyItsRow();
    void structuralChangesKeepTheModelConsistent();
    void badgePlacement();
};

void SidebarSectionsTest::sections_data()
{
    QTest::addColumn<QStringList>("conversations");
    QTest::addColumn<QStringList>("favourites");
    QTest::addColumn<QStringList>("archived");
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QString>("expected");
    // The privates' header and the voice panel appear even when no conversation is open.
    QTest::newRow("nothing open") << QStringList{} << QStringList{} << QStringList{} << QStringList{}
                                  << QStringLiteral("H:MENSAJES PRIVADOS|V");
    // ana is in the open list but still has a row, so Recents shows just #viejo and eva. #fav and
    // dani share a header, yet each is alone among its kind, so neither gets the "*".
    QTest::newRow("every section")
        << QStringList{"#a", "#b", "#fav", "ana", "bea", "carla", "dani"} << QStringList{"#fav", "dani"}
        << QStringList{"carla"} << QStringList{"#viejo", "ana", "eva"}
        << QStringLiteral("H:FAVORITOS|R:#fav|R:dani|G|H:CANALES|R:#a*|R:#b*|G|B:canales|G|H:MENSAJES PRIVADOS|"
                          "R:ana*|R:bea*|G|H:PRIVADOS ARCHIVADOS|R:carla~|G|B:privados|V|G|H:RECIENTES|R:#viejo|R:eva");
    // Being archived wins over being a favourite: there is no favourites section, and the close
    // button for privates stays.
    QTest::newRow("an archived favourite only shows archived")
        << QStringList{"ana"} << QStringList{"ana"} << QStringList{"ana"} << QStringList{}
        << QStringLiteral("H:MENSAJES PRIVADOS|G|H:PRIVADOS ARCHIVADOS|R:ana~|G|B:privados|V");
    // With two favourite channels both can be dragged. The close button for channels appears
    // although the channels' section itself is empty.
    QTest::newRow("all channels favourites")
        << QStringList{"#a", "#b"} << QStringList{"#a", "#b"} << QStringList{} << QStringList{}
        << QStringLiteral("H:FAVORITOS|R:#a*|R:#b*|G|B:canales|G|H:MENSAJES PRIVADOS|V");
    QTest::newRow("one row is not draggable")
        << QStringList{"#a", "ana"} << QStringList{} << QStringList{} << QStringList{}
        << QStringLiteral("H:CANALES|R:#a|G|B:canales|G|H:MENSAJES PRIVADOS|R:ana|G|B:privados|V");
    // The session nick is "Yo", so "#YO" and "##yo" are both left out, and #a, now alone, is not
    // draggable.
    QTest::newRow("the own-nick channel in any case")
        << QStringList{"#YO", "##yo", "#a"} << QStringList{} << QStringList{} << QStringList{}
        << QStringLiteral("H:CANALES|R:#a|G|B:canales|G|H:MENSAJES PRIVADOS|V");
}

void SidebarSectionsTest::sections()
{
    QFETCH(QStringList, conversations);
    QFETCH(QStringList, favourites);
    QFETCH(QStringList, archived);
    QFETCH(QStringList, open);
    QFETCH(QString, expected);
    LastActivityIndex activity;
    // Older first, so the map order is also the activity order.
    QList<ChatMessage> messages;
    // The first name gets 1000000, the second 999000 and so on. Sorting by newest first therefore
    // keeps the names in the order the data row gives them.
    for (int i = 0; i < conversations.size(); ++i)
        messages << message(conversations.at(i), QStringLiteral("x"), 1000000 - i * 1000);
    activity.rebuild(messages);
    SidebarInputs in;
    in.conversations = conversations;
    // Passed as a pointer, so the index has to outlive the build.
    in.activity = &activity;
    in.sessionNick = QStringLiteral("Yo");
    in.favourites = setOf(favourites);
    in.archived = setOf(archived);
    in.openConversations = open;
    QCOMPARE(layoutOf(buildSidebarItems(in)), expected);
}

void SidebarSectionsTest::orderByPositionThenActivity()
{
    LastActivityIndex activity;
    activity.rebuild({message("#viejo", "x", 1000), message("#nuevo", "x", 5000), message("#medio", "x", 3000),
                      message("#guardado", "x", 10)});
    SidebarInputs in;
    // #guardado has the oldest message and #otro none; they come first because they are in the
    // saved order, which outranks activity.
    in.conversations = {"#viejo", "#sin", "#nuevo", "#medio", "#guardado", "#otro"};
    in.activity = &activity;
    in.order = {"#guardado", "#otro"};
    QList<SidebarItem> items = buildSidebarItems(in);
    // Saved ones first in saved order; the rest newest first; no messages last.
    QCOMPARE(sidebarGroupNames(items, SidebarGroup::Channels),
             (QStringList{"#guardado", "#otro", "#nuevo", "#medio", "#viejo", "#sin"}));
    // After a drop every name of the section is saved; names added later go after them.
    in.order = reorderSidebar("#viejo", "#guardado", sidebarGroupNames(items, SidebarGroup::Channels), in.order);
    in.conversations << "#recien";
    // #recien has the newest message of all and still ends up last, since the other names now have
    // saved places.
    activity.add(message("#recien", "x", 99999));
    items = buildSidebarItems(in);
    QCOMPARE(sidebarGroupNames(items, SidebarGroup::Channels),
             (QStringList{"#viejo", "#guardado", "#otro", "#nuevo", "#medio", "#sin", "#recien"}));
}

void SidebarSectionsTest::drops_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("expected");
    const QStringList section{"#a", "#b", "#c", "#d"};
    // Without #a the section is #b, #c, #d. Putting #a before the target #c gives #b, #a, #c, #d,
    // and the saved #gone follows.
    QTest::newRow("first onto third") << "#a" << "#c" << QStringList{"#b", "#a", "#c", "#d", "#gone"};
    QTest::newRow("last onto first") << "#d" << "#a" << QStringList{"#d", "#a", "#b", "#c", "#gone"};
    // With no such target the name goes to the end of its section, which is still ahead of #gone.
    QTest::newRow("onto an unknown name: the end") << "#b" << "#zz" << QStringList{"#a", "#c", "#d", "#b", "#gone"};
}

// The section spells its first name "#A" while the data rows use "#a": names match in any case and
// come out in lower case. #c, which is in both the section and the saved list, must appear once.
void SidebarSectionsTest::drops()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(QStringList, expected);
    // Saved entries whose conversation is gone stay after the section.
    QCOMPARE(reorderSidebar(dragged, target, {"#A", "#b", "#c", "#d"}, {"#c", "#gone"}), expected);
}

void SidebarSectionsTest::privatesAreSpelledAndRobotsRecognised_data()
{
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<QString>("spelled");
    QTest::addColumn<bool>("robot");
    QTest::newRow("from the user lists") << "ana" << "AnA" << false;
    QTest::newRow("from its own messages") << "bea" << "BeA" << false;
    // Neither the user lists nor a message knows carla, so the conversation name is shown as it
    // is.
    QTest::newRow("unchanged") << "carla" << "carla" << false;
    // The spelling comes from the robot's own message; the ending is recognised without regard to
    // case.
    QTest::newRow("ends with bot") << "trivialbot" << "TrivialBot" << true;
    QTest::newRow("starts with radio") << "radiodj" << "radiodj" << true;
    // No name pattern applies here; the match comes from the customRobots set filled in below.
    QTest::newRow("custom robot") << "orfeo" << "orfeo" << true;
}

void SidebarSectionsTest::privatesAreSpelledAndRobotsRecognised()
{
    QFETCH(QString, conversation);
    QFETCH(QString, spelled);
    QFETCH(bool, robot);
    LastActivityIndex activity;
    // The newer message in bea's conversation is by "yo". It must not lend its spelling, since its
    // nick is not the conversation's name.
    activity.rebuild({message("bea", "BeA", 10), message("bea", "yo", 20), message("trivialbot", "TrivialBot", 5)});
    SidebarInputs in;
    in.conversations = {conversation};
    in.activity = &activity;
    in.userSpelling = {{"ana", "AnA"}};
    in.customRobots = {"orfeo"};
    const QList<SidebarItem> items = buildSidebarItems(in);
    // Skips headers and other items to reach the single row that one conversation produces.
    const auto it = std::find_if(items.begin(), items.end(), [](const SidebarItem &i) { return i.kind == SidebarItemKind::Row; });
    QVERIFY(it != items.end());
    QCOMPARE(it->displayNick, spelled);
    QCOMPARE(it->robot, robot);
}

void SidebarSectionsTest::selectionUnreadAndOfficial()
{
    SidebarInputs in;
    in.conversations = {"#parlavox", "#otro", "ana"};
    // Written in capitals on purpose: the selection must find "ana" in any case.
    in.current = QStringLiteral("ANA");
    in.unread = {{"#otro", 3}, {"ana", 0}};
    const QList<SidebarItem> items = buildSidebarItems(in);
    for (const SidebarItem &i : items) {
        if (i.kind != SidebarItemKind::Row)
            continue;
        QCOMPARE(i.selected, i.name == u"ana");
        QCOMPARE(i.official, i.name == u"#parlavox");
        // A count of 0 and a name missing from the map both give 0.
        QCOMPARE(i.unread, i.name == u"#otro" ? 3 : 0);
    }
    // The leading # may be missing on one side, but a longer name that merely starts the same is
    // not official.
    QVERIFY(isOfficialChannel("parlavox", "#parlavox"));
    QVERIFY(!isOfficialChannel("#parlavox2", "#parlavox"));
}

void SidebarSectionsTest::anUnreadChangeTouchesOnlyItsRow()
{
    SidebarModel model;
    // Checks the model's contract while it changes and reports a breach as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    SidebarInputs in;
    for (int i = 0; i < 30; ++i)
        in.conversations << QStringLiteral("#c%1").arg(i) << QStringLiteral("nick%1").arg(i);
    model.setItems(buildSidebarItems(in));
    model.takeChangedCount();
    QList<QPair<int, int>> changed;
    int structural = 0;
    // Connected after the first fill, so the signals of building up the 60 conversations are not
    // counted.
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &a, const QModelIndex &b) { changed << qMakePair(a.row(), b.row()); });
    connect(&model, &QAbstractItemModel::rowsInserted, this, [&] { ++structural; });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [&] { ++structural; });
    connect(&model, &QAbstractItemModel::rowsMoved, this, [&] { ++structural; });
    connect(&model, &QAbstractItemModel::modelReset, this, [&] { ++structural; });
    in.unread = {{"nick7", 4}};
    model.setItems(buildSidebarItems(in));
    // One new count must lead to a single dataChanged and no insert, remove, move or reset, which
    // would make the view redo far more than one row.
    QCOMPARE(structural, 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.itemAt(changed.first().first)->name, QStringLiteral("nick7"));
}

void SidebarSectionsTest::structuralChangesKeepTheModelConsistent()
{
    SidebarModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    SidebarInputs in;
    in.conversations = {"#a", "#b", "#c", "ana", "bea"};
    // The steps fill an empty model, remove rows, then insert and move at once (#c falls behind
    // #d, bea passes ana), and last drop all conversations.
    const QList<QStringList> steps = {{"#a", "#b", "#c", "ana", "bea"}, {"#c", "ana"}, {"#d", "#c", "#a", "bea", "ana"}, {}};
    for (const QStringList &step : steps) {
        in.conversations = step;
        in.order = step;   // moves as well as inserts and removals
        const QList<SidebarItem> wanted = buildSidebarItems(in);
        model.setItems(wanted);
        // The end result must equal the wanted list, while the tester above watches that the
        // signals on the way agree with the rows.
        QCOMPARE(model.items(), wanted);
    }
}

void SidebarSectionsTest::badgePlacement()
{
    SidebarItem channel;
    channel.kind = SidebarItemKind::Row;
    channel.name = QStringLiteral("#canal");
    channel.unread = 5;
    // Copied after unread is set, so both rows have a badge of 5 and differ in name and kind.
    SidebarItem priv = channel;
    priv.name = QStringLiteral("ana");
    priv.isPrivate = true;
    const QRect rect(0, 0, 260, 56);
    const QRectF star = SidebarDelegate::starRect(rect);
    const QRectF channelBadge = SidebarDelegate::badgeRect(rect, channel);
    const QRectF privateBadge = SidebarDelegate::badgeRect(rect, priv);
    // A channel's pill sits in the trailing area, just before the star.
    QVERIFY(channelBadge.right() <= star.left());
    // Together with the check above this keeps the gap between pill and star from 0 to just under
    // 8 pixels.
    QVERIFY(star.left() - channelBadge.right() < 8);
    // A private's pill follows its title and "PRIV", well before the trailing buttons.
    QVERIFY(privateBadge.left() < channelBadge.left() - 40);
    QVERIFY(privateBadge.right() < star.left());
    channel.unread = 0;
    // Nothing unread gives an empty rectangle, so no room is taken by a badge.
    QVERIFY(SidebarDelegate::badgeRect(rect, channel).isEmpty());
    QCOMPARE(SidebarDelegate::starTooltip(channel), QStringLiteral("Marcar como favorito"));
    channel.favourite = true;
    QCOMPARE(SidebarDelegate::starTooltip(channel), QStringLiteral("Quitar de favoritos"));
    // The cross does different things, so its tooltip differs: a channel is left, a private is
    // just closed.
    QCOMPARE(SidebarDelegate::closeTooltip(channel), QStringLiteral("Salir del canal"));
    QCOMPARE(SidebarDelegate::closeTooltip(priv), QStringLiteral("Cerrar privado"));
}

QTEST_MAIN(SidebarSectionsTest)
#include "test_sidebar_sections.moc"

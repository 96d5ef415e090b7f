// The sidebar inside a chat screen over a socketless session: rows, clicks,
// close actions, order, favourites and the pulse of its badges.

#include "../ChatScreenRig.h"

#include "core/SharedTicker.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/sidebar/ConversationSidebar.h"
#include "screens/chat/sidebar/SidebarActions.h"
#include "screens/chat/sidebar/SidebarSeams.h"
#include "screens/chat/sidebar/SidebarViews.h"
#include "settings/SmallPreferences.h"
#include "store/FavoriteChannels.h"
#include "users/RobotRule.h"
#include "users/UsersServices.h"

#include <QTest>
#include <QDialog>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

namespace {

// Drives a real chat screen over a session that has no socket and checks its sidebar from the
// outside. IRC lines and clicks go in through the rig; rows, sent lines, provider states and snack
// bars are read back. Replacements in the container, such as another preferences store, go in
// before show(), which builds the screen and finds the sidebar. After that a test changes state,
// calls rebuildNow() and reads the items again, because the helpers look at the item list of the
// last rebuild. Time comes from the rig's clock, so throttles and pulses are stepped by hand.
struct SidebarRig : ChatScreenRig {
    ConversationSidebar *sidebar = nullptr;
    SidebarRig() { installConversationSidebar(container); }
    // Must come before the other helpers, which go through the sidebar pointer set here. The
    // initial join is skipped so that the channels in the list are the ones a test joins itself.
    ConversationSidebar &show()
    {
        connectAs();
        ChatScreen &s = open(1000, 700);
        state().skipInitialJoin();
        s.show();
        settle();
        sidebar = s.findChild<ConversationSidebar *>();
        // Rebuilds at once so that the caller starts from a filled item list and not from a
        // pending update.
        if (sidebar)
            sidebar->rebuildNow();
        return *sidebar;
    }
    // Feeds the line a server would send: Ana with the default text gives ":Ana!u@h PRIVMSG yo
    // :hola". The conversation is then looked up as "ana", in lower case.
    void privateFrom(const QString &nick, const QString &text = QStringLiteral("hola"))
    {
        // One arg() call fills both places in a single pass, so a "%2" inside the nick is not
        // replaced by the text.
        feed(QStringLiteral(":%1!u@h PRIVMSG yo :%2").arg(nick, text));
        // Refreshed by hand so that the new conversation is in the provider's state when the test
        // next reads it.
        channelStatesProvider(container).refresh();
    }
    // Names from every section in display order; headers, buttons, gaps and the voice panel are
    // skipped.
    QStringList rows() const
    {
        QStringList out;
        for (const SidebarItem &i : sidebar->items())
            if (i.kind == SidebarItemKind::Row)
                out << i.name;
        return out;
    }
    QStringList rowsOf(SidebarGroup group) const { return sidebarGroupNames(sidebar->items(), group); }
    // Points into the sidebar's own item list, so fetch it again after a rebuild. Null when no row
    // has that name; the match is exact, so privates are asked for in lower case.
    const SidebarItem *row(const QString &name) const
    {
        for (const SidebarItem &i : sidebar->items())
            if (i.kind == SidebarItemKind::Row && i.name == name)
                return &i;
        return nullptr;
    }
    // The position in the item list is also the model row, which is why headers and gaps count
    // here. Gives -1 when the name has no row.
    int rowIndexOf(const QString &name) const
    {
        const QList<SidebarItem> &items = sidebar->items();
        for (int i = 0; i < items.size(); ++i)
            if (items.at(i).kind == SidebarItemKind::Row && items.at(i).name == name)
                return i;
        return -1;
    }
    // Clicks through the list view at the place a pointer would hit, so the hit test is covered
    // along with the action behind it.
    void click(const QString &name, SidebarDelegate::Hit where)
    {
        // Scrolled first because the rectangle is read afterwards: a row far down a long list has
        // to be in view for the click to land on it.
        sidebar->list()->scrollTo(sidebar->model().index(rowIndexOf(name)));
        const QRect r = sidebar->rowRectOf(name);
        QPoint p = r.center();
        // Star and cross are found through the delegate's own geometry, so a layout change there
        // needs no new offsets here.
        if (where == SidebarDelegate::Hit::Star)
            p = SidebarDelegate::starRect(r).center().toPoint();
        else if (where == SidebarDelegate::Hit::Close)
            p = SidebarDelegate::closeRect(r).center().toPoint();
        sidebar->list()->clickAt(p);
        // The click's queued work runs first and the rebuild comes after it, so that callers read
        // the rows as they are after the action.
        settle();
        sidebar->rebuildNow();
    }
    // Finds the button by its item kind, since buttons have no row name to search for.
    void clickButton(SidebarItemKind kind)
    {
        const QList<SidebarItem> &items = sidebar->items();
        for (int i = 0; i < items.size(); ++i)
            if (items.at(i).kind == kind) {
                sidebar->list()->scrollTo(sidebar->model().index(i));
                const QRect r = sidebar->list()->rowRect(i);
                // Aims 40 pixels in from the left edge at mid height, inside the button's row.
                sidebar->list()->clickAt(QPoint(r.left() + 40, r.center().y()));
            }
        settle();
        sidebar->rebuildNow();
    }
};

} // namespace

// Each test builds its own rig, so no session or container state passes from one to the next. A
// slot ending in _data supplies the rows for the slot it is named after.
class ConversationSidebarTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fillsTheSidebarSlot();
    void rowTapSelectsAndClearsUnread();
    void closingTheSelected_data();
    void closingTheSelected();
    void closeAllChannelsPartsEveryChannel();
    void closeAllPrivatesKeepsHumansUnderRecents();
    void aClosedRowNeverComesBackUnderRecents();
    void starAndDragReorder();
    void dropRules();
    void orderSurvivesARestart();
    void pulseSharesOneTimerAndStopsWithReducedMotion();
    void secondaryGestureArchivesAPrivate();
    void clearAllFavouritesFromTheProfileButton();
    void clearAllFavouritesReportsAFailingStore();
};

void ConversationSidebarTest::fillsTheSidebarSlot()
{
    SidebarRig rig;
    ConversationSidebar &sidebar = rig.show();
    QVERIFY(&sidebar);
    // With the real sidebar installed, the placeholder widget must not have been created beside
    // it.
    QVERIFY(!rig.screen->findChild<QWidget *>(QStringLiteral("sidebarStandIn")));
    rig.joined(QStringLiteral("#canal"));
    rig.privateFrom(QStringLiteral("Ana"));
    // Polls until the rows match or the time runs out. The outer parentheses keep the comma in the
    // list from splitting the macro's arguments.
    QTRY_COMPARE(rig.rows(), (QStringList{"#canal", "ana"}));
    // The mute tile sits on the privates' header, over the ignore-all switch.
    auto *tile = rig.screen->findChild<QToolButton *>(QStringLiteral("mutePrivatesTile"));
    QVERIFY(tile);
    QCOMPARE(tile->text(), QStringLiteral("OFF"));
}

void ConversationSidebarTest::rowTapSelectsAndClearsUnread()
{
    SidebarRig rig;
    rig.show();
    rig.joined(QStringLiteral("#canal"));
    rig.privateFrom(QStringLiteral("Ana"));
    // Sets the counts outright, so the figures below do not depend on what the message above
    // added.
    unreadCountsProvider(rig.container).setState({{"ana", 3}, {"#canal", 2}});
    rig.sidebar->rebuildNow();
    QCOMPARE(rig.row("ana")->unread, 3);
    rig.click(QStringLiteral("ana"), SidebarDelegate::Hit::Row);
    QCOMPARE(rig.state().currentConversation(), std::optional<QString>(QStringLiteral("ana")));
    QCOMPARE(unreadCountsProvider(rig.container).countFor("ana"), 0);
    QVERIFY(rig.row("ana")->selected);
    // The tapped conversation is now at the front of the open ones. On an empty list value(0)
    // gives an empty string, so the check fails instead of asserting.
    QCOMPARE(openConversationsProvider(rig.container).state().targets.value(0), QStringLiteral("ana"));
    // The channel still has its 2 unread at this point: the tap on ana cleared ana's count and no
    // other.
    rig.click(QStringLiteral("#canal"), SidebarDelegate::Hit::Row);
    QCOMPARE(unreadCountsProvider(rig.container).countFor("#canal"), 0);
}

// "close" is both the selected and the closed conversation, "next" the one selected afterwards,
// and "parts" the PART lines expected on the wire.
void ConversationSidebarTest::closingTheSelected_data()
{
    QTest::addColumn<QString>("close");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QStringList>("parts");
    // The map order is the order the session met the names: #uno, ana, #dos.
    QTest::newRow("a channel: the first other name, a private") << "#uno" << "ana" << QStringList{"PART #uno"};
    // Without ana the order is #uno, #dos, so #uno is selected. There is no channel to leave,
    // hence the empty list of PART lines.
    QTest::newRow("a private: nothing is sent") << "ana" << "#uno" << QStringList{};
}

void ConversationSidebarTest::closingTheSelected()
{
    QFETCH(QString, close);
    QFETCH(QString, next);
    QFETCH(QStringList, parts);
    SidebarRig rig;
    rig.show();
    ConversationOrder &order = conversationOrderProvider(rig.container);
    rig.joined(QStringLiteral("#uno"));
    // Synced after each arrival so that names are added in the order they were met. A single sync
    // at the end would take whatever order keys() gives.
    order.sync(rig.irc.channels().keys());
    rig.privateFrom(QStringLiteral("Ana"));
    order.sync(rig.irc.channels().keys());
    rig.joined(QStringLiteral("#dos"));
    order.sync(rig.irc.channels().keys());
    // Pins the starting order, since the expected next conversation in both data rows is worked
    // out from it.
    QCOMPARE(order.ordered(), (QStringList{"#uno", "ana", "#dos"}));
    rig.state().setCurrentConversation(close);
    unreadCountsProvider(rig.container).setState({{close, 4}});
    rig.sidebar->rebuildNow();
    // Drops the lines sent during the setup, leaving those caused by the click.
    rig.sent.clear();
    rig.click(close, SidebarDelegate::Hit::Close);
    QCOMPARE(rig.sentStarting(QStringLiteral("PART")), parts);
    QVERIFY(!rig.irc.channels().contains(close));
    // The count of 4 goes away with the conversation, so no badge is left behind for a name that
    // is no longer open.
    QCOMPARE(unreadCountsProvider(rig.container).countFor(close), 0);
    QVERIFY(!rig.rows().contains(close));
    QCOMPARE(rig.state().currentConversation(), std::optional<QString>(next));
}

// Fifty channels and two privates are open with a channel selected, so the action has to clear the
// channels, keep the privates and move the selection.
void ConversationSidebarTest::closeAllChannelsPartsEveryChannel()
{
    SidebarRig rig;
    rig.show();
    QStringList channels;
    for (int i = 0; i < 50; ++i) {
        channels << QStringLiteral("#c%1").arg(i);
        rig.joined(channels.last());
    }
    rig.privateFrom(QStringLiteral("Ana"));
    rig.privateFrom(QStringLiteral("Bea"));
    rig.state().setCurrentConversation(QStringLiteral("#c7"));
    rig.sidebar->rebuildNow();
    rig.sent.clear();
    rig.clickButton(SidebarItemKind::CloseAllChannels);
    // Of 52 conversations the two privates remain. The channels are gone from the session at once,
    // before the clock has moved to let the queued PART lines out.
    QCOMPARE(rig.irc.channels().size(), 2);
    SnackBar *snack = OverlayHost::find(rig.screen.get())->currentSnackBar();
    QVERIFY(snack);
    QCOMPARE(snack->text(), QStringLiteral("Todos los canales cerrados"));
    QCOMPARE(snack->durationMs(), 4000);
    // The send throttle lets the PARTs out over the next seconds.
    for (int s = 0; s < 60; ++s)
        rig.clock.advance(1000);
    QStringList parts = rig.sentStarting(QStringLiteral("PART"));
    // Both lists are sorted as text before the comparison, so the test asks for one PART per
    // channel and leaves the sending order open.
    parts.sort();
    QStringList expected;
    for (const QString &c : channels)
        expected << QStringLiteral("PART ") + c;
    expected.sort();
    QCOMPARE(parts, expected);
    QStringList privates = rig.rowsOf(SidebarGroup::Privates);
    privates.sort();
    QCOMPARE(privates, (QStringList{"ana", "bea"}));
    QVERIFY(rig.rowsOf(SidebarGroup::Channels).isEmpty());
    const std::optional<QString> current = rig.state().currentConversation();
    // The selected #c7 was closed, so the selection has moved to a private; the next check says
    // which one, the first in the conversation order.
    QVERIFY(current && !current->startsWith(u'#'));
    QCOMPARE(*current, conversationOrderProvider(rig.container).ordered().value(0));
    // With no private left, none is selected.
    rig.joined(QStringLiteral("#otra"));
    // Forgotten straight in the registry, without a click, to leave #otra as the one open
    // conversation.
    rig.irc.channelRegistry().forget(QStringLiteral("ana"));
    rig.irc.channelRegistry().forget(QStringLiteral("bea"));
    rig.state().setCurrentConversation(QStringLiteral("#otra"));
    // Calls the action itself rather than its button; with nothing left to move to, the selection
    // must become empty instead of keeping a closed name.
    closeAllChannels(*rig.screen);
    QCOMPARE(rig.state().currentConversation(), std::nullopt);
}

// Closes a person and a robot together. The person stays reachable under Recents, the robot does
// not.
void ConversationSidebarTest::closeAllPrivatesKeepsHumansUnderRecents()
{
    SidebarRig rig;
    rig.show();
    rig.joined(QStringLiteral("#canal"));
    // "Orfeo" counts as a robot because of this entry, so the user's own robots are covered too.
    customRobotsProvider(rig.container).upsertRobot(RobotEntry{QStringLiteral("Orfeo"), QStringLiteral("🤖"), std::nullopt});
    for (const QString &nick : {QStringLiteral("Ana"), QStringLiteral("Orfeo")}) {
        rig.privateFrom(nick);
        // Both names are recorded as open conversations, so the robot's absence from Recents below
        // cannot come from its never having been listed.
        openConversationsProvider(rig.container).touch(nick.toLower());
    }
    rig.state().setCurrentConversation(QStringLiteral("ana"));
    rig.sidebar->rebuildNow();
    rig.sent.clear();
    rig.clickButton(SidebarItemKind::CloseAllPrivates);
    QVERIFY(rig.sentStarting(QStringLiteral("PART")).isEmpty());
    QCOMPARE(rig.rowsOf(SidebarGroup::Recents), QStringList{"ana"});
    QCOMPARE(rig.rowsOf(SidebarGroup::Privates), QStringList{});
    // The selected ana was closed, so the selection falls back to the remaining channel.
    QCOMPARE(rig.state().currentConversation(), std::optional<QString>(QStringLiteral("#canal")));
    // The messages of the closed privates are dropped as well; whatever is left must belong to a
    // channel.
    for (const ChatMessage &m : messagesNotifierProvider(rig.container).state())
        QVERIFY(m.channel.startsWith(u'#'));
}

// Closing a single row hides its name, unlike closing all privates at once, which leaves people
// under Recents.
void ConversationSidebarTest::aClosedRowNeverComesBackUnderRecents()
{
    SidebarRig rig;
    rig.show();
    rig.privateFrom(QStringLiteral("Ana"));
    openConversationsProvider(rig.container).touch(QStringLiteral("ana"));
    rig.sidebar->rebuildNow();
    rig.click(QStringLiteral("ana"), SidebarDelegate::Hit::Close);
    // A later touch, such as the one opening a conversation makes, must not lift the hiding.
    openConversationsProvider(rig.container).touch(QStringLiteral("ana"));
    rig.sidebar->rebuildNow();
    QVERIFY(rig.rows().isEmpty());
    QVERIFY(openConversationsProvider(rig.container).state().hidden.contains(QStringLiteral("ana")));
}

void ConversationSidebarTest::starAndDragReorder()
{
    SidebarRig rig;
    rig.show();
    for (const char *c : {"#a", "#b", "#c"})
        rig.joined(QString::fromLatin1(c));
    // Waits for the stored favourites, so that the star clicks below act on a loaded list and not
    // on one still to be merged.
    QTRY_VERIFY(favoriteChannelsProvider(rig.container).isLoadFinished());
    rig.state().setSidebarOrder({"#a", "#b", "#c"});
    rig.sidebar->rebuildNow();
    rig.click(QStringLiteral("#b"), SidebarDelegate::Hit::Star);
    QVERIFY(favoriteChannelsProvider(rig.container).contains("#b"));
    QCOMPARE(rig.rowsOf(SidebarGroup::FavouriteChannels), QStringList{"#b"});
    // #b is alone in its section, and a row with nothing to change places with is not draggable.
    QVERIFY(!rig.row("#b")->draggable);
    QCOMPARE(rig.rowsOf(SidebarGroup::Channels), (QStringList{"#a", "#c"}));
    // Removing the star puts #b back between #a and #c, its place in the saved order, and not at
    // the end.
    rig.click(QStringLiteral("#b"), SidebarDelegate::Hit::Star);
    QCOMPARE(rig.rowsOf(SidebarGroup::Channels), (QStringList{"#a", "#b", "#c"}));
    // Drag the first onto the third: it lands between the second and the third.
    SidebarModel &model = rig.sidebar->model();
    SidebarListView *list = rig.sidebar->list();
    // Walks through the drag by calling the list's own steps in order: begin, hover, finish. No
    // system drag and drop is started.
    list->beginRowDrag(model.rowOfName("#a", SidebarGroup::Channels));
    list->hoverDrop(model.rowOfName("#c", SidebarGroup::Channels));
    // While hovering, the bar that marks the landing place belongs to the target row.
    QCOMPARE(rig.sidebar->paintState().dropBarKey, rig.row("#c")->key);
    list->finishDrop(model.rowOfName("#c", SidebarGroup::Channels));
    rig.settle();
    rig.sidebar->rebuildNow();
    // Taking #a out of #a, #b, #c leaves #b, #c; put in before the target #c, it gives #b, #a, #c.
    QCOMPARE(rig.rowsOf(SidebarGroup::Channels), (QStringList{"#b", "#a", "#c"}));
    QCOMPARE(rig.state().sidebarOrder(), (QStringList{"#b", "#a", "#c"}));
    // The same order must be in the preferences too, as that is what the next start reads.
    QCOMPARE(preferencesProvider(rig.container).getStringList(sidebarOrderKey), (QStringList{"#b", "#a", "#c"}));
    QVERIFY(rig.sidebar->paintState().draggedKey.isEmpty());
}

// A row may be dropped on another row of its own section. Itself and rows of other sections are
// refused.
void ConversationSidebarTest::dropRules()
{
    SidebarRig rig;
    rig.show();
    for (const char *c : {"#a", "#b"})
        rig.joined(QString::fromLatin1(c));
    for (const char *n : {"Ana", "Bea"})
        rig.privateFrom(QString::fromLatin1(n));
    rig.sidebar->rebuildNow();
    SidebarModel &model = rig.sidebar->model();
    SidebarListView *list = rig.sidebar->list();
    const QString a = rig.row("#a")->key;
    QVERIFY(list->acceptsDrop(a, model.rowOfName("#b", SidebarGroup::Channels)));
    QVERIFY(!list->acceptsDrop(a, model.rowOfName("#a", SidebarGroup::Channels)));   // onto itself
    QVERIFY(!list->acceptsDrop(a, model.rowOfName("ana", SidebarGroup::Privates)));  // another section
    const QStringList before = rig.state().sidebarOrder();
    list->beginRowDrag(model.rowOfName("#a", SidebarGroup::Channels));
    // Finishes on a row that acceptsDrop() refuses: the saved order must stay as it was, even
    // though the drop was carried through.
    list->finishDrop(model.rowOfName("ana", SidebarGroup::Privates));
    QCOMPARE(rig.state().sidebarOrder(), before);
}

void ConversationSidebarTest::orderSurvivesARestart()
{
    TestEnv env;   // one data and config folder across both runs
    const QString file = env.path("prefs.ini");
    // Must be called before show(), so that the screen reads its order from this file and not from
    // the rig's default store.
    auto withPrefs = [&](SidebarRig &rig) {
        rig.container.set<Preferences>("preferences", std::make_unique<Preferences>(file));
    };
    {
        SidebarRig rig;
        withPrefs(rig);
        rig.show();
        for (const char *c : {"#a", "#b", "#c"})
            rig.joined(QString::fromLatin1(c));
        rig.sidebar->rebuildNow();
        // Moves #c onto #a, which gives #c, #a, #b. As #c would otherwise be last, finding it
        // first in the second run shows that the order was read back.
        applySidebarReorder(rig.state(), preferencesProvider(rig.container), "#c", "#a", rig.rowsOf(SidebarGroup::Channels));
        // The write has to reach the file before this rig is destroyed, or the second run would
        // find the old order.
        QVERIFY(preferencesProvider(rig.container).waitForFlush());
    }
    SidebarRig rig;
    withPrefs(rig);
    // Read before the screen exists, as the application's store is.
    QVERIFY(QCoro::waitFor(preferencesProvider(rig.container).ensureLoaded()));
    rig.show();
    for (const char *c : {"#a", "#b", "#c"})
        rig.joined(QString::fromLatin1(c));
    // Checked before the rebuild, so a saved order lost while joining is told apart from rows
    // sorted wrongly.
    QCOMPARE(rig.state().sidebarOrder().value(0), QStringLiteral("#c"));
    rig.sidebar->rebuildNow();
    QCOMPARE(rig.rowsOf(SidebarGroup::Channels).value(0), QStringLiteral("#c"));
}

// Covers the sidebar's own pulse first, then single badge widgets on the same ticker, and last the
// steady look under reduced motion.
void ConversationSidebarTest::pulseSharesOneTimerAndStopsWithReducedMotion()
{
    SidebarRig rig;
    rig.show();
    SharedTicker &ticker = animationTickerProvider(rig.container);
    rig.privateFrom(QStringLiteral("Ana"));
    unreadCountsProvider(rig.container).setState({{"ana", 2}});
    rig.sidebar->rebuildNow();
    QVERIFY(rig.sidebar->isPulsing());
    QVERIFY(ticker.isRunning());
    // The ticker runs on the rig's clock, so advancing three periods gives exactly three ticks'
    // worth of phase.
    rig.clock.advance(ticker.period() * 3);
    QCOMPARE(rig.sidebar->pulsePhaseMs(), int(ticker.period() * 3));
    unreadCountsProvider(rig.container).setState({});
    rig.sidebar->rebuildNow();
    QVERIFY(!rig.sidebar->isPulsing());

    // Fifty badges, one ticker timer; it stops when the last badge goes.
    QVERIFY(!ticker.isRunning());
    QList<PulsingUnreadBadge *> badges;
    // The last argument is asked whether motion is reduced; false lets the badge join the ticker.
    badges << new PulsingUnreadBadge(1, Qt::blue, ticker, [] { return false; });
    // The timer count with one badge is the baseline; 49 more badges must add listeners but no
    // timers.
    const int withOne = rig.clock.activeTimerCount();
    for (int i = 1; i < 50; ++i)
        badges << new PulsingUnreadBadge(i + 1, Qt::blue, ticker, [] { return false; });
    QCOMPARE(ticker.listenerCount(), 50);
    QCOMPARE(rig.clock.activeTimerCount(), withOne);
    rig.clock.advance(ticker.period() * 10);
    // The phase wraps every 2000 ms. With a period of 300 ms, for example, ten periods are 3000 ms
    // and the phase would be 1000.
    QCOMPARE(badges.first()->phaseMs(), int(ticker.period() * 10 % 2000));
    // Deletes 49 badges and keeps the first: one listener is enough to keep the ticker running,
    // and it stops when that one goes.
    qDeleteAll(badges.mid(1));
    QVERIFY(ticker.isRunning());
    delete badges.first();
    QVERIFY(!ticker.isRunning());

    // Reduced motion: steady at 0.75, never on the ticker.
    PulsingUnreadBadge still(3, Qt::blue, ticker, [] { return true; });
    QVERIFY(!still.isTicking());
    QCOMPARE(ticker.listenerCount(), 0);
    QCOMPARE(still.strength(), 0.75);
    // Single badges get the setting through their callback, while the sidebar takes it from this
    // provider, so both paths are checked for the same 0.75.
    reduceMotionProvider(rig.container).setState(true);
    unreadCountsProvider(rig.container).setState({{"ana", 2}});
    rig.sidebar->rebuildNow();
    QVERIFY(!rig.sidebar->isPulsing());
    QCOMPARE(rig.sidebar->paintState().badgeStrength, 0.75);
}

void ConversationSidebarTest::secondaryGestureArchivesAPrivate()
{
    SidebarRig rig;
    rig.show();
    rig.privateFrom(QStringLiteral("Ana"));
    // The archive loads asynchronously; the click below is meant to act on the loaded list.
    QTRY_VERIFY(archivedPrivatesProvider(rig.container).isLoadFinished());
    rig.sidebar->rebuildNow();
    const QRect r = rig.sidebar->rowRectOf(QStringLiteral("ana"));
    rig.sidebar->list()->clickAt(r.center(), Qt::RightButton);
    OverlayHost *host = OverlayHost::find(rig.screen.get());
    QVERIFY(host->bottomSheet());
    auto *item = host->bottomSheet()->findChild<QToolButton *>(QStringLiteral("archivePrivateItem"));
    QVERIFY(item);
    // Title and explanation share one button text with a line break between them, so the start and
    // the end are checked separately.
    QVERIFY(item->text().startsWith(QStringLiteral("🗄  Archivar conversación privada\n")));
    QVERIFY(item->text().endsWith(QStringLiteral("Mueve este privado a la sección de “Privados archivados”")));
    item->click();
    rig.settle();
    // Choosing the entry also closes the sheet, which happens after the click and therefore needs
    // the settle above.
    QVERIFY(!host->bottomSheet());
    rig.sidebar->rebuildNow();
    QCOMPARE(rig.rowsOf(SidebarGroup::Archived), QStringList{"ana"});
    // For a private that is already archived, the same entry offers the way back.
    QCOMPARE(archivePrivateItemTexts(true).title, QStringLiteral("Desarchivar conversación privada"));
    // Channels have no archive: the stand-in says the sheet is not there yet.
    rig.joined(QStringLiteral("#canal"));
    rig.sidebar->rebuildNow();
    rig.sidebar->list()->clickAt(rig.sidebar->rowRectOf(QStringLiteral("#canal")).center(), Qt::RightButton);
    QVERIFY(!host->bottomSheet());
}

void ConversationSidebarTest::clearAllFavouritesFromTheProfileButton()
{
    SidebarRig rig;
    rig.show();
    FavoriteChannelsNotifier &favs = favoriteChannelsProvider(rig.container);
    QTRY_VERIFY(favs.isLoadFinished());
    // One toggle stars #a. Two toggles star and un-star #b, which puts it in the excluded set, so
    // both records have something to clear.
    favs.toggle(QStringLiteral("#a"));
    favs.toggle(QStringLiteral("#b"));
    favs.toggle(QStringLiteral("#b"));
    rig.state().handleMainMenuSelection(QStringLiteral("profile"));
    OverlayHost *host = OverlayHost::find(rig.screen.get());
    QVERIFY(host->bottomSheet());
    auto *item = host->bottomSheet()->findChild<QPushButton *>(QStringLiteral("clearFavouritesItem"));
    QVERIFY(item);
    item->click();
    rig.settle();
    // The sheet entry does not clear anything itself; it opens a dialog whose button has to
    // confirm.
    auto *dialog = rig.screen->findChild<QDialog *>(QStringLiteral("clearFavouritesDialog"));
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Limpiar todos los favoritos"));
    dialog->findChild<QPushButton *>(QStringLiteral("clearButton"))->click();
    QTRY_VERIFY(host->currentSnackBar());
    QCOMPARE(host->currentSnackBar()->text(),
             QStringLiteral("Todos los favoritos han sido eliminados. Reinicia la aplicación para aplicar los cambios completamente."));
    QCOMPARE(host->currentSnackBar()->durationMs(), 4000);
    QVERIFY(favs.state().isEmpty());
    QVERIFY(favs.excluded().isEmpty());
    // The keys must be gone from the store, not merely hold empty lists.
    QVERIFY(!preferencesProvider(rig.container).contains(FavoriteChannelsNotifier::favoritesKey));
    QVERIFY(!preferencesProvider(rig.container).contains(FavoriteChannelsNotifier::excludedKey));
}

void ConversationSidebarTest::clearAllFavouritesReportsAFailingStore()
{
    SidebarRig rig;
    // Replaces the store before show() with one whose opening yields no QSettings, so clearing
    // cannot succeed.
    rig.container.set<Preferences>("preferences", std::make_unique<Preferences>(
        []() -> QCoro::Task<std::shared_ptr<QSettings>> { co_return std::shared_ptr<QSettings>(); }));
    rig.show();
    clearAllFavouriteChannels(*rig.screen);
    OverlayHost *host = OverlayHost::find(rig.screen.get());
    QTRY_VERIFY(host->currentSnackBar());
    // Compares the fixed beginning only; the rest of the text is the reason, which is not part of
    // this test.
    QVERIFY(host->currentSnackBar()->text().startsWith(QStringLiteral("Error al limpiar favoritos: ")));
    QCOMPARE(host->currentSnackBar()->kind(), SnackBar::Kind::Error);
    QCOMPARE(host->currentSnackBar()->durationMs(), 3000);
}

// QTEST_MAIN sets up the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ConversationSidebarTest)
#include "test_conversation_sidebar.moc"

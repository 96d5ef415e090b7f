// PNG snapshots of the sidebar, light and dark: every section, selections,
// unread badges, the home channel, a robot, a drag in progress, and the
// countdown overlay of "#idle".

#include "../ChatScreenRig.h"

#include "composer/ChatCentreColumn.h"
#include "screens/chat/sidebar/ConversationSidebar.h"
#include "screens/chat/sidebar/SidebarViews.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemeToolkit.h"
#include "store/FavoriteChannels.h"

#include "WidgetSnapshot.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

// Each case sets up its own state, waits for the event loop to settle and saves pictures whose
// names end in the lower-case theme name, so the two themes do not overwrite each other. The three
// tests share one data table: countdown_data() and idleChannel_data() call sidebar_data(), so a
// theme added there runs through all of them. The checks before a save confirm that the state to
// be shown was really reached.
class SidebarSnapshotsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sidebar_data();
    void sidebar();
    void countdown_data() { sidebar_data(); }
    void countdown();
    void idleChannel_data() { sidebar_data(); }
    void idleChannel();
};

// The column holds the theme's own name, because sidebar() and idleChannel() look it up with
// t.name == theme. countdown() only asks whether it is "Claro" and takes any other value as dark.
void SidebarSnapshotsTest::sidebar_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("claro") << QStringLiteral("Claro");
    QTest::newRow("oscuro") << QStringLiteral("Oscuro");
}

void SidebarSnapshotsTest::sidebar()
{
    QFETCH(QString, theme);
    const QString tag = theme.toLower();
    ChatScreenRig rig;
    // Goes in before rig.open(), so that the screen has a ConversationSidebar for findChild() to
    // return further down.
    installConversationSidebar(rig.container);
    for (const AppTheme &t : builtInThemes())
        if (t.name == theme)
            themeProvider(rig.container).setTheme(t);
    // Read after the loop above, so the toolkit colours come from the theme just chosen and not
    // from the one the rig started with.
    applyToolkitTheme(toolkitThemeProvider(rig.container).state());
    rig.connectAs(QStringLiteral("yo"));
    for (const char *c : {"#parlavox", "#ayuda", "#musica", "#programacion-y-desarrollo-web"})
        rig.joined(QString::fromLatin1(c), {QStringLiteral("Lucia"), QStringLiteral("TrivialBot")});
    // "Tomás" has a letter outside ASCII, so these names go through fromUtf8; fromLatin1, enough
    // for the channels above, would turn the á into two characters.
    for (const char *n : {"Lucia", "TrivialBot", "Tomás", "Bea", "Carla"})
        rig.feed(QStringLiteral(":%1!u@h PRIVMSG yo :hola").arg(QString::fromUtf8(n)));
    rig.feed(QStringLiteral(":Lucia!u@h PRIVMSG #ayuda :¿Alguien por aquí?"));
    channelStatesProvider(rig.container).refresh();
    // Both stores load in the background. The toggles below wait for them, so that they act on the
    // loaded lists and do not race the load.
    QTRY_VERIFY(favoriteChannelsProvider(rig.container).isLoadFinished());
    QTRY_VERIFY(archivedPrivatesProvider(rig.container).isLoadFinished());
    favoriteChannelsProvider(rig.container).toggle(QStringLiteral("#musica"));
    favoriteChannelsProvider(rig.container).toggle(QStringLiteral("bea"));
    archivedPrivatesProvider(rig.container).toggle(QStringLiteral("carla"));
    // Nobody joined #antiguo and Eva never wrote, so in this setup the store of open conversations
    // is what brings these two in.
    openConversationsProvider(rig.container).touch(QStringLiteral("#antiguo"));
    openConversationsProvider(rig.container).touch(QStringLiteral("Eva"));
    // Replaces whatever the fed messages had counted. The numbers cover a plain badge (7), one
    // past the limit of 99 (120) and one on an archived private (2). Privates are keyed in lower
    // case.
    unreadCountsProvider(rig.container).setState({{"#ayuda", 7}, {"tomás", 120}, {"carla", 2}});
    currentConversationProvider(rig.container).setState(QStringLiteral("#parlavox"));
    ChatScreen &screen = rig.open(1100, 1300);
    rig.state().skipInitialJoin();
    screen.show();
    rig.settle();
    auto *sidebar = screen.findChild<ConversationSidebar *>();
    QVERIFY(sidebar);
    // Rebuilds the rows on the spot, so the picture does not depend on when a scheduled rebuild
    // would have run.
    sidebar->rebuildNow();
    rig.settle();
    QWidget *panel = screen.channelPanel();
    QVERIFY(saveWidgetPng(&screen, QStringLiteral("sidebar_screen_channel_%1.png").arg(tag)));
    QVERIFY(saveWidgetPng(panel, QStringLiteral("sidebar_channel_%1.png").arg(tag)));

    currentConversationProvider(rig.container).setState(QStringLiteral("lucia"));
    sidebar->rebuildNow();
    rig.settle();
    QVERIFY(saveWidgetPng(panel, QStringLiteral("sidebar_private_%1.png").arg(tag)));

    // A drag in progress: the row faded, the bar over the target, the card beside.
    SidebarModel &model = sidebar->model();
    // The drag is put into its state through the list's own methods, with no mouse events, so the
    // test keeps control between the start of the drag and its end.
    sidebar->list()->beginRowDrag(model.rowOfName("#ayuda", SidebarGroup::Channels));
    sidebar->list()->hoverDrop(model.rowOfName("#programacion-y-desarrollo-web", SidebarGroup::Channels));
    // An empty key would mean that the target row was not taken as a place to drop; the picture
    // would still save, only without its bar.
    QVERIFY(!sidebar->paintState().dropBarKey.isEmpty());
    QImage shot = panel->grab().toImage();
    {
        // The card is painted onto the grabbed image by hand, since grab() draws only the panel
        // and its children. The block ends the painter before the image is saved.
        QPainter p(&shot);
        const QPixmap card = SidebarDelegate::dragCard(QStringLiteral("#ayuda"), themeProvider(rig.container).state(),
                                                       shot.devicePixelRatio());
        const QRect target = sidebar->rowRectOf(QStringLiteral("#programacion-y-desarrollo-web"));
        // The row's rectangle is in viewport coordinates and the image shows the panel, hence
        // mapTo(). With the row at (0, 200) and the viewport at (0, 50) in the panel, the card's
        // corner lands at (30, 236).
        p.drawPixmap(sidebar->list()->viewport()->mapTo(panel, target.topLeft()) + QPoint(30, -14), card);
    }
    const QString dragPath = snapshotDir() + QStringLiteral("/sidebar_drag_%1.png").arg(tag);
    QVERIFY(shot.save(dragPath));
    // Ends the drag without a drop, so the channels keep their order.
    sidebar->list()->cancelRowDrag();
}

void SidebarSnapshotsTest::countdown()
{
    QFETCH(QString, theme);
    // Midnight UTC plus 39150 seconds, that is 10:52:30. The countdown runs to minute 53 of the
    // hour, so 30 seconds are left and the minutes, rounded up, read "1". The clock is declared
    // before the host so that it outlives the overlay, which the host owns and which keeps a timer
    // on it.
    VirtualClock clock(1'767'225'600'000LL + (10 * 3600 + 52 * 60 + 30) * 1000LL);
    QWidget host;
    host.resize(600, 500);
    const bool light = theme == QStringLiteral("Claro");
    host.setStyleSheet(light ? QStringLiteral("background: #FAFAFA;") : QStringLiteral("background: #121212;"));
    auto *overlay = new HourlyCountdownOverlay(clock, light, HourlyCountdownOverlay::chatAreaOpacity, &host);
    overlay->setGeometry(host.rect());
    QCOMPARE(overlay->texts().minutes, QStringLiteral("1"));
    QVERIFY(saveWidgetPng(&host, QStringLiteral("countdown_%1.png").arg(theme.toLower())));
}

void SidebarSnapshotsTest::idleChannel()
{
    QFETCH(QString, theme);
    ChatScreenRig rig;
    installChatCentreColumn(rig.container);
    installConversationSidebar(rig.container);
    for (const AppTheme &t : builtInThemes())
        if (t.name == theme)
            themeProvider(rig.container).setTheme(t);
    applyToolkitTheme(toolkitThemeProvider(rig.container).state());
    // Set before the screen opens, so the countdown starts from the same 10:52:30 as in
    // countdown().
    rig.clock.setWallTime(1'767'225'600'000LL + (10 * 3600 + 52 * 60 + 30) * 1000LL);
    rig.connectAs(QStringLiteral("yo"));
    // The channel is written "#IDLE" here, "#idle" in the message and "#Idle" at the end: one
    // channel in three spellings, which the layer must treat alike.
    rig.joined(QStringLiteral("#IDLE"), {QStringLiteral("Lucia")});
    rig.feed(QStringLiteral(":Lucia!u@h PRIVMSG #idle :nadie escribe aquí"));
    currentConversationProvider(rig.container).setState(QStringLiteral("#idle"));
    ChatScreen &screen = rig.open(1100, 700);
    rig.state().skipInitialJoin();
    screen.show();
    rig.settle();
    HourlyCountdownLayer *layer = screen.findChild<HourlyCountdownLayer *>();
    QVERIFY(layer);
    QVERIFY(layer->isTicking());
    QVERIFY(saveWidgetPng(&screen, QStringLiteral("idle_channel_%1.png").arg(theme.toLower())));
    // In any other conversation its one-second tick does not wake the client.
    currentConversationProvider(rig.container).setState(QStringLiteral("#otro"));
    // The layer stays the same object while conversations change; only its timer stops and starts,
    // and settling gives it the chance to react before each check.
    rig.settle();
    QVERIFY(!layer->isTicking());
    currentConversationProvider(rig.container).setState(QStringLiteral("#Idle"));
    rig.settle();
    QVERIFY(layer->isTicking());
}

QTEST_MAIN(SidebarSnapshotsTest)
#include "test_sidebar_snapshots.moc"

// PNG snapshots of the chat screen, light and dark, at 1000 and 1600 px.

#include "ChatScreenRig.h"

#include "core/ui/OverlayHost.h"
#include "screens/chat/ChatScreenWidgets.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemeToolkit.h"

#include "WidgetSnapshot.h"

#include <QMenu>
#include <QTest>

namespace {
// Selects a built-in theme by its name. A name that matches none leaves the theme unchanged, which
// is why screens() checks the provider's state after the call. The toolkit theme is applied last,
// since it is derived from the provider's state.
void useTheme(AppContainer &container, const QString &name)
{
    for (const AppTheme &t : builtInThemes())
        if (t.name == name)
            themeProvider(container).setTheme(t);
    // The window applies the toolkit theme; here the screen is its own window.
    applyToolkitTheme(toolkitThemeProvider(container).state());
}
} // namespace

// One slot walks a single rig through the screen's faces and overlays and saves a picture at each
// stop. The steps build on each other: the login and connecting faces must be taken before the rig
// connects, and the later pictures need the channels and messages fed after that.
class TestChatScreenSnapshots : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void screens_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("width");
        // Two themes by two widths give four rows, such as "Claro-1000".
        for (const char *theme : {"Claro", "Oscuro"})
            for (int width : {1000, 1600})
                QTest::newRow(QStringLiteral("%1-%2").arg(QLatin1String(theme)).arg(width).toUtf8().constData())
                    << QString::fromLatin1(theme) << width;
    }
    void screens()
    {
        QFETCH(QString, theme);
        QFETCH(int, width);
        const QString tag = theme.toLower() + u'_' + QString::number(width);
        ChatScreenRig rig;
        useTheme(rig.container, theme);
        QCOMPARE(themeProvider(rig.container).state().name, theme);
        {
            // The block ends the use of this reference before rig.open() is called again for the
            // connected screen.
            ChatScreen &login = rig.open(width, 700);
            QCOMPARE(login.face(), ChatScreen::Face::Login);
            QVERIFY(saveWidgetPng(&login, QStringLiteral("chat_face_login_%1.png").arg(tag)));
            // Choosing a conversation while not connected is enough to move from the login face to
            // the connecting one.
            currentConversationProvider(rig.container).setState(QStringLiteral("#parlavox"));
            QCOMPARE(login.face(), ChatScreen::Face::Connecting);
            QVERIFY(saveWidgetPng(&login, QStringLiteral("chat_face_connecting_%1.png").arg(tag)));
        }
        rig.connectAs(QStringLiteral("Marisol"));
        // The names carry their role prefixes, so the user panel shows several ranks at once.
        rig.joined(QStringLiteral("#parlavox"), {QStringLiteral("~Orfeo"), QStringLiteral("@Lucia"), QStringLiteral("%Tomas"),
                                                  QStringLiteral("+Ana"), QStringLiteral("Bea"), QStringLiteral("Marisol")});
        rig.joined(QStringLiteral("#ayuda"));
        for (int i = 0; i < 6; ++i)
            rig.feed(QStringLiteral(":Lucia!u@h PRIVMSG #parlavox :Buenos días a todos, mensaje número %1").arg(i + 1));
        rig.feed(QStringLiteral(":Bea!u@h PRIVMSG #ayuda :¿Alguien sabe cómo registrar un canal?"));
        // Addressed to the user's own nick, this becomes a private conversation, selected below as
        // "tomás".
        rig.feed(QStringLiteral(":Tomás!u@h PRIVMSG Marisol :Hola, ¿tienes un momento?"));
        currentConversationProvider(rig.container).setState(QStringLiteral("#parlavox"));
        Q_EMIT rig.irc.latencyMeasured(85);
        ChatScreen &screen = rig.open(width, 700);
        rig.state().skipInitialJoin();
        screen.show();
        rig.settle();
        QCOMPARE(screen.face(), ChatScreen::Face::Full);
        QVERIFY(screen.userPanel()->isVisible());
        QVERIFY(saveWidgetPng(&screen, QStringLiteral("chat_channel_%1.png").arg(tag)));
        currentConversationProvider(rig.container).setState(QStringLiteral("tomás"));
        rig.settle();
        // The user panel belongs to channels and must disappear in a private conversation.
        QVERIFY(!screen.userPanel()->isVisible());
        QVERIFY(saveWidgetPng(&screen, QStringLiteral("chat_private_%1.png").arg(tag)));
        currentConversationProvider(rig.container).setState(QStringLiteral("#parlavox"));
        rig.settle();

        ChatTopBar *bar = screen.topBar();
        bar->rebuildMenu();
        QMenu *menu = bar->mainMenu();
        menu->popup(bar->menuButton()->mapToGlobal(QPoint(0, bar->menuButton()->height())));
        // A popup is shown asynchronously, so the picture waits until the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QVERIFY(saveWidgetPng(menu, QStringLiteral("chat_menu_%1.png").arg(tag)));
        menu->hide();

        rig.state().openQuickSwitcher();
        auto *switcher = screen.findChild<QuickSwitcherDialog *>(QStringLiteral("quickSwitcher"));
        QVERIFY(switcher);
        QVERIFY(saveWidgetPng(switcher, QStringLiteral("chat_quick_switcher_%1.png").arg(tag)));
        switcher->reject();

        OverlayHost *host = OverlayHost::of(&screen);
        // The snack bar and the toast are both shown before the picture, which checks how they
        // look together.
        host->showSnackBar(QStringLiteral("Todo el historial de privados ha sido eliminado correctamente"),
                           SnackBar::Kind::Success);
        host->showTopToastText(QStringLiteral("Función no disponible todavía"));
        // Moves the rig's clock past the toast's fade instead of waiting in real time.
        rig.clock.advance(TopToast::fadeMs);
        QVERIFY(saveWidgetPng(&screen, QStringLiteral("chat_toast_over_snack_%1.png").arg(tag)));
    }
};

QTEST_MAIN(TestChatScreenSnapshots)
#include "test_chat_screen_snapshots.moc"

/*
 * Drives the settings hub and the pages behind it through real clicks on a test window, and checks
 * what the navigator shows, what reaches the preferences and which replaceable page builders were
 * called. Clicking a hub row pushes a SettingsSectionPage that wraps a body widget under one
 * shared bar, and the back button pops it again. Switches and tiles write through notifiers held
 * in the container, so the tests load those notifiers first and then compare widget, notifier and
 * stored value. Each test builds its own Rig, which keeps state from leaking between them.
 */
#include "PagesRig.h"
#include "WidgetSnapshot.h"

#include "irc/ChatMessage.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/pages/AdvancedSettingsMenu.h"
#include "settings/pages/MessageFormatPage.h"
#include "settings/pages/SettingsRows.h"
#include "settings/pages/SettingsScreen.h"
#include "settings/pages/SettingsSeams.h"
#include "settings/SessionSettings.h"
#include "settings/PrivacySettingsScreen.h"
#include "store/MessagesNotifier.h"
#include "users/UserScreens.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

using namespace pagestest;

namespace {
// Builds a chat line with a fixed text. The channel argument may also be a nick, which makes the
// line a private message, and the system flag marks lines that no user wrote.
ChatMessage line(const QString &nick, const QString &channel, bool system = false)
{
    ChatMessage m;
    m.nick = nick;
    m.channel = channel;
    m.message = QStringLiteral("hola");
    m.timestamp = QDateTime::currentDateTimeUtc();
    m.isSystem = system;
    return m;
}

// Seams that record what the hub asked for.
struct RecordedSeams {
    // Names in the order the hub asked for them; a row that must not use a seam is checked by this
    // list staying empty.
    QStringList calls;
    // The installed functions keep a pointer to this object, so it must not be moved or destroyed
    // while rows can still be clicked.
    void install(AppContainer &c)
    {
        SettingsHubSeams &s = settingsHubSeamsProvider(c);
        auto builder = [this](const QString &name) {
            // The name is captured by value because the argument it came from is a temporary that
            // is gone long before the row is clicked.
            return [this, name](AppContainer &, QWidget *) -> QWidget * {
                calls << name;
                return new QLabel(name);
            };
        };
        s.avatarsAndStatusPage = builder(QStringLiteral("avatars"));
        s.soundNotificationPage = builder(QStringLiteral("sound"));
        s.contactBookScreen = builder(QStringLiteral("contacts"));
        s.seasonScreen = builder(QStringLiteral("season"));
        s.robotManagementScreen = builder(QStringLiteral("robots"));
        // Sharing is a dialog and not a page, so this seam returns nothing and the hub has to stay
        // on top.
        s.showShareAppDialog = [this](AppContainer &, QWidget *) { calls << QStringLiteral("share"); };
    }
};

// Passes on a null hub instead of waiting on it. The wait lets the window appear first, since
// later checks on visibility and geometry depend on it.
SettingsScreen *openHub(Rig &rig)
{
    SettingsScreen *hub = openSettingsScreen(rig.container, rig.navigator->top());
    if (hub)
        QTest::qWaitForWindowExposed(hub);
    return hub;
}
} // namespace

class TestSettingsHub : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hubListsSixteenRowsWithDividersAroundSimpleMode()
    {
        Rig rig;
        SettingsScreen *hub = openHub(rig);
        QVERIFY(hub);
        QCOMPARE(hub->appBar()->title(), QStringLiteral("Ajustes Globales"));
        const QStringList titles = {
            "Formato de Mensajes", "Apariencia", "Avatares y Estado", "Sonidos y Notificaciones", "Accesibilidad",
            "Modo Simple", "Respuestas rápidas", "Imágenes de Fondo por Canal", "Historial de Mensajes",
            "Libreta social", "Temporada y logros", "Privacidad", "Gestión de Robots", "Backup y Restauración",
            "Cache", "Compartir app"};
        QCOMPARE(hub->rows().size(), 16);
        for (int i = 0; i < titles.size(); ++i)
            QCOMPARE(hub->rows()[i]->title(), titles[i]);
        QCOMPARE(hub->row("Cache")->subtitle(), QStringLiteral("Ver tamaño y limpiar datos temporales"));
        const QList<SettingsSectionRow *> order = hub->rowsAndDividers();
        // Sixteen rows plus two dividers, where a divider is a null entry. The five rows before
        // "Modo Simple" take places 0 to 4, so the dividers fall at 5 and 7 with that row at 6
        // between them.
        QCOMPARE(order.size(), 18);
        QVERIFY(!order[5] && !order[7]);
        QCOMPARE(order[6]->title(), QStringLiteral("Modo Simple"));
        QCOMPARE(order[6]->trailing(), hub->simpleModeSwitch());
        // With the two places already checked, a count of two rules out a divider anywhere else.
        QCOMPARE(int(std::count(order.begin(), order.end(), nullptr)), 2);
    }

    void eachRowOpensItsPageOrSeam_data()
    {
        // There is one case for each of the hub's sixteen rows. The page title always equals the
        // row title, so a renamed row has to be changed in both columns and in the list of the
        // test above.
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("pageTitle");   // empty: no page pushed
        QTest::addColumn<QString>("seam");        // empty: no seam called
        QTest::newRow("format") << "Formato de Mensajes" << "Formato de Mensajes" << "";
        QTest::newRow("appearance") << "Apariencia" << "Apariencia" << "";
        QTest::newRow("avatars") << "Avatares y Estado" << "Avatares y Estado" << "avatars";
        QTest::newRow("sound") << "Sonidos y Notificaciones" << "Sonidos y Notificaciones" << "sound";
        QTest::newRow("accessibility") << "Accesibilidad" << "Accesibilidad" << "";
        QTest::newRow("quick replies") << "Respuestas rápidas" << "Respuestas rápidas" << "";
        QTest::newRow("backgrounds") << "Imágenes de Fondo por Canal" << "Imágenes de Fondo por Canal" << "";
        QTest::newRow("history") << "Historial de Mensajes" << "Historial de Mensajes" << "";
        QTest::newRow("contacts") << "Libreta social" << "Libreta social" << "contacts";
        QTest::newRow("season") << "Temporada y logros" << "Temporada y logros" << "season";
        QTest::newRow("privacy") << "Privacidad" << "Privacidad" << "";
        QTest::newRow("robots") << "Gestión de Robots" << "Gestión de Robots" << "robots";
        QTest::newRow("backup") << "Backup y Restauración" << "Backup y Restauración" << "";
        QTest::newRow("cache") << "Cache" << "Cache" << "";
        QTest::newRow("share") << "Compartir app" << "" << "share";
        // Both columns are empty: a click on this row must neither push a page nor call a seam.
        QTest::newRow("simple mode") << "Modo Simple" << "" << "";
    }

    void eachRowOpensItsPageOrSeam()
    {
        QFETCH(QString, row);
        QFETCH(QString, pageTitle);
        QFETCH(QString, seam);
        Rig rig;
        RecordedSeams seams;
        // The recorders go in before the hub opens, replacing the default builders for this
        // container.
        seams.install(rig.container);
        SettingsScreen *hub = openHub(rig);
        hub->row(row)->click();
        QCoreApplication::processEvents();
        if (pageTitle.isEmpty()) {
            QCOMPARE(rig.navigator->top(), hub);
        } else {
            auto *page = rig.top<SettingsSectionPage>();
            QVERIFY(page);
            QCOMPARE(page->title(), pageTitle);
            QCOMPARE(page->appBar()->title(), pageTitle);
            if (row == u"Privacidad")
                QVERIFY(qobject_cast<PrivacySettingsScreen *>(page->body()));
        }
        // Also checked for rows without a seam, so a plain page that calls one by mistake fails
        // here.
        QCOMPARE(seams.calls, seam.isEmpty() ? QStringList() : QStringList{seam});
    }

    void defaultSeamsReachTheUsersScreens()
    {
        // No recorders are installed, so these clicks run the builders the container starts with
        // and must reach the real screens.
        Rig rig;
        SettingsScreen *hub = openHub(rig);
        hub->row("Gestión de Robots")->click();
        auto *robots = rig.top<SettingsSectionPage>();
        QVERIFY(robots && qobject_cast<RobotManagementScreen *>(robots->body()));
        rig.navigator->pop();
        hub->row("Avatares y Estado")->click();
        auto *avatars = rig.top<SettingsSectionPage>();
        QVERIFY(avatars);
        // findChild returns the first match, so this also requires the emoticon row to be the
        // first settings row on that page.
        auto *icons = avatars->findChild<SettingsSectionRow *>();
        QVERIFY(icons);
        QCOMPARE(icons->title(), QStringLiteral("Configurar Emoticonos"));
        icons->click();
        auto *page = rig.top<SettingsSectionPage>();
        QVERIFY(page && qobject_cast<RoleIconsScreen *>(page->body()));
        // Saving closes the screen itself; the page that wraps it has to leave the navigator too,
        // which brings the avatars page back on top.
        qobject_cast<RoleIconsScreen *>(page->body())->saveAndClose();
        QCOMPARE(rig.navigator->top(), avatars);
    }

    void backLeavesThePageThenTheHub()
    {
        Rig rig;
        QWidget *home = rig.navigator->top();
        bool closed = false;
        // The third argument runs when the hub closes, not when a page above it does. It is waited
        // for at the end because it may arrive after the navigator has already changed.
        SettingsScreen *hub = openSettingsScreen(rig.container, home, [&closed] { closed = true; });
        hub->row("Accesibilidad")->click();
        auto *page = rig.top<SettingsSectionPage>();
        QVERIFY(page);
        page->appBar()->backButton()->click();
        QCOMPARE(rig.navigator->top(), hub);
        hub->appBar()->backButton()->click();
        QCOMPARE(rig.navigator->top(), home);
        QTRY_VERIFY(closed);
    }

    void simpleModeTwiceQuicklyEndsWhereItBegan()
    {
        Rig rig;
        SimpleModeNotifier &simple = simpleModeProvider(rig.container);
        // Loading finishes before the first click, so a late load cannot replace the state the
        // clicks produce.
        QCoro::waitFor(simple.ensureLoaded());
        SettingsScreen *hub = openHub(rig);
        QCheckBox *box = hub->simpleModeSwitch();
        QVERIFY(!box->isChecked());
        box->click();
        // Checked without running events, so the notifier must change within the click itself.
        // That is what makes a quick second click start from the new state.
        QVERIFY(simple.state());
        box->click();
        QVERIFY(!simple.state());
        // The fallback is true, the opposite of what is expected, so a key that was never written
        // fails the check; only a stored false passes.
        QTRY_COMPARE(rig.prefs.getBool(QStringLiteral("simple_mode_enabled"), true), false);
        QVERIFY(!box->isChecked());
        // Another screen's toggle shows in the switch.
        simple.toggle();
        // The switch has to follow the notifier and not just its own clicks.
        QVERIFY(box->isChecked());
    }

    void statisticsCountOwnLinesUnderTheExactLoginNick()
    {
        Rig rig;
        MessagesNotifier &messages = messagesNotifierProvider(rig.container);
        // Of these five lines two count for "Ana": the one in #sala and the private one to pepe.
        // The others fall out because of the lower-case nick, the system flag and the different
        // sender.
        messages.setMessages({line("Ana", "#sala"), line("ana", "#sala"), line("Ana", "#sala", true),
                              line("Luis", "#sala"), line("Ana", "pepe")});
        SettingsScreen *hub = openHub(rig);
        SessionStatisticsCard *card = hub->statisticsCard();
        // Until a session nick is known nothing can be called one's own, so the card shows zero
        // although messages exist.
        QCOMPARE(card->countLine(), QStringLiteral("Mensajes enviados: 0"));
        sessionNickProvider(rig.container).setState(QStringLiteral("Ana"));
        QCOMPARE(card->count(), 2);
        // The card must react to the list as well as to the nick: one more own line takes the
        // count from 2 to 3 with the hub already open.
        messages.addMessage(line("Ana", "#otra"));
        QCOMPARE(card->countLine(), QStringLiteral("Mensajes enviados: 3"));
        // Losing the nick takes the count back to zero while the messages stay in the list.
        sessionNickProvider(rig.container).setState(std::nullopt);
        QCOMPARE(card->count(), 0);
    }

    void advancedRowsCloseTheDialogBeforeTheirAction()
    {
        Rig rig;
        AdvancedSettingsActions &a = advancedSettingsActionsProvider(rig.container);
        QStringList ran;
        // Becomes null when the dialog is destroyed, so both the recorder and the loop can ask
        // about it afterwards.
        QPointer<AdvancedSettingsMenu> menu;
        auto record = [&](const QString &name) {
            // Captures the list and the menu pointer by reference, so the state is read when the
            // action runs. A dialog that is hidden or already destroyed is noted as closed; one
            // still on screen would be noted as open.
            return [&, name](AppContainer &, QWidget *) { ran << name + (menu && menu->isVisible() ? ":open" : ":closed"); };
        };
        a.showNickRegistrationDialog = record("nick");
        a.openChannelRegistration = record("channel");
        a.requestVirtualIp = record("vhost");
        a.checkForUpdatesManually = record("update");
        a.openConnectionDebugWindow = record("debug");
        // Each click ends the dialog, so every row needs a fresh one. Waiting for the pointer to
        // clear keeps the next round from meeting the previous dialog.
        for (int i = 0; i < 5; ++i) {
            menu = showAdvancedSettingsMenu(rig.container, rig.navigator->top());
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            QCOMPARE(menu->windowTitle(), QStringLiteral("Ajustes Avanzados"));
            QCOMPARE(menu->rows().size(), 5);
            QCOMPARE(menu->rows()[i]->accessibleName(), AdvancedSettingsMenu::rowTitles()[i]);
            menu->rows()[i]->click();
            QTRY_VERIFY(!menu);
        }
        // The inner parentheses keep the commas of the braced list from being read as separate
        // macro arguments.
        QCOMPARE(ran, (QStringList{"nick:closed", "channel:closed", "vhost:closed", "update:closed", "debug:closed"}));
    }

    void chatScreenMenuAndShortcutOpenTheHub()
    {
        Rig rig;
        // Connects the settings pages to the chat's menu and shortcuts; the test does it before
        // the chat screen is built.
        installSettingsPages(rig.container);
        auto *screen = new ChatScreen(rig.container);
        rig.navigator->push(screen);
        screen->state().handleMainMenuSelection(QStringLiteral("settings"));
        SettingsScreen *hub = rig.top<SettingsScreen>();
        QVERIFY(hub);
        hub->row("Apariencia")->click();
        QVERIFY(rig.top<SettingsSectionPage>());
        rig.top<SettingsSectionPage>()->appBar()->backButton()->click();
        // The page returns to the hub, and the hub to the chat screen it was opened from, so the
        // three must be stacked in that order.
        QCOMPARE(rig.navigator->top(), hub);
        hub->appBar()->backButton()->click();
        QCOMPARE(rig.navigator->top(), screen);
        screen->runShortcut(QStringLiteral("preferences"));
        QVERIFY(rig.top<SettingsScreen>());
        rig.navigator->pop();
        screen->state().handleMainMenuSelection(QStringLiteral("advanced"));
        // The advanced menu is a dialog owned by the chat screen and not a page on the navigator,
        // hence the search among the screen's children.
        QTRY_VERIFY(screen->findChild<AdvancedSettingsMenu *>());
    }

    void contactsAndSeasonShortcutsPushTheirScreens_data()
    {
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("title");
        // The row names give the key combinations, but the test runs the shortcut by its
        // identifier and does not press keys.
        QTest::newRow("Ctrl+Shift+A") << "contacts" << "Libreta social";
        QTest::newRow("Ctrl+Shift+R") << "seasonRanking" << "Temporada y logros";
    }

    void contactsAndSeasonShortcutsPushTheirScreens()
    {
        QFETCH(QString, shortcut);
        QFETCH(QString, title);
        Rig rig;
        // The seams are filled in only after this call, so the install must look them up later and
        // not keep copies of what it finds now.
        installSettingsPages(rig.container);
        // Filled after the install, as the profiles and games do.
        SettingsHubSeams &seams = settingsHubSeamsProvider(rig.container);
        auto body = [](const QString &name) {
            return [name](AppContainer &, QWidget *) -> QWidget * {
                auto *w = new QLabel(name);
                // The object name equals the shortcut's identifier, which lets the test find out
                // which of the two builders made the body.
                w->setObjectName(name);
                // The screen's own title, which the page bar replaces.
                auto *own = new QLabel(QStringLiteral("título propio"), w);
                own->setObjectName(QStringLiteral("ownTitle"));
                // This property is the contract between a screen and the page around it: a widget
                // marked with it is the screen's own title and gets hidden.
                own->setProperty("pageTitle", true);
                return w;
            };
        };
        seams.contactBookScreen = body(QStringLiteral("contacts"));
        seams.seasonScreen = body(QStringLiteral("seasonRanking"));
        auto *screen = new ChatScreen(rig.container);
        rig.navigator->push(screen);
        screen->runShortcut(shortcut);
        auto *page = rig.top<SettingsSectionPage>();
        QVERIFY(page);
        QVERIFY(page->findChild<QLabel *>(shortcut));
        QCOMPARE(page->appBar()->title(), title);
        // isHidden looks at the widget's own hidden flag, so the check does not pass merely
        // because a parent is not shown yet.
        QVERIFY(page->findChild<QLabel *>(QStringLiteral("ownTitle"))->isHidden());
        page->appBar()->backButton()->click();
        QCOMPARE(rig.navigator->top(), screen);
    }

    // Under a page bar a pushed screen shows no bar of its own: its title or
    // title bar hides and the bar's buttons move, in order, into the page bar.
    void pushedScreensShowOnlyThePageBar_data()
    {
        // "Configurar Emoticonos" is not a hub row, so an empty name sends the test through the
        // avatars page instead.
        QTest::addColumn<QString>("row");            // hub row; empty: the settings' emoji screen
        QTest::addColumn<QStringList>("actions");    // tool tips of the page bar's actions
        QTest::newRow("privacy") << "Privacidad" << QStringList();
        QTest::newRow("robots") << "Gestión de Robots" << QStringList();
        QTest::newRow("role icons") << "" << QStringList();
        QTest::newRow("bar with actions") << "Libreta social" << QStringList{"Solo favoritos", "Añadir contacto"};
    }

    void pushedScreensShowOnlyThePageBar()
    {
        QFETCH(QString, row);
        QFETCH(QStringList, actions);
        Rig rig;
        // Counts clicks on either of the two buttons, so a moved button shows that its connection
        // came along with it.
        int favourites = 0;
        // A screen with its own coloured bar: a title and two actions.
        settingsHubSeamsProvider(rig.container).contactBookScreen = [&favourites](AppContainer &, QWidget *) -> QWidget * {
            auto *screen = new QWidget;
            auto *column = new QVBoxLayout(screen);
            auto *bar = new QFrame(screen);
            // Here the marked widget is a whole bar and not a label, so hiding it would also hide
            // its buttons unless they are moved out first.
            bar->setProperty("pageTitle", true);
            auto *barRow = new QHBoxLayout(bar);
            barRow->addWidget(new QLabel(QStringLiteral("Libreta social"), bar), 1);
            for (const char *tip : {"Solo favoritos", "Añadir contacto"}) {
                auto *b = new QToolButton(bar);
                b->setText(QStringLiteral("☆"));
                b->setToolTip(QString::fromUtf8(tip));
                // The connection is tied to the screen, which stays the page's body, so it
                // survives the button's change of parent.
                QObject::connect(b, &QToolButton::clicked, screen, [&favourites] { ++favourites; });
                barRow->addWidget(b);
            }
            column->addWidget(bar);
            column->addWidget(new QLabel(QStringLiteral("cuerpo"), screen), 1);
            return screen;
        };
        SettingsScreen *hub = openHub(rig);
        if (row.isEmpty()) {
            hub->row("Avatares y Estado")->click();
            auto *avatars = rig.top<SettingsSectionPage>();
            QVERIFY(avatars);
            const auto rows = avatars->body()->findChildren<SettingsSectionRow *>();
            // Looked up by title and not by position, so other rows on the avatars page do not
            // disturb this test.
            auto it = std::find_if(rows.begin(), rows.end(),
                                   [](SettingsSectionRow *r) { return r->title() == u"Configurar Emoticonos"; });
            QVERIFY(it != rows.end());
            (*it)->click();
        } else {
            hub->row(row)->click();
        }
        QCoreApplication::processEvents();
        auto *page = rig.top<SettingsSectionPage>();
        QVERIFY(page);
        QVERIFY(page->appBar()->isVisible());
        QVERIFY(!page->appBar()->title().isEmpty());
        // Covers everything below the body. Buttons that moved into the page bar are no longer in
        // this list.
        const QList<QWidget *> own = page->body()->findChildren<QWidget *>();
        const int marked = int(std::count_if(own.begin(), own.end(), [](QWidget *w) { return w->property("pageTitle").toBool(); }));
        // Exactly one marked widget is required: with none, the visibility checks below would pass
        // without testing anything.
        QCOMPARE(marked, 1);   // every screen pushed here brings its own title
        // For "Libreta social" the label inside the marked bar has the same text as the page
        // title. It passes because hiding the bar hides its children too, and only visible labels
        // are compared.
        for (QWidget *w : own) {
            if (w->property("pageTitle").toBool())
                QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
            // Nothing else in the body repeats the page's title.
            if (auto *label = qobject_cast<QLabel *>(w); label && label->isVisible())
                QVERIFY2(label->text() != page->appBar()->title(), qPrintable(label->text()));
        }
        QStringList tips;
        // Besides being visible, each action must be a child of the page bar, and the collected
        // tool tips must keep the order the buttons had in the screen's own bar.
        for (QAbstractButton *a : page->appBar()->actions()) {
            QVERIFY(a->isVisible());
            QCOMPARE(a->parentWidget(), page->appBar());
            tips << a->toolTip();
        }
        QCOMPARE(tips, actions);
        if (!actions.isEmpty()) {
            // The click must reach the handler exactly once; two would mean that the move
            // connected the button again.
            page->appBar()->actions().constLast()->click();
            QCOMPARE(favourites, 1);
            // The back arrow stays first, the actions at the far end.
            QVERIFY(page->appBar()->backButton()->x() < page->appBar()->actions().constFirst()->x());
            // Leaves a tolerance of 60 pixels for margins, so the test asks for the right end
            // without fixing the exact layout.
            QVERIFY(page->appBar()->actions().constLast()->geometry().right() > page->appBar()->width() - 60);
        }
        page->appBar()->backButton()->click();
        // Says only that the page is no longer on top, because the page below differs: the avatars
        // page for the emoticon case, the hub for the rest.
        QCOMPARE(rig.navigator->top() == page, false);
    }

    // ---- "Formato de Mensajes"

    void formatTilesMarkAndStoreTheirFormat_data()
    {
        QTest::addColumn<bool>("channel");
        QTest::addColumn<int>("tile");
        QTest::addColumn<QString>("stored");
        // Labels and stored values do not line up: "Texto plano" is stored as "compact", while
        // "plain" belongs to "Tablas". Changing a stored word would break settings that users have
        // already saved.
        QTest::newRow("channel Texto plano") << true << 0 << "compact";
        QTest::newRow("channel Tablas") << true << 1 << "plain";
        QTest::newRow("channel Burbuja") << true << 2 << "bubble";
        QTest::newRow("private Tablas") << false << 1 << "plain";
        QTest::newRow("private Burbuja") << false << 2 << "bubble";
    }

    void formatTilesMarkAndStoreTheirFormat()
    {
        QFETCH(bool, channel);
        QFETCH(int, tile);
        QFETCH(QString, stored);
        Rig rig;
        MessageDisplayNotifier &display = messageDisplayProvider(rig.container);
        // Loads the stored formats before the page is built, so its tiles start from settled
        // values.
        QCoro::waitFor(display.ensureLoaded());
        MessageFormatPage page(rig.container);
        // The default compact marks "Texto plano" in both rows.
        QCOMPARE(page.channelTiles()[0]->label(), QStringLiteral("Texto plano"));
        QVERIFY(page.channelTiles()[0]->isSelected() && page.privateTiles()[0]->isSelected());
        const QList<FormatOptionTile *> &tiles = channel ? page.channelTiles() : page.privateTiles();
        const QList<FormatOptionTile *> &others = channel ? page.privateTiles() : page.channelTiles();
        // For channel tile 0 this clicks a tile that is already selected, and "compact" must be
        // written all the same.
        tiles[tile]->click();
        const QString key = channel ? QStringLiteral("message_format_channel") : QStringLiteral("message_format_private");
        const QString otherKey = channel ? QStringLiteral("message_format_private") : QStringLiteral("message_format_channel");
        QTRY_COMPARE(rig.prefs.getString(key), stored);
        // Choosing a format for one kind of conversation must not write the other key, not even
        // with its default.
        QVERIFY(!rig.prefs.contains(otherKey));
        for (int i = 0; i < 3; ++i) {
            // Checks both rows together. After a click on channel tile 2 only that tile is marked
            // in its row, and the private row still marks tile 0.
            QCOMPARE(tiles[i]->isSelected(), i == tile);
            QCOMPARE(others[i]->isSelected(), i == 0);
        }
    }

    void eachSwitchChangesItsKey_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        // The value shown when the key has never been stored. Half of the switches start on, so
        // the test expects the opposite of this column instead of a fixed true.
        QTest::addColumn<bool>("before");
        QTest::newRow("notice") << "Usar NOTICE en privados" << "use_notice_for_private" << false;
        QTest::newRow("ignore") << "Ignorar todos los privados" << "ignore_all_privates" << false;
        QTest::newRow("time") << "Mostrar hora en mensajes" << "message_show_timestamp" << true;
        QTest::newRow("threads") << "Hilos de conversación en canales" << "enable_threads_in_channels" << true;
        QTest::newRow("reactions") << "Reacciones en mensajes" << "enable_reactions_v2" << true;
        QTest::newRow("double tap") << "Doble tap abre privado" << "double_tap_opens_private_message" << true;
        QTest::newRow("compact") << "Modo compacto" << "message_compact_density" << false;
        QTest::newRow("idle") << "Mostrar tiempo idle" << "message_show_idle" << false;
    }

    void eachSwitchChangesItsKey()
    {
        QFETCH(QString, title);
        QFETCH(QString, key);
        QFETCH(bool, before);
        Rig rig;
        // The eight switches draw on three notifiers, and all are loaded first so that no late
        // load resets a row after the click.
        QCoro::waitFor(messageDisplayProvider(rig.container).ensureLoaded());
        QCoro::waitFor(useNoticeForPrivateProvider(rig.container).ensureLoaded());
        QCoro::waitFor(ignoreAllPrivatesProvider(rig.container).ensureLoaded());
        MessageFormatPage page(rig.container);
        QCOMPARE(page.switches().size(), 8);
        SettingsSwitchRow *row = page.switchRow(title);
        QVERIFY(row);
        QCOMPARE(row->value(), before);
        row->switchBox()->click();
        // The fallback is the old value, so an unwritten key reads as unchanged and the check
        // keeps waiting. For "idle" it starts from false and passes only once true is stored.
        QTRY_COMPARE(rig.prefs.getBool(key, before), !before);
        QCOMPARE(row->value(), !before);
    }

    void ignorePrivatesInvertsEvenWithAStaleSwitch()
    {
        Rig rig;
        IgnoreAllPrivatesNotifier &ignore = ignoreAllPrivatesProvider(rig.container);
        QCoro::waitFor(ignore.ensureLoaded());
        MessageFormatPage page(rig.container);
        QCheckBox *box = page.switchRow("Ignorar todos los privados")->switchBox();
        // The switch says on while the stored value is off.
        { const QSignalBlocker block(box); box->setChecked(true); }
        // The box goes from on to off and so reports false, yet the setting must turn on: the
        // handler inverts the notifier's state and ignores what the box says. Using the reported
        // value would leave the setting off, and the click would do nothing.
        box->click();   // reports false
        QVERIFY(ignore.state());
        QTRY_VERIFY(rig.prefs.getBool(QStringLiteral("ignore_all_privates"), false));
        // The setting must also reach the rig's sink, not just the notifier and the preferences,
        // and has to follow again when it is switched back.
        QCOMPARE(rig.sink.ignoreAllPrivates(), true);
        box->click();
        QVERIFY(!ignore.state());
        QCOMPARE(rig.sink.ignoreAllPrivates(), false);
    }

    // ---- pictures

    void snapshots_data() { addThemeRows(); }

    void snapshots()
    {
        QFETCH(QString, theme);
        Rig rig(theme);
        // Gives the statistics card a session nick, so the hub is pictured as it looks when logged
        // in.
        sessionNickProvider(rig.container).setState(QStringLiteral("Ana"));
        SettingsScreen *hub = openHub(rig);
        const QString slug = theme.toLower();
        // Only saving is checked, with no comparison against a stored picture. The whole window is
        // taken, so the second picture shows the page that was pushed over the hub.
        QVERIFY(saveWidgetPng(rig.window.get(), QStringLiteral("settings/hub_%1.png").arg(slug)));
        hub->row("Formato de Mensajes")->click();
        QVERIFY(saveWidgetPng(rig.window.get(), QStringLiteral("settings/format_%1.png").arg(slug)));
        QPointer<AdvancedSettingsMenu> menu = showAdvancedSettingsMenu(rig.container, hub);
        // The menu is a window of its own and is saved separately, after it is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QVERIFY(saveWidgetPng(menu, QStringLiteral("settings/advanced_%1.png").arg(slug)));
        menu->close();
    }
};

QTEST_MAIN(TestSettingsHub)
#include "test_settings_hub.moc"

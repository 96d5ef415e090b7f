// The games inside a running chat screen: the commands and the options
// sheet reach them, the panel sits over the channel's messages, and the
// werewolf helpers talk to "#werewolf" whatever conversation is open.

#include "ChatScreenRig.h"

#include "channels/UserListInstall.h"
#include "channels/UserListSeams.h"
#include "composer/ComposerSeams.h"
#include "games/ChannelGames.h"
#include "games/SeasonScreen.h"
#include "games/TicTacToeDialogs.h"
#include "settings/pages/SettingsSeams.h"
#include "games/Werewolf.h"
#include "composer/ChatCentreColumn.h"
#include "screens/chat/ChatCommandHost.h"
#include "screens/chat/messagelist/MessageArea.h"
#include "screens/chat/messagelist/MessageRowDelegate.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "core/Preferences.h"

#include "TestNet.h"
#include "WidgetSnapshot.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {
// Installs the games in a rig's container, opens the chat screen on it and drives it with slash
// commands, seams and clicks, then reads back the lines sent, the widgets found and the pixels
// painted. GamesRig holds what a test shares with the screen: the container, the clock and the
// list of sent lines. Its setup runs in a fixed order, clock first, then the optional columns, the
// games and the connection. Game timers are moved by advancing the rig's clock, while layout and
// painting are waited for with settle and the QTRY macros.
std::unique_ptr<Config> loopbackConfig()
{
    auto config = std::make_unique<Config>();
    closeWebServices(*config);
    return config;
}

struct GamesRig : ChatScreenRig {
    // Not owned: it holds the address of what installGames returns, and tests use it to reach the
    // economy and the werewolf helpers.
    ChannelGames *games = nullptr;
    // `wallTime` (ms since the epoch) places the clock before any timer starts.
    explicit GamesRig(bool column = false, qint64 wallTime = 0) : ChatScreenRig(loopbackConfig())
    {
        if (wallTime)
            clock.setWallTime(wallTime);
        // The user list and centre column come only on request: tests that look up
        // ChatCentreColumn pass true, the others do without.
        if (column) {
            installUserList(container);
            installChatCentreColumn(container);
        }
        games = &installGames(container);
        connectAs();
        // Acknowledges message-tags as a server would. TAGMSG, which carries the game data,
        // belongs to that capability.
        feed(QStringLiteral(":irc.test CAP * ACK :message-tags"));
    }
    // Hands the line straight to the command handler, so nothing has to be typed into the
    // composer.
    void slash(const QString &line) { state().commandHost()->commands().handleSlashCommand(line); }
    // Lines sent with `command target` as whole words.
    QStringList sentWith(const QString &commandAndTarget) const
    {
        // The target must be followed by a space or the end of the line, so "TAGMSG ana" does not
        // match "TAGMSG anabel". The start is left open because tags come before the command.
        // Matching is case-sensitive, which tells "Ana" from "ana" in the command rows.
        return sent.filter(QRegularExpression(QRegularExpression::escape(commandAndTarget) + QStringLiteral("( |$)")));
    }
};

// Pixels of the own level badge's fill in the message list.
int badgePixels(MessageListView &list)
{
    // In RGB32 pixels read back as opaque, so they compare directly with qRgb, which is opaque
    // too. Exact matches alone are counted, so blended edge pixels of the badge are left out.
    const QImage image = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == qRgb(0x7C, 0x4D, 0xFF);
    return n;
}

// The own nick's box in the first row the own nick sent.
QRectF ownNickBox(MessageListView &list)
{
    const MessageListModel &model = list.messageModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.messageAt(row).nick != QStringLiteral("yo"))
            continue;
        // The box comes from the row's own painting data, not from a font measurement, so its
        // width includes the room the badge takes.
        for (const RowHitArea &hit : list.rowDelegate().rowPaint(row).hits)
            if (hit.kind == RowHitArea::Kind::nick)
                return hit.rect;
    }
    // Empty when the own nick has no row yet or its row has no nick area; the caller polls until
    // it is not.
    return {};
}

// Returns the first panel not hidden itself or through a parent below the screen, or null when
// there is none. isVisibleTo leaves the screen's own visibility out of the answer.
ActiveGamePanel *visiblePanel(QWidget &screen)
{
    for (ActiveGamePanel *panel : screen.findChildren<ActiveGamePanel *>())
        if (panel->isVisibleTo(&screen))
            return panel;
    return nullptr;
}
} // namespace

class GamesInScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandsAndTheOptionsSheetReachTheGames_data();
    void commandsAndTheOptionsSheetReachTheGames();
    void panelSitsOverTheChannelMessages();
    void werewolfWelcomeCommandsAndVote();
    void werewolfTileOnlyInTheChannel_data();
    void werewolfTileOnlyInTheChannel();
    void hubRowOpensTheSeasonScreen();
    void ownLevelBadgeFollowsTheSeason();
};

void GamesInScreenTest::ownLevelBadgeFollowsTheSeason()
{
    // Two minutes before February: the season turns while the screen is open.
    GamesRig rig(true, QDateTime(QDate(2026, 1, 31), QTime(23, 58)).toMSecsSinceEpoch());
    Preferences &prefs = preferencesProvider(rig.container);
    // waitFor runs the event loop until the load has finished, so the two writes below land on
    // loaded preferences.
    QVERIFY(QCoro::waitFor(prefs.ensureLoaded()));
    // The stored month has to match the clock's January for the points to count. 80 points are
    // exactly where level 2 starts, so the badge has a level to show from the beginning.
    prefs.setString(QStringLiteral("economy_season_v1"), QStringLiteral("2026-01"));
    prefs.setInt(QStringLiteral("economy_rank_v1"), 80);
    rig.joined(QStringLiteral("#juegos"), {QStringLiteral("ana"), QStringLiteral("yo")});
    currentConversationProvider(rig.container).setState(QStringLiteral("#juegos"));
    ChatScreen &screen = rig.open(1000, 700);
    screen.show();
    rig.settle();
    MessageListView &list = *screen.findChild<ChatCentreColumn *>()->area()->list();
    rig.feed(QStringLiteral("@msgid=L1;time=2026-01-31T22:00:00.000Z :ana!u@h PRIVMSG #juegos :buenas"));
    // The own message is what gives ownNickBox a row to measure; ana's line above is skipped by
    // it.
    QVERIFY(rig.irc.sendMessage(QStringLiteral("#juegos"), QStringLiteral("hola")));
    QTRY_VERIFY(!ownNickBox(list).isEmpty());
    QTRY_COMPARE(rig.state().seasonLevel(), std::optional<int>(2));
    QVERIFY(saveWidgetPng(&screen, QStringLiteral("games/screen_own_level.png")));
    QTRY_VERIFY(badgePixels(list) > 0);
    const qreal withBadge = ownNickBox(list).width();

    // A booked gift raises it at once.
    rig.games->economy().recordGift(true, 211);
    // 80 stored points plus 211 make 291, exactly where level 3 starts.
    QTRY_COMPARE(rig.state().seasonLevel(), std::optional<int>(3));

    // February: a new season starts everyone at level 1, and level 1 shows no badge.
    rig.clock.advance(3 * 60'000);
    // 23:58 plus three minutes is 00:01 on 1 February, so January's points no longer count.
    QTRY_COMPARE(rig.state().seasonLevel(), std::optional<int>(1));
    rig.settle();
    QTRY_COMPARE(badgePixels(list), 0);
    // A missing badge colour alone would not show that its space was given back, so the nick's box
    // is measured again and must be more than 10 pixels narrower.
    const qreal plain = ownNickBox(list).width();
    QVERIFY2(withBadge > plain + 10, "the badge's room goes with it");
}

void GamesInScreenTest::hubRowOpensTheSeasonScreen()
{
    GamesRig rig;
    ChatScreen &screen = rig.open();
    screen.show();
    // Goes through the seam the settings hub offers rather than through a click on its row. The
    // page is declared after the rig, so it is destroyed before the container it was built from.
    std::unique_ptr<QWidget> page(settingsHubSeamsProvider(rig.container).seasonScreen(rig.container, &screen));
    auto *season = qobject_cast<SeasonScreen *>(page.get());
    QVERIFY(season);
    page->show();
    QTRY_VERIFY(!season->findChildren<QLabel *>().isEmpty());
}

void GamesInScreenTest::commandsAndTheOptionsSheetReachTheGames_data()
{
    QTest::addColumn<QString>("line"); // empty: the options sheet's "Tres en raya" for ana
    QTest::addColumn<QString>("wire");
    // Whether a TicTacToeBoard must be open on the screen afterwards: a challenge opens one for
    // the challenger at once, a dice roll does not.
    QTest::addColumn<bool>("board");
    QTest::newRow("/juego dados 3") << "/juego dados 3" << "TAGMSG #juegos" << false;
    QTest::newRow("/dados") << "/dados" << "TAGMSG #juegos" << false;
    QTest::newRow("/tresenraya Ana") << "/tresenraya Ana" << "TAGMSG Ana" << true;
    QTest::newRow("options sheet") << "" << "TAGMSG ana" << true;
}

void GamesInScreenTest::commandsAndTheOptionsSheetReachTheGames()
{
    QFETCH(QString, line);
    QFETCH(QString, wire);
    QFETCH(bool, board);
    GamesRig rig;
    rig.joined(QStringLiteral("#juegos"), {QStringLiteral("ana"), QStringLiteral("yo")});
    currentConversationProvider(rig.container).setState(QStringLiteral("#juegos"));
    ChatScreen &screen = rig.open();
    screen.show();
    rig.settle();
    if (line.isEmpty())
        userListSeamsProvider(rig.container).challengeTicTacToe(screen, QStringLiteral("ana"));
    else
        rig.slash(line);
    rig.settle();
    const QStringList lines = rig.sentWith(wire);
    // Exactly one: a command handled twice would publish the game twice.
    QCOMPARE(lines.size(), 1);
    // The tags lead the line, and the plus sign marks a client-only tag, which a server relays
    // without interpreting it.
    QVERIFY(lines.first().startsWith(QStringLiteral("@+data=")));
    QCOMPARE(screen.findChild<TicTacToeBoard *>() != nullptr, board);
    // Nothing answered "not available".
    OverlayHost *host = OverlayHost::of(&screen);
    // Passes with no toast, with a toast that has no label, or with another text. The order of the
    // tests keeps the later ones from dereferencing null.
    QVERIFY(!host->currentToast() || !host->currentToast()->findChild<QLabel *>()
            || host->currentToast()->findChild<QLabel *>()->text() != kNotAvailableYet);
}

void GamesInScreenTest::panelSitsOverTheChannelMessages()
{
    GamesRig rig(true);
    rig.joined(QStringLiteral("#juegos"), {QStringLiteral("ana"), QStringLiteral("yo")});
    // A second channel without a game, to prove that the panel belongs to one conversation and not
    // to the screen.
    rig.joined(QStringLiteral("#charla"), {QStringLiteral("ana"), QStringLiteral("yo")});
    currentConversationProvider(rig.container).setState(QStringLiteral("#juegos"));
    ChatScreen &screen = rig.open(1000, 700);
    screen.show();
    rig.settle();
    QVERIFY(!visiblePanel(screen));
    rig.slash(QStringLiteral("/juego dados 2"));
    rig.settle();
    ActiveGamePanel *panel = visiblePanel(screen);
    QVERIFY(panel);
    auto *column = screen.findChild<ChatCentreColumn *>();
    QVERIFY(column);
    MessageArea *area = column->area();
    // Both edges are mapped into the column's coordinates, since positions relative to different
    // parents could not be compared.
    const int panelBottom = panel->mapTo(column, QPoint(0, panel->height())).y();
    QVERIFY2(panelBottom <= area->mapTo(column, QPoint(0, 0)).y(), "the panel is above the messages");
    QVERIFY(saveWidgetPng(&screen, QStringLiteral("games/screen_panel_dice.png")));

    // Another channel shows none; back again, the panel keeps being minimised
    // across the header's rebuilds.
    currentConversationProvider(rig.container).setState(QStringLiteral("#charla"));
    rig.settle();
    QVERIFY(!visiblePanel(screen));
    currentConversationProvider(rig.container).setState(QStringLiteral("#juegos"));
    rig.settle();
    // Looked up again after the switch: a rebuilt header may have replaced the panel, and the
    // earlier pointer must not be used.
    panel = visiblePanel(screen);
    QVERIFY(panel);
    QTest::mouseClick(panel->findChild<QToolButton *>(QStringLiteral("minimise")), Qt::LeftButton);
    rig.settle();
    QVERIFY(panel->isMinimised());
    currentConversationProvider(rig.container).setState(QStringLiteral("#charla"));
    rig.settle();
    currentConversationProvider(rig.container).setState(QStringLiteral("#juegos"));
    rig.settle();
    QVERIFY(visiblePanel(screen));
    // This may be another widget than the one clicked, so the minimised state has to outlive the
    // panel that was minimised.
    QVERIFY(visiblePanel(screen)->isMinimised());
    // A private has no panel.
    currentConversationProvider(rig.container).setState(QStringLiteral("ana"));
    rig.settle();
    QVERIFY(!visiblePanel(screen));
}

void GamesInScreenTest::werewolfWelcomeCommandsAndVote()
{
    GamesRig rig;
    rig.joined(QStringLiteral("#charla"), {QStringLiteral("yo")});
    // The open conversation stays #charla for the whole test, so a line that reaches #werewolf
    // shows that the helpers choose their target themselves.
    currentConversationProvider(rig.container).setState(QStringLiteral("#charla"));
    ChatScreen &screen = rig.open();
    screen.show();
    rig.settle();
    QList<QUrl> opened;
    // Replaces the opener so that no browser starts. The lambda writes to the local list by
    // reference, and returning true reports the address as opened.
    rig.games->werewolf().openUrl = [&](const QUrl &url) {
        opened << url;
        return true;
    };
    // Searched anew at each call, because the dialog appears and disappears during the test.
    auto welcome = [&] { return screen.findChild<QDialog *>(QStringLiteral("werewolfWelcome")); };

    rig.joined(QStringLiteral("#werewolf"), {QStringLiteral("yo"), QStringLiteral("lobobot")});
    currentConversationProvider(rig.container).setState(QStringLiteral("#charla"));
    rig.clock.advance(500); // the session tells its listeners
    // The delay counts from that notice. One millisecond short of it nothing may show, and the
    // single millisecond added further down has to bring the dialog.
    rig.clock.advance(WerewolfHelpers::welcomeDelayMs - 1);
    rig.settle();
    QVERIFY(!welcome());
    rig.clock.advance(1);
    rig.settle();
    QDialog *dialog = welcome();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(saveWidgetPng(dialog, QStringLiteral("games/werewolf_welcome.png")));
    // This button is found by its label. The comparison after the loop needs exactly one address,
    // so a second opening would fail too.
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == u"Ver guía completa")
            b->click();
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://www.parlavox.net/werewolf-irc-es"))});

    // "Ver comandos del juego" closes it and opens the sheet.
    dialog->findChild<QPushButton *>(QStringLiteral("commands"))->click();
    rig.settle();
    OverlayHost *host = OverlayHost::of(&screen);
    QWidget *sheet = host->bottomSheet();
    QVERIFY(sheet);
    // Closing may delete the dialog or merely hide it; either passes.
    QTRY_VERIFY(!welcome() || !welcome()->isVisible());
    QVERIFY(saveWidgetPng(sheet, QStringLiteral("games/werewolf_commands.png")));
    // Counts the commands that have a button in the sheet with the command as its object name. A
    // new command with its button changes the total, so the 15 below has to follow.
    int buttons = 0;
    for (const WerewolfSection &section : werewolfSections())
        for (const WerewolfCommand &c : section.commands)
            buttons += sheet->findChild<QPushButton *>(c.command) ? 1 : 0;
    QCOMPARE(buttons, 15);

    // "Mi rol" goes to #werewolf while #charla is open; the sheet stays.
    rig.sent.clear();
    sheet->findChild<QPushButton *>(QStringLiteral("whatami"))->click();
    // The whole list is compared, so the click sends this one line and nothing to #charla. The
    // button's name "whatami" gains its leading dot on the way.
    QCOMPARE(rig.sent, QStringList{QStringLiteral("PRIVMSG #werewolf :.whatami")});
    QCOMPARE(host->currentSnackBar()->findChild<QLabel *>()->text(),
             QStringLiteral("Comando \".whatami\" enviado a #werewolf"));
    // The same pointer, so the sheet was neither closed nor rebuilt by the command.
    QCOMPARE(host->bottomSheet(), sheet);
    QCOMPARE(rig.state().currentConversation(), std::optional<QString>(QStringLiteral("#charla")));

    // "Votar matar": spaces send nothing and keep the dialog; Enter on a nick votes.
    rig.sent.clear();
    sheet->findChild<QPushButton *>(QStringLiteral("votekill"))->click();
    auto *vote = screen.findChild<WerewolfVoteDialog *>();
    QVERIFY(vote);
    QTRY_VERIFY(vote->isVisible());
    // Focus depends on the window system activating the window, which may take several turns of
    // the event loop.
    QTRY_COMPARE(QApplication::focusWidget(), vote->field());
    vote->field()->setText(QStringLiteral("   "));
    vote->findChild<QPushButton *>(QStringLiteral("vote"))->click();
    QVERIFY(rig.sent.isEmpty());
    QVERIFY(vote->isVisible());
    QVERIFY(saveWidgetPng(vote, QStringLiteral("games/werewolf_vote.png")));
    // The spaces around the nick must not reach the wire: "  lobo1 " goes out as "lobo1".
    vote->field()->setText(QStringLiteral("  lobo1 "));
    QTest::keyClick(vote->field(), Qt::Key_Return);
    QCOMPARE(rig.sent, QStringList{QStringLiteral("PRIVMSG #werewolf :.votekill lobo1")});
    QVERIFY(!vote->isVisible());
}

void GamesInScreenTest::werewolfTileOnlyInTheChannel_data()
{
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<bool>("shown");
    QTest::newRow("#WEREWOLF") << "#WEREWOLF" << true;
    QTest::newRow("#werewolf") << "#werewolf" << true;
    // The whole name has to match apart from case: a longer name does not count, and neither does
    // the same word without its "#".
    QTest::newRow("#Werewolf2") << "#Werewolf2" << false;
    QTest::newRow("werewolf (a private)") << "werewolf" << false;
    QTest::newRow("none") << "" << false;
}

void GamesInScreenTest::werewolfTileOnlyInTheChannel()
{
    QFETCH(QString, conversation);
    QFETCH(bool, shown);
    GamesRig rig;
    ChatScreen &screen = rig.open();
    screen.show();
    bool closed = false;
    // The empty text of the "none" row becomes nullopt, meaning no open conversation. A widget
    // comes back in every row; where the tile does not belong it has an empty size and no labels.
    std::unique_ptr<QWidget> tile(rig.games->werewolfMenuTile(
        screen, conversation.isEmpty() ? std::nullopt : std::optional<QString>(conversation), [&] { closed = true; }, nullptr));
    tile->adjustSize();
    QCOMPARE(!tile->size().isEmpty(), shown);
    QCOMPARE(!tile->findChildren<QLabel *>().isEmpty(), shown);
    if (!shown)
        return;
    // The caption is the tile's second label, so a label added before it would break this lookup.
    QCOMPARE(tile->findChildren<QLabel *>().at(1)->text(), QStringLiteral("Comandos Werewolf"));
    // The tile itself is the button. One click has to do two things: call the callback that closes
    // the menu and open the commands sheet.
    qobject_cast<QPushButton *>(tile.get())->click();
    QVERIFY(closed);
    QVERIFY(OverlayHost::of(&screen)->bottomSheet());
}

QTEST_MAIN(GamesInScreenTest)
#include "test_games_in_screen.moc"

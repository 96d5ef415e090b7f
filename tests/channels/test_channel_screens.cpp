// The channel screens over a chat screen and a socketless session in
// virtual time: refusals, result dialogs, browser, modes, settings sheet,
// own-prefix lookup, welcome banner, marquee and insights.

#include "ChatScreenRig.h"

#include "channels/ChannelBrowser.h"
#include "channels/ChannelInsights.h"
#include "channels/ChannelModesScreen.h"
#include "channels/ChannelResultDialogs.h"
#include "channels/ChannelRowViews.h"
#include "channels/ChannelSettingsSheet.h"
#include "channels/ChannelWelcomeBanner.h"
#include "channels/JoinRefusals.h"
#include "channels/OwnPrefixLookup.h"
#include "channels/TopicMarquee.h"
#include "core/SharedTicker.h"
#include "screens/chat/ChatCommandHost.h"
#include "store/MessagesNotifier.h"

#include "ChannelDialogProbe.h"
#include "SlowPreferences.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QFontDatabase>
#include <QTest>
#include <QToolButton>

namespace {

// Gives the result dialogs what they need from a chat screen: a parent, a fixed theme, and a join
// that takes the same route as the screen's own command host. The join callback holds the rig by
// reference, so the context and the dialogs made from it must not join after the rig is gone.
ChannelDialogContext contextFor(ChatScreenRig &rig)
{
    ChannelDialogContext c;
    c.parent = rig.screen.get();
    // Reports the screen as present throughout, so no dialog is held back on that account.
    c.isMounted = [] { return true; };
    c.theme = [] { return AppTheme(); };
    c.joinFromUi = [&rig](const QString &channel, const std::optional<QString> &key) {
        rig.state().commandHost()->commands().joinChannelFromUi(channel, key);
    };
    return c;
}

// The screen's own start (its first join, the session's WHO after a join)
// done, so what a test sends is all that goes out.
void quiet(ChatScreenRig &rig)
{
    rig.clock.advance(1000);
    rig.settle();
    // Cleared last, after the clock and the pending events have run; earlier, the start-up lines
    // would still land in the list.
    rig.sent.clear();
}

// Filters the sent lines down to MODE, so that unrelated traffic cannot upset an exact comparison.
QStringList modeLines(const ChatScreenRig &rig) { return rig.sentStarting(QStringLiteral("MODE")); }

} // namespace

// Each test builds its own rig or container, so no session state passes from one to the next.
// Server lines go in through feed(), and most tests advance the virtual clock before they look at
// what was sent.
class TestChannelScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        // A failed check returns from the test at once and can leave dialogs open. Closing them
        // here keeps openDialogs() in the next run from counting them.
        closeDialogs();
    }

    void refusalMovesAwayAndExplains_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("numeric");
        // The session hands over its Spanish reason (the server's words go to the log).
        QTest::addColumn<QString>("reason");
        // This row keeps the server's own words as the reason, unlike the others, which expect the
        // session's Spanish text.
        QTest::newRow("404 not joined") << QStringLiteral(":srv 404 yo #sala :Cannot send to channel") << 404
                                        << QStringLiteral("Cannot send to channel");
        QTest::newRow("405") << QStringLiteral(":srv 405 yo #sala :You are on too many channels") << 405
                             << QStringLiteral("No puedes entrar al canal");
        QTest::newRow("476") << QStringLiteral(":srv 476 yo #sala :Bad Channel Mask") << 476
                             << QStringLiteral("No puedes entrar al canal");
        QTest::newRow("471 full: invite title, general reason") << QStringLiteral(":srv 471 yo #sala :Cannot join channel (+l)") << 471
                             << QStringLiteral("No puedes entrar al canal");
        // With no text from the server, the reason is the one for the numeric, the same wording as
        // its title.
        QTest::newRow("474 without text") << QStringLiteral(":srv 474 yo #sala") << 474 << QStringLiteral("Baneado del canal");
    }
    void refusalMovesAwayAndExplains()
    {
        QFETCH(QString, line);
        QFETCH(int, numeric);
        QFETCH(QString, reason);
        ChatScreenRig rig;
        rig.openConnected();
        // The screen is the context object of the connection, so the link ends when the screen is
        // destroyed.
        QObject::connect(&rig.irc, &IRCService::joinRefused, rig.screen.get(),
                         [&rig](const QString &c, const QString &r, int n) { onJoinRefused(*rig.screen, c, r, n); });
        rig.joined(QStringLiteral("#uno"));
        rig.joined(QStringLiteral("#dos"));
        // The test stands where a user would be while the join is under way: "#sala" is selected
        // and has a conversation, but no join for it has been confirmed.
        rig.state().setCurrentConversation(QStringLiteral("#sala"));
        rig.irc.openConversation(QStringLiteral("#sala"));
        rig.feed(line);
        // The view moves as the line is handled, before settle(). "#uno" was joined before "#dos"
        // and is the one selected.
        QCOMPARE(rig.state().currentConversation(), std::optional<QString>(QStringLiteral("#uno")));
        QVERIFY(!rig.irc.channels().contains(QStringLiteral("#sala")));
        // The dialog is looked for only after pending events have run, whereas the change of
        // channel was visible at once.
        rig.settle();
        const auto dialogs = openDialogs<JoinRefusedDialog>();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first()->titleText(), joinRefusedTitle(numeric));
        QVERIFY(dialogs.first()->bodyText().startsWith(QStringLiteral("No puedes entrar en #sala.\n\n") + reason + QStringLiteral("\n\n")));
        // The reason can hold the server's words, so the label must show them as plain text and
        // not interpret tags in them.
        QCOMPARE(dialogs.first()->findChild<QLabel *>(QStringLiteral("joinRefusedBody"))->textFormat(), Qt::PlainText);
        // The key field belongs to 475; none of the numerics in this table offers it.
        QVERIFY(!dialogs.first()->keyField());
    }

    void refusalOfAnotherChannelKeepsTheView()
    {
        ChatScreenRig rig;
        rig.openConnected();
        rig.joined(QStringLiteral("#uno"));
        rig.state().setCurrentConversation(QStringLiteral("#uno"));
        // The refused channel is not the one on screen, so the selection must not change.
        selectAnotherChannelIfCurrent(rig.state(), QStringLiteral("#otra"));
        QCOMPARE(rig.state().currentConversation(), std::optional<QString>(QStringLiteral("#uno")));
        // No other joined channel: the view stays where it is.
        selectAnotherChannelIfCurrent(rig.state(), QStringLiteral("#UNO"));
        QCOMPARE(rig.state().currentConversation(), std::optional<QString>(QStringLiteral("#uno")));
    }

    void wrongKeyOffersARetry()
    {
        ChatScreenRig rig;
        rig.openConnected();
        // The dialog is built directly, with an empty reason, so its body has to fall back on the
        // title for 475. The callback stands in for the chat screen's retry and receives the key
        // that was typed.
        JoinRefusedDialog dialog(QStringLiteral("#llave"), QString(), 475, AppTheme(), [&rig](const QString &key) {
            rig.state().commandHost()->commands().joinChannelFromUi(QStringLiteral("#llave"), key);
        });
        dialog.show();
        QVERIFY(dialog.bodyText().contains(QStringLiteral("\n\nClave de canal incorrecta\n\n")));
        QVERIFY(dialog.keyField() && dialog.retryButton());
        QCOMPARE(dialog.keyField()->echoMode(), QLineEdit::Password);
        // Enter with an empty field keeps the dialog open.
        QTest::keyClick(dialog.keyField(), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        // Blanks around the key are trimmed: "  abre  " must go out as "JOIN #llave abre".
        dialog.keyField()->setText(QStringLiteral("  abre  "));
        QTest::keyClick(dialog.keyField(), Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        // The virtual clock has to move before the JOIN can be expected among the sent lines.
        rig.clock.advance(2000);
        QVERIFY(rig.sent.contains(QStringLiteral("JOIN #llave abre")));

        // "Reintentar con clave" with nothing typed only closes.
        rig.sent.clear();
        JoinRefusedDialog empty(QStringLiteral("#llave"), QString(), 475, AppTheme(), [&rig](const QString &key) {
            rig.state().commandHost()->commands().joinChannelFromUi(QStringLiteral("#llave"), key);
        });
        empty.show();
        // Unlike Enter on an empty field, the button closes the dialog, but it must not send a
        // join without a key.
        empty.retryButton()->click();
        QVERIFY(!empty.isVisible());
        rig.clock.advance(2000);
        QVERIFY(rig.sentStarting(QStringLiteral("JOIN")).isEmpty());
    }

    void channelListDialogJoinsOnTap()
    {
        ChatScreenRig rig;
        rig.openConnected();
        // The listener is registered before the first reply line. The mask serves as part of the
        // title here; the rows come from the lines fed below.
        showChannelListWhenReady(rig.irc, contextFor(rig), QStringLiteral("*sala*"));
        rig.feed(QStringLiteral(":srv 321 yo Channel :Users Name"));
        rig.feed(QStringLiteral(":srv 322 yo #zeta 3 :<i>Charla</i>"));
        // An empty topic after the colon is a valid reply and is what "Sin topic" stands for.
        rig.feed(QStringLiteral(":srv 322 yo #alfa 12 :"));
        rig.feed(QStringLiteral(":srv 323 yo :End of /LIST"));
        const auto dialogs = openDialogs<ChannelListDialog>();
        QCOMPARE(dialogs.size(), 1);
        // Activating a row may close and delete the dialog. The QPointer turns null in that case,
        // so the last check accepts a deleted dialog as well as a hidden one.
        QPointer<ChannelListDialog> d = dialogs.first();
        QCOMPARE(d->titleText(), QStringLiteral("☰ Lista de Canales (*sala*)"));
        // In the order received, topics as text, "Sin topic" for none.
        QCOMPARE(d->model()->rows().size(), 2);
        QCOMPARE(d->model()->rows()[0].title, QStringLiteral("#zeta"));
        // The tags stay visible as text, since topics are written by channel users.
        QCOMPARE(d->model()->rows()[0].subtitle, QStringLiteral("<i>Charla</i>"));
        QCOMPARE(d->model()->rows()[1].subtitle, QStringLiteral("Sin topic"));
        QCOMPARE(d->model()->rows()[1].badge, QStringLiteral("12"));
        // One-shot: a second reply opens nothing more.
        rig.feed(QStringLiteral(":srv 323 yo :End of /LIST"));
        QCOMPARE(openDialogs<ChannelListDialog>().size(), 1);
        // Row 1 is "#alfa", the second one received, so the index follows the order shown.
        d->activateRow(1);
        rig.clock.advance(2000);
        QVERIFY(rig.sent.contains(QStringLiteral("JOIN #alfa")));
        QVERIFY(!d || !d->isVisible());
    }

    void whoDialogTakesOnlyItsOwnReply()
    {
        ChatScreenRig rig;
        rig.openConnected();
        // The name is given with a capital while the replies say "#sala". The match ignores case,
        // and the title keeps the spelling given here.
        showWhoResultsWhenReady(rig.irc, contextFor(rig), QStringLiteral("#Sala"));
        // The session's own WHO after a join, and a "WHO 0", come first.
        rig.feed(QStringLiteral(":srv 352 yo #otra u h srv pepe H :0 Pepe"));
        rig.feed(QStringLiteral(":srv 315 yo #otra :End of /WHO list."));
        rig.feed(QStringLiteral(":srv 315 yo 0 :End of /WHO list."));
        // Two ends of WHO have passed by now, and neither was for this channel, so nothing may
        // have opened.
        QVERIFY(openDialogs<WhoResultsDialog>().isEmpty());
        rig.feed(QStringLiteral(":srv 352 yo #sala anu casa.example srv ana H@ :0 <b>Ana</b>"));
        // A real name of blanks alone becomes an empty extra line, as the last check confirms.
        rig.feed(QStringLiteral(":srv 352 yo #sala bu b srv bea G :0    "));
        rig.feed(QStringLiteral(":srv 315 yo #sala :End of /WHO list."));
        const auto dialogs = openDialogs<WhoResultsDialog>();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first()->titleText(), QStringLiteral("👥 Usuarios en #Sala"));
        const auto &rows = dialogs.first()->model()->rows();
        // Only the two "#sala" replies count; pepe from "#otra" must not be carried over into the
        // rows.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].title, QStringLiteral("ana"));
        QCOMPARE(rows[0].subtitle, QStringLiteral("anu@casa.example"));
        QCOMPARE(rows[0].extra, QStringLiteral("<b>Ana</b>"));
        QCOMPARE(rows[0].badge, QStringLiteral("H@"));
        QCOMPARE(rows[1].extra, QString());
    }

    // A long list shows before its lower-cased copies exist; later turns fill
    // them all, and a search before that still finds accented topics.
    void browserLowersLongListsOnLaterTurns()
    {
        ChatScreenRig rig;
        // The state object is tested without its window and without a connection; the rows are
        // handed to it directly.
        ChannelBrowserState state(rig.irc);
        IrcRowList rows;
        // User counts run from 0 to 49 over and over, so the first shown row must have 49 when the
        // busiest channels lead.
        for (int i = 0; i < 4500; ++i)
            rows << QVariantMap{{QStringLiteral("channel"), QStringLiteral("#Sala%1").arg(i)},
                                {QStringLiteral("topic"), QStringLiteral("ÑANDÚ Tema %1").arg(i)},
                                {QStringLiteral("users"), i % 50}};
        state.onChannelList(rows);
        QCOMPARE(state.shownCount(), 4500);
        QCOMPARE(state.shownRow(0).users, 49);
        // Five turns of the event loop must be enough to fill the lower-case copies of all 4500
        // rows. If the work per turn is made smaller, this number has to grow.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        for (const ChannelRow &r : state.allRows()) {
            // Each copy must equal Qt's own lower-casing, including the accented capitals of
            // "ÑANDÚ".
            QCOMPARE(r.nameLower, r.name.toLower());
            QCOMPARE(r.topicLower, r.topic.toLower());
        }
        // Loading the list again and searching without an event loop turn in between tests the
        // state before the later turns have run. The number 4499 occurs in one topic, so exactly
        // one row may match.
        state.onChannelList(rows);
        state.setSearchText(QStringLiteral("ñandú tema 4499"));
        QCOMPARE(state.shownCount(), 1);
        QCOMPARE(state.shownRow(0).name, QStringLiteral("#Sala4499"));
    }

    void browserListsSearchesSortsAndJoins()
    {
        ChatScreenRig rig;
        rig.openConnected();
        rig.joined(QStringLiteral("#ya"));
        // The start-up traffic is cleared first, so the LIST expected below can be compared as the
        // whole set of its kind.
        quiet(rig);
        ChannelBrowser browser(rig.container, rig.screen.get());
        browser.show();
        rig.clock.advance(2000);
        // Opening the browser asks for the list once, without arguments.
        QCOMPARE(rig.sentStarting(QStringLiteral("LIST")), QStringList{QStringLiteral("LIST")});
        QCOMPARE(browser.bodyMessage(), QStringLiteral("⏳ Cargando canales..."));
        // Reload stays disabled while a list is on its way, so a second request cannot be started
        // from the button.
        QVERIFY(!browser.reloadButton()->isEnabled());
        QCOMPARE(browser.countLabel()->text(), QStringLiteral("0 canales disponibles"));
        // Seven rows go in, but "*", "**" and "#" are not listable, which leaves 4.
        for (const QString &row : {QStringLiteral("* 1 :x"), QStringLiteral("** 1 :x"), QStringLiteral("# 1 :x"),
                                   QStringLiteral("#a 2 :corto"), QStringLiteral("#charla 40 :Música y más"),
                                   QStringLiteral("#PARLAVOX 90 :Oficial"), QStringLiteral("#ya 5 :joined")})
            rig.feed(QStringLiteral(":srv 322 yo ") + row);
        rig.feed(QStringLiteral(":srv 323 yo :End"));
        QCOMPARE(browser.state().allRows().size(), 4);
        QCOMPARE(browser.countLabel()->text(), QStringLiteral("4 canales disponibles"));
        // The list opens with the largest user count first: 90 here, against 40, 5 and 2.
        QCOMPARE(browser.state().shownRows().first().name, QStringLiteral("#PARLAVOX"));
        QVERIFY(browser.state().shownRows().first().official);
        QCOMPARE(browser.model()->rowCount(), 4);

        // The accented query is found in the topic of "#charla" and nowhere else, and the count
        // label follows the filter instead of the full list.
        browser.searchField()->setText(QStringLiteral("mús"));
        QCOMPARE(browser.state().shownRows().size(), 1);
        QCOMPARE(browser.countLabel()->text(), QStringLiteral("1 canales disponibles"));
        browser.searchField()->setText(QStringLiteral("nada de nada"));
        QCOMPARE(browser.bodyMessage(), QStringLiteral("📥 No se encontraron canales"));
        // The field must be emptied before the sort checks, since the filter would otherwise leave
        // no rows to order.
        browser.searchField()->clear();

        // The first click on another column sorts it downwards, so "#ya" leads. A second click on
        // the same column reverses it, "#a" leads, and the button carries the upward arrow.
        browser.sortButton(ChannelSortType::name)->click();
        QCOMPARE(browser.state().shownRows().first().name, QStringLiteral("#ya"));
        browser.sortButton(ChannelSortType::name)->click();
        QCOMPARE(browser.state().shownRows().first().name, QStringLiteral("#a"));
        QVERIFY(browser.sortButton(ChannelSortType::name)->text().endsWith(QStringLiteral("↑")));
        // Coming back to the user count starts downwards again; the upward direction chosen for
        // the names is not carried over.
        browser.sortButton(ChannelSortType::users)->click();
        QCOMPARE(browser.state().shownRows().first().name, QStringLiteral("#PARLAVOX"));

        // A joined channel is only selected.
        rig.sent.clear();
        // The name differs in case from the joined "#ya". It must still count as joined, so the
        // browser selects it and closes without sending a JOIN.
        browser.joinFromBrowser(QStringLiteral("#YA"));
        rig.clock.advance(2000);
        QVERIFY(rig.sentStarting(QStringLiteral("JOIN")).isEmpty());
        QCOMPARE(currentConversationProvider(rig.container).state(), std::optional<QString>(QStringLiteral("#ya")));
        QVERIFY(!browser.isVisible());
    }

    void browserManualJoin_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("selected");   // "" when nothing happens
        QTest::newRow("bare") << QStringLiteral("canal") << QStringLiteral("#canal");
        QTest::newRow("capitals") << QStringLiteral("#Canal") << QStringLiteral("#canal");
        // The browser's own rule leaves "##canal" as it is, so the single hash in the JOIN and in
        // the selection is the name the session settled on.
        QTest::newRow("double hash") << QStringLiteral("##canal") << QStringLiteral("#canal");
        QTest::newRow("colon") << QStringLiteral(":#canal") << QStringLiteral("#canal");
        QTest::newRow("blanks") << QStringLiteral("   ") << QString();
    }
    void browserManualJoin()
    {
        QFETCH(QString, typed);
        QFETCH(QString, selected);
        ChatScreenRig rig;
        rig.openConnected();
        quiet(rig);
        ChannelBrowser browser(rig.container, rig.screen.get());
        browser.show();
        // The input field and the button are found by their object names, so renaming either makes
        // findChild() return null here.
        QDialog *manual = browser.showManualJoinDialog();
        manual->findChild<QLineEdit *>(QStringLiteral("manualChannel"))->setText(typed);
        manual->findChild<QPushButton *>(QStringLiteral("join"))->click();
        rig.clock.advance(2000);
        // A blank name is the one row that expects no effect: the dialog stays open for another
        // try, and the checks for a join are skipped.
        if (selected.isEmpty()) {
            QVERIFY(manual->isVisible());
            QVERIFY(rig.sentStarting(QStringLiteral("JOIN")).isEmpty());
            return;
        }
        // The whole line is compared, so a key or a second hash slipping into the JOIN would fail.
        QVERIFY(rig.sent.contains(QStringLiteral("JOIN ") + selected));
        // The session's own name is selected, never an empty "##canal".
        QCOMPARE(currentConversationProvider(rig.container).state(), std::optional<QString>(selected));
        // Selecting the channel is not enough; it must also be among the open conversations, under
        // the same spelling.
        QVERIFY(openConversationsProvider(rig.container).state().targets.contains(selected));
        QVERIFY(!browser.isVisible());
    }

    void modesSwitchesFollowTheServer()
    {
        ChatScreenRig rig;
        rig.openConnected();
        // The own nick joins as operator, which gives it the standing to change modes.
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("@yo")});
        quiet(rig);
        // The screen gets "#Canal" while the session knows "#canal". The MODE lines below use the
        // session's spelling.
        ChannelModesScreen screen(rig.container, QStringLiteral("#Canal"));
        screen.show();
        rig.clock.advance(2000);
        // Opening the screen sends one query without mode letters. Until the 324 reply arrives,
        // the text says there are no special modes.
        QCOMPARE(modeLines(rig), QStringList{QStringLiteral("MODE #canal")});
        QCOMPARE(screen.modesText(), QStringLiteral("Sin modos especiales"));
        rig.feed(QStringLiteral(":srv 324 yo #canal +nt"));
        // The screen reads the published channel states, so the change is published here before
        // its text and switches are checked.
        channelStatesProvider(rig.container).refresh();
        QCOMPARE(screen.modesText(), QStringLiteral("+nt"));
        QVERIFY(screen.modeSwitch(u'n')->isChecked());

        // A switch moves only with the server's MODE.
        rig.sent.clear();
        screen.modeSwitch(u'm')->click();
        rig.clock.advance(2000);
        QCOMPARE(modeLines(rig), QStringList{QStringLiteral("MODE #canal +m")});
        QVERIFY(!screen.modeSwitch(u'm')->isChecked());
        rig.feed(QStringLiteral(":yo!u@h MODE #canal +m"));
        channelStatesProvider(rig.container).refresh();
        QVERIFY(screen.modeSwitch(u'm')->isChecked());

        // "+l 0" removes the limit and says so.
        rig.sent.clear();
        // The limit needs a number, so the switch opens a dialog instead of sending a MODE at
        // once.
        screen.modeSwitch(u'l')->click();
        QVERIFY(screen.pendingDialog());
        // " 0 " is trimmed and parsed as 0. A limit of 0 is sent as "-l" rather than "+l 0", and
        // the message reports the removal.
        screen.pendingDialog()->field()->setText(QStringLiteral(" 0 "));
        QTest::keyClick(screen.pendingDialog()->field(), Qt::Key_Return);
        rig.clock.advance(2000);
        QCOMPARE(modeLines(rig), QStringList{QStringLiteral("MODE #canal -l")});
        QCOMPARE(snackText(&screen), QStringLiteral("Límite eliminado"));

        // A bad key sends nothing; Enter trims too.
        rig.sent.clear();
        screen.modeSwitch(u'k')->click();
        // The blank inside makes the key invalid, so the accept button leads to a message and no
        // MODE is sent.
        screen.pendingDialog()->field()->setText(QStringLiteral("dos palabras"));
        screen.pendingDialog()->findChild<QPushButton *>(QStringLiteral("accept"))->click();
        rig.clock.advance(2000);
        QVERIFY(modeLines(rig).isEmpty());
        QCOMPARE(snackText(&screen), invalidChannelKeyText);
        screen.modeSwitch(u'k')->click();
        // Here the blank is at the end. Trimming comes before the validity check, so the key
        // passes and goes out as "llave".
        screen.pendingDialog()->field()->setText(QStringLiteral("llave "));
        QTest::keyClick(screen.pendingDialog()->field(), Qt::Key_Return);
        rig.clock.advance(2000);
        QCOMPARE(modeLines(rig), QStringList{QStringLiteral("MODE #canal +k llave")});
        QCOMPARE(snackText(&screen), QStringLiteral("Clave establecida"));
        // The confirmation speaks of the request that was sent; the switch waits for the server,
        // which has not announced the mode.
        QVERIFY(!screen.modeSwitch(u'k')->isChecked());
        // The server's refusal replaces the confirmation.
        rig.feed(QStringLiteral(":srv 482 yo #canal :You must be a channel operator"));
        QCOMPARE(snackText(&screen), QStringLiteral("You must be a channel operator"));
        QVERIFY(!screen.modeSwitch(u'k')->isChecked());
    }

    void settingsSheetEntriesByStanding_data()
    {
        QTest::addColumn<QString>("users");     // the own nick with its prefix
        QTest::addColumn<bool>("oper");
        QTest::addColumn<bool>("topic");
        QTest::addColumn<bool>("modes");
        QTest::newRow("+") << QStringLiteral("+yo") << false << true << false;
        QTest::newRow("%") << QStringLiteral("%yo") << false << true << true;
        QTest::newRow("@+") << QStringLiteral("@+yo") << false << true << true;
        QTest::newRow("~") << QStringLiteral("~yo") << false << true << true;
        QTest::newRow("none") << QStringLiteral("yo") << false << false << false;
        // The row without a prefix becomes an IRC operator through 381 and gains both the topic
        // and the modes entry.
        QTest::newRow("none after 381") << QStringLiteral("yo") << true << true << true;
    }
    void settingsSheetEntriesByStanding()
    {
        QFETCH(QString, users);
        QFETCH(bool, oper);
        QFETCH(bool, topic);
        QFETCH(bool, modes);
        ChatScreenRig rig;
        rig.openConnected();
        // NAMESX tells the session that a name can carry several prefixes. It is fed before the
        // join, so that "@+yo" is read as the nick "yo" with two symbols.
        rig.feed(QStringLiteral(":srv 005 yo NAMESX :are supported"));
        rig.joined(QStringLiteral("#Canal"), {users});
        if (oper)
            rig.feed(QStringLiteral(":srv 381 yo :You are now an IRC operator"));
        // The lookup ignores case: the channel was joined as "#Canal".
        ChannelSettingsSheet *sheet = openChannelSettings(*rig.screen, QStringLiteral("#CANAL"));
        QVERIFY(sheet);
        // History and gift are there for everybody. Topic and modes come before them when the
        // standing allows it, and the order is part of the comparison.
        QList<ChannelSettingsSheet::Entry> expected;
        if (topic)
            expected << ChannelSettingsSheet::Entry::Topic;
        if (modes)
            expected << ChannelSettingsSheet::Entry::Modes;
        expected << ChannelSettingsSheet::Entry::History << ChannelSettingsSheet::Entry::Gift;
        QCOMPARE(sheet->entries(), expected);
        // The first sheet is closed before the next call. For a channel the session does not know,
        // no sheet is made and the result is null.
        OverlayHost::find(rig.screen.get())->closeBottomSheet();
        QVERIFY(!openChannelSettings(*rig.screen, QStringLiteral("#nada")));
    }

    void freeFormModesDialog()
    {
        ChatScreenRig rig;
        rig.openConnected();
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("@yo")});
        quiet(rig);
        ChannelModesDialog *dialog = showChannelModesDialog(*rig.screen, QStringLiteral("#canal"));
        // Blanks alone are not applied, and the dialog stays open; the first pass of the loop
        // below goes on using it.
        dialog->field()->setText(QStringLiteral("   "));
        dialog->applyButton()->click();
        QVERIFY(dialog->isVisible());
        for (const QString &modes : {QStringLiteral("-i"), QStringLiteral("+l 20")}) {
            // Applying closes the dialog, so each pass after the first has to open a new one.
            if (modes != u"-i")
                dialog = showChannelModesDialog(*rig.screen, QStringLiteral("#canal"));
            dialog->field()->setText(modes);
            dialog->applyButton()->click();
            rig.clock.advance(500);
            // The text goes out as typed, with its sign and argument; nothing is parsed or
            // reordered. last() picks the line of this pass, as the earlier one is still in the
            // list.
            QCOMPARE(modeLines(rig).last(), QStringLiteral("MODE #canal ") + modes);
            QCOMPARE(snackText(rig.screen.get()), QStringLiteral("Aplicando modos: ") + modes + QStringLiteral("..."));
        }
        // The refusal must take the place of the "Aplicando modos" message that is still showing.
        rig.feed(QStringLiteral(":srv 482 yo #canal :You're not a channel operator"));
        QCOMPARE(snackText(rig.screen.get()), QStringLiteral("You're not a channel operator"));
    }

    void ownPrefixLookup_data()
    {
        QTest::addColumn<QString>("listed");    // own entry in NAMES
        QTest::addColumn<QStringList>("who");   // lines fed after the WHO goes out
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QString>("prefix");    // "-" none
        QTest::addColumn<bool>("staff");
        const QString end = QStringLiteral(":srv 315 yo #sala :End of /WHO list.");
        // In the three "record" rows NAMES already gave a prefix. The lookup answers from it and
        // sends no WHO.
        QTest::newRow("record @") << QStringLiteral("@yo") << QStringList() << false << QStringLiteral("@") << true;
        QTest::newRow("record ~") << QStringLiteral("~yo") << QStringList() << false << QStringLiteral("~") << true;
        QTest::newRow("record +") << QStringLiteral("+yo") << QStringList() << false << QStringLiteral("+") << false;
        // In the flags "H*@" the star marks an IRC operator and is not a channel prefix, so the
        // result is "@" alone.
        QTest::newRow("WHO H*@")
            << QStringLiteral("yo") << QStringList{QStringLiteral(":srv 352 yo #sala u h srv yo H*@ :0 Yo"), end} << true
            << QStringLiteral("@") << true;
        // The reply for "#otra" shows the own nick as operator there. It must be ignored; in
        // "#sala" the flags are a plain "G", which means no prefix.
        QTest::newRow("another mask first")
            << QStringLiteral("yo")
            << QStringList{QStringLiteral(":srv 352 yo #otra u h srv yo H@ :0 Yo"), QStringLiteral(":srv 315 yo #otra :End"),
                           QStringLiteral(":srv 352 yo #sala u h srv yo G :0 Yo"), end}
            << true << QStringLiteral("-") << false;
        // No line is fed in this row, so the lookup has to end by its own timeout, with no prefix
        // and no staff rank.
        QTest::newRow("silence") << QStringLiteral("yo") << QStringList() << true << QStringLiteral("-") << false;
    }
    void ownPrefixLookup()
    {
        QFETCH(QString, listed);
        QFETCH(QStringList, who);
        QFETCH(bool, asks);
        QFETCH(QString, prefix);
        QFETCH(bool, staff);
        ChatScreenRig rig;
        rig.connectAs();
        rig.joined(QStringLiteral("#sala"), {listed, QStringLiteral("ana")});
        // The session's own WHO after the join is let out and answered before the lookup begins.
        // Otherwise its reply could be mistaken for the lookup's, and its request would count as
        // one in the check of "asks".
        rig.clock.advance(1000);
        rig.feed(QStringLiteral(":srv 315 yo #sala :End of /WHO list."));
        rig.sent.clear();
        ChannelStatesNotifier &states = channelStatesProvider(rig.container);
        // The lookup works with references to the session and the states notifier; both belong to
        // the rig, which outlives the task.
        auto task = lookupOwnChannelPrefix(rig.irc, states, QStringLiteral("yo"), QStringLiteral("#Sala"));
        rig.clock.advance(500);
        QCOMPARE(!rig.sentStarting(QStringLiteral("WHO #sala")).isEmpty(), asks);
        for (const QString &line : who)
            rig.feed(line);
        // Virtual time must pass the lookup's timeout before the wait below. In the silent row
        // nothing else can complete the task, and waitFor() does not advance this clock.
        rig.clock.advance(2000);
        const OwnPrefixResult result = QCoro::waitFor(std::move(task));
        QCOMPARE(result.prefix, prefix == u"-" ? std::nullopt : std::optional<QString>(prefix));
        QCOMPARE(result.staff, staff);
        // A prefix learned through WHO is also written to the session's channel record, so a later
        // lookup could answer from there.
        if (prefix != u"-" && asks)
            QCOMPARE(rig.irc.channel(QStringLiteral("#sala"))->prefixOf(QStringLiteral("yo")), std::optional<QString>(prefix));
    }

    void silentLookupRemovesItsListener()
    {
        ChatScreenRig rig;
        rig.connectAs();
        OwnPrefixLookup lookup(rig.irc, QStringLiteral("yo"), QStringLiteral("#sala"));
        lookup.start();
        QVERIFY(lookup.isListening());
        // The two steps pin the limit exactly: one millisecond before the timeout the lookup is
        // still open, and at the timeout it is done and has stopped listening.
        rig.clock.advance(OwnPrefixLookup::timeoutMs - 1);
        QVERIFY(!lookup.isDone());
        rig.clock.advance(1);
        QVERIFY(lookup.isDone());
        QVERIFY(!lookup.isListening());
        // A late reply changes nothing.
        rig.feed(QStringLiteral(":srv 352 yo #sala u h srv yo H@ :0 Yo"));
        rig.feed(QStringLiteral(":srv 315 yo #sala :End"));
        QCOMPARE(lookup.prefix(), std::nullopt);
    }

    void welcomeBannerFollowsMetadataAndDismissals()
    {
        ChatScreenRig rig;
        rig.connectAs();
        // The metadata is in place before the banner exists, so this covers the value read at
        // creation. Blanks around it are trimmed and the tags remain as text.
        rig.irc.applyMetadataChange(QStringLiteral("#canal"), welcomeMetadataKey, QStringLiteral("  Bienvenidos <b>todos</b> "));
        ChannelWelcomeBanner banner(rig.container, QStringLiteral("#canal"));
        // The banner may show its text a little after it is created, hence the retrying check.
        // Later changes are compared directly.
        QTRY_COMPARE(banner.shownText(), std::optional<QString>(QStringLiteral("Bienvenidos <b>todos</b>")));
        QCOMPARE(banner.findChild<QLabel *>(QStringLiteral("welcomeText"))->textFormat(), Qt::PlainText);
        // A value of blanks alone counts as no welcome and takes the banner away.
        rig.irc.applyMetadataChange(QStringLiteral("#canal"), welcomeMetadataKey, QStringLiteral("   "));
        QCOMPARE(banner.shownText(), std::nullopt);
        rig.irc.applyMetadataChange(QStringLiteral("#canal"), welcomeMetadataKey, QStringLiteral("Hola"));
        QVERIFY(banner.shownText());
        // "ana" is a private conversation and not a channel, so there is no welcome to show.
        ChannelWelcomeBanner privateBanner(rig.container, QStringLiteral("ana"));
        QCOMPARE(privateBanner.shownText(), std::nullopt);

        // "Cerrar" lasts the run, for every banner of the same text.
        banner.hideForRun();
        QCOMPARE(banner.shownText(), std::nullopt);
        // The second banner is made after the first was hidden. It stays empty because the hiding
        // is recorded per channel and text, outside the banner object.
        ChannelWelcomeBanner again(rig.container, QStringLiteral("#canal"));
        QCOMPARE(again.shownText(), std::nullopt);
        // The new text has a different dismissal key, so hiding "Hola" does not affect it.
        rig.irc.applyMetadataChange(QStringLiteral("#canal"), welcomeMetadataKey, QStringLiteral("Nuevo texto"));
        QVERIFY(again.shownText());
        // "No volver a mostrar" covers #Canal too.
        again.dismissForever();
        ChannelWelcomeBanner capital(rig.container, QStringLiteral("#Canal"));
        QCOMPARE(capital.shownText(), std::nullopt);
        // Checked with retries because the stored list may be written after the call returns. The
        // key uses the lower-case channel, which is why "#Canal" was covered above.
        QTRY_VERIFY(preferencesProvider(rig.container).getStringList(welcomeDismissedPreference)
                        .contains(welcomeDismissKey(QStringLiteral("#canal"), QStringLiteral("Nuevo texto"))));
    }

    void welcomeDismissalsSurviveARestartAndKeep200()
    {
        QStringList stored;
        // Fills the stored list to its limit of 200, so that the next dismissal must push one out.
        for (int i = 0; i < 200; ++i)
            stored << welcomeDismissKey(QStringLiteral("#c%1").arg(i), QStringLiteral("t"));
        // The environment outlives all three containers, so each one reads the settings the
        // previous one left on disk.
        TestEnv env;
        {
            AppContainer c;
            QVERIFY(QCoro::waitFor(preferencesProvider(c).ensureLoaded()));
            preferencesProvider(c).setStringList(welcomeDismissedPreference, stored);
            // The write must reach the disk before this container goes away; otherwise the next
            // one would start from an empty list.
            preferencesProvider(c).waitForFlush();
        }
        {
            AppContainer c;
            WelcomeDismissals &d = welcomeDismissalsProvider(c);
            d.ensureLoaded();
            // The answers below depend on the stored list, so the test waits for the load first.
            QTRY_VERIFY(d.isLoaded());
            QVERIFY(d.isDismissed(stored.first()));
            // Hiding is for this run and is not stored; the third container shows that it is gone.
            d.hide(QStringLiteral("#x\u0001y"));
            QCoro::waitFor(d.dismissForever(QStringLiteral("#nuevo\u0001t")));
            // In memory all 201 keys remain, so nothing dismissed reappears during this run. The
            // stored list is cut to 200: the oldest key falls off the front and the new one stands
            // at the end.
            QCOMPARE(d.dismissedKeys().size(), 201);
            const QStringList kept = preferencesProvider(c).getStringList(welcomeDismissedPreference);
            QCOMPARE(kept.size(), 200);
            QCOMPARE(kept.last(), QStringLiteral("#nuevo\u0001t"));
            QVERIFY(!kept.contains(stored.first()));
            preferencesProvider(c).waitForFlush();
        }
        AppContainer restarted;
        WelcomeDismissals &d = welcomeDismissalsProvider(restarted);
        d.ensureLoaded();
        QTRY_VERIFY(d.isLoaded());
        QVERIFY(!d.isHidden(QStringLiteral("#x\u0001y")));
        QVERIFY(d.isDismissed(QStringLiteral("#nuevo\u0001t")));
    }

    void welcomeBannerWaitsForTheLoad()
    {
        TestEnv env;
        AppContainer c;
        // The slow preferences and the virtual clock are put in before the first provider call, so
        // that the service and the banner are built on them.
        c.set<Preferences>("preferences", testsupport::slowPreferences(env.path(QStringLiteral("slow.ini")), 300));
        c.set<Clock>("clock", std::make_unique<VirtualClock>());
        ircServiceProvider(c).applyMetadataChange(QStringLiteral("#canal"), welcomeMetadataKey, QStringLiteral("Hola"));
        ChannelWelcomeBanner banner(c, QStringLiteral("#canal"));
        // While the dismissals are unknown the banner stays hidden, so a text that was dismissed
        // earlier cannot flash up.
        QCOMPARE(banner.shownText(), std::nullopt);
        QTRY_VERIFY(banner.shownText());
    }

    // The topic's emoji characters are drawn from our own pictures, whether
    // the line scrolls or stands centred; a red heart shows in colour.
    void topicEmojiArePictures_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("pictures");
        QTest::newRow("none") << QStringLiteral("Bienvenidos") << 400 << 0;
        // An emoji made of several code points is one picture: the heart with its variation
        // selector is one, and the woman with skin tone, joiner and rocket is another, which makes
        // 2.
        QTest::newRow("centred") << QStringLiteral("Bienvenidos ❤️ 👩🏿‍🚀") << 400 << 2;
        // Two pictures per repetition, the heart and the flag, times four gives 8. The flag is a
        // pair of regional indicators and counts once.
        QTest::newRow("scrolling") << QStringLiteral("Bienvenidos a la sala ❤️ de siempre 🇪🇸 ").repeated(4) << 200 << 8;
        // Without the variation selector this character keeps its text form, so no picture is
        // drawn for it.
        QTest::newRow("text presentation") << QStringLiteral("hola ☺") << 400 << 0;
    }
    void topicEmojiArePictures()
    {
        QFETCH(QString, topic);
        QFETCH(int, width);
        QFETCH(int, pictures);
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
            QSKIP("The colour emoji font is not installed");
        VirtualClock clock;
        SharedTicker ticker(clock, 66);
        QWidget strip;
        // The black background keeps the strip itself from adding reddish pixels to the count
        // below.
        strip.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::black);
        strip.setPalette(palette);
        strip.resize(width, 40);
        // The strip is the parent and deletes the marquee, so there is no delete here.
        auto *marquee = new TopicMarquee(ticker, [] { return false; }, &strip);
        marquee->setGeometry(0, 0, width, 40);
        marquee->setText(topic);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        // The width is measured after the text is set, not during the call; until then it is an
        // empty optional.
        QTRY_VERIFY(marquee->measuredWidth());
        QCOMPARE(marquee->emojiPictures(), pictures);
        // Only the scrolling row is 200 wide. Its text does not fit, so the marquee ticks; the
        // others fit into 400 and stand still.
        QTRY_COMPARE(marquee->isTicking(), width == 200);
        const QImage shot = strip.grab().toImage();
        int reds = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Counts clearly red pixels: a high red part with little green and blue. White or
                // grey text does not qualify, so a heart drawn in the text colour would leave the
                // count near zero.
                reds += c.red() > 180 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
            }
        // More than 10 pixels are asked for, so that a few stray ones at the edges do not pass as
        // a heart.
        QCOMPARE(reds > 10, topic.contains(QStringLiteral("❤️")));
    }

    void marqueeOnVirtualTime()
    {
        VirtualClock clock;
        SharedTicker ticker(clock, 66);
        bool reduce = false;
        // The callback reads "reduce" by reference, which lets the test switch reduced motion on
        // later without a new marquee.
        TopicMarquee marquee(ticker, [&reduce] { return reduce; });
        marquee.resize(200, 24);
        marquee.show();
        marquee.setText(QStringLiteral("Corto"));
        // Nothing has been measured right after setText(); the first result comes with a later
        // turn of the event loop.
        QCOMPARE(marquee.measuredWidth(), std::nullopt);
        QTRY_VERIFY(marquee.measuredWidth());
        QVERIFY(!marquee.overflows());
        QVERIFY(!marquee.isTicking());
        // A text that fits leaves no listener behind, so the shared ticker has nothing to serve.
        QCOMPARE(ticker.listenerCount(), 0);

        marquee.setText(QString(QStringLiteral("Un topic muy largo que no cabe en la franja ")).repeated(3));
        QTRY_VERIFY(marquee.overflows());
        QVERIFY(marquee.isTicking());
        // Remembered so that the check after a whole loop can show that scrolling does not measure
        // the text again.
        const int measures = marquee.measureCount();
        clock.advance(66 * 10);
        QVERIFY(marquee.scrollOffset() > 0);
        // 15000 ms of ticks: back at the start (66 ms ticks land on 15048 = 48 ms in).
        while (marquee.elapsedMs() % TopicMarquee::loopMs >= 66)
            clock.advance(66);
        QVERIFY(marquee.elapsedMs() >= TopicMarquee::loopMs);
        // After the wrap the offset may be at most one tick's share of the loop distance, which is
        // the text width plus 50. With a width of 550, 48 ms give 48/15000 * 600 = 1.92, below the
        // bound of 2.64; the small addend absorbs rounding.
        QVERIFY(marquee.scrollOffset() < 66.0 / 15000 * (*marquee.measuredWidth() + 50) + 0.001);
        QCOMPARE(marquee.measureCount(), measures);

        reduce = true;
        // The marquee is told to read the setting again. It stops and leaves the ticker, while
        // overflows() stays true, since that describes the text's width and not the motion.
        marquee.refresh();
        QVERIFY(!marquee.isTicking());
        QVERIFY(marquee.overflows());
        QCOMPARE(ticker.listenerCount(), 0);
    }

    void insightsDialogCountsNow()
    {
        ChatScreenRig rig;
        rig.connectAs();
        MessagesNotifier &messages = messagesNotifierProvider(rig.container);
        // The two spellings must be merged into one nick with 2 messages.
        for (const QString &nick : {QStringLiteral("Ana"), QStringLiteral("ana")}) {
            ChatMessage m;
            m.channel = QStringLiteral("#canal");
            m.nick = nick;
            m.message = QStringLiteral("hola");
            // The time comes from the rig's virtual clock, the one the container's services use,
            // and not from the system.
            m.timestamp = rig.clock.now();
            messages.addMessage(m);
        }
        // The dialog is opened for "#Canal" while the messages say "#canal", so counting must
        // ignore case here too.
        ChannelInsightsDialog *dialog = openChannelInsights(rig.container, nullptr, QStringLiteral("#Canal"));
        QVERIFY(dialog->lines().contains(QStringLiteral("Mensajes totales: 2")));
        QVERIFY(dialog->lines().contains(QStringLiteral("• ana — 2 mensajes")));
        dialog->close();
        ChannelInsightsDialog *empty = openChannelInsights(rig.container, nullptr, QStringLiteral("#vacio"));
        // With no messages the headings and zero totals remain, and a sentence takes the place of
        // the ranking.
        QCOMPARE(empty->lines(), (QStringList{QStringLiteral("Mensajes totales: 0"), QStringLiteral("Mensajes últimas 24h: 0"),
                                              QStringLiteral("Top usuarios por mensajes:"),
                                              QStringLiteral("Sin datos suficientes todavía.")}));
        empty->close();
    }
};

// These tests show widgets and send key events, so they need the main that creates a full
// application.
QTEST_MAIN(TestChannelScreens)
#include "test_channel_screens.moc"

// The user list panel, the options sheet, the interactions, the users
// dialog, the header and the topic dialog over a chat screen and a
// socketless session in virtual time; PNG snapshots light and dark.

#include "ChatScreenRig.h"

#include "channels/ChangeTopicDialog.h"
#include "channels/ChannelUsersDialog.h"
#include "channels/ConversationHeader.h"
#include "channels/InteractionSend.h"
#include "channels/UserListInstall.h"
#include "channels/UserListPanel.h"
#include "channels/UserListSeams.h"
#include "channels/UserOptionsSheet.h"
#include "screens/chat/HistoryDeletion.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemeToolkit.h"

#include "WidgetSnapshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {
const QString kKissLine = QStringLiteral("PRIVMSG %1 :\u200BACCION kiss\u200B");

void quiet(ChatScreenRig &rig)
{
    rig.clock.advance(1000);
    rig.settle();
    rig.sent.clear();
}

// A name that matches no built-in theme leaves the current theme in place. The toolkit theme is
// read back from its provider, so it has to be applied after setTheme.
void useTheme(AppContainer &container, const QString &name)
{
    for (const AppTheme &t : builtInThemes())
        if (t.name == name)
            themeProvider(container).setTheme(t);
    applyToolkitTheme(toolkitThemeProvider(container).state());
}

// Returns null when no bottom sheet is up or the one shown is of another class, since qobject_cast
// passes null through. ownNickOpensOwnProfile counts on that null; callers that go straight to
// row() need a sheet to have opened.
UserOptionsSheet *openSheet(ChatScreenRig &rig, const QString &nick)
{
    showUserOptionsSheet(*rig.screen, rig.screen.get(), nick);
    rig.settle();
    return qobject_cast<UserOptionsSheet *>(OverlayHost::of(rig.screen.get())->bottomSheet());
}

QString action(const QString &target, const QString &text)
{
    // The literal is split after \x01 because a hex escape swallows the hex digits that follow,
    // and the A of ACTION is one. The two-argument arg() fills both places in one pass, so a %1
    // inside the text would stay as it is. action("ana", "👊") gives PRIVMSG ana with ACTION 👊
    // between two \x01 bytes.
    return QStringLiteral("PRIVMSG %1 :\x01" "ACTION %2\x01").arg(target, text);
}
} // namespace

// Qt Test runs the private slots one by one and feeds a slot from its _data twin where there is
// one. A test builds its own ChatScreenRig, so joined channels, settings and sent lines don't
// carry over to the next test or data row.
class TestUserListScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void panelFollowsTheChannel()
    {
        ChatScreenRig rig;
        installUserList(rig.container);
        rig.openConnected();
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("@ana"), QStringLiteral("bob"), QStringLiteral("yo")});
        rig.state().setCurrentConversation(QStringLiteral("#canal"));
        auto *panel = rig.screen->findChild<UserListPanel *>();
        QVERIFY(panel);
        rig.settle();
        QStringList rows;
        for (const UserListItem &i : panel->model()->items())
            rows << i.text;
        // Three members give five rows, because the section headings are items of the model too.
        // The @ of ana decides her section and is not part of the row text.
        QCOMPARE(rows, (QStringList{"⚡ Ops", "ana", "👤 Usuarios", "bob", "yo"}));
        rig.feed(QStringLiteral(":cid!u@h JOIN #canal"));
        channelStatesProvider(rig.container).refresh();
        rig.settle();
        // The five rows from before plus cid, who has no prefix and so needs no new heading.
        QCOMPARE(panel->model()->rowCount(), 6);
        // Only rows on screen resolve and are announced to the session.
        QVERIFY(panel->visibleNicks().contains(QStringLiteral("cid")));
        // The screen's search field filters.
        rig.state().setUserFilter(QStringLiteral("AN"));
        rig.settle();
        // The upper-case AN still finds ana, so the filter ignores case. No nick under the second
        // heading matches, so that heading goes as well: one heading at row 0 and ana at row 1
        // remain.
        QCOMPARE(panel->model()->rowCount(), 2);
        QCOMPARE(panel->model()->itemAt(1)->text, QStringLiteral("ana"));
    }

    // Moderation follows the user's own rank in the open channel: ~ and @ bring it, + does not,
    // and IRC operator status brings it with no prefix at all. The private row keeps @ in #canal
    // to show that rank there doesn't count while a private is open.
    void sheetRows_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("ownPrefix");
        QTest::addColumn<bool>("ircOp");
        QTest::addColumn<bool>("whisper");
        QTest::addColumn<bool>("moderation");
        QTest::newRow("channel, plain") << "#canal" << "" << false << true << false;
        QTest::newRow("channel, op") << "#canal" << "@" << false << true << true;
        QTest::newRow("channel, owner") << "#canal" << "~" << false << true << true;
        QTest::newRow("channel, voice") << "#canal" << "+" << false << true << false;
        QTest::newRow("channel, IRC operator") << "#canal" << "" << true << true << true;
        QTest::newRow("private") << "zoe" << "@" << false << false << false;
    }
    void sheetRows()
    {
        QFETCH(QString, conversation);
        QFETCH(QString, ownPrefix);
        QFETCH(bool, ircOp);
        QFETCH(bool, whisper);
        QFETCH(bool, moderation);
        ChatScreenRig rig;
        // Counts the sections the sheet asks for.
        struct CountingModeration final : UserListModeration {
            int built = 0;
            QWidget *buildModerationSection(ScreenHost &, const QString &, const QString &, QWidget *,
                                            std::function<void()>) override
            {
                ++built;
                return new QWidget;
            }
            // Has to be overridden for the struct to be complete, but these rows never ask for the
            // ban list.
            void showBanList(ScreenHost &, const QString &) override {}
        };
        auto counting = std::make_unique<CountingModeration>();
        // The reference is taken before the pointer is moved away. Moving a unique_ptr hands over
        // ownership but leaves the object where it is, so the count stays readable while the seam
        // owns it.
        const int &built = counting->built;
        userListSeamsProvider(rig.container).moderation = std::move(counting);
        rig.openConnected();
        rig.joined(QStringLiteral("#canal"), {ownPrefix + QStringLiteral("yo"), QStringLiteral("ana")});
        // Numeric 381 is the server's reply to a successful OPER. It is the sole source of
        // operator status here, as the nick has no channel prefix in that row.
        if (ircOp)
            rig.feed(QStringLiteral(":srv 381 yo :You are now an IRC operator"));
        rig.state().setCurrentConversation(conversation);
        UserOptionsSheet *sheet = openSheet(rig, QStringLiteral("ana"));
        QVERIFY(sheet);
        const QStringList titles = sheet->rowTitles();
        QCOMPARE(titles.first(), QStringLiteral("Mensaje privado"));
        QCOMPARE(titles.contains(QStringLiteral("Susurrar")), whisper);
        // Rows expected in the channel and in the private alike. The titles stay plain char
        // pointers so that QVERIFY2 can print the missing one, and fromUtf8 turns them into
        // QString for the lookup.
        for (const char *t : {"Tres en raya", "Ver perfil", "Borrar Historial del Privado", "Whois", "Acciones",
                              "Enviar Regalo", "Ignorar", "Designorar", "Personalizada..."})
            QVERIFY2(titles.contains(QString::fromUtf8(t)), t);
        // Compares the exact count, so a section built twice for one sheet fails just as one built
        // without the rank.
        QCOMPARE(built, moderation ? 1 : 0);
    }

    void ownNickOpensOwnProfile()
    {
        ChatScreenRig rig;
        // Notes the own sheets opened; nothing else may open.
        struct OwnSheets final : NickProfileOpeners {
            // Points at the test's own list, because the object itself is handed over to the seam
            // and the results are read from outside.
            QStringList *opened;
            explicit OwnSheets(QStringList *o) : opened(o) {}
            void showOwnProfileSheet(ScreenHost &, const QString &nick) override { *opened << nick; }
            // The word in front marks calls to the wrong opener: a list of exactly "YO" means the
            // own sheet opened once and neither of the other two ran.
            void openUserProfile(ScreenHost &, const QString &nick) override { *opened << QStringLiteral("profile ") + nick; }
            void requestWhoisAndShow(ScreenHost &, const QString &nick) override { *opened << QStringLiteral("whois ") + nick; }
        };
        QStringList profiles;
        userListSeamsProvider(rig.container).profiles = std::make_unique<OwnSheets>(&profiles);
        rig.openConnected();
        // The session's nick is yo, so the capitals check that the own nick is recognised whatever
        // its case.
        QVERIFY(!openSheet(rig, QStringLiteral("YO")));
        QCOMPARE(profiles, QStringList{"YO"});
    }

    void sheetActions()
    {
        ChatScreenRig rig;
        rig.openConnected();
        // The 005 reply announces SILENCE support, and it has to arrive before the ignore row is
        // used: the SILENCE line expected below rests on it.
        rig.feed(QStringLiteral(":srv 005 yo SILENCE=32 :are supported"));
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("yo"), QStringLiteral("Zoe")});
        quiet(rig);
        rig.state().setCurrentConversation(QStringLiteral("#canal"));

        // "Mensaje privado" twice: one record "zoe", selected.
        for (int i = 0; i < 2; ++i)
            openSheet(rig, QStringLiteral("Zoe"))->row(QStringLiteral("Mensaje privado"))->click();
        // The member is listed as Zoe but the conversation is keyed in lower case. That is why the
        // second click lands in the same record.
        QCOMPARE(rig.state().currentConversation(), std::optional<QString>(QStringLiteral("zoe")));
        QVERIFY(rig.irc.channel(QStringLiteral("zoe")));
        // Choosing the row has closed the sheet, and the next check shows that opening a private
        // is local and sends nothing.
        QVERIFY(!OverlayHost::of(rig.screen.get())->bottomSheet());
        QVERIFY(rig.sent.isEmpty());

        // "Ignorar": SILENCE, no MODE/IGNORE lines.
        openSheet(rig, QStringLiteral("Zoe"))->row(QStringLiteral("Ignorar"))->click();
        // Compares everything sent, not just lines with one prefix, so an extra command would fail
        // here. The mask keeps the nick's own case, while the ignore lookup after it finds the
        // nick in lower case.
        QCOMPARE(rig.sent, QStringList{"SILENCE +Zoe!*@*"});
        QVERIFY(rig.irc.isIgnored(QStringLiteral("zoe")));

        // "Whois" of a robot sends nothing.
        rig.sent.clear();
        // ChanServ is not a member of the channel, yet its sheet opens and has the row; the click
        // is what is suppressed.
        openSheet(rig, QStringLiteral("ChanServ"))->row(QStringLiteral("Whois"))->click();
        QVERIFY(rig.sentStarting(QStringLiteral("WHOIS")).isEmpty());
        openSheet(rig, QStringLiteral("Zoe"))->row(QStringLiteral("Whois"))->click();
        // rig.sent was not cleared after the robot's click, so a single line here also covers that
        // earlier case.
        QCOMPARE(rig.sentStarting(QStringLiteral("WHOIS")), QStringList{"WHOIS Zoe"});
    }

    void interactionsReachTheNamedNick()
    {
        ChatScreenRig rig;
        rig.openConnected();
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("yo"), QStringLiteral("ana"), QStringLiteral("bea")});
        quiet(rig);
        rig.state().setCurrentConversation(QStringLiteral("#canal"));
        // Opens a new sheet for each click, so the row is looked up under the conversation that is
        // current at that moment.
        auto kissRow = [&](const QString &nick) { return openSheet(rig, nick)->row(QStringLiteral("💋")); };
        kissRow(QStringLiteral("ana"))->click();
        // In a channel the line goes to the channel and the nick is added to the text, so the
        // others can see who is meant.
        QCOMPARE(rig.sentStarting(QStringLiteral("PRIVMSG")), QStringList{action("#canal", "💋 ana")});
        // While another nick's private is open the action goes to the named nick.
        rig.sent.clear();
        rig.irc.openConversation(QStringLiteral("bea"));
        rig.state().setCurrentConversation(QStringLiteral("bea"));
        kissRow(QStringLiteral("ana"))->click();
        // The target is ana although bea's private is open, and the nick is left out of the text
        // because the target already names it.
        QCOMPARE(rig.sentStarting(QStringLiteral("PRIVMSG")), QStringList{action("ana", "💋")});
    }

    void customActionDialog()
    {
        ChatScreenRig rig;
        rig.openConnected();
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("yo"), QStringLiteral("ana")});
        quiet(rig);
        rig.state().setCurrentConversation(QStringLiteral("#canal"));
        auto *dialog = showCustomActionDialog(*rig.screen, rig.screen.get(), QStringLiteral("ana"));
        // Spaces alone count as an empty emoji. The label is filled in, so the refusal below can
        // come from the emoji field alone: the dialog stays open and nothing is stored.
        dialog->emojiField()->setText(QStringLiteral("  "));
        dialog->labelField()->setText(QStringLiteral("Fiesta"));
        dialog->saveButton()->click();
        QVERIFY(dialog->isVisible());
        QVERIFY(notificationSettingsProvider(rig.container).state().customActions.isEmpty());
        dialog->emojiField()->setText(QStringLiteral(" 🎉 "));
        dialog->saveButton()->click();
        rig.settle();
        // The spaces round the emoji are trimmed before sending. Nothing cleared rig.sent after
        // the refused click, so one line in total also proves that click sent nothing.
        QCOMPARE(rig.sentStarting(QStringLiteral("PRIVMSG")), QStringList{action("#canal", "🎉 ana")});
        const auto list = notificationSettingsProvider(rig.container).state().customActions;
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().label, QStringLiteral("Fiesta"));
        // A newly opened sheet offers the saved emoji as a row of its own.
        QVERIFY(openSheet(rig, QStringLiteral("ana"))->row(QStringLiteral("🎉")));
    }

    void unreadableStoredActionsShowOnlyFixedRows()
    {
        ChatScreenRig rig;
        // Deliberately broken JSON. It has to be in the preferences before the settings are
        // loaded, or the load would not meet it.
        preferencesProvider(rig.container).setString(QStringLiteral("notification_custom_actions_v1"), QStringLiteral("{no es json"));
        rig.openConnected();
        // waitFor runs the event loop until the coroutine has finished, so the sheet is not opened
        // before the stored value has been read.
        QCoro::waitFor(notificationSettingsProvider(rig.container).ensureLoaded());
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("yo"), QStringLiteral("ana")});
        quiet(rig);
        rig.state().setCurrentConversation(QStringLiteral("#canal"));
        const QStringList titles = openSheet(rig, QStringLiteral("ana"))->rowTitles();
        const int from = int(titles.indexOf(QStringLiteral("Acciones"))) + 1;
        const int to = int(titles.indexOf(QStringLiteral("Personalizada...")));
        // Counts the rows strictly between the two titles: with Acciones at index 5 and
        // Personalizada... at 9, from is 6 and the difference is 3. Any custom row that slipped in
        // would make it larger than the fixed table.
        QCOMPARE(to - from, int(interactionActionTable().size()));
    }

    void rowActions()
    {
        ChatScreenRig rig;
        rig.openConnected();
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("yo"), QStringLiteral("ana")});
        quiet(rig);
        rig.state().setCurrentConversation(QStringLiteral("#canal"));
        sendUserListKiss(*rig.screen, QStringLiteral("ana"));
        // Unlike the kiss row of the sheet, this one goes straight to the nick even while the
        // channel is open, and as a plain message instead of an ACTION.
        QCOMPARE(rig.sentStarting(QStringLiteral("PRIVMSG")), QStringList{kKissLine.arg("ana")});
        rig.sent.clear();
        QVERIFY(sendUserListBuzz(*rig.screen, QStringLiteral("ana")));
        // The buzz follows the open conversation, as the sheet's interactions do: channel and nick
        // here, the nick as target once bea's private is open.
        QCOMPARE(rig.sentStarting(QStringLiteral("PRIVMSG")), QStringList{action("#canal", "👊 ana")});
        rig.sent.clear();
        rig.irc.openConversation(QStringLiteral("bea"));
        rig.state().setCurrentConversation(QStringLiteral("bea"));
        QVERIFY(sendUserListBuzz(*rig.screen, QStringLiteral("ana")));
        QCOMPARE(rig.sentStarting(QStringLiteral("PRIVMSG")), QStringList{action("ana", "👊")});
        // The return value says whether something was sent; buzzing oneself is refused.
        QVERIFY(!sendUserListBuzz(*rig.screen, QStringLiteral("yo")));
        // Double tap: "Zoe" opens "zoe" once; the own row does nothing.
        openPrivateFromUserList(*rig.screen, QStringLiteral("Zoe"));
        openPrivateFromUserList(*rig.screen, QStringLiteral("Zoe"));
        QCOMPARE(rig.state().currentConversation(), std::optional<QString>(QStringLiteral("zoe")));
        // The own nick is matched without regard to case, so the current conversation stays zoe.
        openPrivateFromUserList(*rig.screen, QStringLiteral("YO"));
        QCOMPARE(rig.state().currentConversation(), std::optional<QString>(QStringLiteral("zoe")));
    }

    // The buttons column is compared as an ordered list, so position counts too. A key adds
    // roomKeyButton at the front and an op prefix adds channelManagementButton, with or without a
    // topic.
    void header_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("ownPrefix");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<bool>("withTopic");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("topic, plain") << "#canal" << "" << false << true
                                      << QStringList{"massKissButton", "clearHistoryButton"};
        QTest::newRow("topic, op, key") << "#canal" << "@" << true << true
                                        << QStringList{"roomKeyButton", "channelManagementButton", "massKissButton",
                                                       "clearHistoryButton"};
        QTest::newRow("no topic, op") << "#canal" << "@" << false << false
                                      << QStringList{"channelManagementButton", "massKissButton", "clearHistoryButton"};
    }
    void header()
    {
        QFETCH(QString, channel);
        QFETCH(QString, ownPrefix);
        QFETCH(bool, withKey);
        QFETCH(bool, withTopic);
        QFETCH(QStringList, buttons);
        ChatScreenRig rig;
        rig.openConnected();
        rig.joined(channel, {ownPrefix + QStringLiteral("yo"), QStringLiteral("ana")});
        // Numeric 332 carries the topic. This one mixes IRC bold codes (\x02) with literal HTML
        // tags, for the check of the accessible name below.
        if (withTopic)
            rig.feed(QStringLiteral(":srv 332 yo %1 :\x02Hola\x02 <b>mundo</b>").arg(channel));
        // Numeric 324 lists the channel modes. In +nk only k takes a parameter, so secreta is the
        // key.
        if (withKey)
            rig.feed(QStringLiteral(":srv 324 yo %1 +nk secreta").arg(channel));
        // Done after the lines are fed and before the header is built, so the header starts from
        // the new topic and modes.
        channelStatesProvider(rig.container).refresh();
        ConversationHeader header(*rig.screen, channel);
        QCOMPARE(header.buttonNames(), buttons);
        // A key adds one item. The plain row expects two as well, so this list doesn't depend on
        // rank; whether the button is shown does.
        QCOMPARE(channelManagementItems(rig.irc, channel).size(), withKey ? 3 : 2);
        if (withTopic) {
            auto *marquee = header.findChild<QWidget *>(QStringLiteral("topicMarquee"));
            // The bold codes are gone but the tags remain as typed: a topic is text and must not
            // be read as markup.
            QCOMPARE(marquee->accessibleName(), QStringLiteral("Tema del canal: Hola <b>mundo</b>"));
        }
    }

    void officialBadgeAndIgnoreToggle()
    {
        ChatScreenRig rig;
        rig.openConnected();
        rig.joined(QStringLiteral("#PARLAVOX"), {QStringLiteral("yo")});
        rig.joined(QStringLiteral("#otro"), {QStringLiteral("yo")});
        // The topic arrives under the lower-case name of a channel joined in capitals, since IRC
        // channel names ignore case.
        rig.feed(QStringLiteral(":srv 332 yo #parlavox :Bienvenidos"));
        rig.feed(QStringLiteral(":srv 332 yo #otro :Otro"));
        channelStatesProvider(rig.container).refresh();
        // findChildren searches the whole widget tree below the header, so the badge is found
        // however deeply it is nested.
        auto hasOfficial = [](QWidget &w) {
            for (QLabel *l : w.findChildren<QLabel *>())
                if (l->text().contains(QStringLiteral("Canal Oficial")))
                    return true;
            return false;
        };
        ConversationHeader official(*rig.screen, QStringLiteral("#PARLAVOX"));
        ConversationHeader other(*rig.screen, QStringLiteral("#otro"));
        QVERIFY(hasOfficial(official));
        QVERIFY(!hasOfficial(other));

        ConversationHeader priv(*rig.screen, QStringLiteral("zoe"));
        QCOMPARE(priv.bar(), ConversationHeader::Bar::Private);
        // The tooltip names what the next click will do, so it flips with the ignore state. The
        // button is looked up by name again after each click, which keeps the checks valid even if
        // the header rebuilds it.
        QCOMPARE(priv.button(QStringLiteral("ignoreToggle"))->toolTip(), QStringLiteral("Ignorar usuario"));
        priv.button(QStringLiteral("ignoreToggle"))->click();
        rig.settle();
        QCOMPARE(priv.button(QStringLiteral("ignoreToggle"))->toolTip(), QStringLiteral("Designorar usuario"));
        priv.button(QStringLiteral("ignoreToggle"))->click();
        rig.settle();
        QCOMPARE(priv.button(QStringLiteral("ignoreToggle"))->toolTip(), QStringLiteral("Ignorar usuario"));
    }

    void clearAsksFirst()
    {
        ChatScreenRig rig;
        rig.openConnected();
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("yo")});
        ConversationHeader header(*rig.screen, QStringLiteral("#canal"));
        header.button(QStringLiteral("clearHistoryButton"))->click();
        rig.settle();
        // The click goes no further than this dialog; the test confirms nothing in it.
        auto *dialog = rig.screen->findChild<HistoryDeletionDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
    }

    void massKiss()
    {
        ChatScreenRig rig;
        rig.openConnected();
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("yo")});
        quiet(rig);
        rig.state().setCurrentConversation(QStringLiteral("#canal"));
        sendMassKiss(*rig.screen);
        // One ACTION to the channel without any nick, not one line per member.
        QCOMPARE(rig.sentStarting(QStringLiteral("PRIVMSG")), QStringList{action("#canal", "💋")});
    }

    void topicDialog()
    {
        ChatScreenRig rig;
        rig.openConnected();
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("yo")});
        rig.feed(QStringLiteral(":srv 332 yo #canal :Viejo tema"));
        channelStatesProvider(rig.container).refresh();
        quiet(rig);
        // The capitals check the case-insensitive lookup: the field still starts with the topic of
        // #canal, and the TOPIC line below uses the joined spelling.
        ChangeTopicDialog *dialog = showChangeTopicDialog(*rig.screen, rig.screen.get(), QStringLiteral("#CANAL"));
        QCOMPARE(dialog->field()->toPlainText(), QStringLiteral("Viejo tema"));
        // Blank once trimmed, so the dialog has to stay open and no TOPIC may go out.
        dialog->field()->setPlainText(QStringLiteral("   \n "));
        dialog->changeButton()->click();
        QVERIFY(dialog->isVisible());
        QVERIFY(rig.sentStarting(QStringLiteral("TOPIC")).isEmpty());
        // An IRC command ends at the line break, so one inside the topic would cut it short. The
        // dialog trims the ends and turns the break into a space.
        dialog->field()->setPlainText(QStringLiteral("  hola\nmundo  "));
        dialog->changeButton()->click();
        QCOMPARE(rig.sentStarting(QStringLiteral("TOPIC")), QStringList{"TOPIC #canal :hola mundo"});
        OverlayHost *host = OverlayHost::of(rig.screen.get());
        // This notice appears on sending, before the server has answered.
        QCOMPARE(host->currentSnackBar()->text(), QStringLiteral("Cambiando topic a: hola mundo..."));
        // The server's refusal replaces it.
        rig.feed(QStringLiteral(":srv 482 yo #canal :You're not channel operator"));
        QCOMPARE(host->currentSnackBar()->text(), QStringLiteral("You're not channel operator"));
        // The stored topic is still the one from 332: sending a change doesn't write it ahead of
        // the server's word.
        QCOMPARE(*channelStatesProvider(rig.container).state().value(QStringLiteral("#canal")).topic,
                 QStringLiteral("Viejo tema"));
    }

    void usersDialog()
    {
        ChatScreenRig rig;
        rig.openConnected();
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("~yo"), QStringLiteral("@ana"), QStringLiteral("bea")});
        // A channel that was never joined yields null instead of an empty dialog.
        QVERIFY(!showChannelUsersDialog(*rig.screen, QStringLiteral("#nada")));
        ChannelUsersDialog *dialog = showChannelUsersDialog(*rig.screen, QStringLiteral("#CANAL"));
        QVERIFY(dialog);
        // The title keeps the spelling passed in, although the members are found under #canal.
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Usuarios en #CANAL"));
        QCOMPARE(dialog->list()->count(), 3);
        QCOMPARE(channelUserBadgeColour(QStringLiteral("~")), QColor(0x2196F3));
        QCOMPARE(channelUserBadgeColour(QStringLiteral("!")), QColor(0x2196F3));
        QCOMPARE(channelUserBadgeColour(QStringLiteral("@")), QColor(0xF44336));
        // Rows count from 0 and are ordered by rank, owner, op, then plain, so row 1 is ana.
        // Tapping it opens the same options sheet as the user list.
        dialog->tapRow(1);
        rig.settle();
        auto *sheet = qobject_cast<UserOptionsSheet *>(OverlayHost::of(rig.screen.get())->bottomSheet());
        QVERIFY(sheet);
        QCOMPARE(sheet->nick(), QStringLiteral("ana"));
    }

    void snapshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("Claro") << QStringLiteral("Claro");
        QTest::newRow("Oscuro") << QStringLiteral("Oscuro");
    }
    void snapshots()
    {
        QFETCH(QString, theme);
        // Goes into the file names so that the two themes don't overwrite each other, as in
        // user_list_claro.png and user_list_oscuro.png.
        const QString tag = theme.toLower();
        ChatScreenRig rig;
        // Set before any of the pictured widgets exists, so they are built with the right colours.
        useTheme(rig.container, theme);
        rig.openConnected();
        // One member for each of four prefixes, two without, one of them with a nick long enough
        // to test how the row cuts it.
        rig.joined(QStringLiteral("#parlavox"), {QStringLiteral("@yo"), QStringLiteral("~Ana"), QStringLiteral("+dan"),
                                                 QStringLiteral("%eva"), QStringLiteral("bob"),
                                                 QStringLiteral("un_nick_bastante_largo_para_cortar")});
        // Gets no topic, so its header is pictured in the other form.
        rig.joined(QStringLiteral("#nuevo"), {QStringLiteral("@yo")});
        rig.feed(QStringLiteral(":srv 332 yo #parlavox :Bienvenidos al canal oficial: normas en /reglas"));
        channelStatesProvider(rig.container).refresh();
        rig.state().setCurrentConversation(QStringLiteral("#parlavox"));
        rig.settle();
        // QVERIFY2 returns from the lambda alone. A failed save marks the test as failed, but the
        // remaining pictures are still written.
        auto snap = [&](QWidget *w, const QString &name) {
            QVERIFY2(saveWidgetPng(w, QStringLiteral("channels/%1_%2.png").arg(name, tag)), qPrintable(name));
        };
        UserListPanel panel(*rig.screen);
        // The widget has no parent layout to size it, so the picture's size is fixed here.
        panel.resize(290, 420);
        snap(&panel, QStringLiteral("user_list"));
        for (const QString &name : {QStringLiteral("#parlavox"), QStringLiteral("#nuevo"), QStringLiteral("zoe")}) {
            ConversationHeader header(*rig.screen, name);
            header.resize(700, 40);
            // remove() edits the string in place, hence the copy of the const loop variable.
            // "#nuevo" ends up as header_nuevo_claro.png.
            snap(&header, QStringLiteral("header_") + QString(name).remove(u'#'));
        }
        UserOptionsSheet sheet(*rig.screen, QStringLiteral("Ana"), false, QString());
        sheet.resize(420, 900);
        snap(&sheet, QStringLiteral("user_options"));
        ChangeTopicDialog topic(*rig.screen, QStringLiteral("#parlavox"));
        snap(&topic, QStringLiteral("change_topic"));
        ChannelUsersDialog *users = showChannelUsersDialog(*rig.screen, QStringLiteral("#parlavox"));
        snap(users, QStringLiteral("channel_users"));
    }
};

// Provides main() with the application object that widgets need. The .moc include has to follow
// the class, because Q_OBJECT is used in a source file and the generated code needs the full
// definition.
QTEST_MAIN(TestUserListScreens)
#include "test_user_list_screens.moc"

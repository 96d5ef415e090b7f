// The own profile sheet, the nick-change controls and the user profile
// screen over a socketless session in virtual time: rows by status, the
// loading rules, owner badges, mute, away and the virtual IP help; PNG
// snapshots of the sheet and the screen.

#include "moderation/StaffCheckCache.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/ThemeNotifier.h"
#include "users/WhoisDialog.h"
#include "users/profiles/OwnProfileSheet.h"
#include "users/profiles/UserProfileScreen.h"

#include "ChatScreenRig.h"
#include "WidgetSnapshot.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Plants a finished staff check in the container. Both callers do this before they open the
// screen, so the screen finds this cache and not one of its own.
void makeStaff(ChatScreenRig &rig, bool staff)
{
    auto cache = std::make_unique<moderation::StaffCheckCache>(
        rig.clock, QStringLiteral("https://127.0.0.1:1"),
        [](QUrl) -> QCoro::Task<HttpResponse> { co_return HttpResponse{}; },
        [] { return std::optional<QString>(QStringLiteral("yo")); });
    // The stored nick equals the one the callback returns, and the time is the current virtual
    // time, so the planted answer belongs to the session's nick and is new.
    cache->nick = QStringLiteral("yo");
    cache->isStaff = staff;
    cache->checkedAt = rig.clock.monotonicMs();
    rig.container.set<moderation::StaffCheckCache>("moderationStaffCheck", std::move(cache));
}

// Plays a complete WHOIS reply for a nick. It can be fed without a request, either before a screen
// exists, to fill the cache, or while one is loading.
void whoisOf(ChatScreenRig &rig, const QString &nick, bool away = false)
{
    // 311 opens the record with ident, host and real name. 319 then gives the channels with the
    // user's rank in front of each, ~ in one and @ in the other.
    rig.feed(QStringLiteral(":srv 311 yo %1 ident casa.example * :Nombre Real").arg(nick));
    rig.feed(QStringLiteral(":srv 319 yo %1 :~#sala @#otra").arg(nick));
    rig.feed(QStringLiteral(":srv 312 yo %1 irc.test :Servidor de pruebas").arg(nick));
    if (away)
        rig.feed(QStringLiteral(":srv 301 yo %1 :comiendo").arg(nick));
    // The first number is the idle time in seconds, 3660 or 1 h 1 min; the second is the sign-on
    // time.
    rig.feed(QStringLiteral(":srv 317 yo %1 3660 1767225000 :idle").arg(nick));
    // 318 ends the reply, so it has to come last, after the optional away line.
    rig.feed(QStringLiteral(":srv 318 yo %1 :End of /WHOIS list.").arg(nick));
}

} // namespace

class TestProfileScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Staff only for staff: an IRC operator who is not staff sees none.
    void staffSectionOnlyForStaff_data()
    {
        QTest::addColumn<bool>("staff");
        QTest::addColumn<bool>("ircop");
        QTest::addColumn<bool>("shown");
        QTest::newRow("staff") << true << false << true;
        QTest::newRow("IRC operator, not staff") << false << true << false;
        QTest::newRow("neither") << false << false << false;
    }
    void staffSectionOnlyForStaff()
    {
        QFETCH(bool, staff);
        QFETCH(bool, ircop);
        QFETCH(bool, shown);
        ChatScreenRig rig;
        // Must come before openConnected(), see makeStaff().
        makeStaff(rig, staff);
        ChatScreen &screen = rig.openConnected();
        // 381 is the server's confirmation of operator status. It must not open the section, not
        // even the row named after operators.
        if (ircop)
            rig.feed(QStringLiteral(":srv 381 yo :You are now an IRC operator"));
        OwnProfileSheet sheet(screen, QStringLiteral("yo"));
        QCOMPARE(sheet.sectionTitles().contains(QStringLiteral("Staff")), shown);
        QCOMPARE(sheet.rowTitles().contains(QStringLiteral("Menú IRCop")), shown);
        // The first nine rows and their order are the same in all three cases, so the staff rows
        // may only come after them.
        QCOMPARE(sheet.rowTitles().mid(0, 9),
                 (QStringList{"Cambiar Foto de Perfil", "Cambiar Nick", "Configurar Avatar", "Quitar Avatar",
                              "Configuración de Tema", "Configurar Emoticonos", "Whois", "Borrar historial privados",
                              "Limpiar favoritos"}));
    }

    void werewolfRowInItsChannel_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<bool>("shown");
        QTest::newRow("#WereWolf") << "#WereWolf" << true;
        QTest::newRow("#sala") << "#sala" << false;
    }
    void werewolfRowInItsChannel()
    {
        QFETCH(QString, conversation);
        QFETCH(bool, shown);
        ChatScreenRig rig;
        ChatScreen &screen = rig.openConnected();
        // Set before the sheet is built, because the rows are read right after construction. The
        // row with capitals shows that the channel is recognised in that spelling.
        rig.state().setCurrentConversation(conversation);
        OwnProfileSheet sheet(screen, QStringLiteral("yo"));
        QCOMPARE(sheet.rowTitles().contains(QStringLiteral("Comandos Werewolf")), shown);
    }

    void changeNickSendsOnlyADifferentNick_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("snacks");
        QTest::addColumn<bool>("closed");
        // The text is trimmed first, so it equals the current nick: nothing is sent, but the
        // dialog closes as if done.
        QTest::newRow("same nick in blanks") << "  yo  " << QStringList{} << QStringList{} << true;
        // The comparison with the current nick is exact, so a change of case alone counts as a new
        // nick and is sent.
        QTest::newRow("another case") << "Yo" << QStringList{"NICK Yo"} << QStringList{"Cambiando nick a Yo..."} << true;
        // Only blanks leave an empty text after trimming. The user is told, and the dialog stays
        // open for another try.
        QTest::newRow("empty") << "   " << QStringList{} << QStringList{"Por favor ingresa un nick válido"} << false;
    }
    void changeNickSendsOnlyADifferentNick()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, snacks);
        QFETCH(bool, closed);
        QStringList changes, told;
        ChangeNickDialog dialog(QStringLiteral("yo"), [&](const QString &n) { changes << QStringLiteral("NICK ") + n; },
                                [&](const QString &t) { told << t; });
        // Needed for the last check: a dialog that was never shown is invisible and would look
        // closed in every row.
        dialog.show();
        dialog.field()->setText(typed);
        dialog.submit();
        QCOMPARE(changes, sent);
        QCOMPARE(told, snacks);
        QCOMPARE(dialog.isVisible(), !closed);
    }

    // Over the session: "Cambiar" of the tile sends NICK only for a new text.
    void nickTileSendsNick()
    {
        ChatScreenRig rig;
        rig.openConnected();
        UserProfileScreen page(rig.container, QStringLiteral("yo"), {});
        // The page is built without a record and moves to the profile when the reply arrives. The
        // tile is looked up only after that.
        whoisOf(rig, QStringLiteral("yo"));
        QCOMPARE(page.body(), UserProfileScreen::Body::Profile);
        auto *tile = page.findChild<NickEditTile *>();
        QVERIFY(tile);
        tile->startEditing();
        // Submits the unchanged nick. This ends the edit, so the tile is opened again below for
        // the real change.
        tile->submit();
        QVERIFY(rig.sentStarting(QStringLiteral("NICK")).isEmpty());
        tile->startEditing();
        tile->field()->setText(QStringLiteral("nuevo"));
        tile->submit();
        // Commands leave the session in virtual time, so the clock must move before the sent lines
        // are read.
        rig.clock.advance(1000);
        // The whole list is compared, so this also proves that the first, unchanged submit did not
        // leave a NICK waiting to be sent.
        QCOMPARE(rig.sentStarting(QStringLiteral("NICK")), QStringList{QStringLiteral("NICK nuevo")});
        QVERIFY(!tile->isEditing());
    }

    void cachedRecordOpensStraight()
    {
        ChatScreenRig rig;
        rig.openConnected();
        whoisOf(rig, QStringLiteral("ana"));
        // The record was fed as "ana" and is found as "Ana". The profile is there at once, without
        // any advance of the clock.
        UserProfileScreen page(rig.container, QStringLiteral("Ana"), {});
        QCOMPARE(page.body(), UserProfileScreen::Body::Profile);
        QVERIFY(page.cardTitles().contains(QStringLiteral("Información Básica")));
        // The nick card belongs to the own profile; "ana" is somebody else.
        QVERIFY(!page.cardTitles().contains(QStringLiteral("Cambiar Nick")));
    }

    void failureAfterTwoSecondsAndRetry()
    {
        ChatScreenRig rig;
        rig.openConnected();
        UserProfileScreen page(rig.container, QStringLiteral("ana"), {});
        // Long enough for the WHOIS to go out, and too short for the failure, so the page must
        // still be loading.
        rig.clock.advance(200);
        QCOMPARE(rig.sentStarting(QStringLiteral("WHOIS")), QStringList{QStringLiteral("WHOIS ana")});
        QCOMPARE(page.body(), UserProfileScreen::Body::Loading);
        // No reply was fed, so the failure state appears once this time has run out.
        rig.clock.advance(UserProfileScreen::failureAfterMs);
        QCOMPARE(page.body(), UserProfileScreen::Body::Failure);
        page.findChild<QPushButton *>(QStringLiteral("retryButton"))->click();
        QCOMPARE(page.body(), UserProfileScreen::Body::Loading);
        whoisOf(rig, QStringLiteral("ana"));
        // The reply is in by now, and after the retry interval the page must show it.
        rig.clock.advance(UserProfileScreen::retryMs);
        QCOMPARE(page.body(), UserProfileScreen::Body::Profile);
    }

    void ownerBadge_data()
    {
        QTest::addColumn<QStringList>("owned");
        QTest::addColumn<QStringList>("texts");
        // The expected list is the title followed by the names. One channel is named in full,
        // while four are counted in the title and share one shortened string.
        QTest::newRow("one") << QStringList{"#a"} << QStringList{"Dueño del canal", "#a"};
        QTest::newRow("four") << QStringList{"#a", "#b", "#c", "#d"} << QStringList{"Dueño de 4 canales", "#a, #b..."};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }
    void ownerBadge()
    {
        QFETCH(QStringList, owned);
        QFETCH(QStringList, texts);
        ChatScreenRig rig;
        rig.openConnected();
        // The ~ in front of the nick marks the channel's owner.
        for (const QString &ch : owned)
            rig.joined(ch, {QStringLiteral("~ana"), QStringLiteral("yo")});
        // "@" alone makes no owner.
        rig.joined(QStringLiteral("#ops"), {QStringLiteral("@ana"), QStringLiteral("yo")});
        const auto badge = ownedChannelsBadge(ownedChannels(channelStatesProvider(rig.container).state(), QStringLiteral("ana")));
        QStringList got;
        if (badge)
            got = QStringList{badge->title} + badge->names;
        QCOMPARE(got.size(), texts.size());
        if (!texts.isEmpty()) {
            QCOMPARE(got.first(), texts.first());
            // The title is compared as text, but for the names only the number of different
            // strings counts: two expected texts mean one name string.
            QCOMPARE(QSet<QString>(got.begin() + 1, got.end()).size(), int(texts.size() - 1));
        }
    }

    void muteStoresTheLowerCasedNick()
    {
        ChatScreenRig rig;
        rig.openConnected();
        whoisOf(rig, QStringLiteral("ANA"));
        UserProfileScreen page(rig.container, QStringLiteral("ANA"), {});
        QVERIFY(!page.muteSwitch()->isChecked());
        page.muteSwitch()->click();
        // The setting is stored under "ana" although the page was opened for "ANA". That is what
        // lets the second page, opened as "Ana", find it.
        QVERIFY(notificationSettingsProvider(rig.container).state().mutedUsers.contains(QStringLiteral("ana")));
        UserProfileScreen again(rig.container, QStringLiteral("Ana"), {});
        QVERIFY(again.muteSwitch()->isChecked());
    }

    // The away switch sends AWAY and follows 306 and 305.
    void awayCardFollowsTheServer()
    {
        ChatScreenRig rig;
        rig.openConnected();
        whoisOf(rig, QStringLiteral("yo"));
        QStringList snacks;
        UserProfileScreenHost host;
        // `snacks` is declared before the page and so outlives it, which the captured reference
        // needs.
        host.snack = [&](const QString &t, int) { snacks << t; };
        // The switch has no text of its own; turning it on sends this default message.
        rig.irc.setDefaultAwayMessage(QStringLiteral("Vuelvo enseguida"));
        UserProfileScreen page(rig.container, QStringLiteral("yo"), host);
        QVERIFY(page.awaySwitch());
        page.awaySwitch()->click();
        rig.clock.advance(1000);
        QCOMPARE(rig.sentStarting(QStringLiteral("AWAY")).size(), 1);
        QCOMPARE(rig.sentStarting(QStringLiteral("AWAY")).first(), QStringLiteral("AWAY :Vuelvo enseguida"));
        rig.feed(QStringLiteral(":srv 306 yo :You have been marked as being away"));
        QVERIFY(page.awaySwitch()->isChecked());
        // An empty text keeps the dialog open and sends nothing.
        QDialog *dialog = page.awayMessageDialog();
        // Blanks are trimmed, so this counts as empty.
        dialog->findChild<QPlainTextEdit *>(QStringLiteral("awayText"))->setPlainText(QStringLiteral("   "));
        dialog->findChild<QPushButton *>(QStringLiteral("awaySave"))->click();
        QVERIFY(dialog->isVisible());
        dialog->findChild<QPlainTextEdit *>(QStringLiteral("awayText"))->setPlainText(QStringLiteral("en la playa"));
        dialog->findChild<QPushButton *>(QStringLiteral("awaySave"))->click();
        rig.clock.advance(1000);
        QCOMPARE(rig.sentStarting(QStringLiteral("AWAY")).last(), QStringLiteral("AWAY :en la playa"));
        // The complete list is compared: saving a text makes one snack, while the refused empty
        // text made none.
        QCOMPARE(snacks, QStringList{QStringLiteral("Mensaje de away actualizado")});
        // Turning the switch off sends AWAY without a text, which in IRC ends the away state.
        page.awaySwitch()->click();
        rig.clock.advance(1000);
        QCOMPARE(rig.sentStarting(QStringLiteral("AWAY")).last(), QStringLiteral("AWAY"));
        rig.feed(QStringLiteral(":srv 305 yo :You are no longer marked as being away"));
        QVERIFY(!page.awaySwitch()->isChecked());
    }

    void virtualIpHelpGoesToBothServices()
    {
        ChatScreenRig rig;
        rig.openConnected();
        whoisOf(rig, QStringLiteral("ana"));
        UserProfileScreen page(rig.container, QStringLiteral("ana"), {});
        // Drops whatever was sent while opening, so that only the button's messages are left to
        // compare.
        rig.sent.clear();
        page.button(QStringLiteral("Cambiar IP Virtual"))->click();
        // The two messages are spaced out: at 450 ms only the first may have gone, and at 550 ms
        // the second must have followed. Sending both at once would fail here.
        rig.clock.advance(450);
        QCOMPARE(rig.sentStarting(QStringLiteral("PRIVMSG")), QStringList{QStringLiteral("PRIVMSG HostServ :HELP")});
        rig.clock.advance(100);
        QCOMPARE(rig.sentStarting(QStringLiteral("PRIVMSG")),
                 (QStringList{QStringLiteral("PRIVMSG HostServ :HELP"), QStringLiteral("PRIVMSG rezizorur :HELP")}));
    }

    void privateMessageClosesWithTheNick()
    {
        ChatScreenRig rig;
        rig.openConnected();
        whoisOf(rig, QStringLiteral("ana"));
        QVariantMap result;
        UserProfileScreenHost host;
        // The page does not open the chat itself. It hands a result map to the host, which finds
        // the nick under openPrivateMessage.
        host.close = [&](const QVariantMap &r) { result = r; };
        UserProfileScreen page(rig.container, QStringLiteral("ana"), host);
        page.button(QStringLiteral("Mensaje Privado"))->click();
        QCOMPARE(result.value(QStringLiteral("openPrivateMessage")).toString(), QStringLiteral("ana"));
    }

    // A robot's own button is gold; out of the robot's channel it is ordinary again.
    void goldButtonForARobot()
    {
        ChatScreenRig rig;
        // The robot look depends on the own nick, so this test connects under that nick instead of
        // using openConnected().
        rig.connectAs(QStringLiteral("radiobot"));
        ChatScreen &screen = rig.open();
        screen.show();
        rig.joined(QStringLiteral("#sala"), {QStringLiteral("radiobot")});
        // The channel was joined as "#sala", so the match must ignore case.
        rig.state().setCurrentConversation(QStringLiteral("#Sala"));
        OwnProfileButton button(screen);
        QVERIFY(button.look().robot);
        QCOMPARE(button.look().from, QColor(0xFFFFD700));
        QCOMPARE(button.look().to, QColor(0xFFFFA500));
        QCOMPARE(button.toolTip(), QStringLiteral("Mi perfil: radiobot"));
        // The button is not rebuilt: its look must follow the current conversation. Outside the
        // channel the border colour is invalid, meaning there is none.
        rig.state().setCurrentConversation(QStringLiteral("#otra"));
        QVERIFY(!button.look().robot);
        QVERIFY(!button.look().border.isValid());
    }

    void snapshots()
    {
        ChatScreenRig rig;
        makeStaff(rig, true);
        ChatScreen &screen = rig.openConnected();
        // Created on the heap and deleted by hand, so the sheet is gone before the WHOIS lines are
        // fed for the next picture.
        auto *sheet = new OwnProfileSheet(screen, QStringLiteral("yo"));
        sheet->resize(480, 760);
        // Only the writing of the file is checked; the pictures are meant to be looked at and are
        // not compared with anything.
        QVERIFY(saveWidgetPng(sheet, QStringLiteral("users/own_profile_sheet.png")));
        delete sheet;
        // Includes the away line, so the screen is drawn for a user who is away.
        whoisOf(rig, QStringLiteral("yo"), true);
        UserProfileScreen page(rig.container, QStringLiteral("yo"), {});
        page.resize(520, 1500);
        QVERIFY(saveWidgetPng(&page, QStringLiteral("users/user_profile_screen.png")));
        // Dereferenced without a check, because whoisOf() has just completed this record. The
        // dialog gets a copy.
        IrcUserInfo r = *rig.irc.whoisCached(QStringLiteral("yo"));
        WhoisDialog::Options o;
        o.showIdle = true;
        WhoisDialog dialog(r, o, themeProvider(rig.container).state());
        QVERIFY(saveWidgetPng(&dialog, QStringLiteral("users/whois_dialog.png")));
    }
};

// Widgets need the full application object, which this macro creates.
QTEST_MAIN(TestProfileScreens)
#include "test_profile_screens.moc"

// The own sheet's werewolf row and the profile screen's radio blocks as the
// application wires them to the games and the radio.

#include "app/SubsystemWiring.h"
#include "games/ChannelGames.h"
#include "radio/ProfileRadio.h"
#include "radio/SongRequest.h"
#include "users/profiles/OwnProfileSheet.h"
#include "users/profiles/UserProfileScreen.h"

#include "ChatScreenRig.h"
#include "WidgetSnapshot.h"

#include <QPushButton>
#include <QTest>

namespace {

// Wired after the session is up, so nothing reacts to its start.
ChatScreen &wiredScreen(ChatScreenRig &rig)
{
    ChatScreen &screen = rig.openConnected();
    installGames(rig.container);
    wireSubsystems(rig.container);
    return screen;
}

// Answers a WHOIS with two lines: 311 carries the ident, host and real name, and 318 ends the
// reply. The tests that build a UserProfileScreen feed it first, so the answer is already in when
// the page opens.
void whoisOf(ChatScreenRig &rig, const QString &nick)
{
    rig.feed(QStringLiteral(":srv 311 yo %1 ident casa.example * :Nombre Real").arg(nick));
    rig.feed(QStringLiteral(":srv 318 yo %1 :End of /WHOIS list.").arg(nick));
}

} // namespace

class TestProfileSeams : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void werewolfRowOpensTheGamesMenu()
    {
        ChatScreenRig rig;
        ChatScreen &screen = wiredScreen(rig);
        // Set before either sheet is built, and in mixed case, so the werewolf row has to appear
        // for this spelling of the channel too.
        rig.state().setCurrentConversation(QStringLiteral("#WereWolf"));
        {
            // Built only for the snapshot; the block destroys it before the sheet under test
            // opens.
            OwnProfileSheet whole(screen, QStringLiteral("yo"));
            whole.resize(480, 1160);
            QVERIFY(saveWidgetPng(&whole, QStringLiteral("users/own_profile_sheet_werewolf.png")));
        }
        // Held in a QPointer because the click may destroy the sheet. The pointer then turns null,
        // and the check after settle() accepts a deleted sheet as well as a hidden one.
        QPointer<OwnProfileSheet> sheet = showOwnProfileSheet(screen, QStringLiteral("yo"));
        QVERIFY(sheet);
        sheet->row(QStringLiteral("Comandos Werewolf"))->click();
        rig.settle();
        QVERIFY(!sheet || !sheet->isVisible());
        // Searched by object name from the window, since the sheet that opened it may be gone by
        // now.
        auto *menu = screen.window()->findChild<QWidget *>(QStringLiteral("werewolfCommandsSheet"));
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        QVERIFY(saveWidgetPng(screen.window(), QStringLiteral("users/werewolf_menu_from_sheet.png")));
    }

    // The request card on the own profile and the radio robot's; the own
    // radio block on the own profile only.
    void radioBlocksOnTheProfile_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("section");
        // "Yo" against the session's "yo": the own profile has to be recognised whatever the case.
        QTest::newRow("own") << "Yo" << true << true;
        QTest::newRow("radio robot") << "Lucero" << true << false;
        QTest::newRow("another") << "ana" << false << false;
    }
    void radioBlocksOnTheProfile()
    {
        QFETCH(QString, nick);
        QFETCH(bool, card);
        QFETCH(bool, section);
        ChatScreenRig rig;
        ChatScreen &screen = wiredScreen(rig);
        whoisOf(rig, nick);
        UserProfileScreen page(rig.container, nick, profileScreenHost(screen, nick, nullptr));
        QCOMPARE(page.body(), UserProfileScreen::Body::Profile);
        // findChild gives null when there is no such child, so one comparison covers both presence
        // and absence.
        QCOMPARE(page.findChild<SongRequestCard *>() != nullptr, card);
        QCOMPARE(page.findChild<ProfileRadioSection *>() != nullptr, section);
        // The title goes with the card and not with the section: "Lucero" has the title but no
        // section of its own.
        QCOMPARE(page.cardTitles().contains(QStringLiteral("Ondina Radio")), card);
        if (section) {
            page.resize(520, 1400);
            QVERIFY(saveWidgetPng(&page, QStringLiteral("users/own_profile_radio.png")));
        }
        // The row "another" ends here, as the lines below dereference the card.
        if (!card)
            return;
        // The card's button asks the radio channel's DJ.
        page.findChild<SongRequestCard *>()->button()->click();
        auto *dialog = screen.findChild<SongRequestDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->target(), QStringLiteral("#OndinaRadio"));
        dialog->close();
    }

    // A shared song closes the profile screen.
    void sharedSongClosesTheProfile()
    {
        ChatScreenRig rig;
        ChatScreen &screen = wiredScreen(rig);
        whoisOf(rig, QStringLiteral("yo"));
        UserProfileScreenHost host = profileScreenHost(screen, QStringLiteral("yo"), nullptr);
        // Collects each result given to close. Comparing the whole list at the end checks that
        // close ran once and with an empty map.
        QList<QVariantMap> closed;
        // Replaced before the host is moved into the page. The lambda refers to `closed`, which is
        // declared ahead of the page and so outlives it.
        host.close = [&closed](const QVariantMap &result) { closed << result; };
        UserProfileScreen page(rig.container, QStringLiteral("yo"), std::move(host));
        auto *section = page.findChild<ProfileRadioSection *>();
        QVERIFY(section);
        QVERIFY(closed.isEmpty());
        // Emitted by hand, so the test needs no real sharing to reach the close callback.
        Q_EMIT section->shared();
        QCOMPARE(closed, QList<QVariantMap>{QVariantMap{}});
    }
};

QTEST_MAIN(TestProfileSeams)
#include "test_profile_seams.moc"

// The window as the application starts it: every seam, slot and hook that
// has a stand-in (a "Función no disponible todavía" toast, a log line, an
// empty answer) is bound by some install, and a chat screen built on it
// reaches no stand-in. A failure names what is left unbound.

#include "TestEnv.h"
#include "TestNet.h"

#include "app/ChatApp.h"
#include "core/Config.h"
#include "calls/CallsInstall.h"
#include "screens/chat/ChannelScreenHooks.h"
#include "channels/UserListSeams.h"
#include "composer/ComposerSeams.h"
#include "core/AppContainer.h"
#include "core/StandIn.h"
#include "core/ui/Navigator.h"
#include "core/ui/OverlayHost.h"
#include "games/handlers/GiftHandler.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "moderation/ModerationWidgets.h"
#include "screens/chat/messagelist/MessageReactions.h"
#include "screens/chat/ChatCommandHooks.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/messagelist/MessageListSeams.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "screens/chat/messagelist/MessageRowDelegate.h"
#include "screens/chat/sidebar/SidebarSeams.h"
#include "screens/login/LoginProviders.h"
#include "radio/RadioStatus.h"
#include "rendering/RichTextDocument.h"
#include "services/Traductor.h"
#include "services/IncomingMessageDecision.h"
#include "services/notifications/NotificationSeams.h"
#include "settings/pages/SettingsSeams.h"
#include "users/profiles/OwnProfileSheet.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QTest>

#include <typeinfo>

namespace {

// Runs twenty passes because handling one event may post another, such as a deferred creation or
// deletion. It does not wait for time to pass, so timers that are not due yet stay pending.
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// Pairs a printable name with whether the member is set: SEAM(login, LoginSeams, setGender) gives
// "LoginSeams.setGender" and bool(login.setGender). Type is used only as text, so a wrong one
// compiles and merely misnames the failure.
#define SEAM(object, Type, member) {QStringLiteral(#Type "." #member), bool((object).member)}
// An interface slot: bound once it holds something other than its stand-in.
#define BOUND(object, Type, member) {QStringLiteral(#Type "." #member), !isStandInObject((object).member.get())}

} // namespace

// The first test checks the complete window, the second one message path through it, and the last
// is the control: it shows that the means of detection do report a container nobody has wired.
class TestAppWiring : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noSeamIsLeftAtItsStandIn()
    {
        TestEnv env;
        const QStringList before = standins::reached();
        AppContainer container;
        auto config = std::make_unique<Config>();
        // Done before the window is built, so the window never works with a configuration that has
        // open web addresses.
        closeEveryWebAddress(*config);
        container.set<Config>("config", std::move(config));
        ChatApp window(container);
        window.resize(1400, 800);
        window.show();
        IRCService &irc = ircServiceProvider(container);
        // The sender claims success for every line, so the session runs without a server.
        irc.startSessionWithoutSocket(QStringLiteral("yo"), [](const QString &) { return true; });
        irc.processIncoming(QStringLiteral(":srv 001 yo :hola"));
        // Set by hand, since no login took place here to do it.
        sessionNickProvider(container).setState(QStringLiteral("yo"));
        irc.processIncoming(QStringLiteral(":yo!u@h JOIN #aqui"));
        // The names reply marks "yo" as operator with the @ prefix and adds two plain users; the
        // 366 line then closes the list.
        irc.processIncoming(QStringLiteral(":srv 353 yo = #aqui :@yo ana bea"));
        irc.processIncoming(QStringLiteral(":srv 366 yo #aqui :End"));
        channelStatesProvider(container).refresh();
        // The conversation is chosen before the screen is made, so the screen opens on a channel
        // that already has members.
        currentConversationProvider(container).setState(QStringLiteral("#aqui"));
        auto *screen = new ChatScreen(container);
        window.navigator().replaceAll(screen);
        // Called before the event loop turns again, so that join work left for later finds it
        // already set.
        screen->state().skipInitialJoin();
        settle();

        // Stand-ins still held by a seam (the message list's are made per screen).
        QStringList unbound;
        for (const QString &name : standins::live())
            unbound << name;

        // Seams whose default is empty: the caller falls back to a toast, a log line or nothing.
        LoginSeams &login = loginSeamsProvider(container);
        // The provider functions return the container's own objects by reference, so what is
        // tested below is what the window and the screen use.
        SidebarSeams &sidebar = sidebarSeamsProvider(container);
        ChatScreenSlots &slotSet = chatScreenSlotsProvider(container);
        ChatCommandHooks &commands = chatCommandHooksProvider(container);
        ChannelScreenHooks &channelHooks = channelScreenHooksProvider(container);
        moderation::ModerationSeams &moderationSeams = moderation::moderationSeamsProvider(container);
        NickIdentificationSlot &identify = nickIdentificationProvider(container);
        UserListSeams &users = userListSeamsProvider(container);
        OwnProfileSeams &own = ownProfileSeamsProvider(container);
        ComposerSeams &composer = composerSeamsProvider(container);
        CallProfileSeams &callProfile = callProfileSeamsProvider(container);
        SettingsHubSeams &hub = settingsHubSeamsProvider(container);
        MessageReactionHook &reactions = messageReactionHookProvider(container);
        // The values are computed once, as this list is built. A seam bound after this point would
        // still count as unbound.
        const QList<QPair<QString, bool>> set = {
            SEAM(login, LoginSeams, playConnectionSound),
            SEAM(login, LoginSeams, restoreGlobalGifAvatar),
            SEAM(login, LoginSeams, setGender),
            SEAM(login, LoginSeams, openNetworkRules),
            SEAM(login, LoginSeams, openCredits),
            BOUND(login, LoginSeams, nickServices),
            SEAM(login, LoginSeams, openChannelRegistration),
            SEAM(sidebar, SidebarSeams, mutePrivatesTile),
            SEAM(sidebar, SidebarSeams, showConversationNotificationDialog),
            SEAM(slotSet, ChatScreenSlots, sidebarList),
            SEAM(slotSet, ChatScreenSlots, centreColumn),
            SEAM(slotSet, ChatScreenSlots, userList),
            SEAM(slotSet, ChatScreenSlots, radioView),
            SEAM(slotSet, ChatScreenSlots, voiceRooms),
            SEAM(slotSet, ChatScreenSlots, ownProfileButton),
            SEAM(slotSet, ChatScreenSlots, songRequests),
            SEAM(slotSet, ChatScreenSlots, djSessions),
            SEAM(slotSet, ChatScreenSlots, loginScreen),
            BOUND(commands, ChatCommandHooks, staff),
            SEAM(commands, ChatCommandHooks, requestWhoisAndShow),
            SEAM(commands, ChatCommandHooks, showChannelUsersDialog),
            BOUND(commands, ChatCommandHooks, games),
            SEAM(channelHooks, ChannelScreenHooks, showWhoResultsWhenReady),
            SEAM(channelHooks, ChannelScreenHooks, showChannelListWhenReady),
            SEAM(channelHooks, ChannelScreenHooks, showChangeTopicDialog),
            SEAM(channelHooks, ChannelScreenHooks, setGiftRecipient),
            SEAM(moderationSeams, ModerationSeams, replaceComposerText),
            BOUND(identify, NickIdentificationSlot, identification),
            BOUND(users, UserListSeams, moderation),
            BOUND(users, UserListSeams, profiles),
            BOUND(own, OwnProfileSeams, staffTools),
            BOUND(own, OwnProfileSeams, avatarActions),
            BOUND(own, OwnProfileSeams, radioCards),
            SEAM(composer, ComposerSeams, columnBanner),
            BOUND(composer, ComposerSeams, media),
            BOUND(composer, ComposerSeams, callMenu),
            BOUND(composer, ComposerSeams, games),
            SEAM(callProfile, CallProfileSeams, ownProfile),
            SEAM(callProfile, CallProfileSeams, acceptCallRules),
            SEAM(hub, SettingsHubSeams, avatarsAndStatusPage),
            {QStringLiteral("NickServiceCardSlot.cards"), bool(nickServiceCardProvider(container).cards)},
            SEAM(reactions, MessageReactionHook, toggle),
            {QStringLiteral("MessageRowBannerHook.build"), bool(messageRowBannerHookProvider(container).build)},
        };
        // Collects instead of stopping at the first one, so a broken install shows its full
        // extent.
        for (const auto &[name, bound] : set)
            if (!bound)
                unbound << name;
        // The centre column's list reads the session's threads and draws the service's cards.
        if (auto *list = screen->findChild<MessageListView *>()) {
            // The seams are read from the delegate of the list on screen, since each screen makes
            // its own set and the container could not answer for it.
            if (!list->rowDelegate().seams().session)
                unbound << QStringLiteral("MessageListSeams.session");
            if (!list->rowDelegate().seams().rowActions)
                unbound << QStringLiteral("MessageListSeams.rowActions");
            // Here the seam is called and its result tested: a bound function that returns nothing
            // is as useless to the list as an unbound one.
            if (!list->rowDelegate().seams().nickServiceCards())
                unbound << QStringLiteral("MessageListSeams.nickServiceCard");
            if (!list->rowDelegate().seams().localPins)
                unbound << QStringLiteral("MessageListSeams.localPins");
            // A compact row's star.
            if (!list->rowDelegate().seams().favourites)
                unbound << QStringLiteral("MessageListSeams.favourites");
        } else {
            // A missing list is reported as a failure itself; otherwise all the checks on its
            // seams would be skipped unnoticed.
            unbound << QStringLiteral("MessageListView");
        }

        // The main menu's keys and the shortcuts that have no behaviour of the screen's own.
        const ChatScreenActions &actions = chatScreenActionsProvider(container);
        // value() returns an empty action for an unknown key, so a key never added and one added
        // without behaviour are both caught.
        for (const char *key : {"profile", "voice", "cau", "advanced", "server", "cache", "services", "export",
                                "staff_admin", "ircop", "festive_admin", "credits", "settings"})
            if (!actions.menu.value(QLatin1String(key)))
                unbound << QStringLiteral("ChatScreenActions.menu[%1]").arg(QLatin1String(key));
        for (const char *name : {"export", "contacts", "seasonRanking", "preferences", "channelList"})
            if (!actions.shortcuts.value(QLatin1String(name)))
                unbound << QStringLiteral("ChatScreenActions.shortcuts[%1]").arg(QLatin1String(name));

        // Objects whose base class is the stand-in.
        if (const ConferenceRoster &roster = *users.conference; typeid(roster) == typeid(ConferenceRoster))
            unbound << QStringLiteral("UserListSeams.conference");
        // typeid on a reference to a polymorphic object gives its real class. Equality with the
        // base means that nobody installed a derived one.
        if (typeid(callInvitationHandlerProvider(container)) == typeid(CallInvitationHandler))
            unbound << QStringLiteral("CallInvitationHandler");
        // Gifts are the games' text filter on the session: without it they show as plain lines.
        if (!irc.findChild<GiftHandler *>(QString(), Qt::FindDirectChildrenOnly))
            unbound << QStringLiteral("GiftHandler");
        // Held by reference, so the type check and the calls below concern the same installed
        // object.
        ChatScreenServices &services = chatScreenServicesProvider(container);
        if (typeid(services) == typeid(ChatScreenServices))
            unbound << QStringLiteral("ChatScreenServices");
        // Its virtual defaults say "not yet" when they run: run the ones a user reaches.
        services.showChannelBrowser(*screen);
        // These calls open real windows on the screen. The class check above cannot see a derived
        // class that leaves one of them at its default, but running it can.
        services.openNewMultiroom(*screen);
        services.openChannelSettings(*screen, QStringLiteral("#aqui"));
        services.openMessageSearch(*screen, {}, QString(), {}, {});
        settle();
        // Drops what was there at the start: with 2 entries before and 3 now, only the third is
        // reported.
        const QStringList reached = standins::reached().mid(before.size());
        for (const QString &what : reached)
            unbound << QStringLiteral("ChatScreenServices (") + what + u')';

        // A failure ends the test here, so the values below are checked only on a fully bound
        // window.
        QVERIFY2(unbound.isEmpty(), qPrintable(QStringLiteral("sin enlazar: ") + unbound.join(QStringLiteral(", "))));

        // The user list's DJ is the radio's; the header's translated channels are the translator's.
        nowPlayingProvider(container).setLiveDj(QStringLiteral("Dj_Sol"));
        // Setting the DJ on the radio's side and reading it through the user list proves that the
        // seam leads to that same object, not merely to something.
        QCOMPARE(users.djText(), std::optional<QString>(QStringLiteral("Dj_Sol")));
        // A correct value is not enough: the list must also watch the notifier, or a later change
        // would leave the old text on screen.
        QVERIFY(users.inputNotifiers.contains(&nowPlayingProvider(container)));
        QVERIFY(users.inputNotifiers.contains(&translationChannelsProvider(container)));

        // The dialogs those calls opened go with the window.
        for (QDialog *d : window.findChildren<QDialog *>())
            d->reject();
        // Lets the closing work that reject() queued run while the window and the container still
        // exist.
        settle();
    }

    // A link in a message that no browser takes is told in the window, as
    // the other web pages are (the offscreen platform opens nothing).
    void messageLinkWithoutBrowserIsToldInTheWindow()
    {
        TestEnv env;
        AppContainer container;
        auto config = std::make_unique<Config>();
        // Only the configuration's own addresses are closed; the link tested below is passed in
        // directly and does not depend on them.
        closeEveryWebAddress(*config);
        container.set<Config>("config", std::move(config));
        ChatApp window(container);
        window.resize(1000, 700);
        window.show();
        QApplication::setActiveWindow(&window);
        // openMessageLink receives only the link and no window, so this window is made the active
        // one first.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        settle();
        openMessageLink(QStringLiteral("https://ejemplo.es/nota?id=7"));
        OverlayHost *host = OverlayHost::of(&window);
        QVERIFY(host);
        // Retried because the notice may appear after the call returns; the pointer is null until
        // then.
        QTRY_VERIFY(host->currentSnackBar());
        // The full address, query included, must appear in the text, so the user can still copy or
        // recognise it.
        QCOMPARE(host->currentSnackBar()->text(), QStringLiteral("No se pudo abrir: https://ejemplo.es/nota?id=7"));
        QCOMPARE(host->currentSnackBar()->kind(), SnackBar::Kind::Error);
    }

    // The same check sees a seam a test leaves at its default.
    void aFreshContainerShowsItsStandIns()
    {
        // No ChatApp is built on this container, so no install has run and each seam keeps what it
        // was created with.
        AppContainer container;
        composerSeamsProvider(container);
        userListSeamsProvider(container);
        const QStringList live = standins::live();
        QVERIFY(live.contains(QStringLiteral("ComposerSeams.showChatStyleDialog")));
        QVERIFY(live.contains(QStringLiteral("UserListSeams.moderation")));
        QVERIFY(live.contains(QStringLiteral("UserListSeams.profiles")));
        QVERIFY(live.contains(QStringLiteral("ComposerSeams.media")));
        // The same test that BOUND makes, shown here giving the opposite answer, so a pass in the
        // first test means something.
        QVERIFY(isStandInObject(composerSeamsProvider(container).callMenu.get()));
        QVERIFY(live.contains(QStringLiteral("UserListSeams.djText")));
        // The form for a seam that is a function and not an interface object, which
        // isStandInObject covers.
        QVERIFY(isStandIn(userListSeamsProvider(container).translationChannels));
    }
};

// Supplies a main with an ordinary QApplication that runs each private slot in turn. The moc
// output is included after it because the Q_OBJECT class is defined in this source and not in a
// header.
QTEST_MAIN(TestAppWiring)
#include "test_app_wiring.moc"

/*
 * Connects the profile, avatar and contact book screens to the slots that the user list, chat
 * menu, settings hub, login and composer read from the container. Two stateless adapters forward
 * interface calls to free functions of the same name, while the remaining slots take lambdas.
 * Beyond filling slots, it reacts to two signal sources: session nick changes load the own record,
 * and the IRC connection starts and stops the profile sync. Several lambdas hold the container by
 * reference, so it must outlive them.
 */
#include "users/profiles/ProfilesInstall.h"

#include "channels/UserListSeams.h"
#include "core/AppContainer.h"
#include "core/StateNotifier.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatScreenState.h"
#include "settings/pages/SettingsSeams.h"
#include "users/LocalProfile.h"
#include "users/OwnAvatarFlows.h"
#include "users/ProfileSync.h"
#include "core/Clock.h"
#include "screens/login/LoginProviders.h"
#include "settings/pages/SettingsScreen.h"
#include "users/PublicProfile.h"
#include "users/profiles/ContactBookScreen.h"
#include "composer/ComposerSeams.h"
#include "users/profiles/NickAura.h"
#include "users/profiles/OwnAvatarScreens.h"
#include "users/profiles/OwnProfileSheet.h"
#include "users/profiles/UserProfileScreen.h"
#include "users/profiles/WhoisOnScreen.h"

#include <QPointer>

namespace {
// The own sheet's avatar rows open the avatar screens.
class ScreenAvatarActions final : public OwnAvatarActions
{
public:
    void uploadProfilePhoto(ScreenHost &screen) override
    {
        // The interface passes no nick here, unlike the other two actions, so it comes from the
        // session; with no nick or an empty one the tap does nothing.
        if (const auto nick = screen.state().sessionNick(); nick && !nick->isEmpty())
            ::uploadProfilePhoto(screen, *nick);
    }
    void openAvatarGeneratorPage(ScreenHost &screen, const QString &nick) override
    {
        ::openAvatarGeneratorPage(screen.container(), nick, &screen);
    }
    // The leading :: is essential: the member has the same name and parameters, so an unqualified
    // call would recurse endlessly.
    void removeAvatarWithConfirm(ScreenHost &screen, const QString &nick) override { ::removeAvatarWithConfirm(screen, nick); }
};

// A nick's rows in the user list open these profile screens.
class ScreenProfileOpeners final : public NickProfileOpeners
{
public:
    void showOwnProfileSheet(ScreenHost &screen, const QString &nick) override { ::showOwnProfileSheet(screen, nick); }
    void openUserProfile(ScreenHost &screen, const QString &nick) override { ::openUserProfile(screen, nick); }
    void requestWhoisAndShow(ScreenHost &screen, const QString &nick) override { ::requestWhoisAndShow(screen, nick); }
};
} // namespace

// Meant to run once per container: a second call would replace the slots but add another set of
// signal connections and a second sync service.
void installProfiles(AppContainer &container)
{
    userListSeamsProvider(container).profiles = std::make_unique<ScreenProfileOpeners>();

    // The top bar's own button and the main menu's "Mi Perfil".
    chatScreenActionsProvider(container).menu.insert(QStringLiteral("profile"), [](ScreenHost &screen) {
        if (const auto nick = screen.state().sessionNick(); nick && !nick->isEmpty())
            showOwnProfileSheet(screen, *nick);
    });

    ownProfileSeamsProvider(container).avatarActions = std::make_unique<ScreenAvatarActions>();

    SettingsHubSeams &hub = settingsHubSeamsProvider(container);
    hub.avatarsAndStatusPage = [](AppContainer &c, QWidget *from) { return avatarsAndStatusSection(c, from); };
    hub.contactBookScreen = [](AppContainer &c, QWidget *from) -> QWidget * {
        ContactBookHost host;
        // The widget may be destroyed while the host's callbacks still exist; the QPointer then
        // reads null and the snack is dropped.
        QPointer<QWidget> where(from);
        host.snack = [where](const QString &text, int ms) {
            if (where)
                if (OverlayHost *overlay = OverlayHost::of(where))
                    overlay->showSnackBar(text, SnackBar::Kind::Info, ms);
        };
        host.errorSnack = [where](const QString &text, int ms) {
            if (where)
                if (OverlayHost *overlay = OverlayHost::of(where))
                    overlay->showSnackBar(text, SnackBar::Kind::Error, ms);
        };
        // "Abrir privado" returns to the settings.
        auto page = std::make_shared<QPointer<QWidget>>();
        host.close = [page] {
            if (*page)
                leaveSettingsPage(*page);
        };
        auto *screen = new ContactBookScreen(c, host);
        *page = screen;
        return screen;
    };

    // After each login: the own record (the chat screen's loadOwnProfile), the
    // re-upload of a stored avatar of this nick and the gender of the form.
    OptionalTextNotifier &session = sessionNickProvider(container);
    // A cleared session nick becomes an empty string and stops here, so logging out loads nothing.
    // Operator status is read at the moment of the change.
    QObject::connect(&session, &NotifierBase::changed, &session, [&container, &session] {
        const QString nick = session.state().value_or(QString());
        if (nick.isEmpty())
            return;
        loadOwnProfile(container, nick, ircServiceProvider(container).isIrcOperator());
    });
    LoginSeams &login = loginSeamsProvider(container);
    login.restoreGlobalGifAvatar = [&container](const QString &nick) { ownAvatarFlowsProvider(container).restoreAfterLogin(nick); };
    login.setGender = [&container](const QString &symbol) { ProfileSettings::setGender(container, symbol); };

    // The composer's "Formato IRC" and the aura overlay.
    composerSeamsProvider(container).openNickStyleDialog = [](ScreenHost &screen, const QString &) { showFormatIrcSheet(screen); };
    watchOwnAura(container);

    // The profile sync runs for the application's life, from its first session.
    IRCService &irc = ircServiceProvider(container);
    // Parented to the IRC service, which deletes it. As the context object of both connections, it
    // also ends them when it goes.
    auto *sync = new ProfileSyncService(irc, localProfileDatabaseProvider(container), clockProvider(container), &irc);
    // Runs on each connected signal, so a drop and reconnect gives stop() and then start() again
    // on the same object.
    QObject::connect(&irc, &IRCService::connected, sync, [sync] { sync->start(); });
    QObject::connect(&irc, &IRCService::disconnected, sync, [sync] { sync->stop(); });
}

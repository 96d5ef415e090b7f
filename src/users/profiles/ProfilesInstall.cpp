#include "users/profiles/ProfilesInstall.h"

#include "channels/UserListSeams.h"
#include "core/AppContainer.h"
#include "core/StateNotifier.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatScreenState.h"
#include "users/LocalProfile.h"
#include "users/profiles/OwnProfileSheet.h"
#include "users/profiles/UserProfileScreen.h"
#include "users/profiles/WhoisOnScreen.h"

void installProfiles(AppContainer &container)
{
    UserListSeams &users = userListSeamsProvider(container);
    users.requestWhoisAndShow = [](ChatScreen &screen, const QString &nick) { requestWhoisAndShow(screen, nick); };
    users.openUserProfile = [](ChatScreen &screen, const QString &nick) { openUserProfile(screen, nick); };
    users.showOwnProfileSheet = [](ChatScreen &screen, const QString &nick) { showOwnProfileSheet(screen, nick); };

    // The top bar's own button and the main menu's "Mi Perfil".
    chatScreenActionsProvider(container).menu.insert(QStringLiteral("profile"), [](ChatScreen &screen) {
        if (const auto nick = screen.state().sessionNick; nick && !nick->isEmpty())
            showOwnProfileSheet(screen, *nick);
    });

    // The own record follows the session nick (the chat screen's loadOwnProfile).
    OptionalTextNotifier &session = sessionNickProvider(container);
    QObject::connect(&session, &NotifierBase::changed, &session, [&container, &session] {
        const QString nick = session.state().value_or(QString());
        if (!nick.isEmpty())
            loadOwnProfile(container, nick, ircServiceProvider(container).isIrcOperator());
    });
}

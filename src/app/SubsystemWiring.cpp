#include "app/SubsystemWiring.h"

#include "assistant/AssistantInstall.h"
#include "screens/chat/sidebar/SidebarSeams.h"
#include "services/notifications/ConversationNotificationSheet.h"
#include "services/notifications/MutePrivatesTile.h"
#include "services/notifications/NotificationSeams.h"
#include "settings/pages/SettingsSeams.h"
#include "store/FavoriteChannels.h"
#include "settings/pages/SoundNotificationPage.h"

void wireSubsystems(AppContainer &container)
{
    SettingsHubSeams &hub = settingsHubSeamsProvider(container);
    hub.soundNotificationPage = [](AppContainer &c, QWidget *from) { return buildSoundNotificationPage(c, from); };
    AdvancedSettingsActions &advanced = advancedSettingsActionsProvider(container);
    advanced.checkForUpdatesManually = checkForUpdatesManually;

    // The sidebar's tile and row menu are the notifications' own.
    SidebarSeams &sidebar = sidebarSeamsProvider(container);
    sidebar.mutePrivatesTile = buildMutePrivatesTile;
    sidebar.showConversationNotificationDialog = showConversationNotificationDialog;
    // The sheet archives privates in the sidebar's archive.
    ConversationTools &tools = conversationToolsProvider(container);
    ArchivedPrivatesNotifier &archive = archivedPrivatesProvider(container);
    tools.isArchived = [&archive](const QString &nick) { return archive.contains(nick); };
    tools.archivePrivateConversation = [&archive](QWidget *, const QString &nick) { archive.toggle(nick); };
}

#include "app/SubsystemWiring.h"

#include "assistant/AssistantInstall.h"
#include "channels/ChannelWelcomeBanner.h"
#include "composer/ComposerSeams.h"
#include "emoji/EmojiPicker.h"
#include "screens/chat/ChatScreen.h"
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

    // The composer's panels and banner come from the picker and the channel screens.
    ComposerSeams &composer = composerSeamsProvider(container);
    composer.emojiPanel = [](ChatScreen &screen, std::function<void(const QString &)> picked,
                             std::function<void()> closed) -> QWidget * {
        EmojiPicker *picker = createEmojiPicker(screen.container());
        QObject::connect(picker, &EmojiPicker::emojiChosen, picker, [picked](const QString &code) {
            if (picked)
                picked(code);
        });
        QObject::connect(picker, &EmojiPicker::closeRequested, picker, [closed] {
            if (closed)
                closed();
        });
        return picker;
    };
    composer.welcomeBanner = [](ChatScreen &screen, const QString &conversation) -> QWidget * {
        return makeChannelWelcomeBanner(screen.container(), conversation, nullptr);
    };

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

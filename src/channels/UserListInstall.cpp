#include "channels/UserListInstall.h"

#include "channels/ChangeTopicDialog.h"
#include "channels/ChannelScreenHooks.h"
#include "channels/ConversationHeader.h"
#include "channels/UserListPanel.h"
#include "channels/UserListSeams.h"
#include "composer/ComposerSeams.h"
#include "core/AppContainer.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenSlots.h"

UserListSeams &userListSeamsProvider(AppContainer &container)
{
    return container.provide<UserListSeams>("userListSeams", [] { return std::make_unique<UserListSeams>(); });
}

void installUserList(AppContainer &container)
{
    chatScreenSlotsProvider(container).userList = [](ChatScreen &screen) { return buildUserListPanel(screen); };
    composerSeamsProvider(container).conversationHeader = [](ChatScreen &screen, const QString &conversation) {
        return buildConversationHeader(screen, conversation);
    };
    channelScreenHooksProvider(container).showChangeTopicDialog = [](ChatScreen &screen, const QString &channel) {
        showChangeTopicDialog(screen, &screen, channel);
    };
    ChatScreenActions &actions = chatScreenActionsProvider(container);
    actions.shortcuts.insert(QStringLiteral("channelList"), [](ChatScreen &screen) { openChannelBrowserShortcut(screen); });
    actions.shortcuts.insert(QStringLiteral("export"), [](ChatScreen &screen) { exportLogsShortcut(screen); });
}

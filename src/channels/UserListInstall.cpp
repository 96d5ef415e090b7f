#include "channels/UserListInstall.h"

#include "channels/ChangeTopicDialog.h"
#include "screens/chat/ChannelScreenHooks.h"
#include "channels/ConversationHeader.h"
#include "channels/UserListPanel.h"
#include "channels/UserListSeams.h"
#include "composer/ComposerSeams.h"
#include "core/AppContainer.h"
#include "core/StandIn.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/ChatScreenSlots.h"

UserListSeams &userListSeamsProvider(AppContainer &container)
{
    return container.provide<UserListSeams>("userListSeams", [] {
        auto seams = std::make_unique<UserListSeams>();
        // What a screen built alone shows: no DJ, no translated channel, and a toast for the rest.
        seams->djText = standIn<std::optional<QString>()>("UserListSeams.djText", [] { return std::optional<QString>(); });
        seams->translationChannels =
            standIn<QSet<QString>()>("UserListSeams.translationChannels", [] { return QSet<QString>(); });
        auto notYet = [](const char *name) {
            return standIn<void(ScreenHost &, const QString &)>(
                name, [](ScreenHost &screen, const QString &) { screen.state().showTopToastText(kNotAvailableYet); });
        };
        seams->showBanList = notYet("UserListSeams.showBanList");
        seams->showRoomKeyDialog = notYet("UserListSeams.showRoomKeyDialog");
        seams->showOwnProfileSheet = notYet("UserListSeams.showOwnProfileSheet");
        seams->openUserProfile = notYet("UserListSeams.openUserProfile");
        seams->challengeTicTacToe = notYet("UserListSeams.challengeTicTacToe");
        // The WHOIS itself is sent by the caller; alone, no dialog shows its answer.
        seams->requestWhoisAndShow = standIn<void(ScreenHost &, const QString &)>(
            "UserListSeams.requestWhoisAndShow", [](ScreenHost &, const QString &) {});
        return seams;
    });
}

void installUserList(AppContainer &container)
{
    chatScreenSlotsProvider(container).userList = [](ScreenHost &screen) { return buildUserListPanel(screen); };
    composerSeamsProvider(container).conversationHeader = [](ScreenHost &screen, const QString &conversation) {
        return buildConversationHeader(screen, conversation);
    };
    channelScreenHooksProvider(container).showChangeTopicDialog = [](ScreenHost &screen, const QString &channel) {
        showChangeTopicDialog(screen, &screen, channel);
    };
    ChatScreenActions &actions = chatScreenActionsProvider(container);
    actions.shortcuts.insert(QStringLiteral("channelList"), [](ScreenHost &screen) { openChannelBrowserShortcut(screen); });
    actions.shortcuts.insert(QStringLiteral("export"), [](ScreenHost &screen) { exportLogsShortcut(screen); });
}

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

namespace {
void notYetToast(ScreenHost &screen) { screen.state().showTopToastText(kNotAvailableYet); }

// No moderation section; the ban list is not there yet.
class StandInModeration final : public UserListModeration, public StandInMark
{
public:
    StandInModeration() : StandInMark("UserListSeams.moderation") {}
    QWidget *buildModerationSection(ScreenHost &, const QString &, const QString &, QWidget *,
                                    std::function<void()>) override
    {
        // Null means there is no section to place.
        return nullptr;
    }
    void showBanList(ScreenHost &screen, const QString &) override { notYetToast(screen); }
};

// Alone, no dialog shows a WHOIS answer.
class StandInProfiles final : public NickProfileOpeners, public StandInMark
{
public:
    StandInProfiles() : StandInMark("UserListSeams.profiles") {}
    void showOwnProfileSheet(ScreenHost &screen, const QString &) override { notYetToast(screen); }
    void openUserProfile(ScreenHost &screen, const QString &) override { notYetToast(screen); }
    // Silent, unlike its two neighbours: the request is dropped without a toast.
    void requestWhoisAndShow(ScreenHost &, const QString &) override {}
};
} // namespace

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
        seams->moderation = std::make_unique<StandInModeration>();
        seams->showRoomKeyDialog = notYet("UserListSeams.showRoomKeyDialog");
        seams->profiles = std::make_unique<StandInProfiles>();
        seams->challengeTicTacToe = notYet("UserListSeams.challengeTicTacToe");
        return seams;
    });
}

void installUserList(AppContainer &container)
{
    // These functions capture neither the container nor a screen, so one installation can serve
    // screens created later.
    chatScreenSlotsProvider(container).userList = [](ScreenHost &screen) { return buildUserListPanel(screen); };
    composerSeamsProvider(container).conversationHeader = [](ScreenHost &screen, const QString &conversation) {
        return buildConversationHeader(screen, conversation);
    };
    channelScreenHooksProvider(container).showChangeTopicDialog = [](ScreenHost &screen, const QString &channel) {
        showChangeTopicDialog(screen, &screen, channel);
    };
    ChatScreenActions &actions = chatScreenActionsProvider(container);
    // The shortcuts are filed under action names; no key is bound here.
    actions.shortcuts.insert(QStringLiteral("channelList"), [](ScreenHost &screen) { openChannelBrowserShortcut(screen); });
    actions.shortcuts.insert(QStringLiteral("export"), [](ScreenHost &screen) { exportLogsShortcut(screen); });
}

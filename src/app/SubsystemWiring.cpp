#include "app/SubsystemWiring.h"

#include "app/ChatListBackground.h"

#include "assistant/AssistantInstall.h"
#include "assistant/CreditsDialog.h"
#include "assistant/SummaryOnScreen.h"
#include "assistant/UpdateBanner.h"
#include "calls/CallEntryPoints.h"
#include "calls/CallRules.h"
#include "calls/CallsInstall.h"
#include "calls/VideoRoomService.h"
#include "channels/ChannelInsights.h"
#include "screens/chat/ChannelScreenHooks.h"
#include "channels/ChannelScreens.h"
#include "channels/ChannelUsersDialog.h"
#include "channels/ChannelWelcomeBanner.h"
#include "channels/UserListSeams.h"
#include "channels/UserOptionsSheet.h"
#include "composer/ComposerSeams.h"
#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/ui/OverlayHost.h"
#include "emoji/EmojiImage.h"
#include "emoji/EmojiPicker.h"
#include "games/WerewolfMenuAction.h"
#include "irc/IRCService.h"
#include "media/MessageBodyParts.h"
#include "moderation/IrcOpLogin.h"
#include "moderation/ModerationInstall.h"
#include "moderation/ModerationWidgets.h"
#include "moderation/OperatorPanel.h"
#include "moderation/OperatorResults.h"
#include "moderation/StaffAuditLog.h"
#include "moderation/StaffCheckCache.h"
#include "radio/ProfileRadio.h"
#include "radio/RadioStatus.h"
#include "radio/SongRequest.h"
#include "rendering/MessageContent.h"
#include "rendering/RichTextDocument.h"
#include "screens/chat/ChatCommandHooks.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/MessageActionController.h"
#include "screens/chat/messagelist/MessageListSeams.h"
#include "screens/chat/sidebar/SidebarSeams.h"
#include "screens/login/ConnectionDebugWindow.h"
#include "screens/login/LoginChat.h"
#include "screens/login/LoginProviders.h"
#include "services/SoundService.h"
#include "services/notifications/ConversationNotificationSheet.h"
#include "services/notifications/MutePrivatesTile.h"
#include "services/notifications/NotificationSeams.h"
#include "services/Traductor.h"
#include "settings/ChatStyleSheet.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/SmallPreferences.h"
#include "settings/ThemeToolkit.h"
#include "screens/chat/messagelist/SmallViews.h"
#include "settings/pages/SettingsSeams.h"
#include "services/notifications/SoundNotificationPage.h"
#include "store/FavoriteChannels.h"
#include "users/LocalProfile.h"
#include "users/profiles/NickAura.h"
#include "users/profiles/OwnProfileSheet.h"
#include "users/profiles/WhoisOnScreen.h"

#include <QPointer>

void wireSubsystems(AppContainer &container)
{
    // Animated emoji everywhere follow the reduced-motion setting.
    ReduceMotionNotifier &motion = reduceMotionProvider(container);
    EmojiImage::setReduceMotion(motion.state());
    QObject::connect(&motion, &NotifierBase::changed, &motion, [&motion] { EmojiImage::setReduceMotion(motion.state()); });
    SettingsHubSeams &hub = settingsHubSeamsProvider(container);
    hub.soundNotificationPage = [](AppContainer &c, QWidget *from) { return buildSoundNotificationPage(c, from); };
    AdvancedSettingsActions &advanced = advancedSettingsActionsProvider(container);
    advanced.checkForUpdatesManually = checkForUpdatesManually;
    advanced.openConnectionDebugWindow = openConnectionDebugWindow;

    // The login's jingle and credits.
    LoginSeams &login = loginSeamsProvider(container);
    login.playConnectionSound = [&container] { playConnectionJingleIfAllowed(container); };
    login.openCredits = [&container](QWidget *parent) {
        showCreditsDialog(container, parent, CreditsDialog::Copy::LoginScreen);
    };

    // The composer's panels and banner come from the picker and the channel screens.
    ComposerSeams &composer = composerSeamsProvider(container);
    composer.emojiPanel = [](ScreenHost &screen, std::function<void(const QString &)> picked,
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
    composer.columnBanner = [](ScreenHost &screen) { return buildUpdateBanner(screen.container(), nullptr); };
    composer.welcomeBanner = [](ScreenHost &screen, const QString &conversation) -> QWidget * {
        return makeChannelWelcomeBanner(screen.container(), conversation, nullptr);
    };
    // The "+" menu's "Estilo de chat" edits the message display settings.
    composer.showChatStyleDialog = [](ScreenHost &screen, const QString &) {
        AppContainer &c = screen.container();
        showChatStyleDialog(&screen, messageDisplayProvider(c), toolkitThemeProvider(c).reduceMotion());
    };
    // "Compartir app": the QR code of the web client.
    hub.showShareAppDialog = [](AppContainer &c, QWidget *from) {
        auto *dialog = new ShareQrDialog(configProvider(c).webChatUrl, from ? from->window() : nullptr);
        dialog->setObjectName(QStringLiteral("shareQrDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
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
    // "Ver insights del canal": the sheet closes itself once the row ran.
    tools.openChannelInsights = [&container](QWidget *where, const QString &channel) {
        openChannelInsights(container, where, channel);
    };

    // The slash commands' staff checks and audit log are the moderation's;
    // "/names" opens the channel's user dialog.
    ChatCommandHooks &commands = chatCommandHooksProvider(container);
    commands.isStaffNick = [&container](const QString &nick) { return moderation::isStaffNick(container, nick); };
    commands.appendStaffAudit = [&container](const QString &action, const QString &target,
                                             const std::optional<QString> &detail) {
        staffAuditLogInstance(container).append(action, target, detail);
    };
    commands.showIrcOpDeniedSnack = [](ScreenHost &screen) { moderation::showIrcOpDeniedSnack(&screen); };
    commands.showChannelUsersDialog = [](ScreenHost &screen, const QString &channel) {
        showChannelUsersDialog(screen, channel);
    };

    installChatListBackground(container);

    // A message link nothing takes says so in the window, as the other web pages do.
    setMessageLinkOpener([](const QUrl &url) { return openWebPage(url); });

    // A tap on a row's nick or avatar opens that nick's options sheet.
    messageListSeamsExtensions(container).append([](MessageListSeams &seams, ScreenHost &screen, MessageListView &) {
        QPointer<ScreenHost> guard(&screen);
        seams.showUserOptionsSheet = [guard](const QString &nick) {
            if (guard)
                showUserOptionsSheet(*guard, guard, nick);
        };
    });

    // Operator tools: the results of /stats and the like, and the own
    // profile sheet's staff rows.
    commands.showIrcOpResultsWhenReady = [&container](ScreenHost &screen, const QString &title) {
        moderation::showIrcOpResultsWhenReady(container, &screen, title);
    };
    OwnProfileSeams &own = ownProfileSeamsProvider(container);
    own.openOperatorPanel = [&container](ScreenHost &screen) { moderation::openOperatorPanel(container, &screen); };
    own.openIrcOpLoginFromProfile = [&container](ScreenHost &screen) {
        moderation::openIrcOpLoginFromProfile(container, &screen, ircServiceProvider(container).currentNick());
    };
    own.openIrcOpMenuFromProfile = [&container](ScreenHost &screen) {
        moderation::openIrcOpMenuFromProfile(container, &screen);
    };
    // The own sheet's werewolf row opens the games' command menu; the profile
    // screen carries the radio's song-request card and own radio block.
    own.openWerewolfMenu = [&container](ScreenHost &screen) { openWerewolfCommandMenu(container, screen); };
    own.profileRadioCard = [&container](ScreenHost &screen, QWidget *parent) -> QWidget * {
        QPointer<ScreenHost> where(&screen);
        return new SongRequestCard([&container, where] {
            if (where)
                showSongRequestDialog(container, where, QStringLiteral("#OndinaRadio"));
        }, parent);
    };
    own.profileRadioSection = [&container](ScreenHost &, QWidget *parent, std::function<void()> closeProfile) -> QWidget * {
        auto *section = new ProfileRadioSection(container, sessionNickProvider(container).state().value_or(QString()), parent);
        QObject::connect(section, &ProfileRadioSection::shared, section, [closeProfile] {
            if (closeProfile)
                closeProfile();
        });
        return section;
    };
    // The emoji picker's aura tab is the own nick's aura picker.
    nickAuraPickerFactoryProvider(container) = ownNickAuraPickerFactory(container);
    // The top bar shows the own avatar (gold for a robot), which opens the own sheet.
    chatScreenSlotsProvider(container).ownProfileButton = [](ScreenHost &screen) -> QWidget * {
        return new OwnProfileButton(screen);
    };
    // "/whois" shows its answer in the profiles' dialog.
    commands.requestWhoisAndShow = [](ScreenHost &screen, const QString &nick) { requestWhoisAndShow(screen, nick); };

    // Calls read the own local profile (ban, accepted rules); a call card in
    // the message list opens the call room.
    CallProfileSeams &callProfile = callProfileSeamsProvider(container);
    callProfile.ownProfile = [&container]() -> std::optional<CallProfile> {
        const std::optional<LocalUserProfile> &p = ownProfileProvider(container).state();
        if (!p)
            return std::nullopt;
        return CallProfile{p->nick, p->role == LocalProfileRole::banned, p->callRulesAccepted};
    };
    callProfile.acceptCallRules = [&container] { acceptCallRules(container); };
    messageListSeamsExtensions(container).append([&container](MessageListSeams &seams, ScreenHost &, MessageListView &) {
        seams.openConferenceLink = [&container](const QString &link) {
            ConferenceLinkContext context;
            context.videoHost = configProvider(container).videoHost;
            context.ownNick = ircServiceProvider(container).currentNick();
            context.openCallRoomScreen = callRoomOpener(container);
            // A private call's link carries its media key in the fragment: keep it for that room.
            const QString room = parseVideoRoomLink(link, context.videoHost);
            if (const QByteArray key = CallRules::frameKeyOfLink(link); !room.isEmpty() && !key.isEmpty())
                videoRoomServiceProvider(container).learnRoomKey(room, key);
            openConferenceLink(link, context);
        };
    });

    // The header's channel menu: the ban list; the radio's DJ and the
    // translated channels mark the user list and the header.
    UserListSeams &users = userListSeamsProvider(container);
    users.showBanList = [](ScreenHost &screen, const QString &channel) {
        moderation::openBanList(screen.container(), &screen, channel);
    };
    NowPlayingNotifier &nowPlaying = nowPlayingProvider(container);
    TranslationChannelsNotifier &translated = translationChannelsProvider(container);
    users.djText = [&nowPlaying] { return nowPlaying.state(); };
    users.translationChannels = [&translated] { return translated.state(); };
    users.inputNotifiers = {&nowPlaying, &translated};

    // The options sheet ends with the moderation section; its "Cambiar Topic"
    // is the user list's dialog.
    userListSeamsProvider(container).buildModerationSection =
        [](ScreenHost &screen, const QString &nick, const QString &, QWidget *parent, std::function<void()> closeSheet) {
            return moderation::buildModerationSection(screen.container(), nick, parent, std::move(closeSheet));
        };
    moderation::moderationSeamsProvider(container).showChangeTopicDialog = [&container](QWidget *where,
                                                                                       const QString &channel) {
        for (QWidget *w = where; w; w = w->parentWidget())
            if (auto *screen = qobject_cast<ChatScreen *>(w)) {
                if (auto &hook = channelScreenHooksProvider(container).showChangeTopicDialog)
                    hook(*screen, channel);
                return;
            }
    };
}

namespace {

class AppChatScreenServices final : public LoginChatScreenServices
{
public:
    void showChannelBrowser(ScreenHost &screen) override { m_channels.showChannelBrowser(screen); }
    void openMessageSearch(ScreenHost &screen, const QList<ChatMessage> &messages, const QString &,
                           std::function<void(const ChatMessage &)> chosen, std::function<void()> closed) override
    {
        openMessageSearchDialog(screen.container(), &screen, messages, std::move(chosen), std::move(closed));
    }
    void openChannelSettings(ScreenHost &screen, const QString &channel) override
    {
        m_channels.openChannelSettings(screen, channel);
    }
    void openNewMultiroom(ScreenHost &screen) override { m_channels.openNewMultiroom(screen); }
    void onIrcOpLoginSucceeded(ScreenHost &screen) override
    {
        QPointer<ScreenHost> guard(&screen);
        moderation::onIrcOpLoginSucceeded(&screen, [guard] {
            if (guard)
                guard->state().prepareMessages();
        });
    }
    void screenStarted(ScreenHost &screen) override
    {
        LoginChatScreenServices::screenStarted(screen);
        m_channels.screenStarted(screen);
        // After a reconnection the screen summarizes what was missed.
        SummaryOnScreen::of(screen);
    }
    void screenStopped(ScreenHost &screen) override
    {
        m_channels.screenStopped(screen);
        LoginChatScreenServices::screenStopped(screen);
    }

private:
    ChannelScreenServices m_channels;
};

} // namespace

void installChatScreenServices(AppContainer &container)
{
    if (!container.has("chatScreenServices"))
        container.set<ChatScreenServices>("chatScreenServices", std::make_unique<AppChatScreenServices>());
}

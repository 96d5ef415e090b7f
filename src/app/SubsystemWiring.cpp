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

namespace {

// The own sheet's staff rows are the moderation's tools.
class ModerationStaffTools final : public ProfileStaffTools
{
public:
    explicit ModerationStaffTools(AppContainer &container) : m_container(container) {}
    void openOperatorPanel(ScreenHost &screen) override { moderation::openOperatorPanel(m_container, &screen); }
    void openIrcOpLoginFromProfile(ScreenHost &screen) override
    {
        moderation::openIrcOpLoginFromProfile(m_container, &screen, ircServiceProvider(m_container).currentNick());
    }
    void openIrcOpMenuFromProfile(ScreenHost &screen) override { moderation::openIrcOpMenuFromProfile(m_container, &screen); }

private:
    AppContainer &m_container;
};

// The profile screen's song-request card and own radio block.
class RadioProfileCards final : public ProfileRadioCards
{
public:
    explicit RadioProfileCards(AppContainer &container) : m_container(container) {}
    QWidget *profileRadioCard(ScreenHost &screen, QWidget *parent) override
    {
        QPointer<ScreenHost> where(&screen);
        return new SongRequestCard([c = &m_container, where] {
            if (where)
                showSongRequestDialog(*c, where, QStringLiteral("#OndinaRadio"));
        }, parent);
    }
    QWidget *profileRadioSection(ScreenHost &, QWidget *parent, std::function<void()> closeProfile) override
    {
        auto *section = new ProfileRadioSection(m_container, sessionNickProvider(m_container).state().value_or(QString()), parent);
        QObject::connect(section, &ProfileRadioSection::shared, section, [closeProfile] {
            if (closeProfile)
                closeProfile();
        });
        return section;
    }

private:
    AppContainer &m_container;
};

// The slash commands' staff checks, audit log and the results of /stats
// and the like.
class ModerationCommandTools final : public CommandStaffTools
{
public:
    explicit ModerationCommandTools(AppContainer &container) : m_container(container) {}
    bool isStaffNick(const QString &nick) const override { return moderation::isStaffNick(m_container, nick); }
    void appendStaffAudit(const QString &action, const QString &target, const std::optional<QString> &detail) override
    {
        staffAuditLogInstance(m_container).append(action, target, detail);
    }
    void showIrcOpDeniedSnack(ScreenHost &screen) override { moderation::showIrcOpDeniedSnack(&screen); }
    void showIrcOpResultsWhenReady(ScreenHost &screen, const QString &title) override
    {
        moderation::showIrcOpResultsWhenReady(m_container, &screen, title);
    }

private:
    AppContainer &m_container;
};

// The header's channel menu opens the ban list; the options sheet ends with
// the moderation section.
class ModerationUserListTools final : public UserListModeration
{
public:
    QWidget *buildModerationSection(ScreenHost &screen, const QString &nick, const QString &, QWidget *parent,
                                    std::function<void()> closeSheet) override
    {
        return moderation::buildModerationSection(screen.container(), nick, parent, std::move(closeSheet));
    }
    void showBanList(ScreenHost &screen, const QString &channel) override
    {
        moderation::openBanList(screen.container(), &screen, channel);
    }
};

} // namespace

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

    // The slash commands' staff checks, audit log and operator answers are the
    // moderation's; "/names" opens the channel's user dialog.
    ChatCommandHooks &commands = chatCommandHooksProvider(container);
    commands.staff = std::make_unique<ModerationCommandTools>(container);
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

    // The own profile sheet's staff rows are the operator tools too.
    OwnProfileSeams &own = ownProfileSeamsProvider(container);
    own.staffTools = std::make_unique<ModerationStaffTools>(container);
    // The own sheet's werewolf row opens the games' command menu; the profile
    // screen carries the radio's song-request card and own radio block.
    own.openWerewolfMenu = [&container](ScreenHost &screen) { openWerewolfCommandMenu(container, screen); };
    own.radioCards = std::make_unique<RadioProfileCards>(container);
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
    users.moderation = std::make_unique<ModerationUserListTools>();
    NowPlayingNotifier &nowPlaying = nowPlayingProvider(container);
    TranslationChannelsNotifier &translated = translationChannelsProvider(container);
    users.djText = [&nowPlaying] { return nowPlaying.state(); };
    users.translationChannels = [&translated] { return translated.state(); };
    users.inputNotifiers = {&nowPlaying, &translated};

    // The moderation section's "Cambiar Topic" is the user list's dialog.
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

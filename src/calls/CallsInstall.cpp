/*
 * Connects the call services to the chat screen, the composer's menu, the user list and room
 * invitations. installCalls registers handlers with the container; the per-screen objects come
 * later, when callEntryPointsFor first meets a screen and gives it a host adapter and its entry
 * points as children. The same step records that screen as the live one, which the invitation
 * handler and callRoomOpener look up at the moment they need it. Call rooms reached this way open
 * through openRoom, pushed on a navigator or in a window of their own. Screens are held through
 * QPointer, since services and pending coroutines can outlive them.
 */
#include "calls/CallsInstall.h"

#include "calls/CallRoomScreen.h"
#include "calls/CallRules.h"
#include "calls/CallRulesScreen.h"
#include "calls/MediaClientFactory.h"
#include "calls/MediaDevices.h"
#include "calls/VideoRoomService.h"
#include "calls/VoiceChannelsPanel.h"
#include "calls/VoiceChannelsService.h"
#include "channels/UserListPanel.h"
#include "channels/UserListSeams.h"
#include "composer/ComposerSeams.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/NextSignal.h"
#include "core/ui/Navigator.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "rendering/MessageContent.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "services/notifications/NotificationSeams.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>


namespace {

// The chat screen seen through what the entry points need.
class ChatScreenCallHost final : public CallHost
{
public:
    ChatScreenCallHost(ScreenHost &screen, QObject *parent) : CallHost(parent), m_screen(&screen), m_container(screen.container())
    {
        IRCService &irc = ircServiceProvider(m_container);
        // Every WHO answer is forwarded, whichever channel it belongs to and whoever asked, so a
        // receiver of whoResults must match the rows to its own request.
        irc.addListener(&IRCService::whoReceived, this, [this](const WhoRowList &rows) { Q_EMIT whoResults(rows); });
    }

    std::optional<QString> currentConversation() const override
    {
        return m_screen ? m_screen->state().currentConversation() : std::nullopt;
    }
    QString loginNick() const override
    {
        // The session's nick wins over the connection's current one, which also answers once the
        // screen is gone.
        if (m_screen && m_screen->state().sessionNick())
            return *m_screen->state().sessionNick();
        return ircServiceProvider(m_container).currentNick();
    }
    std::optional<CallProfile> ownProfile() const override { return callProfileSeamsProvider(m_container).ownProfile(); }
    void acceptCallRules() override { callProfileSeamsProvider(m_container).acceptCallRules(); }
    bool isMounted() const override { return m_screen && m_screen->state().isMounted(); }
    bool isIrcOperator() const override { return ircServiceProvider(m_container).isIrcOperator(); }

    // The return value is the rank and inChannel the membership. An absent nick and a member
    // without a rank both give nullopt, so a caller must read inChannel to tell them apart. It is
    // written on every path and must not be null.
    std::optional<QString> channelPrefix(const QString &channel, const QString &nick, bool *inChannel) const override
    {
        *inChannel = false;
        const IrcChannel *record = find(channel);
        if (!record)
            return std::nullopt;
        for (const QString &user : record->users)
            if (user.compare(nick, Qt::CaseInsensitive) == 0) {
                *inChannel = true;
                const std::optional<QString> prefix = record->prefixOf(user);
                if (!prefix || prefix->isEmpty())
                    return std::nullopt;
                // Only the first character is reported: a stored prefix of "@+" comes back as "@".
                return prefix->left(1);
            }
        return std::nullopt;
    }
    void storeChannelPrefix(const QString &channel, const QString &nick, const QString &prefix) override
    {
        ircServiceProvider(m_container).channelRegistry().storeUserPrefix(channel, nick, prefix);
    }
    void sendWho(const QString &channel) override { ircServiceProvider(m_container).sendWho(channel); }
    void sendMessage(const QString &channel, const QString &text) override
    {
        ircServiceProvider(m_container).sendMessage(channel, text);
    }
    void sendPrivateMessage(const QString &nick, const QString &text) override
    {
        ircServiceProvider(m_container).sendPrivateMessage(nick, text);
    }

    // Resolves to the chosen devices only if the rules were accepted. A missing screen, a refused
    // dialog and one destroyed while open all give nullopt.
    QCoro::Task<std::optional<DeviceChoice>> showCallRules(bool voiceOnly) override
    {
        if (!m_screen)
            co_return std::nullopt;
        // The dialog belongs to the screen's window, which may be destroyed during the wait. The
        // pointer then turns null, and the code after the wait reads nothing but this local, so it
        // does not need the host or the screen to exist any more.
        QPointer<CallRulesScreen> dialog = new CallRulesScreen(mediaDevicesProvider(m_container), voiceOnly, m_screen->window());
        // Unlike exec(), open() returns at once; the coroutine does the waiting while the event
        // loop keeps running.
        dialog->open();
        auto finished = nextSignal(dialog.data(), &QDialog::finished);
        co_await finished;
        if (!dialog)
            co_return std::nullopt;
        // Deletion is deferred to the event loop, so accepted() and choice() below still read a
        // live dialog.
        dialog->deleteLater();
        if (!dialog->accepted())
            co_return std::nullopt;
        co_return dialog->choice();
    }
    void showProgress(const QString &text) override
    {
        // m_progress tracks a single dialog, so the previous one is released before the new one
        // takes its place.
        closeProgress();
        if (!m_screen)
            return;
        auto *dialog = new QDialog(m_screen->window(), Qt::Dialog | Qt::FramelessWindowHint);
        dialog->setObjectName(QStringLiteral("callProgressDialog"));
        dialog->setModal(true);
        auto *layout = new QVBoxLayout(dialog);
        auto *spinner = new QLabel(QStringLiteral("⏳"), dialog);
        spinner->setAlignment(Qt::AlignCenter);
        layout->addWidget(spinner);
        layout->addWidget(new QLabel(text, dialog));
        // The user cannot dismiss it; the entry point closes it.
        dialog->installEventFilter(this);
        m_progress = dialog;
        dialog->open();
    }
    void closeProgress() override
    {
        // Until the event loop deletes the dialog, m_progress stays set and a second call merely
        // repeats these steps; afterwards it is null and nothing happens.
        if (m_progress) {
            m_progress->removeEventFilter(this);
            // The object outlives this line, because deleteLater() only queues the deletion, so it
            // can still be hidden at once.
            m_progress->deleteLater();
            m_progress->hide();
        }
    }
    void showCallErrorSnack(const QString &text) override
    {
        if (!m_screen)
            return;
        // Without an overlay host for the screen the message is dropped.
        if (OverlayHost *host = OverlayHost::of(m_screen))
            host->showSnackBar(text, SnackBar::Kind::Error, 4000, QColor(0xC6, 0x28, 0x28));
    }
    void openCallRoomScreen(const QString &room, const QString &identity, CallRoomFlags flags) override
    {
        openRoom(m_container, m_screen, room, identity, flags);
    }
    void showVoiceMessageDialog() override
    {
        if (m_screen)
            composerSeamsProvider(m_container).media->showVoiceMessageDialog(*m_screen,
                                                                     currentConversation().value_or(QString()));
    }

    // Static, so that the invitation handler and callRoomOpener can open a room without a host
    // object. A null widget is allowed and leads to a separate window.
    static void openRoom(AppContainer &container, QWidget *over, const QString &room, const QString &identity,
                         CallRoomFlags flags)
    {
        auto *page = new CallRoomScreen(videoRoomServiceProvider(container), callRoomHooksProvider(container), room,
                                        identity, flags);
        if (Navigator *navigator = over ? Navigator::of(over) : nullptr) {
            navigator->push(page);
            return;
        }
        // No navigator manages the page here, so it has to end itself: closeRequested closes the
        // window and closing deletes it.
        page->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(page, &CallRoomScreen::closeRequested, page, &QWidget::close);
        page->resize(900, 700);
        page->show();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Swallows close requests and key presses aimed at the progress dialog; Escape, for one,
        // would otherwise reject it. A close event is let through once the dialog is already
        // hidden.
        if (watched == m_progress && (event->type() == QEvent::Close || event->type() == QEvent::KeyPress)) {
            if (event->type() == QEvent::Close && m_progress && m_progress->isHidden())
                return false;
            event->ignore();
            return true;
        }
        return CallHost::eventFilter(watched, event);
    }

private:
    const IrcChannel *find(const QString &channel) const
    {
        const IRCService &irc = ircServiceProvider(m_container);
        // Channel names are compared without regard to case, so "#Chat" finds a record kept under
        // "#chat". The scan is linear, and channelPrefix uses the returned pointer at once without
        // storing it.
        for (auto it = irc.channels().cbegin(); it != irc.channels().cend(); ++it)
            if (it.key().compare(channel, Qt::CaseInsensitive) == 0)
                return &it.value();
        return irc.channel(channel.toLower());
    }

    QPointer<ScreenHost> m_screen;
    AppContainer &m_container;
    // Turns null by itself when the dialog is deleted, including when the window that owns it goes
    // first.
    QPointer<QDialog> m_progress;
};

// The live chat screen, for handlers reached from outside it.
struct LiveChatScreen {
    // Set by callEntryPointsFor and null again once that screen is destroyed. joinRoom then does
    // nothing, while callRoomOpener opens a separate window.
    QPointer<ScreenHost> screen;
};
LiveChatScreen &liveChatScreenProvider(AppContainer &container)
{
    return container.provide<LiveChatScreen>("callsLiveChatScreen", [] { return std::make_unique<LiveChatScreen>(); });
}

class ScreenCallInvitationHandler final : public CallInvitationHandler
{
public:
    explicit ScreenCallInvitationHandler(AppContainer &container) : m_container(container) {}
    QString parseVideoRoomLink(const QString &link) const override
    {
        // The leading colons pick the free function; the member of the same name hides it in this
        // scope.
        const QString room = ::parseVideoRoomLink(link, configProvider(m_container).videoHost);
        // Parsing has a side effect: the frame key carried by the link is handed to the room
        // service here, because joinRoom later receives only the room's name.
        if (!room.isEmpty())
            videoRoomServiceProvider(m_container).learnRoomKey(room, CallRules::frameKeyOfLink(link));
        return room;
    }
    void joinRoom(const QString &room, bool voiceRoom, bool microphoneOn) override
    {
        // The join is dropped silently when there is no live screen, no room name, no own profile
        // or an unmounted screen.
        ScreenHost *screen = liveChatScreenProvider(m_container).screen;
        if (!screen || room.isEmpty())
            return;
        const std::optional<CallProfile> profile = callProfileSeamsProvider(m_container).ownProfile();
        if (!profile || !screen->state().isMounted())
            return;
        // The last flag is the inverse of microphoneOn: a join with the microphone on passes
        // false. The identity is the profile's nick, not the screen's session nick.
        ChatScreenCallHost::openRoom(m_container, screen, room, profile->nick,
                                     CallRoomFlags{false, false, voiceRoom, !microphoneOn});
    }

private:
    AppContainer &m_container;
};

// The composer's call menu is the screen's call entry points'.
class ScreenCallMenu final : public ComposerCallMenu
{
public:
    QList<QPair<QString, QString>> buildCallMenuItems(const QString &conversation) const override
    {
        return CallEntryPoints::buildCallMenuItems(conversation);
    }
    void onCallMenuChoice(ScreenHost &screen, const QString &, const QString &choice) override
    {
        // The conversation argument is ignored; the choice goes to the entry points of the given
        // screen, which are created if it has none yet.
        callEntryPointsFor(screen).onCallMenuChoice(choice);
    }
};

// The video rooms' participants mark the user list.
class VideoRoomRoster final : public ConferenceRoster
{
public:
    explicit VideoRoomRoster(VideoRoomService &rooms) : m_rooms(rooms) {}
    QList<ConferenceParticipant> conferenceParticipants() const override
    {
        // Built anew from the service on each call, so a repaint is enough to show the current
        // participants.
        QList<ConferenceParticipant> out;
        for (const VideoParticipant &p : m_rooms.participants())
            out << ConferenceParticipant{p.identity, p.room};
        return out;
    }

private:
    VideoRoomService &m_rooms;
};

void markConferenceParticipants(UserListSeams &users, VideoRoomService &rooms)
{
    // The assignment destroys the previous roster, so no pointer to it may be kept across this
    // call. It runs at install and again from followConferenceMarks.
    users.conference = std::make_unique<VideoRoomRoster>(rooms);
}

} // namespace

CallProfileSeams &callProfileSeamsProvider(AppContainer &container)
{
    return container.provide<CallProfileSeams>("callProfileSeams", [&container] {
        auto seams = std::make_unique<CallProfileSeams>();
        // Both functions share this flag: after acceptCallRules the next ownProfile reports the
        // rules as accepted. It lives in memory only and starts as false.
        auto accepted = std::make_shared<bool>(false);
        AppContainer *c = &container;
        seams->ownProfile = [c, accepted]() -> std::optional<CallProfile> {
            const QString nick = ircServiceProvider(*c).currentNick();
            // Without a nick there is no profile, which makes joinRoom give up.
            if (nick.isEmpty())
                return std::nullopt;
            return CallProfile{nick, false, *accepted};
        };
        seams->acceptCallRules = [accepted] { *accepted = true; };
        return seams;
    });
}

CallRoomHooks &callRoomHooksProvider(AppContainer &container)
{
    return container.provide<CallRoomHooks>("callRoomHooks", [] { return std::make_unique<CallRoomHooks>(); });
}

CallEntryPoints &callEntryPointsFor(ScreenHost &screen)
{
    // Only direct children are searched, under the name given to the new object below. Without
    // that name each call would add another host, and with it another WHO listener.
    if (auto *existing = screen.findChild<CallEntryPoints *>(QStringLiteral("callEntryPoints"), Qt::FindDirectChildrenOnly))
        return *existing;
    AppContainer &c = screen.container();
    // Reached only when entry points are created, so the live screen is the latest one to have
    // received them.
    liveChatScreenProvider(c).screen = &screen;
    auto *host = new ChatScreenCallHost(screen, &screen);
    const Config &config = configProvider(c);
    auto *entry = new CallEntryPoints(*host, videoRoomServiceProvider(c), voiceChannelsServiceProvider(c),
                                      callRoomHooksProvider(c), clockProvider(c), config.webChatUrl, config.videoHost, &screen);
    entry->setObjectName(QStringLiteral("callEntryPoints"));
    return *entry;
}

std::function<void(const QString &, const QString &)> callRoomOpener(AppContainer &container)
{
    AppContainer *c = &container;
    return [c](const QString &room, const QString &identity) {
        // The live screen is looked up when the function runs, not when it is made, so an opener
        // obtained before any chat screen exists still finds a later one.
        ChatScreenCallHost::openRoom(*c, liveChatScreenProvider(*c).screen, room, identity, CallRoomFlags{});
    };
}

void installCalls(AppContainer &container)
{
    AppContainer *c = &container;
    container.set<CallInvitationHandler>("callInvitationHandler", std::make_unique<ScreenCallInvitationHandler>(container));

    VideoRoomService &rooms = videoRoomServiceProvider(container);
    // Shared by the filter's copies, so one fallback object serves all connects and keeps its
    // state between them.
    auto fallback = std::make_shared<DeviceFallback>();
    rooms.setDeviceFilter([c, fallback](DeviceChoice choice) {
        return fallback->presentOnceReady(mediaDevicesProvider(*c), std::move(choice));
    });
    callListenerProvider(container);

    composerSeamsProvider(container).callMenu = std::make_unique<ScreenCallMenu>();

    chatScreenSlotsProvider(container).voiceRooms = [](ScreenHost &screen) -> QWidget * {
        AppContainer &ac = screen.container();
        VoiceChannelsService &voice = voiceChannelsServiceProvider(ac);
        CallEntryPoints &entry = callEntryPointsFor(screen);
        QPointer<ScreenHost> guard(&screen);
        // An empty session nick counts as missing. With "" in the session and "ana" on the
        // connection the panel gets "ana"; with both empty it gets nullopt.
        std::optional<QString> nick = screen.state().sessionNick();
        if (!nick || nick->isEmpty()) {
            const QString current = ircServiceProvider(ac).currentNick();
            nick = current.isEmpty() ? std::nullopt : std::optional<QString>(current);
        }
        auto *panel = new VoiceChannelsPanel(
            voice, nick,
            [&entry](const VoiceRoom &room, const QString &role, bool announce) { entry.enterVoiceRoom(room, role, announce); },
            [guard](const QString &text, bool success) {
                if (guard)
                    guard->state().showSnackBar(text, success, 4000);
            });
        // The chat screen's life is the polling's; a room still joined is left.
        voice.startPolling();
        // The slot may build a panel more than once for the same screen. The property keeps the
        // repaint and cleanup connections to one set per screen, while startPolling runs for every
        // panel.
        if (!screen.property("callsPollingBound").toBool()) {
            screen.setProperty("callsPollingBound", true);
            followConferenceMarks(screen, videoRoomServiceProvider(ac));
            VoiceChannelsService *service = &voice;
            // Copied now because the screen's state can no longer be read when destroyed is
            // emitted. It stays the nick of the first panel built.
            const QString login = nick.value_or(QString());
            QObject::connect(&screen, &QObject::destroyed, service, [service, login] {
                // The room is left before polling stops, and only if one is joined.
                if (service->currentRoomId())
                    service->leaveRoom(login);
                service->stopPolling();
            });
        }
        return panel;
    };
    markConferenceParticipants(userListSeamsProvider(container), rooms);
}

void followConferenceMarks(ScreenHost &screen, VideoRoomService &rooms)
{
    VideoRoomService *service = &rooms;
    markConferenceParticipants(userListSeamsProvider(screen.container()), rooms);
    // The marks are painted from the seam: a repaint shows joins and leaves.
    QObject::connect(service, &VideoRoomService::participantsChanged, &screen, [guard = QPointer<ScreenHost>(&screen)] {
        if (!guard)
            return;
        // The panels are searched for on every change, so lists created after this connection are
        // repainted too. The update goes to the viewport because that is the widget a scroll area
        // paints its contents on.
        for (UserListPanel *panel : guard->findChildren<UserListPanel *>())
            panel->view()->viewport()->update();
    });
}

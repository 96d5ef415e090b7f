/*
 * Runs the chat screen's logic between the IRC session, the app-wide notifiers and the widgets.
 * initState connects the session's and the stores' signals to handlers, which update shared
 * notifiers or the prepared message list and then emit signals for the view. The open conversation
 * lives in a shared notifier, so a switch made anywhere gets the same follow-up from its change
 * listener. Reminders, jumps and expiries run on timers of the container's clock. dispose undoes
 * initState, and m_mounted stops callbacks that still arrive afterwards.
 */
#include "screens/chat/ChatScreenState.h"

#include "assistant/handlers/HelpChannelHandler.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/ui/Navigator.h"
#include "core/ui/OverlayHost.h"
#include "core/Preferences.h"
#include "effects/handlers/InteractionHandler.h"
#include "games/handlers/WerewolfChannelHandler.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatCommandHost.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenSlots.h"
#include "settings/PrivacySettings.h"
#include "settings/SessionSettings.h"
#include "settings/ThemePicker.h"
#include "users/AvatarService.h"
#include "users/UsersServices.h"
#include "store/ConversationNotifiers.h"
#include "store/MessagesNotifier.h"
#include "store/ScheduledMessages.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <QElapsedTimer>

namespace {
const QString kTag = QStringLiteral("ChatScreen");

// The leading "#" alone separates channels from private conversations here; an empty name counts
// as no channel.
bool isChannelName(const QString &name) { return name.startsWith(u'#'); }
} // namespace

ScreenHost &ChatScreenState::screen() const { return m_screen; }

// Only binds references to container objects. Nothing is listened to before initState, which also
// assigns m_irc, so methods that use the session must not be called earlier.
ChatScreenState::ChatScreenState(AppContainer &container, ChatScreen &screen, QObject *parent)
    : QObject(parent), m_container(container), m_screen(screen), m_clock(clockProvider(container)),
      m_services(chatScreenServicesProvider(container)), m_order(conversationOrderProvider(container))
{
}

// Covers an owner that never called dispose itself; after an earlier call this one returns at
// once.
ChatScreenState::~ChatScreenState() { dispose(); }

void ChatScreenState::afterFrame(std::function<void()> fn)
{
    // The next turn of the event loop, after the pending paint; nothing once the screen is gone.
    QPointer<ChatScreenState> self(this);
    // Passing this as context drops the call when the object is destroyed, and m_mounted covers a
    // state that is disposed but not yet deleted. Callers rely on both when they capture a bare
    // this in fn.
    QTimer::singleShot(0, this, [self, fn = std::move(fn)] {
        if (self && self->m_mounted)
            fn();
    });
}

void ChatScreenState::initState()
{
    // dispose does not clear this flag, so a state that has been disposed cannot be started again;
    // a new object is needed.
    if (m_initialized)
        return;
    m_initialized = true;
    m_mounted = true;
    // Steps 1-2 (composer focus, list scroll) belong to the centre column, which reports back here.
    m_irc = &ircServiceProvider(m_container);
    IRCService &irc = *m_irc;
    // Keeps each connection so that dispose can cut it. With this as the receiver alone they would
    // last until destruction, which may come well after dispose.
    auto listen = [this](auto *sender, auto signal, auto slot) {
        m_connections.append(connect(sender, signal, this, slot));
    };
    // 4-5
    listen(&irc, &IRCService::typingReceived, [this](const QString &, const QString &, bool) { count("typing"); });
    listen(&irc, &IRCService::avatarChanged, [this](const QString &nick) {
        count("avatar");
        avatarVersionsProvider(m_container).touch(nick);
    });
    // 7
    OptionalTextNotifier &nick = sessionNickProvider(m_container);
    // Read once by hand, because the signal connected next reports later changes only.
    m_sessionNick = nick.state();
    listen(&nick, &NotifierBase::changed, [this, &nick] {
        m_sessionNick = nick.state();
        Q_EMIT sessionNickChanged();
    });
    m_commandHost = std::make_unique<ChatCommandHost>(*this);
    m_scheduled = std::make_unique<ScheduledMessagesService>(preferencesProvider(m_container), m_clock);
    // The callback holds the session by reference; it ends with the scheduling service, which
    // dispose stops and drops.
    m_scheduled->onSend = [&irc](const QString &channel, const QString &message) {
        sendScheduledMessage(irc, channel, message);
    };
    // 8-11, 13-15: voice rooms, sidebar order, games, notifications, radio, points, schedules.
    m_services.screenStarted(m_screen);
    // 12
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        listen(gui, &QGuiApplication::applicationStateChanged,
               [this](Qt::ApplicationState s) { onAppLifecycle(s == Qt::ApplicationActive); });
    restartInactivityReminder();
    // 16
    irc.setDefaultAwayMessage(defaultAwayMessageProvider(m_container).state().value_or(QString()));
    // 17
    const QString version = QCoreApplication::applicationVersion();
    // Version "1.2" is shown as "v1.2"; without a version the text stays empty and no lone "v"
    // appears.
    m_appVersionText = version.isEmpty() ? QString() : QStringLiteral("v") + version;
    // 18
    listen(&irc, &IRCService::usersChanged, [this](const QString &c) { onUsersChanged(c); });
    listen(&irc, &IRCService::topicChanged, [this](const QString &c) { onTopicChanged(c); });
    listen(&irc, &IRCService::messageReceived, [this](const ChatMessage &m) { onIncomingMessage(m); });
    // 19: a token, dropped in dispose.
    QPointer<ChatScreenState> self(this);
    // This is a plain function held by the services object and not a Qt connection, so cutting
    // m_connections would not remove it. The guarded pointer covers a call that comes after this
    // object has gone.
    m_staffToken = m_services.addStaffListener([self](bool staff) {
        if (self)
            self->onStaffResult(staff);
    });
    // 20-21
    listen(&irc, &IRCService::connected, [this] { onConnected(); });
    // A session that connected before the screen started will not emit connected again for this
    // connection, so its check is armed here.
    if (irc.isConnected())
        armIdentifyCheck();
    // A failed account login is said once per connection, also when it came during the login.
    auto guestNotice = [this] {
        const std::optional<QString> text = m_irc->takeGuestNotice();
        if (!text)
            return;
        showTopToastText(QStringLiteral("⚠️ ") + *text, 6000);
        // Besides the passing toast, the notice is left as a line in the open conversation, or in
        // the session's current channel when none is open. With neither, the toast is all there
        // is.
        const QString where = currentConversationProvider(m_container).state().value_or(m_irc->currentChannel());
        if (!where.isEmpty())
            m_irc->postSystemMessage(where, QStringLiteral("⚠️ ") + *text);
    };
    listen(&irc, &IRCService::accountLoginFailed, [guestNotice](const QString &) { guestNotice(); });
    guestNotice();
    // 22
    listen(&irc, &IRCService::nickChanged, [this](const QString &n) { onOwnNickChanged(n); });
    // A peer's private conversation follows the peer's new nick, open or not.
    listen(&irc, &IRCService::conversationRenamed, [this](const QString &from, const QString &to) {
        openConversationsProvider(m_container).rename(from, to);
        const std::optional<QString> current = currentConversation();
        // The selection follows only when the renamed conversation is the open one. Nicks are
        // compared without case, so an open "ana" follows a rename reported for "Ana".
        if (current && current->compare(from, Qt::CaseInsensitive) == 0)
            setCurrentConversation(to);
    });
    listen(&irc, &IRCService::kicked, [this](const QString &, const QString &) { count("kicked"); });
    listen(&irc, &IRCService::joinRefused, [this](const QString &, const QString &, int) { count("joinRefused"); });
    listen(&irc, &IRCService::inviteReceived, [this](const QString &, const QString &) { count("invite"); });
    listen(&irc, &IRCService::operatorGranted, [this] {
        count("ircOpLogin");
        m_services.onIrcOpLoginSucceeded(m_screen);
    });
    listen(&irc, &IRCService::latencyMeasured, [this](int ms) { onLatency(ms); });
    // 23
    InteractionHandler &interactions = InteractionHandler::of(irc);
    listen(&interactions, &InteractionHandler::effectReceived, [this](const QString &) { count("buzz"); });
    listen(&interactions, &InteractionHandler::interactionNoticeReceived, [this](const QString &) { count("kiss"); });
    listen(&interactions, &InteractionHandler::interactionReceived,
           [this](const QString &, const QString &) { count("interaction"); });
    // 24
    listen(&irc, &IRCService::awayChanged, [this](bool, const std::optional<QString> &) { count("away"); });
    // 25
    listen(&irc, &IRCService::connectionLog, [this](const QString &) {
        static const QString kConnectionLog = QStringLiteral("connectionLog");
        m_handled[kConnectionLog] += 1;   // every line of the session: no name built per line
    });
    listen(&HelpChannelHandler::of(irc), &HelpChannelHandler::helpChannelJoined,
           [this](const QString &) { count("helpChannel"); });
    listen(&WerewolfChannelHandler::of(irc), &WerewolfChannelHandler::werewolfChannelJoined,
           [this](const QString &) { count("werewolfChannel"); });
    listen(&irc, &IRCService::disconnected, [this] { Q_EMIT connectionChanged(); });

    // The values the layout watches.
    OptionalTextNotifier &current = currentConversationProvider(m_container);
    listen(&current, &NotifierBase::changed, [this] {
        const std::optional<QString> now = currentConversation();
        // The shared value can change while the conversation on view does not: going from none to
        // a blank string reads as none both times. Without this test such a change would cancel a
        // running jump.
        if (now == m_lastConversation)
            return;
        m_lastConversation = now;
        // A conversation change ends a jump still trying.
        cancelJump();
        if (now)
            unreadCountsProvider(m_container).clear(*now);
        m_services.onTargetChanged(m_screen, now);
        // Prepared before the signal goes out, so whoever hears conversationChanged already finds
        // the new conversation's rows.
        prepareMessages();
        Q_EMIT conversationChanged();
    });
    // A burst of lines prepares the list once, when the turn ends.
    listen(&messagesNotifierProvider(m_container), &NotifierBase::changed, [this] {
        if (m_prepareScheduled)
            return;
        m_prepareScheduled = true;
        afterFrame([this] {
            // Cleared before the work, so a line that arrives during the preparation can schedule
            // another one.
            m_prepareScheduled = false;
            prepareMessages();
        });
    });
    listen(&connectionStatusProvider(m_container), &NotifierBase::changed, [this] { Q_EMIT connectionChanged(); });
    ChannelStatesNotifier &channels = channelStatesProvider(m_container);
    listen(&channels, &NotifierBase::changed, [this, &channels] {
        conversationOrderProvider(m_container).sync(channels.state().keys());
        Q_EMIT panelsChanged();
    });
    // Channels that existed before the listener was connected get their place in the order here.
    conversationOrderProvider(m_container).sync(irc.channels().keys());
    // 28
    m_conversationAtStart = current.state();
    m_lastConversation = current.state();
    prepareMessages();
}

void ChatScreenState::dispose()
{
    // Also returns when initState never ran: the scheduling service used below would not exist
    // then.
    if (!m_initialized || !m_mounted)
        return;
    // Set before the steps below, because some of them emit signals, and a handler that comes back
    // here must find the screen already closed.
    m_mounted = false;
    // 1
    m_inactivityTimer.reset();
    m_backPressTimer.reset();
    m_nickServiceTimer.reset();
    cancelJump();
    // 2-5: radio, voice rooms, points, schedules.
    m_services.screenStopped(m_screen);
    // 6: every listener added at start.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_services.removeStaffListener(m_staffToken);
    m_staffToken = 0;
    m_scheduled->stop();
    m_scheduled.reset();
    // Its delayed channel refreshes go with it.
    m_commandHost.reset();
}

// ---- shared values -------------------------------------------------------------------------

std::optional<QString> ChatScreenState::currentConversation() const
{
    // A blank name counts as no conversation. Any other name is returned as stored, neither
    // trimmed nor lower-cased, so comparisons have to take care of case themselves.
    const std::optional<QString> c = currentConversationProvider(m_container).state();
    if (!c || c->trimmed().isEmpty())
        return std::nullopt;
    return c;
}

QString ChatScreenState::conversationKey() const { return currentConversation().value_or(QString()).toLower(); }

void ChatScreenState::setCurrentConversation(const std::optional<QString> &target)
{
    currentConversationProvider(m_container).setState(target);
    // Clearing the selection leaves the last conversation as it was, so the name stays available
    // after a close or a logout.
    if (target)
        lastConversationProvider(m_container).setState(target);
}

std::optional<QString> ChatScreenState::firstConversation(const QString &except) const
{
    // Callers have often just removed a conversation, so the order is first synced with the
    // session's own list; the stored one could still offer the conversation that is gone. None is
    // returned when only the excepted key remains.
    ConversationOrder &order = conversationOrderProvider(m_container);
    order.sync(m_irc->channels().keys());
    for (const QString &key : order.ordered())
        if (key != except.toLower())
            return key;
    return std::nullopt;
}

// ---- list and panels -----------------------------------------------------------------------

void ChatScreenState::prepareMessages()
{
    MessagePreparationInput input;
    input.conversation = currentConversation().value_or(QString());
    MessagesNotifier &all = messagesNotifierProvider(m_container);
    // With no conversation open an empty list stands in, and the index is not asked for an empty
    // name.
    const SharedChatMessages records = input.conversation.isEmpty() ? SharedChatMessages() : all.conversation(input.conversation);
    // Only the address is handed over, so records must stay in scope until the call to
    // ::prepareMessages has returned.
    input.conversationRecords = &records;
    input.local = m_localMessages.value(input.conversation.toLower());
    PrivacySettings &privacy = privacySettingsProvider(m_container);
    input.isBlocked = [&privacy](const QString &nick) { return privacy.isBlocked(nick); };
    input.nowMs = m_clock.nowMs();
    SharedChatMessages prepared = ::prepareMessages(input);
    // update may change the counter even when the rows stay the same, so its earlier value is kept
    // for the comparison below.
    const NewMessagesCounter before = m_counter;
    m_counter.update(input.conversation.toLower(), int(prepared.size()));
    scheduleNickServiceRecheck(records);
    // Lines for other conversations leave this list as it was: nothing to lay out
    // or repaint. The face still hears when the app-wide list stops being empty.
    const bool storeEmpty = all.state().isEmpty();
    // The first run passes whatever it holds; otherwise an empty conversation would equal the
    // initial empty list and messagesChanged would never announce it.
    if (m_preparedOnce && sameRows(prepared, m_prepared) && m_counter == before && storeEmpty == m_storeWasEmpty)
        return;
    m_prepared = std::move(prepared);
    m_preparedOnce = true;
    m_storeWasEmpty = storeEmpty;
    Q_EMIT messagesChanged();
}

void ChatScreenState::scheduleNickServiceRecheck(const SharedChatMessages &records)
{
    // A nick-service line leaves the list when it turns three minutes old.
    const std::optional<qint64> at = nextNickServiceExpiry(records, m_clock.nowMs());
    if (!at) {
        m_nickServiceTimer.reset();
        return;
    }
    if (!m_nickServiceTimer) {
        m_nickServiceTimer = m_clock.createTimer();
        m_nickServiceTimer->setSingleShot(true);
        // Preparing the list schedules the next expiry in turn, so this one timer works through
        // the lines one after another.
        connect(m_nickServiceTimer.get(), &ClockTimer::timeout, this, [this] {
            if (m_mounted)
                prepareMessages();
        });
    }
    // Time may have passed since the expiry was worked out, so a negative wait becomes 0. An
    // expiry at 180000 with the clock at 175000 gives a wait of 5000 ms.
    m_nickServiceTimer->start(std::max<qint64>(0, *at - m_clock.nowMs()));
}

void ChatScreenState::onScrollChanged(double offset, double maxExtent)
{
    // The offset grows towards the older lines. Up to 24 still counts as being at the newest line,
    // so a slight movement does not start the counter; coming back to 24 or less clears both the
    // flag and the count.
    if (offset > 24) {
        if (!m_counter.scrolledAway) {
            m_counter.scrolledAway = true;
            Q_EMIT messagesChanged();
        }
    } else if (m_counter.scrolledAway || m_counter.newMessagesBelow > 0) {
        m_counter.scrolledAway = false;
        m_counter.newMessagesBelow = 0;
        Q_EMIT messagesChanged();
    }
    const std::optional<QString> current = currentConversation();
    // Older lines are requested within 200 of the far end: with an extent of 1000, from offset 800
    // on. This runs for each scroll event in that zone, so the request can repeat. Private
    // conversations, and lists too short to scroll, do not ask.
    if (maxExtent > 0 && offset >= maxExtent - 200 && m_mounted && current && isChannelName(*current))
        messagesNotifierProvider(m_container).requestOlderHistory(*current);
}

void ChatScreenState::showPickerPanel(PickerPanel panel)
{
    if (m_pickers.show(panel))
        Q_EMIT composerPanelsChanged();
}

void ChatScreenState::hidePickerPanel(PickerPanel panel)
{
    if (m_pickers.hide(panel))
        Q_EMIT composerPanelsChanged();
}

bool ChatScreenState::togglePickerPanel(PickerPanel panel)
{
    const bool shown = m_pickers.toggle(panel);
    Q_EMIT composerPanelsChanged();
    return shown;
}

void ChatScreenState::toggleFormattingToolbar()
{
    m_pickers.toggleToolbar();
    Q_EMIT composerPanelsChanged();
}

bool ChatScreenState::closePickerPanels()
{
    // The result tells handleBackPress whether the press has been used up by closing a panel.
    if (!m_pickers.hideAll())
        return false;
    Q_EMIT composerPanelsChanged();
    return true;
}

void ChatScreenState::setSeasonLevel(int level)
{
    if (m_seasonLevel == level)
        return;
    m_seasonLevel = level;
    Q_EMIT seasonLevelChanged();
}

void ChatScreenState::watchIdentifyDialog(QDialog *dialog)
{
    if (!dialog)
        return;
    // While this is set, checkIdentifyPrompt stays quiet. finished comes for an accepted dialog as
    // well as a refused one, so the flag falls either way.
    m_identifyDialogOpen = true;
    connect(dialog, &QDialog::finished, this, [this] { m_identifyDialogOpen = false; });
}

void ChatScreenState::keepRestoredMessages(const QString &key, const QList<ChatMessage> &messages)
{
    // prepareMessages looks these lines up by the lower-cased conversation name, so key has to
    // come in that form. An earlier list under the same key is replaced, and the rows change only
    // at the next preparation.
    m_localMessages.insert(key, messages);
}

void ChatScreenState::toggleChannelPanel()
{
    m_sides.toggleChannelPanel();
    Q_EMIT panelsChanged();
}

void ChatScreenState::showChannelListPanel()
{
    m_sides.expandChannelPanel();
    Q_EMIT panelsChanged();
}

void ChatScreenState::showUserListPanel()
{
    m_sides.showUserList();
    Q_EMIT panelsChanged();
}

void ChatScreenState::toggleUserList()
{
    m_sides.toggleUserList();
    Q_EMIT panelsChanged();
}

void ChatScreenState::setUserFilter(const QString &filter)
{
    if (m_sides.setUserFilter(filter))
        Q_EMIT panelsChanged();
}

void ChatScreenState::clearUserFilter() { setUserFilter(QString()); }

void ChatScreenState::dragChannelPanelBy(double dx, double screenWidth)
{
    m_sides.dragChannelPanelBy(dx, screenWidth);
    Q_EMIT panelsChanged();
}

void ChatScreenState::dragUserPanelBy(double dx, double screenWidth)
{
    m_sides.dragUserPanelBy(dx, screenWidth);
    Q_EMIT panelsChanged();
}

double ChatScreenState::channelPanelWidthFor(const QStringList &names, double screenWidth, const QFont &font)
{
    return m_sides.channelPanelWidthFor(names, screenWidth, font, m_irc->config().homeChannel);
}

double ChatScreenState::userPanelWidthFor(const QStringList &nicks,
                                          const std::function<QString(const QString &)> &prefixOf, double screenWidth,
                                          const QFont &font)
{
    IRCService *irc = m_irc;
    return m_sides.userPanelWidthFor(
        nicks, prefixOf, [irc](const QString &n) { return irc->isServiceOrBotNick(n); }, screenWidth, font);
}

// ---- feedback ------------------------------------------------------------------------------

void ChatScreenState::showTopToastText(const QString &text, int durationMs)
{
    if (!m_mounted)
        return;
    if (OverlayHost *host = OverlayHost::of(&m_screen))
        host->showTopToastText(text, durationMs);
}

void ChatScreenState::showSnackBar(const QString &text, bool success, int durationMs)
{
    if (OverlayHost *host = OverlayHost::of(&m_screen))
        host->showSnackBar(text, success ? SnackBar::Kind::Success : SnackBar::Kind::Error, durationMs);
}

void ChatScreenState::restartInactivityReminder()
{
    // A new timer takes the place of the running one, so each call starts the full idle period
    // again.
    m_inactivityTimer = m_clock.createTimer();
    m_inactivityTimer->setSingleShot(true);
    connect(m_inactivityTimer.get(), &ClockTimer::timeout, this, [this] {
        if (!m_mounted)
            return;
        if (OverlayHost *host = OverlayHost::of(&m_screen)) {
            host->hideCurrentSnackBar();
            host->showSnackBar(idlePromptText, SnackBar::Kind::Info, idlePromptShowMs);
        }
        // Arms the next round, so the reminder comes back after each idle period until it is
        // cancelled or the screen is closed.
        restartInactivityReminder();
    });
    m_inactivityTimer->start(idlePromptMs);
}

void ChatScreenState::cancelInactivityReminder() { m_inactivityTimer.reset(); }

void ChatScreenState::onAppLifecycle(bool resumed)
{
    if (!m_mounted)
        return;
    // Returning to the application starts a fresh idle period and forgets the lines counted while
    // away; in the background no reminder runs.
    if (resumed) {
        m_messagesWhileAway = 0;
        restartInactivityReminder();
    } else {
        cancelInactivityReminder();
    }
}

// ---- leaving -------------------------------------------------------------------------------

QCoro::Task<> ChatScreenState::disconnectAndLogout(QString reason)
{
    QPointer<ChatScreenState> self(this);
    // This object may be destroyed during a wait below. What is needed after that is therefore
    // taken from the container into locals now, and members are reached through self only after it
    // has been tested.
    AppContainer &container = m_container;
    IRCService &irc = ircServiceProvider(container);
    count("logout");
    try {
        messagesNotifierProvider(container).clearNickServPrivates();
    } catch (const std::exception &e) {
        Log::warn(kTag, QStringLiteral("Error al limpiar historial de NickServ: ") +
                               QString::fromUtf8(e.what()));
    }
    if (irc.isSocketOpen()) {
        // The QUIT goes first and the server gets time to take it (it may hold
        // a busy client's lines a while): the session's own disconnect closes
        // the link at once, and the server then reports a broken connection.
        QPointer<IRCService> session(&irc);
        irc.sendRaw(QStringLiteral("QUIT :") + reason);
        // Continues when the link closes or after quitFlushWaitMs, whichever comes first. If the
        // time runs out the link may still be open, and the disconnect below closes it.
        co_await qCoro(&irc, &IRCService::disconnected, std::chrono::milliseconds(quitFlushWaitMs));
        if (!session)
            co_return;
    }
    irc.disconnectFromServer(reason);
    // Written straight to the notifiers and not through this object's own methods, since the
    // object may be gone by now. If it is still mounted its listeners run here too: the nick copy
    // is emptied and a jump still trying ends.
    sessionNickProvider(container).setState(std::nullopt);
    currentConversationProvider(container).setState(std::nullopt);
    try {
        Preferences &prefs = preferencesProvider(container);
        if (co_await prefs.ensureLoaded()) {
            // A logout the user asked for must not be undone by an automatic login at the next
            // start.
            prefs.setBool(QStringLiteral("login_auto_reconnect"), false);
            prefs.sync();
        }
    } catch (...) {
        // The logout goes on whatever the store says.
    }
    if (!self)
        co_return;
    if (self->m_mounted) {
        ChatScreenSlots &slotSet = chatScreenSlotsProvider(container);
        // Without a navigator or a login screen factory, the current screen stays in place.
        if (Navigator *nav = Navigator::of(&self->m_screen); nav && slotSet.loginScreen)
            nav->replaceAll(slotSet.loginScreen(container));
    }
    Q_EMIT self->logoutFinished();
}

QCoro::Task<> ChatScreenState::quitApplicationConfirmed()
{
    // The logout runs to its end (QUIT sent, no reconnect at the next start)
    // before the process goes, but never holds the exit more than 3 s. The
    // screen is gone once the logout has replaced it: only container-owned
    // objects are used after the first wait.
    ChatScreenServices &services = m_services;
    // Shared, because this coroutine can reach its time limit and end while the logout is still
    // running and has yet to set the flag.
    auto finished = std::make_shared<bool>(false);
    auto watch = [](QCoro::Task<> logout, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(logout);
        *flag = true;
    };
    // A QCoro task starts running as soon as it is called, so the logout is already under way when
    // the waiting below begins.
    QCoro::Task<> running = watch(disconnectAndLogout(), finished);
    // Real time: the cap is about the user waiting, whatever clock the screen runs on.
    QElapsedTimer waited;
    waited.start();
    // Looks every 20 ms, so a quick logout hardly delays the exit. If the logout ends with an
    // exception the flag stays false and the time limit ends the loop.
    while (!*finished && waited.elapsed() < logoutQuitWaitMs)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    services.quitApplication();
}

void ChatScreenState::confirmExitApplication()
{
    QPointer<ChatScreenState> self(this);
    m_screen.askQuitApplication([self](bool quit) {
        // The question may be answered after the screen has gone, and then nothing happens.
        if (self && quit)
            self->quitApplicationConfirmed();
    });
}

void ChatScreenState::handleBackPress()
{
    count("backPress");
    // One press does one thing: open panels are closed first, and only a press that finds none
    // goes on to leaving the screen.
    if (closePickerPanels())
        return;
    if (!currentConversation()) {
        // The earlier timer goes before the count is raised, so it cannot set the count back to 0
        // in between.
        m_backPressTimer.reset();
        m_backPresses += 1;
        // The first press raises the count to 1, shows the hint and starts the reset timer. A
        // second one before backPressResetMs has passed makes it 2 and logs out; after that time
        // the count is 0 again and the next press only brings back the hint.
        if (m_backPresses < 2) {
            if (OverlayHost *host = OverlayHost::of(&m_screen)) {
                host->hideCurrentSnackBar();
                host->showSnackBar(QStringLiteral("Pulsa atrás 1 vez más para salir"), SnackBar::Kind::Info,
                                   backPressHintMs);
            }
            m_backPressTimer = m_clock.createTimer();
            m_backPressTimer->setSingleShot(true);
            connect(m_backPressTimer.get(), &ClockTimer::timeout, this, [this] { m_backPresses = 0; });
            m_backPressTimer->start(backPressResetMs);
        } else {
            m_backPresses = 0;
            disconnectAndLogout();
        }
        return;
    }
    if (m_exitDialogOpen)
        return;
    if (OverlayHost *host = OverlayHost::of(&m_screen))
        host->hideCurrentSnackBar();
    // Set before the question is asked: an answer that came at once would clear the flag, and
    // setting it afterwards would block later presses.
    m_exitDialogOpen = true;
    QPointer<ChatScreenState> self(this);
    m_screen.askLeaveApp([self](bool leave) {
        if (!self)
            return;
        self->m_exitDialogOpen = false;
        if (leave)
            self->disconnectAndLogout();
    });
}

void ChatScreenState::handleMainMenuSelection(const QString &key)
{
    count("menu");
    ChatScreenActions &actions = chatScreenActionsProvider(m_container);
    // An action registered for the key goes before the built-in behaviour below. An entry holding
    // an empty function counts as not registered and falls through.
    if (const auto it = actions.menu.constFind(key); it != actions.menu.constEnd() && *it) {
        (*it)(m_screen);
        return;
    }
    if (key == u"exit") {
        confirmExitApplication();
    } else if (key == u"favoritos") {
        QPointer<ChatScreenState> self(this);
        m_services.showFavouriteMessagesDialog(m_screen, [self](const ChatMessage &m) {
            if (self)
                self->jumpToMessage(m);
        });
    } else if (key == u"tema") {
        showThemePicker(m_container, &m_screen);
    } else if (key == u"settings") {
        ChatScreenServices::notAvailable(&m_screen, QStringLiteral("Ajustes Globales"));
        // The settings may have changed the own avatar: fetch it again.
        const QString nick = m_sessionNick.value_or(QString()).trimmed();
        if (!nick.isEmpty())
            avatarVersionsProvider(m_container).touch(nick);
    } else if (key == u"profile" && !m_sessionNick) {
        // Without a session nick there is no profile to show, so the key does nothing and not even
        // the notice appears.
        return;
    } else {
        // Only these keys bring up the notice; a key that is not listed is ignored without a word
        // to the user.
        static const QSet<QString> known = {
            QStringLiteral("profile"), QStringLiteral("voice"), QStringLiteral("cau"),
            QStringLiteral("advanced"), QStringLiteral("server"), QStringLiteral("cache"), QStringLiteral("services"),
            QStringLiteral("export"), QStringLiteral("staff_admin"), QStringLiteral("ircop"),
            QStringLiteral("festive_admin"), QStringLiteral("credits")};
        if (known.contains(key))
            ChatScreenServices::notAvailable(&m_screen, key);
    }
}

// ---- conversations -------------------------------------------------------------------------

void ChatScreenState::joinPendingChannelOnce(const QString &channel)
{
    if (m_initialChannelJoined || !m_mounted)
        return;
    // Set before the join, so that a signal raised while joining cannot lead back here and join a
    // second time.
    m_initialChannelJoined = true;
    count("initialJoin");
    m_commandHost->commands().joinPendingChannelOnce(channel);
    Q_EMIT connectionChanged();
}

void ChatScreenState::removeConversation(const QString &key, bool part)
{
    // Either the session parts the channel or only its local record is dropped; the shared lists
    // are brought up to date the same way in both cases. The selection is left alone, so a caller
    // that removes the open conversation has to choose another.
    if (part)
        m_irc->partChannel(key);
    else
        m_irc->removeChannelLocally(key);
    channelStatesProvider(m_container).refresh();
    openConversationsProvider(m_container).remove(key);
    unreadCountsProvider(m_container).clear(key);
}

void ChatScreenState::closePrivateFromTitle()
{
    const std::optional<QString> c = currentConversation();
    if (!c || isChannelName(*c))
        return;
    const QString key = c->toLower();
    m_irc->channelRegistry().forget(key);
    unreadCountsProvider(m_container).clear(key);
    channelStatesProvider(m_container).refresh();
    openConversationsProvider(m_container).remove(key);
    // Comes last, because firstConversation reads the session's list, from which the closed
    // conversation must already be gone. The next one may be a channel or a private conversation,
    // or none when nothing is left.
    setCurrentConversation(firstConversation(key));
}

void ChatScreenState::closeCurrentConversation()
{
    const std::optional<QString> c = currentConversation();
    if (!c)
        return;
    // A channel keeps its spelling, while a private conversation is forgotten under its lower-case
    // name.
    const QString key = isChannelName(*c) ? *c : c->toLower();
    if (isChannelName(*c)) {
        m_irc->partChannel(*c);
    } else {
        m_irc->channelRegistry().forget(key);
    }
    channelStatesProvider(m_container).refresh();
    openConversationsProvider(m_container).remove(*c);
    unreadCountsProvider(m_container).clear(*c);
    // Leaving the channel can already have moved the selection through the signals it raises; a
    // successor is chosen only while the closed conversation is still selected.
    if (currentConversation() == c) {
        std::optional<QString> next;
        ConversationOrder &order = conversationOrderProvider(m_container);
        order.sync(m_irc->channels().keys());
        // Only joined channels may follow here, unlike in closePrivateFromTitle. With the order
        // #a, ana, #b and both channels joined, closing #a selects #b and skips ana; with no other
        // joined channel nothing is selected.
        for (const QString &name : order.ordered())
            if (isChannelName(name) && name.toLower() != c->toLower() && m_irc->isJoined(name)) {
                next = name;
                break;
            }
        setCurrentConversation(next);
    }
}

void ChatScreenState::closeNickServicePrivate()
{
    const QString key = QStringLiteral("nick");
    m_irc->channelRegistry().forget(key);
    unreadCountsProvider(m_container).clear(key);
    channelStatesProvider(m_container).refresh();
    openConversationsProvider(m_container).remove(key);
    // The selection moves only if this conversation was the open one; otherwise the user stays
    // where they are.
    const std::optional<QString> c = currentConversation();
    if (c && c->toLower() == key)
        setCurrentConversation(firstConversation(key));
}

void ChatScreenState::openQuickSwitcher()
{
    if (!m_mounted)
        return;
    count("quickSwitcher");
    QStringList candidates;
    ConversationOrder &order = conversationOrderProvider(m_container);
    // Synced first, so that sorted finds a stored place for each channel and the candidates come
    // in the order they were met. Private conversations follow, and one already listed in another
    // spelling, such as "ana" beside "Ana", is not added twice.
    order.sync(channelStatesProvider(m_container).state().keys());
    for (const QString &name : order.sorted(channelStatesProvider(m_container).state().keys()))
        if (!name.trimmed().isEmpty())
            candidates.append(name);
    for (const QString &name : openConversationsProvider(m_container).state().targets)
        if (!name.trimmed().isEmpty() && !candidates.contains(name, Qt::CaseInsensitive))
            candidates.append(name);
    QPointer<ChatScreenState> self(this);
    m_screen.showQuickSwitcher(candidates, unreadCountsProvider(m_container).state(),
                               [self](const std::optional<QString> &chosen) {
                                   // The choice arrives later through a callback, when the screen
                                   // may be closed; a dismissed switcher gives no name and changes
                                   // nothing.
                                   if (self && self->m_mounted && chosen)
                                       self->applyQuickSwitcherChoice(*chosen);
                               });
}

void ChatScreenState::applyQuickSwitcherChoice(const QString &name)
{
    if (isChannelName(name)) {
        // Goes through the services because the channel may still have to be joined, while a
        // private conversation only needs selecting.
        m_services.joinChannelFromUi(m_screen, name);
    } else {
        setCurrentConversation(name);
        openConversationsProvider(m_container).touch(name);
    }
    unreadCountsProvider(m_container).clear(name);
}

void ChatScreenState::openMessageSearch()
{
    if (m_messageSearchOpen)
        return;
    // Set before the call: the default service runs the closing callback at once, and setting the
    // flag afterwards would leave the search marked as open.
    m_messageSearchOpen = true;
    QPointer<ChatScreenState> self(this);
    m_services.openMessageSearch(
        m_screen, messagesNotifierProvider(m_container).state().toList(), m_sessionNick.value_or(QString()),
        [self](const ChatMessage &m) {
            if (self)
                self->jumpToMessage(m);
        },
        [self] {
            if (self)
                self->m_messageSearchOpen = false;
        });
}

void ChatScreenState::cancelJump()
{
    // Each jump's callbacks carry the number they started with, so raising it turns away those of
    // earlier jumps even if one is already on its way.
    ++m_jumpGeneration;
    m_jumpTriesLeft = 0;
    m_jumpTimer.reset();
    m_highlightTimer.reset();
    // The signal goes out only if there was a highlight to take away, as this also runs on
    // conversation changes without any jump.
    if (m_highlightKey || m_highlightPending) {
        m_highlightKey.reset();
        m_highlightRowKnown = false;
        m_highlightPending = false;
        Q_EMIT highlightChanged();
    }
}

void ChatScreenState::jumpToMessage(const ChatMessage &message)
{
    count("jump");
    const QString target = message.channel;
    // The switch comes before the highlight is set, because its change listener calls cancelJump
    // and would wipe a highlight that was already there.
    setCurrentConversation(target);
    openConversationsProvider(m_container).touch(target);
    // Joins only a channel the session neither is in nor still lists; one that is merely listed is
    // shown as it is.
    if (isChannelName(target) && !m_irc->isJoined(target) && !m_irc->channels().contains(target.toLower()))
        m_services.joinChannelFromUi(m_screen, target);
    // One jump at a time: the previous one's tries and timer end here.
    cancelJump();
    // Read after cancelJump has raised it. A number taken earlier would be out of date, and each
    // try would return without scrolling.
    const quint64 generation = m_jumpGeneration;
    m_highlightKey = message.favoriteKey();
    m_highlightRowKnown = false;
    m_highlightPending = true;
    Q_EMIT highlightChanged();
    m_jumpTriesLeft = jumpTries;
    // Not a single-shot timer: the row may not be laid out right after the switch, so the scroll
    // is tried again every jumpTryMs until the tries run out.
    m_jumpTimer = m_clock.createTimer();
    connect(m_jumpTimer.get(), &ClockTimer::timeout, this, [this, generation] { tryJump(generation); });
    m_jumpTimer->start(jumpTryMs);
}

void ChatScreenState::setHighlightRowKnown(bool known) { m_highlightRowKnown = known; }

void ChatScreenState::tryJump(quint64 generation)
{
    if (!m_mounted || generation != m_jumpGeneration)
        return;
    m_jumpTriesLeft -= 1;
    // The last try still scrolls. With 3 tries the count goes 2, 1, 0, and at 0 only the timer is
    // dropped before the scroll below is attempted.
    if (!m_highlightKey || m_jumpTriesLeft <= 0)
        m_jumpTimer.reset();
    if (!m_highlightKey)
        return;
    // No scroll function, or one that returns false, counts as a failed try; the next tick
    // attempts it again while tries are left.
    const bool scrolled = m_scrollToHighlight && m_scrollToHighlight(*m_highlightKey);
    if (!scrolled)
        return;
    m_highlightPending = true;
    Q_EMIT highlightChanged();
    // The first successful scroll starts the one clearing timer; later tries only scroll.
    if (!m_highlightTimer) {
        m_highlightTimer = m_clock.createTimer();
        m_highlightTimer->setSingleShot(true);
        connect(m_highlightTimer.get(), &ClockTimer::timeout, this, [this, generation] {
            if (!m_mounted || generation != m_jumpGeneration)
                return;
            m_highlightPending = false;
            m_highlightKey.reset();
            m_highlightRowKnown = false;
            m_jumpTimer.reset();
            Q_EMIT highlightChanged();
        });
        m_highlightTimer->start(highlightMs);
    }
}

// ---- event handlers ------------------------------------------------------------------------

void ChatScreenState::onOwnNickChanged(const QString &nick)
{
    if (!m_mounted)
        return;
    count("ownNick");
    // Deferred to the next turn, so the nick is captured by value; the signal's argument may no
    // longer exist by then.
    afterFrame([this, nick] {
        sessionNickProvider(m_container).setState(nick);
        showSnackBar(QStringLiteral("Nick cambiado a ") + nick, true, 2000);
    });
}

void ChatScreenState::scheduleChannelRefresh()
{
    // Bursts of topic and user-list events refresh the records once per turn;
    // the snapshot's own pace holds while lines are still waiting, and its
    // change tells the panels.
    if (m_channelRefreshScheduled)
        return;
    m_channelRefreshScheduled = true;
    afterFrame([this] {
        // Lowered before the refresh, so events that arrive from here on can ask for another one.
        m_channelRefreshScheduled = false;
        count("channelRefresh");
        channelStatesProvider(m_container).refreshSoon();
    });
}

void ChatScreenState::onTopicChanged(const QString &)
{
    if (!m_mounted)
        return;
    count("topic");
    scheduleChannelRefresh();
}

void ChatScreenState::onUsersChanged(const QString &)
{
    if (!m_mounted)
        return;
    count("users");
    scheduleChannelRefresh();
}

void ChatScreenState::onStaffResult(bool staff)
{
    if (!m_mounted)
        return;
    count("staff");
    staffStatusProvider(m_container).setState(staff);
}

void ChatScreenState::onLatency(int ms)
{
    count("latency");
    lagProvider(m_container).onLatency(ms);
}

void ChatScreenState::onIncomingMessage(const ChatMessage &message)
{
    if (!m_mounted)
        return;
    // Built once, since this runs for each line that arrives.
    static const QString kMessage = QStringLiteral("message");
    m_handled[kMessage] += 1;
    // A record's channel is its conversation key already, save for odd local lines.
    if (!m_order.knows(message.channel))
        m_order.note(IRCService::conversationKey(message.channel));
    // Unread and away counts belong to the incoming-message decision, which
    // leaves out do-not-disturb and blocked senders.
}

void ChatScreenState::onConnected()
{
    count("connected");
    armIdentifyCheck();
    m_services.refreshStaffStatus(m_screen);
    Q_EMIT connectionChanged();
}

void ChatScreenState::armIdentifyCheck()
{
    // Both the start of the screen and the connected signal come here, and a quick reconnect can
    // repeat it; one pending check is enough.
    if (m_identifyCheckScheduled)
        return;
    m_identifyCheckScheduled = true;
    m_clock.singleShot(identifyCheckDelayMs, this, [this] { checkIdentifyPrompt(); });
}

QCoro::Task<> ChatScreenState::checkIdentifyPrompt()
{
    // Lowered first, so that a later connection can arm a new check however this one ends.
    m_identifyCheckScheduled = false;
    if (!m_mounted || m_identifyPromptShown || m_identifyDialogOpen)
        co_return;
    QPointer<ChatScreenState> self(this);
    try {
        // The cheap conditions come before the query: the login flow must have asked for the
        // prompt, the session must not hold a password already, and there must be a nick to ask
        // about.
        if (!identifyPromptPendingProvider(m_container).state())
            co_return;
        if (m_irc->hasIdentifyPassword())
            co_return;
        const QString nick = m_sessionNick.value_or(QString()).trimmed();
        if (nick.isEmpty())
            co_return;
        const std::optional<int> status = co_await m_services.queryNickStatus(*m_irc, nick);
        // The query can take up to 10 s, so self is tested before any member is touched again.
        if (!self || !self->m_mounted)
            co_return;
        // Only levels 1 and 2 lead to the prompt; no answer, or a level such as 0 or 3, ends the
        // check and leaves the pending request set for a later connection.
        if (!status || (*status != 1 && *status != 2))
            co_return;
        // Asked again because the user may have opened the dialog or identified during the wait.
        if (m_identifyPromptShown || m_identifyDialogOpen || m_irc->hasIdentifyPassword())
            co_return;
        // Raised before the dialog is scheduled, so a second check cannot prompt in the meantime.
        // It is not lowered here, so this method asks at most once.
        m_identifyPromptShown = true;
        identifyPromptPendingProvider(m_container).setState(false);
        count("identifyPrompt");
        afterFrame([this] { m_services.showNickIdentifyDialog(m_screen); });
    } catch (...) {
        // The check ends silently.
    }
}

#include "app/ChatApp.h"

#include "app/SubsystemWiring.h"
#include "assistant/AssistantInstall.h"
#include "channels/ChannelExtrasInstall.h"
#include "calls/CallsInstall.h"
#include "calls/MediaClientFactory.h"
#include "core/Config.h"
#ifdef TERTULIA_HAVE_WEBRTC
#include "calls/webrtc/WebRtcRoomClient.h"
#endif
#include "channels/ChannelScreens.h"
#include "channels/UserListInstall.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/HeapTrim.h"
#include "core/Log.h"
#include "core/ui/Navigator.h"
#include "core/ui/OverlayHost.h"
#include "effects/ChatEffects.h"
#include "games/ChannelGames.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "radio/RadioPlayerBar.h"
#include "composer/ChatCentreColumn.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatStandIns.h"
#include "screens/chat/messagelist/MessageReactions.h"
#include "services/notifications/NotificationsInstall.h"
#include "screens/chat/sidebar/ConversationSidebar.h"
#include "screens/login/LoginScreen.h"
#include "screens/login/NickServicesInstall.h"
#include "settings/PrivacySettings.h"
#include "settings/SmallPreferences.h"
#include "settings/ThemeToolkit.h"
#include "settings/pages/SettingsScreen.h"
#include "store/ChatHistory.h"
#include "store/ConversationNotifiers.h"
#include "store/MessagesNotifier.h"
#include "store/TemporaryMessages.h"
#include "users/UsersServices.h"
#include "users/profiles/ProfilesInstall.h"
#include "media/composer/ComposerMediaInstall.h"
#include "moderation/ModerationInstall.h"
#include "radio/SongSocialInstall.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QVariantAnimation>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
const QString kTag = QStringLiteral("ChatApp");
constexpr int kThemeFadeMs = 200;

// Lays the old look over the window and fades it out, so a theme change
// blends in instead of flashing.
void fadeOutOldLook(QWidget *window, const QPixmap &before)
{
    auto *cover = new QLabel(window);
    cover->setObjectName(QStringLiteral("themeFade"));
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    cover->setPixmap(before);
    cover->setGeometry(window->rect());
    auto *opacity = new QGraphicsOpacityEffect(cover);
    opacity->setOpacity(1.0);
    cover->setGraphicsEffect(opacity);
    cover->show();
    cover->raise();
    auto *fade = new QVariantAnimation(cover);
    fade->setObjectName(QStringLiteral("themeFadeAnimation"));
    fade->setDuration(kThemeFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QVariantAnimation::valueChanged, opacity,
                     [opacity](const QVariant &value) { opacity->setOpacity(value.toDouble()); });
    QObject::connect(fade, &QAbstractAnimation::finished, cover, &QObject::deleteLater);
    fade->start();
}

ChatAppState::Lifecycle fromQt(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return ChatAppState::Lifecycle::Resumed;
    case Qt::ApplicationInactive:
        return ChatAppState::Lifecycle::Inactive;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        break;
    }
    return ChatAppState::Lifecycle::Paused;
}
} // namespace

namespace {
// Parameters, not captures: they live in the coroutine frame.
QCoro::Task<> loadPrivacyThenRelease(QPointer<ChatAppState> state, AppContainer &container)
{
    const bool ok = co_await privacySettingsProvider(container).load();
    if (!state)
        co_return;
    if (!ok) {
        // Kept in memory: written once the choices can be read, never on a guess.
        Log::warn(kTag, QStringLiteral("No se pudieron leer los ajustes de privacidad; el historial espera"));
        co_return;
    }
    chatHistoryProvider(container).releaseWrites();
}
} // namespace

ChatAppState::ChatAppState(AppContainer &container, QObject *parent) : QObject(parent), m_container(container) {}

ChatAppState::~ChatAppState() { dispose(); }

void ChatAppState::initState()
{
    if (m_initialized)
        return;
    m_initialized = true;
    // No typing notice leaves while the privacy switch hides typing. The gate
    // comes first so that it outlives the session the container destroys before it.
    TypingSendGate &typing = typingSendGateProvider(m_container);
    // The session exists from start-up; it opens no socket until the login asks.
    IRCService &irc = ircServiceProvider(m_container);
    irc.setTypingSendGate([&typing] { return typing.typingNotificationsAllowed(); });
    // The store exists before the first line arrives, so the session's messages are saved;
    // nothing is written while the privacy switches say no.
    HistoryWriteGate &gate = historyWriteGateProvider(m_container);
    ChatHistory &history = chatHistoryProvider(m_container);
    history.setWritePolicy([&gate] { return gate.historyWritesAllowed(); });
    // Until the privacy choices are read nothing is written: an incognito
    // user's first lines must not reach the disk on the defaults.
    history.holdWrites();
    // Private conversations never outlive a run, however it ended (a crash,
    // a kill): purged before anything reads them.
    if (!history.deleteAllPrivates())
        Log::warn(kTag, QStringLiteral("No se pudo borrar el historial privado de la sesión anterior"));
    MessagesNotifier &messages = messagesNotifierProvider(m_container);
    messages.keepChannelMessagesOnly();
    // What a burst of lines freed goes back to the system once it is over.
    HeapTrimmer &trimmer = m_container.provide<HeapTrimmer>(
        "heapTrimmer", [&] { return std::make_unique<HeapTrimmer>(clockProvider(m_container)); });
    connect(&messages, &MessagesNotifier::messageAppended, &trimmer, [&trimmer] { trimmer.busy(); });
    // Joining many channels at once (their user lists, their stored history) is a burst too.
    connect(&irc, &IRCService::usersChanged, &trimmer, [&trimmer] { trimmer.busy(16); });
    // Temporary messages leave the list as long as the list lives; sent lines wait the chosen delay.
    m_container.provide<TemporaryMessagesKeeper>("temporaryMessagesKeeper", [&] {
        return std::make_unique<TemporaryMessagesKeeper>(irc, messages, clockProvider(m_container));
    });
    QPointer<SendDelayNotifier> sendDelay(&sendDelayProvider(m_container));
    irc.setMessageSendDelayProvider([sendDelay] { return sendDelay ? sendDelay->state() : 0; });
    loadPrivacyThenRelease(this, m_container);
    // On every connect no conversation stays marked as waiting for older
    // history: a request cut by the loss is asked again.
    HistoryRequestsNotifier &requests = historyRequestsProvider(m_container);
    connectionStatusProvider(m_container).addConnectedHook([&requests] { requests.setState({}); });
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_stateConnection = connect(gui, &QGuiApplication::applicationStateChanged, this,
                                    [this](Qt::ApplicationState s) { didChangeAppLifecycleState(fromQt(s)); });
        m_quitConnection = connect(gui, &QCoreApplication::aboutToQuit, this,
                                   [this] { didChangeAppLifecycleState(Lifecycle::Detached); });
    }
}

void ChatAppState::dispose()
{
    if (!m_initialized || m_disposed)
        return;
    m_disposed = true;
    disconnect(m_stateConnection);
    disconnect(m_quitConnection);
    clearAllPrivateHistory();
}

void ChatAppState::didChangeAppLifecycleState(Lifecycle state)
{
    Q_EMIT lifecycleChanged(state);
    AppLifecycleState session = AppLifecycleState::Paused;
    switch (state) {
    case Lifecycle::Resumed: session = AppLifecycleState::Resumed; break;
    case Lifecycle::Inactive: session = AppLifecycleState::Inactive; break;
    case Lifecycle::Paused: session = AppLifecycleState::Paused; break;
    case Lifecycle::Detached: session = AppLifecycleState::Detached; break;
    }
    ircServiceProvider(m_container).onAppLifecycle(session);
    if (state == Lifecycle::Detached)
        clearAllPrivateHistory();
}

void ChatAppState::clearAllPrivateHistory()
{
    Log::info(kTag, QStringLiteral("Borrando el historial de las conversaciones privadas"));
    // Only "#" conversations stay, so the nick service's conversations go with the rest.
    const bool listCleared = messagesNotifierProvider(m_container).keepChannelMessagesOnly();
    // Every partition, whichever server of the network answered.
    // A file that can't be removed is logged by the store.
    const bool filesCleared = chatHistoryProvider(m_container).deleteAllPrivates();
    if (listCleared && filesCleared)
        Q_EMIT privateHistoryCleared();
    else
        Log::warn(kTag, QStringLiteral("No se pudo borrar todo el historial privado"));
}

void ChatAppState::installBannerAdd()
{
    // No install offer exists on the desktop: nothing to hand to the platform.
    m_showInstallBanner = false;
}

void ChatAppState::installBannerNotNow() { m_showInstallBanner = false; }

ChatApp::ChatApp(AppContainer &container, QWidget *parent)
    : QMainWindow(parent), m_container(container), m_state(new ChatAppState(container, this)),
      m_stack(new QStackedWidget(this)), m_navigator(new Navigator(m_stack, this)),
      m_overlay(new OverlayHost(this, clockProvider(container), this))
{
    setWindowTitle(QStringLiteral("Cliente IRC"));
    setObjectName(QStringLiteral("ChatApp"));
    resize(1200, 780);
    // An explicit floor: without it the floor is whatever the side panels
    // were sized for at the last width, and a wide window could never be
    // made narrower than that again.
    setMinimumSize(900, 600);
    setCentralWidget(m_stack);
    m_state->initState();
    // Nick identity joins the session, and the chat screen gets its real message list.
    installChatScreenServices(m_container);
    installUsersIntoSession(m_container);
    installChatCentreColumn(m_container);
    installMessageReactions(m_container);
    installAssistant(m_container);
    // Before the notifications: they read the calls' invitation handler.
    installCalls(m_container);
#ifdef TERTULIA_HAVE_WEBRTC
    mediaClientFactoryProvider(m_container).make = [c = &m_container] {
        return std::make_unique<WebRtcRoomClient>(WebRtcRoomClient::Settings::from(configProvider(*c)));
    };
#endif
    installNotifications(m_container, this);
    installEffects(m_container);
    installSettingsPages(m_container);
    installConversationSidebar(m_container);
    installChannelScreens(m_container);
    // The real login screen is home, with its menu keys on the chat screen.
    installLoginScreen(m_container);
    installUserList(m_container);
    installComposerMedia(m_container);
    installModeration(m_container);
    installGames(m_container);
    installRadio(m_container);
    // After the radio's own install: it wraps the radio view in place.
    installSongSocial(m_container);
    installNickServices(m_container);
    installChannelExtras(m_container);
    installProfiles(m_container);
    wireSubsystems(m_container);
    // The look first: the home screen's widgets take it as they are made,
    // instead of being made and then all styled again (about 60 ms of the
    // start before the window shows).
    applyTheme();
    m_navigator->push(buildHome());
    // Pages pushed later must not cover the toasts and sheets.
    connect(m_navigator, &Navigator::pageChanged, m_overlay, &OverlayHost::raiseAll);
    m_overlay->setReduceMotion(reduceMotion());
    connect(&toolkitThemeProvider(m_container), &NotifierBase::changed, this, &ChatApp::applyTheme);
}

ChatApp::~ChatApp() { m_state->dispose(); }

QWidget *ChatApp::buildHome()
{
    // The login screen is home; the login subsystem places its own factory.
    ChatScreenSlots &slotSet = chatScreenSlotsProvider(m_container);
    if (!slotSet.loginScreen)
        slotSet.loginScreen = [](AppContainer &container) -> QWidget * { return new LoginStandIn(container); };
    return slotSet.loginScreen(m_container);
}

bool ChatApp::reduceMotion() const
{
    // The setting or the desktop's own request for fewer animations.
    return toolkitThemeProvider(m_container).reduceMotion();
}

void ChatApp::applyTheme()
{
    // A fade still running is part of what the window shows now.
    QPixmap before;
    if (isVisible() && !reduceMotion())
        before = grab();
    delete findChild<QLabel *>(QStringLiteral("themeFade"), Qt::FindDirectChildrenOnly);
    // One palette and one style sheet for the whole application; widgets
    // read their colours from the palette when they paint.
    applyToolkitTheme(toolkitThemeProvider(m_container).state());
    m_overlay->setReduceMotion(reduceMotion());
    if (!before.isNull())
        fadeOutOldLook(this, before);
}

bool ChatApp::event(QEvent *e)
{
    const bool handled = QMainWindow::event(e);
    // Children added while the constructor runs arrive before m_firstFrame is set.
    if (e->type() == QEvent::UpdateRequest && !m_firstFrame) {
        m_firstFrame = true;
        Q_EMIT firstFrameShown();
    }
    return handled;
}

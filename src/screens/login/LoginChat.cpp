/*
 * Ties the login to the chat screen: menu entries for changing server and for nick and channel
 * services, and per-screen hooks for the connection log, the identify dialog and join retries.
 * `installLoginScreen` registers the login factory, the services object and the menu actions in
 * the container. A server change notes the nick, open channels and current conversation, ends the
 * IRC session, writes the notes back and replaces the screens with a new login. Dialogs and waits
 * can outlast the chat screen, so later steps reach it through a QPointer or a slot that is
 * cleared when it stops.
 */
#include "screens/login/LoginChat.h"

#include "core/AppContainer.h"
#include "core/Log.h"
#include "core/ui/Navigator.h"
#include "core/ui/OverlayHost.h"
#include "irc/ConnectionLog.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "screens/login/ConnectionDebugWindow.h"
#include "screens/login/LoginProviders.h"
#include "screens/login/LoginScreen.h"
#include "screens/login/NickIdentify.h"
#include "store/MessagesNotifier.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

namespace {
const QString kSwitchTag = QStringLiteral("SERVER_SWITCH");
// Upper limit for the wait after QUIT: a server that does not close the connection holds the
// change up for 2.5 seconds at most.
constexpr int kQuitFlushMs = 2500;

void notYet(QWidget *where)
{
    ChatScreenServices::notAvailable(where, QStringLiteral("Servicios"));
}
} // namespace

void showServerSwitchDialog(ScreenHost &screen)
{
    AppContainer &container = screen.state().container();
    auto *dialog = new QDialog(&screen);
    dialog->setObjectName(QStringLiteral("serverSwitchDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Cambiar de servidor / red"));
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Cambiar de servidor / red"), dialog);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(17);
    title->setFont(tf);
    layout->addWidget(title);
    auto *text = new QLabel(QStringLiteral("Selecciona un servidor de Parlavox.\nSe cerrará la conexión actual y volverás al login."), dialog);
    QFont sf = text->font();
    sf.setPixelSize(12);
    text->setFont(sf);
    layout->addWidget(text);
    layout->addWidget(new QLabel(QStringLiteral("Servidor / Red"), dialog));
    auto *combo = new QComboBox(dialog);
    combo->setObjectName(QStringLiteral("serverChoice"));
    const QList<ServerProfile> rows = serverListProvider(container);
    for (const ServerProfile &row : rows)
        combo->addItem((row.tls ? QStringLiteral("🔒 ") : QStringLiteral("🔓 ")) + row.label);
    const std::optional<ServerProfile> held = serverProfileProvider(container).state();
    // A held profile missing from the list gives -1 from `indexOf`, the same as holding none:
    // nothing is selected and the confirm button stays off until a row is picked.
    combo->setCurrentIndex(held ? int(rows.indexOf(*held)) : -1);
    layout->addWidget(combo);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    QPushButton *go = buttons->addButton(QStringLiteral("Cambiar y reconectar"), QDialogButtonBox::AcceptRole);
    go->setObjectName(QStringLiteral("switchConfirm"));
    // Needed once by hand, because the index was set before the signal below is connected.
    go->setEnabled(combo->currentIndex() >= 0);
    layout->addWidget(buttons);
    QObject::connect(combo, &QComboBox::currentIndexChanged, go, [go](int i) { go->setEnabled(i >= 0); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QPointer<ScreenHost> where(&screen);
    // `rows` is captured by value, so the index still means the row the combo showed. The dialog
    // is not closed here but in `switchServer`, whose returned task is dropped: a QCoro task
    // starts when called and runs on without being awaited.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [where, dialog, combo, rows] {
        const int i = combo->currentIndex();
        if (where && i >= 0 && i < rows.size())
            switchServer(*where, dialog, rows[i]);
    });
    dialog->open();
}

// `profile` is taken by value because the coroutine can outlive the caller's list. `screen` and
// `dialog` are used only before the wait; after it the screen may be gone, so only `where` is
// asked.
QCoro::Task<> switchServer(ScreenHost &screen, QDialog *dialog, ServerProfile profile)
{
    AppContainer &container = screen.state().container();
    QPointer<ScreenHost> where(&screen);
    IRCService &irc = ircServiceProvider(container);
    // Copied before the disconnect, so what is written back below does not depend on what the
    // logout does to these states.
    const std::optional<QString> nick = sessionNickProvider(container).state();
    const std::optional<QString> conversation = currentConversationProvider(container).state();
    QStringList open;
    // Only keys starting with '#' are kept for joining again: with #uno, ana and #dos open, the
    // list holds #uno and #dos.
    for (const QString &key : conversationOrderProvider(container).sorted(channelStatesProvider(container).state().keys()))
        if (key.startsWith(u'#'))
            open.append(key);
    Log::info(kSwitchTag, QStringLiteral("🔍 [SERVER_SWITCH] Nick: ") + nick.value_or(QString()));
    Log::info(kSwitchTag, QStringLiteral("🔍 [SERVER_SWITCH] Canal actual: ") + conversation.value_or(QString()));
    Log::info(kSwitchTag, QStringLiteral("🔍 [SERVER_SWITCH] Canales abiertos: ") + open.join(QStringLiteral(", ")));
    Log::info(kSwitchTag, QStringLiteral("🔍 [SERVER_SWITCH] Servidor seleccionado: ") + profile.label + QStringLiteral(" (")
                              + profile.host + u':' + QString::number(profile.port) + u')');
    serverProfileProvider(container).setServerProfile(profile);
    if (dialog)
        dialog->accept();
    // The logout runs to its end before the kept state is written, and leaves
    // "login_auto_reconnect" alone, so the login's start-up sees what was kept.
    messagesNotifierProvider(container).clearNickServPrivates();
    if (irc.isSocketOpen()) {
        QPointer<IRCService> session(&irc);
        irc.sendRaw(QStringLiteral("QUIT :Goodbye"));
        // Resumes when `disconnected` arrives or the time is up. The result is not looked at,
        // since `disconnectFromServer` follows either way. The service may have been destroyed
        // meanwhile, hence the test of `session` before `irc` is touched again.
        co_await qCoro(&irc, &IRCService::disconnected, std::chrono::milliseconds(kQuitFlushMs));
        if (!session)
            co_return;
    }
    irc.disconnectFromServer(QStringLiteral("Goodbye"));
    // Each value goes back only if there was one; otherwise whatever the logout left stays.
    if (nick && !nick->isEmpty())
        sessionNickProvider(container).setState(nick);
    if (!open.isEmpty())
        autojoinChannelsProvider(container).setState(open);
    if (conversation && !conversation->isEmpty())
        currentConversationProvider(container).setState(conversation);
    // The kept state is written by now, so a closed chat screen only costs the navigation.
    if (!where)
        co_return;
    ChatScreenSlots &slotSet = chatScreenSlotsProvider(container);
    if (Navigator *nav = Navigator::of(where); nav && slotSet.loginScreen)
        nav->replaceAll(slotSet.loginScreen(container));
}

QWidget *servicesMenuTile(const QString &icon, const QString &title, std::function<void()> action, QWidget *parent)
{
    auto *row = new QPushButton(icon + QStringLiteral("   ") + title, parent);
    row->setObjectName(QStringLiteral("servicesTile:") + title);
    row->setFlat(true);
    row->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:12px 14px;font-size:15px;}"));
    QObject::connect(row, &QPushButton::clicked, row, [action = std::move(action)] {
        if (action)
            action();
    });
    return row;
}

void showServicesMenu(ScreenHost &screen)
{
    AppContainer &container = screen.state().container();
    LoginSeams &seams = loginSeamsProvider(container);
    auto *dialog = new QDialog(&screen);
    dialog->setObjectName(QStringLiteral("servicesMenu"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Servicios"));
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Servicios"), dialog);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(18);
    title->setFont(tf);
    layout->addWidget(title);
    QPointer<ScreenHost> where(&screen);
    // The dialog closes first; the action then opens over the chat screen.
    auto row = [&](const QString &icon, const QString &text, const std::function<void(QWidget *)> &action) {
        // An entry without an action gets no tile, which keeps services that are not installed out
        // of the menu.
        if (!action)
            return;
        layout->addWidget(servicesMenuTile(icon, text, [dialog, where, action] {
            dialog->accept();
            if (where)
                action(where);
        }, dialog));
    };
    // Read when tapped: the nick services installed by then.
    auto nickService = [&seams](void (LoginNickServices::*open)(QWidget *)) -> std::function<void(QWidget *)> {
        // Tested here to decide whether the tile exists, and again at the tap, when the services
        // may have gone. `seams` is captured by reference, so it has to outlive the dialog.
        if (!seams.nickServices)
            return {};
        return [&seams, open](QWidget *where) {
            if (LoginNickServices *services = seams.nickServices.get())
                (services->*open)(where);
        };
    };
    row(QStringLiteral("🪪"), QStringLiteral("Registrar Nick"), nickService(&LoginNickServices::showNickRegistrationDialog));
    row(QStringLiteral("📣"), QStringLiteral("Registrar Canal"), seams.openChannelRegistration);
    row(QStringLiteral("🔐"), QStringLiteral("IP Virtual"), nickService(&LoginNickServices::openVirtualHostRequest));
    // The title is the layout's first item, so a count of 1 means that no tile was added.
    if (layout->count() == 1) {
        auto *none = new QLabel(QStringLiteral("Función no disponible todavía"), dialog);
        none->setObjectName(QStringLiteral("servicesEmpty"));
        layout->addWidget(none);
    }
    dialog->setMinimumWidth(320);
    dialog->open();
}

// ---- the login's side of the chat screen ------------------------------------------------------

void LoginChatScreenServices::joinChannelFromUi(ScreenHost &screen, const QString &channel)
{
    // The wait view's retry: a dropped session is brought back first.
    IRCService &irc = screen.state().irc();
    // All three must be false before a reconnect is started; with an attempt already going on, the
    // join is just passed on to the base class.
    if (!irc.isConnected() && !irc.isConnectInFlight() && !irc.isReconnecting())
        irc.reconnectNow();
    ChatScreenServices::joinChannelFromUi(screen, channel);
}

// The hook is set before the dialog opens, so it is in place for whatever the user does there, and
// it does nothing once the screen is gone. `dialog()` is read only after the show call, which may
// be what creates it.
void LoginChatScreenServices::showNickIdentifyDialog(ScreenHost &screen)
{
    AppContainer &container = screen.state().container();
    NickIdentifyController &controller = nickIdentifyControllerFor(container, &screen);
    QPointer<ScreenHost> where(&screen);
    controller.closeNickServicePrivate = [where] {
        if (where)
            where->state().closeNickServicePrivate();
    };
    controller.showNickIdentifyDialog();
    screen.state().watchIdentifyDialog(controller.dialog());
}

// `nick` is taken by value so that the coroutine owns the text; `irc` is a plain reference and has
// to live until the answer is in.
QCoro::Task<std::optional<int>> LoginChatScreenServices::queryNickStatus(IRCService &irc, QString nick)
{
    co_return co_await irc.queryNickStatus(std::move(nick));
}

void LoginChatScreenServices::screenStarted(ScreenHost &screen)
{
    AppContainer &container = screen.state().container();
    ConnectionLogNotifier &log = connectionLogProvider(container);
    QPointer<ScreenHost> where(&screen);
    // Stored under the screen so that `screenStopped` can cut this one connection and leave
    // another screen's feed alone.
    m_logFeeds.insert(&screen, ircServiceProvider(container).addListener(&IRCService::connectionLog, &screen,
                                                                           [&log](const QString &line) { log.append(line); }));
    // Said once: the password could not be kept past this run.
    StateNotifier<std::optional<QString>> &notice = secretNoticeProvider(container);
    if (const std::optional<QString> text = notice.state()) {
        // Cleared before the toast is posted, so the next screen to start finds nothing to repeat.
        // The toast waits for the event loop and is dropped if the screen or its overlay is gone
        // by then.
        notice.setState(std::nullopt);
        QMetaObject::invokeMethod(&screen, [where, text] {
            if (OverlayHost *host = where ? OverlayHost::of(where) : nullptr)
                host->showTopToastText(*text, 4000);
        }, Qt::QueuedConnection);
    }
    *m_identifyScreen = &screen;
    // The lambda copies the holder, not the screen in it, so each call sees the screen current at
    // that moment, or null after it stopped.
    installNickIdentification(container, [current = m_identifyScreen]() -> ScreenHost * { return *current; });
    ChatScreenServices::screenStarted(screen);
}

void LoginChatScreenServices::screenStopped(ScreenHost &screen)
{
    QObject::disconnect(m_logFeeds.take(&screen));
    // A new screen may start before the old one stops: A starts, B starts and takes the slot, A
    // stops. Without this test, A's stop would clear the slot while B is still using it.
    if (*m_identifyScreen == &screen)
        *m_identifyScreen = nullptr;
    ChatScreenServices::screenStopped(screen);
}

void installLoginScreen(AppContainer &container)
{
    chatScreenSlotsProvider(container).loginScreen = [](AppContainer &c) -> QWidget * { return new LoginScreen(c); };
    // Services already registered under this name are kept, so a caller that wants its own has to
    // set them before this runs.
    if (!container.has("chatScreenServices"))
        container.set<ChatScreenServices>("chatScreenServices", std::make_unique<LoginChatScreenServices>());
    ChatScreenActions &actions = chatScreenActionsProvider(container);
    actions.menu.insert(QStringLiteral("server"), [](ScreenHost &screen) { showServerSwitchDialog(screen); });
    actions.menu.insert(QStringLiteral("services"), [](ScreenHost &screen) { showServicesMenu(screen); });
}

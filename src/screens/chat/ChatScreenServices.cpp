/*
 * Default answers to what the chat screen asks of the subsystems around it. Slash commands, joins
 * and the join dialog go to the command host held by the screen's state, which may be absent and
 * is therefore tested at each use. Several other features only leave a log line and a toast, while
 * the identify dialog, the STATUS query, the staff listeners and the application's exit are
 * handled here.
 */
#include "screens/chat/ChatScreenServices.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/StandIn.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatCommandHost.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/operations/FavouriteMessagesDialog.h"
#include "store/FavoriteMessages.h"
#include "store/MessagesNotifier.h"

#include <QCoreApplication>
#include <QInputDialog>

#include <memory>

namespace {
const QString kTag = QStringLiteral("ChatScreen");
const QString kNotYet = QStringLiteral("Función no disponible todavía");
} // namespace

void ChatScreenServices::notAvailable(QWidget *where, const QString &what)
{
    Log::info(kTag, QStringLiteral("Sin implementar todavía: ") + what);
    standins::noteReached(what);
    // The log line is written in any case; the toast needs an overlay host around the widget, and
    // without one the user sees nothing.
    if (OverlayHost *host = OverlayHost::of(where))
        host->showTopToastText(kNotYet);
}

void ChatScreenServices::handleSlashCommand(ScreenHost &screen, const QString &line)
{
    if (ChatCommandHost *host = screen.state().commandHost())
        host->commands().handleSlashCommand(line);
    else
        Log::warn(kTag, QStringLiteral("Orden descartada: la pantalla de chat no está activa"));
}

void ChatScreenServices::joinChannelFromUi(ScreenHost &screen, const QString &channel)
{
    // A private conversation (the retry's current one, say) is selected, never
    // made into "#nick" by the routine's channel naming.
    const QString name = channel.trimmed();
    // With the spaces trimmed, " Ana " opens the private conversation Ana and "#sala" goes on to
    // the join routine; an empty name goes on as well.
    if (!name.isEmpty() && !name.startsWith(u'#')) {
        screen.state().setCurrentConversation(name);
        return;
    }
    if (ChatCommandHost *host = screen.state().commandHost())
        host->commands().joinChannelFromUi(name);
}

void ChatScreenServices::showJoinDialog(ScreenHost &screen)
{
    if (ChatCommandHost *host = screen.state().commandHost())
        host->showJoinDialog();
}

void ChatScreenServices::showChannelBrowser(ScreenHost &screen) { notAvailable(&screen, QStringLiteral("Lista de canales")); }

void ChatScreenServices::openNewMultiroom(ScreenHost &screen) { notAvailable(&screen, QStringLiteral("Unirse multisala")); }

void ChatScreenServices::openChannelSettings(ScreenHost &screen, const QString &)
{
    notAvailable(&screen, QStringLiteral("Configuración del canal"));
}

void ChatScreenServices::openMessageSearch(ScreenHost &screen, const QList<ChatMessage> &, const QString &,
                                           std::function<void(const ChatMessage &)>, std::function<void()> closed)
{
    notAvailable(&screen, QStringLiteral("Buscar mensajes"));
    // The caller's flag for an open search is cleared by this callback, so it has to run even
    // though no search was shown; otherwise the next request would be refused.
    if (closed)
        closed();
}

void ChatScreenServices::showFavouriteMessagesDialog(ScreenHost &screen, std::function<void(const ChatMessage &)> jump)
{
    // The call below needs its leading :: to reach the free function; the bare name would find
    // this member instead.
    AppContainer &container = screen.state().container();
    ::showFavouriteMessagesDialog(&screen, favoriteMessagesProvider(container), messagesNotifierProvider(container).state().toList(),
                                  std::move(jump));
}

void ChatScreenServices::onTargetChanged(ScreenHost &, const std::optional<QString> &) {}

void ChatScreenServices::showNickIdentifyDialog(ScreenHost &screen)
{
    auto *dialog = new QInputDialog(&screen);
    dialog->setObjectName(QStringLiteral("nickIdentifyDialog"));
    // open() returns at once and the dialog lives on after this method, so it deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Identificar nick"));
    dialog->setLabelText(QStringLiteral("Este nick está registrado. Escribe su contraseña:"));
    dialog->setTextEchoMode(QLineEdit::Password);
    dialog->setOkButtonText(QStringLiteral("Identificar"));
    dialog->setCancelButtonText(QStringLiteral("Ahora no"));
    QPointer<ScreenHost> where(&screen);
    QObject::connect(dialog, &QInputDialog::textValueSelected, &screen, [where](const QString &password) {
        // Trimming only decides whether the password is blank; what is sent is the text exactly as
        // typed.
        if (where && !password.trimmed().isEmpty())
            where->state().irc().identifyNick(password);
    });
    // Registered before it opens, so that an identify check finishing meanwhile sees the dialog
    // and does not bring up a second one.
    screen.state().watchIdentifyDialog(dialog);
    dialog->open();
}

QCoro::Task<std::optional<int>> ChatScreenServices::queryNickStatus(IRCService &irc, QString nick)
{
    // "STATUS <nick> <level>" from the nick service, or none after 10 s.
    auto answer = std::make_shared<std::optional<int>>();
    QPointer<IRCService> session(&irc);
    // The callback is registered before the request goes out, so a quick answer is not missed. It
    // shares ownership of the result: a reply that comes after the time limit still writes to live
    // memory.
    irc.expectNickStatus(nick, [answer](int level) { *answer = level; });
    irc.sendRaw(QStringLiteral("PRIVMSG %1 :STATUS %2").arg(irc.config().nickServiceNick, nick),
                IRCService::Priority::Background);
    Clock &clock = irc.clock();
    const qint64 start = clock.monotonicMs();
    // Looks every 100 ms until a level is there or 10 s have passed. The test is whether the
    // optional holds a value, so level 0 is an answer too. The session may be destroyed during a
    // sleep, hence the check before its clock is used again.
    while (!*answer && clock.monotonicMs() - start < 10000) {
        co_await clock.sleep(100);
        if (!session)
            co_return std::nullopt;
    }
    co_return *answer;
}

void ChatScreenServices::refreshStaffStatus(ScreenHost &) { Log::info(kTag, QStringLiteral("Comprobación de staff pendiente")); }

quint64 ChatScreenServices::addStaffListener(std::function<void(bool)> listener)
{
    // Tokens start at 1, which leaves 0 free for "no listener", the value the screen state stores
    // after removal.
    const quint64 token = m_nextToken++;
    m_staffListeners.insert(token, std::move(listener));
    return token;
}

void ChatScreenServices::removeStaffListener(quint64 token) { m_staffListeners.remove(token); }

void ChatScreenServices::notifyStaffResult(bool staff)
{
    // Walks a copy, so a listener may add or remove listeners while it runs without upsetting the
    // loop. One removed during the round is still called in that round.
    const auto listeners = m_staffListeners;
    for (const auto &l : listeners)
        if (l)
            l(staff);
}

void ChatScreenServices::onIrcOpLoginSucceeded(ScreenHost &screen)
{
    screen.state().showTopToastText(QStringLiteral("Ahora eres IRCop"));
}

void ChatScreenServices::screenStarted(ScreenHost &) {}

void ChatScreenServices::screenStopped(ScreenHost &screen)
{
    radioPlaybackProvider(screen.state().container()).stop();
}

void ChatScreenServices::quitApplication()
{
    // Queued, so the quit runs from the event loop once the caller's own code has returned, and
    // not in the middle of it.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    else
        Log::warn(kTag, QStringLiteral("No se pudo cerrar la aplicación: no hay aplicación en marcha"));
}

ChatScreenServices &chatScreenServicesProvider(AppContainer &container)
{
    return container.provide<ChatScreenServices>("chatScreenServices", [] { return std::make_unique<ChatScreenServices>(); });
}

ChatScreenSlots &chatScreenSlotsProvider(AppContainer &container)
{
    return container.provide<ChatScreenSlots>("chatScreenSlots", [] { return std::make_unique<ChatScreenSlots>(); });
}

ChatScreenActions &chatScreenActionsProvider(AppContainer &container)
{
    return container.provide<ChatScreenActions>("chatScreenActions", [] { return std::make_unique<ChatScreenActions>(); });
}

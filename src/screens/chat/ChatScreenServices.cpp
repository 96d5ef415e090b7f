#include "screens/chat/ChatScreenServices.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatScreenState.h"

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
    if (OverlayHost *host = OverlayHost::of(where))
        host->showTopToastText(kNotYet);
}

void ChatScreenServices::handleSlashCommand(ChatScreen &screen, const QString &line)
{
    // The stand-in passes the command to the server as it is, so /join,
    // /nick and the like work until the command handler arrives.
    const QString raw = line.mid(1).trimmed();
    Log::info(kTag, QStringLiteral("Orden enviada tal cual: ") + raw.section(u' ', 0, 0));
    if (!raw.isEmpty())
        screen.state().irc().sendRaw(raw);
}

void ChatScreenServices::joinChannelFromUi(ChatScreen &screen, const QString &channel)
{
    const QString name = channel.trimmed();
    if (name.isEmpty())
        return;
    ChatScreenState &state = screen.state();
    IRCService &irc = state.irc();
    // A JOIN already on its way (the session's own home-channel join included) is not sent twice.
    const QString key = IRCService::conversationKey(name);
    if (name.startsWith(u'#') && !irc.isJoined(name) && !irc.pendingJoins().contains(key) &&
        !irc.channels().contains(key))
        irc.joinChannel(name);
    state.setCurrentConversation(name);
    openConversationsProvider(state.container()).touch(name);
}

void ChatScreenServices::showJoinDialog(ChatScreen &screen)
{
    auto *dialog = new QInputDialog(&screen);
    dialog->setObjectName(QStringLiteral("joinDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Unirse a un canal"));
    dialog->setLabelText(QStringLiteral("Nombre del canal"));
    dialog->setTextValue(QStringLiteral("#"));
    dialog->setOkButtonText(QStringLiteral("Unirse"));
    dialog->setCancelButtonText(QStringLiteral("Cancelar"));
    QPointer<ChatScreen> where(&screen);
    QObject::connect(dialog, &QInputDialog::textValueSelected, &screen, [this, where](const QString &text) {
        QString name = text.trimmed();
        if (!where || name.isEmpty() || name == u"#")
            return;
        if (!name.startsWith(u'#'))
            name.prepend(u'#');
        joinChannelFromUi(*where, name);
    });
    dialog->open();
}

void ChatScreenServices::showChannelBrowser(ChatScreen &screen) { notAvailable(&screen, QStringLiteral("Lista de canales")); }

void ChatScreenServices::openNewMultiroom(ChatScreen &screen) { notAvailable(&screen, QStringLiteral("Unirse multisala")); }

void ChatScreenServices::openChannelSettings(ChatScreen &screen, const QString &)
{
    notAvailable(&screen, QStringLiteral("Configuración del canal"));
}

void ChatScreenServices::openMessageSearch(ChatScreen &screen, const QList<ChatMessage> &, const QString &,
                                           std::function<void(const ChatMessage &)>, std::function<void()> closed)
{
    notAvailable(&screen, QStringLiteral("Buscar mensajes"));
    if (closed)
        closed();
}

void ChatScreenServices::showFavouriteMessagesDialog(ChatScreen &screen, std::function<void(const ChatMessage &)>)
{
    notAvailable(&screen, QStringLiteral("Mis favoritos"));
}

void ChatScreenServices::onTargetChanged(ChatScreen &, const std::optional<QString> &) {}

void ChatScreenServices::showNickIdentifyDialog(ChatScreen &screen)
{
    auto *dialog = new QInputDialog(&screen);
    dialog->setObjectName(QStringLiteral("nickIdentifyDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Identificar nick"));
    dialog->setLabelText(QStringLiteral("Este nick está registrado. Escribe su contraseña:"));
    dialog->setTextEchoMode(QLineEdit::Password);
    dialog->setOkButtonText(QStringLiteral("Identificar"));
    dialog->setCancelButtonText(QStringLiteral("Ahora no"));
    QPointer<ChatScreen> where(&screen);
    screen.state().identifyDialogOpen = true;
    QObject::connect(dialog, &QInputDialog::textValueSelected, &screen, [where](const QString &password) {
        if (where && !password.trimmed().isEmpty())
            where->state().irc().identifyNick(password);
    });
    QObject::connect(dialog, &QDialog::finished, &screen, [where] {
        if (where)
            where->state().identifyDialogOpen = false;
    });
    dialog->open();
}

QCoro::Task<std::optional<int>> ChatScreenServices::queryNickStatus(IRCService &irc, QString nick)
{
    // "STATUS <nick> <level>" from the nick service, or none after 10 s.
    auto answer = std::make_shared<std::optional<int>>();
    QPointer<IRCService> session(&irc);
    irc.expectNickStatus(nick, [answer](int level) { *answer = level; });
    irc.sendRaw(QStringLiteral("PRIVMSG %1 :STATUS %2").arg(irc.config().nickServiceNick, nick),
                IRCService::Priority::Background);
    Clock &clock = irc.clock();
    const qint64 start = clock.monotonicMs();
    while (!*answer && clock.monotonicMs() - start < 10000) {
        co_await clock.sleep(100);
        if (!session)
            co_return std::nullopt;
    }
    co_return *answer;
}

void ChatScreenServices::refreshStaffStatus(ChatScreen &) { Log::info(kTag, QStringLiteral("Comprobación de staff pendiente")); }

quint64 ChatScreenServices::addStaffListener(std::function<void(bool)> listener)
{
    const quint64 token = m_nextToken++;
    m_staffListeners.insert(token, std::move(listener));
    return token;
}

void ChatScreenServices::removeStaffListener(quint64 token) { m_staffListeners.remove(token); }

void ChatScreenServices::notifyStaffResult(bool staff)
{
    const auto listeners = m_staffListeners;
    for (const auto &l : listeners)
        if (l)
            l(staff);
}

void ChatScreenServices::onIrcOpLoginSucceeded(ChatScreen &screen)
{
    screen.state().showTopToastText(QStringLiteral("Ahora eres IRCop"));
}

void ChatScreenServices::screenStarted(ChatScreen &) {}

void ChatScreenServices::screenStopped(ChatScreen &screen)
{
    radioPlaybackProvider(screen.state().container()).stop();
}

void ChatScreenServices::quitApplication()
{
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

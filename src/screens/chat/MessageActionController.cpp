/*
 * Carries out what the user picks for a chat message: reply, react, edit, pin, copy, translate,
 * open its thread and so on. Menu picks arrive as string keys in handleMessageMenuAction and bar
 * clicks as enum values in barAction, and both end in the same small methods. These reach the rest
 * of the program only through MessageActionHost, a set of callbacks and pointers that are mostly
 * checked before use. The free functions at the end fill that host from the container, attach a
 * controller to the message list and open the message search.
 */
#include "screens/chat/MessageActionController.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/actions/MessageActionDialogs.h"
#include "screens/chat/actions/MessageSearch.h"
#include "screens/chat/actions/MessageTagsDialog.h"
#include "store/MessageTags.h"
#include "store/ChatHistory.h"
#include "screens/chat/messagelist/MessageListSeams.h"
#include "screens/chat/messagelist/MessageRowStyle.h"
#include "screens/chat/messagelist/MessageReactions.h"
#include "screens/chat/operations/TranslationDialogs.h"
#include "services/Traductor.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/SmallPreferences.h"
#include "settings/ThemeNotifier.h"
#include "store/FavoriteMessages.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QDialog>
#include <QMenu>

// Receives the snack bar texts that have no overlay to appear on.
Q_LOGGING_CATEGORY(lcActions, "tertulia.actions")

namespace {

const QString failedText = QStringLiteral("No se pudo completar la acción");

// QIcon::fromTheme gives a null icon when the theme lacks the name; the entry then shows its label
// alone.
QIcon itemIcon(const MessageMenuItem &item)
{
    return QIcon::fromTheme(item.icon);
}

} // namespace

MessageActionController::MessageActionController(MessageActionHost host, QObject *parent)
    : QObject(parent), m_host(std::move(host))
{
}

// Asked for at each use and not stored. Null means that menus and dialogs are created without a
// parent.
QWidget *MessageActionController::window() const
{
    return m_host.window ? m_host.window() : nullptr;
}

AppTheme MessageActionController::theme() const
{
    return m_host.theme ? m_host.theme() : AppTheme{};
}

// Collects what the menu builders need beyond the message itself. A host without a reactionsOn
// callback counts as having reactions on, while one without a favourites store counts as not
// marked.
MessageActionFacts MessageActionController::factsFor(const ChatMessage &message, bool own) const
{
    MessageActionFacts f;
    f.own = own;
    f.reactionsOn = !m_host.reactionsOn || m_host.reactionsOn();
    f.favourite = m_host.favourites && m_host.favourites->isMarked(message);
    return f;
}

// Builds the menu without showing it. It deletes itself on close, so a caller only has to pop it
// up.
QMenu *MessageActionController::buildContextMenu(const ChatMessage &message, bool own, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MessageMenuItem &item : messageContextMenuItems(message, factsFor(message, own))) {
        QAction *a = menu->addAction(itemIcon(item), item.label);
        // The key travels with the action and decides what runs, so a label can be reworded
        // without touching the dispatch.
        a->setData(item.key);
    }
    QPointer<MessageActionController> self(this);
    // The message is copied into the handler because the menu stays open after this method
    // returns, and the list may change meanwhile.
    connect(menu, &QMenu::triggered, this, [self, message](QAction *a) {
        if (self)
            self->handleMessageMenuAction(a->data().toString(), message);
    });
    return menu;
}

// Works like buildContextMenu with a different list of entries. Both menus dispatch through
// handleMessageMenuAction, so a key has to mean the same in both.
QMenu *MessageActionController::buildMoreOptionsMenu(const ChatMessage &message, bool own, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTip(QStringLiteral("Más opciones"));
    for (const MessageMenuItem &item : moreOptionsItems(message, factsFor(message, own))) {
        QAction *a = menu->addAction(itemIcon(item), item.label);
        a->setData(item.key);
        if (item.key == QLatin1String("favorito")) {
            QFont f = a->font();
            a->setFont(f);
        }
    }
    QPointer<MessageActionController> self(this);
    connect(menu, &QMenu::triggered, this, [self, message](QAction *a) {
        if (self)
            self->handleMessageMenuAction(a->data().toString(), message);
    });
    return menu;
}

// Offers the quick reactions. The emoji is both label and data here, so a pick goes straight to
// the host's react callback and not through the key dispatch.
QMenu *MessageActionController::buildReactionsMenu(const ChatMessage &message, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTip(QStringLiteral("Reaccionar"));
    menu->setStyleSheet(QStringLiteral("QMenu::item{min-height:40px;font-size:18pt;padding:4px 16px;}"));
    for (const QString &emoji : quickReactions())
        menu->addAction(emoji)->setData(emoji);
    QPointer<MessageActionController> self(this);
    connect(menu, &QMenu::triggered, this, [self, message](QAction *a) {
        if (self && self->m_host.react)
            self->m_host.react(message, a->data().toString());
    });
    return menu;
}

// Without a position, as may happen when no pointer is involved, the menu opens at (100, 200)
// inside the window: a window whose corner is at (300, 50) on screen gives (400, 250). With no
// window either, (100, 200) is taken as a screen position. popup() returns at once, so the pick is
// handled later.
void MessageActionController::showMessageContextMenu(const ChatMessage &message, bool own, std::optional<QPoint> globalPos)
{
    QWidget *w = window();
    QPoint at = globalPos ? *globalPos : (w ? w->mapToGlobal(QPoint(100, 200)) : QPoint(100, 200));
    buildContextMenu(message, own, w)->popup(at);
}

void MessageActionController::showMessageMenu(const ChatMessage &message, bool own, QPoint globalPos)
{
    buildMoreOptionsMenu(message, own, window())->popup(globalPos);
}

void MessageActionController::showReactionsMenu(const ChatMessage &message, QPoint globalPos)
{
    buildReactionsMenu(message, window())->popup(globalPos);
}

// The new state is the opposite of isPinned in the message passed in, not of what the session
// holds now, so a menu left open acts on the state it was opened with.
void MessageActionController::togglePin(const ChatMessage &message)
{
    if (m_host.session)
        m_host.session->pinMessage(message, !message.isPinned);
}

// Applies only to a message still waiting to be sent, which is recognised by its pendingId. If the
// session returns false, nothing is shown.
void MessageActionController::sendPendingNow(const ChatMessage &message)
{
    if (!message.pendingId || !m_host.session)
        return;
    if (m_host.session->sendPendingNow(message.channel, *message.pendingId) && m_host.snack)
        m_host.snack(QStringLiteral("Mensaje enviado inmediatamente"), true, 2000);
}

// Takes a waiting message out before it is sent, under the same conditions as sendPendingNow.
void MessageActionController::deletePending(const ChatMessage &message)
{
    if (!message.pendingId || !m_host.session)
        return;
    if (m_host.session->deletePending(message.channel, *message.pendingId) && m_host.snack)
        m_host.snack(QStringLiteral("Mensaje eliminado antes de enviar"), true, 2000);
}

// The keys here must match those that the menu item lists put in their entries; an unknown key
// does nothing. An action whose callback or store is absent from the host is skipped.
void MessageActionController::handleMessageMenuAction(const QString &key, const ChatMessage &message)
{
    if (key == QLatin1String("responder")) {
        showReplyDialog(message);
    } else if (key == QLatin1String("reaccionar")) {
        if (m_host.showReactionPicker)
            m_host.showReactionPicker(message);
    } else if (key == QLatin1String("editar")) {
        showEditMessageDialog(message);
    } else if (key == QLatin1String("temporal")) {
        showTemporaryMessageDialog(message);
    } else if (key == QLatin1String("fijar")) {
        togglePin(message);
    } else if (key == QLatin1String("tag")) {
        // Tags are for channels only: "#sala" opens the dialog, while a private conversation named
        // after a nick does not.
        if (message.channel.startsWith(u'#') && m_host.showTags)
            m_host.showTags(message);
    } else if (key == QLatin1String("traducir")) {
        if (m_host.translate)
            m_host.translate(message);
    } else if (key == QLatin1String("favorito")) {
        if (m_host.favourites)
            m_host.favourites->toggle(message);
    } else if (key == QLatin1String("marcar_leido")) {
        // A read mark needs the reader's nick, the message's id and a session; if one is missing
        // the pick has no effect.
        const std::optional<QString> nick = m_host.sessionNick ? m_host.sessionNick() : std::nullopt;
        if (nick && !nick->isEmpty() && message.messageId && m_host.session)
            m_host.session->markRead(message.channel, *message.messageId, *nick);
    } else if (key == QLatin1String("copiar")) {
        if (m_host.setClipboard)
            m_host.setClipboard(message.message);
        if (m_host.snack)
            m_host.snack(QStringLiteral("Mensaje copiado"), true, 1000);
    } else if (key == QLatin1String("enlace")) {
        if (m_host.setClipboard)
            m_host.setClipboard(messagePermalink(message, m_host.webChatUrl ? m_host.webChatUrl() : QString()));
        if (m_host.snack)
            m_host.snack(QStringLiteral("Enlace copiado"), true, 1000);
    }
}

// Reports the outcome of a dialog's action. The given text is used for success only; failures
// share one fixed text.
void MessageActionController::confirm(bool ok, const QString &text)
{
    if (!m_host.snack)
        return;
    if (ok)
        m_host.snack(text, true, 4000);
    else
        m_host.snack(failedText, false, 4000);
}

// Opens the dialog without blocking, so the callbacks given to it run after the show method has
// returned. It deletes itself on close, and m_dialog is set to the latest one.
QWidget *MessageActionController::present(QDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    dialog->open();
    return dialog;
}

// Gives the dialog two callbacks: the first performs the edit and returns whether it worked, the
// second turns an outcome into a snack bar. Both hold the controller weakly, because the dialog
// belongs to the window and may outlive it.
QWidget *MessageActionController::showEditMessageDialog(const ChatMessage &message)
{
    QPointer<MessageActionController> self(this);
    auto *d = new EditMessageDialog(
        message, theme(),
        [self, message](const QString &text) {
            return self && self->m_host.session && self->m_host.session->editMessage(message.channel, *message.messageId, text);
        },
        [self](bool ok) {
            if (self)
                self->confirm(ok, QStringLiteral("Mensaje editado"));
        },
        window());
    return present(d);
}

QWidget *MessageActionController::showTemporaryMessageDialog(const ChatMessage &message)
{
    QPointer<MessageActionController> self(this);
    auto *d = new TemporaryMessageDialog(
        message, theme(),
        [self, message](int minutes) {
            // The session takes milliseconds, so 5 minutes become 300000. Widening to qint64
            // before multiplying matters: as a 32-bit int the product would overflow from 35792
            // minutes on.
            return self && self->m_host.session
                   && self->m_host.session->setMessageExpiry(message.channel, *message.messageId, qint64(minutes) * 60000);
        },
        [self](bool ok, int minutes) {
            if (self)
                self->confirm(ok, QStringLiteral("Mensaje se eliminará en ") + QString::number(minutes)
                                      + QStringLiteral(" minutos"));
        },
        window());
    return present(d);
}

QWidget *MessageActionController::showReplyDialog(const ChatMessage &message)
{
    // The reply goes to the conversation open now, read once here.
    const std::optional<QString> target = m_host.currentConversation ? m_host.currentConversation() : std::nullopt;
    QPointer<MessageActionController> self(this);
    auto *d = new ReplyDialog(
        message, theme(),
        [self, message, target](const QString &text) {
            // With no open conversation, or a blank name, nothing is sent and the false result
            // counts as a failure.
            if (!self || !target || target->trimmed().isEmpty() || !self->m_host.session)
                return false;
            // The message's id goes along as the one being answered, which is what ties the reply
            // to it.
            return self->m_host.session->sendMessage(*target, text, *message.messageId);
        },
        [self](bool ok) {
            if (self)
                self->confirm(ok, QStringLiteral("Respuesta enviada"));
        },
        window());
    return present(d);
}

// Shows a message with its replies and a way to add one. Returns null if the message has no id,
// since replies are looked up by it, or if the host has no clock.
QWidget *MessageActionController::showThreadDialog(const ChatMessage &message)
{
    if (!message.messageId || message.messageId->isEmpty() || !m_host.clock)
        return nullptr;
    const QString id = *message.messageId;
    // Prefers the session's own record of the message, which may be newer than the caller's copy,
    // and falls back to that copy when it isn't found.
    const ChatMessage root = m_host.session ? m_host.session->findMessage(message.channel, id).value_or(message) : message;
    const QString conversation = root.channel;
    QPointer<MessageActionController> self(this);
    ThreadSheet::Hooks hooks;
    // Asks the session anew at each call, so the sheet can pick up replies that arrive while it is
    // open. Without a controller or session the list is empty.
    hooks.replies = [self, conversation, id] {
        return self && self->m_host.session ? self->m_host.session->repliesTo(conversation, id) : QList<ChatMessage>();
    };
    hooks.send = [self, conversation, id](const QString &text) {
        return self && self->m_host.session && self->m_host.session->sendMessage(conversation, text, id);
    };
    hooks.nickColor = m_host.nickColor;
    QWidget *w = window();
    OverlayHost *overlay = w ? OverlayHost::of(w) : nullptr;
    QPointer<OverlayHost> o(overlay);
    // The close hook must exist before the sheet it closes, because the sheet's constructor takes
    // the hooks. This shared slot is captured empty and filled once the sheet is built; capturing
    // a plain pointer would freeze the null.
    auto closer = std::make_shared<QPointer<QWidget>>();
    // The overlay is told to close its sheet only while that sheet is still this one. Otherwise a
    // thread that had been replaced would close its successor; in that case, or with no overlay,
    // the sheet is closed directly.
    hooks.close = [o, closer] {
        if (o && o->bottomSheet() && o->bottomSheet() == closer->data())
            o->closeBottomSheet();
        else if (*closer)
            (*closer)->close();
    };
    auto *sheet = new ThreadSheet(root, theme(), *m_host.clock, hooks, overlay ? overlay->window() : nullptr);
    *closer = sheet;
    if (overlay) {
        // At least 60% of the window: 800 pixels give 480. Multiplying first keeps the integer
        // division from cutting the factor to 0.
        sheet->setMinimumHeight(overlay->window()->height() * 6 / 10);
        overlay->showBottomSheet(sheet);
    } else {
        // With no overlay the sheet is a window of its own and has to delete itself on close.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->resize(480, 560);
        sheet->show();
    }
    m_dialog = sheet;
    return sheet;
}

// Connects a host to the container's services. The callbacks keep bare pointers and references to
// those services, so the container must outlive the host and whatever copies it. nickColor is left
// unset here; addMessageActionSeams supplies it.
MessageActionHost messageActionHostFor(AppContainer &container, std::function<QWidget *()> window)
{
    MessageActionHost h;
    IRCService &irc = ircServiceProvider(container);
    // Set early, because callbacks below copy h.window when they are created; a copy taken before
    // this line would be empty.
    h.window = std::move(window);
    ThemeNotifier *themes = &themeProvider(container);
    // This and the similar callbacks read the notifier's state when called, so a changed theme or
    // setting applies without rebuilding the host.
    h.theme = [themes] { return themes->state(); };
    MessageDisplayNotifier *display = &messageDisplayProvider(container);
    h.reactionsOn = [display] { return display->state().reactionsEnabled; };
    h.threadsInChannels = [display] { return display->state().threadsInChannels; };
    h.favourites = &favoriteMessagesProvider(container);
    OptionalTextNotifier *current = &currentConversationProvider(container);
    h.currentConversation = [current] { return current->state(); };
    OptionalTextNotifier *nick = &sessionNickProvider(container);
    h.sessionNick = [nick] { return nick->state(); };
    h.session = ircMessageSession(irc);
    // Without the list's own lookup the chosen reaction still reaches the session.
    const IRCService::ReactionToggle toggle = [&irc](const QString &c, const QString &id, const QString &emoji) {
        irc.toggleReaction(c, id, emoji);
    };
    h.react = [&irc, toggle](const ChatMessage &m, const QString &emoji) {
        return irc.reactToMessage(m, emoji, toggle);
    };
    h.showReactionPicker = [&irc, toggle, w = h.window](const ChatMessage &m) {
        if (QWidget *anchor = w ? w() : nullptr)
            showReactionPicker(anchor, m, reactThroughSession(irc, toggle));
    };
    MessageTagsNotifier *tags = &messageTagsProvider(container);
    Clock *clock = &clockProvider(container);
    h.showTags = [tags, clock, themes, w = h.window](const ChatMessage &m) {
        showMessageTagsDialog(m, *tags, *clock, themes->state(), w ? w() : nullptr);
    };
    Traductor *traductor = &traductorProvider(container);
    // Finds the overlay through the window at the time of the call. When there is no window or
    // overlay, the text goes to the log.
    h.snack = [w = h.window](const QString &text, bool success, int ms) {
        QWidget *anchor = w ? w() : nullptr;
        if (OverlayHost *o = anchor ? OverlayHost::of(anchor) : nullptr)
            o->showSnackBar(text, success ? SnackBar::Kind::Success : SnackBar::Kind::Error, ms);
        else
            qCInfo(lcActions) << text;
    };
    // Copies h.snack, so it has to come after that assignment. Messages from the translation are
    // passed with success false and so appear in the error style.
    h.translate = [traductor, w = h.window, snack = h.snack](const ChatMessage &m) {
        QWidget *anchor = w ? w() : nullptr;
        if (!anchor)
            return;
        // Lets the translation check whether the window still exists before it shows something on
        // it, since the user may close it meanwhile.
        QPointer<QWidget> guard(anchor);
        runTranslateAction(anchor, *traductor, m.message, [guard] { return !guard.isNull(); },
                           [snack](const QString &text, int ms) { snack(text, false, ms); });
    };
    // Read once, unlike the notifier states above, so permalinks keep the address configured when
    // the host was built.
    const QString web = configProvider(container).webChatUrl;
    h.webChatUrl = [web] { return web; };
    h.setClipboard = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    h.clock = &clockProvider(container);
    return h;
}

void MessageActionController::contextMenu(const ChatMessage &message, bool own, std::optional<QPoint> globalPos)
{
    showMessageContextMenu(message, own, globalPos);
}

// Runs a click on a message's action bar. Position matters only for the two actions that open a
// menu. The thread view is reached from here and has no key in handleMessageMenuAction.
void MessageActionController::barAction(MessageBarAction action, const ChatMessage &message, bool own, QPoint globalPos)
{
    switch (action) {
    case MessageBarAction::reply: showReplyDialog(message); break;
    case MessageBarAction::reactMenu: showReactionsMenu(message, globalPos); break;
    case MessageBarAction::edit: showEditMessageDialog(message); break;
    case MessageBarAction::pin: togglePin(message); break;
    case MessageBarAction::more: showMessageMenu(message, own, globalPos); break;
    case MessageBarAction::thread: showThreadDialog(message); break;
    case MessageBarAction::sendPendingNow: sendPendingNow(message); break;
    case MessageBarAction::deletePending: deletePending(message); break;
    }
}

// Adds the message actions to the list's seams. It reads seams.senders and seams.react, so these
// must be set before the call; later changes to them don't reach the controller.
void addMessageActionSeams(MessageListSeams &seams, AppContainer &container, std::function<QWidget *()> window)
{
    MessageActionHost host = messageActionHostFor(container, std::move(window));
    // Uses the list's own colours, so that a nick looks the same in a thread as in the list, with
    // a substitute when the list has no sender lookup.
    host.nickColor = [look = seams.senders](const QString &nick) {
        return look ? look->nickColor(nick) : standInNickColor(nick);
    };
    // The bar's reactions go through the list's own lookup (the message, never a made-up id).
    if (ReactToMessage react = seams.react) {
        // The list's lookup reports no result to this callback, so true here means only that the
        // reaction was handed on.
        host.react = [react](const ChatMessage &m, const QString &emoji) {
            react(m, emoji);
            return true;
        };
        host.showReactionPicker = [react, w = host.window](const ChatMessage &m) {
            if (QWidget *anchor = w ? w() : nullptr)
                showReactionPicker(anchor, m, react);
        };
    }
    // The list's copies of its seams share the controller; it goes with the last.
    auto controller = std::make_shared<MessageActionController>(std::move(host));
    // The list and the controller share one session, so pins, edits and replies act on the same
    // messages the list works with.
    seams.session = controller->host().session;
    seams.rowActions = controller;
    seams.clock = &clockProvider(container);
    SendDelayNotifier *delay = &sendDelayProvider(container);
    // Read at each call, so a changed delay applies to the next message without setting up the
    // seams again.
    seams.sendDelaySeconds = [delay] { return delay->state(); };
}

// Opens a search over the messages passed in and over the stored history. The server is read once,
// so the dialog keeps searching the one that was current when it opened, even after a change of
// connection.
MessageSearchDialog *openMessageSearchDialog(AppContainer &container, QWidget *parent, const QList<ChatMessage> &messages,
                                             std::function<void(const ChatMessage &)> chosen,
                                             std::function<void()> closed)
{
    IRCService &irc = ircServiceProvider(container);
    const QString host = irc.currentHost();
    ChatHistory *history = &chatHistoryProvider(container);
    // One conversation's file per step of the search.
    const QString lead = history->partitionFor(host) + u'|';
    StoredSearch stored(
        [history, lead] {
            QStringList targets;
            for (const QString &key : history->store().keysForServer(lead.chopped(1)))
                targets << key.mid(lead.size());
            return targets;
        },
        [history, host](const QString &conversation, const HistoryQuery &q, int limit) {
            // The query is copied and narrowed to one conversation, while its other criteria stay
            // as the user entered them.
            HistoryQuery one = q;
            one.target = conversation;
            return history->search(limit, host, one);
        });
    // An empty host is passed as no value, so the dialog can tell that there is no current server.
    auto *dialog = new MessageSearchDialog(messages, host.isEmpty() ? std::nullopt : std::optional<QString>(host),
                                           std::move(stored), std::move(chosen), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished is emitted whether the dialog is accepted or rejected, so the caller hears of both.
    // The closed callback may be empty.
    QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)](int) {
        if (closed)
            closed();
    });
    dialog->open();
    return dialog;
}

/*
 * Carries out what the slash commands ask of a mounted chat screen. SlashCommands works against
 * the CommandHost interface, and this class answers by forwarding to ChatScreenState, by opening
 * dialogs over the screen, or by calling hooks and services found in the app container. Hooks are
 * looked up at the moment of the call, so a subsystem installed later is still picked up; where
 * none is filled, most entries fall back to the CommandHost default. Callbacks handed to dialogs
 * and to the translation code hold QPointers instead of this host, because they can run after it
 * is gone.
 */
#include "screens/chat/ChatCommandHost.h"

#include "screens/chat/ChatScreenSlots.h"

#include "commands/CommandAliases.h"
#include "commands/CommandArguments.h"
#include "commands/CommandDialogs.h"
#include "commands/JoinChannelDialog.h"
#include "screens/chat/ChannelScreenHooks.h"
#include "screens/chat/ChatCommandHooks.h"
#include "core/AppContainer.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/operations/TranslationDialogs.h"
#include "services/TranslationCommands.h"
#include "services/Traductor.h"
#include "settings/ThemeNotifier.h"
#include "store/ScheduledMessages.h"
#include "users/UsersServices.h"

#include <QLineEdit>

// The commands receive this host while it is still being constructed. m_joinDialog is declared
// after m_commands and so is not initialised yet, which means the SlashCommands constructor must
// not call back into the join dialog methods.
ChatCommandHost::ChatCommandHost(ChatScreenState &state)
    : m_state(state), m_commands(std::make_unique<SlashCommands>(*this, CommandServices::fromContainer(state.container())))
{
}

// Destroying m_commands nulls the QPointer that an open join dialog captured, so the dialog can
// stay open and simply answer Ignored from then on.
ChatCommandHost::~ChatCommandHost() = default;

void ChatCommandHost::showJoinDialog()
{
    // One join dialog at a time: a second request raises the open one. m_joinDialog is a QPointer,
    // so it turns null by itself once the dialog is deleted and the next call builds a new one.
    if (m_joinDialog) {
        m_joinDialog->raise();
        return;
    }
    // The dialog may outlive this host (a tear-down while it is open).
    QPointer<SlashCommands> commands(m_commands.get());
    m_joinDialog = showJoinChannelDialog(
        &m_state.screen(), themeProvider(m_state.container()).state(),
        [commands](const QString &channel, const std::optional<QString> &key) {
            // The outcome goes back to the dialog. With the commands gone nothing is joined and
            // the dialog is told Ignored.
            return commands ? commands->joinChannelFromUi(channel, key) : JoinOutcome::Ignored;
        },
        toastFunction());
}

std::function<void(const QString &, int)> ChatCommandHost::toastFunction() const
{
    // Captures the state, not this host, so a toast still works when the host has been dropped but
    // the state lives on. Callers count in seconds and the state in milliseconds: 3 becomes 3000.
    QPointer<ChatScreenState> alive(&m_state);
    return [alive](const QString &text, int seconds) {
        if (alive)
            alive->showTopToastText(text, seconds * 1000);
    };
}

bool ChatCommandHost::isMounted() const { return m_state.isMounted(); }

std::optional<QString> ChatCommandHost::currentConversation() const { return m_state.currentConversation(); }

void ChatCommandHost::setCurrentConversation(const std::optional<QString> &conversation)
{
    m_state.setCurrentConversation(conversation);
}

// No nick yet is reported as an empty string, since the interface has no optional here.
QString ChatCommandHost::sessionNick() const { return m_state.sessionNick().value_or(QString()); }

QStringList ChatCommandHost::conversationOrder() const
{
    // The tracker keeps first-sight order; it is brought up to date with the session's map first.
    ConversationOrder &order = conversationOrderProvider(m_state.container());
    // Although the method is const, this updates the container's shared tracker. Without it,
    // conversations opened since the last sync would be missing from the order.
    order.sync(m_state.irc().channels().keys());
    return order.ordered();
}

void ChatCommandHost::rebuild() { m_state.prepareMessages(); }

void ChatCommandHost::clearJoinChannelField()
{
    // Does nothing when no join dialog is open, so a command typed in the composer can call it
    // freely.
    if (m_joinDialog)
        m_joinDialog->channelField()->clear();
}

bool ChatCommandHost::hasRestoredMessages(const QString &key) const { return m_state.hasRestoredMessages(key); }

void ChatCommandHost::setRestoredMessages(const QString &key, const QList<ChatMessage> &messages)
{
    m_state.keepRestoredMessages(key, messages);
}

void ChatCommandHost::showTopToast(const QString &text, int seconds) { m_state.showTopToastText(text, seconds * 1000); }

void ChatCommandHost::showIrcOpDeniedSnack()
{
    // The moderation's own notice wins when it is installed; otherwise the screen shows this plain
    // one.
    if (CommandStaffTools *staff = chatCommandHooksProvider(m_state.container()).staff.get()) {
        staff->showIrcOpDeniedSnack(m_state.screen());
        return;
    }
    m_state.showSnackBar(QStringLiteral("No tienes permiso para usar herramientas de IRCop"), false, 3000);
}

void ChatCommandHost::sendComposerText(const QString &text)
{
    // The target is whatever conversation is open now. With none, the text is not sent and the
    // user is told to choose one first.
    const std::optional<QString> target = m_state.currentConversation();
    if (!target) {
        m_state.showTopToastText(QStringLiteral("Elige una conversación antes de escribir"));
        return;
    }
    sendScheduledMessage(m_state.irc(), *target, text);
}

void ChatCommandHost::disconnectAndLogout(const QString &reason) { m_state.disconnectAndLogout(reason); }

void ChatCommandHost::showCommandHelp(bool staff)
{
    showCommandHelpDialog(&m_state.screen(), themeProvider(m_state.container()).state(), staff);
}

void ChatCommandHost::showAliasList()
{
    showAliasListDialog(&m_state.screen(), themeProvider(m_state.container()).state(),
                        commandAliasesProvider(m_state.container()), toastFunction());
}

// ---- translation ---------------------------------------------------------------------------

TranslationCommandContext ChatCommandHost::translationContext() const
{
    // Bundles the translation services with callbacks into the screen. The callbacks hold only a
    // weak pointer to the state, so one that runs after tear-down reports an empty conversation,
    // reports itself unmounted, or does nothing.
    AppContainer &c = m_state.container();
    TranslationCommandContext context(traductorProvider(c), autoTranslationProvider(c), translationChannelsProvider(c));
    ChatScreenState *state = &m_state;
    QPointer<ChatScreenState> alive(state);
    context.currentConversation = [alive] { return alive ? alive->currentConversation().value_or(QString()) : QString(); };
    context.isMounted = [alive] { return alive && alive->isMounted(); };
    context.showTopToast = [alive](const QString &text, int ms) {
        if (alive)
            alive->showTopToastText(text, ms);
    };
    // The target comes from the caller and not from the current conversation, so a translation
    // that arrives after the user has switched still goes where it was meant to.
    context.send = [alive](const QString &target, const QString &text) {
        if (alive)
            sendScheduledMessage(alive->irc(), target, text);
    };
    context.showStatusDialog = [alive] {
        if (!alive)
            return;
        // The container is fetched again through the checked pointer, and the channels and cache
        // size are read now, so the dialog shows the status at the time it opens.
        AppContainer &container = alive->container();
        QStringList channels;
        for (const QString &channel : translationChannelsProvider(container).state())
            channels << channel;
        auto *dialog = new AutoTraductorDialog(
            translationStatusLines(traductorProvider(container).cacheSize(), channels,
                                   alive->currentConversation().value_or(QString())),
            &alive->screen());
        // open() returns at once and nobody keeps the pointer, so the dialog has to delete itself
        // when closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    };
    return context;
}

void ChatCommandHost::translationCommand(const QString &command, const QStringList &words)
{
    // All translation commands meet here with a fresh context; the methods below differ in the
    // command word and arguments they pass.
    handleTranslationCommand(translationContext(), command, words);
}

void ChatCommandHost::toggleChannelTranslation(const QStringList &args) { translationCommand(QStringLiteral("traducir"), args); }

void ChatCommandHost::showTranslatorStatus() { translationCommand(QStringLiteral("tradstatus"), {}); }

void ChatCommandHost::translationTest(const QStringList &args) { translationCommand(QStringLiteral("tradtest"), args); }

void ChatCommandHost::clearTranslationCache()
{
    // The cache is emptied before the shared handler runs, so whatever the handler reads from it
    // already reflects the clearing.
    traductorProvider(m_state.container()).clearCache();
    translationCommand(QStringLiteral("tradeclear"), {});
}

void ChatCommandHost::translateAndSend(const QString &line)
{
    // Receives the raw line and parses it again to get the arguments. A line that does not parse
    // is passed on as an empty argument list, leaving the reply to the handler.
    const std::optional<CommandLine> command = CommandLine::parse(line);
    translationCommand(QStringLiteral("t"), command ? command->args : QStringList());
}

// ---- channel screens: the result dialogs, through the hooks they install ------------------

void ChatCommandHost::showWhoResultsWhenReady(const QString &mask)
{
    // An unset std::function tests false, so the base class answers until the channel screens
    // install theirs. The hook gets the screen because it has no other way to reach it from here.
    if (auto &hook = channelScreenHooksProvider(m_state.container()).showWhoResultsWhenReady)
        hook(m_state.screen(), mask);
    else
        CommandHost::showWhoResultsWhenReady(mask);
}

void ChatCommandHost::showChannelListWhenReady(const std::optional<QString> &pattern)
{
    if (auto &hook = channelScreenHooksProvider(m_state.container()).showChannelListWhenReady)
        hook(m_state.screen(), pattern);
    else
        CommandHost::showChannelListWhenReady(pattern);
}

void ChatCommandHost::summarizeChannel()
{
    const ChatScreenActions &actions = chatScreenActionsProvider(m_state.container());
    // The summary shares the table of named actions that ChatScreen::runShortcut consults. A
    // missing key and a key bound to an empty function both lead to the default; calling an empty
    // function would throw.
    const auto it = actions.shortcuts.constFind(QStringLiteral("summarizeChannel"));
    if (it == actions.shortcuts.constEnd() || !*it) {
        CommandHost::summarizeChannel();
        return;
    }
    (*it)(m_state.screen());
}

bool ChatCommandHost::isStaffNick(const QString &nick)
{
    const CommandStaffTools *staff = chatCommandHooksProvider(m_state.container()).staff.get();
    // Without the moderation part the question goes to the base class.
    return staff ? staff->isStaffNick(nick) : CommandHost::isStaffNick(nick);
}

void ChatCommandHost::appendStaffAudit(const QString &action, const QString &target,
                                       const std::optional<QString> &detail)
{
    // Unlike its neighbours this has no base call: with no moderation part installed, the entry is
    // not recorded.
    if (CommandStaffTools *staff = chatCommandHooksProvider(m_state.container()).staff.get())
        staff->appendStaffAudit(action, target, detail);
}

void ChatCommandHost::showIrcOpResultsWhenReady(const QString &title)
{
    if (CommandStaffTools *staff = chatCommandHooksProvider(m_state.container()).staff.get())
        staff->showIrcOpResultsWhenReady(m_state.screen(), title);
    else
        CommandHost::showIrcOpResultsWhenReady(title);
}

// The leading :: picks the free function. Without it the name would resolve to this one-argument
// member and the call would not compile.
bool ChatCommandHost::isRobotNick(const QString &nick) { return ::isRobotNick(m_state.container(), nick); }

void ChatCommandHost::requestWhoisAndShow(const QString &nick)
{
    if (auto &hook = chatCommandHooksProvider(m_state.container()).requestWhoisAndShow)
        hook(m_state.screen(), nick);
    else
        CommandHost::requestWhoisAndShow(nick);
}

void ChatCommandHost::showChannelUsersDialog(const QString &channel)
{
    if (auto &hook = chatCommandHooksProvider(m_state.container()).showChannelUsersDialog)
        hook(m_state.screen(), channel);
    else
        CommandHost::showChannelUsersDialog(channel);
}

void ChatCommandHost::handleGameCommand(const QString &channel, const QStringList &words)
{
    // Both game entries test the same object, so game commands and challenges become available
    // together when the games part is installed.
    if (CommandGames *games = chatCommandHooksProvider(m_state.container()).games.get())
        games->handleGameCommand(m_state.screen(), channel, words);
    else
        CommandHost::handleGameCommand(channel, words);
}

void ChatCommandHost::challengeTicTacToe(const QString &nick)
{
    if (CommandGames *games = chatCommandHooksProvider(m_state.container()).games.get())
        games->challengeTicTacToe(m_state.screen(), nick);
    else
        CommandHost::challengeTicTacToe(nick);
}

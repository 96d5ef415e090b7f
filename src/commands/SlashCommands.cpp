/*
 * Runs the slash commands typed in the chat. A line is parsed, tried as an alias, then offered to
 * one group of commands after another until a group returns true, which means the word was its own
 * even if only an error was shown. Commands act through the services and report through the host,
 * so no widget is touched here. Joining has its own path, shared by /join, callers outside the
 * commands and the pending channel at start. Work that must wait for the server runs on timers
 * that check first whether the screen is still mounted.
 */
#include "commands/SlashCommands.h"

#include "commands/CommandAliases.h"
#include "commands/CommandHelp.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "store/ConversationNotifiers.h"
#include "store/MessagesNotifier.h"

#include <algorithm>

namespace {

const QString kNotConnected = QStringLiteral("No estás conectado al servidor");
const QString kBadNick = QStringLiteral("Por favor ingresa un nick válido");
const QString kBadChannel = QStringLiteral("Por favor ingresa un canal válido");
const QString kNeedsChannel = QStringLiteral("Debes estar en un canal para usar este comando");

// Only "#" marks a channel here; a missing conversation and a private one both give false.
bool isChannel(const std::optional<QString> &conversation)
{
    return conversation && conversation->startsWith(u'#');
}

} // namespace

CommandServices CommandServices::fromContainer(AppContainer &container)
{
    // The lambda keeps a pointer to the notifier and reads its state on each call, so restored
    // messages come from the list as it is then and not from a copy made here. The container's
    // notifier has to outlive these services.
    MessagesNotifier *messages = &messagesNotifierProvider(container);
    return CommandServices{ircServiceProvider(container),
                           clockProvider(container),
                           commandAliasesProvider(container),
                           channelStatesProvider(container),
                           openConversationsProvider(container),
                           unreadCountsProvider(container),
                           [messages]() { return messages->state(); }};
}

// The host is held by reference and must outlive this object.
SlashCommands::SlashCommands(CommandHost &host, CommandServices services, QObject *parent)
    : QObject(parent), m_host(host), m_services(std::move(services))
{
}

// True means "stop": there is no connection and the user has been told. Callers return at once.
bool SlashCommands::needsConnection(int seconds)
{
    if (m_services.irc.isConnected())
        return false;
    toast(kNotConnected, seconds);
    return true;
}

// Returns the name as the host stores it, with its case unchanged; nullopt covers both no
// conversation and a private one.
std::optional<QString> SlashCommands::currentChannel() const
{
    const auto current = m_host.currentConversation();
    return isChannel(current) ? current : std::nullopt;
}

// Without a session nick the answer is no, and the host is not asked.
bool SlashCommands::staff()
{
    const QString nick = m_host.sessionNick();
    return !nick.isEmpty() && m_host.isStaffNick(nick);
}

// Runs `work` once after `ms` milliseconds of the injected clock. With `this` as the context of
// the connection, the work is dropped if this object is destroyed first, so callers may capture
// `this`. They still have to check the screen themselves.
void SlashCommands::later(qint64 ms, std::function<void()> work)
{
    ClockTimer *timer = m_services.clock.createTimer(this).release();
    timer->setSingleShot(true);
    connect(timer, &ClockTimer::timeout, this, [timer, work = std::move(work)] {
        // deleteLater waits for the event loop, so the timer is not destroyed inside its own
        // signal.
        timer->deleteLater();
        work();
    });
    timer->start(ms);
}

// Shows the usage text for a missing argument and a different message for a blank nick or one with
// a line break. After nullopt the caller has nothing more to report.
std::optional<QString> SlashCommands::nickArgument(const CommandLine &cmd, const QString &usage)
{
    if (cmd.args.isEmpty()) {
        toast(usage, 4);
        return std::nullopt;
    }
    const QString nick = cmd.firstTrimmed();
    if (nick.isEmpty() || holdsLineBreak(nick)) {
        toast(kBadNick, 4);
        return std::nullopt;
    }
    return nick;
}

// Without a second argument the current conversation is the channel: "/invite ana" typed in
// "#sala" gives "ana" and "#sala". In a private conversation the "#" test fails. Both outputs are
// written even when the result is false, so they count only after true.
bool SlashCommands::nickAndChannel(const CommandLine &cmd, QString &nick, QString &channel) const
{
    nick = cmd.firstTrimmed();
    channel = cmd.secondTrimmed();
    if (channel.isEmpty())
        channel = m_host.currentConversation().value_or(QString());
    return !nick.isEmpty() && channel.startsWith(u'#') && !holdsLineBreak(nick) && !holdsLineBreak(channel);
}

// ---- the dispatcher

void SlashCommands::handleSlashCommand(const QString &line, int depth)
{
    // A line that does not parse as a command is dropped without a message.
    const auto parsed = CommandLine::parse(line);
    if (!parsed)
        return;
    const CommandLine &cmd = *parsed;

    // Handled before the alias lookup, so no alias named "alias" or "unalias" can block the way to
    // removing aliases.
    if (cmd.word == u"alias" || cmd.word == u"unalias") {
        handleAliasCommand(cmd.word, cmd.args);
        return;
    }
    const CommandAliasMap &aliases = m_services.aliases.state();
    // Aliases come before the built-in commands, so an alias with the name of a built-in one
    // replaces it.
    if (const auto it = aliases.constFind(cmd.word); it != aliases.constEnd()) {
        // Each expansion passes on depth + 1. An alias that calls itself, or two that call each
        // other, therefore end with this toast instead of recursing forever.
        if (depth > maxAliasDepth) {
            toast(QStringLiteral("Alias demasiado anidado (máx. %1)").arg(maxAliasDepth), 4);
            return;
        }
        expandAlias(it.value(), cmd.args, depth + 1);
        return;
    }
    // The first group that returns true ends the search. Each group checks its own permissions, as
    // the test below is reached only by words that none of them took.
    if (runUserCommand(cmd, line) || runModerationCommand(cmd) || runOperLogin(cmd)
        || runChannelCommand(cmd) || runConversationCommand(cmd, line) || runServerInfoCommand(cmd))
        return;
    // An operator word without a handler: other users see the denial, staff see the
    // unknown-command message.
    if (isOperCommand(cmd.word) && !staff()) {
        m_host.showIrcOpDeniedSnack();
        return;
    }
    toast(QStringLiteral("Comando desconocido: /") + cmd.word, 2);
}

// Games, whispers, private conversations and commands about users.
bool SlashCommands::runUserCommand(const CommandLine &cmd, const QString &line)
{
    // `line` is the whole typed line; /msg and /whisper split it again themselves to get the
    // message text, while the other commands use the parsed arguments.
    const QString &w = cmd.word;
    IRCService &irc = m_services.irc;

    if (w == u"juego" || w == u"juegos" || w == u"trivial" || w == u"ahorcado" || w == u"dados") {
        const auto channel = currentChannel();
        if (!channel) {
            toast(QStringLiteral("Los juegos se lanzan desde un canal"), 4);
            return true;
        }
        // /juego and /juegos are mere prefixes, while the other words name the game: "/trivial
        // cine" and "/juego trivial cine" both pass on "trivial", "cine".
        const QStringList words = w.startsWith(u"juego") ? cmd.args : QStringList{w} + cmd.args;
        m_host.handleGameCommand(*channel, words);
        return true;
    }
    if (w == u"tresenraya" || w == u"ttt") {
        const QString nick = cmd.firstTrimmed();
        if (nick.isEmpty() || holdsLineBreak(nick)) {
            toast(QStringLiteral("Uso: /tresenraya <nick>"), 4);
            return true;
        }
        m_host.challengeTicTacToe(nick);
        return true;
    }
    if (w == u"susurro" || w == u"whisper" || w == u"susurrar") {
        const auto channel = currentChannel();
        if (!channel) {
            toast(QStringLiteral("Los susurros se envían desde un canal"), 4);
            return true;
        }
        // One leading argument, then the message: the nick is stored under "arg1" and the text
        // under "message". A failed split leaves both empty, which leads to the usage text.
        const auto split = splitCommandArguments(line, 1);
        const QString nick = split ? split->value(QStringLiteral("arg1")).trimmed() : QString();
        const QString text = split ? split->value(QStringLiteral("message")).trimmed() : QString();
        if (nick.isEmpty() || text.isEmpty() || holdsLineBreak(nick)) {
            toast(QStringLiteral("Uso: /susurro <nick> <mensaje>"), 4);
            return true;
        }
        // sendWhisper reports failure, and only then is there a toast.
        if (!irc.sendWhisper(*channel, nick, text))
            toast(QStringLiteral("No se pudo enviar el susurro"), 4);
        return true;
    }
    if (w == u"query") {
        const auto typedNick = nickArgument(cmd, QStringLiteral("Uso: /query <nick> [mensaje]"));
        if (!typedNick)
            return true;
        const QString &nick = *typedNick;
        // The message is optional: with an empty text openPrivate opens the conversation and sends
        // nothing.
        openPrivate(nick, asMultiLine(cmd.rest()));
        toast(QStringLiteral("Abriendo mensaje privado con ") + nick + QStringLiteral("..."), 2);
        return true;
    }
    if (w == u"msg") {
        const auto split = splitCommandArguments(line, 1);
        if (!split) {
            toast(QStringLiteral("Uso: /msg <nick> <mensaje>"), 4);
            return true;
        }
        const QString nick = split->value(QStringLiteral("arg1")).trimmed();
        if (nick.isEmpty() || holdsLineBreak(nick)) {
            toast(kBadNick, 4);
            return true;
        }
        // Checked before openPrivate, so that without a connection the user stays in the present
        // conversation.
        if (needsConnection())
            return true;
        openPrivate(nick, asMultiLine(split->value(QStringLiteral("message"))));
        toast(QStringLiteral("Enviando mensaje privado a ") + nick + QStringLiteral("..."), 2);
        return true;
    }
    if (w == u"whois") {
        const auto typedNick = nickArgument(cmd, QStringLiteral("Uso: /whois <nick>"));
        if (!typedNick)
            return true;
        const QString &nick = *typedNick;
        // Has to come before the request, as a bot would leave the user waiting for an answer.
        if (m_host.isRobotNick(nick)) {
            toast(QStringLiteral("Los bots no responden a WHOIS. No se realizará la consulta para ") + nick
                      + QStringLiteral("."),
                  3);
            return true;
        }
        irc.sendWhois(nick);
        m_host.requestWhoisAndShow(nick);
        toast(QStringLiteral("Solicitando información de ") + nick + QStringLiteral("..."), 2);
        return true;
    }
    if (w == u"nick") {
        const auto typedNick = nickArgument(cmd, QStringLiteral("Uso: /nick <nuevonick>"));
        if (!typedNick)
            return true;
        const QString &nick = *typedNick;
        if (needsConnection())
            return true;
        irc.changeNick(nick);
        toast(QStringLiteral("Cambiando nick a ") + nick + QStringLiteral("..."), 2);
        return true;
    }
    if (w == u"ignore" || w == u"unignore") {
        const bool on = w == u"ignore";
        const auto typedNick = nickArgument(cmd, on ? QStringLiteral("Uso: /ignore <nick>") : QStringLiteral("Uso: /unignore <nick>"));
        if (!typedNick)
            return true;
        const QString &nick = *typedNick;
        if (on) {
            irc.ignore(nick);
            toast(QStringLiteral("Ignorando mensajes de ") + nick + QStringLiteral("..."), 2);
        } else {
            irc.unignore(nick);
            toast(QStringLiteral("Dejando de ignorar mensajes de ") + nick + QStringLiteral("..."), 2);
        }
        return true;
    }
    return false;
}

// Topic, welcome, WHO, LIST, NAMES, joining and leaving, invitations.
bool SlashCommands::runChannelCommand(const CommandLine &cmd)
{
    const QString &w = cmd.word;
    IRCService &irc = m_services.irc;

    if (w == u"topic") {
        const auto channel = currentChannel();
        if (!channel) {
            toast(kNeedsChannel, 4);
            return true;
        }
        // Without arguments /topic shows the known topic; with text it sets a new one.
        if (cmd.args.isEmpty()) {
            showTopic(*channel);
            return true;
        }
        // Folded onto one line, because a line break would end the TOPIC command.
        const QString topic = onOneLine(cmd.all());
        irc.setTopic(*channel, topic);
        toast(QStringLiteral("Cambiando topic a: ") + topic + QStringLiteral("..."), 2);
        return true;
    }
    if (w == u"bienvenida" || w == u"welcome") {
        const auto channel = currentChannel();
        if (!channel) {
            toast(QStringLiteral("Usa /bienvenida desde un canal"), 2);
            return true;
        }
        if (!irc.supportsMetadata()) {
            toast(QStringLiteral("El servidor no admite metadatos de canal"), 2);
            return true;
        }
        const QString text = onOneLine(cmd.all()).trimmed();
        if (text.isEmpty()) {
            // nullopt removes the stored welcome, so /bienvenida without text clears it.
            irc.setMetadata(*channel, QStringLiteral("parlavox.welcome"), std::nullopt);
            toast(QStringLiteral("Quitando la bienvenida de ") + *channel + QStringLiteral("..."), 2);
        } else {
            irc.setMetadata(*channel, QStringLiteral("parlavox.welcome"), text);
            toast(QStringLiteral("Bienvenida de ") + *channel + QStringLiteral(" actualizada"), 2);
        }
        return true;
    }
    if (w == u"who" || w == u"names") {
        const bool who = w == u"who";
        const QString usage = who ? QStringLiteral("Uso: /who <canal> o estar en un canal")
                                  : QStringLiteral("Uso: /names <canal> o estar en un canal");
        QString target = cmd.firstTrimmed();
        // Only a missing argument falls back to the current channel; a target that was typed need
        // not be a channel name.
        if (cmd.args.isEmpty()) {
            const auto channel = currentChannel();
            if (!channel) {
                toast(usage, 4);
                return true;
            }
            target = *channel;
        }
        if (holdsLineBreak(target)) {
            toast(usage, 4);
            return true;
        }
        if (who) {
            irc.sendWho(target);
            m_host.showWhoResultsWhenReady(target);
            toast(QStringLiteral("Solicitando información de usuarios..."), 4);
        } else {
            irc.requestNames(target);
            m_host.showChannelUsersDialog(target);
            toast(QStringLiteral("Solicitando lista de usuarios..."), 4);
        }
        return true;
    }
    if (w == u"list") {
        // nullopt means that no pattern was typed. The host receives that difference, while the
        // service gets an empty string.
        const std::optional<QString> pattern = cmd.args.isEmpty() ? std::nullopt : std::optional(cmd.all());
        if (pattern && holdsLineBreak(*pattern)) {
            toast(QStringLiteral("Uso: /list [patrón]"), 4);
            return true;
        }
        irc.requestChannelList(pattern.value_or(QString()));
        m_host.showChannelListWhenReady(pattern);
        QString text = QStringLiteral("Solicitando lista de canales");
        if (pattern)
            text += QStringLiteral(" (patrón: ") + *pattern + QLatin1Char(')');
        toast(text + QStringLiteral("..."), 2);
        return true;
    }
    if (w == u"join") {
        if (cmd.args.isEmpty()) {
            toast(QStringLiteral("Uso: /join <canal> [contraseña]"), 4);
            return true;
        }
        if (needsConnection())
            return true;
        const QString channel = cmd.firstTrimmed();
        if (channel.isEmpty()) {
            toast(kBadChannel, 4);
            return true;
        }
        // nullopt stands for a join without a key; joinChannelFromUi turns it into an empty string
        // for the service.
        const std::optional<QString> key = cmd.args.size() >= 2 ? std::optional(cmd.secondTrimmed()) : std::nullopt;
        if (key && holdsLineBreak(*key)) {
            toast(QStringLiteral("Uso: /join <canal> [contraseña]"), 4);
            return true;
        }
        // Refused is the only outcome treated as an error. The name shown in the toast is the
        // typed one, not the canonical one.
        if (joinChannelFromUi(channel, key) == JoinOutcome::Refused) {
            toast(kBadChannel, 4);
            return true;
        }
        toast(QStringLiteral("Uniéndose a ") + channel + QStringLiteral("..."), 2);
        return true;
    }
    if (w == u"part") {
        if (needsConnection())
            return true;
        QString name = cmd.firstTrimmed();
        if (cmd.args.isEmpty()) {
            const auto channel = currentChannel();
            if (!channel) {
                toast(QStringLiteral("Uso: /part [canal]\nO estar en un canal para salir"), 4);
                return true;
            }
            name = *channel;
        }
        if (name.isEmpty() || holdsLineBreak(name)) {
            toast(QStringLiteral("Por favor especifica un canal o está en uno"), 4);
            return true;
        }
        // leaveChannel compares with a lower-case name that starts with "#", so the form is made
        // here: "Sala" becomes "#sala".
        const QString normalised = (name.startsWith(u'#') ? name : QLatin1Char('#') + name).toLower();
        leaveChannel(normalised);
        toast(QStringLiteral("Saliendo de ") + normalised + QStringLiteral("..."), 2);
        return true;
    }
    if (w == u"invite") {
        if (cmd.args.isEmpty()) {
            toast(QStringLiteral("Uso: /invite <nick> [canal]"), 2);
            return true;
        }
        if (needsConnection(2))
            return true;
        QString nick;
        QString channel;
        if (!nickAndChannel(cmd, nick, channel)) {
            toast(QStringLiteral("Uso: /invite <nick> [canal]\n(indica un canal # o estando en uno)"), 3);
            return true;
        }
        // Built as a raw line, so the nick and the channel must hold no line break; nickAndChannel
        // has just refused those.
        irc.sendRawCommand(QStringLiteral("INVITE ") + nick + QLatin1Char(' ') + channel);
        toast(QStringLiteral("Invitando a ") + nick + QStringLiteral(" a ") + channel + QStringLiteral("..."), 2);
        return true;
    }
    return false;
}

// Away, actions, notices, translation, quitting, raw lines, summary, help.
bool SlashCommands::runConversationCommand(const CommandLine &cmd, const QString &line)
{
    const QString &w = cmd.word;
    IRCService &irc = m_services.irc;

    if (w == u"away") {
        if (cmd.args.isEmpty()) {
            irc.clearAway();
            toast(QStringLiteral("Modo away desactivado"), 4);
            return true;
        }
        const QString text = onOneLine(cmd.all());
        irc.setAway(text);
        toast(QStringLiteral("Mensaje de ausencia establecido: ") + text, 2);
        return true;
    }
    if (w == u"back") {
        irc.clearAway();
        toast(QStringLiteral("Volviendo de ausencia..."), 4);
        return true;
    }
    if (w == u"me" || w == u"ame") {
        const bool all = w == u"ame";
        const QString tag = all ? QStringLiteral("DEBUG /ame") : QStringLiteral("DEBUG /me");
        // For these two commands the message starts right after the command word, so no leading
        // argument is split off.
        const auto split = splitCommandArguments(line, 0);
        Log::info(tag, QStringLiteral("línea: ") + line);
        if (!split) {
            toast(all ? QStringLiteral("Uso: /ame <acción>\nEjemplo: /ame saluda a todos")
                      : QStringLiteral("Uso: /me <acción>\nEjemplo: /me saluda a todos"),
                  6);
            return true;
        }
        const QString message = onOneLine(split->value(QStringLiteral("message")));
        Log::info(tag, QStringLiteral("mensaje: ") + message);
        const auto current = m_host.currentConversation();
        // /ame goes to all channels and needs no open conversation. For /me this test is what
        // allows `*current` to be dereferenced below.
        if (!all && (!current || current->isEmpty())) {
            toast(QStringLiteral("Debes estar en un canal o query para usar este comando"), 4);
            return true;
        }
        if (needsConnection())
            return true;
        if (all) {
            Log::info(tag, QStringLiteral("acción a todos los canales: ") + message);
            irc.sendActionToAllChannels(message);
            toast(QStringLiteral("Enviando acción a todos los canales: ") + message, 2);
        } else {
            Log::info(tag, QStringLiteral("acción a ") + *current + QStringLiteral(": ") + message);
            irc.sendAction(*current, message);
        }
        return true;
    }
    if (w == u"notice") {
        const QString target = cmd.firstTrimmed();
        // Two arguments are the minimum, the target and at least one word of text.
        if (cmd.args.size() < 2 || target.isEmpty() || holdsLineBreak(target)) {
            toast(QStringLiteral("Uso: /notice <nick/canal> <mensaje>"), 4);
            return true;
        }
        irc.sendNotice(target, onOneLine(cmd.rest()));
        toast(QStringLiteral("Enviando NOTICE a ") + target + QStringLiteral("..."), 2);
        return true;
    }
    if (w == u"traducir") {
        m_host.toggleChannelTranslation(cmd.args);
        return true;
    }
    if (w == u"tradstatus") {
        m_host.showTranslatorStatus();
        return true;
    }
    if (w == u"tradtest") {
        m_host.translationTest(cmd.args);
        return true;
    }
    if (w == u"tradeclear") {
        m_host.clearTranslationCache();
        // The cache is cleared in any case; only the toast needs a mounted screen.
        if (m_host.isMounted())
            toast(QStringLiteral("Caché del traductor limpiado"), 4);
        return true;
    }
    if (w == u"t") {
        m_host.translateAndSend(line);
        return true;
    }
    if (w == u"quit") {
        // Trimmed, so that a reason made of blanks also falls back to "Goodbye".
        const QString reason = onOneLine(cmd.all()).trimmed();
        m_host.disconnectAndLogout(reason.isEmpty() ? QStringLiteral("Goodbye") : reason);
        return true;
    }
    if (w == u"raw") {
        const QString raw = cmd.all().trimmed();
        // IRC ends a command at a line break, so one inside the text would turn a single raw line
        // into several.
        if (raw.isEmpty() || holdsLineBreak(raw)) {
            toast(QStringLiteral("Uso: /raw <comando IRC>\nEjemplo: /raw WHO #parlavox"), 3);
            return true;
        }
        if (needsConnection(2))
            return true;
        irc.sendRawCommand(raw);
        // A typed OPER or identify line keeps its password off the screen.
        toast(QStringLiteral("→ ") + Log::redact(raw), 2);
        return true;
    }
    if (w == u"resumen") {
        m_host.summarizeChannel();
        return true;
    }
    if (w == u"help" || w == u"ayuda" || w == u"comandos") {
        // Staff status is read at this moment and decides which rows the help dialog lists.
        m_host.showCommandHelp(staff());
        return true;
    }
    return false;
}

// Opens a private conversation and sends `text` unless it is empty. The conversation is keyed by
// the lower-case nick, so "Ana" and "ana" share one, while the message goes to the nick as typed.
void SlashCommands::openPrivate(const QString &nick, const QString &text)
{
    IRCService &irc = m_services.irc;
    const QString key = nick.toLower();
    irc.channelRegistry().open(key);
    m_host.setCurrentConversation(key);
    m_services.openConversations.touch(key);
    if (!text.isEmpty())
        irc.sendPrivateMessage(nick, text);
    // The refresh and the rebuild wait 100 ms, and by then the screen may be gone.
    later(100, [this] {
        if (!m_host.isMounted())
            return;
        m_services.channelStates.refresh();
        m_host.rebuild();
    });
}

void SlashCommands::showTopic(const QString &channel)
{
    const auto &states = m_services.channelStates.state();
    // The map may hold the channel in another case: "#Sala" is found for "#sala". Without a match
    // the lower-case name stays as the key, the lookup below fails and the user reads that there
    // is no topic.
    QString key = channel.toLower();
    for (auto it = states.begin(); it != states.end(); ++it) {
        if (it.key().compare(channel, Qt::CaseInsensitive) == 0) {
            key = it.key();
            break;
        }
    }
    const auto it = states.constFind(key);
    if (it != states.constEnd() && it->topic)
        toast(QStringLiteral("Topic: ") + *it->topic, 4);
    else
        toast(QStringLiteral("Este canal no tiene topic"), 4);
}

// `name` must be lower-case with its "#", as the comparison lowers only the current conversation.
// Leaving a channel that is not on screen changes nothing in the selection.
void SlashCommands::leaveChannel(const QString &name)
{
    IRCService &irc = m_services.irc;
    // Read before the part, so the comparison below uses the selection as it was when the command
    // ran.
    const auto current = m_host.currentConversation();
    irc.partChannel(name);
    if (!current || current->toLower() != name)
        return;
    std::optional<QString> next;
    // Takes the first other channel, in the order of the conversations, that the service still
    // lists. Private conversations are skipped, and if no channel is left the selection becomes
    // empty.
    for (const QString &key : m_host.conversationOrder()) {
        if (key.startsWith(u'#') && key != name && irc.channels().contains(key)) {
            next = key;
            break;
        }
    }
    m_host.setCurrentConversation(next);
}

// ---- aliases

void SlashCommands::handleAliasCommand(const QString &word, const QStringList &args)
{
    CommandAliasesNotifier &aliases = m_services.aliases;
    if (word == u"unalias") {
        if (args.isEmpty()) {
            toast(QStringLiteral("Uso: /unalias <nombre>"), 2);
            return;
        }
        // Names are looked up in lower case, so /unalias Hola removes "hola".
        const QString name = args.first().toLower();
        if (!aliases.state().contains(name)) {
            toast(QStringLiteral("No existe el alias /") + name, 2);
            return;
        }
        aliases.remove(name);
        toast(QStringLiteral("Alias /") + name + QStringLiteral(" eliminado"), 2);
        return;
    }
    if (args.isEmpty()) {
        // The list dialog expects a map that is not empty, hence the toast in that case.
        if (aliases.state().isEmpty())
            toast(QStringLiteral("No hay aliases. Crea uno: /alias <nombre> <plantilla>"), 2);
        else
            m_host.showAliasList();
        return;
    }
    const QString name = args.first().toLower().trimmed();
    if (!isValidAliasName(name)) {
        toast(QStringLiteral("Nombre de alias no válido (letras, números y _)"), 2);
        return;
    }
    // A name alone asks for its template and changes nothing.
    if (args.size() == 1) {
        const auto it = aliases.state().constFind(name);
        if (it == aliases.state().constEnd())
            toast(QStringLiteral("No existe el alias /") + name, 2);
        else
            toast(QStringLiteral("Alias /") + name + QStringLiteral(" = ") + it.value(), 2);
        return;
    }
    // The words are joined with single spaces: "/alias hola /me saluda" stores "/me saluda" under
    // "hola". An existing name is not asked about before it is set.
    const QString templateText = args.mid(1).join(QLatin1Char(' ')).trimmed();
    if (templateText.isEmpty()) {
        toast(QStringLiteral("La plantilla del alias no puede estar vacía"), 2);
        return;
    }
    aliases.set(name, templateText);
    toast(QStringLiteral("Alias /") + name + QStringLiteral(" guardado: ") + templateText, 2);
}

// Fills the template and runs the result: a leading "/" sends it back to handleSlashCommand with
// the raised depth, other text is sent as if typed in the composer, and an empty result does
// nothing.
void SlashCommands::expandAlias(const QString &templateText, const QStringList &args, int depth)
{
    const QString filled = fillAliasTemplate(templateText, args, m_host.sessionNick(),
                                             m_host.currentConversation().value_or(QString()));
    const QString trimmed = filled.trimmed();
    if (trimmed.isEmpty())
        return;
    if (trimmed.startsWith(u'/')) {
        // Leading blanks go; the rest of the line is parsed as typed.
        qsizetype start = 0;
        while (start < filled.size() && filled.at(start).isSpace())
            ++start;
        // Only the leading blanks are cut off, unlike `trimmed`, so trailing blanks of the filled
        // template reach the parser.
        handleSlashCommand(filled.mid(start), depth);
        return;
    }
    m_host.sendComposerText(trimmed);
}

// ---- joining

QString SlashCommands::canonicalChannelName(const QString &text)
{
    // Brings a typed name to one form: " :##Sala " loses its blanks, the ":" and the extra "#" and
    // ends as "#sala"; "sala" gives the same. The result is never empty, as empty text becomes
    // "#".
    QString name = text.trimmed();
    if (name.startsWith(u':'))
        name = name.mid(1).trimmed();
    while (name.startsWith(QStringLiteral("##")))
        name.remove(0, 1);
    if (!name.startsWith(u'#'))
        name.prepend(QLatin1Char('#'));
    return name.toLower();
}

bool SlashCommands::isJoinableChannelName(const QString &canonical)
{
    // A lone "#" is what canonicalChannelName makes of empty text, and it names no channel.
    if (canonical.size() < 2)
        return false;
    for (const QChar c : canonical) {
        // A comma separates channels in a JOIN, and a space starts its next parameter, so either
        // would change the meaning of the command.
        if (c.isSpace() || c == u',' || c == QChar(0x07) || c == QChar(0))
            return false;
    }
    return true;
}

// Gives Ignored for an empty name, Refused for an impossible one, Selected when the channel is
// already joined and Joined when a JOIN was requested. Joined does not mean that the server has
// agreed.
JoinOutcome SlashCommands::joinChannelFromUi(const QString &channel, const std::optional<QString> &key)
{
    if (channel.isEmpty())
        return JoinOutcome::Ignored;
    const QString name = canonicalChannelName(channel);
    if (!isJoinableChannelName(name)) {
        // simplified() turns line breaks into spaces, so the rejected name stays on one log line.
        Log::warn(u"Join", QStringLiteral("Nombre de canal rechazado: ") + name.simplified());
        return JoinOutcome::Refused;
    }
    IRCService &irc = m_services.irc;
    // An already joined channel is only brought to the front: no JOIN is sent and the key is not
    // used.
    if (irc.isJoined(name)) {
        m_host.setCurrentConversation(name);
        m_services.openConversations.touch(name);
        m_services.channelStates.refresh();
        m_host.clearJoinChannelField();
        return JoinOutcome::Selected;
    }
    // The service still lists the channel although it is not joined, so the old entry goes before
    // the new join.
    if (irc.channels().contains(name))
        irc.removeChannelLocally(name);
    irc.joinChannel(name, key.value_or(QString()));
    m_host.setCurrentConversation(name);
    m_services.openConversations.touch(name);
    m_services.unreadCounts.clear(name);
    m_host.clearJoinChannelField();
    restoreCachedChannelMessages(name);
    m_services.channelStates.refresh();
    const auto refreshIfMounted = [this] {
        if (m_host.isMounted())
            m_services.channelStates.refresh();
    };
    // The server answers a JOIN later, so the refresh above may come too early; these two pick up
    // what has arrived after 0.8 and 2 seconds.
    later(800, refreshIfMounted);
    later(2000, refreshIfMounted);
    return JoinOutcome::Joined;
}

// Fills a channel with its messages from the app-wide list, unless the host already holds restored
// ones for that key.
void SlashCommands::restoreCachedChannelMessages(const QString &channel)
{
    const QString key = channel.toLower();
    if (m_host.hasRestoredMessages(key))
        return;
    QList<ChatMessage> list;
    if (key.startsWith(u'#') && m_services.appMessages) {
        for (const ChatMessage &m : m_services.appMessages()) {
            // The sizes are compared first, which spares most names the slower comparison without
            // case.
            if (m.channel.size() == key.size() && m.channel.compare(key, Qt::CaseInsensitive) == 0)
                list.append(m);
        }
        // The stable sort keeps messages with equal timestamps in their stored order. With the
        // oldest first, the cut below drops the front and keeps the newest: five messages over the
        // limit means that mid(5) remains.
        std::stable_sort(list.begin(), list.end(), compareByTimestampAscending);
        if (list.size() > restoredMessageLimit)
            list = list.mid(list.size() - restoredMessageLimit);
    }
    if (!m_host.isMounted())
        return;
    // The list is handed over even when it is empty.
    m_host.setRestoredMessages(key, list);
    m_host.rebuild();
}

// Reopens the conversation of the session at most once in the life of this object.
void SlashCommands::joinPendingChannelOnce(const QString &conversation)
{
    // The flag is set only after this test, so a call before the screen is mounted does not use up
    // the one attempt.
    if (!m_host.isMounted() || m_pendingJoinDone)
        return;
    m_pendingJoinDone = true;
    // A nick still selected from the last session is a private conversation,
    // never a channel to join.
    if (!conversation.isEmpty() && !conversation.startsWith(u'#')) {
        m_host.setCurrentConversation(conversation);
        return;
    }
    // The session's own JOIN of its home channel may still wait for the
    // server's echo: a second one would only duplicate it.
    const QString name = canonicalChannelName(conversation);
    // The pending joins are looked up by the normalised name, while the selection uses the
    // canonical one.
    if (!name.isEmpty() && m_services.irc.pendingJoins().contains(normalizeChannelName(name))) {
        m_host.setCurrentConversation(name);
        m_services.openConversations.touch(name);
        return;
    }
    // An empty conversation also gets here, and joinChannelFromUi ignores it.
    joinChannelFromUi(conversation);
}

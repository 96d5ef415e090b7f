// Channel moderation, the IRC-operator login and the server information
// requests of the slash commands.

#include "commands/CommandHelp.h"
#include "commands/SlashCommands.h"

#include "irc/IRCService.h"

namespace {

// One row per mode change that takes a nick. Either spelling in `words` selects the row, so /v and
// /voice behave alike. The texts are plain UTF-16 literals, which lets the table be constexpr.
struct ModeShortcut {
    const char16_t *words[2];
    const char16_t *mode;
    const char16_t *usage;
    const char16_t *progress;
};

constexpr ModeShortcut kModeShortcuts[] = {
    {{u"voice", u"v"}, u"+v", u"Uso: /voice <nick> o /v <nick>", u"Dando voz a "},
    {{u"devoice", u"-v"}, u"-v", u"Uso: /devoice <nick> o /-v <nick>", u"Quitando voz a "},
    {{u"halfop", u"h"}, u"+h", u"Uso: /halfop <nick> o /h <nick>", u"Dando halfop a "},
    {{u"dehalfop", u"-h"}, u"-h", u"Uso: /dehalfop <nick> o /-h <nick>", u"Quitando halfop a "},
};

// One row per server query whose answer goes to the operator results dialog. `request` is a plain
// function pointer, so the lambdas in the table cannot capture; they get the service and the
// parsed line as arguments. A query that needs arguments also needs its check in
// runServerInfoCommand.
struct InfoCommand {
    const char16_t *word;
    bool staffOnly;
    const char16_t *title;
    void (*request)(IRCService &irc, const CommandLine &cmd);
};

const InfoCommand kInfoCommands[] = {
    {u"links", true, u"Lista de Servidores", [](IRCService &irc, const CommandLine &) { irc.requestLinks(); }},
    {u"stats", true, u"Estadísticas del Servidor",
     [](IRCService &irc, const CommandLine &cmd) { irc.requestStats(cmd.firstTrimmed()); }},
    {u"trace", true, u"Rastreo de Ruta", [](IRCService &irc, const CommandLine &cmd) { irc.requestTrace(cmd.all()); }},
    {u"map", true, u"Mapa de la Red", [](IRCService &irc, const CommandLine &) { irc.requestNetworkMap(); }},
    {u"motd", false, u"Mensaje del Día", [](IRCService &irc, const CommandLine &) { irc.requestMotd(); }},
    {u"version", false, u"Versión del Servidor", [](IRCService &irc, const CommandLine &) { irc.requestServerVersion(); }},
    {u"admin", true, u"Información de Administración", [](IRCService &irc, const CommandLine &) { irc.requestAdminInfo(); }},
    {u"lusers", false, u"Estadísticas de Usuarios", [](IRCService &irc, const CommandLine &) { irc.requestLusers(); }},
    {u"time", false, u"Hora del Servidor", [](IRCService &irc, const CommandLine &) { irc.requestServerTime(); }},
    {u"rehash", true, u"Recarga de Configuración", [](IRCService &irc, const CommandLine &) { irc.requestRehash(); }},
};

// Reads up to the terminating zero, which the u"" literals of the tables bring along.
QString str(const char16_t *text) { return QString::fromUtf16(text); }

const QString kKeyMask = QStringLiteral("****");

// The arguments of a mode change with the channel key (the argument of "k") masked.
QStringList withKeysMasked(const IrcModeTable &table, const QString &modes, QStringList arguments)
{
    // Walks the mode letters and the arguments side by side. For "+ok ana clave", if the table
    // gives "o" an argument, "o" uses up "ana" and "k" gets "clave", so the result is "ana ****".
    bool adding = true;
    qsizetype next = 0;
    for (QChar c : modes) {
        if (c == u'+' || c == u'-') {
            adding = c == u'+';
            continue;
        }
        // "k" counts as taking an argument in both directions, whatever the table says, so a key
        // typed after "-k" is masked too.
        if (!table.takesArgument(c, adding) && c != u'k')
            continue;
        if (next >= arguments.size())
            break;
        // A lone "*" gives no key away and stays readable.
        if (c == u'k' && arguments[next] != u"*")
            arguments[next] = kKeyMask;
        ++next;
    }
    return arguments;
}

} // namespace

// Returns nullopt after it has already shown a toast, so callers just stop. The usage text comes
// first: a command without arguments explains itself even outside a channel.
std::optional<QString> SlashCommands::moderatedChannel(const CommandLine &cmd, const QString &usage, int usageSeconds)
{
    if (cmd.args.isEmpty()) {
        toast(usage, usageSeconds);
        return std::nullopt;
    }
    const auto channel = currentChannel();
    if (!channel)
        toast(QStringLiteral("Debes estar en un canal para usar este comando"), 4);
    return channel;
}

// Returns true when the word belongs to this group, even if only a usage text was shown and
// nothing was sent; false lets the dispatcher try the next group.
bool SlashCommands::runModerationCommand(const CommandLine &cmd)
{
    const QString &w = cmd.word;
    IRCService &irc = m_services.irc;

    // kick, ban and unban: a usage text, then the channel, then a nick.
    if (w == u"kick" || w == u"ban" || w == u"unban") {
        const QString usage = w == u"kick" ? QStringLiteral("Uso: /kick <nick> [razón]")
                              : w == u"ban" ? QStringLiteral("Uso: /ban <nick>")
                                            : QStringLiteral("Uso: /unban <nick>");
        const auto channel = moderatedChannel(cmd, usage, 4);
        if (!channel)
            return true;
        const QString nick = cmd.firstTrimmed();
        // An empty nick would send a bare KICK or ban a blank mask.
        if (nick.isEmpty() || holdsLineBreak(nick)) {
            toast(usage, 4);
            return true;
        }
        if (w == u"kick") {
            // The reason is optional. "/kick ana" sends an empty one, and the audit entry then
            // carries the channel in its place.
            const QString reason = cmd.args.size() >= 2 ? onOneLine(cmd.rest()) : QString();
            irc.kick(*channel, nick, reason);
            m_host.appendStaffAudit(QStringLiteral("kick"), nick, reason.isEmpty() ? *channel : reason);
            QString text = QStringLiteral("Expulsando ") + nick;
            if (!reason.isEmpty())
                text += QStringLiteral(" (razón: ") + reason + QLatin1Char(')');
            toast(text + QStringLiteral("..."), 2);
        } else if (w == u"ban") {
            irc.ban(*channel, nick);
            m_host.appendStaffAudit(QStringLiteral("ban"), nick, *channel);
            toast(QStringLiteral("Baneando ") + nick + QStringLiteral("..."), 2);
        } else {
            irc.unban(*channel, nick);
            m_host.appendStaffAudit(QStringLiteral("unban"), nick, *channel);
            toast(QStringLiteral("Desbaneando ") + nick + QStringLiteral("..."), 2);
        }
        return true;
    }
    if (w == u"mode") {
        const QString usage = QStringLiteral("Uso: /mode <modos> [target]\nEjemplo: /mode +o nick (dar op)");
        // Blank arguments are dropped first, so that the words below line up as modes followed by
        // their arguments.
        QStringList words;
        for (const QString &arg : cmd.args) {
            if (!arg.trimmed().isEmpty())
                words.append(arg.trimmed());
        }
        // "/mode #canal +k clave": a first word that is a channel is the target.
        std::optional<QString> channel;
        if (!words.isEmpty() && irc.isChannelName(words.first())) {
            channel = words.takeFirst();
            // Only "#" names are normalised; a channel with another prefix that the server accepts
            // is passed on as typed.
            if (channel->startsWith(u'#'))
                channel = normalizeChannelName(*channel);
            if (words.isEmpty()) {
                toast(usage, 6);
                return true;
            }
        } else {
            channel = moderatedChannel(cmd, usage, 6);
            if (!channel)
                return true;
        }
        // value(0) gives an empty string when all the arguments were blank, and the check below
        // turns that into the usage text.
        const QString modes = words.value(0);
        const QStringList arguments = words.mid(1);
        const QString parameters = arguments.join(QLatin1Char(' '));
        if (modes.isEmpty() || holdsLineBreak(modes) || holdsLineBreak(parameters)) {
            toast(usage, 6);
            return true;
        }
        irc.setMode(*channel, modes, parameters);
        // A channel key is a password: neither the audit log nor the toast shows it.
        const QStringList shown = withKeysMasked(irc.modeTable(), modes, arguments);
        // The audit target is what remains without masked keys. "/mode +k clave" leaves nothing,
        // so the channel is recorded; "/mode +kl clave 10" records "10".
        QStringList targets;
        for (const QString &a : shown) {
            if (a != kKeyMask)
                targets.append(a);
        }
        m_host.appendStaffAudit(QStringLiteral("mode"), targets.isEmpty() ? *channel : targets.join(QLatin1Char(' ')), modes);
        QString text = QStringLiteral("Cambiando modo: ") + modes;
        if (!shown.isEmpty())
            text += QLatin1Char(' ') + shown.join(QLatin1Char(' '));
        toast(text + QStringLiteral("..."), 2);
        return true;
    }
    for (const ModeShortcut &shortcut : kModeShortcuts) {
        if (w != shortcut.words[0] && w != shortcut.words[1])
            continue;
        const auto channel = moderatedChannel(cmd, str(shortcut.usage), 4);
        if (!channel)
            return true;
        // These shortcuts act on the current channel only; /op below can also name another one.
        const QString nick = cmd.firstTrimmed();
        if (holdsLineBreak(nick)) {
            toast(str(shortcut.usage), 4);
            return true;
        }
        irc.setMode(*channel, str(shortcut.mode), nick);
        toast(str(shortcut.progress) + nick + QStringLiteral("..."), 2);
        return true;
    }
    if (w == u"op") {
        if (cmd.args.isEmpty()) {
            toast(QStringLiteral("Uso: /op <nick> [canal]"), 2);
            return true;
        }
        QString nick;
        QString channel;
        // nickAndChannel fails for a missing nick as well as for a missing channel, and both cases
        // end in this one message.
        if (!nickAndChannel(cmd, nick, channel)) {
            toast(QStringLiteral("Debes estar en un canal para usar /op"), 2);
            return true;
        }
        irc.setMode(channel, QStringLiteral("+o"), nick);
        m_host.appendStaffAudit(QStringLiteral("op"), nick, channel);
        toast(QStringLiteral("Dando op a ") + nick + QStringLiteral(" en ") + channel + QStringLiteral("..."), 2);
        return true;
    }
    return false;
}

// The checks run from permission to syntax to connection, so a user who is not staff gets the
// denial before any usage text. The audit entry and the success toast come only after sendOper has
// reported true.
bool SlashCommands::runOperLogin(const CommandLine &cmd)
{
    if (cmd.word != u"oper")
        return false;
    if (!staff()) {
        m_host.showIrcOpDeniedSnack();
        return true;
    }
    if (cmd.args.size() < 2) {
        toast(QStringLiteral("Uso: /oper <nick> <contraseña>"), 4);
        return true;
    }
    const QString name = cmd.firstTrimmed();
    // The password is everything after the name, so it may contain spaces; only the blanks at its
    // ends are lost.
    const QString password = cmd.rest().trimmed();
    if (name.isEmpty() || password.isEmpty() || holdsLineBreak(name) || holdsLineBreak(password)) {
        toast(QStringLiteral("Por favor ingresa un nick y contraseña válidos"), 4);
        return true;
    }
    // Nothing is claimed when nothing was sent: no session, or a link that
    // would carry the password in clear.
    if (!m_services.irc.isReadyToSend()) {
        toast(QStringLiteral("No estás conectado al servidor"), 3);
        return true;
    }
    if (!m_services.irc.sendOper(name, password)) {
        toast(QStringLiteral("La contraseña solo se envía por una conexión cifrada (TLS)."), 4);
        return true;
    }
    m_host.appendStaffAudit(QStringLiteral("oper"), name, std::nullopt);
    toast(QStringLiteral("Intentando autenticarse como operador IRC..."), 2);
    return true;
}

// Finds the row by its word, then checks permission, then arguments, and only then sends. A word
// without a row returns false.
bool SlashCommands::runServerInfoCommand(const CommandLine &cmd)
{
    for (const InfoCommand &info : kInfoCommands) {
        if (cmd.word != info.word)
            continue;
        if (info.staffOnly && !staff()) {
            m_host.showIrcOpDeniedSnack();
            return true;
        }
        // /stats passes on its first argument only, /trace the whole argument text, so each checks
        // for line breaks in just the part it sends.
        if (cmd.word == u"stats" && (cmd.args.isEmpty() || holdsLineBreak(cmd.firstTrimmed()))) {
            toast(QStringLiteral("Uso: /stats <tipo>\nEjemplo: /stats c (comandos), /stats u (usuarios), etc."), 6);
            return true;
        }
        if (cmd.word == u"trace" && (cmd.args.isEmpty() || holdsLineBreak(cmd.all()))) {
            toast(QStringLiteral("Uso: /trace <usuario/servidor>"), 4);
            return true;
        }
        info.request(m_services.irc, cmd);
        m_host.showIrcOpResultsWhenReady(str(info.title));
        return true;
    }
    return false;
}

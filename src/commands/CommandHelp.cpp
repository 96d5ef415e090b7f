/*
 * Holds the help texts of the commands and the set of operator words, and derives from both the
 * rows a user gets to see. The table is the only source of rows; for users who are not staff, each
 * row's command word is looked up in the set and dropped on a match. The two lists are kept by
 * hand and independently, so a new operator command with a help row needs an entry in both.
 * Nothing here runs a command.
 */
#include "commands/CommandHelp.h"

// The table is built on the first call and lives until the program ends, so the returned reference
// can be kept. Callers get the rows in the order written here, which is also the order on screen,
// as nothing sorts them later.
const QList<CommandHelpRow> &commandHelpTable()
{
    // Each row gives the command word without its slash, the description and the usage with the
    // slash. The word is what the operator filter compares, so it must be written bare; "(IRCop)"
    // in a description is only text and hides nothing. Short forms such as "v" and "-v" have rows
    // of their own. In the usage, angle brackets mark required parts and square brackets optional
    // ones.
    static const QList<CommandHelpRow> table = {
        {QStringLiteral("juego"), QStringLiteral("Juegos en el canal: trivial, ahorcado, dados o parar"), QStringLiteral("/juego <trivial [n]|ahorcado|dados [n]|parar>")},
        {QStringLiteral("tresenraya"), QStringLiteral("Retar a alguien a una partida de tres en raya"), QStringLiteral("/tresenraya <nick>")},
        {QStringLiteral("susurro"), QStringLiteral("Susurrar a alguien dentro del canal (solo lo veis los dos)"), QStringLiteral("/susurro <nick> <mensaje>")},
        {QStringLiteral("join"), QStringLiteral("Unirse a un canal"), QStringLiteral("/join <canal>")},
        {QStringLiteral("part"), QStringLiteral("Salir de un canal"), QStringLiteral("/part [canal]")},
        {QStringLiteral("invite"), QStringLiteral("Invitar usuario a un canal"), QStringLiteral("/invite <nick> [canal]")},
        {QStringLiteral("quit"), QStringLiteral("Desconectarse del servidor"), QStringLiteral("/quit [razón]")},
        {QStringLiteral("raw"), QStringLiteral("Enviar comando IRC sin interpretar"), QStringLiteral("/raw <comando>")},
        {QStringLiteral("op"), QStringLiteral("Dar op a usuario"), QStringLiteral("/op <nick> [canal]")},
        {QStringLiteral("msg"), QStringLiteral("Enviar mensaje privado"), QStringLiteral("/msg <nick> <mensaje>")},
        {QStringLiteral("query"), QStringLiteral("Abrir mensaje privado"), QStringLiteral("/query <nick> [mensaje]")},
        {QStringLiteral("whois"), QStringLiteral("Información de usuario"), QStringLiteral("/whois <nick>")},
        {QStringLiteral("nick"), QStringLiteral("Cambiar nick"), QStringLiteral("/nick <nuevonick>")},
        {QStringLiteral("ignore"), QStringLiteral("Ignorar usuario"), QStringLiteral("/ignore <nick>")},
        {QStringLiteral("unignore"), QStringLiteral("Dejar de ignorar"), QStringLiteral("/unignore <nick>")},
        {QStringLiteral("kick"), QStringLiteral("Expulsar usuario"), QStringLiteral("/kick <nick> [razón]")},
        {QStringLiteral("ban"), QStringLiteral("Banear usuario"), QStringLiteral("/ban <nick>")},
        {QStringLiteral("unban"), QStringLiteral("Desbanear usuario"), QStringLiteral("/unban <nick>")},
        {QStringLiteral("mode"), QStringLiteral("Cambiar modos del canal"), QStringLiteral("/mode <modos> [target]")},
        {QStringLiteral("voice"), QStringLiteral("Dar voz a usuario"), QStringLiteral("/voice <nick>")},
        {QStringLiteral("v"), QStringLiteral("Dar voz (atajo)"), QStringLiteral("/v <nick>")},
        {QStringLiteral("devoice"), QStringLiteral("Quitar voz"), QStringLiteral("/devoice <nick>")},
        {QStringLiteral("-v"), QStringLiteral("Quitar voz (atajo)"), QStringLiteral("/-v <nick>")},
        {QStringLiteral("halfop"), QStringLiteral("Dar halfop"), QStringLiteral("/halfop <nick>")},
        {QStringLiteral("h"), QStringLiteral("Dar halfop (atajo)"), QStringLiteral("/h <nick>")},
        {QStringLiteral("dehalfop"), QStringLiteral("Quitar halfop"), QStringLiteral("/dehalfop <nick>")},
        {QStringLiteral("-h"), QStringLiteral("Quitar halfop (atajo)"), QStringLiteral("/-h <nick>")},
        {QStringLiteral("oper"), QStringLiteral("Autenticarse como IRCop"), QStringLiteral("/oper <nick> <contraseña>")},
        {QStringLiteral("topic"), QStringLiteral("Cambiar topic del canal"), QStringLiteral("/topic [nuevo topic]")},
        {QStringLiteral("who"), QStringLiteral("Listar usuarios con info"), QStringLiteral("/who [canal]")},
        {QStringLiteral("list"), QStringLiteral("Listar canales"), QStringLiteral("/list [patrón]")},
        {QStringLiteral("names"), QStringLiteral("Listar usuarios del canal"), QStringLiteral("/names [canal]")},
        {QStringLiteral("away"), QStringLiteral("Establecer/quitar ausencia"), QStringLiteral("/away [mensaje] - Sin mensaje quita el away")},
        {QStringLiteral("back"), QStringLiteral("Volver de ausencia"), QStringLiteral("/back")},
        {QStringLiteral("me"), QStringLiteral("Acción (/me)"), QStringLiteral("/me <acción>")},
        {QStringLiteral("ame"), QStringLiteral("Acción a todos los canales (/ame)"), QStringLiteral("/ame <acción>")},
        {QStringLiteral("notice"), QStringLiteral("Enviar NOTICE"), QStringLiteral("/notice <nick/canal> <mensaje>")},
        {QStringLiteral("links"), QStringLiteral("Lista de servidores (IRCop)"), QStringLiteral("/links")},
        {QStringLiteral("stats"), QStringLiteral("Estadísticas del servidor (IRCop)"), QStringLiteral("/stats <tipo>")},
        {QStringLiteral("trace"), QStringLiteral("Rastrear ruta (IRCop)"), QStringLiteral("/trace <usuario/servidor>")},
        {QStringLiteral("map"), QStringLiteral("Mapa de la red (IRCop)"), QStringLiteral("/map")},
        {QStringLiteral("motd"), QStringLiteral("Mensaje del día"), QStringLiteral("/motd")},
        {QStringLiteral("version"), QStringLiteral("Versión del servidor"), QStringLiteral("/version")},
        {QStringLiteral("admin"), QStringLiteral("Info de administración"), QStringLiteral("/admin")},
        {QStringLiteral("lusers"), QStringLiteral("Estadísticas de usuarios"), QStringLiteral("/lusers")},
        {QStringLiteral("time"), QStringLiteral("Hora del servidor"), QStringLiteral("/time")},
        {QStringLiteral("rehash"), QStringLiteral("Recargar configuración (IRCop)"), QStringLiteral("/rehash")},
        {QStringLiteral("resumen"), QStringLiteral("Resumen IA de lo último del canal"), QStringLiteral("/resumen")},
        {QStringLiteral("help"), QStringLiteral("Lista de comandos disponibles"), QStringLiteral("/help")},
    };
    return table;
}

// Staff get the full table of 49 rows. For the others six drop out, namely oper, links, stats,
// trace, map and rehash, which leaves 43 in their original order.
QList<CommandHelpRow> commandHelpRows(bool staff)
{
    // Returning the table by value is cheap, since QList shares its data until one copy is
    // changed.
    if (staff)
        return commandHelpTable();
    QList<CommandHelpRow> rows;
    for (const CommandHelpRow &row : commandHelpTable()) {
        if (!isOperCommand(row.command))
            rows.append(row);
    }
    return rows;
}

// The set is wider than the help table: 14 of its 20 words, such as "kill" and "gline", have no
// help row, so they matter only to callers that test a word directly.
const QSet<QString> &ircOperatorCommands()
{
    // Entries must be lower case and without a slash, because the lookup lower-cases the word it
    // is given and compares it whole.
    static const QSet<QString> words = {
        QStringLiteral("oper"), QStringLiteral("links"), QStringLiteral("stats"), QStringLiteral("trace"),
        QStringLiteral("map"), QStringLiteral("rehash"), QStringLiteral("kill"), QStringLiteral("gline"),
        QStringLiteral("kline"), QStringLiteral("zline"), QStringLiteral("shun"), QStringLiteral("sajoin"),
        QStringLiteral("sapart"), QStringLiteral("samode"), QStringLiteral("svsnick"), QStringLiteral("saprivmsg"),
        QStringLiteral("squit"), QStringLiteral("restart"), QStringLiteral("die"), QStringLiteral("connect"),
    };
    return words;
}

// Tests a single command word, not a line: " OPER " matches after trimming and lower-casing, but
// "/oper" and "oper ana" do not. The match is exact, so "op" is not taken for "oper", and an empty
// word gives false.
bool isOperCommand(const QString &word)
{
    return ircOperatorCommands().contains(word.trimmed().toLower());
}

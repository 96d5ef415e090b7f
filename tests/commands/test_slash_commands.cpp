// The dispatcher's table over a socketless session: what is written, which
// toast (text and seconds) appears, and what the screen is asked to do.

#include "CommandFixture.h"

#include "commands/CommandArguments.h"
#include "commands/CommandHelp.h"

#include <QTest>

// Lets the optional be stored in a test column. The "next" column of the parting test depends on
// it.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestSlashCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void splitsArguments_data();
    void splitsArguments();
    void dispatches_data();
    void dispatches();
    void queryOpensPrivateAndRefreshesLater();
    void partingCurrentSelectsNextChannel_data();
    void partingCurrentSelectsNextChannel();
    void topicShowsStoredTopic();
    void welcomeUsesMetadata();
    void staffCacheColdRefusesFirst();
    void informationRequestsComeBeforeTheirListener();
    void operWordsAndHelpTable();
};

// The n column says how many single words are split off before the rest becomes the message: 1 for
// /msg, 0 for /me.
void TestSlashCommands::splitsArguments_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("arg1");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("some");
    QTest::newRow("msg") << "/msg bob hola que tal" << 1 << "bob" << "hola que tal" << true;
    // Each blank ends one word. The second one therefore closes an empty arg1, and "bob hola"
    // becomes the message.
    QTest::newRow("msg two blanks") << "/msg  bob hola" << 1 << "" << "bob hola" << true;
    // With n = 1 a nick without text gives no result at all, and a trailing blank with nothing
    // behind it counts as no text too.
    QTest::newRow("msg no text") << "/msg bob" << 1 << "" << "" << false;
    QTest::newRow("msg empty text") << "/msg bob " << 1 << "" << "" << false;
    // The message is taken as typed, so the double blank inside it survives.
    QTest::newRow("me") << "/me saluda  a todos" << 0 << "" << "saluda  a todos" << true;
    QTest::newRow("me alone") << "/me" << 0 << "" << "" << false;
    QTest::newRow("me blank") << "/me " << 0 << "" << "" << false;
}

void TestSlashCommands::splitsArguments()
{
    QFETCH(QString, line);
    QFETCH(int, n);
    QFETCH(QString, arg1);
    QFETCH(QString, message);
    QFETCH(bool, some);
    const auto split = splitCommandArguments(line, n);
    QCOMPARE(split.has_value(), some);
    // Without a result there is nothing to look into, and reading the empty optional would be
    // undefined.
    if (!some)
        return;
    QCOMPARE(split->value(QStringLiteral("message")), message);
    QCOMPARE(split->value(QStringLiteral("arg1")), arg1);
    // value() also gives an empty text for a missing key. Only contains() tells an empty arg1 (n =
    // 1) from one that was not asked for (n = 0).
    QCOMPARE(split->contains(QStringLiteral("arg1")), n == 1);
}

// current: the selected conversation ("" none); flags: "offline", "staff", "robot".
void TestSlashCommands::dispatches_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("calls");
    const QString c = QStringLiteral("#c");
    using L = QStringList;
    // Puts the values in the order of the columns above and turns the literals into QString, as
    // the stream operator must get exactly each column's type.
    auto row = [&](const char *name, const QString &current, const QString &flags, const QString &line,
                   const QString &toast, int seconds, const L &sent, const L &calls) {
        QTest::newRow(name) << current << flags << line << toast << seconds << sent << calls;
    };
    const QString notConnected = QStringLiteral("No estás conectado al servidor");
    const QString badNick = QStringLiteral("Por favor ingresa un nick válido");
    const QString needsChannel = QStringLiteral("Debes estar en un canal para usar este comando");

    // games and whispers
    row("juego no channel", "bob", "", "/juego trivial", "Los juegos se lanzan desde un canal", 4, {}, {});
    // The game's own name works as a command. It is put in front of the arguments, giving
    // "trivial,5", while /juegos takes the name from the line.
    row("trivial 5", c, "", "/trivial 5", "", 0, {}, {"game:#c|trivial,5"});
    row("juegos trivial", c, "", "/juegos trivial", "", 0, {}, {"game:#c|trivial"});
    row("ttt no nick", c, "", "/ttt  ", "Uso: /tresenraya <nick>", 4, {}, {});
    row("tresenraya", c, "", "/tresenraya Ana", "", 0, {}, {"ttt:Ana"});
    row("susurro private", "bob", "", "/susurro bob hola", "Los susurros se envían desde un canal", 4, {}, {});
    row("susurro no text", c, "", "/susurro bob", "Uso: /susurro <nick> <mensaje>", 4, {}, {});
    // A whisper is a PRIVMSG to the nick with the channel in a message tag. The -1 tells
    // dispatches() that the session posts the line itself and that no toast may appear.
    row("susurro", c, "", "/whisper bob hola tú", "🤫 (susurro a bob) hola tú", -1,
        {"@+draft/channel-context=#c PRIVMSG bob :hola tú"}, {});
    // A line break in whispered text becomes one blank, so the text stays within a single IRC
    // line.
    row("susurro break", c, "", "/susurro bob hola\ntú", "", 0, {"@+draft/channel-context=#c PRIVMSG bob :hola tú"}, {});
    // private conversations, users
    row("query usage", c, "", "/query", "Uso: /query <nick> [mensaje]", 4, {}, {});
    // Two blanks give an empty nick, which is refused. It is not skipped in favour of the word
    // after it.
    row("query empty nick", c, "", "/query  bob", badNick, 4, {}, {});
    // The nick goes to the wire as typed. The conversation is kept under its lower-case name, as
    // the query test below shows.
    row("query", c, "", "/query Bob hola", "Abriendo mensaje privado con Bob...", 2, {"PRIVMSG Bob :hola"}, {});
    row("query alone", c, "", "/query Bob", "Abriendo mensaje privado con Bob...", 2, {}, {});
    row("msg no text", c, "", "/msg bob", "Uso: /msg <nick> <mensaje>", 4, {}, {});
    row("msg two blanks", c, "", "/msg  bob hola", badNick, 4, {}, {});
    row("msg offline", c, "offline", "/msg bob hola", notConnected, 4, {}, {});
    row("msg", c, "", "/msg bob hola que tal", "Enviando mensaje privado a bob...", 2, {"PRIVMSG bob :hola que tal"}, {});
    // In a private message the break is kept, not flattened: CR and LF together turn into one
    // U+E000 character within one line.
    row("msg text crlf", c, "", "/msg bob a\r\nb", "Enviando mensaje privado a bob...", 2,
        {QStringLiteral("PRIVMSG bob :a") + QChar(0xE000) + QStringLiteral("b")}, {});
    // Free text is adapted, but a nick with a break in it is refused, since changing it would
    // address somebody else.
    row("msg nick break", c, "", "/msg bo\rb hola", badNick, 4, {}, {});
    row("whois usage", c, "", "/whois", "Uso: /whois <nick>", 4, {}, {});
    // The fixture lists the bot as "robo", so the match must ignore case. Neither a WHOIS nor the
    // host's whois call may follow.
    row("whois robot", c, "robot", "/whois Robo",
        "Los bots no responden a WHOIS. No se realizará la consulta para Robo.", 3, {}, {});
    // The command word is matched without regard to case.
    row("whois", c, "", "/WHOIS bob", "Solicitando información de bob...", 2, {"WHOIS bob"}, {"whois:bob"});
    row("nick usage", c, "", "/nick", "Uso: /nick <nuevonick>", 4, {}, {});
    row("nick blank", c, "", "/nick  ", badNick, 4, {}, {});
    row("nick offline", c, "offline", "/nick nuevo", notConnected, 4, {}, {});
    row("nick", c, "", "/nick nuevo", "Cambiando nick a nuevo...", 2, {"NICK nuevo"}, {});
    row("nick break", c, "", "/nick nue\nvo", badNick, 4, {}, {});
    row("ignore usage", c, "", "/ignore", "Uso: /ignore <nick>", 4, {}, {});
    // Ignoring works on this side alone, so the server gets no line.
    row("ignore", c, "", "/ignore Pesado", "Ignorando mensajes de Pesado...", 2, {}, {});
    row("unignore usage", c, "", "/unignore", "Uso: /unignore <nick>", 4, {}, {});
    row("unignore blank", c, "", "/unignore  ", badNick, 4, {}, {});
    row("unignore", c, "", "/unignore Pesado", "Dejando de ignorar mensajes de Pesado...", 2, {}, {});
    // moderation
    row("kick usage", c, "", "/kick", "Uso: /kick <nick> [razón]", 4, {}, {});
    row("kick private", "bob", "", "/kick bob", needsChannel, 4, {}, {});
    row("kick empty nick", c, "", "/kick  ", "Uso: /kick <nick> [razón]", 4, {}, {});
    // The last audit field holds the reason if there is one and otherwise the channel, as this row
    // and the next show.
    row("kick", c, "", "/kick bob", "Expulsando bob...", 2, {"KICK #c bob"}, {"audit:kick|bob|#c"});
    row("kick reason", c, "", "/kick bob sal ya", "Expulsando bob (razón: sal ya)...", 2, {"KICK #c bob :sal ya"},
        {"audit:kick|bob|sal ya"});
    // CR and LF together become one blank, not two, and toast, wire and audit all carry the same
    // flattened reason.
    row("kick reason break", c, "", "/kick bob sal\r\nya", "Expulsando bob (razón: sal ya)...", 2,
        {"KICK #c bob :sal ya"}, {"audit:kick|bob|sal ya"});
    row("ban usage", c, "", "/ban", "Uso: /ban <nick>", 4, {}, {});
    row("ban empty nick", c, "", "/ban  x", "Uso: /ban <nick>", 4, {}, {});
    // The word goes out as typed: a bare nick is not widened into a mask.
    row("ban", c, "", "/ban bob", "Baneando bob...", 2, {"MODE #c +b bob"}, {"audit:ban|bob|#c"});
    // A break would cut the mask in two and ban something else, so the command falls back to its
    // usage text.
    row("ban mask break", c, "", "/ban bob\n!*@*", "Uso: /ban <nick>", 4, {}, {});
    row("unban empty nick", c, "", "/unban  ", "Uso: /unban <nick>", 4, {}, {});
    row("unban", c, "", "/unban bob", "Desbaneando bob...", 2, {"MODE #c -b bob"}, {"audit:unban|bob|#c"});
    row("mode usage", c, "", "/mode", "Uso: /mode <modos> [target]\nEjemplo: /mode +o nick (dar op)", 6, {}, {});
    row("mode private", "bob", "", "/mode +o bob", needsChannel, 4, {}, {});
    // The audit names the argument of the mode if there is one, here bob. A mode without one, as
    // +m below, is filed under the channel.
    row("mode +o bob", c, "", "/mode +o bob", "Cambiando modo: +o bob...", 2, {"MODE #c +o bob"}, {"audit:mode|bob|+o"});
    row("mode +m", c, "", "/mode +m", "Cambiando modo: +m...", 2, {"MODE #c +m"}, {"audit:mode|#c|+m"});
    row("mode break", c, "", "/mode +m\nx", "Uso: /mode <modos> [target]\nEjemplo: /mode +o nick (dar op)", 6, {}, {});
    // A first word that is a channel becomes the target instead of the current #c. The key goes
    // out whole, shows as **** in the toast and is left out of the audit.
    row("mode channel first", c, "", "/mode #d +k clave", "Cambiando modo: +k ****...", 2, {"MODE #d +k clave"},
        {"audit:mode|#d|+k"});
    // Naming the channel lifts the need to be in one, which is what refuses "/mode +o bob" from
    // the same conversation.
    row("mode channel first from private", "bob", "", "/mode #d +m", "Cambiando modo: +m...", 2, {"MODE #d +m"},
        {"audit:mode|#d|+m"});
    // Once the channel is taken off no modes remain, so nothing is sent.
    row("mode channel alone", c, "", "/mode #d", "Uso: /mode <modos> [target]\nEjemplo: /mode +o nick (dar op)", 6, {}, {});
    row("mode key in current", c, "", "/mode +k clave", "Cambiando modo: +k ****...", 2, {"MODE #c +k clave"},
        {"audit:mode|#c|+k"});
    // The & prefix marks a channel just as # does.
    row("mode local channel first", c, "", "/mode &local +m", "Cambiando modo: +m...", 2, {"MODE &local +m"},
        {"audit:mode|&local|+m"});
    row("voice usage", c, "", "/v", "Uso: /voice <nick> o /v <nick>", 4, {}, {});
    row("voice", c, "", "/voice bob", "Dando voz a bob...", 2, {"MODE #c +v bob"}, {});
    // The short forms /v, /h, /-v and /-h share the path of their long words. Unlike /op, none of
    // these rows expects an audit entry.
    row("devoice", c, "", "/-v bob", "Quitando voz a bob...", 2, {"MODE #c -v bob"}, {});
    row("devoice usage", c, "", "/devoice", "Uso: /devoice <nick> o /-v <nick>", 4, {}, {});
    row("halfop", c, "", "/h bob", "Dando halfop a bob...", 2, {"MODE #c +h bob"}, {});
    row("halfop usage", c, "", "/halfop", "Uso: /halfop <nick> o /h <nick>", 4, {}, {});
    row("dehalfop", c, "", "/dehalfop bob", "Quitando halfop a bob...", 2, {"MODE #c -h bob"}, {});
    row("dehalfop private", "bob", "", "/-h bob", needsChannel, 4, {}, {});
    row("op usage", c, "", "/op", "Uso: /op <nick> [canal]", 2, {}, {});
    row("op", c, "", "/op bob", "Dando op a bob en #c...", 2, {"MODE #c +o bob"}, {"audit:op|bob|#c"});
    row("op other channel", c, "", "/op bob #d", "Dando op a bob en #d...", 2, {"MODE #d +o bob"}, {"audit:op|bob|#d"});
    // A blank channel argument counts as absent and falls back to the current conversation, which
    // is private here.
    row("op private blank channel", "bob", "", "/op bob  ", "Debes estar en un canal para usar /op", 2, {}, {});
    // oper login
    row("oper no staff", c, "", "/oper testoper testpass", "", 0, {}, {"staff?me", "denied"});
    // The staff question comes before the arguments are looked at, so it is on record even when
    // the line ends in a usage text.
    row("oper usage", c, "staff", "/oper testoper", "Uso: /oper <nick> <contraseña>", 4, {}, {"staff?me"});
    row("oper blank", c, "staff", "/oper testoper  ", "Por favor ingresa un nick y contraseña válidos", 4, {}, {"staff?me"});
    // Nothing is claimed or audited when nothing went out.
    row("oper offline", c, "staff offline", "/oper testoper testpass", "No estás conectado al servidor", 3, {},
        {"staff?me"});
    // The third audit field is only a dash, so the password reaches the wire and no record.
    row("oper", c, "staff", "/oper testoper testpass", "Intentando autenticarse como operador IRC...", 2,
        {"OPER testoper testpass"}, {"staff?me", "audit:oper|testoper|-"});
    // channel information and state
    row("topic private", "bob", "", "/topic hola", needsChannel, 4, {}, {});
    row("topic set", c, "", "/topic Nuevo tema", "Cambiando topic a: Nuevo tema...", 2, {"TOPIC #c :Nuevo tema"}, {});
    row("topic break", c, "", "/topic Nuevo\ntema", "Cambiando topic a: Nuevo tema...", 2, {"TOPIC #c :Nuevo tema"}, {});
    row("welcome private", "bob", "", "/bienvenida hola", "Usa /bienvenida desde un canal", 2, {}, {});
    // The fixture's session starts without channel metadata. welcomeUsesMetadata() switches it on
    // and covers the path that sends.
    row("welcome unsupported", c, "", "/welcome hola", "El servidor no admite metadatos de canal", 2, {}, {});
    row("who usage", "bob", "", "/who", "Uso: /who <canal> o estar en un canal", 4, {}, {});
    // Without an argument the current channel stands in. The host is told as well as the server,
    // so it can show the answer.
    row("who current", c, "", "/who", "Solicitando información de usuarios...", 4, {"WHO #c"}, {"who:#c"});
    row("who mask", c, "", "/who #d", "Solicitando información de usuarios...", 4, {"WHO #d"}, {"who:#d"});
    row("list", c, "", "/list", "Solicitando lista de canales...", 2, {"LIST"}, {"list:-"});
    row("list pattern", c, "", "/list *es*", "Solicitando lista de canales (patrón: *es*)...", 2, {"LIST *es*"},
        {"list:*es*"});
    // Nothing is selected here, so there is no channel to fall back to.
    row("names usage", "", "", "/names", "Uso: /names <canal> o estar en un canal", 4, {}, {});
    row("names", c, "", "/names", "Solicitando lista de usuarios...", 4, {"NAMES #c"}, {"users:#c"});
    // A bare /away ends the absence, with the same AWAY line that /back sends.
    row("away clear", c, "", "/away", "Modo away desactivado", 4, {"AWAY"}, {});
    row("away", c, "", "/away comiendo", "Mensaje de ausencia establecido: comiendo", 2, {"AWAY :comiendo"}, {});
    row("away break", c, "", "/away comiendo\r\nya", "Mensaje de ausencia establecido: comiendo ya", 2,
        {"AWAY :comiendo ya"}, {});
    row("back", c, "", "/back", "Volviendo de ausencia...", 4, {"AWAY"}, {});
    row("me usage", c, "", "/me", "Uso: /me <acción>\nEjemplo: /me saluda a todos", 6, {}, {});
    row("me nowhere", "", "", "/me saluda", "Debes estar en un canal o query para usar este comando", 4, {}, {});
    row("me offline", c, "offline", "/me saluda", notConnected, 4, {}, {});
    // The literal is split after \x01 because A and C are hexadecimal digits and would otherwise
    // be read as part of the escape.
    row("me", c, "", "/me saluda", "", 0, {"PRIVMSG #c :\x01" "ACTION saluda\x01"}, {});
    row("me break", c, "", "/me saluda\na todos", "", 0, {"PRIVMSG #c :\x01" "ACTION saluda a todos\x01"}, {});
    row("ame usage", c, "", "/ame ", "Uso: /ame <acción>\nEjemplo: /ame saluda a todos", 6, {}, {});
    row("ame offline", c, "offline", "/ame baila", notConnected, 4, {}, {});
    // One line for each joined channel, #c and #d. Their order is not fixed, which is why
    // dispatches() sorts before comparing.
    row("ame", c, "", "/ame baila", "Enviando acción a todos los canales: baila", 2,
        {"PRIVMSG #c :\x01" "ACTION baila\x01", "PRIVMSG #d :\x01" "ACTION baila\x01"}, {});
    row("notice usage", c, "", "/notice bob", "Uso: /notice <nick/canal> <mensaje>", 4, {}, {});
    row("notice", c, "", "/notice bob hola ahí", "Enviando NOTICE a bob...", 2, {"NOTICE bob :hola ahí"}, {});
    row("notice break", c, "", "/notice bob hola\nahí", "Enviando NOTICE a bob...", 2, {"NOTICE bob :hola ahí"}, {});
    // Same rule as for /msg: a break in the text becomes a blank, a break in the target refuses
    // the line.
    row("notice target break", c, "", "/notice bo\nb hola", "Uso: /notice <nick/canal> <mensaje>", 4, {}, {});
    // join and part
    row("join usage", c, "", "/join", "Uso: /join <canal> [contraseña]", 4, {}, {});
    row("join offline", c, "offline", "/join #x", notConnected, 4, {}, {});
    row("join blank", c, "", "/join  ", "Por favor ingresa un canal válido", 4, {}, {});
    // The toast repeats the name as typed, while the JOIN carries the canonical form: #Nuevo
    // becomes #nuevo, and "sala" in the next row becomes #sala.
    row("Join", c, "", "/Join #Nuevo", "Uniéndose a #Nuevo...", 2, {"JOIN #nuevo"}, {});
    row("join key", c, "", "/join sala clave", "Uniéndose a sala...", 2, {"JOIN #sala clave"}, {});
    row("join comma", c, "", "/join #a,#b", "Por favor ingresa un canal válido", 4, {}, {});
    row("join break", c, "", "/join #a\r\nQUIT", "Por favor ingresa un canal válido", 4, {}, {});
    // A bad key is answered with the usage text, a bad name with the invalid channel text. In
    // neither case is a JOIN sent.
    row("join key break", c, "", "/join #a cla\nve", "Uso: /join <canal> [contraseña]", 4, {}, {});
    row("join only hash", c, "", "/join #", "Por favor ingresa un canal válido", 4, {}, {});
    row("part offline", c, "offline", "/part", notConnected, 4, {}, {});
    row("part usage", "bob", "", "/part", "Uso: /part [canal]\nO estar en un canal para salir", 4, {}, {});
    // A blank argument is refused even though #c is on screen. Only a /part with no argument at
    // all takes the current channel.
    row("part blank", c, "", "/part  ", "Por favor especifica un canal o está en uno", 4, {}, {});
    // The name passes through the canonical form, so D means #d here, in the toast as well.
    row("part named", c, "", "/part D", "Saliendo de #d...", 2, {"PART #d"}, {});
    row("part break", c, "", "/part #d\nQUIT", "Por favor especifica un canal o está en uno", 4, {}, {});
    // server information
    row("links no staff", c, "", "/links", "", 0, {}, {"staff?me", "denied"});
    // The number after @ is the count of lines already written when the result listener is added.
    // 1 means that LINKS had gone out first.
    row("links", c, "staff", "/links", "", 0, {"LINKS"}, {"staff?me", "results:Lista de Servidores@1"});
    row("stats no staff", c, "", "/stats", "", 0, {}, {"staff?me", "denied"});
    row("stats usage", c, "staff", "/stats",
        "Uso: /stats <tipo>\nEjemplo: /stats c (comandos), /stats u (usuarios), etc.", 6, {}, {"staff?me"});
    row("stats", c, "staff", "/stats u", "", 0, {"STATS u"}, {"staff?me", "results:Estadísticas del Servidor@1"});
    row("trace usage", c, "staff", "/trace", "Uso: /trace <usuario/servidor>", 4, {}, {"staff?me"});
    row("trace", c, "staff", "/trace bob", "", 0, {"TRACE bob"}, {"staff?me", "results:Rastreo de Ruta@1"});
    row("map", c, "staff", "/map", "", 0, {"MAP"}, {"staff?me", "results:Mapa de la Red@1"});
    // Open to everybody: the expected calls hold no staff question, unlike those of /links, /map
    // or /rehash.
    row("motd", c, "", "/motd", "", 0, {"MOTD"}, {"results:Mensaje del Día@1"});
    row("version", c, "", "/version", "", 0, {"VERSION"}, {"results:Versión del Servidor@1"});
    row("admin no staff", c, "", "/admin", "", 0, {}, {"staff?me", "denied"});
    row("admin", c, "staff", "/admin", "", 0, {"ADMIN"}, {"staff?me", "results:Información de Administración@1"});
    row("lusers", c, "", "/lusers", "", 0, {"LUSERS"}, {"results:Estadísticas de Usuarios@1"});
    row("time", c, "", "/time", "", 0, {"TIME"}, {"results:Hora del Servidor@1"});
    row("rehash", c, "staff", "/rehash", "", 0, {"REHASH"}, {"staff?me", "results:Recarga de Configuración@1"});
    // translation, summary, help
    row("traducir", c, "", "/traducir es en", "", 0, {}, {"traducir:es,en"});
    row("tradstatus", c, "", "/tradstatus", "", 0, {}, {"tradstatus"});
    row("tradtest", c, "", "/tradtest hola", "", 0, {}, {"tradtest:hola"});
    row("tradeclear", c, "", "/tradeclear", "Caché del traductor limpiado", 4, {}, {"tradeclear"});
    // The host receives the whole line, command word included, and splits it itself. /traducir
    // hands over its arguments already split.
    row("t", c, "", "/t en hola", "", 0, {}, {"t:/t en hola"});
    row("resumen", c, "", "/resumen", "", 0, {}, {"resumen"});
    row("help", c, "", "/ayuda", "", 0, {}, {"staff?me", "help:0"});
    // The staff answer is passed on as 1 or 0, so that the help can leave out the operator
    // commands.
    row("help staff", c, "staff", "/comandos", "", 0, {}, {"staff?me", "help:1"});
    // invite, quit, raw
    row("invite usage", c, "", "/invite", "Uso: /invite <nick> [canal]", 2, {}, {});
    row("invite offline", c, "offline", "/invite bob", notConnected, 2, {}, {});
    row("invite private", "ana", "", "/invite bob",
        "Uso: /invite <nick> [canal]\n(indica un canal # o estando en uno)", 3, {}, {});
    row("invite", c, "", "/invite bob", "Invitando a bob a #c...", 2, {"INVITE bob #c"}, {});
    row("invite channel", c, "", "/invite bob #d", "Invitando a bob a #d...", 2, {"INVITE bob #d"}, {});
    // The nick is refused although the current channel would do, so the QUIT behind the break does
    // not become a line of its own.
    row("invite break", c, "", "/invite bob\nQUIT", "Uso: /invite <nick> [canal]\n(indica un canal # o estando en uno)",
        3, {}, {});
    // Leaving is the host's job: the dispatcher writes no QUIT and only hands over the reason,
    // "Goodbye" if none was typed.
    row("quit", c, "", "/quit", "", 0, {}, {"logout:Goodbye"});
    row("quit reason", c, "", "/quit hasta\nmañana", "", 0, {}, {"logout:hasta mañana"});
    row("raw blank", c, "", "/raw   ", "Uso: /raw <comando IRC>\nEjemplo: /raw WHO #parlavox", 3, {}, {});
    row("raw offline", c, "offline", "/raw WHO #c", notConnected, 2, {}, {});
    row("raw", c, "", "/raw WHO #c", "→ WHO #c", 2, {"WHO #c"}, {});
    // The toast repeats the raw line, so the password must be masked there, while the wire gets it
    // whole.
    row("raw masked", c, "", "/raw OPER testoper testpass", "→ OPER testoper ****", 2, {"OPER testoper testpass"}, {});
    // A raw line with a break in it would be two commands, so nothing of it is sent, not even the
    // first half.
    row("raw break", c, "", "/raw PRIVMSG #c :a\r\nQUIT", "Uso: /raw <comando IRC>\nEjemplo: /raw WHO #parlavox", 3,
        {}, {});
    // operator words without an action, unknown words
    row("kill no staff", c, "", "/kill bob", "", 0, {}, {"staff?me", "denied"});
    // The word is known as an operator's but has no action, so staff get the unknown command text
    // where others are denied.
    row("kill staff", c, "staff", "/kill bob", "Comando desconocido: /kill", 2, {}, {"staff?me"});
    row("gline staff", c, "staff", "/GLINE x", "Comando desconocido: /gline", 2, {}, {"staff?me"});
    row("unknown", c, "", "/Foo bar", "Comando desconocido: /foo", 2, {}, {});
    // An empty command word is reported as unknown like any other.
    row("slash alone", c, "", "/", "Comando desconocido: /", 2, {}, {});
}

// Checks wire, host calls and toast against one table row, in that order, so a failure names the
// first of the three that differs.
void TestSlashCommands::dispatches()
{
    QFETCH(QString, current);
    QFETCH(QString, flags);
    QFETCH(QString, line);
    QFETCH(QString, toast);
    QFETCH(int, seconds);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, calls);

    CommandFixture f(!flags.contains(u"offline"));
    // The empty column text stands for no selected conversation, which the host holds as an empty
    // optional.
    f.host.current = current.isEmpty() ? std::nullopt : std::optional(current);
    f.host.staffAnswer = flags.contains(u"staff");
    if (flags.contains(u"robot"))
        f.host.robots.insert(QStringLiteral("robo"));
    f.run(line);

    // /ame walks a set of channels: the order of its lines is not fixed.
    QStringList written = f.session.sent;
    written.sort();
    // Both sides must be sorted, or the /ame row would depend on the order in which the set is
    // walked.
    sent.sort();
    QCOMPARE(written, sent);
    // The calls are compared unsorted because their order is part of the rule: "staff?me" has to
    // come before "denied" or the results.
    QCOMPARE(f.host.calls, calls);
    if (seconds < 0) {
        // The session posts its own line; no toast.
        QVERIFY(f.host.toasts.isEmpty());
        return;
    }
    if (toast.isEmpty()) {
        QVERIFY2(f.host.toasts.isEmpty(), qPrintable(f.host.lastToast()));
        return;
    }
    // Exactly one toast: a command that reports twice fails here even if the first text is right.
    QCOMPARE(f.host.toasts.size(), 1);
    QCOMPARE(f.host.toasts.first().text, toast);
    QCOMPARE(f.host.toasts.first().seconds, seconds);
}

// Opening a private conversation selects it at once, but the list is rebuilt only after a delay.
void TestSlashCommands::queryOpensPrivateAndRefreshesLater()
{
    CommandFixture f;
    const int before = f.channelStates->snapshotCount();
    f.commands->handleSlashCommand(QStringLiteral("/query Bob hola\nqué tal"));
    QCOMPARE(f.host.current, std::optional<QString>(QStringLiteral("bob")));
    QVERIFY(f.irc().channels().contains(QStringLiteral("bob")));
    QCOMPARE(f.openConversations->state().targets.value(0), QStringLiteral("bob"));
    // Nothing has been rebuilt yet. The rebuild is due by 100 on the clock, which the next step
    // reaches.
    QCOMPARE(f.host.rebuilds, 0);
    f.session.clock.advance(100);
    QCOMPARE(f.host.rebuilds, 1);
    QVERIFY(f.channelStates->snapshotCount() > before);
    // Line breaks stay one message in the session's multi-line form.
    f.session.clock.advance(5000);
    // One line and one line only: the break did not split the message, and the nick kept the case
    // that was typed.
    QCOMPARE(f.session.sent, QStringList{QStringLiteral("PRIVMSG Bob :hola") + QChar(0xE000) + QStringLiteral("qué tal")});
    QVERIFY(f.irc().channel(QStringLiteral("bob")));

    // Gone before the delay: no refresh.
    CommandFixture g;
    g.commands->handleSlashCommand(QStringLiteral("/query ana"));
    // The screen goes after the command but before the delay ends. 200 is well past the 100 of the
    // first half, so a pending rebuild would have shown.
    g.host.mounted = false;
    g.session.clock.advance(200);
    QCOMPARE(g.host.rebuilds, 0);
}

void TestSlashCommands::partingCurrentSelectsNextChannel_data()
{
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::optional<QString>>("next");
    // The host's order decides. bob comes next after #c but is private, so the choice falls on #d.
    QTest::newRow("next channel") << QStringList{"#c", "bob", "#d"} << "/part" << std::optional<QString>("#d");
    // #d is taken although it stands before #c, and the typed #C must be recognised as the current
    // #c.
    QTest::newRow("insertion order") << QStringList{"bob", "#d", "#c"} << "/part #C" << std::optional<QString>("#d");
    // With no channel left the selection becomes empty. The remaining private conversation is not
    // chosen.
    QTest::newRow("last one") << QStringList{"#c", "bob"} << "/part" << std::optional<QString>();
}

void TestSlashCommands::partingCurrentSelectsNextChannel()
{
    QFETCH(QStringList, order);
    QFETCH(QString, line);
    QFETCH(std::optional<QString>, next);
    CommandFixture f;
    // The fixture is in both #c and #d. A row without #d has to leave it first, or #c would not be
    // the last channel.
    if (!order.contains(u"#d"))
        f.irc().partChannel(QStringLiteral("#d"));
    // Drops the PART #d that the step above may have written, so that PART #c can be compared as
    // the only line.
    f.session.sent.clear();
    f.host.order = order;
    f.run(line);
    QCOMPARE(f.session.sent, QStringList{QStringLiteral("PART #c")});
    QCOMPARE(f.host.current, next);
    QCOMPARE(f.host.lastToast(), QStringLiteral("Saliendo de #c..."));
}

void TestSlashCommands::topicShowsStoredTopic()
{
    CommandFixture f;
    // Numeric 332 delivers the topic, and its markup must come back in the toast as plain
    // characters.
    f.session.feed(QStringLiteral(":irc.test 332 me #c :Hola <b>mundo</b>"));
    f.channelStates->refresh();
    f.run(QStringLiteral("/topic"));
    QCOMPARE(f.host.lastToast(), QStringLiteral("Topic: Hola <b>mundo</b>"));
    QCOMPARE(f.host.toasts.last().seconds, 4);
    // No topic was fed for #d, so the same command takes its other branch.
    f.host.current = QStringLiteral("#d");
    f.run(QStringLiteral("/topic"));
    QCOMPARE(f.host.lastToast(), QStringLiteral("Este canal no tiene topic"));
    // A bare /topic is answered from what is stored, without asking the server.
    QVERIFY(f.session.sent.isEmpty());
}

void TestSlashCommands::welcomeUsesMetadata()
{
    CommandFixture f;
    // The server's acknowledgement of the capability is what makes supportsMetadata() true.
    // Without it both commands would end in the unsupported text.
    f.session.feed(QStringLiteral(":irc.test CAP me ACK :draft/metadata-2"));
    QVERIFY(f.irc().supportsMetadata());
    // Removes whatever the acknowledgement made the session write.
    f.session.sent.clear();
    f.run(QStringLiteral("/bienvenida Hola a\ntodos"));
    // A blank text removes the welcome: the SET goes out without a value, and the toast speaks of
    // removing instead of updating.
    f.run(QStringLiteral("/welcome  "));
    QCOMPARE(f.session.sentMatching(QStringLiteral("METADATA")),
             (QStringList{QStringLiteral("METADATA #c SET parlavox.welcome :Hola a todos"),
                          QStringLiteral("METADATA #c SET parlavox.welcome")}));
    QCOMPARE(f.host.toasts.at(0).text, QStringLiteral("Bienvenida de #c actualizada"));
    QCOMPARE(f.host.toasts.at(1).text, QStringLiteral("Quitando la bienvenida de #c..."));
}

void TestSlashCommands::staffCacheColdRefusesFirst()
{
    CommandFixture f;
    // The first answer is the cold cache; the check warms it for the next try.
    f.run(QStringLiteral("/map"));
    QCOMPARE(f.host.calls, (QStringList{QStringLiteral("staff?me"), QStringLiteral("denied")}));
    // The fake plays the warmed cache by changing its answer. The same line that was just denied
    // must now pass.
    f.host.staffAnswer = true;
    f.host.calls.clear();
    f.run(QStringLiteral("/map"));
    // Only one MAP in total, so the first, refused try wrote nothing.
    QCOMPARE(f.session.sent, QStringList{QStringLiteral("MAP")});
    // Without a session nick nobody is staff.
    f.host.nick.clear();
    f.host.calls.clear();
    f.run(QStringLiteral("/rehash"));
    // Not even the question is asked: "staff?" is missing from the calls although the fake would
    // still say yes.
    QCOMPARE(f.host.calls, QStringList{QStringLiteral("denied")});
}

void TestSlashCommands::informationRequestsComeBeforeTheirListener()
{
    CommandFixture f;
    // Half the lines below are open to staff only and would be denied without this.
    f.host.staffAnswer = true;
    int n = 0;
    for (const char *line : {"/links", "/stats c", "/trace x", "/map", "/motd", "/version", "/admin", "/lusers",
                             "/time", "/rehash"}) {
        f.commands->handleSlashCommand(QString::fromLatin1(line));
        // Each command writes one line, so n is also the number of lines written so far.
        ++n;
        f.session.clock.advance(20000);
        // The line is handed over before the listener is added.
        const QString last = f.host.calls.last();
        // The fourth command, /map, must end in @4. An ending of @3 would mean that the listener
        // was added before its line was handed over.
        QVERIFY2(last.endsWith(QStringLiteral("@%1").arg(n)), qPrintable(last));
    }
}

void TestSlashCommands::operWordsAndHelpTable()
{
    QCOMPARE(ircOperatorCommands().size(), 20);
    // Outer blanks and case do not matter when a word is looked up.
    QVERIFY(isOperCommand(QStringLiteral(" GLINE ")));
    // /admin asks for staff in the dispatcher, yet it is not one of the operator words.
    QVERIFY(!isOperCommand(QStringLiteral("admin")));
    QCOMPARE(commandHelpTable().size(), 49);
    const auto plain = commandHelpRows(false);
    // 49 rows less the six words looped over below leaves 43.
    QCOMPARE(plain.size(), 43);
    for (const QString word : {"oper", "links", "stats", "trace", "map", "rehash"}) {
        QVERIFY(std::none_of(plain.begin(), plain.end(), [&](const CommandHelpRow &r) { return r.command == word; }));
    }
    QCOMPARE(commandHelpRows(true).size(), 49);
    // Pins the order of the table too: index 43 is the 44th of 49 rows, so a row inserted before
    // it moves this check.
    QCOMPARE(commandHelpTable().at(43).command, QStringLiteral("admin"));
}

// The sessions have no socket and the clock is moved by hand, so a QCoreApplication without a
// display is enough.
QTEST_GUILESS_MAIN(TestSlashCommands)
#include "test_slash_commands.moc"

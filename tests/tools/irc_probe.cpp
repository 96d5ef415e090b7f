// irc_probe: the application's IRC session without a window, for tests and
// for trying a server by hand. The same container, IRCService, connect, CAP,
// SASL, throttle and dispatch as the app; what the session reports is printed
// as one JSON object a line on stdout. Passwords are never printed.
//
//   irc_probe --host H --port P [--tls] [--ca FILE] --nick N [--user U]
//             [--realname R] [--sasl ACCOUNT:PASSWORD | --sasl ACCOUNT]
//             [--join #C]... [--say TARGET:TEXT]... [--quit-after SECONDS]
//             [--members]
//
// --members prints a channel's member list each time it changes; history
// batches (also those of the catch-up after a reconnect) are printed as
// "history" events, and a reconnect as "reconnected".
//
// With --sasl ACCOUNT the password is read from TERTULIA_PROBE_SASL_PASSWORD,
// so it does not show in the process list. Certificate checks are always on;
// --ca adds a trusted CA (how tests trust a test server).
//
// Exit codes: 0 clean QUIT, 1 bad options, 2 connect failed, 3 certificate
// refused, 4 registration failed or timed out, 5 the server refused the login,
// 6 the nick is not one a server can take (nothing was sent).

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "irc/ChatMessage.h"
#include "irc/IRCService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

// The longest wait for registration, 30 s. If it runs out, run() gives exit code 4, unless the
// service says the server refused the login, which gives 5.
constexpr qint64 kRegistrationTimeoutMs = 30'000;
const char *kPasswordVariable = "TERTULIA_PROBE_SASL_PASSWORD";

// The object is taken by value, so adding "event" leaves the caller's copy alone; an "event" key
// already in it would be replaced. Compact JSON holds no raw line break, so one event is exactly
// one line. The flush matters: stdout into a pipe is block buffered, and a reader waiting for an
// event would otherwise not see it until the buffer filled or the process ended.
void emitEvent(QJsonObject object, const char *event)
{
    object.insert(QStringLiteral("event"), QString::fromLatin1(event));
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Reports a fatal problem twice: as an "error" event with an "exit" field on stdout, and as
// prefixed plain text on stderr. It does not end the process; the caller must still return the
// same code, as run() and main() do.
void failWith(int code, const QString &text)
{
    emitEvent(QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("exit"), code}}, "error");
    const QByteArray bytes = (QStringLiteral("irc_probe: ") + text).toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

// The parsed command line. An empty saslAccount means no login is tried.
struct ProbeOptions {
    QString host;
    int port = 0;
    bool tls = false;
    QString caFile;
    QString nick;
    QString user;
    QString realName;
    QString saslAccount;
    QString saslPassword;
    QStringList joins;
    QList<std::pair<QString, QString>> says;   // target, text
    // -1 means no --quit-after was given, so no timer is set and the session goes on until it
    // fails or is killed. 0 is a real value: quit as soon as the event loop runs.
    int quitAfterSeconds = -1;
    bool members = false;
};

// Spanish error text for options that cannot work, else "".
QString parseOptions(const QCoreApplication &app, ProbeOptions &o)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sesión IRC de Tertulia sin ventana"));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Servidor"), QStringLiteral("host"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Puerto"), QStringLiteral("port"));
    const QCommandLineOption tls(QStringLiteral("tls"), QStringLiteral("Conexión TLS (certificado verificado)"));
    const QCommandLineOption ca(QStringLiteral("ca"), QStringLiteral("CA de confianza adicional (PEM)"), QStringLiteral("file"));
    const QCommandLineOption nick(QStringLiteral("nick"), QStringLiteral("Nick"), QStringLiteral("nick"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Nombre de usuario"), QStringLiteral("user"));
    const QCommandLineOption realName(QStringLiteral("realname"), QStringLiteral("Nombre real"), QStringLiteral("name"));
    const QCommandLineOption sasl(QStringLiteral("sasl"),
                                  QStringLiteral("Cuenta SASL: CUENTA:CLAVE, o CUENTA con la clave en ")
                                      + QString::fromLatin1(kPasswordVariable),
                                  QStringLiteral("account"));
    const QCommandLineOption join(QStringLiteral("join"), QStringLiteral("Canal al que unirse (repetible)"), QStringLiteral("channel"));
    const QCommandLineOption say(QStringLiteral("say"), QStringLiteral("DESTINO:TEXTO tras el registro (repetible)"), QStringLiteral("target:text"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"), QStringLiteral("Segundos hasta QUIT"), QStringLiteral("seconds"));
    const QCommandLineOption members(QStringLiteral("members"), QStringLiteral("Muestra los miembros de cada canal cuando cambian"));
    parser.addOptions({host, port, tls, ca, nick, user, realName, sasl, join, say, quitAfter, members});
    // parse() only reports errors, while process() would print its own text and exit. This way a
    // bad option also reaches main() and comes out as a JSON event with exit code 1.
    if (!parser.parse(app.arguments()))
        return parser.errorText();
    // Must come before the required options are checked, or --help on its own would be answered
    // with the missing host error.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fprintf(stdout, "%s", parser.helpText().toUtf8().constData());
        std::exit(0);
    }
    o.host = parser.value(host).trimmed();
    bool ok = false;
    // A missing --port yields an empty string, which toInt() rejects through ok just like "abc",
    // so the one test below covers absent, non-numeric and out of range ports.
    o.port = parser.value(port).toInt(&ok);
    if (o.host.isEmpty() || !ok || o.port <= 0 || o.port > 65535)
        return QStringLiteral("Faltan --host o un --port válido (1-65535)");
    o.tls = parser.isSet(tls);
    o.caFile = parser.value(ca);
    o.nick = parser.value(nick).trimmed();
    if (o.nick.isEmpty())
        return QStringLiteral("Falta --nick");
    o.user = parser.value(user);
    o.realName = parser.value(realName);
    if (parser.isSet(sasl)) {
        const QString value = parser.value(sasl);
        // Only the first colon splits, so a password may hold colons: "ana:x:y" is account "ana"
        // with password "x:y". Without a colon the whole value is the account and the password
        // comes from the environment. "ana:" has a colon and an empty password, so it is refused
        // without looking at the environment.
        const qsizetype colon = value.indexOf(u':');
        o.saslAccount = colon < 0 ? value : value.left(colon);
        o.saslPassword = colon < 0 ? qEnvironmentVariable(kPasswordVariable) : value.mid(colon + 1);
        if (o.saslAccount.trimmed().isEmpty() || o.saslPassword.isEmpty())
            return QStringLiteral("--sasl necesita CUENTA:CLAVE, o CUENTA con la clave en ") + QString::fromLatin1(kPasswordVariable);
    }
    o.joins = parser.values(join);
    o.members = parser.isSet(members);
    for (const QString &entry : parser.values(say)) {
        // Split at the first colon too: "#c:hola: eh" goes to "#c" with the text "hola: eh". The
        // test below turns down a missing colon (-1), an empty target (0) and an empty text (colon
        // in last place).
        const qsizetype colon = entry.indexOf(u':');
        if (colon <= 0 || colon + 1 >= entry.size())
            return QStringLiteral("--say necesita DESTINO:TEXTO: ") + entry;
        o.says.append({entry.left(colon), entry.mid(colon + 1)});
    }
    if (parser.isSet(quitAfter)) {
        // Negative numbers are refused, which keeps -1 free to mean "not given".
        o.quitAfterSeconds = parser.value(quitAfter).toInt(&ok);
        if (!ok || o.quitAfterSeconds < 0)
            return QStringLiteral("--quit-after necesita un número de segundos");
    }
    return QString();
}

// Every server the session or its fail-over may try is the one asked for.
Config probeConfig(const ProbeOptions &o)
{
    Config c;
    c.ircHostBrezo = c.ircHostJunco = c.ircHostLegacy = c.ircHostPlain = o.host;
    // The plain and the TLS port both get the one --port, so no other port is left in these fields
    // for the session to turn to.
    c.ircTlsPort = c.ircPlainPort = o.port;
    c.ircCaFile = o.caFile;
    return c;
}

// Turns the service's signals into events. main() calls it before run() starts the connection, so
// nothing reported early is lost. The service is the context object of each connection, and the
// shared sets live inside the lambdas, so both last as long as the connections do.
void watch(IRCService &service, const ProbeOptions &o)
{
    // usersChanged comes for more than joins, so this set remembers which channels were announced.
    // Nothing is ever taken out of it: a channel joined again after a reconnect prints no second
    // "joined".
    auto joined = std::make_shared<QSet<QString>>();
    QObject::connect(&service, &IRCService::usersChanged, &service, [&service, joined](const QString &channel) {
        if (joined->contains(channel) || !service.isJoined(channel))
            return;
        joined->insert(channel);
        emitEvent(QJsonObject{{QStringLiteral("channel"), channel}}, "joined");
    });
    // A message without an id is printed with an empty "msgid", so the key is there in every
    // "message" event.
    QObject::connect(&service, &IRCService::messageReceived, &service, [](const ChatMessage &m) {
        emitEvent(QJsonObject{{QStringLiteral("source"), m.nick},
                              {QStringLiteral("target"), m.channel},
                              {QStringLiteral("text"), m.message},
                              {QStringLiteral("msgid"), m.messageId.value_or(QString())}},
                  "message");
    });
    // These errors carry no "exit" field and do not end the run; that field marks the ones from
    // failWith().
    QObject::connect(&service, &IRCService::serverError, &service,
                     [](const QString &text) { emitEvent(QJsonObject{{QStringLiteral("text"), text}}, "error"); });
    QObject::connect(&service, &IRCService::disconnected, &service, [] { emitEvent(QJsonObject{}, "disconnected"); });
    // The first connection is printed by run() as "connected"; this handler speaks up only while
    // the service says it is reconnecting, so the two are not mixed up.
    QObject::connect(&service, &IRCService::connected, &service, [&service] {
        if (service.isReconnecting())
            emitEvent(QJsonObject{{QStringLiteral("host"), service.currentHost()}}, "reconnected");
    });
    // One event for a whole batch, its messages in the order received. A batch without messages
    // prints an empty array.
    QObject::connect(&service, &IRCService::historyBatchReceived, &service,
                     [](const QString &target, const ChatMessageList &messages) {
                         QJsonArray lines;
                         for (const ChatMessage &m : messages)
                             lines.append(QJsonObject{{QStringLiteral("source"), m.nick},
                                                      {QStringLiteral("text"), m.message},
                                                      {QStringLiteral("msgid"), m.messageId.value_or(QString())}});
                         emitEvent(QJsonObject{{QStringLiteral("target"), target}, {QStringLiteral("messages"), lines}},
                                   "history");
                     });
    QObject::connect(&service, &IRCService::accountLoginFailed, &service,
                     [](const QString &text) { emitEvent(QJsonObject{{QStringLiteral("text"), text}}, "guest"); });
    if (o.members) {
        // The last list printed for each channel, kept to leave out signals that change nothing
        // visible.
        auto shown = std::make_shared<QHash<QString, QStringList>>();
        QObject::connect(&service, &IRCService::usersChanged, &service, [&service, shown](const QString &channel) {
            const IrcChannel *record = service.channel(channel);
            if (!record || !channel.startsWith(u'#'))
                return;
            // A copy, so sorting it does not disturb the order in the service's own record. Sorted
            // lists also compare equal when only the order of the members changed.
            QStringList users = record->users;
            users.sort(Qt::CaseInsensitive);
            // An unknown channel gives an empty list here, so a first signal with no members
            // prints nothing.
            if (shown->value(channel) == users)
                return;
            shown->insert(channel, users);
            emitEvent(QJsonObject{{QStringLiteral("channel"), channel}, {QStringLiteral("users"), QJsonArray::fromStringList(users)}},
                      "members");
        });
    }
    // No account is printed as JSON null, which a reader can tell from a name.
    QObject::connect(&service.accountNameNotifier(), &NotifierBase::changed, &service, [&service] {
        const std::optional<QString> account = service.accountName();
        emitEvent(QJsonObject{{QStringLiteral("account"), account ? QJsonValue(*account) : QJsonValue()}}, "account");
    });
}

// Connects, waits for registration, then joins and sends what the options ask for. The result is
// an exit code, but 0 only means that all of this was started: the session stays open and main()
// decides when it ends. The options are taken by value because the coroutine is suspended at each
// co_await and needs its own copy in its frame.
QCoro::Task<int> run(IRCService &service, ProbeOptions o)
{
    // The service may be destroyed while this coroutine is suspended. The pointer turns null then,
    // so it is checked after each co_await before the service is used again.
    QPointer<IRCService> self(&service);
    const IrcResult opened = co_await service.connect(o.host, o.nick, o.port, o.tls);
    if (!self)
        co_return 2;
    if (!opened.ok) {
        // The nick is looked at first, so a bad one gives 6 and not the general 2. Only then does
        // the certificate flag choose between 3 and 2.
        if (IRCService::nickProblem(o.nick)) {
            failWith(6, opened.error);
            co_return 6;
        }
        const bool certificate = service.lastConnectCertificateError();
        failWith(certificate ? 3 : 2, opened.error);
        co_return certificate ? 3 : 2;
    }
    emitEvent(QJsonObject{{QStringLiteral("host"), service.currentHost()},
                          {QStringLiteral("port"), service.lastPort()},
                          {QStringLiteral("tls"), service.lastTls()}},
              "connected");
    const IrcResult registered = co_await service.waitForRegistration(kRegistrationTimeoutMs);
    if (!self)
        co_return 4;
    if (!registered.ok) {
        // Reported before the connection is closed, so the reason comes out ahead of events that
        // closing may cause.
        const int code = service.refusedByServer() ? 5 : 4;
        failWith(code, registered.error);
        service.disconnectFromServer(QStringLiteral("irc_probe"));
        co_return code;
    }
    QStringList caps(service.enabledCaps().begin(), service.enabledCaps().end());
    // Sorted so that the same set of capabilities prints the same way in each run.
    caps.sort();
    emitEvent(QJsonObject{{QStringLiteral("nick"), service.currentNick()}, {QStringLiteral("caps"), QJsonArray::fromStringList(caps)}},
              "registered");
    // These joins are not awaited, which is why a message to a channel waits for its own join
    // below.
    for (const QString &channel : std::as_const(o.joins))
        service.joinChannel(channel);
    // Messages go out one after another in command line order. With --join given, a channel target
    // first goes through ensureJoinedChannel(); with no --join at all, the message is sent without
    // joining. A target that does not start with # is sent as a private message.
    for (const auto &[target, text] : std::as_const(o.says)) {
        if (target.startsWith(u'#') && !o.joins.isEmpty())
            co_await service.ensureJoinedChannel(target);
        if (!self)
            co_return 4;
        if (target.startsWith(u'#'))
            service.sendMessage(target, text);
        else
            service.sendPrivateMessage(target, text);
    }
    co_return 0;
}

} // namespace

// Order matters here: options, then Config, then the service, then its identity and login, then
// watch(), and only after that run(). The lambdas below hold references to locals of main(), which
// stay alive because exec() returns before they go.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ProbeOptions options;
    const QString problem = parseOptions(app, options);
    if (!problem.isEmpty()) {
        failWith(1, problem);
        return 1;
    }

    AppContainer container;
    // Registered before the service is asked for, so that the service finds the host, port and CA
    // of the command line.
    container.provide<Config>("config", [&options] { return std::make_unique<Config>(probeConfig(options)); });
    IRCService &service = ircServiceProvider(container);
    // A probe joins what it is told to, not the network's home channel.
    service.channelRegistry().markClosed(normalizeChannelName(service.config().homeChannel));
    service.setRegistrationIdentity(options.user, options.realName);
    if (!options.saslAccount.isEmpty()) {
        service.setSaslAccount(options.saslAccount);
        service.setSaslPassword(options.saslPassword);
    }
    watch(service, options);

    // -1 while no outcome is known. A failing run() or the quit timer writes it, and the timer
    // leaves it alone once it is set.
    int exitCode = -1;
    // Everything is passed as a parameter, not captured: the lambda object is gone after this
    // statement, while its coroutine may still be suspended. QCoro starts the task at once, and it
    // runs on although the returned Task is dropped.
    [](IRCService &s, ProbeOptions o, int &code) -> QCoro::Task<> {
        const int result = co_await run(s, std::move(o));
        // Success is left to the quit timer. A failure is both stored and passed to exit(), since
        // exit() has no effect before exec() is running; main() reads the stored value for that
        // case.
        if (result != 0) {
            code = result;
            QCoreApplication::exit(result);
        }
    }(service, options, exitCode);
    // A run that failed before anything was awaited (a nick no server takes) is over already.
    if (exitCode > 0)
        return exitCode;

    if (options.quitAfterSeconds >= 0) {
        // The time runs from here, not from registration, so it must also cover connecting and
        // logging in.
        QTimer::singleShot(qint64(options.quitAfterSeconds) * 1000, &app, [&service, &exitCode] {
            if (exitCode >= 0)
                return;
            // Asked before the disconnect, which would change the answer. A session already lost
            // when the timer fires prints "clean": false and ends with 2, not 0.
            const bool wasConnected = service.isConnected();
            service.disconnectFromServer(QStringLiteral("irc_probe"));
            emitEvent(QJsonObject{{QStringLiteral("clean"), wasConnected}}, "quit");
            exitCode = wasConnected ? 0 : 2;
            // Let the QUIT reach the socket before the process ends.
            QTimer::singleShot(200, qApp, [&exitCode] { QCoreApplication::exit(exitCode); });
        });
    }
    return app.exec();
}

/*
 * Gives network tests their settings and a plain IRC peer. The Config helpers point web addresses
 * at the local machine, and scriptedClientEnvironment() writes the files and variables for a
 * client process that talks to a FakeIrcServer. TestNet reads the description of a running test
 * network from an environment file and can register accounts on it. RawIrcClient is a socket whose
 * incoming lines pass through handle(), which records them and drives registration, while callers
 * spin the event loop until the state or line they want is there.
 */
#include "TestNet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FakeIrcServer.h"
#include "IrcTestLine.h"
#include "SpinWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>


// ---------------------------------------------------------------- TestNet

void closeWebServices(Config &config)
{
    // A loopback address keeps these requests on this machine. Only the fields named here change;
    // closeEveryWebAddress() goes through the whole field list instead.
    const QString closed = QStringLiteral("https://127.0.0.1:9");
    config.webServicesBase = closed;
    config.nickStyleBase = closed;
    config.avatarGeneratorBase = closed;
    config.avatarCheckBase = closed;
    config.radioBase = closed;
    config.aiBase = closed;
    config.geoIpBase = closed;
    config.translationBase = closed;
    config.emojiImageBase = closed;
    config.emojiAnimatedBase = closed + QStringLiteral("/animated/");
    config.nickRegistrationBase = config.channelDirectoryBase = closed; // nick services
}

namespace {
void closeAddress(QString &value)
{
    for (const char *scheme : {"http://", "https://", "wss://", "ws://"})
        if (value.startsWith(QLatin1String(scheme)))
            value = QStringLiteral("https://127.0.0.1:9");
}
void closeAddress(QStringList &values)
{
    for (QString &v : values)
        closeAddress(v);
}
// Fields of other types, such as ports, end up here and stay as they are. For strings and lists
// the overloads above win, since a non-template is preferred when both fit equally well.
template <typename T>
void closeAddress(T &)
{
}

QJsonValue jsonOf(const QString &v) { return v; }
QJsonValue jsonOf(const QStringList &v) { return QJsonArray::fromStringList(v); }
template <typename T>
QJsonValue jsonOf(const T &v)
{
    return QJsonValue(v);
}
} // namespace

void closeEveryWebAddress(Config &config)
{
// The field list expands to one call per field, so a field added to the list is covered without a
// change here.
#define TERTULIA_CLOSE(type, name, def) closeAddress(config.name);
    TERTULIA_CONFIG_FIELDS(TERTULIA_CLOSE)
#undef TERTULIA_CLOSE
}

QByteArray configJson(const Config &config)
{
    QJsonObject o;
// The key is the field's own name, and jsonOf() picks the JSON form by the field's type.
#define TERTULIA_JSON(type, name, def) o.insert(QLatin1String(#name), jsonOf(config.name));
    TERTULIA_CONFIG_FIELDS(TERTULIA_JSON)
#undef TERTULIA_JSON
    return QJsonDocument(o).toJson();
}

// Returns no value when a file or folder cannot be written. The result refers to files in `dir`
// and to the server's port, so both must outlive the client that is started with it.
std::optional<QProcessEnvironment> scriptedClientEnvironment(const QTemporaryDir &dir, const FakeIrcServer &server)
{
    Config config;
    closeEveryWebAddress(config);
    // Set after the web addresses are closed, so that nothing overwrites them. Both port fields
    // get the one port the fake server has.
    config.ircHostBrezo = config.ircHostJunco = config.ircHostLegacy = config.ircHostPlain = QStringLiteral("127.0.0.1");
    config.bouncerHost = QStringLiteral("127.0.0.1");
    config.ircTlsPort = config.ircPlainPort = server.port();
    config.ircCaFile = server.caFile();
    const QString configPath = dir.filePath(QStringLiteral("config.json"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(configJson(config)) < 0)
        return std::nullopt;
    file.close();
    // The entry questions were answered at an earlier start.
    const QString prefsPath = dir.filePath(QStringLiteral("config/Parlavox/Tertulia/tertulia.ini"));
    if (!QDir().mkpath(QFileInfo(prefsPath).absolutePath()))
        return std::nullopt;
    {
        // The settings object is destroyed at the end of this block, which writes the file before
        // a client can start.
        QSettings prefs(prefsPath, QSettings::IniFormat);
        prefs.setValue(QStringLiteral("login_age_over14"), QStringLiteral("true"));
        prefs.setValue(QStringLiteral("login_rules_accepted"), QStringLiteral("true"));
    }
    // Starting from the system environment keeps variables such as PATH; the inserts below
    // override single entries.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TERTULIA_CONFIG"), configPath);
    env.insert(QStringLiteral("TERTULIA_DEBUG"), QStringLiteral("1"));
    return env;
}

bool TestNet::valid() const
{
    // The CA file is looked up at each call, so a set that was valid stops being so when the file
    // is removed.
    return error.isEmpty() && !host.isEmpty() && plainPort != 0 && tlsPort != 0 && QFileInfo::exists(caFile);
}

Config TestNet::sessionConfig() const
{
    Config c;
    c.ircCaFile = caFile;
    c.ircTlsPort = tlsPort;
    c.ircPlainPort = plainPort;
    // Three loopback addresses keep these hosts apart; the plain host shares the one of the legacy
    // host.
    c.ircHostBrezo = QStringLiteral("127.0.0.2");
    c.ircHostJunco = QStringLiteral("127.0.0.3");
    c.ircHostLegacy = QStringLiteral("127.0.0.4");
    c.ircHostPlain = QStringLiteral("127.0.0.4");
    c.nickServiceNick = QStringLiteral("NickServ");
    c.chanServiceNick = QStringLiteral("ChanServ");
    c.operServiceNick = QStringLiteral("OperServ");
    c.hostServiceNick = QStringLiteral("HostServ");
    return c;
}

// Registers through a connection of its own. An empty result means success; otherwise it is the
// reason, or every line received when NickServ did not confirm in time.
QString TestNet::registerAccount(const QString &account, const QString &password) const
{
    RawIrcClient registrar;
    if (!registrar.connect(host, tlsPort, true, caFile))
        return QStringLiteral("connect: ") + registrar.errorString();
    if (!registrar.registerAs(account))
        return QStringLiteral("register: ") + registrar.registrationError();
    registrar.send(QStringLiteral("PRIVMSG NickServ :REGISTER %1 %2@example.invalid").arg(password, account));
    // The confirmation may be in English or Spanish: "registered" and "registrado" both match, in
    // any case.
    const QRegularExpression done(QStringLiteral("^:NickServ!\\S+ NOTICE %1 :.*regist(ered|rado)").arg(account),
                                  QRegularExpression::CaseInsensitiveOption);
    if (registrar.waitFor(done).isEmpty())
        return registrar.lines().join(u'\n');
    registrar.quit();
    registrar.waitForDisconnected();
    return QString();
}

QString TestNet::runSuffix()
{
    // The upper bound is excluded, so the result has six digits, from 100000 to 999998.
    return QString::number(QRandomGenerator::global()->bounded(100000, 999999));
}

QRegularExpression anyCase(const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

TestNet TestNet::load()
{
    const QString state = qEnvironmentVariable("TERTULIA_TESTNET_STATE");
    if (state.isEmpty()) {
        TestNet net;
        net.error = QStringLiteral("TERTULIA_TESTNET_STATE is not set (run the test through ctest)");
        return net;
    }
    return loadFile(state + QStringLiteral("/testnet.env"));
}

// Reads KEY=VALUE lines. Problems are reported through `error` in the returned object, and a file
// with missing keys still gives the values it has.
TestNet TestNet::loadFile(const QString &envFile)
{
    TestNet net;
    QFile f(envFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        net.error = QStringLiteral("no test network: cannot read %1 (did testnet_start run?)").arg(envFile);
        return net;
    }
    QHash<QString, QString> v;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips comments, lines without "=" and lines with an empty key. Only the first "="
        // separates, so "A=b=c" gives the key A and the value "b=c".
        if (line.startsWith(QLatin1Char('#')) || eq <= 0)
            continue;
        QString value = line.mid(eq + 1);
        // One pair of quotes is removed. The length check keeps a value that is a single quote
        // from counting as a pair.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        v.insert(line.left(eq), value);
    }
    net.host = v.value(QStringLiteral("TESTNET_HOST"));
    // A missing or non-numeric port becomes 0, which the check at the end reports for the plain
    // and TLS ports. The ZNC, operator and services values may stay empty without an error.
    net.plainPort = quint16(v.value(QStringLiteral("TESTNET_PLAIN_PORT")).toUInt());
    net.tlsPort = quint16(v.value(QStringLiteral("TESTNET_TLS_PORT")).toUInt());
    net.zncPort = quint16(v.value(QStringLiteral("TESTNET_ZNC_PORT")).toUInt());
    net.zncTlsPort = quint16(v.value(QStringLiteral("TESTNET_ZNC_TLS_PORT")).toUInt());
    net.caFile = v.value(QStringLiteral("TESTNET_CA_FILE"));
    net.clientCert = v.value(QStringLiteral("TESTNET_CLIENT_CERT"));
    net.clientCertSha256 = v.value(QStringLiteral("TESTNET_CLIENT_CERT_SHA256"));
    net.operName = v.value(QStringLiteral("TESTNET_OPER_NAME"));
    net.operPass = v.value(QStringLiteral("TESTNET_OPER_PASS"));
    net.servicesOperAccount = v.value(QStringLiteral("TESTNET_SERVICES_OPER_ACCOUNT"));
    net.servicesOperPass = v.value(QStringLiteral("TESTNET_SERVICES_OPER_PASS"));
    net.zncUser = v.value(QStringLiteral("TESTNET_ZNC_USER"));
    net.zncPass = v.value(QStringLiteral("TESTNET_ZNC_PASS"));
    net.zncNick = v.value(QStringLiteral("TESTNET_ZNC_NICK"));
    net.serverName = v.value(QStringLiteral("TESTNET_SERVER_NAME"));
    if (net.host.isEmpty() || !net.plainPort || !net.tlsPort)
        net.error = QStringLiteral("%1 lacks the host or the ports").arg(envFile);
    else if (!QFileInfo::exists(net.caFile))
        net.error = QStringLiteral("the CA file %1 named in %2 is missing").arg(net.caFile, envFile);
    return net;
}

// ---------------------------------------------------------------- RawIrcClient

RawIrcClient::RawIrcClient() = default;

RawIrcClient::~RawIrcClient()
{
    if (m_socket) {
        // Aborting can emit signals whose handlers write to this object's members, so the handlers
        // are detached first.
        QObject::disconnect(m_socket.get(), nullptr, nullptr, nullptr);
        m_socket->abort();
    }
}

bool RawIrcClient::spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    return SpinWait(done).run(timeoutMs);
}

// May be called again on the same object: the old socket is dropped and the lines, errors and
// registration state start afresh. False means m_error holds the reason.
bool RawIrcClient::connect(const QString &host, quint16 port, bool tls, const QString &caFile, int timeoutMs)
{
    if (m_socket) {
        QObject::disconnect(m_socket.get(), nullptr, nullptr, nullptr);
        m_socket->abort();
    }
    m_socket = std::make_unique<QSslSocket>();
    m_buffer.clear();
    m_lines.clear();
    m_taken.clear();
    m_error.clear();
    m_tlsErrors.clear();
    m_disconnected = false;
    m_reg = Reg::Idle;
    QSslSocket *s = m_socket.get();
    QObject::connect(s, &QSslSocket::readyRead, s, [this] { onReadyRead(); });
    QObject::connect(s, &QSslSocket::disconnected, s, [this] { m_disconnected = true; });
    QObject::connect(s, &QSslSocket::errorOccurred, s, [this, s] {
        m_error = s->errorString();
        // A refused connection emits no disconnected(), so an error outside the connected state
        // sets the flag too. Without it the waits below would run to their time-out.
        if (s->state() != QAbstractSocket::ConnectedState)
            m_disconnected = true;
    });
    // The errors are only recorded, not ignored, so a certificate that fails the check still ends
    // the handshake.
    QObject::connect(s, &QSslSocket::sslErrors, s, [this](const QList<QSslError> &errors) {
        for (const QSslError &e : errors)
            m_tlsErrors.append(e.errorString());
    });

    if (tls) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        if (!caFile.isEmpty()) {
            const QList<QSslCertificate> cas = QSslCertificate::fromPath(caFile, QSsl::Pem);
            if (cas.isEmpty()) {
                m_error = QStringLiteral("no CA certificate in %1").arg(caFile);
                return false;
            }
            // Replaces the system's authorities, so only certificates signed by this file's CAs
            // pass. With an empty caFile the default ones apply.
            conf.setCaCertificates(cas);
        }
        conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
        s->setSslConfiguration(conf);
        s->connectToHostEncrypted(host, port);
        spinUntil([&] { return s->isEncrypted() || m_disconnected; }, timeoutMs);
        if (!s->isEncrypted()) {
            // A socket error is more exact than the time-out text, so the text is used only when
            // there was none.
            if (m_error.isEmpty())
                m_error = QStringLiteral("TLS handshake with %1:%2 timed out").arg(host).arg(port);
            s->abort();
            return false;
        }
        return true;
    }
    s->connectToHost(host, port);
    // Without TLS a plain TCP connection is enough; the flag ends the wait early on failure.
    spinUntil([&] { return s->state() == QAbstractSocket::ConnectedState || m_disconnected; }, timeoutMs);
    if (s->state() != QAbstractSocket::ConnectedState) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("connecting to %1:%2 timed out").arg(host).arg(port);
        s->abort();
        return false;
    }
    return true;
}

bool RawIrcClient::isConnected() const
{
    return m_socket && !m_disconnected && m_socket->state() == QAbstractSocket::ConnectedState;
}

void RawIrcClient::send(const QString &line) { sendRaw(line.toUtf8() + "\r\n"); }

void RawIrcClient::sendRaw(const QByteArray &bytes)
{
    // Lines for a closed connection are dropped without an error; callers notice through
    // isConnected() or a failed wait.
    if (!isConnected())
        return;
    m_socket->write(bytes);
    m_socket->flush();
}

void RawIrcClient::onReadyRead()
{
    m_buffer += m_socket->readAll();
    QByteArray raw;
    // An unfinished line stays in the buffer for the next read. Decoding whole lines only also
    // keeps a UTF-8 character that arrives in two parts intact.
    while (takeIrcLine(m_buffer, raw))
        handle(QString::fromUtf8(raw));
}

// Finds the oldest matching line not yet taken, including one that came before the call, and takes
// it. Two waits with the same pattern therefore need two lines. An empty string means time-out or
// disconnection.
QString RawIrcClient::waitFor(const QRegularExpression &pattern, int timeoutMs)
{
    qsizetype found = -1;
    const auto scan = [&] { return (found = firstUntakenLine(m_lines, m_taken, pattern)) >= 0; };
    // The scan comes before the flag, so a line received just before the connection closed is
    // still found.
    spinUntil([&] { return scan() || m_disconnected; }, timeoutMs);
    if (found < 0 && !scan())
        return QString();
    m_taken[found] = true;
    return m_lines[found];
}

bool RawIrcClient::waitForDisconnected(int timeoutMs)
{
    // A client that never connected counts as disconnected, so this returns true at once.
    return spinUntil([this] { return !isConnected(); }, timeoutMs);
}

// Only sends the opening lines; the answers are worked off in handle(), and waitRegistered() waits
// for the outcome.
void RawIrcClient::startRegistration(const QString &nick, const QStringList &caps, const QString &saslAccount,
                                     const QString &saslPassword)
{
    m_nick = nick;
    m_wanted = caps;
    m_saslAccount = saslAccount;
    m_saslPassword = saslPassword;
    m_saslResult.clear();
    m_regError.clear();
    m_offered.clear();
    m_acked.clear();
    // An account needs the sasl capability, so it is requested even when the caller did not list
    // it.
    if (!saslAccount.isEmpty() && !m_wanted.contains(QStringLiteral("sasl")))
        m_wanted.append(QStringLiteral("sasl"));
    if (!m_wanted.isEmpty()) {
        m_reg = Reg::CapLs;
        // Sent before NICK and USER, this makes the server hold back its welcome until CAP END.
        // Version 302 allows a capability list over several lines.
        send(QStringLiteral("CAP LS 302"));
    } else {
        m_reg = Reg::WaitWelcome;
    }
    send(QStringLiteral("NICK %1").arg(nick));
    send(QStringLiteral("USER tester 0 * :Tertulia test client"));
}

bool RawIrcClient::waitRegistered(int timeoutMs)
{
    // Ends at success, refusal or disconnection. A reason already set by handle() is kept below;
    // otherwise the text tells a lost connection from a time-out.
    spinUntil([this] { return m_reg == Reg::Done || m_reg == Reg::Failed || !isConnected(); }, timeoutMs);
    if (m_reg != Reg::Done && m_regError.isEmpty())
        m_regError = !isConnected() ? QStringLiteral("disconnected: %1").arg(m_error)
                                    : QStringLiteral("no 001 within %1 ms").arg(timeoutMs);
    return m_reg == Reg::Done;
}

bool RawIrcClient::registerAs(const QString &nick, const QStringList &caps, int timeoutMs)
{
    startRegistration(nick, caps);
    return waitRegistered(timeoutMs);
}

void RawIrcClient::quit(const QString &reason)
{
    if (!isConnected())
        return;
    send(QStringLiteral("QUIT :%1").arg(reason));
    // Gives the server three seconds to close the connection, so that the QUIT is processed,
    // before the socket is aborted.
    waitForDisconnected(3000);
    if (m_socket)
        m_socket->abort();
}

// Handles one received line. Registration moves through m_reg: CapLs, CapReq, Sasl, WaitWelcome,
// Done, with the middle states skipped when not needed and Failed on refusal.
void RawIrcClient::handle(const QString &line)
{
    // The two lists grow together, so that an index in one fits the other; waitFor() relies on it.
    m_lines.append(line);
    m_taken.append(false);
    const IrcTestLine p = IrcTestLine::parse(line);
    // Answered in each state, also after registration, since a server drops clients that stay
    // silent.
    if (p.command == QLatin1String("PING")) {
        send(QStringLiteral("PONG :%1").arg(p.params.value(0)));
        return;
    }
    if (m_reg == Reg::Idle || m_reg == Reg::Done || m_reg == Reg::Failed)
        return;

    const auto endCaps = [this] {
        send(QStringLiteral("CAP END"));
        m_reg = Reg::WaitWelcome;
    };
    // The parameters are the target, the subcommand and the list, which comes last.
    if (p.command == QLatin1String("CAP") && p.params.size() >= 3) {
        const QString sub = p.params.at(1).toUpper();
        if (sub == QLatin1String("LS")) {
            // A "*" before the list means more LS lines follow. The names are collected until the
            // last one, as a request made earlier could miss some.
            const bool more = p.params.size() >= 4 && p.params.at(2) == QLatin1String("*");
            for (const QString &cap : p.params.last().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                m_offered.append(ircCapabilityName(cap));
            if (more || m_reg != Reg::CapLs)
                return;
            QStringList req;
            // Only offered capabilities are requested, because a server accepts or refuses a
            // request as a whole.
            for (const QString &cap : std::as_const(m_wanted)) {
                if (m_offered.contains(cap))
                    req.append(cap);
            }
            if (req.isEmpty()) {
                endCaps();
            } else {
                m_reg = Reg::CapReq;
                send(QStringLiteral("CAP REQ :%1").arg(req.join(QLatin1Char(' '))));
            }
        } else if (sub == QLatin1String("ACK") && m_reg == Reg::CapReq) {
            for (const QString &cap : p.params.last().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                m_acked.append(cap);
            // With sasl granted but no account to log in with, the negotiation simply ends.
            if (m_acked.contains(QStringLiteral("sasl")) && !m_saslAccount.isEmpty()) {
                m_reg = Reg::Sasl;
                send(QStringLiteral("AUTHENTICATE PLAIN"));
            } else {
                endCaps();
            }
        } else if (sub == QLatin1String("NAK") && m_reg == Reg::CapReq) {
            // A refusal does not end the registration: it goes on without the capabilities, and
            // the reason stays in m_regError even if the welcome follows.
            m_regError = QStringLiteral("caps refused: %1").arg(p.params.last());
            endCaps();
        }
    } else if (p.command == QLatin1String("AUTHENTICATE") && m_reg == Reg::Sasl
               && p.params.value(0) == QLatin1String("+")) {
        // The PLAIN form is an empty identity, the account and the password, separated by zero
        // bytes. "ana" and "pw" make 7 bytes, or 12 in Base64, so one piece; 300 bytes make
        // exactly 400 and need the closing "+".
        const QByteArray payload = (QByteArray(1, '\0') + m_saslAccount.toUtf8() + QByteArray(1, '\0')
                                    + m_saslPassword.toUtf8())
                                       .toBase64();
        // The payload goes in 400-byte pieces; a last piece of exactly 400 is followed by "+".
        for (qsizetype i = 0; i < payload.size(); i += 400)
            send(QStringLiteral("AUTHENTICATE %1").arg(QString::fromLatin1(payload.mid(i, 400))));
        if (payload.size() % 400 == 0)
            send(QStringLiteral("AUTHENTICATE +"));
    } else if (m_reg == Reg::Sasl
               && (p.command == QLatin1String("903") || p.command == QLatin1String("904")
                   || p.command == QLatin1String("905") || p.command == QLatin1String("906")
                   || p.command == QLatin1String("908"))) {
        if (p.command == QLatin1String("908"))
            return; // mechanism list; 904 follows
        // Success (903) and failure both go on to CAP END, so a failed login can still end in a
        // registered client. The kept code tells which it was.
        m_saslResult = p.command;
        endCaps();
    } else if (p.command == QLatin1String("001")) {
        // The welcome names the nick the server gave, which may differ from the requested one. It
        // is accepted in any unfinished state, so a server that ignores CAP works too.
        m_nick = p.params.value(0, m_nick);
        m_reg = Reg::Done;
    } else if (p.command == QLatin1String("432") || p.command == QLatin1String("433")
               || p.command == QLatin1String("ERROR")) {
        // A bad nick (432), a nick in use (433) or ERROR ends the attempt; no other nick is tried.
        m_regError = line;
        m_reg = Reg::Failed;
    }
}

/*
 * Plays the server side of IRC over loopback sockets. Bytes arriving on a socket are gathered in
 * its Connection, cut into lines by readFrom(), and passed to dispatch(), which records each line,
 * runs the automatic registration and the matching handlers, then emits lineReceived. The wait
 * methods spin on conditions over those records. Outgoing lines leave through sendRaw(), whose
 * destination comes from target(), so m_dispatching decides who is answered while a line is being
 * handled. listen() has to come before a client can connect, and acceptRegistration() before the
 * client's first line if the handshake is to be answered.
 */
#include "FakeIrcServer.h"

#include "IrcTestLine.h"
#include "SpinWait.h"
#include "TestCertificates.h"
#include "TlsTcpServer.h"

#include <QHostAddress>
#include <QSet>
#include <QSslSocket>
#include <QTcpServer>

// Per-client state. Records are appended to m_connections and stay there after the client leaves,
// so the raw Connection pointers held by the socket lambdas and by m_dispatching remain valid, and
// the list size doubles as the number of clients accepted.
struct FakeIrcServer::Connection {
    QPointer<QSslSocket> socket;
    QByteArray buffer;
    QString nick;
    QString user;
    bool gotUser = false;
    // True between CAP LS or REQ and CAP END; it holds the welcome back even when NICK and USER
    // have both arrived.
    bool capNegotiating = false;
    bool registered = false;
    bool encrypted = false;
    bool closed = false;
    // Capabilities granted so far, as the client spelled them; CAP LIST reports these.
    QStringList acked;
};

FakeIrcServer::FakeIrcServer(QObject *parent)
    : QObject(parent)
{
}

FakeIrcServer::~FakeIrcServer()
{
    // Sockets still open emit disconnected() while being torn down; nothing
    // of ours may run by then.
    for (const auto &c : std::as_const(m_connections)) {
        if (c->socket) {
            QObject::disconnect(c->socket, nullptr, this, nullptr);
            c->socket->abort();
        }
    }
    if (m_server)
        QObject::disconnect(m_server.get(), nullptr, this, nullptr);
    m_server.reset();
}

bool FakeIrcServer::listen(bool tls)
{
    m_tls = tls;
    m_server = std::make_unique<TlsTcpServer>(tls);
    if (!m_server->ready()) {
        qWarning("FakeIrcServer: %s", qPrintable(TestCertificates::get().error));
        return false;
    }
    // Connected before listening starts, so no accepted client can be missed. Port 0 lets the
    // system choose a free port, which port() then reports.
    connect(m_server.get(), &TlsTcpServer::accepted, this, &FakeIrcServer::onNewConnection);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeIrcServer::port() const { return m_server ? m_server->serverPort() : 0; }
QString FakeIrcServer::caFile() const { return TestCertificates::get().caFile; }
QString FakeIrcServer::untrustedCaFile() const { return TestCertificates::get().untrustedCaFile; }

void FakeIrcServer::onNewConnection(QTcpSocket *tcp)
{
    // The slot receives a plain QTcpSocket, but the cast relies on the server handing over
    // QSslSocket objects, with TLS or without.
    auto *socket = static_cast<QSslSocket *>(tcp);
    auto conn = std::make_shared<Connection>();
    conn->socket = socket;
    Connection *c = conn.get();
    m_connections.append(conn);
    connect(socket, &QSslSocket::readyRead, this, [this, c] { readFrom(c); });
    connect(socket, &QSslSocket::encrypted, this, [this, c] {
        c->encrypted = true;
        m_tlsError.clear();
    });
    // Only errors before encryption completes count as handshake failures. A later one, such as
    // the peer closing an established connection, leaves m_tlsError as it was.
    connect(socket, &QSslSocket::errorOccurred, this, [this, c] {
        if (m_tls && !c->encrypted && c->socket)
            m_tlsError = c->socket->errorString();
    });
    connect(socket, &QSslSocket::disconnected, this, [this, c] {
        if (c->closed)
            return;
        // The flag keeps clientDisconnected to one emission per client. The socket is the sender
        // of this signal, so it is deleted later rather than here; the QPointer then turns null.
        c->closed = true;
        if (c->socket)
            c->socket->deleteLater();
        Q_EMIT clientDisconnected();
    });
    Q_EMIT clientConnected();
}

void FakeIrcServer::readFrom(Connection *c)
{
    if (!c->socket)
        return;
    // TCP does not keep line boundaries. After "NICK a\r\nUS" the first line is dispatched and
    // "US" waits in the buffer for the next read.
    c->buffer += c->socket->readAll();
    QByteArray raw;
    while (takeIrcLine(c->buffer, raw))
        dispatch(c, raw);
}

void FakeIrcServer::dispatch(Connection *c, const QByteArray &raw)
{
    const QString line = QString::fromUtf8(raw);
    // These three lists are parallel: index i means the same line in each, so they must grow and
    // be cleared together.
    m_lines.append(line);
    m_raw.append(raw);
    m_consumed.append(false);

    const IrcTestLine p = IrcTestLine::parse(line);
    if (p.command == QLatin1String("NICK") && !p.params.isEmpty())
        c->nick = p.params.first();

    // A handler may wait for another line, which spins the event loop and can re-enter dispatch()
    // for a different client. Saving the previous value lets the outer handler go on answering its
    // own client afterwards.
    Connection *previous = m_dispatching;
    m_dispatching = c;
    // Runs after the nick is stored and m_dispatching is set, since it reads the one and sends
    // through the other. Its replies go out ahead of those from the handlers.
    if (m_autoRegister)
        handleRegistration(c, line);
    // Copy: a handler may add handlers.
    const QList<Handler> handlers = m_handlers;
    for (const Handler &h : handlers) {
        if (h.pattern.match(line).hasMatch())
            h.fn(line, *this);
    }
    m_dispatching = previous;
    // Emitted once m_dispatching is restored, so a slot that calls send() outside any handler
    // reaches the newest client, not necessarily the one that sent this line.
    Q_EMIT lineReceived(line);
}

void FakeIrcServer::handleRegistration(Connection *c, const QString &line)
{
    const IrcTestLine p = IrcTestLine::parse(line);
    const QString me = c->nick.isEmpty() ? QStringLiteral("*") : c->nick;
    const QString src = QLatin1Char(':') + m_serverName;
    if (p.command == QLatin1String("CAP") && !p.params.isEmpty()) {
        const QString sub = p.params.first().toUpper();
        if (sub == QLatin1String("LS")) {
            // A registered client may ask again without being put back into negotiation.
            if (!c->registered)
                c->capNegotiating = true;
            send(QStringLiteral("%1 CAP %2 LS :%3").arg(src, me, m_caps.join(QLatin1Char(' '))));
        } else if (sub == QLatin1String("LIST")) {
            send(QStringLiteral("%1 CAP %2 LIST :%3").arg(src, me, c->acked.join(QLatin1Char(' '))));
        } else if (sub == QLatin1String("REQ")) {
            if (!c->registered)
                c->capNegotiating = true;
            const QString wanted = p.params.value(1);
            QSet<QString> offered;
            for (const QString &cap : std::as_const(m_caps))
                offered.insert(ircCapabilityName(cap));
            QStringList granted;
            for (const QString &cap : wanted.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                // Names that are not offered are dropped from the answer. With "a b" offered, a
                // request for "b x" gets ACK "b"; a request for "x" alone gets NAK with the
                // original text.
                if (!offered.contains(ircCapabilityName(cap)))
                    continue;
                granted.append(cap);
                // A leading minus withdraws a capability: it is acknowledged with the minus but
                // removed from the acked list.
                if (cap.startsWith(QLatin1Char('-')))
                    c->acked.removeAll(ircCapabilityName(cap));
                else if (!c->acked.contains(cap))
                    c->acked.append(cap);
            }
            if (granted.isEmpty())
                send(QStringLiteral("%1 CAP %2 NAK :%3").arg(src, me, wanted));
            else
                send(QStringLiteral("%1 CAP %2 ACK :%3").arg(src, me, granted.join(QLatin1Char(' '))));
        } else if (sub == QLatin1String("END")) {
            c->capNegotiating = false;
            if (!c->registered && c->gotUser && !c->nick.isEmpty())
                sendWelcome(c);
        }
    } else if (p.command == QLatin1String("NICK") || p.command == QLatin1String("USER")) {
        if (p.command == QLatin1String("USER")) {
            c->gotUser = true;
            c->user = p.params.value(0);
        }
        // NICK and USER may come in either order; whichever completes the pair triggers the
        // welcome. During negotiation CAP END does it instead. A NICK after registration gets no
        // reply here.
        if (!c->registered && c->gotUser && !c->nick.isEmpty() && !c->capNegotiating)
            sendWelcome(c);
    } else if (p.command == QLatin1String("PING")) {
        send(QStringLiteral("%1 PONG %2 :%3").arg(src, m_serverName, p.params.value(0)));
    }
}

void FakeIrcServer::sendWelcome(Connection *c)
{
    // Set with the first welcome, so that later NICK, USER or CAP END lines do not send the
    // numerics again.
    c->registered = true;
    const QString src = QLatin1Char(':') + m_serverName;
    const QString n = c->nick;
    const QString user = c->user.isEmpty() ? QStringLiteral("user") : c->user;
    send(QStringLiteral("%1 001 %2 :Welcome to the FakeNet IRC Network %2!%3@127.0.0.1").arg(src, n, user));
    send(QStringLiteral("%1 002 %2 :Your host is %3, running version fake-1.0").arg(src, n, m_serverName));
    send(QStringLiteral("%1 003 %2 :This server was created today").arg(src, n));
    send(QStringLiteral("%1 004 %2 %3 fake-1.0 iorsw beIiklmnopqstv").arg(src, n, m_serverName));
    const QStringList isupport = m_isupport.isEmpty()
        ? QStringList{QStringLiteral("PREFIX=(qaohv)~&@%+ CHANMODES=beI,k,l,imnpst")}
        : m_isupport;
    for (const QString &tokens : isupport)
        send(QStringLiteral("%1 005 %2 %3 :are supported by this server").arg(src, n, tokens));
    send(QStringLiteral("%1 422 %2 :MOTD File is missing").arg(src, n));
}

// The client being handled wins over the newest one. With clients A then B connected, a handler
// running for A's line sends to A, while a send() from the test body goes to B.
FakeIrcServer::Connection *FakeIrcServer::target() const
{
    if (m_dispatching)
        return m_dispatching;
    return m_connections.isEmpty() ? nullptr : m_connections.last().get();
}

// Placeholders are filled in when the reply is sent, so "$nick" follows nick changes; without a
// client or nick it becomes "*".
QString FakeIrcServer::expand(const QString &reply, const Connection *c) const
{
    QString out = reply;
    out.replace(QStringLiteral("$nick"), c && !c->nick.isEmpty() ? c->nick : QStringLiteral("*"));
    out.replace(QStringLiteral("$server"), m_serverName);
    return out;
}

bool FakeIrcServer::spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    SpinWait wait(done);
    wait.wakeOn(this, &FakeIrcServer::lineReceived);
    return wait.run(timeoutMs);
}

bool FakeIrcServer::waitForClient(int timeoutMs)
{
    const bool ok = spinUntil([this] { return m_connections.size() > m_clientsSeen; }, timeoutMs);
    // Marks every client present as seen, not just one. If two connect before the first call, that
    // call reports both and the next one waits for a third.
    if (ok)
        m_clientsSeen = int(m_connections.size());
    return ok;
}

int FakeIrcServer::connectionCount() const { return int(m_connections.size()); }

bool FakeIrcServer::isClientConnected() const
{
    const Connection *c = m_connections.isEmpty() ? nullptr : m_connections.last().get();
    return c && !c->closed && c->socket && c->socket->state() == QAbstractSocket::ConnectedState;
}

// The condition also holds when no client has ever connected, so wait for the client first.
bool FakeIrcServer::waitForDisconnect(int timeoutMs)
{
    return spinUntil([this] { return !isClientConnected(); }, timeoutMs);
}

bool FakeIrcServer::waitForEncrypted(int timeoutMs)
{
    return spinUntil([this] { return !m_connections.isEmpty() && m_connections.last()->encrypted; }, timeoutMs);
}

QString FakeIrcServer::lastTlsError() const { return m_tlsError; }

QString FakeIrcServer::expectLine(const QRegularExpression &pattern, int timeoutMs)
{
    qsizetype found = -1;
    // The scan leaves the index of its match in found, which is used after the wait succeeds.
    // Marking that line consumed makes a second identical expectLine() need another line.
    const auto scan = [&] { return (found = firstUntakenLine(m_lines, m_consumed, pattern)) >= 0; };
    if (!spinUntil(scan, timeoutMs))
        return QString();
    m_consumed[found] = true;
    return m_lines[found];
}

QString FakeIrcServer::expectLine(const QString &prefix, int timeoutMs)
{
    // Escaping makes characters such as "+" or "." in the prefix match literally.
    return expectLine(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix)), timeoutMs);
}

bool FakeIrcServer::noLineMatching(const QRegularExpression &pattern, int waitMs)
{
    // Lines that arrived earlier and were not consumed count as well, so expect or clear them
    // beforehand. A match found here is not consumed.
    const auto any = [&] { return firstUntakenLine(m_lines, m_consumed, pattern) >= 0; };
    return !spinUntil(any, waitMs);
}

int FakeIrcServer::countLines(const QRegularExpression &pattern) const
{
    // Counts consumed lines too, unlike the expect methods.
    int n = 0;
    for (const QString &l : m_lines)
        n += pattern.match(l).hasMatch() ? 1 : 0;
    return n;
}

void FakeIrcServer::send(const QString &line)
{
    sendRaw(line.toUtf8() + "\r\n");
}

void FakeIrcServer::sendRaw(const QByteArray &bytes)
{
    Connection *c = target();
    if (!c || !c->socket || c->closed) {
        qWarning("FakeIrcServer: no client to send to: %s", bytes.constData());
        return;
    }
    c->socket->write(bytes);
    // Pushes the bytes to the system now instead of waiting for the event loop to write them.
    c->socket->flush();
}

QStringList FakeIrcServer::received() const { return m_lines; }
QList<QByteArray> FakeIrcServer::receivedRaw() const { return m_raw; }

void FakeIrcServer::clearReceived()
{
    m_lines.clear();
    m_raw.clear();
    m_consumed.clear();
}

void FakeIrcServer::disconnectClient()
{
    Connection *c = target();
    if (c && c->socket && !c->closed)
        c->socket->disconnectFromHost();
}

void FakeIrcServer::onLine(const QRegularExpression &pattern, const QStringList &replies)
{
    // The replies are captured by value because the handler outlives this call.
    onLine(pattern, [replies](const QString &, FakeIrcServer &server) {
        for (const QString &r : replies)
            server.send(server.expand(r, server.target()));
    });
}

void FakeIrcServer::onLine(const QRegularExpression &pattern,
                           std::function<void(const QString &line, FakeIrcServer &)> handler)
{
    m_handlers.append({pattern, std::move(handler)});
}

void FakeIrcServer::acceptRegistration(const QString &caps, const QStringList &isupport)
{
    m_autoRegister = true;
    // Each call replaces the previous offer; "a b=1" becomes two entries, and an empty string
    // offers nothing.
    m_caps = caps.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    m_isupport = isupport;
}

QString FakeIrcServer::clientNick() const
{
    const Connection *c = target();
    return c && !c->nick.isEmpty() ? c->nick : QStringLiteral("*");
}

quint16 closedPort()
{
    QTcpServer probe;
    // With no port given the system picks a free one. The probe closes when it goes out of scope,
    // leaving the returned number without a listener.
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

Config loopbackConfig()
{
    Config config;
    const quint16 closed = closedPort();
    config.ircHostBrezo = config.ircHostJunco = config.ircHostLegacy = config.ircHostPlain = QStringLiteral("127.0.0.1");
    config.ircTlsPort = config.ircPlainPort = closed;
    // Nick services: the directory and the HTTP registration stay on this machine.
    config.nickRegistrationBase = config.channelDirectoryBase = QStringLiteral("https://127.0.0.1:%1").arg(closed);
    return config;
}

#pragma once

#include "core/Config.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <memory>

class QTcpSocket;
class TlsTcpServer;

// A loopback port nothing listens on: a connect there is refused at once.
quint16 closedPort();

// Every server the session or its fail-over may try is 127.0.0.1 on a closed
// port: it reaches only the scripted server a test connects it to.
Config loopbackConfig();

// A scripted IRC server on 127.0.0.1 for client tests. Every line a client
// sends is recorded (text and raw bytes); tests wait for lines with
// expectLine(), answer with send(), or install automatic answers with onLine().
// Lines from every connection are recorded; send() goes to the newest client,
// or, inside an onLine handler, to the client whose line is being handled.
class FakeIrcServer : public QObject
{
    Q_OBJECT
public:
    explicit FakeIrcServer(QObject *parent = nullptr);
    ~FakeIrcServer() override;

    bool listen(bool tls = false);           // free port on 127.0.0.1
    quint16 port() const;
    bool isTls() const { return m_tls; }
    QString caFile() const;                  // PEM of the test CA: the server certificate is valid for "localhost" and 127.0.0.1
    QString untrustedCaFile() const;         // some other CA, for "certificate not trusted" tests
    QString serverName() const { return m_serverName; }
    void setServerName(const QString &name) { m_serverName = name; }

    // A client connected that no earlier waitForClient() reported (true at once if one is already there).
    bool waitForClient(int timeoutMs = 5000);
    int connectionCount() const;                       // clients accepted so far
    bool isClientConnected() const;                    // the newest client is still connected
    bool waitForDisconnect(int timeoutMs = 5000);      // the newest client has gone
    bool waitForEncrypted(int timeoutMs = 5000);       // TLS: the newest client finished the handshake
    QString lastTlsError() const;                      // TLS: why the last handshake failed (empty if none)

    // Waits (spinning the event loop) until the client has sent a line matching the pattern
    // that was not already consumed by an earlier expect; returns it, or an empty string on time-out.
    // Unconsumed lines are searched oldest first, so lines may be expected out of order.
    QString expectLine(const QRegularExpression &pattern, int timeoutMs = 5000);
    QString expectLine(const QString &prefix, int timeoutMs = 5000); // line starts with prefix
    bool noLineMatching(const QRegularExpression &pattern, int waitMs = 200); // true when none arrives in waitMs
    int countLines(const QRegularExpression &pattern) const; // lines received so far that match

    void send(const QString &line);          // to the current client, CR LF appended
    void sendRaw(const QByteArray &bytes);   // verbatim (malformed UTF-8, split lines...)
    QStringList received() const;            // every line the client sent, in order, CR LF stripped
    QList<QByteArray> receivedRaw() const;   // the same lines as bytes, before UTF-8 decoding
    void clearReceived();
    void disconnectClient();                 // close the current client's socket

    // Automatic answers: when a client line matches, send these lines ("$nick" is replaced by the
    // nick the client registered with). Every matching handler runs, in the order added.
    void onLine(const QRegularExpression &pattern, const QStringList &replies);
    void onLine(const QRegularExpression &pattern, std::function<void(const QString &line, FakeIrcServer &)> handler);
    // Convenience: answer CAP LS 302 with `caps`, CAP REQ with ACK of the requested ∩ caps (NAK when
    // none is offered), CAP END, NICK/USER with 001..005 (the ISUPPORT tokens given, one 005 line per
    // entry, or a default PREFIX=(qaohv)~&@%+ CHANMODES=beI,k,l,imnpst) and 422, PING with PONG.
    // Registration waits for CAP END when the client started with CAP LS.
    void acceptRegistration(const QString &caps = QString(), const QStringList &isupport = {});
    QString clientNick() const;              // the last nick the current client asked for ("*" if none)

Q_SIGNALS:
    void lineReceived(const QString &line);
    void clientConnected();
    void clientDisconnected();

private:
    struct Connection;
    struct Handler {
        QRegularExpression pattern;
        std::function<void(const QString &, FakeIrcServer &)> fn;
    };

    void onNewConnection(QTcpSocket *socket);
    void readFrom(Connection *c);
    void dispatch(Connection *c, const QByteArray &raw);
    void handleRegistration(Connection *c, const QString &line);
    void sendWelcome(Connection *c);
    Connection *target() const;
    QString expand(const QString &reply, const Connection *c) const;
    bool spinUntil(const std::function<bool()> &done, int timeoutMs);

    std::unique_ptr<TlsTcpServer> m_server;
    bool m_tls = false;
    QString m_serverName = QStringLiteral("irc.fake.test");
    QList<std::shared_ptr<Connection>> m_connections;
    Connection *m_dispatching = nullptr;
    QStringList m_lines;
    QList<QByteArray> m_raw;
    QList<bool> m_consumed;
    QList<Handler> m_handlers;
    bool m_autoRegister = false;
    QStringList m_caps;          // offered by acceptRegistration, "name" or "name=value"
    QStringList m_isupport;
    QString m_tlsError;
    int m_clientsSeen = 0;   // connections already reported by waitForClient()
};

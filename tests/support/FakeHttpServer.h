#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QSslSocket;
class TlsTcpServer;

// Answers HTTP/1.1 requests on 127.0.0.1 from a table of routes (optionally
// over TLS with the test CA) and records every request. Connections are kept
// alive between requests unless the client asks to close.
class FakeHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method = {};
        QString path = {};                       // percent-decoded, without the query
        QUrlQuery query = {};
        QHash<QByteArray, QByteArray> headers = {};  // names in lower case
        QByteArray body = {};                    // chunked bodies arrive decoded
    };
    struct Response {
        int status = 200;
        QByteArray body = {};
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers = {};
        int delayMs = 0;          // answer after this long (a real timer)
        bool stall = false;       // read the request, never answer, keep the connection open
        bool closeEarly = false;  // read the request, then close without any answer
        int trickleMs = 0;        // send the body one byte every this many ms
    };

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    bool listen(bool tls = false);
    quint16 port() const;
    QUrl url(const QString &path = QStringLiteral("/")) const;   // http(s)://127.0.0.1:port/path (path may hold ?query)
    QString caFile() const;
    QString untrustedCaFile() const;

    // A later route for the same method and path replaces the earlier one.
    void route(const QByteArray &method, const QString &path, const Response &response);
    void route(const QByteArray &method, const QString &path, std::function<Response(const Request &)> handler);
    void setFallback(const Response &response);               // default: 404
    QList<Request> requests() const;
    void clearRequests();
    bool waitForRequests(int count, int timeoutMs = 5000);    // at least `count` recorded
    int connectionCount() const { return m_connectionCount; } // connections accepted so far

Q_SIGNALS:
    void requestReceived(const FakeHttpServer::Request &request);

private:
    struct Connection;
    void onNewConnection(QSslSocket *socket);
    void process(const std::shared_ptr<Connection> &c);
    void respond(const std::shared_ptr<Connection> &c, const Response &r, const Request &req, bool keepAlive);

    std::unique_ptr<TlsTcpServer> m_server;
    bool m_tls = false;
    QHash<QByteArray, std::function<Response(const Request &)>> m_routes;  // "METHOD path"
    Response m_fallback;
    QList<Request> m_requests;
    QList<std::shared_ptr<Connection>> m_connections;
    int m_connectionCount = 0;
};

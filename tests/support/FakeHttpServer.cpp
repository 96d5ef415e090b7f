/*
 * Answers HTTP/1.x requests on the loopback address, in clear or over TLS, with fixed or computed
 * responses that can also be late, slow or missing. Call listen() first: until then the port is 0
 * and url() leads nowhere. Bytes from a socket gather in its Connection; process() cuts whole
 * requests off the front, records each one, picks its route or the fallback, and respond() writes
 * the answer. Requests on one connection are taken in order, and the busy and closing flags hold
 * back the next. The work happens in signal handlers and timers, so a waiting test must keep the
 * event loop running.
 */
#include "FakeHttpServer.h"

#include "SpinWait.h"
#include "TestCertificates.h"
#include "TlsTcpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

// m_connections owns these; the socket and timer callbacks hold weak pointers, so a late callback
// finds nothing instead of a dead connection.
struct FakeHttpServer::Connection {
    // Becomes null when Qt deletes the socket, hence the checks before use.
    QPointer<QSslSocket> socket;
    // Bytes received but not yet parsed: part of a request, or several in a row.
    QByteArray buffer;
    bool busy = false;      // a response is pending (delayed or stalled)
    // Set once the connection is to end; requests already in the buffer are then left unparsed.
    bool closing = false;
};

namespace {

// The method is matched in any case, the path exactly: "get" and "/a" give "GET /a". The query
// takes no part.
QByteArray routeKey(const QByteArray &method, const QString &path)
{
    return method.toUpper() + ' ' + path.toUtf8();
}

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Incomplete leaves the buffer as it was, and parsing starts over from its front when more bytes
// come.
enum class Parse { Incomplete, Done, Bad };

// Takes one complete request off the front of `buf`.
Parse parseRequest(QByteArray &buf, FakeHttpServer::Request *out)
{
    // Until the blank line arrives the head is incomplete; past 1,048,576 bytes without one it
    // counts as bad.
    const qsizetype headEnd = buf.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return buf.size() > 1024 * 1024 ? Parse::Bad : Parse::Incomplete;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
    const QList<QByteArray> headLines = buf.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = headLines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return Parse::Bad;
    FakeHttpServer::Request r;
    r.method = requestLine[0];
    const QByteArray target = requestLine[1];
    const qsizetype q = target.indexOf('?');
    // Decoded only after the cut at '?', so an escaped one stays in the path: "/a%3Fb?x=1" gives
    // path "/a?b" and query "x=1".
    r.path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
    if (q >= 0)
        r.query = QUrlQuery(QString::fromUtf8(target.mid(q + 1)));
    for (qsizetype i = 1; i < headLines.size(); ++i) {
        const QByteArray h = headLines[i].trimmed();
        const qsizetype colon = h.indexOf(':');
        // Refuses a line with no colon (-1) as well as one with an empty name (0).
        if (colon <= 0)
            return Parse::Bad;
        // Names are kept in lower case, so look them up that way.
        r.headers.insert(h.left(colon).trimmed().toLower(), h.mid(colon + 1).trimmed());
    }

    qsizetype pos = headEnd + 4;
    // Chunked coding wins when a length is given too. With neither header the body is empty.
    if (r.headers.value("transfer-encoding").toLower().contains("chunked")) {
        QByteArray body;
        for (;;) {
            const qsizetype lineEnd = buf.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return Parse::Incomplete;
            // The size is hexadecimal and may carry an extension: "1A;x=1" is cut to "1A", 26
            // bytes.
            QByteArray sizeField = buf.mid(pos, lineEnd - pos);
            const qsizetype semi = sizeField.indexOf(';');
            if (semi >= 0)
                sizeField.truncate(semi);
            bool ok = false;
            const qsizetype size = sizeField.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return Parse::Bad;
            pos = lineEnd + 2;
            if (size == 0) {
                // Optional trailers, then an empty line.
                const qsizetype end = buf.indexOf("\r\n", pos);
                if (end < 0)
                    return Parse::Incomplete;
                if (end != pos) {
                    const qsizetype trailersEnd = buf.indexOf("\r\n\r\n", pos);
                    if (trailersEnd < 0)
                        return Parse::Incomplete;
                    pos = trailersEnd + 4;
                } else {
                    pos = end + 2;
                }
                break;
            }
            // The 2 is the line end after the data: a chunk of 5 needs 7 bytes from here.
            if (buf.size() < pos + size + 2)
                return Parse::Incomplete;
            body += buf.mid(pos, size);
            pos += size + 2;
        }
        r.body = body;
    } else if (r.headers.contains("content-length")) {
        bool ok = false;
        const qsizetype length = r.headers.value("content-length").toLongLong(&ok);
        if (!ok || length < 0)
            return Parse::Bad;
        if (buf.size() < pos + length)
            return Parse::Incomplete;
        r.body = buf.mid(pos, length);
        pos += length;
    }
    // Removed only now that the request is whole; whatever follows is the start of the next one.
    buf.remove(0, pos);
    *out = r;
    return Parse::Done;
}

} // namespace

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
{
    m_fallback.status = 404;
    m_fallback.body = "not found";
    m_fallback.contentType = "text/plain";
}

FakeHttpServer::~FakeHttpServer()
{
    // Disconnect before abort(): abort() emits disconnected, whose handler would remove entries
    // from m_connections during this loop.
    for (const auto &c : std::as_const(m_connections)) {
        if (c->socket) {
            QObject::disconnect(c->socket, nullptr, this, nullptr);
            c->socket->abort();
        }
    }
    m_server.reset();
}

bool FakeHttpServer::listen(bool tls)
{
    m_tls = tls;
    m_server = std::make_unique<TlsTcpServer>(tls);
    if (!m_server->ready()) {
        qWarning("FakeHttpServer: %s", qPrintable(TestCertificates::get().error));
        return false;
    }
    connect(m_server.get(), &TlsTcpServer::accepted, this, &FakeHttpServer::onNewConnection);
    // Port 0 lets the system choose a free one; port() then tells which.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeHttpServer::port() const { return m_server ? m_server->serverPort() : 0; }

QUrl FakeHttpServer::url(const QString &path) const
{
    const QString p = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    // The path goes in last, so a "%20" in it is not taken for a placeholder.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port())
                    .arg(p));
}

QString FakeHttpServer::caFile() const { return TestCertificates::get().caFile; }
QString FakeHttpServer::untrustedCaFile() const { return TestCertificates::get().untrustedCaFile; }

void FakeHttpServer::route(const QByteArray &method, const QString &path, const Response &response)
{
    route(method, path, [response](const Request &) { return response; });
}

void FakeHttpServer::route(const QByteArray &method, const QString &path,
                           std::function<Response(const Request &)> handler)
{
    m_routes.insert(routeKey(method, path), std::move(handler));
}

void FakeHttpServer::setFallback(const Response &response) { m_fallback = response; }
QList<FakeHttpServer::Request> FakeHttpServer::requests() const { return m_requests; }
void FakeHttpServer::clearRequests() { m_requests.clear(); }

bool FakeHttpServer::waitForRequests(int count, int timeoutMs)
{
    // Counts every request recorded since the last clearRequests(), not just new ones. The signal
    // comes after the append, so the condition already holds on waking.
    SpinWait wait([this, count] { return m_requests.size() >= count; });
    wait.wakeOn(this, &FakeHttpServer::requestReceived);
    return wait.run(timeoutMs);
}

void FakeHttpServer::onNewConnection(QSslSocket *socket)
{
    // Counts connections ever accepted; it does not go down when one closes.
    ++m_connectionCount;
    auto c = std::make_shared<Connection>();
    c->socket = socket;
    m_connections.append(c);
    std::weak_ptr<Connection> weak = c;
    connect(socket, &QSslSocket::readyRead, this, [this, weak] {
        if (auto c = weak.lock()) {
            if (!c->socket)
                return;
            c->buffer += c->socket->readAll();
            process(c);
        }
    });
    connect(socket, &QSslSocket::disconnected, this, [this, weak] {
        if (auto c = weak.lock()) {
            // deleteLater(), because the socket is still emitting this signal.
            if (c->socket)
                c->socket->deleteLater();
            m_connections.removeAll(c);
        }
    });
}

void FakeHttpServer::process(const std::shared_ptr<Connection> &c)
{
    while (!c->busy && !c->closing && c->socket) {
        Request req;
        const Parse result = parseRequest(c->buffer, &req);
        if (result == Parse::Incomplete)
            return;
        if (result == Parse::Bad) {
            Response bad;
            bad.status = 400;
            bad.body = "bad request";
            bad.contentType = "text/plain";
            // After a malformed request there is no telling where the next one starts, so the
            // connection is closed.
            respond(c, bad, Request{}, false);
            return;
        }
        // Recorded before the response is chosen, so stalled and cut-off requests show in
        // requests() too.
        m_requests.append(req);
        Q_EMIT requestReceived(req);

        const auto handler = m_routes.value(routeKey(req.method, req.path));
        const Response r = handler ? handler(req) : m_fallback;
        const bool keepAlive = req.headers.value("connection").toLower() != "close";
        if (r.stall) {
            c->busy = true;  // never cleared: later requests on this connection go unanswered too
            return;
        }
        // The client sees the connection end without a single byte of response.
        if (r.closeEarly) {
            c->closing = true;
            c->socket->disconnectFromHost();
            return;
        }
        if (r.delayMs > 0) {
            // Holds back requests that arrive during the delay, which keeps the answers in order.
            c->busy = true;
            std::weak_ptr<Connection> weak = c;
            QTimer::singleShot(r.delayMs, this, [this, weak, r, req, keepAlive] {
                auto c = weak.lock();
                if (!c || !c->socket)
                    return;
                c->busy = false;
                respond(c, r, req, keepAlive);
                // Requests may have been buffered meanwhile, and no further readyRead is sure to
                // come for them.
                process(c);
            });
            return;
        }
        respond(c, r, req, keepAlive);
    }
}

void FakeHttpServer::respond(const std::shared_ptr<Connection> &c, const Response &r, const Request &req,
                             bool keepAlive)
{
    if (!c->socket)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) + "\r\n";
    if (!r.contentType.isEmpty())
        out += "Content-Type: " + r.contentType + "\r\n";
    // The length of the full body, even for HEAD, which gets the headers alone.
    out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    for (const auto &h : r.headers)
        out += h.first + ": " + h.second + "\r\n";
    if (!keepAlive)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (r.trickleMs > 0 && req.method != "HEAD") {
        c->socket->write(out);
        // A child of the socket, so it goes with it. One byte leaves per tick: "ok" at 100 ms
        // sends 'o' at 100 and 'k' at 200, and the third tick stops the timer.
        auto *timer = new QTimer(c->socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, c->socket, [socket = c->socket, timer, sent, body = r.body] {
            if (*sent >= body.size()) {
                timer->stop();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
            socket->flush();
        });
        timer->start(r.trickleMs);
        return;
    }
    if (req.method != "HEAD")
        out += r.body;
    c->socket->write(out);
    c->socket->flush();
    if (!keepAlive) {
        c->closing = true;
        // Qt sends what is still waiting to be written before it closes.
        c->socket->disconnectFromHost();
    }
}

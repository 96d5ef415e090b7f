/*
 * Tests the fake HTTP server by sending it real requests over loopback, mostly through
 * QNetworkAccessManager and once through a bare socket. Each test starts its own server, registers
 * routes, sends requests with run() and compares both what the client received and what the server
 * recorded. No state passes from one test to another.
 */
#include "FakeHttpServer.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// What the client saw of one exchange, copied out so that it outlives the reply.
struct Result {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray header;   // X-Test
    qint64 elapsedMs = 0;
};

// Sends one request and blocks in an event loop until it finishes. Failures are not asserted here
// but returned in `error`, since several tests expect them.
Result run(QNetworkAccessManager &nam, QNetworkRequest request, const QByteArray &method = "GET",
           const QByteArray &body = QByteArray(), int timeoutMs = 5000)
{
    request.setTransferTimeout(timeoutMs);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, method, body));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // Waits 2 s longer than the transfer time-out, so that a stalled request ends through its own
    // abort and reports that error, instead of being read while still running.
    finished.wait(timeoutMs + 2000);
    Result r;
    r.elapsedMs = clock.elapsed();
    r.error = reply->error();
    // Without a response the attribute is an invalid variant, which toInt() turns into 0;
    // failureModes() relies on that.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.contentType = reply->rawHeader("Content-Type");
    r.header = reply->rawHeader("X-Test");
    return r;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// its namesake, which then runs once per row.
class TestFakeHttpServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void routes_data();
    void routes();
    void requestIsRecorded();
    void keepAliveAnswersEachRequest();
    void failureModes_data();
    void failureModes();
    void delayUsesARealTimer();
    void chunkedBodyAndBadRequest();
    void tls_data();
    void tls();
};

void TestFakeHttpServer::routes_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("get route") << QByteArray("GET") << QStringLiteral("/api/a") << 200 << QByteArray("{\"a\":1}");
    QTest::newRow("query ignored for matching") << QByteArray("GET") << QStringLiteral("/api/a?x=1") << 200
                                                << QByteArray("{\"a\":1}");
    // The path exists, but only for GET, so the answer is the same 404 as for an unknown path.
    QTest::newRow("method matters") << QByteArray("POST") << QStringLiteral("/api/a") << 404 << QByteArray("not found");
    QTest::newRow("replaced route") << QByteArray("GET") << QStringLiteral("/api/b") << 503 << QByteArray("second");
    // The handler joins the query's n, a colon and the request body: "7" + ":" + "hola".
    QTest::newRow("handler") << QByteArray("PUT") << QStringLiteral("/api/echo?n=7") << 201 << QByteArray("7:hola");
    QTest::newRow("fallback") << QByteArray("GET") << QStringLiteral("/nada") << 404 << QByteArray("not found");
    QTest::newRow("percent-decoded path") << QByteArray("GET") << QStringLiteral("/espa%C3%B1a") << 200
                                          << QByteArray("ñ");
}

void TestFakeHttpServer::routes()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.route("GET", QStringLiteral("/api/a"), FakeHttpServer::Response{200, "{\"a\":1}"});
    server.route("GET", QStringLiteral("/api/b"), FakeHttpServer::Response{.status = 200, .body = "first"});
    // Same method and path as the line above: the later registration must win, which the "replaced
    // route" row checks through 503 and "second".
    server.route("GET", QStringLiteral("/api/b"), FakeHttpServer::Response{.status = 503, .body = "second", .contentType = "text/plain"});
    server.route("GET", QStringLiteral("/españa"), FakeHttpServer::Response{.status = 200, .body = "ñ"});
    server.route("PUT", QStringLiteral("/api/echo"), [](const FakeHttpServer::Request &r) {
        return FakeHttpServer::Response{.status = 201, .body = r.query.queryItemValue(QStringLiteral("n")).toUtf8() + ':' + r.body};
    });
    QNetworkAccessManager nam;
    // Every row sends "hola" as its body, GET included; only the echo handler makes use of it.
    const Result r = run(nam, QNetworkRequest(server.url(path)), method, "hola");
    QCOMPARE(r.status, status);
    QCOMPARE(r.body, body);
}

void TestFakeHttpServer::requestIsRecorded()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.route("POST", QStringLiteral("/form"),
                 FakeHttpServer::Response{.status = 200, .body = "ok", .contentType = "text/plain", .headers = {{"X-Test", "sí"}}});
    QNetworkAccessManager nam;
    QNetworkRequest req(server.url(QStringLiteral("/form?a=1&b=dos%20tres")));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    req.setRawHeader("Authorization", "Bearer abc");
    const Result r = run(nam, req, "POST", "nick=ana&x=%C3%B1");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.contentType, QByteArray("text/plain"));
    QCOMPARE(r.header, QByteArray("sí"));
    QCOMPARE(server.requests().size(), 1);
    const FakeHttpServer::Request got = server.requests().first();
    QCOMPARE(got.method, QByteArray("POST"));
    QCOMPARE(got.path, QStringLiteral("/form"));
    // FullyDecoded is needed to turn %20 into a space; the default form may keep some escapes.
    QCOMPARE(got.query.queryItemValue(QStringLiteral("b"), QUrl::FullyDecoded), QStringLiteral("dos tres"));
    // Sent as "Authorization" but looked up in lower case: the recorded header names are
    // lower-cased keys.
    QCOMPARE(got.headers.value("authorization"), QByteArray("Bearer abc"));
    QCOMPARE(got.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // Unlike the path, the body is kept byte for byte, so %C3%B1 stays encoded.
    QCOMPARE(got.body, QByteArray("nick=ana&x=%C3%B1"));
    server.clearRequests();
    QVERIFY(server.requests().isEmpty());
}

// Tells reused connections from new ones by the server's count. The handler's own counter proves
// that each request was answered once and in order.
void TestFakeHttpServer::keepAliveAnswersEachRequest()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    int n = 0;
    server.route("GET", QStringLiteral("/n"), [&](const FakeHttpServer::Request &) {
        return FakeHttpServer::Response{.status = 200, .body = QByteArray::number(++n)};
    });
    QNetworkAccessManager nam;
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(run(nam, QNetworkRequest(server.url(QStringLiteral("/n")))).body, QByteArray::number(i));
    // All three requests share one manager, which keeps its connection open between them.
    QCOMPARE(server.connectionCount(), 1);
    QNetworkRequest close(server.url(QStringLiteral("/n")));
    // Asks for the connection to end after answer 4, so request 5 has to open another and the
    // count goes from 1 to 2.
    close.setRawHeader("Connection", "close");
    QCOMPARE(run(nam, close).body, QByteArray("4"));
    QCOMPARE(run(nam, QNetworkRequest(server.url(QStringLiteral("/n")))).body, QByteArray("5"));
    QCOMPARE(server.connectionCount(), 2);
}

void TestFakeHttpServer::failureModes_data()
{
    QTest::addColumn<bool>("stall");
    QTest::addColumn<bool>("closeEarly");
    QTest::addColumn<int>("error");
    // The server never answers, so the client's 400 ms transfer time-out aborts the request, which
    // Qt reports as cancelled.
    QTest::newRow("stall") << true << false << int(QNetworkReply::OperationCanceledError);
    QTest::newRow("close early") << false << true << int(QNetworkReply::RemoteHostClosedError);
}

void TestFakeHttpServer::failureModes()
{
    QFETCH(bool, stall);
    QFETCH(bool, closeEarly);
    QFETCH(int, error);
    FakeHttpServer server;
    QVERIFY(server.listen());
    FakeHttpServer::Response resp{.status = 200, .body = "never"};
    resp.stall = stall;
    resp.closeEarly = closeEarly;
    server.route("GET", QStringLiteral("/x"), resp);
    QNetworkAccessManager nam;
    const Result r = run(nam, QNetworkRequest(server.url(QStringLiteral("/x"))), "GET", {}, 400);
    QCOMPARE(int(r.error), error);
    QCOMPARE(r.status, 0);
    QVERIFY(r.body.isEmpty());
    // At least one, not exactly one: the client may resend a request by itself when the connection
    // closes before an answer.
    QVERIFY(server.requests().size() >= 1);
    QCOMPARE(server.requests().first().path, QStringLiteral("/x"));
}

void TestFakeHttpServer::delayUsesARealTimer()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    FakeHttpServer::Response slow{.status = 200, .body = "tarde"};
    slow.delayMs = 300;
    server.route("GET", QStringLiteral("/slow"), slow);
    QNetworkAccessManager nam;
    const Result late = run(nam, QNetworkRequest(server.url(QStringLiteral("/slow"))));
    QCOMPARE(late.body, QByteArray("tarde"));
    // Allows 10 ms less than the 300 ms delay, because timers may fire slightly early.
    QVERIFY2(late.elapsedMs >= 290, qPrintable(QString::number(late.elapsedMs)));
    // Shorter than the delay: the client gives up first.
    const Result cut = run(nam, QNetworkRequest(server.url(QStringLiteral("/slow"))), "GET", {}, 100);
    QCOMPARE(cut.error, QNetworkReply::OperationCanceledError);
}

// Uses a bare socket to control the exact bytes: the chunk framing, and a request line that is not
// HTTP at all.
void TestFakeHttpServer::chunkedBodyAndBadRequest()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.route("POST", QStringLiteral("/up"), FakeHttpServer::Response{.status = 200, .body = "ok"});
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(s.waitForConnected(3000));
    // Three chunks of 4, 6 and 1 bytes give "hola" + ", mund" + "o", 11 bytes in all. The ";ext=1"
    // after the second size is a chunk extension and must not reach the body; the chunk of size 0
    // ends it.
    s.write("POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nhola\r\n6;ext=1\r\n, mund\r\n1\r\no\r\n0\r\n\r\n");
    QVERIFY(server.waitForRequests(1));
    QCOMPARE(server.requests().first().body, QByteArray("hola, mundo"));
    // Checks bytesAvailable() first, since the answer may have arrived during the previous wait,
    // and then no further readyRead need come.
    QTRY_VERIFY(s.bytesAvailable() > 0 || s.waitForReadyRead(100));
    QVERIFY(s.readAll().startsWith("HTTP/1.1 200 OK\r\n"));
    // Goes out on the same socket, so it also shows that the connection survived the first
    // request.
    s.write("garbage\r\n\r\n");
    QTRY_VERIFY(s.bytesAvailable() > 0 || s.waitForReadyRead(100));
    QVERIFY(s.readAll().startsWith("HTTP/1.1 400 "));
    // After a 400 the server must hang up, whereas the valid request left the connection open.
    QTRY_COMPARE(s.state(), QAbstractSocket::UnconnectedState);
}

void TestFakeHttpServer::tls_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("test CA") << true;
    QTest::newRow("other CA") << false;
}

void TestFakeHttpServer::tls()
{
    QFETCH(bool, trusted);
    FakeHttpServer server;
    QVERIFY(server.listen(true));
    QCOMPARE(server.url(QStringLiteral("/t")).scheme(), QStringLiteral("https"));
    server.route("GET", QStringLiteral("/t"), FakeHttpServer::Response{.status = 200, .body = "seguro"});
    QNetworkAccessManager nam;
    QNetworkRequest req(server.url(QStringLiteral("/t")));
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // Replaces the whole CA list, so the system's authorities play no part and the chosen file
    // alone decides whether the handshake succeeds.
    conf.setCaCertificates(QSslCertificate::fromPath(trusted ? server.caFile() : server.untrustedCaFile()));
    req.setSslConfiguration(conf);
    const Result r = run(nam, req);
    if (trusted) {
        QCOMPARE(r.error, QNetworkReply::NoError);
        QCOMPARE(r.body, QByteArray("seguro"));
    } else {
        QCOMPARE(r.error, QNetworkReply::SslHandshakeFailedError);
        // The client rejects the certificate during the handshake, before it sends any HTTP, so
        // nothing may have been recorded.
        QVERIFY(server.requests().isEmpty());
    }
}

// Creates a QCoreApplication rather than a GUI one: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(TestFakeHttpServer)
#include "test_fake_http_server.moc"

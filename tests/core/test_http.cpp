/*
 * Runs Http against a local FakeHttpServer and checks what callers get back and what reaches the
 * log. A test registers routes on the server, sends a request through Http and blocks in
 * QCoro::waitFor until the answer or failure is there. Failures come back as values, a missing
 * document or a response that is not ok(), and TestEnv counts the log lines they leave. The server
 * must be listening before its url() or port() is used.
 */
#include "core/Http.h"

#include "FakeHttpServer.h"
#include "TestEnv.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>

#include <QCoro/QCoroTask>

class TestHttp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failuresAreNullPlusLogLine_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<QString>("logged");
        // Only the stalled call needs a short deadline; the first call of a
        // process on a loaded machine may take longer than that to answer.
        QTest::addColumn<int>("deadlineMs");
        // An empty third column means that no particular log text is looked for.
        QTest::newRow("json") << "/ok" << false << "" << 10000;
        QTest::newRow("status 500") << "/error" << true << "estado 500" << 10000;
        QTest::newRow("not json") << "/html" << true << "no es JSON" << 10000;
        QTest::newRow("closed early") << "/close" << true << "falló" << 10000;
        QTest::newRow("stalled: time-out") << "/stall" << true << "falló" << 500;
        // No route is registered for this path, so the answer comes from the server's own
        // fallback.
        QTest::newRow("404 fallback") << "/nada" << true << "estado 404" << 10000;
    }

    void failuresAreNullPlusLogLine()
    {
        QFETCH(QString, path);
        QFETCH(bool, isNull);
        QFETCH(QString, logged);
        QFETCH(int, deadlineMs);
        TestEnv env;
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.route("GET", QStringLiteral("/ok"), FakeHttpServer::Response{.body = R"({"nick":"ana"})"});
        server.route("GET", QStringLiteral("/error"), FakeHttpServer::Response{.status = 500, .body = "{}"});
        server.route("GET", QStringLiteral("/html"), FakeHttpServer::Response{.body = "<html>", .contentType = "text/html"});
        server.route("GET", QStringLiteral("/close"), FakeHttpServer::Response{.closeEarly = true});
        server.route("GET", QStringLiteral("/stall"), FakeHttpServer::Response{.stall = true});

        Http http;
        // Each path gets a token in its query, including the failing ones that log a line, so the
        // check for "secreto" below has something to find if a query were logged.
        const auto doc = QCoro::waitFor(http.getJson(server.url(path + QStringLiteral("?token=secreto")), deadlineMs));
        QCOMPARE(!doc.has_value(), isNull);
        if (!isNull)
            QCOMPARE(doc->object().value(QStringLiteral("nick")).toString(), QStringLiteral("ana"));
        if (!logged.isEmpty())
            QCOMPARE(env.countLog(logged), 1);
        // Queries may carry tokens: never in the log.
        QCOMPARE(env.countLog(QStringLiteral("secreto")), 0);
    }

    // Each limit ends the call in time with a null result and one log line.
    void limitsCutTheCall_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("logged");
        QTest::newRow("100 MB body") << "/grande" << "supera";
        QTest::newRow("trickle past the deadline") << "/goteo" << "plazo";
        QTest::newRow("redirect to http") << "/a-http" << "redirección rechazada";
        QTest::newRow("redirect to another host") << "/a-otro" << "redirección rechazada";
    }
    void limitsCutTheCall()
    {
        QFETCH(QString, path);
        QFETCH(QString, logged);
        TestEnv env;
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.route("GET", QStringLiteral("/grande"), FakeHttpServer::Response{.body = QByteArray(100 * 1024 * 1024, 'x')});
        // Bytes keep arriving, so the connection is never simply silent. It is the limit on the
        // whole call, 1500 ms below, that has to end it.
        server.route("GET", QStringLiteral("/goteo"), FakeHttpServer::Response{.body = QByteArray(2000, 'x'), .trickleMs = 5});
        // Read after listen(), because both redirect targets must carry the port the server really
        // got.
        const QByteArray port = QByteArray::number(server.port());
        server.route("GET", QStringLiteral("/a-http"),
                     FakeHttpServer::Response{.status = 302, .headers = {{"Location", "http://127.0.0.1:" + port + "/ok"}}});
        server.route("GET", QStringLiteral("/a-otro"),
                     FakeHttpServer::Response{.status = 302, .headers = {{"Location", "https://localhost:" + port + "/ok"}}});
        server.route("GET", QStringLiteral("/ok"), FakeHttpServer::Response{.body = "{}"});

        Http http;
        HttpLimits limits;
        // The cap is 4 MiB against a body of 100 MiB, so the call has to stop long before the body
        // is complete.
        limits.maxBytes = 4 * 1024 * 1024;
        limits.deadlineMs = 1500;
        QElapsedTimer took;
        took.start();
        const HttpResponse r = QCoro::waitFor(http.get(server.url(path), 1000, limits));
        QVERIFY(!r.ok());
        QVERIFY(r.body.isEmpty());
        // Well above the 1500 ms deadline to leave room for a slow machine; the elapsed time is
        // printed on failure.
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(env.countLog(logged), 1);
        // Counts all lines of this tag, not just the expected text, so that cutting a call does
        // not also log a second, general failure.
        QCOMPARE(env.countLog(QStringLiteral("[HTTP]")), 1);
    }

    // A body under the cap comes whole, held in about its own size: the
    // answer never keeps a buffer of the cap's size.
    void bodiesComeWholeInTheirOwnSize_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::newRow("small") << 300;
        QTest::newRow("three megabytes") << 3 * 1024 * 1024;
        // The cap is inclusive: 4194304 bytes with maxBytes at 4194304 must still succeed.
        QTest::newRow("exactly the cap") << 4 * 1024 * 1024;
    }
    void bodiesComeWholeInTheirOwnSize()
    {
        QFETCH(int, bytes);
        TestEnv env;
        FakeHttpServer server;
        QVERIFY(server.listen());
        // Left uninitialized because the loop below writes every byte.
        QByteArray body(bytes, Qt::Uninitialized);
        // The pattern repeats every 26 bytes, which divides no power of two, so a lost or swapped
        // block shows up. Dropping 16384 bytes, for example, shifts the letters after it by 4.
        for (int i = 0; i < bytes; ++i)
            body[i] = char('a' + i % 26);
        server.route("GET", QStringLiteral("/cuerpo"), FakeHttpServer::Response{.body = body, .contentType = "text/plain"});
        Http http;
        HttpLimits limits;
        limits.maxBytes = 4 * 1024 * 1024;
        const HttpResponse r = QCoro::waitFor(http.get(server.url(QStringLiteral("/cuerpo")), 10000, limits));
        QVERIFY2(r.ok(), qPrintable(r.errorText));
        QCOMPARE(r.body.size(), body.size());
        QVERIFY(r.body == body);
        // Up to 64 KiB of slack is allowed. For the 300-byte row that means a capacity of at most
        // 65836, which a buffer of the 4 MiB cap would far exceed.
        QVERIFY2(r.body.capacity() <= r.body.size() + 64 * 1024, qPrintable(QString::number(r.body.capacity())));
        QCOMPARE(env.countLog(QStringLiteral("[HTTP]")), 0);
    }

    void noRedirectsHandsBackTheAnswer()
    {
        TestEnv env;
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.route("GET", QStringLiteral("/mueve"),
                     FakeHttpServer::Response{.status = 302, .headers = {{"Location", "/ok"}}});
        server.route("GET", QStringLiteral("/ok"), FakeHttpServer::Response{.body = "{}"});
        Http http;
        HttpLimits limits;
        // The 302 itself becomes the final answer. Its status stays readable although ok() is
        // false, so a caller has to look at status to tell it from a failed call.
        limits.redirects = HttpLimits::Redirects::None;
        const HttpResponse r = QCoro::waitFor(http.get(server.url(QStringLiteral("/mueve")), 1000, limits));
        QCOMPARE(r.status, 302);
        QVERIFY(!r.ok());
    }

    void postsFormAndMultipart()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.route("POST", QStringLiteral("/confirm"), FakeHttpServer::Response{.body = "{}"});
        server.route("POST", QStringLiteral("/upload"), FakeHttpServer::Response{.body = "{}"});
        Http http;
        QUrlQuery form;
        // The value contains the form separators & and =. Sent unescaped, it would be split into
        // nick=ana and b=1, and the comparison below would see only "ana".
        form.addQueryItem(QStringLiteral("nick"), QStringLiteral("ana&b=1"));
        QVERIFY(QCoro::waitFor(http.postForm(server.url(QStringLiteral("/confirm")), form)).ok());
        // Starts only after the form post has finished, which fixes the order of the recorded
        // requests: index 0 is the form, index 1 the upload.
        const HttpResponse up = QCoro::waitFor(http.postMultipart(
            server.url(QStringLiteral("/upload")), {HttpFormPart{"file", "PNGDATA", QStringLiteral("a\"b.png"), "image/png"}}));
        QVERIFY(up.ok());
        const auto reqs = server.requests();
        QCOMPARE(reqs.size(), 2);
        QCOMPARE(QUrlQuery(QString::fromUtf8(reqs[0].body)).queryItemValue(QStringLiteral("nick"), QUrl::FullyDecoded),
                 QStringLiteral("ana&b=1"));
        QVERIFY(reqs[1].body.contains("PNGDATA"));
        // The quote in a"b.png is dropped, since left as it is it would end the quoted filename in
        // the part header early.
        QVERIFY(reqs[1].body.contains("filename=\"ab.png\""));
    }
};

QTEST_GUILESS_MAIN(TestHttp)
#include "test_http.moc"

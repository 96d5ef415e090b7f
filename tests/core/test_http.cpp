#include "core/Http.h"

#include "FakeHttpServer.h"
#include "TestEnv.h"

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
        QTest::newRow("json") << "/ok" << false << "";
        QTest::newRow("status 500") << "/error" << true << "estado 500";
        QTest::newRow("not json") << "/html" << true << "no es JSON";
        QTest::newRow("closed early") << "/close" << true << "falló";
        QTest::newRow("stalled: time-out") << "/stall" << true << "falló";
        QTest::newRow("404 fallback") << "/nada" << true << "estado 404";
    }

    void failuresAreNullPlusLogLine()
    {
        QFETCH(QString, path);
        QFETCH(bool, isNull);
        QFETCH(QString, logged);
        TestEnv env;
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.route("GET", QStringLiteral("/ok"), FakeHttpServer::Response{.body = R"({"nick":"ana"})"});
        server.route("GET", QStringLiteral("/error"), FakeHttpServer::Response{.status = 500, .body = "{}"});
        server.route("GET", QStringLiteral("/html"), FakeHttpServer::Response{.body = "<html>", .contentType = "text/html"});
        server.route("GET", QStringLiteral("/close"), FakeHttpServer::Response{.closeEarly = true});
        server.route("GET", QStringLiteral("/stall"), FakeHttpServer::Response{.stall = true});

        Http http;
        const auto doc = QCoro::waitFor(http.getJson(server.url(path + QStringLiteral("?token=secreto")), 500));
        QCOMPARE(!doc.has_value(), isNull);
        if (!isNull)
            QCOMPARE(doc->object().value(QStringLiteral("nick")).toString(), QStringLiteral("ana"));
        if (!logged.isEmpty())
            QCOMPARE(env.countLog(logged), 1);
        // Queries may carry tokens: never in the log.
        QCOMPARE(env.countLog(QStringLiteral("secreto")), 0);
    }

    void postsFormAndMultipart()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.route("POST", QStringLiteral("/confirm"), FakeHttpServer::Response{.body = "{}"});
        server.route("POST", QStringLiteral("/upload"), FakeHttpServer::Response{.body = "{}"});
        Http http;
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("nick"), QStringLiteral("ana&b=1"));
        QVERIFY(QCoro::waitFor(http.postForm(server.url(QStringLiteral("/confirm")), form)).ok());
        const HttpResponse up = QCoro::waitFor(http.postMultipart(
            server.url(QStringLiteral("/upload")), {HttpFormPart{"file", "PNGDATA", QStringLiteral("a\"b.png"), "image/png"}}));
        QVERIFY(up.ok());
        const auto reqs = server.requests();
        QCOMPARE(reqs.size(), 2);
        QCOMPARE(QUrlQuery(QString::fromUtf8(reqs[0].body)).queryItemValue(QStringLiteral("nick"), QUrl::FullyDecoded),
                 QStringLiteral("ana&b=1"));
        QVERIFY(reqs[1].body.contains("PNGDATA"));
        QVERIFY(reqs[1].body.contains("filename=\"ab.png\""));
    }
};

QTEST_GUILESS_MAIN(TestHttp)
#include "test_http.moc"

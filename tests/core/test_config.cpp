#include "core/Config.h"

#include "TestEnv.h"

#include <QFile>
#include <QTest>

class TestConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void overrides_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("brezo");
        QTest::addColumn<int>("tlsPort");
        QTest::addColumn<int>("problems");
        QTest::addColumn<bool>("error");
        const Config d;
        QTest::newRow("good") << QByteArray(R"({"ircHostBrezo":"127.0.0.1","ircTlsPort":16697})") << "127.0.0.1" << 16697 << 0 << false;
        QTest::newRow("empty object") << QByteArray("{}") << d.ircHostBrezo << d.ircTlsPort << 0 << false;
        QTest::newRow("unknown key") << QByteArray(R"({"ircHostBrezo":"::1","nope":1})") << "::1" << d.ircTlsPort << 1 << false;
        QTest::newRow("wrong types") << QByteArray(R"({"ircHostBrezo":5,"ircTlsPort":"6697"})") << d.ircHostBrezo << d.ircTlsPort << 2 << false;
        QTest::newRow("fractional port") << QByteArray(R"({"ircTlsPort":66.5})") << d.ircHostBrezo << d.ircTlsPort << 1 << false;
        QTest::newRow("not json") << QByteArray("ircHostBrezo=1") << d.ircHostBrezo << d.ircTlsPort << 0 << true;
        QTest::newRow("array") << QByteArray("[1,2]") << d.ircHostBrezo << d.ircTlsPort << 0 << true;
    }

    void overrides()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, brezo);
        QFETCH(int, tlsPort);
        QFETCH(int, problems);
        QFETCH(bool, error);
        QStringList found;
        QString err;
        const Config c = Config::fromJson(json, &found, &err);
        QCOMPARE(c.ircHostBrezo, brezo);
        QCOMPARE(c.ircTlsPort, tlsPort);
        QCOMPARE(found.size(), problems);
        QCOMPARE(!err.isEmpty(), error);
        // Untouched entries keep the compiled-in value.
        QCOMPARE(c.homeChannel, Config{}.homeChannel);
    }

    void environmentFile()
    {
        TestEnv env;
        const QString path = env.path(QStringLiteral("c.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"nickServiceNick":"NickServ","bogus":true})");
        f.close();

        qputenv("TERTULIA_CONFIG", path.toUtf8());
        QString err;
        Config c = Config::fromEnvironment(&err);
        QVERIFY(err.isEmpty());
        QCOMPARE(c.nickServiceNick, QStringLiteral("NickServ"));
        // Every problem of the file in one line.
        QCOMPARE(env.countLog(QStringLiteral("[Config]")), 1);
        QCOMPARE(env.countLog(QStringLiteral("\"bogus\"")), 1);

        qputenv("TERTULIA_CONFIG", env.path(QStringLiteral("missing.json")).toUtf8());
        c = Config::fromEnvironment(&err);
        QVERIFY(err.contains(QStringLiteral("No se pudo leer")));
        QCOMPARE(c, Config{});

        qunsetenv("TERTULIA_CONFIG");
        err.clear();
        QCOMPARE(Config::fromEnvironment(&err), Config{});
        QVERIFY(err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"

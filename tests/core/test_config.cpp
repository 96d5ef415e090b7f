/*
 * Checks how Config merges JSON overrides into its compiled-in values, first from bytes and then
 * from a file named by an environment variable. Bad input falls into two groups: a rejected entry
 * adds to the problem list and keeps its default, while an unusable document or file sets the
 * error text and leaves the defaults in place. The table-driven tests feed one JSON text per row
 * to Config::fromJson and compare the result with a default-built Config.
 */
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
        // Expected values for rejected entries come from a default Config, so the rows still hold
        // when a compiled-in value changes.
        const Config d;
        QTest::newRow("good") << QByteArray(R"({"ircHostBrezo":"127.0.0.1","ircTlsPort":16697})") << "127.0.0.1" << 16697 << 0 << false;
        QTest::newRow("empty object") << QByteArray("{}") << d.ircHostBrezo << d.ircTlsPort << 0 << false;
        QTest::newRow("unknown key") << QByteArray(R"({"ircHostBrezo":"::1","nope":1})") << "::1" << d.ircTlsPort << 1 << false;
        // Each rejected entry counts once, hence 2 here, and the error stays empty because the
        // document itself was readable.
        QTest::newRow("wrong types") << QByteArray(R"({"ircHostBrezo":5,"ircTlsPort":"6697"})") << d.ircHostBrezo << d.ircTlsPort << 2 << false;
        QTest::newRow("fractional port") << QByteArray(R"({"ircTlsPort":66.5})") << d.ircHostBrezo << d.ircTlsPort << 1 << false;
        QTest::newRow("port zero") << QByteArray(R"({"ircTlsPort":0})") << d.ircHostBrezo << d.ircTlsPort << 1 << false;
        QTest::newRow("port too big") << QByteArray(R"({"ircTlsPort":65536})") << d.ircHostBrezo << d.ircTlsPort << 1 << false;
        // Valid as a JSON number but far outside int. Converting such a double to int is undefined
        // in C++, so the range has to be checked before the conversion.
        QTest::newRow("beyond int") << QByteArray(R"({"ircTlsPort":1e300})") << d.ircHostBrezo << d.ircTlsPort << 1 << false;
        QTest::newRow("highest port") << QByteArray(R"({"ircTlsPort":65535})") << d.ircHostBrezo << 65535 << 0 << false;
        // From here the document as a whole is unusable: the error text is set and no single entry
        // is listed as a problem.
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

    // Services that carry credentials or personal data keep https, except on loopback.
    void plainHttpRefusedForPrivateServices_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("web services http") << "webServicesBase" << "http://www.parlavox.net" << false;
        QTest::newRow("uploads http") << "mediaHost" << "http://media.ejemplo.org" << false;
        QTest::newRow("assistant http") << "aiBase" << "http://ia.ejemplo.org" << false;
        QTest::newRow("translation http") << "translationBase" << "http://traductor.ejemplo.org" << false;
        QTest::newRow("address lookup http") << "geoIpBase" << "http://geo.ejemplo.org" << false;
        QTest::newRow("web services https") << "webServicesBase" << "https://otra.ejemplo.org" << true;
        QTest::newRow("loopback http") << "webServicesBase" << "http://127.0.0.1:8080" << true;
        QTest::newRow("loopback v6 http") << "mediaHost" << "http://[::1]:8080" << true;
        QTest::newRow("loopback range http") << "aiBase" << "http://127.8.9.1" << true;
        QTest::newRow("localhost http") << "aiBase" << "http://LocalHost:9000" << true;
        QTest::newRow("mapped loopback http") << "aiBase" << "http://[::ffff:127.0.0.1]" << true;
        QTest::newRow("next to loopback http") << "aiBase" << "http://128.0.0.1" << false;
        // A host name that merely starts with the loopback digits. A prefix comparison would let
        // it through.
        QTest::newRow("name like loopback http") << "aiBase" << "http://127.0.0.1.ejemplo.org" << false;
        QTest::newRow("other v6 http") << "aiBase" << "http://[::2]" << false;
        QTest::newRow("radio http") << "radioBase" << "http://radio.ejemplo.org" << true;
    }
    void plainHttpRefusedForPrivateServices()
    {
        QFETCH(QString, key);
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        QStringList problems;
        QString err;
        // The JSON is joined by hand without escaping, so keys and addresses in the rows must not
        // contain quotes or backslashes.
        const QByteArray json = "{\"" + key.toUtf8() + "\":\"" + address.toUtf8() + "\"}";
        const Config c = Config::fromJson(json, &problems, &err);
        // The last branch takes any key not named above it. A row for a new key needs its own
        // branch, or it would be compared with radioBase.
        const QString stored = key == u"webServicesBase" ? c.webServicesBase
            : key == u"mediaHost"                        ? c.mediaHost
            : key == u"aiBase"                           ? c.aiBase
            : key == u"translationBase"                  ? c.translationBase
            : key == u"geoIpBase"                        ? c.geoIpBase
                                                         : c.radioBase;
        // A refused address leaves the default in place, which differs from the row's address.
        // This only works while no refused row uses a default value as its address.
        QCOMPARE(stored == address, accepted);
        QCOMPARE(problems.size(), accepted ? 0 : 1);
        if (!accepted)
            QVERIFY(problems.first().contains(QStringLiteral("https")));
    }

    void environmentFile()
    {
        TestEnv env;
        const QString path = env.path(QStringLiteral("c.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"nickServiceNick":"NickServ","bogus":true})");
        // Closing flushes the buffered bytes to disk before Config opens the same path on its own.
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
        // c still held NickServ from the previous load. A file that cannot be read gives the plain
        // defaults, with nothing carried over.
        QCOMPARE(c, Config{});

        qunsetenv("TERTULIA_CONFIG");
        // err still holds the message of the missing file, so it is emptied to show that an unset
        // variable adds none.
        err.clear();
        QCOMPARE(Config::fromEnvironment(&err), Config{});
        QVERIFY(err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"

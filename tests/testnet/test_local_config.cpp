// The local demo's configuration (scripts/run-local.sh through
// tests/testnet/local_config.py) points every address of the client's table
// at loopback: single strings and lists alike, keys added later included.

#include "core/Config.h"

#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Names matched in what others send or shown as examples; never connected to.
const QStringList kNames{QStringLiteral("networkDomain"), QStringLiteral("robotHost"), QStringLiteral("robotHostLabel"),
                         QStringLiteral("defaultRobots"), QStringLiteral("exampleVirtualHost")};

// The host of a value that names a place on a network ("https://h/p", "wss://h",
// "h.tld", "h.tld:1/p"), else empty.
QString hostOf(const QString &value)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    static const QRegularExpression bare(QStringLiteral("^([A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)+)(?::\\d+)?(?:/.*)?$"));
    if (scheme.match(value).hasMatch())
        return QUrl(value).host();
    const QRegularExpressionMatch m = bare.match(value);
    if (!m.hasMatch())
        return {};
    const QString host = m.captured(1);
    const bool dottedName = host.contains(QRegularExpression(QStringLiteral("\\.[A-Za-z]{2,}$")));
    return dottedName || !QHostAddress(host).isNull() ? host : QString();
}

bool isLoopback(const QString &host)
{
    const QHostAddress address(host);
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || (!address.isNull() && address.isLoopback());
}

QStringList valuesOf(const QString &v) { return {v}; }
QStringList valuesOf(const QStringList &v) { return v; }
template <typename T>
QStringList valuesOf(const T &) { return {}; }

// Every (key, value) of the table that names a host, from the compiled-in table.
QList<std::pair<QString, QString>> addresses(const Config &c)
{
    QList<std::pair<QString, QString>> out;
#define TERTULIA_CONFIG_ADDRESSES(type, name, def)                 \
    for (const QString &v : valuesOf(c.name))                      \
        if (!hostOf(v).isEmpty())                                  \
            out.append({QStringLiteral(#name), v});
    TERTULIA_CONFIG_FIELDS(TERTULIA_CONFIG_ADDRESSES)
#undef TERTULIA_CONFIG_ADDRESSES
    return out;
}

} // namespace

class TestLocalConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyAddressPointsAtLoopback()
    {
        const QString source = qEnvironmentVariable("TERTULIA_SOURCE_DIR", QStringLiteral(TERTULIA_SOURCE_DIR));
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("config.json"));
        QProcess gen;
        gen.setProcessChannelMode(QProcess::MergedChannels);
        gen.start(QStringLiteral("python3"), {source + QStringLiteral("/tests/testnet/local_config.py"),
                                              source + QStringLiteral("/src/core/Config.h"), out, QStringLiteral("16667"),
                                              QStringLiteral("16697"), QStringLiteral("12002"), dir.filePath(QStringLiteral("ca.pem")),
                                              QStringLiteral("19")});
        QVERIFY(gen.waitForFinished(30'000));
        QVERIFY2(gen.exitStatus() == QProcess::NormalExit && gen.exitCode() == 0, gen.readAll().constData());

        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList problems;
        QString error;
        const Config demo = Config::fromJson(file.readAll(), &problems, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Every key it writes is one the client knows, with the right type and an accepted value.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        // The table has addresses to redirect (the check is not vacuous), and the exempt names exist.
        QVERIFY(addresses(Config{}).size() > 30);
        QStringList keys;
#define TERTULIA_CONFIG_KEY(type, name, def) keys.append(QStringLiteral(#name));
        TERTULIA_CONFIG_FIELDS(TERTULIA_CONFIG_KEY)
#undef TERTULIA_CONFIG_KEY
        for (const QString &name : kNames)
            QVERIFY2(keys.contains(name), qPrintable(name + QStringLiteral(" ya no está en la tabla")));

        QStringList outside;
        for (const auto &[key, value] : addresses(demo))
            if (!kNames.contains(key) && !isLoopback(hostOf(value)))
                outside.append(key + QStringLiteral(" = ") + value);
        QVERIFY2(outside.isEmpty(), qPrintable(QStringLiteral("fuera de esta máquina:\n") + outside.join(u'\n')));

        QCOMPARE(demo.ircTlsPort, 16697);
        QCOMPARE(demo.ircPlainPort, 16667);
        QCOMPARE(demo.bouncerPort, 12002);
    }

    // The address test itself: what counts as a host, what counts as loopback.
    void hostsAreRecognised_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("host");
        QTest::newRow("https") << "https://www.parlavox.net/static/x.json" << "www.parlavox.net";
        QTest::newRow("wss") << "wss://video.parlavox.net/janus" << "video.parlavox.net";
        QTest::newRow("bare host") << "admin.parlavox.net" << "admin.parlavox.net";
        QTest::newRow("host and path") << "www.parlavox.net/audio/" << "www.parlavox.net";
        QTest::newRow("loopback with port") << "127.0.0.1:19/audio/" << "127.0.0.1";
        QTest::newRow("a channel") << "#parlavox" << "";
        QTest::newRow("a path") << "/index.php" << "";
        QTest::newRow("a credit") << "Lucía Ferrer|Pruebas de la versión de escritorio" << "";
        QTest::newRow("a nick") << "ChanServ" << "";
    }
    void hostsAreRecognised()
    {
        QFETCH(QString, value);
        QFETCH(QString, host);
        QCOMPARE(hostOf(value), host);
    }
};

QTEST_GUILESS_MAIN(TestLocalConfig)
#include "test_local_config.moc"

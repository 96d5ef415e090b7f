// "Salir" in the real binary: logged in to a scripted server, the menu's
// quit logs out first (QUIT sent, no reconnect at the next start), then the
// process ends by itself with code 0.

#include "FakeIrcServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestQuitBinary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void quitFromTheMenuLogsOutThenExits()
    {
        QTemporaryDir dir;
        FakeIrcServer server;
        QVERIFY(server.listen(true));
        server.acceptRegistration();
        server.onLine(QRegularExpression(QStringLiteral("^JOIN (\\S+)")), [](const QString &line, FakeIrcServer &s) {
            const QString channel = line.section(u' ', 1, 1);
            s.send(QStringLiteral(":%1!u@127.0.0.1 JOIN %2").arg(s.clientNick(), channel));
            s.send(QStringLiteral(":srv 366 %1 %2 :End of /NAMES list.").arg(s.clientNick(), channel));
        });

        // Every server of the table is the scripted one.
        QJsonObject config;
        for (const char *host : {"ircHostBrezo", "ircHostJunco", "ircHostLegacy", "ircHostPlain"})
            config.insert(QLatin1String(host), QStringLiteral("127.0.0.1"));
        config.insert(QStringLiteral("ircTlsPort"), server.port());
        config.insert(QStringLiteral("ircPlainPort"), server.port());
        config.insert(QStringLiteral("ircCaFile"), server.caFile());
        config.insert(QStringLiteral("bouncerHost"), QStringLiteral("127.0.0.1"));
        // Nothing leaves this machine: every web service points at a closed loopback port.
        const QString nowhere = QStringLiteral("https://127.0.0.1:%1").arg(closedPort());
        for (const char *url : {"webChatUrl", "webServicesBase", "mediaHost", "radioBase", "aiBase", "nickStyleBase",
                                "avatarGeneratorBase", "avatarCheckBase", "geoIpBase", "translationBase", "updateCheckUrl",
                                "supportTicketUrl", "remoteSupportUrl", "emojiImageBase", "emojiAnimatedBase",
                                "emojiSet1Base", "emojiSet2Base", "videoSiteOembed", "mediaUploadApiBase",
                                "staffCheckBase", "leaderboardBase", "werewolfRulesUrl", "radioStreamingHost",
                                "radioNereidaHost", "radioStatusUrl", "nickRegistrationBase", "channelDirectoryBase",
                                "channelRegistrationUrl", "mediaTokenUrl"})
            config.insert(QLatin1String(url), nowhere);
        const QString configPath = dir.filePath(QStringLiteral("config.json"));
        {
            QFile f(configPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(config).toJson());
        }
        // The entry questions were answered at an earlier start.
        const QString prefsPath = dir.filePath(QStringLiteral("config/Parlavox/Tertulia/tertulia.ini"));
        QVERIFY(QDir().mkpath(QFileInfo(prefsPath).absolutePath()));
        {
            QSettings prefs(prefsPath, QSettings::IniFormat);
            prefs.setValue(QStringLiteral("login_age_over14"), QStringLiteral("true"));
            prefs.setValue(QStringLiteral("login_rules_accepted"), QStringLiteral("true"));
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TERTULIA_CONFIG"), configPath);
        env.insert(QStringLiteral("TERTULIA_DEBUG"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(QUIT_DRIVER_DIR));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("tertuliaquitdriver"));
        env.insert(QStringLiteral("TERTULIA_DRIVER_NICK"), QStringLiteral("Saliente"));

        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(TERTULIA_EXE), {});
        QVERIFY(app.waitForStarted());
        QByteArray output;
        // The steps of the driver and of the login, for a failure's message.
        auto log = [&app, &output, &server] {
            output += app.readAll();
            QStringList lines;
            for (const QByteArray &l : output.split('\n'))
                if (!l.contains("[HTTP]") && !l.contains("Radio"))
                    lines.append(QString::fromUtf8(l));
            return lines.mid(std::max<qsizetype>(0, lines.size() - 40)).join(u'\n') + QStringLiteral("\nservidor: ")
                + server.received().join(QStringLiteral(" | "));
        };

        QVERIFY2(server.waitForClient(30'000), qPrintable(log()));
        QVERIFY2(!server.expectLine(QRegularExpression(QStringLiteral("^JOIN ")), 30'000).isEmpty(), qPrintable(log()));
        // The driver picks "Salir" once the chat screen is up.
        QVERIFY2(!server.expectLine(QRegularExpression(QStringLiteral("^QUIT :.*Goodbye")), 30'000).isEmpty(),
                 qPrintable(log()));
        // The logout's wait is capped at 3 s; the exit follows it.
        QVERIFY2(app.waitForFinished(15'000), qPrintable(log()));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QSettings disk(prefsPath, QSettings::IniFormat);
        QCOMPARE(disk.value(QStringLiteral("login_auto_reconnect")).toString(), QStringLiteral("false"));
    }
};

QTEST_GUILESS_MAIN(TestQuitBinary)
#include "test_quit_binary.moc"

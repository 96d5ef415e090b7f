// "Salir" in the real binary: logged in to a scripted server, the menu's
// quit logs out first (QUIT sent, no reconnect at the next start), then the
// process ends by itself with code 0.

#include "FakeIrcServer.h"
#include "TestNet.h"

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

        std::optional<QProcessEnvironment> scripted = scriptedClientEnvironment(dir, server);
        QVERIFY(scripted);
        QProcessEnvironment env = *scripted;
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
        QSettings disk(dir.filePath(QStringLiteral("config/Parlavox/Tertulia/tertulia.ini")), QSettings::IniFormat);
        QCOMPARE(disk.value(QStringLiteral("login_auto_reconnect")).toString(), QStringLiteral("false"));
    }
};

QTEST_GUILESS_MAIN(TestQuitBinary)
#include "test_quit_binary.moc"

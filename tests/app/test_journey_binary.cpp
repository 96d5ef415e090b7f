// The real binary on the local network, driven by the journey plugin as a
// user: login through the entry gate, a line, a second channel, then every
// entry point of the chat screen (the plugin's table). A second raw client
// shares the channel: it speaks so there is a message to act on, and it
// checks the journeys' effects on the wire. The run fails on any journey
// that shows nothing or "Función no disponible todavía", and on a window
// frozen for two seconds; every stall of the UI thread over 250 ms is
// printed with where it happened, and the longest one.

#include "TestNet.h"

#include <QDir>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// Past this the window counts as frozen, whatever the machine's load.
constexpr int kFrozenMs = 2000;

class TestJourneyBinary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyEntryPointOfTheRunningClient()
    {
        const TestNet net = TestNet::load();
        if (!net.valid())
            QSKIP(qPrintable(QStringLiteral("sin red local: ") + net.error));
        const QString suffix = TestNet::runSuffix();
        const QString nick = QStringLiteral("Viajero") + suffix;
        const QString peerNick = QStringLiteral("Par") + suffix;
        const QString channel = QStringLiteral("#viaje") + suffix;

        QTemporaryDir dir;
        Config config = net.sessionConfig();
        for (QString *host : {&config.ircHostBrezo, &config.ircHostJunco, &config.ircHostLegacy, &config.ircHostPlain})
            *host = net.host;
        config.bouncerHost = net.host;
        config.bouncerPort = 9;
        closeEveryWebAddress(config);
        const QString configPath = dir.filePath(QStringLiteral("config.json"));
        {
            QFile f(configPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(configJson(config));
        }

        // The desktop's browser: a script that notes each page it is asked to open.
        const QString opened = dir.filePath(QStringLiteral("opened.txt"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("bin"))));
        for (const char *name : {"xdg-open", "x-www-browser", "sensible-browser"}) {
            QFile script(dir.filePath(QStringLiteral("bin/") + QLatin1String(name)));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(opened).toUtf8());
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("bin")) + u':' + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("TERTULIA_DRIVER_OPENED"), opened);
        // TERTULIA_JOURNEY_SHOTS=DIR keeps a picture of every journey's screen.
        if (const QString shots = qEnvironmentVariable("TERTULIA_JOURNEY_SHOTS"); !shots.isEmpty())
            env.insert(QStringLiteral("TERTULIA_DRIVER_SHOTS"), shots);
        env.remove(QStringLiteral("BROWSER"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        if (qEnvironmentVariableIsEmpty("TERTULIA_JOURNEY_DISPLAY"))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        else {
            // To watch it: TERTULIA_JOURNEY_DISPLAY=:NN on an X server.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("TERTULIA_JOURNEY_DISPLAY"));
        }
        env.insert(QStringLiteral("TERTULIA_CONFIG"), configPath);
        env.insert(QStringLiteral("TERTULIA_DEBUG"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(JOURNEY_DRIVER_DIR));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("tertuliajourneydriver"));
        env.insert(QStringLiteral("TERTULIA_DRIVER_NICK"), nick);
        env.insert(QStringLiteral("TERTULIA_DRIVER_CHANNEL"), channel);
        env.insert(QStringLiteral("TERTULIA_DRIVER_PEER"), peerNick);

        RawIrcClient peer;
        QVERIFY2(peer.connect(net.host, net.plainPort), qPrintable(peer.errorString()));
        QVERIFY2(peer.registerAs(peerNick), qPrintable(peer.registrationError()));

        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(TERTULIA_EXE), {});
        QVERIFY(app.waitForStarted());
        QByteArray output;
        QStringList journeyLines;
        // The whole output, for a failure's reading.
        QFile appLog(QStringLiteral(TERTULIA_BINARY_DIR "/journey-app.log"));
        QVERIFY(appLog.open(QIODevice::WriteOnly | QIODevice::Truncate));
        auto pump = [&] {
            const QByteArray more = app.readAll();
            appLog.write(more);
            appLog.flush();
            output += more;
            while (true) {
                const int nl = output.indexOf('\n');
                if (nl < 0)
                    break;
                const QString line = QString::fromUtf8(output.left(nl));
                output.remove(0, nl + 1);
                if (line.startsWith(u"    #")) {
                    // A stall's frame in the client: its function, by the symbol table.
                    static const QRegularExpression own(QStringLiteral("tertulia\\+0x([0-9a-f]+)"));
                    QString frame = line;
                    if (const auto m = own.match(line); m.hasMatch()) {
                        QProcess symbol;
                        symbol.start(QStringLiteral("addr2line"),
                                     {QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-e"),
                                      QStringLiteral(TERTULIA_EXE), QStringLiteral("0x") + m.captured(1)});
                        if (symbol.waitForFinished(5000))
                            frame += QStringLiteral(" ") + QString::fromUtf8(symbol.readAllStandardOutput()).section(u'\n', 0, 0);
                    }
                    journeyLines << frame;
                    std::fprintf(stderr, "%s\n", frame.toUtf8().constData());
                } else if (line.startsWith(u"[journey]")) {
                    journeyLines << line;
                    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
                } else if (line.contains(u"[watchdog]")) {
                    journeyLines << line;
                    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
                }
            }
        };
        auto seen = [&](const QString &prefix) {
            for (const QString &l : journeyLines)
                if (l.startsWith(QStringLiteral("[journey] ") + prefix))
                    return true;
            return false;
        };
        auto waitFor = [&](const QString &prefix, int ms) {
            QElapsedTimer t;
            t.start();
            while (!seen(prefix) && t.elapsed() < ms && app.state() == QProcess::Running) {
                peer.waitFor(QRegularExpression(QStringLiteral("(?!)")), 50);   // keeps the peer answering
                pump();
            }
            pump();
            return seen(prefix);
        };

        // The driver waits in the second channel for this client.
        QVERIFY2(waitFor(QStringLiteral("ESPERA"), 90'000), qPrintable(journeyLines.join(u'\n')));
        peer.send(QStringLiteral("JOIN ") + channel);
        // The driver's nick is there already, as the first (operator) member.
        QVERIFY2(!peer.waitFor(anyCase(QStringLiteral(" 353 .*%1 :.*@%2").arg(QRegularExpression::escape(channel), nick)))
                      .isEmpty(),
                 qPrintable(peer.lines().join(u'\n')));
        peer.send(QStringLiteral("PRIVMSG %1 :hola, viajero").arg(channel));

        // The table runs; a few minutes at most.
        QVERIFY2(waitFor(QStringLiteral("FIN"), 240'000), qPrintable(journeyLines.join(u'\n')));
        // What the journeys said they sent reaches the other client.
        for (const QString &line : journeyLines) {
            if (!line.startsWith(u"[journey] CABLE ") || line.contains(u"JOIN-OF-DRIVER"))
                continue;
            const QString wire = line.mid(int(qstrlen("[journey] CABLE ")));
            QVERIFY2(!peer.waitFor(QRegularExpression(QStringLiteral(":%1!\\S+ ").arg(nick) + QRegularExpression::escape(wire)), 5000)
                          .isEmpty(),
                     qPrintable(QStringLiteral("no llegó: ") + wire));
        }
        // "Salir" ends the process by itself.
        QVERIFY2(app.waitForFinished(20'000), "el cliente no terminó tras «Salir»");
        pump();
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);

        // A frozen window fails the journey; a shorter stall is a speed figure,
        // printed beside its target rather than timed here.
        static const QRegularExpression stallMs(QStringLiteral("BLOQUEO (\\d+) ms"));
        QStringList failures;
        QString longest;
        for (const QString &l : journeyLines) {
            if (l.startsWith(u"[journey] FALLO"))
                failures << l;
            if (l.startsWith(u"[journey] VIGILANTE BLOQUEO")) {
                // A lower limit (TERTULIA_DRIVER_STALL_MS) prints shorter stalls too.
                const int ms = stallMs.match(l).captured(1).toInt();
                qInfo().noquote() << l << (ms > 250 ? "(objetivo: ninguno sobre 250 ms · missed)" : "(bajo el objetivo de 250 ms)");
                if (ms >= kFrozenMs)
                    failures << l;
            }
            if (l.startsWith(u"[journey] VIGILANTE bloqueo más largo"))
                longest = l;
        }
        qInfo().noquote() << longest << "(objetivo: ≤ 250 ms)";
        QVERIFY2(!longest.isEmpty(), "el vigilante no informó");
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
        peer.quit();
    }
};

QTEST_GUILESS_MAIN(TestJourneyBinary)
#include "test_journey_binary.moc"

// No password the user sends to the nick service, nor a channel key, reaches
// a file, the app-wide list or a log line, even when the server echoes it.

#include "StoreRig.h"

#include <QTemporaryDir>

class TestStoredSecrets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Eight commands for each of two service names, sixteen rows. The password sits in different
    // places: first argument in REGISTER, ID and IDENTIFY, second in GHOST, RECOVER, GROUP and
    // DROP, and after the PASSWORD word in SET.
    void echoedPasswordLineIsStoredMasked_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("secret");
        for (const QString service : {QStringLiteral("nick"), QStringLiteral("NickServ")}) {
            const QByteArray s = service.toUtf8();
            QTest::newRow(s + " register") << service << "REGISTER ClaveUno ana@correo.es" << "ClaveUno";
            QTest::newRow(s + " ghost") << service << "GHOST ana ClaveDos" << "ClaveDos";
            QTest::newRow(s + " recover") << service << "RECOVER ana ClaveTres" << "ClaveTres";
            QTest::newRow(s + " id") << service << "ID ClaveCuatro" << "ClaveCuatro";
            QTest::newRow(s + " identify") << service << "IDENTIFY ClaveCinco" << "ClaveCinco";
            QTest::newRow(s + " set password") << service << "SET PASSWORD ClaveSeis" << "ClaveSeis";
            QTest::newRow(s + " group") << service << "GROUP ana ClaveSiete" << "ClaveSiete";
            QTest::newRow(s + " drop") << service << "DROP ana ClaveOcho" << "ClaveOcho";
        }
    }

    // Sends the command, feeds back the server's echo with the password in clear, flushes, then
    // looks for the secret in the buffer, the files and both logs.
    void echoedPasswordLineIsStoredMasked()
    {
        QFETCH(QString, service);
        QFETCH(QString, text);
        QFETCH(QString, secret);
        QTemporaryDir dir;
        LogCapture log;
        StoreRig rig(dir.path());
        QStringList connectionLog;
        // The connection log is a signal of the service, apart from what LogCapture gathers, so it
        // is collected and checked on its own.
        QObject::connect(rig.service.get(), &IRCService::connectionLog, [&](const QString &l) { connectionLog << l; });
        Log::setDebugOutput(false);

        QVERIFY(rig.service->sendPrivateMessage(service, text));
        // The echo comes from our own nick and carries the unmasked text, so it has to be matched
        // to a pending line whose text may already be masked.
        rig.feed(QStringLiteral("@time=2026-01-01T00:00:01.000Z :ana!u@h PRIVMSG ") + service + QStringLiteral(" :") + text);
        rig.flushAll();

        // The buffer is looked up in lower case: "NickServ" is found under "nickserv".
        const QString key = service.toLower();
        const QList<ChatMessage> shown = rig.service->channel(key)->messages.toList();
        // One line, no longer pending: the echo confirmed the sent line instead of adding a second
        // one.
        QCOMPARE(shown.size(), 1);
        QVERIFY(!shown.first().isPending);
        QVERIFY(!shown.first().message.contains(secret));
        QCOMPARE(rig.countFor(key), 1);
        for (const ChatMessage &m : rig.notifier->state())
            QVERIFY(!m.isPending);
        QVERIFY(!rig.everythingOnDisk().contains(secret.toUtf8()));
        QVERIFY(!log.anyContains(secret));
        QVERIFY(!connectionLog.join(u'\n').contains(secret));
    }

    // The key passes three ways: in the command we send, in the server's notice of the mode
    // change, and in the 324 reply that lists the channel's modes.
    void channelKeyNeverLogged()
    {
        QTemporaryDir dir;
        LogCapture log;
        StoreRig rig(dir.path());
        QStringList connectionLog;
        QObject::connect(rig.service.get(), &IRCService::connectionLog, [&](const QString &l) { connectionLog << l; });
        rig.feed(QStringLiteral(":ana!u@h JOIN #c"));
        rig.service->sendRaw(QStringLiteral("MODE #c +k clave"));
        rig.feed(QStringLiteral(":ana!u@h MODE #c +k clave"));
        rig.feed(QStringLiteral(":irc.test 324 ana #c +knt clave"));
        rig.flushAll();
        // Something must have been logged, or the checks that follow would pass on empty logs.
        QVERIFY(!log.lines.isEmpty() || !connectionLog.isEmpty());
        QVERIFY(!log.anyContains(QStringLiteral("clave")));
        QVERIFY(!connectionLog.join(u'\n').contains(QStringLiteral("clave")));
        QVERIFY(!rig.everythingOnDisk().contains("clave"));
    }
};

QTEST_GUILESS_MAIN(TestStoredSecrets)
#include "test_stored_secrets.moc"

#include "core/SecretStore.h"

#include "TestEnv.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <QCoro/QCoroTask>

class TestSecretStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // No keychain answers in the test environment (no session bus): the
    // secret must stay in memory, the caller must hear so, and no file under
    // any of our locations may contain it.
    void unavailableKeychainKeepsSecretInMemoryOnly()
    {
        TestEnv env;
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + env.path(QStringLiteral("no-bus")).toUtf8());
        const QString secret = QStringLiteral("s3creto-%1").arg(QDateTime::currentMSecsSinceEpoch());
        KeychainSecretStore store(QStringLiteral("TertuliaTest"));
        const SecretWriteResult result = QCoro::waitFor(store.write(QStringLiteral("nickserv_password"), secret));
        QVERIFY(!result.persisted);
        QVERIFY(result.message.contains(QStringLiteral("solo")));
        // A copy the keychain may still hold from before is told, not kept in silence.
        QVERIFY(result.message.contains(SecretStore::oldSecretKeptMessage()));
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("nickserv_password"))), std::optional<QString>(secret));

        QDirIterator it(env.dir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(secret.toUtf8()), qPrintable(f.fileName()));
        }

        // The keychain could not be asked: the removal says so (and is logged).
        QVERIFY(!QCoro::waitFor(store.remove(QStringLiteral("nickserv_password"))));
        QCOMPARE(env.countLog(QStringLiteral("No se pudo borrar")), 1);
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("nickserv_password"))), std::nullopt);
        // A new run (a new store) does not know it.
        KeychainSecretStore nextRun(QStringLiteral("TertuliaTest"));
        QVERIFY(!QCoro::waitFor(nextRun.read(QStringLiteral("nickserv_password"))).has_value());
    }

    void memoryStore()
    {
        MemorySecretStore store;
        QVERIFY(QCoro::waitFor(store.write(QStringLiteral("k"), QStringLiteral("v"))).persisted);
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("v")));
        QVERIFY(QCoro::waitFor(store.remove(QStringLiteral("k"))));
        QVERIFY(!QCoro::waitFor(store.read(QStringLiteral("k"))).has_value());
    }
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "test_secret_store.moc"

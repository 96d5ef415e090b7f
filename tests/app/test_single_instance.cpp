// Two copies of the real binary on one data folder: the second shows the
// first one's window and ends; a lock left by a killed copy is no obstacle.

#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QLockFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

QProcessEnvironment envFor(const QTemporaryDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TERTULIA_DEBUG"), QStringLiteral("1"));
    env.remove(QStringLiteral("TERTULIA_CONFIG"));
    return env;
}

// Names and contents of every file but the lock, which only its holder touches.
QMap<QString, QByteArray> filesUnder(const QString &root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral(".lock")))
            continue;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            out.insert(path, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    return out;
}

bool listening(const QString &name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    const bool ok = probe.waitForConnected(200);
    probe.abort();
    return ok;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The lock is taken on its own thread while the start goes on; what
    // acquire() then tells is what taking it there and then would have told.
    void lockTakenAsideTellsTheSame_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("failure");
        QTest::newRow("free folder") << "free" << int(SingleInstance::Outcome::Primary) << QString();
        QTest::newRow("held by another") << "held" << int(SingleInstance::Outcome::Failed) << QStringLiteral("ya está abierta");
        QTest::newRow("folder cannot be made") << "blocked" << int(SingleInstance::Outcome::Failed)
                                               << QStringLiteral("No se pudo crear la carpeta");
        QTest::newRow("acquired without starting") << "direct" << int(SingleInstance::Outcome::Primary) << QString();
    }
    void lockTakenAsideTellsTheSame()
    {
        QFETCH(QString, how);
        QFETCH(int, outcome);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        QString folder = dir.filePath(QStringLiteral("datos"));
        QLockFile other(folder + QStringLiteral("/tertulia.lock"));
        if (how == u"held") {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(other.tryLock(0));
        } else if (how == u"blocked") {
            QFile file(dir.filePath(QStringLiteral("fichero")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            folder = file.fileName() + QStringLiteral("/datos");
        }
        SingleInstance instance(folder);
        if (how != u"direct")
            instance.startLocking();
        QCOMPARE(int(instance.acquire()), outcome);
        QVERIFY2(failure.isEmpty() ? instance.failure().isEmpty() : instance.failure().contains(failure),
                 qPrintable(instance.failure()));
        if (outcome == int(SingleInstance::Outcome::Primary)) {
            QVERIFY(listening(instance.serverName()));
            // Held: nobody else takes the folder meanwhile.
            QLockFile second(instance.lockPath());
            QVERIFY(!second.tryLock(0));
        }
    }

    void secondCopyRaisesTheFirstAndEnds()
    {
        QTemporaryDir dir;
        const QString dataFolder = dir.filePath(QStringLiteral("data/Parlavox/Tertulia"));
        const SingleInstance names(dataFolder);
        QProcess first;
        first.setProcessEnvironment(envFor(dir));
        first.start(QStringLiteral(TERTULIA_EXE), {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(listening(names.serverName()), 20'000);
        // What the first writes while it settles (caches, the media registry) is its own.
        auto before = filesUnder(dir.path());
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            QTest::qWait(500);
            const auto now = filesUnder(dir.path());
            return std::exchange(before, now) == now;
        }(), 20'000);

        QProcess second;
        second.setProcessEnvironment(envFor(dir));
        second.start(QStringLiteral(TERTULIA_EXE), {});
        QVERIFY(second.waitForFinished(20'000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAllStandardOutput().contains("se mostró su ventana"));
        QByteArray firstLog;
        QTRY_VERIFY_WITH_TIMEOUT((firstLog += first.readAllStandardError()).contains("pidió mostrar esta ventana"), 5'000);
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(filesUnder(dir.path()), before);

        // Killed: its lock stays behind, and the next start takes it over.
        first.kill();
        QVERIFY(first.waitForFinished(5'000));
        QVERIFY(QFile::exists(names.lockPath()));
        QProcess third;
        third.setProcessEnvironment(envFor(dir));
        third.start(QStringLiteral(TERTULIA_EXE), {QStringLiteral("--quit-after-shown")});
        QVERIFY(third.waitForFinished(30'000));
        QCOMPARE(third.exitCode(), 0);
        QVERIFY(third.readAllStandardOutput().contains("ventana mostrada"));
    }

    // A quit right after the window shows, while the start-up's own threads
    // may still be at work: each copy must end cleanly. Several at once, as
    // the crash of a thread outliving the application showed only under load.
    void quitRightAfterShownEndsCleanly()
    {
        constexpr int kCopies = 8;
        std::vector<std::unique_ptr<QTemporaryDir>> dirs;
        std::vector<std::unique_ptr<QProcess>> copies;
        for (int i = 0; i < kCopies; ++i) {
            dirs.push_back(std::make_unique<QTemporaryDir>());
            auto copy = std::make_unique<QProcess>();
            copy->setProcessEnvironment(envFor(*dirs.back()));
            copy->start(QStringLiteral(TERTULIA_EXE), {QStringLiteral("--quit-after-shown")});
            copies.push_back(std::move(copy));
        }
        for (auto &copy : copies) {
            QVERIFY(copy->waitForFinished(60'000));
            const QByteArray err = copy->readAllStandardError();
            QVERIFY2(copy->exitStatus() == QProcess::NormalExit && copy->exitCode() == 0, err.right(600).constData());
            QVERIFY(copy->readAllStandardOutput().contains("ventana mostrada"));
        }
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"

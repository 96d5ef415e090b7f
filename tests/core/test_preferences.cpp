/*
 * Runs the preference store against real INI files in a temporary environment, checking what it
 * keeps in memory, what reaches the disk and what it logs. Reads and writes follow a load that has
 * to succeed first, so the tests wait on ensureLoaded() before touching a value. Setters change
 * memory at once and the file follows later; flush(), waitForFlush() or the store's destruction
 * marks the point where the disk can be checked. The disk is then read through a plain QSettings
 * or a second store, so that memory cannot answer for it. Failures are provoked with damaged
 * files, a folder in the file's place and a loader that returns nothing.
 */
#include "core/Preferences.h"

#include "TestEnv.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

class TestPreferences : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The kind picks the setter and reader pair in the test below; a kind it does not know is
    // handled as a list.
    void roundTripsEveryType_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("bool true") << "bool" << QVariant(true);
        QTest::newRow("bool false") << "bool" << QVariant(false);
        QTest::newRow("int negative") << "int" << QVariant(-42);
        QTest::newRow("int max") << "int" << QVariant(std::numeric_limits<int>::max());
        // The sum is 0.30000000000000004, which needs 17 significant digits; written with 15 it
        // would come back as 0.3.
        QTest::newRow("double") << "double" << QVariant(0.1 + 0.2);
        QTest::newRow("string with commas") << "string" << QVariant(QStringLiteral("hola, mundo, ñ"));
        // QSettings reads an unquoted comma in an INI value as a list separator, so this must come
        // back as one string and not as two items.
        QTest::newRow("string like a list") << "string" << QVariant(QStringLiteral("a,b"));
        // QSettings marks its own encoded values with a leading @, and this text is how it writes
        // an invalid one. As a user's string it must survive as text.
        QTest::newRow("string @ prefix") << "string" << QVariant(QStringLiteral("@Invalid()"));
        // An empty value is still a stored value: the reader must return an optional that holds an
        // empty string, not nullopt. The same goes for the empty list below.
        QTest::newRow("empty string") << "string" << QVariant(QString());
        QTest::newRow("empty list") << "list" << QVariant(QStringList{});
        // QSettings by itself gives a one-item list back as a plain string, so the list type has
        // to survive by other means.
        QTest::newRow("one-item list") << "list" << QVariant(QStringList{QStringLiteral("#parlavox")});
        QTest::newRow("list with commas") << "list" << QVariant(QStringList{QStringLiteral("a,b"), QStringLiteral(" c ")});
    }

    void roundTripsEveryType()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, value);
        TestEnv env;
        const QString file = env.path(QStringLiteral("prefs.ini"));
        {
            // The block ends the first store before the second one opens the file. No flush is
            // asked for, so the value gets there through the destructor.
            Preferences prefs(file);
            QVERIFY(QCoro::waitFor(prefs.ensureLoaded()));
            if (kind == QLatin1String("bool"))
                prefs.setBool(QStringLiteral("k"), value.toBool());
            else if (kind == QLatin1String("int"))
                prefs.setInt(QStringLiteral("k"), value.toInt());
            else if (kind == QLatin1String("double"))
                prefs.setDouble(QStringLiteral("k"), value.toDouble());
            else if (kind == QLatin1String("string"))
                prefs.setString(QStringLiteral("k"), value.toString());
            else
                prefs.setStringList(QStringLiteral("k"), value.toStringList());
        }
        Preferences again(file);
        QVERIFY(QCoro::waitFor(again.ensureLoaded()));
        if (kind == QLatin1String("bool"))
            QCOMPARE(again.readBool(QStringLiteral("k")), std::optional<bool>(value.toBool()));
        else if (kind == QLatin1String("int"))
            QCOMPARE(again.readInt(QStringLiteral("k")), std::optional<int>(value.toInt()));
        else if (kind == QLatin1String("double"))
            QCOMPARE(again.readDouble(QStringLiteral("k")), std::optional<double>(value.toDouble()));
        else if (kind == QLatin1String("string"))
            QCOMPARE(again.readString(QStringLiteral("k")), std::optional<QString>(value.toString()));
        else
            QCOMPARE(again.readStringList(QStringLiteral("k")), std::optional<QStringList>(value.toStringList()));
        // Each of these values is valid for its type, so reading it must not leave a warning.
        QCOMPARE(env.countLog(QStringLiteral("[Preferences]")), 0);
    }

    void jsonValuesRoundTrip()
    {
        TestEnv env;
        Preferences prefs(env.path(QStringLiteral("p.ini")));
        QVERIFY(QCoro::waitFor(prefs.ensureLoaded()));
        // The number is above 2147483647, the largest 32-bit int, so it has to travel as a double
        // without being cut.
        const QJsonObject record{{QStringLiteral("name"), QStringLiteral("Verde")}, {QStringLiteral("primary"), 4278255360.0}};
        prefs.setJson(QStringLiteral("customTheme"), record);
        QCOMPARE(prefs.getJson(QStringLiteral("customTheme")).toObject(), record);
    }

    void wrongTypeFallsBackAndLogsOnce()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("p.ini"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file is written by hand because the typed setters could not produce these
            // mismatches. Keys under [General] are read without a group prefix.
            f.write("[General]\nsize=grande\nflag=quizas\nlist=not json\n");
        }
        Preferences prefs(file);
        QVERIFY(QCoro::waitFor(prefs.ensureLoaded()));
        QCOMPARE(prefs.getInt(QStringLiteral("size"), 2), 2);
        // The second read of the same bad value must fall back again without a second log line,
        // which the count of 1 below checks.
        QCOMPARE(prefs.getInt(QStringLiteral("size"), 2), 2);
        QCOMPARE(prefs.getBool(QStringLiteral("flag"), true), true);
        QCOMPARE(prefs.getStringList(QStringLiteral("list"), {QStringLiteral("x")}), QStringList{QStringLiteral("x")});
        // A key that is not there is normal and not an error: it gives the default and logs
        // nothing.
        QCOMPARE(prefs.getInt(QStringLiteral("absent"), 7), 7);
        QCOMPARE(env.countLog(QStringLiteral("\"size\"")), 1);
        QCOMPARE(env.countLog(QStringLiteral("\"flag\"")), 1);
        QCOMPARE(env.countLog(QStringLiteral("\"list\"")), 1);
        QCOMPARE(env.countLog(QStringLiteral("\"absent\"")), 0);
    }

    void corruptFileIsKeptAsideAndDefaultsUsed()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("p.ini"));
        // The section header has no closing bracket and the quoted value no closing quote, so the
        // text does not parse as INI.
        const QByteArray garbage("[General\nclave=\"sin cerrar\n\xff\xfe\x00 basura");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        Preferences prefs(file);
        QVERIFY(QCoro::waitFor(prefs.ensureLoaded()));
        // The default is expected although a line for this key is in the file: nothing is salvaged
        // from a damaged one.
        QCOMPARE(prefs.getString(QStringLiteral("clave"), QStringLiteral("defecto")), QStringLiteral("defecto"));
        QCOMPARE(env.countLog(QStringLiteral("dañado")), 1);
        // The damaged file is still there under another name, byte for byte.
        const QStringList aside = QDir(env.dir()).entryList({QStringLiteral("p.ini.corrupto-*")});
        // One copy and no more; the pattern leaves the end of the name open because the store
        // chooses it.
        QCOMPARE(aside.size(), 1);
        QFile kept(env.path(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), garbage);
        // And the store works again.
        prefs.setInt(QStringLiteral("n"), 3);
        QCOMPARE(prefs.getInt(QStringLiteral("n"), 0), 3);
    }

    // A write the disk refuses is logged once, kept and written when it can be.
    void failedWriteIsLoggedAndRetried()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("p.ini"));
        Preferences prefs(file);
        QVERIFY(QCoro::waitFor(prefs.ensureLoaded()));
        prefs.setString(QStringLiteral("a"), QStringLiteral("uno"));
        QVERIFY(prefs.waitForFlush());
        // Qt reports the owner's rights a second time as those of the current user, hence four
        // flags for read and write. Comparing the whole set also proves that group and others have
        // none.
        QCOMPARE(QFileInfo(file).permissions(), QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser));
        // A folder where the file was: nothing can be written there.
        QVERIFY(QFile::remove(file));
        // A folder with the file's own name makes the write fail whatever rights the test runs
        // with.
        QVERIFY(QDir().mkdir(file));
        prefs.setString(QStringLiteral("b"), QStringLiteral("dos"));
        QVERIFY(!prefs.waitForFlush());
        QVERIFY(prefs.hasWriteError());
        // The wait runs past the first retry, which fails too because the folder is still there;
        // the log must still hold a single line.
        QTest::qWait(Preferences::retryFirstMs + 200);
        QCOMPARE(env.countLog(QStringLiteral("No se pudieron guardar las preferencias")), 1);
        QVERIFY(QDir().rmdir(file));
        // No flush is asked for here: the store has to try again by itself, and the time limit
        // leaves room for a longer pause between tries.
        QTRY_VERIFY_WITH_TIMEOUT(!prefs.hasWriteError(), 10'000);
        QSettings onDisk(file, QSettings::IniFormat);
        // This value was on disk before the file was removed. Finding it again shows that the
        // retry writes the whole store and not just the change that failed.
        QCOMPARE(onDisk.value(QStringLiteral("a")).toString(), QStringLiteral("uno"));
        QCOMPARE(onDisk.value(QStringLiteral("b")).toString(), QStringLiteral("dos"));
    }

    void loadIsSingleFlightAndRetriedAfterFailure()
    {
        TestEnv env;
        int loads = 0;
        bool fail = true;
        const QString file = env.path(QStringLiteral("p.ini"));
        // The loader refers to the counter, the flag and the path above, so they are declared
        // before the store and outlive it. The 20 ms timer keeps a load in flight long enough for
        // other readers to join, and an empty pointer stands for a failed load.
        Preferences prefs([&]() -> QCoro::Task<std::shared_ptr<QSettings>> {
            ++loads;
            QTimer t;
            t.start(20);
            co_await t;
            if (fail)
                co_return std::shared_ptr<QSettings>();
            co_return std::make_shared<QSettings>(file, QSettings::IniFormat);
        });

        // Three readers while the first load is in flight: one load, all fail together.
        auto a = prefs.ensureLoaded();
        auto b = prefs.ensureLoaded();
        // Starting a load while one is in flight joins it as well, so the count stays at 1.
        prefs.startLoading();
        auto c = prefs.ensureLoaded();
        QVERIFY(!QCoro::waitFor(std::move(a)));
        QVERIFY(!QCoro::waitFor(std::move(b)));
        QVERIFY(!QCoro::waitFor(std::move(c)));
        QCOMPARE(loads, 1);
        QVERIFY(!prefs.isLoaded());

        // The failure was forgotten: the next reader loads again.
        fail = false;
        auto d = prefs.ensureLoaded();
        auto e = prefs.ensureLoaded();
        QVERIFY(QCoro::waitFor(std::move(d)));
        QVERIFY(QCoro::waitFor(std::move(e)));
        QCOMPARE(loads, 2);
        // Once loaded, a further call succeeds without running the loader, so the count stays at
        // 2.
        QVERIFY(QCoro::waitFor(prefs.ensureLoaded()));
        QCOMPARE(loads, 2);
    }

    // The values in memory are read at once; the writer's copy reaches the
    // file, later changes included, and the awaitable says when.
    void writesFollowTheValuesInMemory()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("p.ini"));
        Preferences prefs(file);
        QVERIFY(QCoro::waitFor(prefs.ensureLoaded()));
        QSignalSpy flushed(&prefs, &Preferences::flushed);
        prefs.setString(QStringLiteral("a"), QStringLiteral("uno"));
        // This starts a write and does not wait for it, which leaves the next two changes to
        // arrive behind it.
        prefs.sync();
        // Changed while the first copy is being written.
        prefs.setString(QStringLiteral("a"), QStringLiteral("dos"));
        prefs.setInt(QStringLiteral("grupo/n"), 7);
        QCOMPARE(prefs.getString(QStringLiteral("a")), QStringLiteral("dos"));
        QVERIFY(QCoro::waitFor(prefs.flush()));
        // How many writes it takes depends on timing, so just the last signal is checked for
        // success.
        QVERIFY(flushed.size() >= 1);
        QVERIFY(flushed.last().at(0).toBool());
        {
            QSettings onDisk(file, QSettings::IniFormat);
            QCOMPARE(onDisk.value(QStringLiteral("a")).toString(), QStringLiteral("dos"));
            // An INI file holds plain text, so the int 7 is compared as the string it reads back
            // as.
            QCOMPARE(onDisk.value(QStringLiteral("grupo/n")).toString(), QStringLiteral("7"));
        }
        // A group goes with its keys, as QSettings removes it.
        prefs.remove(QStringLiteral("grupo"));
        // Memory must lose the group's keys at once, before the flush takes the removal to the
        // file.
        QVERIFY(!prefs.contains(QStringLiteral("grupo/n")));
        QVERIFY(QCoro::waitFor(prefs.flush()));
        QSettings onDisk(file, QSettings::IniFormat);
        QVERIFY(!onDisk.contains(QStringLiteral("grupo/n")));
        QCOMPARE(onDisk.value(QStringLiteral("a")).toString(), QStringLiteral("dos"));
    }

    // A refused write is reported to the awaiter, and the values stay.
    void failedFlushIsReported()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("p.ini"));
        Preferences prefs(file);
        QVERIFY(QCoro::waitFor(prefs.ensureLoaded()));
        // Nothing has been written yet, so the name is free and the very first write fails.
        QVERIFY(QDir().mkdir(file));
        QSignalSpy flushed(&prefs, &Preferences::flushed);
        prefs.setString(QStringLiteral("a"), QStringLiteral("uno"));
        QVERIFY(!QCoro::waitFor(prefs.flush()));
        QVERIFY(prefs.hasWriteError());
        // The flush reports its own failure in one signal, and the value is still readable from
        // memory afterwards.
        QCOMPARE(flushed.size(), 1);
        QVERIFY(!flushed.first().at(0).toBool());
        QCOMPARE(prefs.getString(QStringLiteral("a")), QStringLiteral("uno"));
        QCOMPARE(env.countLog(QStringLiteral("No se pudieron guardar las preferencias")), 1);
        // Once the disk takes it again, the awaiter hears so.
        QVERIFY(QDir().rmdir(file));
        // No value has changed since the failure, yet this flush must write the one still owed
        // before it reports success.
        QVERIFY(QCoro::waitFor(prefs.flush()));
        QVERIFY(!prefs.hasWriteError());
        QSettings onDisk(file, QSettings::IniFormat);
        QCOMPARE(onDisk.value(QStringLiteral("a")).toString(), QStringLiteral("uno"));
    }

    // The quit: a change made just before the store goes is on disk after it.
    void destroyedStoreFlushesItsLastChange()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("p.ini"));
        {
            Preferences prefs(file);
            QVERIFY(QCoro::waitFor(prefs.ensureLoaded()));
            // Each sync may find an earlier copy still being written, so changes pile up behind
            // it. The last value set is 49, and an older copy must not land after it.
            for (int i = 0; i < 50; ++i) {
                prefs.setInt(QStringLiteral("n"), i);
                prefs.sync();
            }
        }
        // The event loop gets no turn between the block and this read, so the destructor has to
        // finish the write itself.
        QSettings onDisk(file, QSettings::IniFormat);
        QCOMPARE(onDisk.value(QStringLiteral("n")).toString(), QStringLiteral("49"));
    }

    void storeGoneBeforeItsLoadFinishesLeavesTheDiskAlone()
    {
        // The process id keeps parallel runs apart. The folders in this path are not created by
        // the test, so finding one later would mean the store made it.
        const QString file = QDir::tempPath() + QStringLiteral("/tertulia-prefs-gone-%1/sub/p.ini").arg(QCoreApplication::applicationPid());
        {
            auto prefs = std::make_unique<Preferences>(file);
            prefs->startLoading();
        }   // destroyed while the load waits for the event loop
        // These 20 ms let anything still queued run; a load that outlived its store would show up
        // here.
        QTest::qWait(20);
        QVERIFY(!QFileInfo::exists(QFileInfo(file).absolutePath()));
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "test_preferences.moc"

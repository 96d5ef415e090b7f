/*
 * Checks the staff audit log through the preferences list it is stored in. The append tests put a
 * Preferences object over a temporary file, run the append coroutine to its end and read the list
 * back, where the newest entry comes first. The timestamp format is checked on its own, with the
 * time zone fixed for the process.
 */
#include "moderation/StaffAuditLog.h"

#include "TestEnv.h"
#include "core/Clock.h"
#include "core/Preferences.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <QCoro/QCoroTask>

class TestAuditLog : public QObject
{
    Q_OBJECT

    template <typename T> static void run(QCoro::Task<T> task) { QCoro::waitFor(std::move(task)); }

private Q_SLOTS:
    void keepsNewest200InOrder()
    {
        TestEnv env;
        Preferences prefs(env.path(QStringLiteral("p.ini")));
        VirtualClock clock;
        StaffAuditLog log(prefs, clock);
        // 201 appends, n0 to n200, are one over the limit: n200 ends up first, n0 drops off and n1
        // is last.
        for (int i = 0; i < 201; ++i)
            run(log.append(QStringLiteral("kick"), QStringLiteral("n%1").arg(i), QStringLiteral("#c")));
        const QStringList list = prefs.getStringList(StaffAuditLog::key);
        QCOMPARE(list.size(), 200);
        QVERIFY(list.first().contains(QStringLiteral("\"target\":\"n200\"")));
        QVERIFY(list.last().contains(QStringLiteral("\"target\":\"n1\"")));
    }

    void entryForm()
    {
        TestEnv env;
        Preferences prefs(env.path(QStringLiteral("p.ini")));
        VirtualClock clock;
        StaffAuditLog log(prefs, clock);
        run(log.append(QStringLiteral("mode"), QStringLiteral("#c"), QStringLiteral("+m")));
        run(log.append(QStringLiteral("oper"), QStringLiteral("testoper")));
        const QStringList list = prefs.getStringList(StaffAuditLog::key);
        // The clock is not advanced between the appends and this call, so both entries carry this
        // stamp.
        const QString ts = StaffAuditLog::timestamp(clock.nowMs(), 0);
        QCOMPARE(list.at(1), QStringLiteral("{\"ts\":\"%1\",\"action\":\"mode\",\"target\":\"#c\",\"detail\":\"+m\"}").arg(ts));
        // Without a detail the key is left out, not written as null or an empty string.
        QCOMPARE(list.at(0), QStringLiteral("{\"ts\":\"%1\",\"action\":\"oper\",\"target\":\"testoper\"}").arg(ts));
        QVERIFY(!QJsonDocument::fromJson(list.at(0).toUtf8()).object().contains(QStringLiteral("detail")));
        QVERIFY(QJsonDocument::fromJson(list.at(1).toUtf8()).isObject());
    }

    void timestampIsLocalWithoutZone()
    {
        qputenv("TZ", "Europe/Madrid");
        // 2025-03-07 08:05:01.250 UTC is 09:05 in Madrid.
        const qint64 ms = QDateTime(QDate(2025, 3, 7), QTime(8, 5, 1, 250), Qt::UTC).toMSecsSinceEpoch();
        QCOMPARE(StaffAuditLog::timestamp(ms, 0), QStringLiteral("2025-03-07T09:05:01.250"));
        // An argument of 250042 gives the six digits .250042, while 0 leaves the three millisecond
        // digits .250.
        QCOMPARE(StaffAuditLog::timestamp(ms, 250042), QStringLiteral("2025-03-07T09:05:01.250042"));
        qunsetenv("TZ");
    }

    void nonListIsLeftAlone()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("p.ini"));
        {
            Preferences prefs(file);
            run(prefs.ensureLoaded());
            prefs.setString(StaffAuditLog::key, QStringLiteral("no es una lista"));
            prefs.waitForFlush();
            VirtualClock clock;
            StaffAuditLog log(prefs, clock);
            // The append must neither replace nor convert a value that is not a list.
            run(log.append(QStringLiteral("ban"), QStringLiteral("x"), QStringLiteral("#c")));
            QCOMPARE(prefs.getString(StaffAuditLog::key), QStringLiteral("no es una lista"));
        }
    }
};

QTEST_GUILESS_MAIN(TestAuditLog)
#include "test_audit_log.moc"

// The slash commands write the audit log through the host's hook.

#include "moderation/StaffAuditLog.h"

#include "../commands/CommandFixture.h"
#include "TestEnv.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Passes the commands' audit calls to a real log, so the test covers the whole path from slash
// command to stored preference. The log is held by reference and must outlive the host.
class AuditingHost final : public RecordingHost
{
public:
    explicit AuditingHost(StaffAuditLog &log) : m_log(log) {}
    void appendStaffAudit(const QString &action, const QString &target, const std::optional<QString> &detail) override
    {
        // The task is not awaited here; a QCoro task starts at once and goes on after its Task
        // object is dropped.
        m_log.append(action, target, detail);
    }

private:
    StaffAuditLog &m_log;
};

} // namespace

class TestAuditWriters : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandsAppend_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("entry");   // action|target|detail, "" for none
        QTest::newRow("kick") << "/kick bob" << "kick|bob|#c";
        // With a reason the detail is that reason; the plain kick above falls back to the channel.
        QTest::newRow("kick reason") << "/kick bob fuera de aquí" << "kick|bob|fuera de aquí";
        QTest::newRow("ban") << "/ban bob" << "ban|bob|#c";
        QTest::newRow("unban") << "/unban bob" << "unban|bob|#c";
        QTest::newRow("mode") << "/mode +m" << "mode|#c|+m";
        QTest::newRow("op") << "/op bob" << "op|bob|#c";
        // The trailing bar makes the third part empty, which stands for a missing detail key.
        QTest::newRow("oper") << "/oper testoper testpass" << "oper|testoper|";
        QTest::newRow("voice writes nothing") << "/voice bob" << "";
    }
    void commandsAppend()
    {
        QFETCH(QString, line);
        QFETCH(QString, entry);
        TestEnv env;
        CommandFixture f;
        StaffAuditLog log(*f.preferences, f.session.clock);
        AuditingHost host(log);
        host.current = QStringLiteral("#c");
        host.staffAnswer = true;
        // The commands are built again around this host, so their audit calls reach it.
        f.commands = f.createCommands(host, f.irc(), f.session.clock, *f.preferences);
        f.run(line);
        // The append was not awaited, so preferences must be loaded before the list is read.
        QVERIFY(QCoro::waitFor(f.preferences->ensureLoaded()));
        const QStringList stored = f.preferences->getStringList(StaffAuditLog::key);
        if (entry.isEmpty()) {
            QVERIFY(stored.isEmpty());
            return;
        }
        QCOMPARE(stored.size(), 1);
        const QJsonObject o = QJsonDocument::fromJson(stored.first().toUtf8()).object();
        const QStringList parts = entry.split(u'|');
        QCOMPARE(o.value(QStringLiteral("action")).toString(), parts.at(0));
        QCOMPARE(o.value(QStringLiteral("target")).toString(), parts.at(1));
        // Checks presence apart from the value, since a missing key would also read as an empty
        // string.
        QCOMPARE(o.contains(QStringLiteral("detail")), !parts.at(2).isEmpty());
        if (!parts.at(2).isEmpty())
            QCOMPARE(o.value(QStringLiteral("detail")).toString(), parts.at(2));
        // The operator password reaches neither the stored file nor the log.
        f.preferences->waitForFlush();
        // Read from disk after the flush, so the check covers the saved bytes and not just the
        // values in memory.
        QFile file(f.dir.filePath(QStringLiteral("tertulia.ini")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("testpass"));
        for (const QString &l : env.logLines())
            QVERIFY2(!l.contains(QStringLiteral("testpass")), qPrintable(l));
    }
};

QTEST_GUILESS_MAIN(TestAuditWriters)
#include "test_audit_writers.moc"

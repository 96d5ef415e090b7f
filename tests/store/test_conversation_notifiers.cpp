// Unread counts, history requests and the history switch.

#include "core/Preferences.h"
#include "store/ConversationNotifiers.h"

#include "SlowPreferences.h"
#include "TestEnv.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

namespace {

// Tests write this key straight into the settings file, so it must be the one the notifier reads;
// otherwise they would only ever see the default.
const QString kKey = QStringLiteral("chat_history_enabled");

} // namespace

// Covers three notifiers that publish through the same changed signal. Tests count those signals
// as well as reading the state, since a publish without a real change is a failure too. Counts and
// requests live in memory, while the history switch is tested over a temporary settings file, with
// the load finished, still running or failing.
class TestConversationNotifiers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unreadCounts_data()
    {
        QTest::addColumn<QStringList>("increments");
        QTest::addColumn<QStringList>("clears");
        QTest::addColumn<QString>("lookup");
        QTest::addColumn<int>("expected");
        // Number of changed signals expected: one for each increment with a name, and one for each
        // clear that really removes a count.
        QTest::addColumn<int>("publishes");
        QTest::newRow("two case variants add to one") << QStringList{QStringLiteral("#Sala"), QStringLiteral("#sala")} << QStringList{}
                                                      << QStringLiteral("#SALA") << 2 << 2;
        // bea and Bea share one count of 2 while #bea keeps its own, so three increments give
        // three signals.
        QTest::newRow("a nick counts apart from a channel")
            << QStringList{QStringLiteral("bea"), QStringLiteral("#bea"), QStringLiteral("Bea")} << QStringList{}
            << QStringLiteral("bea") << 2 << 3;
        QTest::newRow("clear in another case removes the count")
            << QStringList{QStringLiteral("bea")} << QStringList{QStringLiteral("BEA")} << QStringLiteral("bea") << 0 << 2;
        QTest::newRow("clear without a count publishes nothing")
            << QStringList{} << QStringList{QStringLiteral("#sala")} << QStringLiteral("#sala") << 0 << 0;
        // One signal for the increment and one for the first clear; the second finds nothing to
        // remove, so the total is 2.
        QTest::newRow("second clear publishes nothing")
            << QStringList{QStringLiteral("#sala")} << QStringList{QStringLiteral("#sala"), QStringLiteral("#sala")}
            << QStringLiteral("#sala") << 0 << 2;
        QTest::newRow("empty name is ignored") << QStringList{QString()} << QStringList{} << QString() << 0 << 0;
    }
    void unreadCounts()
    {
        QFETCH(QStringList, increments);
        QFETCH(QStringList, clears);
        QFETCH(QString, lookup);
        QFETCH(int, expected);
        QFETCH(int, publishes);
        UnreadCountsNotifier counts;
        // Must be attached before the first increment, or early signals would be missed.
        QSignalSpy changed(&counts, &NotifierBase::changed);
        for (const QString &name : increments)
            counts.increment(name);
        for (const QString &name : clears)
            counts.clear(name);
        QCOMPARE(counts.countFor(lookup), expected);
        QCOMPARE(changed.count(), publishes);
        // Two rules hold after any sequence: keys are stored in lower case, and a cleared name is
        // removed from the map, not left with a zero.
        for (auto it = counts.state().cbegin(); it != counts.state().cend(); ++it) {
            QCOMPARE(it.key(), it.key().toLower());
            QVERIFY(it.value() > 0);
        }
    }

    void newCountsStartAtZero()
    {
        UnreadCountsNotifier first;
        first.increment(QStringLiteral("#sala"));
        // Created while the first still exists, so a count shared between instances would show up
        // here.
        UnreadCountsNotifier second;   // what the next start sees
        QVERIFY(second.state().isEmpty());
    }

    void historyRequests()
    {
        HistoryRequestsNotifier requests;
        QSignalSpy changed(&requests, &NotifierBase::changed);
        requests.add(QStringLiteral("#sala"));
        requests.add(QStringLiteral("bea"));
        // A repeated request changes nothing and publishes nothing, which is why three adds give
        // two signals. Removing an absent name is silent in the same way.
        requests.add(QStringLiteral("#sala"));
        QCOMPARE(requests.state(), (QSet<QString>{QStringLiteral("#sala"), QStringLiteral("bea")}));
        QCOMPARE(changed.count(), 2);
        requests.remove(QStringLiteral("luis"));
        QCOMPARE(changed.count(), 2);
        requests.remove(QStringLiteral("#sala"));
        QCOMPARE(requests.state(), QSet<QString>{QStringLiteral("bea")});
        QCOMPARE(changed.count(), 3);
    }

    void historySwitchLoad_data()
    {
        QTest::addColumn<QString>("stored");   // empty: absent
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("expected");
        QTest::newRow("absent reads as on") << QString() << true << true;
        QTest::newRow("stored off") << QStringLiteral("false") << true << false;
        QTest::newRow("stored on") << QStringLiteral("true") << true << true;
        QTest::newRow("wrong type falls back to on") << QStringLiteral("quizá") << true << true;
        // The file says off, but it cannot be read, so the result must be the default and not the
        // stored value.
        QTest::newRow("unreadable store reads as on") << QStringLiteral("false") << false << true;
    }
    void historySwitchLoad()
    {
        QFETCH(QString, stored);
        QFETCH(bool, readable);
        QFETCH(bool, expected);
        TestEnv env;
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
        // The settings object is a temporary: it is destroyed at the end of the statement, which
        // writes the file before Preferences opens it.
        if (!stored.isEmpty())
            QSettings(ini, QSettings::IniFormat).setValue(kKey, stored);
        // The unreadable case hands Preferences an opener whose task yields a null settings
        // pointer, so no damaged file is needed.
        std::unique_ptr<Preferences> prefs;
        if (readable)
            prefs = std::make_unique<Preferences>(ini);
        else
            prefs = std::make_unique<Preferences>(
                []() -> QCoro::Task<std::shared_ptr<QSettings>> { co_return std::shared_ptr<QSettings>(); });
        // Attached before the event loop runs, so that the end of the load is not missed.
        QSignalSpy loaded(prefs.get(), &Preferences::loaded);
        ChatHistoryEnabledNotifier enabled(*prefs);
        // The switch reads as on until the load ends, even in the row where the file says off.
        if (readable)
            QCOMPARE(enabled.state(), true);   // before the load
        // The signal is expected after a failed load too, so the same wait serves both cases.
        QTRY_COMPARE(loaded.count(), 1);
        // A short pause for the notifier to take in the result, as it may do so only after the
        // signal.
        QTest::qWait(10);
        QCOMPARE(enabled.state(), expected);
        if (!readable)
            QCOMPARE(env.countLog(QStringLiteral("Error cargando configuración de historial: ")), 1);
    }

    void setBeforeTheLoadWinsAndIsWritten()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
        QSettings(ini, QSettings::IniFormat).setValue(kKey, true);
        auto prefs = testsupport::slowPreferences(ini, 100);
        ChatHistoryEnabledNotifier enabled(*prefs);
        // Comes while the slow load is still running, and with the opposite of the stored value,
        // so a load that overwrote it would be noticed.
        enabled.set(false);
        QCOMPARE(enabled.state(), false);
        QTRY_VERIFY(prefs->isLoaded());
        // Leaves time after the load for a late overwrite to happen, so the next check means
        // something.
        QTest::qWait(20);
        QCOMPARE(enabled.state(), false);
        QCOMPARE(prefs->readBool(kKey), std::optional<bool>(false));
    }

    void setPublishesThenWrites()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
        Preferences prefs(ini);
        ChatHistoryEnabledNotifier enabled(prefs);
        QTRY_VERIFY(prefs.isLoaded());
        QSignalSpy changed(&enabled, &NotifierBase::changed);
        enabled.set(false);
        // Checked with no return to the event loop: the new state is published inside set(), while
        // the write may finish later and is waited for.
        QCOMPARE(changed.count(), 1);
        QTRY_COMPARE(prefs.readBool(kKey), std::optional<bool>(false));
        enabled.set(true);
        // Turning the switch back on stores an explicit true; removing the key would give an empty
        // optional and fail here.
        QTRY_COMPARE(prefs.readBool(kKey), std::optional<bool>(true));
    }
};

// Provides an application object without a display; the waits above need its event loop.
QTEST_GUILESS_MAIN(TestConversationNotifiers)

#include "test_conversation_notifiers.moc"

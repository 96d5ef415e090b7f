// Scheduled and recurring messages: the stored form, the interval labels,
// the timers in virtual time, and that an entry is sent once.

#include "core/Clock.h"
#include "core/Preferences.h"
#include "store/ScheduledMessages.h"

#include "SessionInChannel.h"
#include "SlowPreferences.h"
#include "TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Milliseconds, the unit of clock.nowMs() and clock.advance(). Recurrence intervals go to the
// service as std::chrono::seconds, so 3600 there is the same hour as kHour here.
constexpr qint64 kHour = 3'600'000;
constexpr qint64 kDay = 24 * kHour;

// A service over a preference file of the test folder; every send is counted.
struct Fixture {
    // A slowMs above 0 picks the delayed preferences, so a test can act while the load is still
    // pending. The preferences are built first because the service is handed a reference to them,
    // and the send callback keeps this, so a Fixture must stay where it was built.
    explicit Fixture(VirtualClock &clock, const QString &file, int slowMs = 0) : clock(clock)
    {
        prefs = slowMs > 0 ? testsupport::slowPreferences(file, slowMs) : std::make_unique<Preferences>(file);
        service = std::make_unique<ScheduledMessagesService>(*prefs, clock);
        service->onSend = [this](const QString &channel, const QString &text) { sends.append({channel, text}); };
    }
    // Runs the event loop for up to five real seconds; the virtual clock does not move here. A
    // timeout comes back as false, which callers turn into a failure with QVERIFY.
    bool waitLoaded() { return QTest::qWaitFor([&] { return service->isLoaded(); }, 5000); }
    // The time is an offset from the virtual clock's current time, so a negative inMs gives an
    // entry that is already past. The result is the new id, or an empty string if none came within
    // five seconds.
    QString schedule(const QString &channel, qint64 inMs, bool recurring = false,
                     std::optional<std::chrono::seconds> interval = std::nullopt, std::optional<int> max = std::nullopt)
    {
        QString id;
        // The coroutine captures nothing and takes everything as parameters. Parameters are kept
        // in the coroutine frame, while captures would live in the temporary lambda object, which
        // is gone once this statement ends, even if the coroutine is still suspended.
        [](Fixture &f, QString channel, qint64 in, bool recurring, std::optional<std::chrono::seconds> interval,
           std::optional<int> max, QString &out) -> QCoro::Task<> {
            out = co_await f.service->schedule(channel, QStringLiteral("hola"), localDateTime(f.clock.nowMs() + in), recurring,
                                               interval, max);
        }(*this, channel, inMs, recurring, interval, max, id);
        // The co_await may finish in a later turn of the event loop, for instance when the
        // preferences are still loading, so the id is polled rather than read straight away.
        if (!QTest::qWaitFor([&] { return !id.isEmpty(); }, 5000))
            return QString();
        return id;
    }
    VirtualClock &clock;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ScheduledMessagesService> service;
    QList<std::pair<QString, QString>> sends;
};

// Reads the list through a QSettings of its own, not through the service's memory, so callers wait
// for the flush first. An absent key or unreadable JSON also gives an empty array, so a size of 0
// alone does not prove that a list was written.
QJsonArray storedArray(const QString &file)
{
    QSettings settings(file, QSettings::IniFormat);
    return QJsonDocument::fromJson(settings.value(QStringLiteral("scheduled_messages")).toString().toUtf8()).array();
}

} // namespace

class TestScheduledMessages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void jsonKeepsItsKeyOrder();
    void fromJson_data();
    void fromJson();
    void intervalLabels_data();
    void intervalLabels();
    void schedules_data();
    void schedules();
    void forChannelMatchesCase();
    void cancelAllRemovesEveryConversation();
    void loadTable_data();
    void loadTable();
    void restartSendsOnceAfterIt();
    void writtenBeforeTheSend();
    void logoutAndNewLoginSendOnce();
    void scheduleDuringSlowLoadKeepsBoth();
    void thirtyDaysAhead();
    void wallClockChangeMovesIt();
    void sendCallbackRoutesByName();

private:
    // One environment serves all the test functions, so each test, and each row of a table, uses a
    // file name of its own and never loads entries left by another.
    TestEnv m_env;
};

void TestScheduledMessages::jsonKeepsItsKeyOrder()
{
    ScheduledMessage m;
    m.id = QStringLiteral("scheduled_1");
    m.channel = QStringLiteral("#sala");
    m.message = QStringLiteral("hola");
    // The last three digits, 123, are there to show that milliseconds survive both directions; a
    // form rounded to seconds would end in 000.
    m.scheduledTime = localDateTime(1'767'225'600'123);
    m.isRecurring = true;
    // 90 minutes are stored as 5400: the interval is written in seconds although scheduledTime is
    // in milliseconds.
    m.recurrenceInterval = 90min;
    m.currentRecurrences = 2;
    // Compared as bytes because the order of the keys is part of the stored form. A QJsonObject
    // sorts its keys, so comparing parsed objects would hide a change of order. The unset maximum
    // is written as null, not left out.
    QCOMPARE(m.toJsonText(),
             QByteArray("{\"id\":\"scheduled_1\",\"channel\":\"#sala\",\"message\":\"hola\",\"scheduledTime\":1767225600123,"
                        "\"isRecurring\":true,\"recurrenceInterval\":5400,\"maxRecurrences\":null,\"currentRecurrences\":2}"));
    // The way back goes through a QJsonObject, which loses the key order, so reading must depend
    // on key names alone. An equal entry also shows that the null maximum reads as unset.
    QCOMPARE(ScheduledMessage::fromJson(QJsonDocument::fromJson(m.toJsonText()).object()), std::optional<ScheduledMessage>(m));
}

void TestScheduledMessages::fromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("recurring");
    // Left without braces so that each row can append its optional keys before closing the object.
    const QByteArray head = "\"id\":\"s\",\"channel\":\"ana\",\"message\":\"m\",\"scheduledTime\":1000";
    QTest::newRow("only the required keys") << "{" + head + "}" << true << 0 << false;
    QTest::newRow("nulls read as defaults")
        << "{" + head + ",\"isRecurring\":null,\"recurrenceInterval\":null,\"maxRecurrences\":null,\"currentRecurrences\":null}"
        << true << 0 << false;
    QTest::newRow("all given") << "{" + head + ",\"isRecurring\":true,\"recurrenceInterval\":60,\"currentRecurrences\":3}" << true
                               << 3 << true;
    // Text holding a number is refused, not converted. For refused rows the last two columns are
    // fillers that the test does not compare.
    QTest::newRow("time as text") << QByteArray("{\"id\":\"s\",\"channel\":\"ana\",\"message\":\"m\",\"scheduledTime\":\"1\"}")
                                  << false << 0 << false;
    QTest::newRow("missing id") << QByteArray("{\"channel\":\"ana\",\"message\":\"m\",\"scheduledTime\":1}") << false << 0 << false;
    // A wrong type in an optional key refuses the whole entry, unlike null or a missing key, which
    // read as the default.
    QTest::newRow("flag of another type") << "{" + head + ",\"isRecurring\":\"sí\"}" << false << 0 << false;
    // A time that is not a whole number of milliseconds is refused rather than rounded.
    QTest::newRow("fractional time") << QByteArray("{\"id\":\"s\",\"channel\":\"a\",\"message\":\"m\",\"scheduledTime\":1.5}")
                                     << false << 0 << false;
}

void TestScheduledMessages::fromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(int, current);
    QFETCH(bool, recurring);
    QString error;
    const auto m = ScheduledMessage::fromJson(QJsonDocument::fromJson(json).object(), &error);
    QCOMPARE(m.has_value(), ok);
    // The error text must be empty exactly when an entry came back, so a refusal always has to
    // give a reason.
    QCOMPARE(error.isEmpty(), ok);
    if (ok) {
        QCOMPARE(m->currentRecurrences, current);
        QCOMPARE(m->isRecurring, recurring);
    }
}

void TestScheduledMessages::intervalLabels_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("label");
    // The plural starts above one, so zero takes the singular form, and anything under an hour is
    // given in minutes.
    QTest::newRow("zero has no plural") << qint64(0) << QStringLiteral("0 minuto");
    QTest::newRow("one minute") << qint64(60) << QStringLiteral("1 minuto");
    // 3599 / 60 is 59 with 59 seconds dropped; one second more moves the label to hours.
    QTest::newRow("59 minutes") << qint64(3599) << QStringLiteral("59 minutos");
    QTest::newRow("1 h") << qint64(3600) << QStringLiteral("1 hora");
    QTest::newRow("6 h") << qint64(6 * 3600) << QStringLiteral("6 horas");
    QTest::newRow("12 h") << qint64(12 * 3600) << QStringLiteral("12 horas");
    QTest::newRow("1 day") << qint64(86400) << QStringLiteral("1 día");
    // 7 * 86400 + 5000 is 609800 seconds, and 609800 / 86400 gives 7 whole days; the 5000 seconds
    // left over are not shown.
    QTest::newRow("7 days, remainder dropped") << qint64(7 * 86400 + 5000) << QStringLiteral("7 días");
}

void TestScheduledMessages::intervalLabels()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, label);
    QCOMPARE(formatRecurrenceInterval(std::chrono::seconds(seconds)), label);
}

void TestScheduledMessages::schedules_data()
{
    QTest::addColumn<qint64>("inMs");
    QTest::addColumn<bool>("recurring");
    QTest::addColumn<qint64>("intervalS");   // -1: none
    QTest::addColumn<int>("max");            // -1: no limit
    // The times must rise from one check to the next, because the test moves the clock forward by
    // the difference. The sends beside them are running totals, not the number made since the
    // previous check.
    QTest::addColumn<QList<qint64>>("checks");   // times since scheduling to look at
    QTest::addColumn<QList<int>>("sends");       // sends made by each of them
    // Entries expected at the end, checked both in the service and in the stored file.
    QTest::addColumn<int>("left");
    QTest::newRow("single ahead") << 2 * kHour << false << qint64(-1) << -1 << QList<qint64>{2 * kHour - 1000, 2 * kHour + 1}
                                  << QList<int>{0, 1} << 0;
    QTest::newRow("single earlier today is listed, never sent")
        << -kHour << false << qint64(-1) << -1 << QList<qint64>{10 * kDay} << QList<int>{0} << 1;
    // Counting from the stored time of one hour ago would make the first send due at once. The
    // expected 0 at one second before the hour shows that the interval runs from scheduling, and
    // the entry stays listed because it has no maximum.
    QTest::newRow("recurring in the past starts one interval after scheduling")
        << -kHour << true << qint64(3600) << -1 << QList<qint64>{kHour - 1000, kHour + 1, 2 * kHour + 2} << QList<int>{0, 1, 2} << 1;
    // The total is still 1 after five days, and nothing is left: with no interval there is no next
    // time, so the entry ends like a single one.
    QTest::newRow("recurring without interval: once, then removed")
        << kHour << true << qint64(-1) << -1 << QList<qint64>{kHour + 1, 5 * kDay} << QList<int>{1, 1} << 0;
    // The maximum counts repeats after the first send: sends at 1, 2, 3 and 4 hours make four, and
    // the remaining hours up to 10 add none.
    QTest::newRow("maximum 3: four sends") << kHour << true << qint64(3600) << 3 << QList<qint64>{10 * kHour}
                                           << QList<int>{4} << 0;
    QTest::newRow("maximum 0: one send") << kHour << true << qint64(3600) << 0 << QList<qint64>{10 * kHour} << QList<int>{1} << 0;
}

void TestScheduledMessages::schedules()
{
    QFETCH(qint64, inMs);
    QFETCH(bool, recurring);
    QFETCH(qint64, intervalS);
    QFETCH(int, max);
    QFETCH(QList<qint64>, checks);
    QFETCH(QList<int>, sends);
    QFETCH(int, left);
    const QString file = m_env.path(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + QStringLiteral(".ini"));
    VirtualClock clock;
    Fixture f(clock, file);
    QVERIFY(f.waitLoaded());
    const qint64 start = clock.nowMs();
    QVERIFY(!f.schedule(QStringLiteral("#sala"), inMs, recurring,
                        intervalS < 0 ? std::nullopt : std::optional<std::chrono::seconds>(intervalS), max < 0 ? std::nullopt : std::optional<int>(max))
                 .isEmpty());
    for (qsizetype i = 0; i < checks.size(); ++i) {
        // Moves by what is missing to the next check. In the row with checks at 3,599,000 and
        // 3,600,001 ms, the second step is 1001 ms.
        clock.advance(start + checks[i] - clock.nowMs());
        QTRY_COMPARE(f.sends.size(), sends[i]);
    }
    QCOMPARE(f.service->entries().size(), left);
    // The file is read only after the pending write is finished; otherwise it could still show the
    // list from before the last send.
    QVERIFY(f.prefs->waitForFlush());
    QCOMPARE(storedArray(file).size(), left);
}

void TestScheduledMessages::forChannelMatchesCase()
{
    VirtualClock clock;
    Fixture f(clock, m_env.path(QStringLiteral("case.ini")));
    QVERIFY(f.waitLoaded());
    f.schedule(QStringLiteral("#Sala"), kHour);
    f.schedule(QStringLiteral("bea"), kHour);
    // Channel names are matched exactly, so another spelling finds nothing here, unlike a lookup
    // that folds case.
    QCOMPARE(f.service->forChannel(QStringLiteral("#sala")).size(), 0);
    QCOMPARE(f.service->forChannel(QStringLiteral("#Sala")).size(), 1);
}

void TestScheduledMessages::cancelAllRemovesEveryConversation()
{
    VirtualClock clock;
    Fixture f(clock, m_env.path(QStringLiteral("all.ini")));
    QVERIFY(f.waitLoaded());
    const QString first = f.schedule(QStringLiteral("#sala"), kHour);
    f.schedule(QStringLiteral("bea"), kHour);
    bool cancelled = false;
    [](Fixture &f, QString id, bool &out) -> QCoro::Task<> { out = co_await f.service->cancel(id); }(f, first, cancelled);
    QTRY_VERIFY(cancelled);
    // Starts as true so that the wait below can end only once the second cancel has really
    // answered false: an id already removed is reported as not cancelled.
    bool again = true;
    [](Fixture &f, QString id, bool &out) -> QCoro::Task<> { out = co_await f.service->cancel(id); }(f, first, again);
    QTRY_VERIFY(!again);
    bool done = false;
    [](Fixture &f, bool &out) -> QCoro::Task<> {
        co_await f.service->cancelAll();
        out = true;
    }(f, done);
    QTRY_VERIFY(done);
    QVERIFY(f.service->entries().isEmpty());
    // Both entries were due after one hour, so a timer that outlived its entry would have sent by
    // now.
    clock.advance(2 * kHour);
    QVERIFY(f.sends.isEmpty());
    QVERIFY(f.prefs->waitForFlush());
    QCOMPARE(storedArray(m_env.path(QStringLiteral("all.ini"))).size(), 0);
}

void TestScheduledMessages::loadTable_data()
{
    QTest::addColumn<QString>("stored");   // "<absent>" for no key
    QTest::addColumn<int>("entries");
    const QString good = QStringLiteral("{\"id\":\"a\",\"channel\":\"#s\",\"message\":\"m\",\"scheduledTime\":1}");
    QTest::newRow("absent") << QStringLiteral("<absent>") << 0;
    // The second element is the first with its id changed to b, which gives two valid entries with
    // different ids.
    QTest::newRow("stored") << u'[' + good + u',' + QString(good).replace(QStringLiteral("\"a\""), QStringLiteral("\"b\"")) + u']' << 2;
    QTest::newRow("not JSON") << QStringLiteral("[{") << 0;
    QTest::newRow("not a list") << QStringLiteral("{}") << 0;
    // Reading stops at the faulty element without losing what came before it, so one entry is
    // kept.
    QTest::newRow("a faulty element keeps those before it") << u'[' + good + QStringLiteral(",{\"id\":1}]") << 1;
}

void TestScheduledMessages::loadTable()
{
    QFETCH(QString, stored);
    QFETCH(int, entries);
    const QString file = m_env.path(QStringLiteral("load_%1.ini").arg(QTest::currentDataTag()).replace(u' ', u'_'));
    if (stored != u"<absent>") {
        // The block ends before the service opens the file, and the QSettings destructor writes
        // its pending change, so the load finds the value.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("scheduled_messages"), stored);
    }
    VirtualClock clock;
    Fixture f(clock, file);
    // Loading has to finish for unreadable text too; the service then simply starts with no
    // entries from it.
    QVERIFY(f.waitLoaded());
    QCOMPARE(f.service->entries().size(), entries);
    // A past single entry stays listed without a timer.
    for (const ScheduledMessage &m : f.service->entries())
        QVERIFY(!f.service->hasTimer(m.id));
}

void TestScheduledMessages::restartSendsOnceAfterIt()
{
    const QString file = m_env.path(QStringLiteral("restart.ini"));
    VirtualClock clock;
    {
        Fixture first(clock, file);
        QVERIFY(first.waitLoaded());
        first.schedule(QStringLiteral("#sala"), 3 * kHour);
        // Due an hour ago and repeating every two hours, so after a restart its next send counts
        // from start-up rather than from this time.
        first.schedule(QStringLiteral("#sala"), -kHour, true, 2h);
        first.prefs->waitForFlush();
    }
    // The application was closed for an hour.
    clock.setWallTime(clock.nowMs() + kHour);
    Fixture second(clock, file);
    QVERIFY(second.waitLoaded());
    QCOMPARE(second.service->entries().size(), 2);
    // One second before both are due. The single entry was set three hours ahead and one hour has
    // passed, so two hours remain, the same as one interval of the recurring entry.
    clock.advance(2 * kHour - 1000);
    QTRY_COMPARE(second.sends.size(), 0);
    clock.advance(2000);   // the single entry is due, and the recurring one two hours after start-up
    QTRY_COMPARE(second.sends.size(), 2);
    // The clock is now 12 hours and one second after start-up. The recurring entry adds sends at
    // 4, 6, 8, 10 and 12 hours, so 2 + 5 = 7.
    clock.advance(10 * kHour);
    QTRY_COMPARE(second.sends.size(), 7);
}

void TestScheduledMessages::writtenBeforeTheSend()
{
    const QString file = m_env.path(QStringLiteral("kill.ini"));
    VirtualClock clock;
    Fixture f(clock, file);
    QVERIFY(f.waitLoaded());
    f.schedule(QStringLiteral("#sala"), kHour);
    QVERIFY(f.prefs->waitForFlush());
    // Shows that the entry did reach the file, so the 0 read during the send means removed, not
    // never written.
    QCOMPARE(storedArray(file).size(), 1);
    int storedAtSend = -1;
    // Replaces the counting callback and looks at the file from inside the send. The start value
    // -1 keeps a send that never happened apart from a list found empty.
    f.service->onSend = [&](const QString &, const QString &) { storedAtSend = int(storedArray(file).size()); };
    clock.advance(kHour + 1);
    // Had the process been killed inside the send, the next start finds nothing to resend.
    QTRY_COMPARE(storedAtSend, 0);
    Fixture after(clock, file);
    QVERIFY(after.waitLoaded());
    QVERIFY(after.service->entries().isEmpty());
}

void TestScheduledMessages::logoutAndNewLoginSendOnce()
{
    const QString file = m_env.path(QStringLiteral("logout.ini"));
    VirtualClock clock;
    Fixture first(clock, file);
    QVERIFY(first.waitLoaded());
    first.schedule(QStringLiteral("#sala"), kHour);
    // The chat screen closes (its service stops) and a new login opens another.
    first.service->stop();
    QVERIFY(first.prefs->waitForFlush());
    Fixture second(clock, file);
    QVERIFY(second.waitLoaded());
    clock.advance(2 * kHour);
    // The first fixture stays alive through the advance, so its stopped service would raise this
    // sum if it still sent. The next check then shows that the one send came from the new service.
    QTRY_COMPARE(first.sends.size() + second.sends.size(), 1);
    QTRY_COMPARE(second.sends.size(), 1);
}

void TestScheduledMessages::scheduleDuringSlowLoadKeepsBoth()
{
    const QString file = m_env.path(QStringLiteral("slow.ini"));
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("scheduled_messages"),
                          QStringLiteral("[{\"id\":\"old\",\"channel\":\"#s\",\"message\":\"m\",\"scheduledTime\":%1}]")
                              .arg(VirtualClock().nowMs() + kHour));
    }
    VirtualClock clock;
    Fixture f(clock, file, 200);
    // Confirms that the load is still pending, without which the test would not cover scheduling
    // during a load.
    QVERIFY(!f.service->isLoaded());
    const QString id = f.schedule(QStringLiteral("#s"), 2 * kHour);
    QVERIFY(!id.isEmpty());
    QCOMPARE(f.service->entries().size(), 2);
    QVERIFY(f.prefs->waitForFlush());
    // Two stored entries mean that saving the new one did not overwrite the list that was still
    // being read.
    QCOMPARE(storedArray(file).size(), 2);
    clock.advance(3 * kHour);
    QTRY_COMPARE(f.sends.size(), 2);
}

void TestScheduledMessages::thirtyDaysAhead()
{
    VirtualClock clock;
    Fixture f(clock, m_env.path(QStringLiteral("thirty.ini")));
    QVERIFY(f.waitLoaded());
    // 30 days are 2,592,000,000 ms, more than the 2,147,483,647 a signed 32-bit timer interval can
    // hold, so the wait has to be split.
    f.schedule(QStringLiteral("#sala"), 30 * kDay);
    // Past the 24.8-day limit of one timer, and a day short of the time.
    clock.advance(29 * kDay);
    QTRY_COMPARE(f.sends.size(), 0);
    clock.advance(kDay + 1);
    QTRY_COMPARE(f.sends.size(), 1);
}

void TestScheduledMessages::wallClockChangeMovesIt()
{
    VirtualClock clock;
    Fixture f(clock, m_env.path(QStringLiteral("wall.ini")));
    QVERIFY(f.waitLoaded());
    f.schedule(QStringLiteral("#sala"), 30 * kDay);
    const qint64 due = clock.nowMs() + 30 * kDay;
    clock.setWallTime(clock.nowMs() + 10 * kDay);
    // The jump of 10 days plus this advance leaves the clock two hours short of the due time, so
    // nothing may be sent yet.
    clock.advance(20 * kDay - 2 * kHour);
    QTRY_COMPARE(f.sends.size(), 0);
    clock.advance(due + kHour - clock.nowMs());   // within one step of the time
    QTRY_COMPARE(f.sends.size(), 1);
    // Set back: not sent early.
    f.schedule(QStringLiteral("#sala"), 2 * kHour);
    // The entry was two hours ahead; setting the clock back five makes it seven. After four hours
    // three remain and the total stays 1, and after four more the time is an hour past.
    clock.setWallTime(clock.nowMs() - 5 * kHour);
    clock.advance(4 * kHour);
    QTRY_COMPARE(f.sends.size(), 1);
    clock.advance(4 * kHour);
    QTRY_COMPARE(f.sends.size(), 2);
}

void TestScheduledMessages::sendCallbackRoutesByName()
{
    SocketlessSession s;
    startInChannel(s, QStringLiteral("ana"), QStringLiteral("#sala"));
    sendScheduledMessage(*s.service, QStringLiteral("#sala"), QStringLiteral("al canal"));
    sendScheduledMessage(*s.service, QStringLiteral("Bea"), QStringLiteral("a bea"));
    s.clock.advance(5000);
    // The whole list is compared, so the order counts and an extra PRIVMSG would fail. The nick
    // goes out as Bea, in the case it was given.
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG")),
             (QStringList{QStringLiteral("PRIVMSG #sala :al canal"), QStringLiteral("PRIVMSG Bea :a bea")}));
}

QTEST_GUILESS_MAIN(TestScheduledMessages)
#include "test_scheduled_messages.moc"

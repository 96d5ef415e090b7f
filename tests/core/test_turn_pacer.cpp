// Work asked for on every change runs once a turn of the event loop; while a
// burst of lines is still waiting, about 30 times a second. Once the burst is
// over the last change shows at the end of that turn, and a lone change in a
// quiet moment is never held back.

#include "core/Clock.h"
#include "core/TurnPacer.h"

#include <QCoreApplication>
#include <QTest>

namespace {

// One turn of the event loop: `afterMs` of time passes first, then `requests`
// changes are asked for while lines are (or are not) still waiting.
struct Turn {
    qint64 afterMs = 0;
    int requests = 1;
    bool linesWaiting = false;
};

QList<Turn> turns(int count, qint64 everyMs, bool linesWaiting, int requests = 1)
{
    return QList<Turn>(count, Turn{everyMs, requests, linesWaiting});
}

} // namespace

Q_DECLARE_METATYPE(Turn)

class TestTurnPacer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pacesBurstsAndShowsTheLastChange_data()
    {
        QTest::addColumn<QList<Turn>>("script");
        QTest::addColumn<int>("runs");        // runs once every turn has ended
        QTest::addColumn<qint64>("longestWait"); // from a change to the run that took it in
        const qint64 gap = TurnPacer::kBurstGapMs;

        QTest::newRow("a lone change") << QList<Turn>{{0, 1, false}} << 1 << qint64(0);
        QTest::newRow("many changes in one turn") << QList<Turn>{{0, 200, false}} << 1 << qint64(0);
        QTest::newRow("one in a burst, the first") << QList<Turn>{{0, 1, true}} << 1 << qint64(0);
        // Quiet turns are never paced, however close together.
        QTest::newRow("quiet turns 5 ms apart") << turns(20, 5, false) << 20 << qint64(0);
        // 300 ms of turns 5 ms apart with lines waiting: one run per gap, and
        // the turn the lines stop in shows the last change at once.
        QTest::newRow("a burst, then quiet")
            << turns(60, 5, true, 3) + QList<Turn>{{5, 1, false}} << int(300 / gap + 2) << gap;
        // Turns longer than the gap: every turn still runs.
        QTest::newRow("slow turns of a burst") << turns(10, gap + 1, true) << 10 << qint64(0);
        // A change soon after a burst's last run, with nothing more waiting.
        QTest::newRow("a lone change right after a burst")
            << QList<Turn>{{0, 1, true}, {1, 1, false}} << 2 << qint64(0);
    }
    void pacesBurstsAndShowsTheLastChange()
    {
        QFETCH(QList<Turn>, script);
        QFETCH(int, runs);
        QFETCH(qint64, longestWait);
        VirtualClock clock;
        bool waiting = false;
        int version = 0;       // bumped by each change
        int seen = 0;          // the version the last run saw
        qint64 oldestUnseen = -1;
        qint64 longest = 0;
        TurnPacer pacer(clock, [&] { return waiting; }, [&] {
            seen = version;
            if (oldestUnseen >= 0)
                longest = std::max(longest, clock.monotonicMs() - oldestUnseen);
            oldestUnseen = -1;
        });
        for (const Turn &turn : script) {
            clock.advance(turn.afterMs);
            waiting = turn.linesWaiting;
            for (int i = 0; i < turn.requests; ++i) {
                ++version;
                if (oldestUnseen < 0)
                    oldestUnseen = clock.monotonicMs();
                pacer.request();
            }
            QCoreApplication::processEvents();   // the turn ends
        }
        QCOMPARE(pacer.runs(), runs);
        QCOMPARE(seen, version);
        QVERIFY(!pacer.isPending());
        QVERIFY2(longest <= longestWait, qPrintable(QStringLiteral("a change waited %1 ms").arg(longest)));
        // Nothing more is owed: time passing runs nothing.
        clock.advance(1000);
        QCoreApplication::processEvents();
        QCOMPARE(pacer.runs(), runs);
    }

    // While lines wait, a run made by other means (a snapshot asked now) starts
    // the gap, and a burst's owed run comes once the gap is over.
    void aRunByOtherMeansStartsTheGap()
    {
        VirtualClock clock;
        int runs = 0;
        TurnPacer pacer(clock, [] { return true; }, [&] { ++runs; });
        pacer.ran();
        pacer.request();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
        QVERIFY(pacer.isPending());
        clock.advance(TurnPacer::kBurstGapMs - 1);
        QCOMPARE(runs, 0);
        clock.advance(1);
        QCOMPARE(runs, 1);
        // The owed run was taken by other means before it came due: nothing runs twice.
        pacer.request();
        QCoreApplication::processEvents();
        pacer.ran();
        clock.advance(TurnPacer::kBurstGapMs);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }
};

QTEST_GUILESS_MAIN(TestTurnPacer)
#include "test_turn_pacer.moc"

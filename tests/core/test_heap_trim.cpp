// The heap is trimmed once per burst of work, after it has been quiet for a
// while: never in the middle of a flood, never again while nothing happens.

#include "core/Clock.h"
#include "core/HeapTrim.h"

#include <QTest>

class TestHeapTrim : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void trimsOncePerBurstAfterItEnds_data()
    {
        // Busy calls at these times (ms), then the times at which the count is read.
        QTest::addColumn<QList<qint64>>("busyAt");
        QTest::addColumn<QList<qint64>>("readAt");
        QTest::addColumn<QList<int>>("trims");
        const qint64 q = HeapTrimmer::kQuietMs;
        const int n = HeapTrimmer::kBurstLines;
        // `n` lines in one millisecond each, from `from`.
        const auto burst = [](qint64 from, int lines, qint64 step = 1) {
            QList<qint64> out;
            for (int i = 0; i < lines; ++i)
                out << from + i * step;
            return out;
        };
        QTest::newRow("nothing happens") << QList<qint64>{} << QList<qint64>{60'000} << QList<int>{0};
        QTest::newRow("a burst") << burst(0, n) << QList<qint64>{n - 1 + q - 1, n - 1 + q, 60'000}
                                 << QList<int>{0, 1, 1};
        // Lines closer than the quiet period for a long while: the trim waits for the last one.
        const qint64 step = q / 2;
        const qint64 last = (n - 1) * step;
        QTest::newRow("a long burst") << burst(0, n, step) << QList<qint64>{last + q - 1, last + q, last + 90'000}
                                      << QList<int>{0, 1, 1};
        // A few lines are no burst; they count toward the next one.
        QTest::newRow("a few lines") << burst(0, n / 2) << QList<qint64>{60'000} << QList<int>{0};
        QTest::newRow("a few, then the rest later") << burst(0, n / 2) + burst(30'000, n - n / 2)
                                                    << QList<qint64>{29'000, 30'000 + n + q} << QList<int>{0, 1};
        QTest::newRow("two bursts apart") << burst(0, n) + burst(20'000, n)
                                          << QList<qint64>{n + q, 20'000 + n - 1 + q - 1, 20'000 + n - 1 + q}
                                          << QList<int>{1, 1, 2};
    }
    // Heavier work counts for more lines: a few such calls are a burst.
    void weightedWorkMakesABurst()
    {
        VirtualClock clock;
        HeapTrimmer trimmer(clock);
        int calls = 0;
        trimmer.setTrim([&calls] { ++calls; });
        for (int i = 0; i < 4; ++i)
            trimmer.busy(HeapTrimmer::kBurstLines / 4);
        clock.advance(HeapTrimmer::kQuietMs);
        QCOMPARE(calls, 1);
        trimmer.busy(HeapTrimmer::kBurstLines / 4);
        clock.advance(60'000);
        QCOMPARE(calls, 1);
    }

    void trimsOncePerBurstAfterItEnds()
    {
        QFETCH(QList<qint64>, busyAt);
        QFETCH(QList<qint64>, readAt);
        QFETCH(QList<int>, trims);
        VirtualClock clock;
        HeapTrimmer trimmer(clock);
        int calls = 0;
        trimmer.setTrim([&calls] { ++calls; });
        qint64 now = 0;
        auto moveTo = [&](qint64 t) {
            clock.advance(t - now);
            now = t;
        };
        qsizetype next = 0;
        for (qsizetype i = 0; i < readAt.size(); ++i) {
            while (next < busyAt.size() && busyAt.at(next) <= readAt.at(i)) {
                moveTo(busyAt.at(next++));
                trimmer.busy();
            }
            moveTo(readAt.at(i));
            QCOMPARE(calls, trims.at(i));
            QCOMPARE(trimmer.trims(), calls);
        }
        // Quiet for good: no timer left running.
        QCOMPARE(clock.activeTimerCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHeapTrim)
#include "test_heap_trim.moc"

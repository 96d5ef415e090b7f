/*
 * Drives a SharedTicker with a VirtualClock, so time moves just when a test advances it and tick
 * counts are exact. Listeners share one timer that lives as long as the list has members, and the
 * tests change that list from outside, from inside a tick and by deleting a listener's context.
 */
#include "core/Clock.h"
#include "core/SharedTicker.h"

#include <QTest>

class TestSharedTicker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void timerRunsExactlyWhileSomeoneListens()
    {
        VirtualClock clock;
        SharedTicker ticker(clock, 66);
        QVERIFY(!ticker.isRunning());
        int ticks = 0;
        const auto a = ticker.addListener([&] { ++ticks; });
        QVERIFY(ticker.isRunning());
        clock.advance(66 * 3);
        QCOMPARE(ticks, 3);
        ticker.removeListener(a);
        ticker.removeListener(a); // a non-member: nothing
        QVERIFY(!ticker.isRunning());
        QCOMPARE(clock.activeTimerCount(), 0);
        clock.advance(1000);
        QCOMPARE(ticks, 3);
        ticker.addListener([&] { ++ticks; });
        clock.advance(66);
        QCOMPARE(ticks, 4);
    }

    void tickSkipsRemovedAndDefersAdded()
    {
        VirtualClock clock;
        SharedTicker ticker(clock, 100);
        QStringList calls;
        // The first listener needs this token before it exists, so it captures the variable by
        // reference and reads it during the tick.
        SharedTicker::Token b = 0;
        ticker.addListener([&] {
            calls << "a";
            ticker.removeListener(b);
            ticker.addListener([&] { calls << "c"; });
        });
        b = ticker.addListener([&] { calls << "b"; });
        ticker.tick();
        // "b" was removed before its turn came, and "c", added in mid-tick, waits for the next
        // one.
        QCOMPARE(calls, (QStringList{"a"}));
    }

    void lastListenerRemovingItselfInsideItsTickStopsTheTimer()
    {
        VirtualClock clock;
        SharedTicker ticker(clock, 100);
        SharedTicker::Token self = 0;
        int ticks = 0;
        self = ticker.addListener([&] { ++ticks; ticker.removeListener(self); });
        clock.advance(500);
        // 500 ms would hold five ticks, but the listener leaves during the first.
        QCOMPARE(ticks, 1);
        QVERIFY(!ticker.isRunning());
    }

    void contextGoneRemovesItsListener()
    {
        VirtualClock clock;
        SharedTicker ticker(clock, 100);
        int ticks = 0;
        auto *view = new QObject;
        ticker.addListener([&] { ++ticks; }, view);
        clock.advance(100);
        delete view;
        QVERIFY(!ticker.isRunning());
        clock.advance(300);
        QCOMPARE(ticks, 1);
    }
};

QTEST_GUILESS_MAIN(TestSharedTicker)
#include "test_shared_ticker.moc"

/*
 * Drives timers, one-shot calls and a coroutine sleep through a VirtualClock, so that ordering and
 * deadlines are checked without waiting in real time. Each test schedules work on a clock of its
 * own, moves it with advance() and then looks at what ran. Nothing is expected to happen between
 * two advances.
 */
#include "core/Clock.h"

#include <QTest>

#include <QCoro/QCoroTask>

class TestClock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void virtualTimersFireInDeadlineOrder()
    {
        VirtualClock clock;
        QStringList fired;
        auto a = clock.createTimer();
        auto b = clock.createTimer();
        a->setSingleShot(true);
        connect(a.get(), &ClockTimer::timeout, this, [&] { fired << QStringLiteral("a@%1").arg(clock.monotonicMs()); });
        connect(b.get(), &ClockTimer::timeout, this, [&] { fired << QStringLiteral("b@%1").arg(clock.monotonicMs()); });
        // b starts first but is due later, so start order cannot yield the expected list. b
        // repeats at 400 and 800; its next deadline, 1200, lies past the advance, so it stays
        // active.
        b->start(400);
        a->start(300);
        clock.advance(1000);
        QCOMPARE(fired, (QStringList{"a@300", "b@400", "b@800"}));
        QVERIFY(!a->isActive());
        QVERIFY(b->isActive());
    }

    void timerStartedInsideATimeoutFiresInTheSameAdvance()
    {
        VirtualClock clock;
        int count = 0;
        clock.singleShot(100, this, [&] {
            ++count;
            clock.singleShot(100, this, [&] { ++count; });
        });
        // The outer call runs at 100 and sets the inner one for 200, counted from its own
        // deadline. Counted from 150, it would miss the second advance.
        clock.advance(150);
        QCOMPARE(count, 1);
        clock.advance(50);
        QCOMPARE(count, 2);
    }

    void coroutineSleepResumesOnVirtualTime()
    {
        VirtualClock clock;
        // Arguments, not captures: the coroutine keeps its own copies while suspended.
        auto done = std::make_shared<bool>(false);
        auto task = [](VirtualClock &c, std::shared_ptr<bool> finished) -> QCoro::Task<> {
            co_await c.sleep(5000);
            *finished = true;
        }(clock, done);
        clock.advance(4999);
        QVERIFY(!*done);
        clock.advance(1);
        QVERIFY(*done);
    }

    void singleShotSkipsDeadContext()
    {
        VirtualClock clock;
        bool called = false;
        auto *ctx = new QObject;
        clock.singleShot(10, ctx, [&] { called = true; });
        delete ctx;
        clock.advance(20);
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "test_clock.moc"

// The small animated views of the sidebar and the chat area, and the
// avatar-version cycle, all on the virtual clock.

#include "../ChatScreenRig.h"

#include "screens/chat/sidebar/SidebarViews.h"
#include "settings/SmallPreferences.h"
#include "users/AvatarService.h"

#include <QTest>

namespace {
constexpr qint64 dayStart = 1'767'225'600'000LL;   // 2026-01-01 00:00 UTC
// at(10, 52, 30) is 39150 seconds, or 39,150,000 ms, after dayStart. The LL suffix makes the
// multiplication 64 bits wide.
qint64 at(int h, int m, int s) { return dayStart + ((h * 60 + m) * 60 + s) * 1000LL; }
} // namespace

// Time moves here only when a test calls advance(), so the tests can demand exact texts, phases,
// timer counts and seconds without waiting for any of them.
class SidebarViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void countdown_data();
    void countdown();
    void overlayTicksEverySecondAndIgnoresThePointer();
    void onlyIdleShowsTheCountdown_data();
    void onlyIdleShowsTheCountdown();
    void badgeText_data();
    void badgeText();
    void badgePhase();
    void avatarVersionsIdleWakeUps();
    void avatarVersionsPass();
    void reduceMotionReadFromTheWindow();
};

void SidebarViewsTest::countdown_data()
{
    QTest::addColumn<qint64>("now");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("seconds");
    // The target is minute 53 of each hour. Minutes are rounded up and the second text is what is
    // left over within the minute: 30 seconds give "1" and "00:30". On the target itself a whole
    // new hour begins, hence "60".
    QTest::newRow("10:52:30") << at(10, 52, 30) << "1" << "00:30";
    QTest::newRow("10:53:00") << at(10, 53, 0) << "60" << "00:00";
    QTest::newRow("10:50:00") << at(10, 50, 0) << "3" << "00:00";
    // One millisecond before the target still counts as a full second and a full minute.
    QTest::newRow("10:52:59.999") << at(10, 52, 59) + 999 << "1" << "00:01";
}

void SidebarViewsTest::countdown()
{
    QFETCH(qint64, now);
    QFETCH(QString, minutes);
    QFETCH(QString, seconds);
    const HourlyCountdownTexts t = hourlyCountdownTexts(now);
    QCOMPARE(t.minutes, minutes);
    QCOMPARE(t.caption, QStringLiteral("MINUTOS RESTANTES"));
    QCOMPARE(t.seconds, seconds);
}

void SidebarViewsTest::overlayTicksEverySecondAndIgnoresThePointer()
{
    VirtualClock clock(at(10, 52, 30));
    // The overlay must add exactly one timer and give it back when the block destroys it; a timer
    // left behind would go on waking the clock.
    const int before = clock.activeTimerCount();
    {
        HourlyCountdownOverlay overlay(clock, true);
        QVERIFY(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(clock.activeTimerCount(), before + 1);
        // Thirty seconds on from 10:52:30 is 10:53:00, where the count starts over at 60.
        clock.advance(30000);
        QCOMPARE(overlay.texts().minutes, QStringLiteral("60"));
        QCOMPARE(overlay.texts().seconds, QStringLiteral("00:00"));
    }
    QCOMPARE(clock.activeTimerCount(), before);
}

void SidebarViewsTest::onlyIdleShowsTheCountdown_data()
{
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<bool>("shown");
    // Case does not matter, but the whole name does, with its "#": neither a private with somebody
    // called idle nor a longer channel name counts.
    QTest::newRow("#idle") << "#idle" << true;
    QTest::newRow("#IDLE") << "#IDLE" << true;
    QTest::newRow("idle (a private)") << "idle" << false;
    QTest::newRow("#idlers") << "#idlers" << false;
}

void SidebarViewsTest::onlyIdleShowsTheCountdown()
{
    QFETCH(QString, conversation);
    QFETCH(bool, shown);
    QCOMPARE(showsHourlyCountdown(conversation), shown);
}

void SidebarViewsTest::badgeText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("7") << 7 << "7";
    QTest::newRow("99") << 99 << "99";
    // 99 is the last number written out.
    QTest::newRow("100") << 100 << "99+";
}

void SidebarViewsTest::badgeText()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    VirtualClock clock;
    SharedTicker ticker(clock, 66);
    PulsingUnreadBadge badge(count, Qt::blue, ticker, [] { return false; });
    QCOMPARE(badge.text(), text);
}

void SidebarViewsTest::badgePhase()
{
    VirtualClock clock;
    // The ticker steps every 66 ms, so the phase moves in whole steps. A pulse lasts 2000 ms and
    // peaks at 1000; 31 steps make 2046 ms, which is 46 ms into the second pulse and close to its
    // dimmest point again.
    SharedTicker ticker(clock, 66);
    PulsingUnreadBadge badge(5, Qt::blue, ticker, [] { return false; });
    QCOMPARE(badge.strength(), 0.5);   // phase 0: the dimmest point
    clock.advance(66 * 15);            // 990 ms: near the top of the triangle
    QCOMPARE(badge.phaseMs(), 990);
    QVERIFY(badge.strength() > 0.99);
    clock.advance(66 * 16);            // 2046 ms: wrapped past one pulse
    QCOMPARE(badge.phaseMs(), 2046 % 2000);
    QVERIFY(badge.strength() < 0.51);
    // Strength runs from 0.5 to 1, so its midpoint is 0.75. The small tolerance allows for
    // rounding in the curve.
    QVERIFY(qAbs(unreadPulseStrength(500, false) - 0.75) < 1e-3);   // halfway up: the curve's midpoint
}

void SidebarViewsTest::avatarVersionsIdleWakeUps()
{
    VirtualClock clock;
    AvatarVersions versions(clock);
    int changes = 0;
    connect(&versions, &NotifierBase::changed, this, [&] { ++changes; });
    // Counted after the object is built, so its own waiting timer is included. The number must
    // hold after each period: one less would mean that the cycle had stopped, one more that timers
    // pile up.
    const int timers = clock.activeTimerCount();
    for (int i = 0; i < 4; ++i) {
        clock.advance(90000);
        QCOMPARE(clock.activeTimerCount(), timers);   // armed again every 90 s
    }
    QCOMPARE(changes, 0);
    QVERIFY(versions.state().isEmpty());
}

void SidebarViewsTest::avatarVersionsPass()
{
    VirtualClock clock;
    const qint64 start = clock.nowMs();
    AvatarVersions versions(clock);
    // The three nicks are touched before the handler is connected, and last starts from the state
    // that results, so these first versions are not taken for steps of the cycle.
    for (const char *n : {"Ana", "Bea", "Carla"})
        versions.touch(QString::fromLatin1(n));
    QList<QPair<qint64, QString>> stamps;
    QHash<QString, qint64> last = versions.state();
    // The signal does not say who changed, so the handler compares the new state with the previous
    // copy and notes the nick and the whole seconds passed since the start.
    connect(&versions, &NotifierBase::changed, this, [&] {
        for (auto it = versions.state().cbegin(); it != versions.state().cend(); ++it)
            if (last.value(it.key()) != it.value())
                stamps << qMakePair((clock.nowMs() - start) / 1000, it.key());
        last = versions.state();
    });
    // Advances second by second to a little past 450, the moment of the fourth stamp.
    for (int s = 0; s < 460; ++s)
        clock.advance(1000);
    QCOMPARE(stamps.size(), 4);
    // The first wait is 90 seconds and the nicks follow 20 apart: 90, 110, 130. The pass closes
    // after another 20, at 150, and the 300 second pause leads to 450.
    QCOMPARE(stamps.at(0).first, 90);
    QCOMPARE(stamps.at(1).first, 110);
    QCOMPARE(stamps.at(2).first, 130);
    // The pass ends at 150 s; the first nick again 300 s later.
    QCOMPARE(stamps.at(3).first, 450);
    // Which nick comes first is left open; what counts is that the next pass begins with the same
    // one. The names come back in lower case, whatever was touched.
    QCOMPARE(stamps.at(3).second, stamps.at(0).second);
    QCOMPARE((QSet<QString>{stamps.at(0).second, stamps.at(1).second, stamps.at(2).second}),
             (QSet<QString>{"ana", "bea", "carla"}));
}

void SidebarViewsTest::reduceMotionReadFromTheWindow()
{
    // A widget that belongs to no chat screen, or no widget at all, reads as false and does not
    // fail.
    QWidget alone;
    QVERIFY(!readBoolSettingSafely(&alone));
    QVERIFY(!readBoolSettingSafely(static_cast<const QWidget *>(nullptr)));
    ChatScreenRig rig;
    ChatScreen &screen = rig.open();
    // The setting is given to the rig's container, not to this widget, so it can be found only
    // through the screen the widget sits in.
    auto *inner = new QWidget(&screen);
    reduceMotionProvider(rig.container).setState(true);
    QVERIFY(readBoolSettingSafely(inner));
}

QTEST_MAIN(SidebarViewsTest)
#include "test_sidebar_views.moc"

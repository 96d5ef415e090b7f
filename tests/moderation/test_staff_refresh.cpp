/*
 * Plays three connections through StaffStatusRefresh on a virtual clock, counting staff requests
 * and summary runs. Each refresh asks the staff service again, while the summary is held back on
 * the first connection, runs 6000 ms after the second, and is skipped on the third because one ran
 * recently.
 */
#include "moderation/StaffCheckCache.h"
#include "moderation/StaffStatusRefresh.h"

#include "core/Clock.h"

#include <QTest>

using namespace moderation;

namespace {

struct FakeSummary final : MissedSummary {
    VirtualClock &clock;
    int runs = 0;
    std::optional<qint64> last;
    explicit FakeSummary(VirtualClock &c) : clock(c) {}
    void summarizeMissed() override
    {
        ++runs;
        // Stamped from the same virtual clock, so lastSummaryAt() gives an age that advance()
        // controls.
        last = clock.monotonicMs();
    }
    std::optional<qint64> lastSummaryAt() const override { return last; }
};

} // namespace

class TestStaffRefresh : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refreshAtEachConnection()
    {
        VirtualClock clock;
        int requests = 0;
        StaffCheckCache cache(
            clock, QStringLiteral("https://staff.example"),
            [&](QUrl) -> QCoro::Task<HttpResponse> {
                // There is no wait in this coroutine, so the count rises and the reply is complete
                // within the refresh call.
                ++requests;
                HttpResponse r;
                r.status = 200;
                r.body = R"({"isStaff":false})";
                co_return r;
            },
            [] { return std::optional<QString>(QStringLiteral("Ana")); });
        FakeSummary summary(clock);
        StaffStatusRefresh refresh(clock, cache, [] { return std::optional<QString>(QStringLiteral("Ana")); });
        refresh.setSummary(&summary);

        refresh.refreshStaffStatus();
        QCOMPARE(requests, 1);
        clock.advance(60000);
        QCOMPARE(summary.runs, 0);

        refresh.refreshStaffStatus();
        QCOMPARE(requests, 2);
        clock.advance(5999);
        QCOMPARE(summary.runs, 0);
        clock.advance(1);
        QCOMPARE(summary.runs, 1);

        // Within 10 minutes of the posted summary: only the re-check.
        clock.advance(9 * 60 * 1000);
        refresh.refreshStaffStatus();
        QCOMPARE(requests, 3);
        // A summary would fall due 6000 ms into this minute, 9 min 6 s after the last one and so
        // still inside the ten minutes.
        clock.advance(60000);
        QCOMPARE(summary.runs, 1);
        QCOMPARE(refresh.connectedEventCount(), 3);
    }
};

QTEST_GUILESS_MAIN(TestStaffRefresh)
#include "test_staff_refresh.moc"

// The ban list under a burst of 1,000 367 replies, and the staff answer read
// while screens build.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"
#include "moderation/ModerationWidgets.h"
#include "moderation/StaffCheckCache.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace {

// Each pass builds a new container, session and screen, feeds 1000 replies without returning to
// the event loop, then turns the loop until the masks are shown, noting how many rebuilds fall in
// each turn.
void BM_BanListBurst(benchmark::State &state)
{
    for (auto _ : state) {
        AppContainer container;
        container.set<Config>("config", std::make_unique<Config>());
        container.set<Clock>("clock", std::make_unique<VirtualClock>());
        IRCService &irc = ircServiceProvider(container);
        irc.startSessionWithoutSocket(QStringLiteral("me"), [](const QString &) { return true; });
        irc.channelRegistry().markClosed(QStringLiteral("#parlavox"));
        // Welcome (001), the session's own JOIN and end of names (366) put it in #c before the
        // screen opens.
        irc.processIncoming(QStringLiteral(":irc.test 001 me :Bienvenido"));
        irc.processIncoming(QStringLiteral(":me!me@self JOIN #c"));
        irc.processIncoming(QStringLiteral(":irc.test 366 me #c :End"));
        QWidget window;
        // The window is declared after the container, so it is destroyed first and takes this
        // child screen with it while the container still exists.
        auto *screen = new moderation::BanListScreen(container, QStringLiteral("#c"), &window);
        QCoreApplication::processEvents();
        // Taken after one event pass, so rebuilds from opening the screen stay out of the counts.
        const int before = screen->rebuildCount();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 1000; ++i)
            irc.processIncoming(QStringLiteral(":irc.test 367 me #c *!*@host%1.example op 1741338300").arg(i));
        // What the lines rebuilt as they came counts as one turn too.
        int turns = 0;
        int mostInATurn = screen->rebuildCount() - before;
        // The masks run from host0 to host999, all distinct, so 1000 means complete. The turn cap
        // ends the wait if some never show, and "rows" then reads below 1000.
        while (screen->shownMasks().size() < 1000 && turns < 1000) {
            const int atStart = screen->rebuildCount();
            QCoreApplication::processEvents();
            mostInATurn = std::max(mostInATurn, screen->rebuildCount() - atStart);
            ++turns;
        }
        // Covers feeding and turns, not the setup above.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        const int rebuilds = screen->rebuildCount() - before;
        // Each pass overwrites these counters, so the report carries the last one's values.
        state.counters["rebuilds"] = rebuilds;
        state.counters["turns"] = turns;
        state.counters["most_rebuilds_in_a_turn"] = mostInATurn;
        state.counters["rows"] = double(screen->shownMasks().size());
    }
}
BENCHMARK(BM_BanListBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CachedStatusFresh(benchmark::State &state)
{
    VirtualClock clock;
    moderation::StaffCheckCache cache(clock, QStringLiteral("https://staff.example"), {},
                                      [] { return std::optional<QString>(QStringLiteral("Ana")); });
    cache.nick = QStringLiteral("Ana");
    cache.isStaff = true;
    // The virtual clock is not advanced here, so the entry's age stays zero however long the loop
    // runs.
    cache.checkedAt = clock.monotonicMs();
    // Differs from the stored nick in case and surrounding spaces.
    const QString asked = QStringLiteral(" ana ");
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.cachedStatus(asked));
}
BENCHMARK(BM_CachedStatusFresh)->Unit(benchmark::kNanosecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_BanListBurst",
     {bench::realTime(1000, "ms"), bench::counterAtMost("most_rebuilds_in_a_turn", 1, "reconstrucciones").about("en un turno del bucle")}},
    {"BM_CachedStatusFresh", {bench::realTime(1, "µs")}},
});

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin on construction.
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

// Operator results: the session collecting 5,000 STATS lines, and the
// results dialog opening with them.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"
#include "moderation/OperatorResults.h"
#include "settings/ThemePalette.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

// Times two stages of operator results at 5,000 lines: the session gathering raw STATS replies,
// and the dialog showing the gathered text. Both benchmarks report their own measured time, so
// building a session or destroying a dialog stays out of the figure. The dialog benchmark makes
// its own input and does not depend on the first one.
constexpr int kLines = 5000;

QStringList statsLines()
{
    QStringList lines;
    for (int i = 0; i < kLines; ++i)
        lines.append(QStringLiteral(":irc.test 216 me K *@host%1.example * * :abuso número %1").arg(i));
    return lines;
}

void BM_CollectStats(benchmark::State &state)
{
    const QStringList lines = statsLines();
    for (auto _ : state) {
        // A fresh container per iteration gives a new session, so no lines carry over from the
        // previous round.
        AppContainer container;
        container.set<Config>("config", std::make_unique<Config>());
        container.set<Clock>("clock", std::make_unique<VirtualClock>());
        IRCService &irc = ircServiceProvider(container);
        irc.startSessionWithoutSocket(QStringLiteral("me"), [](const QString &) { return true; });
        irc.processIncoming(QStringLiteral(":irc.test 001 me :Bienvenido"));
        qsizetype got = 0;
        irc.requestStats(QStringLiteral("k"));
        // The request and the callback are in place before the first reply arrives. If the
        // callback never ran, got would stay 0 and the "lines" counter would show it.
        irc.whenOperatorResultsReady([&](const QStringList &l) { got = l.size(); });
        QElapsedTimer timer;
        timer.start();
        for (const QString &line : lines)
            irc.processIncoming(line);
        // Numeric 219 ends a STATS reply, so the timed span covers 5,001 incoming lines.
        irc.processIncoming(QStringLiteral(":irc.test 219 me k :End of /STATS report"));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["lines"] = double(got);
    }
}
BENCHMARK(BM_CollectStats)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenResultsDialog(benchmark::State &state)
{
    QStringList lines;
    // These rows lack the server prefix and numeric, unlike the raw lines from statsLines.
    for (int i = 0; i < kLines; ++i)
        lines.append(QStringLiteral("K *@host%1.example * * abuso número %1").arg(i));
    const AppTheme theme = builtInThemes().first();
    QWidget window;
    window.resize(900, 900);
    window.show();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *dialog = moderation::showIrcOpResultsDialog(&window, theme, QStringLiteral("Estadísticas del Servidor"), lines);
        // Until the first frame is drawn.
        dialog->grab();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Deleted after the time is recorded, so teardown is not counted and dialogs do not pile
        // up on the shared window.
        delete dialog;
    }
}
BENCHMARK(BM_OpenResultsDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_CollectStats", {bench::realTime(20, "ms")}},
    {"BM_OpenResultsDialog", {bench::realTime(200, "ms")}},
});

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

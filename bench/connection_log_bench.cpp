// The connection debug log taking a burst of received lines: 100,000 lines
// into the 1000-entry ring.
#include "irc/ConnectionLog.h"

#include "BenchSupport.h"

#include <QCoreApplication>

static void BM_ConnectionLogAppend100k(benchmark::State &state)
{
    const QString line = QStringLiteral(":irc.test.local 353 ana = #parlavox :ana @Lucia +Bea Tomas\r\n");
    for (auto _ : state) {
        ConnectionLogNotifier log;
        for (int i = 0; i < 100'000; ++i)
            log.append(line);
        benchmark::DoNotOptimize(log.entries().size());
    }
}
BENCHMARK(BM_ConnectionLogAppend100k)->Unit(benchmark::kMillisecond);

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_ConnectionLogAppend100k", {bench::realTime(100, "ms")}},
});

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

// "Buscar en la red" with a "WHO 0" reply of 20,000 rows: the end of the
// reply (315) turned into the at most 30 results, and the whole reply fed
// line by line. Target: 20 ms of event-loop time for the results.
#include "channels/Multiroom.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "irc/IRCService.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

constexpr int kRows = 20000;

struct Session {
    AppContainer container;
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    IRCService &irc = ircServiceProvider(container);
    QStringList rows;
    explicit Session(bool withLineListeners = false)
    {
        // As in the app, where the connection log and the CHANNELLEN reader see every line.
        if (withLineListeners)
            serverChannelLengthProvider(container);
        irc.startSessionWithoutSocket(QStringLiteral("yo"), [](const QString &) { return true; });
        irc.processIncoming(QStringLiteral(":srv 001 yo :hola"));
        for (int i = 0; i < kRows; ++i)
            rows << QStringLiteral(":srv 352 yo * u%1 h%1.example srv %2 H :0 Nombre %1")
                        .arg(i)
                        .arg(i % 7 == 0 ? QStringLiteral("Ana%1").arg(i) : QStringLiteral("user%1").arg(i));
    }
    void feedRows()
    {
        for (const QString &l : std::as_const(rows))
            irc.processIncoming(l);
    }
};

const QString kEnd = QStringLiteral(":srv 315 yo 0 :End of /WHO list.");

void BM_EndOfReplyGivesResults(benchmark::State &state)
{
    Session s;
    MultiroomNetworkSearch search(s.irc, s.clock);
    for (auto _ : state) {
        state.PauseTiming();
        search.start(QStringLiteral("ana"), QStringLiteral("yo"), {});
        s.feedRows();
        state.ResumeTiming();
        s.irc.processIncoming(kEnd);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(search.results().size());
    }
    if (search.results().size() != 30)
        state.SkipWithError("expected 30 results");
}
BENCHMARK(BM_EndOfReplyGivesResults)->Unit(benchmark::kMillisecond);

// The same end of reply with no search waiting: what the session itself spends on it.
void BM_EndOfReplyWithoutSearch(benchmark::State &state)
{
    Session s;
    for (auto _ : state) {
        state.PauseTiming();
        s.feedRows();
        state.ResumeTiming();
        s.irc.processIncoming(kEnd);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_EndOfReplyWithoutSearch)->Unit(benchmark::kMillisecond);

void wholeReply(benchmark::State &state, bool withLineListeners)
{
    Session s(withLineListeners);
    MultiroomNetworkSearch search(s.irc, s.clock);
    for (auto _ : state) {
        search.start(QStringLiteral("ana"), QStringLiteral("yo"), {});
        s.feedRows();
        s.irc.processIncoming(kEnd);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(search.results().size());
    }
}

void BM_WholeReplyGivesResults(benchmark::State &state) { wholeReply(state, false); }
BENCHMARK(BM_WholeReplyGivesResults)->Unit(benchmark::kMillisecond);

// With a connection-log listener each line is also redacted and read for CHANNELLEN.
void BM_WholeReplyWithLineListeners(benchmark::State &state) { wholeReply(state, true); }
BENCHMARK(BM_WholeReplyWithLineListeners)->Unit(benchmark::kMillisecond);

void BM_FilterOnly(benchmark::State &state)
{
    WhoRowList rows;
    for (int i = 0; i < kRows; ++i) {
        WhoRow row;
        row.nick = i % 7 == 0 ? QStringLiteral("Ana%1").arg(i) : QStringLiteral("user%1").arg(i);
        row.realName = QStringLiteral("Nombre %1").arg(i);
        rows << row;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(filterNetworkSearchRows(rows, QStringLiteral("ana"), QStringLiteral("yo"), {}));
}
BENCHMARK(BM_FilterOnly)->Unit(benchmark::kMillisecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_EndOfReplyGivesResults", {bench::realTime(20, "ms")}},
});

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

// The now-playing strip: cost of one ticker step of an overflowing line, and
// what a line that fits costs while nothing changes.

#include "core/Clock.h"
#include "core/SharedTicker.h"
#include "radio/NowPlayingStrip.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

NowPlayingStrip::Inputs inputs(const QString &song)
{
    NowPlayingStrip::Inputs in;
    in.stationName = QStringLiteral("Ondina_Radio");
    in.currentSong = song;
    return in;
}

// One tick plus the repaint it asks for, drawn into an image.
void BM_OverflowingStripTick(benchmark::State &state)
{
    VirtualClock clock;
    SharedTicker ticker(clock, 66);
    NowPlayingStrip strip(ticker);
    strip.resize(320, NowPlayingStrip::kHeight);
    strip.setInputs(inputs(QString(120, QLatin1Char('x'))));
    strip.updateTicker();
    QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ticker.tick();
        strip.render(&image);
    }
    state.counters["scrolling"] = strip.scrolling() ? 1 : 0;
}
BENCHMARK(BM_OverflowingStripTick)->Unit(benchmark::kMicrosecond);

// A fitting line: the clock moves, nothing listens, nothing repaints.
void BM_FittingStripIdle(benchmark::State &state)
{
    VirtualClock clock;
    SharedTicker ticker(clock, 66);
    NowPlayingStrip strip(ticker);
    strip.resize(600, NowPlayingStrip::kHeight);
    strip.setInputs(inputs(QStringLiteral("Corta")));
    const int paints = strip.repaintCount();
    for (auto _ : state) {
        clock.advance(66);
        strip.setInputs(inputs(QStringLiteral("Corta")));
        QCoreApplication::processEvents();
    }
    state.counters["listeners"] = ticker.listenerCount();
    state.counters["repaints"] = strip.repaintCount() - paints;
}
BENCHMARK(BM_FittingStripIdle)->Unit(benchmark::kMicrosecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_OverflowingStripTick", {bench::realTime(0.3, "ms")}},
    {"BM_FittingStripIdle",
     {bench::counterAtMost("listeners", 0, "oyentes").about("del reloj compartido"), bench::counterAtMost("repaints", 0, "repintados").about("mientras nada cambia")}},
});

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

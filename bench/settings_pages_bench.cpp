// The settings hub and its pages: opening the hub, the backgrounds page
// with 50 entries whose thumbnails are 1 MB data addresses, and one slider
// drag of 60 steps (it must write the store once).
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/SmallPreferences.h"
#include "settings/pages/AppearancePage.h"
#include "settings/pages/ChannelBackgrounds.h"
#include "settings/pages/ChannelBackgroundsPage.h"
#include "settings/pages/SettingsRows.h"
#include "settings/pages/SettingsScreen.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

// Times the settings UI at three moments: opening the hub, opening the backgrounds page with heavy
// thumbnails, and dragging a slider. Each benchmark builds its own Setup, whose container supplies
// the pages with preferences in a temporary directory, a clock that moves only when told to, and a
// configuration. Setup loads the preferences before any timed loop starts. No event loop is
// running, so each benchmark calls processEvents() itself to get its widgets painted and finished
// work delivered.
struct Setup {
    // Declared first, so destroyed last: the container, which owns the Preferences writing here,
    // is gone before the directory is removed.
    QTemporaryDir dir;
    AppContainer container;
    Preferences &prefs = container.set<Preferences>("preferences",
                                                    std::make_unique<Preferences>(dir.filePath(QStringLiteral("p.ini"))));
    // Registered as Clock but kept as VirtualClock, so the pages find it under the general type
    // while the slider benchmark can still advance it.
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    Setup()
    {
        auto config = std::make_unique<Config>();
        config->webChatUrl = config->avatarGeneratorBase = QStringLiteral("https://127.0.0.1:9");
        container.set<Config>("config", std::move(config));
        QCoro::waitFor(prefs.ensureLoaded());
    }
};

// A PNG of about 1 MB: noise does not compress.
QString megabyteDataAddress(int seed)
{
    // At 3 colour bytes a pixel, 600 x 560 gives 1,008,000 bytes; base64 then makes about 1.34
    // million characters of it.
    QImage image(600, 560, QImage::Format_RGB32);
    // A fixed seed gives the same picture on every run, and a different seed a different one.
    QRandomGenerator rng(seed);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, rng.generate());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

void BM_HubOpens(benchmark::State &state)
{
    Setup s;
    for (auto _ : state) {
        auto *hub = new SettingsScreen(s.container);
        hub->resize(720, 900);
        hub->show();
        QCoreApplication::processEvents();
        // Inside the timed region, so the figure covers tearing the hub down as well as building
        // and painting it.
        delete hub;
    }
}
BENCHMARK(BM_HubOpens)->Unit(benchmark::kMillisecond);

void BM_BackgroundsPageWithFiftyEntries(benchmark::State &state)
{
    Setup s;
    ChannelBackgroundsNotifier &backgrounds = channelBackgroundsProvider(s.container);
    QCoro::waitFor(backgrounds.ensureLoaded());
    ChannelBackgroundMap map;
    for (int i = 0; i < 50; ++i)
        map.insert(QStringLiteral("#canal%1").arg(i), megabyteDataAddress(i + 1));
    backgrounds.setState(map);
    // Fifty different images: the decoded ones kept from a run don't count.
    BackgroundImages &images = backgroundImagesProvider(s.container);
    // Also the number of "=" added to each address: run 0 adds none, run 2 adds two, so no two
    // iterations of this loop share an address.
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ChannelBackgroundMap fresh;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            fresh.insert(it.key(), it.value() + QString(run, u'='));   // padding: same data, new address
        backgrounds.setState(fresh);
        ++run;
        state.ResumeTiming();
        QElapsedTimer shown;
        shown.start();
        auto *page = new ChannelBackgroundsPage(s.container);
        page->resize(720, 900);
        page->show();
        QCoreApplication::processEvents();
        // Time to the first pass of events only, in whole milliseconds and without waiting for the
        // thumbnails. Each iteration overwrites it, so the last one is reported.
        state.counters["shown_ms"] = double(shown.elapsed());
        // Every thumbnail decoded and painted.
        while (true) {
            // Finished thumbnails need the event loop to be delivered, so it is pumped on every
            // pass until no shown channel is pending.
            QCoreApplication::processEvents();
            bool pending = false;
            for (const QString &channel : page->shownChannels())
                pending = pending || page->thumbnail(channel)->isPending();
            if (!pending)
                break;
        }
        delete page;
    }
    Q_UNUSED(images);
}
BENCHMARK(BM_BackgroundsPageWithFiftyEntries)->Unit(benchmark::kMillisecond);

void BM_SliderDragOfSixtySteps(benchmark::State &state)
{
    Setup s;
    QCoro::waitFor(messageDisplayProvider(s.container).ensureLoaded());
    AppearancePage page(s.container);
    SettingsSliderRow *row = page.sliders().front();
    int writes = 0;
    // Connected after both loads, so only changes made by the drags are counted.
    QObject::connect(&s.prefs, &Preferences::valueChanged, [&writes] { ++writes; });
    int drags = 0;
    for (auto _ : state) {
        for (int step = 0; step < 60; ++step) {
            // Positions run from 10 to 29. The first drag ends on 10 + 59 % 20 = 29, the second on
            // 10 + 60 % 20 = 10, so consecutive drags never settle on the same value.
            row->moveTo(10 + (step + drags) % 20);
            s.clock.advance(16);
        }
        // Lets the settle time pass after the last move, so this drag's write falls due before the
        // next drag begins.
        s.clock.advance(SettingsSliderRow::kSettleMs);
        QCoreApplication::processEvents();
        ++drags;
    }
    state.counters["writes_per_drag"] = double(writes) / double(drags);
}
BENCHMARK(BM_SliderDragOfSixtySteps)->Unit(benchmark::kMillisecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_HubOpens", {bench::realTime(100, "ms")}},
    {"BM_BackgroundsPageWithFiftyEntries", {bench::realTime(150, "ms")}},
    {"BM_SliderDragOfSixtySteps", {bench::counterAtMost("writes_per_drag", 1, "escrituras").about("por arrastre")}},
});

int main(int argc, char **argv)
{
    // Must come before QApplication, which chooses its platform plugin while being constructed.
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

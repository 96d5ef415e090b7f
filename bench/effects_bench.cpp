// The emoji picker and the notices: opening the picker, one query keystroke
// (filter and redraw), one falling-field frame with its glyphs prepared (and
// the allocations it makes), one full-window notice frame at 1920x1080.

#include <QByteArray>

#include "BenchSupport.h"

#include "core/Clock.h"
#include "effects/ClockAnimation.h"
#include "effects/EffectOverlays.h"
#include "effects/Haptics.h"
#include "effects/ParticlePainters.h"
#include "emoji/EmojiImage.h"
#include "emoji/EmojiPicker.h"
#include "emoji/ImageCache.h"
#include "emoji/NetworkImageLoader.h"
#include "settings/ThemePalette.h"
#include "settings/ThemeToolkit.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <cstdlib>

// Every heap allocation of the process, Qt's containers included, passes
// through malloc: counted while a frame is measured.
namespace {
std::atomic<long> g_allocations{0};
std::atomic<bool> g_counting{false};
} // namespace

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *malloc(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        ++g_allocations;
    return __libc_malloc(size);
}
void *calloc(std::size_t n, std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        ++g_allocations;
    return __libc_calloc(n, size);
}
void *realloc(void *p, std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        ++g_allocations;
    return __libc_realloc(p, size);
}
}

namespace {
struct PickerWorld {
    ImageCache cache;
    NetworkImageLoader loader{NetworkImageLoader::Options{}, cache};
    EmojiImages images{EmojiImages::Bases{"https://127.0.0.1:9/a/", "https://127.0.0.1:9/b/", "https://127.0.0.1:9/c/"},
                       &loader};
    EmojiPicker *make()
    {
        EmojiPicker::Services s;
        s.images = &images;
        s.loader = &loader;
        s.reduceMotion = [] { return false; };
        const ToolkitThemeData data = buildLightThemeData(*findBuiltInTheme(QStringLiteral("Claro")), false);
        auto *picker = new EmojiPicker(emojiPickerColours(data), s);
        picker->resize(420, EmojiPicker::panelHeight);
        return picker;
    }
};

PickerWorld &world()
{
    static PickerWorld w;
    return w;
}

void drawInto(QWidget *widget, QImage &target)
{
    QPainter p(&target);
    widget->render(&p);
}

void BM_PickerOpen(benchmark::State &state)
{
    QImage target(420, EmojiPicker::panelHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        EmojiPicker *picker = world().make();
        drawInto(picker, target);
        delete picker;
    }
}
BENCHMARK(BM_PickerOpen)->Unit(benchmark::kMillisecond);

void BM_PickerKeystroke(benchmark::State &state)
{
    EmojiPicker *picker = world().make();
    QImage target(420, EmojiPicker::panelHeight, QImage::Format_ARGB32_Premultiplied);
    const QStringList queries = {"a", "ar", "c", "co", "s", "sm", "h", "he"};
    int i = 0;
    for (auto _ : state) {
        picker->setQuery(queries[i++ % queries.size()]);
        drawInto(picker, target);
    }
    delete picker;
}
BENCHMARK(BM_PickerKeystroke)->Unit(benchmark::kMillisecond);

void BM_FallingFieldFrame(benchmark::State &state)
{
    VirtualClock clock;
    EmojiParticleBurst field(clock, {"❄️", "⛄", "🎄", "🎁", "⭐", "🔔"}, [] { return false; });
    field.resize(1280, 800);
    QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
    // Warm the glyph cache over a whole loop first.
    for (int k = 0; k < 50; ++k) {
        QPainter p(&target);
        field.paintAt(p, k / 50.0);
    }
    QPainter painter(&target);
    double t = 0;
    long frames = 0;
    g_allocations = 0;
    g_counting = true;
    for (auto _ : state) {
        field.paintAt(painter, t);
        t += 1.0 / 2400; // 60 fps over the 40 s loop
        if (t >= 1)
            t -= 1;
        ++frames;
    }
    g_counting = false;
    state.counters["allocations/frame"] = double(g_allocations.load()) / double(std::max(1L, frames));
    state.counters["glyphs"] = field.glyphCache().size();
}
BENCHMARK(BM_FallingFieldFrame)->Unit(benchmark::kMicrosecond);

template <typename Make>
void overlayFrame(benchmark::State &state, Make make, qint64 at)
{
    VirtualClock clock;
    RecordingHaptics haptics;
    EffectEnv env{&clock, &haptics, false};
    QWidget window;
    window.resize(1920, 1080);
    EffectOverlay *overlay = make(env);
    overlay->setParent(&window);
    overlay->coverParent();
    clock.advance(at);
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        drawInto(overlay, target);
}

void BM_KickNoticeFrame1080p(benchmark::State &state)
{
    overlayFrame(state, [](const EffectEnv &env) { return new KickNotice(env, "#general", "Sin spam, por favor", {}); },
                 650);
}
BENCHMARK(BM_KickNoticeFrame1080p)->Unit(benchmark::kMillisecond);

void BM_BuzzOverlayFrame1080p(benchmark::State &state)
{
    overlayFrame(state, [](const EffectEnv &env) { return new BuzzOverlay(env, "ana", {}); }, 700);
}
BENCHMARK(BM_BuzzOverlayFrame1080p)->Unit(benchmark::kMillisecond);

void BM_KissOverlayFrame1080p(benchmark::State &state)
{
    overlayFrame(state, [](const EffectEnv &env) { return new KissOverlay(env, "ana", {}); }, 700);
}
BENCHMARK(BM_KissOverlayFrame1080p)->Unit(benchmark::kMillisecond);
} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_PickerOpen", {bench::realTime(100, "ms")}},
    {"BM_PickerKeystroke", {bench::realTime(16, "ms")}},
    {"BM_FallingFieldFrame", {bench::realTime(1, "ms"), bench::counterAtMost("allocations/frame", 0, "reservas").about("reservas de memoria por fotograma")}},
    {"BM_KickNoticeFrame1080p", {bench::realTime(8, "ms")}},
    {"BM_BuzzOverlayFrame1080p", {bench::realTime(8, "ms")}},
    {"BM_KissOverlayFrame1080p", {bench::realTime(8, "ms")}},
});

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

// Message bodies: the content builder per row over a mixed corpus (p95
// reported), highlighting a new 200-line block on a warmed highlighter and
// again from the cache, and the preview parser over a 512 KiB page.

#include "media/LinkPreview.h"
#include "rendering/CodeBlock.h"
#include "rendering/CodeHighlighter.h"
#include "rendering/MessageContent.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

QStringList corpus()
{
    const QStringList kinds = {
        QStringLiteral("hola a todos, ¿qué tal va la tarde por aquí? yo acabo de llegar %1"),
        QStringLiteral("mira https://media.parlavox.net/fotos/%1.jpg qué bonito"),
        QStringLiteral("https://www.parlavox.net/audio/nota%1.webm"),
        QStringLiteral("ven a la sala https://video.parlavox.net/sala%1"),
        QStringLiteral("lee esto: https://ejemplo.com/articulo/%1 y me dices"),
        QStringLiteral("**importante**: `make -j4` antes de %1"),
        QStringLiteral("\x02" "ana" "\x02" ": \x03" "04rojo\x03 y normal %1"),
        QStringLiteral("[Imagen] data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg== foto %1"),
        QStringLiteral("  indentado = %1"),
        QStringLiteral("una línea con ejemplo.org, otra.net y tercera.es %1"),
    };
    QStringList out;
    for (int i = 0; i < 10000; ++i)
        out << kinds.at(i % kinds.size()).arg(i);
    return out;
}

MessageContentBuilder builder()
{
    ContentBuilderOptions o;
    o.videoHost = QStringLiteral("video.parlavox.net");
    o.voiceMessagePrefix = QStringLiteral("www.parlavox.net/audio/");
    o.nickLetterColours = true;
    o.sessionNick = [] { return QStringLiteral("ana"); };
    o.nickGradientColors = [](const QString &) { return QList<QColor>{Qt::red, Qt::green, Qt::blue}; };
    return MessageContentBuilder(o);
}

void BM_buildMessageContent(benchmark::State &state)
{
    const QStringList rows = corpus();
    MessageContentBuilder b = builder();
    std::vector<double> perRowUs;
    perRowUs.reserve(rows.size());
    for (auto _ : state) {
        perRowUs.clear();
        for (int i = 0; i < rows.size(); ++i) {
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(b.build(rows.at(i), i % 3 == 0, false));
            perRowUs.push_back(t.nsecsElapsed() / 1000.0);
        }
    }
    std::sort(perRowUs.begin(), perRowUs.end());
    state.counters["p95_us"] = perRowUs.at(perRowUs.size() * 95 / 100);
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_buildMessageContent)->Unit(benchmark::kMillisecond);

QString codeLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("def funcion_%1(x):\n    return [y * %1 for y in range(x) if y %% 2 == 0]  # comentario").arg(i).section(u'\n', i % 2, i % 2);
    return lines.join(u'\n');
}

QString code200() { return codeLines(200); }

// A different block every round, across repetitions too, so the cache
// never answers.
QString freshBlock(const QString &code)
{
    static int salt = 0;
    return code + QStringLiteral("\n# %1").arg(++salt);
}

// The target: a block not seen before, its language given, on a highlighter
// that has run every grammar once (a fresh one per round, so nothing of an
// earlier round helps).
void BM_highlightNewBlockWarmed(benchmark::State &state, const QString &language)
{
    const QString code = code200();
    // Outside the loop body: tearing an engine down is not part of a block.
    std::unique_ptr<CodeHighlighter> highlighter;
    for (auto _ : state) {
        state.PauseTiming();
        highlighter.reset();
        highlighter = std::make_unique<CodeHighlighter>();
        highlighter->warmAllLanguages();
        const QString block = freshBlock(code);
        state.ResumeTiming();
        benchmark::DoNotOptimize(buildCodeBlock(block, language, *highlighter));
    }
    highlighter.reset();
}
BENCHMARK_CAPTURE(BM_highlightNewBlockWarmed, python, QStringLiteral("python"))
    ->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_highlightNewBlockWarmed, py_alias, QStringLiteral("py"))
    ->Unit(benchmark::kMillisecond)->Iterations(5);

// The same block shape on the shared highlighter after many rounds, with
// the idle turn of the event loop a chat has between two new blocks.
void BM_highlightCold(benchmark::State &state)
{
    buildHighlighter().warmAllLanguages();
    const QString code = code200();
    for (auto _ : state) {
        state.PauseTiming();
        QCoreApplication::processEvents();
        const QString block = freshBlock(code);
        state.ResumeTiming();
        benchmark::DoNotOptimize(buildCodeBlock(block, QStringLiteral("python")));
    }
}
BENCHMARK(BM_highlightCold)->Unit(benchmark::kMillisecond);

// Back to back, no idle turn: the engine's collections fall inside blocks.
// The argument is the number of lines: how the cost grows with the block.
void BM_highlightParseOnly(benchmark::State &state)
{
    buildHighlighter().warmAllLanguages();
    const QString code = codeLines(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(buildHighlighter().parse(freshBlock(code), QStringLiteral("python")));
}
BENCHMARK(BM_highlightParseOnly)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

// The repaint: the same block again, answered by the cache.
void BM_highlightCached(benchmark::State &state)
{
    const QString code = code200();
    buildCodeBlock(code, QStringLiteral("python"));
    for (auto _ : state)
        benchmark::DoNotOptimize(buildCodeBlock(code, QStringLiteral("python")));
}
BENCHMARK(BM_highlightCached)->Unit(benchmark::kMicrosecond);

// The first code block of a session: the engine starts on it (nothing is
// loaded before), so this is the longest the screen waits for highlighting,
// once. The argument is the number of lines.
void BM_highlightFirstBlock(benchmark::State &state)
{
    const QString code = codeLines(int(state.range(0)));
    std::unique_ptr<CodeHighlighter> highlighter;
    for (auto _ : state) {
        state.PauseTiming();
        highlighter.reset();
        highlighter = std::make_unique<CodeHighlighter>();
        const QString block = freshBlock(code);
        state.ResumeTiming();
        benchmark::DoNotOptimize(buildCodeBlock(block, QStringLiteral("python"), *highlighter));
    }
    highlighter.reset();
}
BENCHMARK(BM_highlightFirstBlock)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5);

// Loading and the whole idle warm-up, for the record: the first step loads
// the library, each later one runs a grammar; the longest step is how long
// the screen waits at most.
void BM_highlighterWarmUp(benchmark::State &state)
{
    double loadMs = 0;
    double longestGrammarMs = 0;
    for (auto _ : state) {
        CodeHighlighter highlighter;
        QElapsedTimer t;
        t.start();
        bool more = highlighter.warmNextLanguage();
        loadMs = t.nsecsElapsed() / 1e6;
        while (more) {
            t.restart();
            more = highlighter.warmNextLanguage();
            longestGrammarMs = std::max(longestGrammarMs, t.nsecsElapsed() / 1e6);
        }
    }
    state.counters["load_and_first_ms"] = loadMs;
    state.counters["longest_step_ms"] = longestGrammarMs;
}
BENCHMARK(BM_highlighterWarmUp)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_parseHtmlPreview512KiB(benchmark::State &state)
{
    QString page = QStringLiteral("<html><head><title>Página de prueba</title>");
    while (page.size() < 512 * 1024)
        page += QStringLiteral("<div class=\"x\"><p>Texto de relleno con <a href=\"/y\">enlaces</a> y más</p></div>\n");
    page += QStringLiteral("<meta property=\"og:title\" content=\"Al final &amp; todo\">"
                           "<meta name=\"description\" content=\"desc\"></head></html>");
    const QUrl url(QStringLiteral("https://ejemplo.com/p"));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseHtmlPreview(page, url));
}
BENCHMARK(BM_parseHtmlPreview512KiB)->Unit(benchmark::kMillisecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_buildMessageContent", {bench::counterAtMost("p95_us", 500, "µs").about("p95 por fila")}},
    {"BM_highlightNewBlockWarmed", {bench::realTime(20, "ms")}},
    {"BM_highlightCold", {bench::realTime(20, "ms")}},
    {"BM_highlightFirstBlock", {bench::realTime(50, "ms").about("una vez, al primer bloque")}},
    {"BM_highlightCached", {bench::realTime(1, "ms")}},
    {"BM_parseHtmlPreview512KiB", {bench::realTime(5, "ms")}},
});

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

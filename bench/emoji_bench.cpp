// Emoji vocabulary figures: emoji-to-shortcode conversion of a chat-sized
// message, the character index build, and the whole tokenizer.

#include "emoji/EmojiShortcodes.h"
#include "emoji/EmojiTokens.h"

#include "../tests/emoji/emoji_test_util.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

// About 200 UTF-16 units: Spanish text with single emoji, a selector form,
// a skin tone, a joined sequence and a flag.
QString message()
{
    QString m = QStringLiteral("Hola a todos ") + cps({0x1F600}) + QStringLiteral(", ¿qué tal el finde? ")
        + cps({0x1F44D, 0x1F3FD}) + QStringLiteral(" Nosotros fuimos a la playa ") + cps({0x1F3D6, 0xFE0F})
        + QStringLiteral(" y luego cenamos paella ") + cps({0x1F958}) + cps({0x1F525})
        + QStringLiteral(" con los primos ") + cps({0x2764, 0xFE0F, 0x200D, 0x1F525})
        + QStringLiteral(" ¡qué risa! ") + cps({0x1F923}) + cps({0x1F923})
        + QStringLiteral(" el lunes vuelta al curro ") + cps({0x1F62D}) + QStringLiteral(" © ")
        + cps({0x1F1EA, 0x1F1F8});
    while (m.size() < 200)
        m += u' ';
    return m.left(200);
}

void BM_EmojiToShortcodes(benchmark::State &state)
{
    const QString text = message();
    convertEmojiCharactersToShortcodes(text); // first use builds the index and the scan table
    for (auto _ : state)
        benchmark::DoNotOptimize(convertEmojiCharactersToShortcodes(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_EmojiToShortcodes)->Unit(benchmark::kMicrosecond);

void BM_TokenizeEmoji(benchmark::State &state)
{
    const QString text = message() + QStringLiteral(" :) xD");
    tokenizeEmoji(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(tokenizeEmoji(text));
}
BENCHMARK(BM_TokenizeEmoji)->Unit(benchmark::kMicrosecond);

void BM_TextEmoticons(benchmark::State &state)
{
    const QString text = message() + QStringLiteral(" :) xD");
    convertTextEmoticons(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(convertTextEmoticons(text));
}
BENCHMARK(BM_TextEmoticons)->Unit(benchmark::kMicrosecond);

void BM_CharacterIndexBuild(benchmark::State &state)
{
    EmojiShortcodes::animated(); // the tables themselves are built once per run
    EmojiShortcodes::classic();
    EmojiShortcodes::extended();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildEmojiCharacterIndex());
}
BENCHMARK(BM_CharacterIndexBuild)->Unit(benchmark::kMillisecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_EmojiToShortcodes", {bench::realTime(20, "µs")}},
    {"BM_CharacterIndexBuild", {bench::realTime(20, "ms")}},
});

int main(int argc, char **argv)
{
    // Cold first use: tables, character index and scan table, once.
    const auto start = std::chrono::steady_clock::now();
    convertEmojiCharactersToShortcodes(message());
    const auto cold = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    std::printf("first emoji conversion (tables, index, scan table): %.2f ms\n", cold.count());

    return runBenchmarks(argc, argv);
}

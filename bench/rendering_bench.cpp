// Message text layers on realistic chat lines: the formatting parser's
// throughput and the highlight rule's cost per message.

#include "rendering/Highlight.h"
#include "rendering/IrcFormatting.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

namespace {

// A mix of plain lines, lines with a few codes and heavily coloured ones.
QStringList sampleLines()
{
    // Control codes stand in string pieces of their own because a hex escape takes in all the hex
    // digits that follow it. Written as one piece, "\x02ana" would read the first "a" as part of
    // the escape, and "\x03" followed by "04" would become a single larger number. Keep the split
    // when adding lines whose text starts with 0-9 or a-f.
    return {
        QStringLiteral("hola a todos, ¿qué tal va la tarde por aquí? yo acabo de llegar del trabajo"),
        QStringLiteral("\x02" "ana" "\x02" ": mira esto \x1D" "rápido" "\x1D" ", que lo quitan pronto"),
        QStringLiteral("\x03" "04,01 ALERTA " "\x0F" " el servidor se reinicia en \x02" "5 minutos" "\x02" " 🔧"),
        QStringLiteral("\x03" "04a\x03" "07r\x03" "08c\x03" "09o\x03" "11í\x03" "12r\x03" "06i\x03" "13s \x03"
                       "04d\x03" "07e\x03" "08 c\x03" "09o\x03" "11l\x03" "12o\x03" "06r\x03" "13e\x03" "04s\x0F"),
        QStringLiteral("\x11" "make -j4 && ctest" "\x11" " y luego me cuentas qué sale, \x1F" "porfa" "\x1F"),
        QStringLiteral("¿alguien sabe dónde quedó la partida de trivia de anoche? 😅 \x16" "invertido" "\x16"),
        QStringLiteral("\x03" "03,15 verde sobre gris \x03" "12,08 azul sobre amarillo \x03 normal, "
                       "\x1E" "tachado" "\x1E" " y fin"),
        QStringLiteral("línea larga sin códigos: Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
                       "eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam."),
    };
}

void BM_parseIrcFormatting(benchmark::State &state)
{
    const QStringList lines = sampleLines();
    // Size is counted in UTF-8, so "ñ" adds two bytes although it is one QString unit. The
    // conversion happens here, outside the timed loop.
    qint64 bytes = 0;
    for (const QString &line : lines)
        bytes += line.toUtf8().size();
    const QColor defaultColour = QColor::fromRgba(0xFFE0E0E0);
    for (auto _ : state) {
        for (const QString &line : lines)
            benchmark::DoNotOptimize(parseIrcFormatting(line, defaultColour));
    }
    // The library divides this total by the elapsed time to give bytes_per_second. The target
    // below scales that by 1e-6, so 20,000,000 bytes per second reads as 20 MB/s.
    state.SetBytesProcessed(state.iterations() * bytes);
    // Items are lines here, eight per pass over the samples.
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_parseIrcFormatting);

void BM_stripIrcFormatting(benchmark::State &state)
{
    const QStringList lines = sampleLines();
    qint64 bytes = 0;
    for (const QString &line : lines)
        bytes += line.toUtf8().size();
    for (auto _ : state) {
        // The second argument is passed explicitly here, while the highlight benchmarks prepare
        // their messages with its default.
        for (const QString &line : lines)
            benchmark::DoNotOptimize(stripIrcFormatting(line, true));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_stripIrcFormatting);

// Twenty words as a user might keep them: literals and a few expressions.
QStringList twentyWords()
{
    // Fifteen entries are plain and five are written between slashes. "c++" and "[mod]" hold
    // characters that are special in a regular expression but have no slashes, so they exercise
    // the literal path with text that needs care.
    return {
        QStringLiteral("fiesta"),    QStringLiteral("cena"),      QStringLiteral("radio"),
        QStringLiteral("trivia"),    QStringLiteral("ahorcado"),  QStringLiteral("parlavox"),
        QStringLiteral("servidor"),  QStringLiteral("urgente"),   QStringLiteral("ayuda"),
        QStringLiteral("c++"),       QStringLiteral("qt6"),       QStringLiteral("cumpleaños"),
        QStringLiteral("reunión"),   QStringLiteral("ana_b"),     QStringLiteral("[mod]"),
        QStringLiteral("/fies+ta/"), QStringLiteral("/^!dj\\b/i"), QStringLiteral("/\\bop(er)?s?\\b/"),
        QStringLiteral("/ban(eo|ear)/"), QStringLiteral("/k-?line/i"),
    };
}

void BM_isHighlighted(benchmark::State &state)
{
    QStringList messages;
    // Formatting codes are removed beforehand, so the loop measures matching alone.
    for (const QString &line : sampleLines())
        messages.append(stripIrcFormatting(line));
    const QStringList words = twentyWords();
    // This nick occurs in none of the sample lines, so hits come from the word list, for example
    // "servidor" and "trivia".
    const QString nick = QStringLiteral("bea");
    int hits = 0;
    for (auto _ : state) {
        for (const QString &message : messages)
            hits += isHighlighted(message, nick, words) ? 1 : 0;
    }
    // Using the sum afterwards stops the compiler from dropping the calls whose results feed it.
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * messages.size());
    // kIsRate divides the message count by the time and kInvert turns the quotient over, leaving
    // seconds per message: 800 messages in 0.002 s give 0.0000025, or 2.5 µs.
    state.counters["seconds_per_message"] = benchmark::Counter(
        double(state.iterations() * messages.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_isHighlighted);

void BM_highlightWordsCompiled(benchmark::State &state)
{
    QStringList messages;
    for (const QString &line : sampleLines())
        messages.append(stripIrcFormatting(line));
    // The list is turned into a matcher once, before the loop, whereas BM_isHighlighted hands over
    // the raw list on each call. The two figures differ in the nick check as well, since matches()
    // takes no nick.
    const HighlightWords words(twentyWords());
    int hits = 0;
    for (auto _ : state) {
        for (const QString &message : messages)
            hits += words.matches(message) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * messages.size());
}
BENCHMARK(BM_highlightWordsCompiled);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_parseIrcFormatting", {bench::counterAtLeast("bytes_per_second", 20, "MB/s", 1e-6)}},
    {"BM_isHighlighted", {bench::perItem(5, "µs", "por mensaje, 20 palabras")}},
});

// No application object is created: the code measured works on strings and colour values, without
// widgets or an event loop.
int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}

// The radio channel's social layer: what a line that is not the bot's costs
// the live-DJ tracker and the four row detectors, the worst 512-byte bot
// line, and a burst of reaction and vote tags.

#include <QCoreApplication>

#include "BenchSupport.h"
#include "../tests/radio/SongSocialFixture.h"

#include "radio/RadioBotLines.h"
#include "radio/SongSocialInstall.h"

#include <QCoreApplication>

namespace {

ChatMessage radioLine(const QString &nick, const QString &text)
{
    ChatMessage m;
    m.nick = nick;
    m.channel = QStringLiteral("#ondinaradio");
    m.message = text;
    return m;
}

// The tracker's detector and the list's four tests, as each line meets them.
void everyTest(NowPlayingNotifier &dj, const ChatMessage &m)
{
    dj.onChannelMessage(m.nick, m.message);
    benchmark::DoNotOptimize(isNowPlayingMessage(m));
    benchmark::DoNotOptimize(isDjOnAirMessage(m));
    benchmark::DoNotOptimize(isDjLeftMessage(m));
    benchmark::DoNotOptimize(isRadioGreetingMessage(m));
}

void BM_LineNotFromTheBot(benchmark::State &state)
{
    NowPlayingNotifier dj;
    dj.setDetector(radioChannelDetector());
    const ChatMessage m = radioLine(QStringLiteral("bea"),
                                    QStringLiteral("EN VIVO: DJ Orfeo DJ está al aire, ahora sonando ♪ bienvenidos"));
    for (auto _ : state)
        everyTest(dj, m);
}
BENCHMARK(BM_LineNotFromTheBot)->Unit(benchmark::kMicrosecond);

// Bot lines of 512 bytes shaped to make the expressions backtrack.
QString worstLine(int shape)
{
    const QStringList units{QStringLiteral("en vivo dj x "), QStringLiteral("dj "), QStringLiteral("x dj se "),
                            QStringLiteral("en vivo dj está al "), QStringLiteral("\x03" "04,12dj  ")};
    QString s;
    while (s.toUtf8().size() + units[shape].toUtf8().size() <= 512)
        s += units[shape];
    return s;
}

void BM_WorstBotLine(benchmark::State &state)
{
    NowPlayingNotifier dj;
    dj.setDetector(radioChannelDetector());
    const ChatMessage m = radioLine(QStringLiteral("Lucero"), worstLine(int(state.range(0))));
    for (auto _ : state) {
        everyTest(dj, m);
        benchmark::DoNotOptimize(detectRadioChannelEvent(m));
        benchmark::DoNotOptimize(radioBannerKindOf(m));
    }
}
BENCHMARK(BM_WorstBotLine)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// 10,000 reaction and vote tags from 500 listeners over ever new songs.
void BM_TagBurst(benchmark::State &state)
{
    QStringList values;
    for (int i = 0; i < 10000; ++i) {
        if (i % 2)
            values << QStringLiteral("vote p1 ") + QString::number(i % 3);
        else
            values << QStringLiteral("react ") + OndinaSongSocial::emojis()[size_t(i % 6)] + u' '
                          + QStringLiteral("%1").arg(i / 50, 10, 16, QLatin1Char('0'));
    }
    QStringList nicks;
    for (int i = 0; i < 500; ++i)
        nicks << QStringLiteral("oyente%1").arg(i);
    qsizetype songs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SongSocialFixture f;
        f.receivePoll(QStringLiteral("p1"), {"A", "B", "C"}, 600);
        state.ResumeTiming();
        for (int i = 0; i < values.size(); ++i)
            f.tag(nicks[i % nicks.size()], values[i]);
        songs = f.social->state().reactions.size();
    }
    state.counters["songs_kept"] = double(songs);
}
BENCHMARK(BM_TagBurst)->Unit(benchmark::kMillisecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_LineNotFromTheBot", {bench::realTime(2, "µs")}},
    {"BM_WorstBotLine", {bench::realTime(1, "ms")}},
    {"BM_TagBurst", {bench::realTime(100, "ms"), bench::counterAtMost("songs_kept", 4, "canciones").about("estado guardado")}},
});

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

// The receive path over realistic mixed traffic: parse only, and parse plus
// dispatch into the state of a session without a socket. The corpus mixes
// tagged PRIVMSG (time, msgid, account), TAGMSG typing notices, JOIN, PART,
// QUIT, MODE, NAMES replies of 40 nicks, NOTICE with colour codes and PING.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"
#include "irc/IrcMessage.h"

#include "BenchSupport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times 200,000 generated IRC lines twice: through the parser alone as bytes, and through a whole
// session as text. buildCorpus makes the lines from the loop index alone, with no random draws, so
// each run sees the same traffic. Both benchmarks share the one corpus, fetched before their timed
// loops. The dispatch run uses a new Session per iteration and moves its clock along with the time
// tags, which works because line n of the corpus was made from index n.
constexpr int kChannels = 20;
constexpr int kNicks = 400;
constexpr int kCorpusLines = 200'000;

QString nickOf(int n)
{
    return QStringLiteral("usuario%1").arg(n % kNicks);
}

QString sourceOf(int n)
{
    return nickOf(n) + QStringLiteral("!~u%1@host-%1.dsl.example.net").arg(n % kNicks);
}

QString channelOf(int n)
{
    return QStringLiteral("#sala%1").arg(n % kChannels);
}

// Second i of the traffic, with i % 1000 as milliseconds: i = 3661 gives 11:01:01.661. Hours run
// from 10 to 19, so the tags start again after 36,000 lines.
QString timeTag(int i)
{
    return QStringLiteral("time=2026-01-01T%1:%2:%3.%4Z")
        .arg(10 + (i / 3600) % 10, 2, 10, QLatin1Char('0'))
        .arg((i / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 1000, 3, 10, QLatin1Char('0'));
}

QStringList buildCorpus(int count)
{
    static const QStringList texts{
        QStringLiteral("hola a todos, ¿qué tal va la tarde?"),
        QStringLiteral("mirad esto: https://www.example.org/articulo?id=42&ref=chat"),
        QStringLiteral("jajaja 😂😂 no puede ser"),
        QStringLiteral("a las 10:30 quedamos en la plaza :)"),
        QStringLiteral("¿alguien sabe cómo se configura el cliente para usar TLS en el puerto 6697?"),
        QStringLiteral("ok"),
    };
    QStringList lines;
    lines.reserve(count + count / 10);
    // Each pass adds exactly one line, whichever case it takes. BM_ParseAndDispatch relies on this
    // to work out a line's time from its position.
    for (int i = 0; lines.size() < count; ++i) {
        // Seven kinds take one line in twenty each and the default takes the other thirteen, so
        // 65% of the corpus is PRIVMSG.
        const int kind = i % 20;
        const QString src = sourceOf(i * 7);
        const QString chan = channelOf(i);
        switch (kind) {
        case 0:
            lines << QStringLiteral("@account=%1;%2 :%3 JOIN %4 %1 :Nombre Real %1").arg(nickOf(i * 7), timeTag(i), src, chan);
            break;
        case 1:
            lines << QStringLiteral("@%1 :%2 PART %3 :Hasta luego: me voy a cenar").arg(timeTag(i), src, chan);
            break;
        case 2:
            lines << QStringLiteral("@+typing=active;%1 :%2 TAGMSG %3").arg(timeTag(i), src, chan);
            break;
        case 3:
            // Both o and v take a nick, so +ov needs two, here neighbours in the numbering.
            lines << QStringLiteral(":ChanServ!services@services.test MODE %1 +ov %2 %3").arg(chan, nickOf(i), nickOf(i + 1));
            break;
        case 4: {
            QString names;
            // Forty consecutive nicks, wrapping at 400, so none repeats within a line. The
            // prefixes cycle every eight: in each group the fourth nick gets +, the fifth @, the
            // sixth % and the eighth ~.
            for (int k = 0; k < 40; ++k) {
                static const char *const prefixes[] = {"", "", "", "+", "@", "%", "", "~"};
                names += QString::fromLatin1(prefixes[k % 8]) + nickOf(i + k) + QLatin1Char(' ');
            }
            lines << QStringLiteral(":irc.test 353 yo = %1 :%2").arg(chan, names.trimmed());
            break;
        }
        case 5:
            lines << QStringLiteral("@%1 :irc.test NOTICE yo :\u0003" "04,01Aviso\u000f: \u0002mantenimiento\u0002 a las \u000312" "03:00\u000f UTC")
                         .arg(timeTag(i));
            break;
        case 6:
            // Kind 6 comes at i = 6, 26, 46 and so on: 6 and 46 become QUIT, 26 becomes PING.
            if (i % 40 == 6)
                lines << QStringLiteral("@%1 :%2 QUIT :Ping timeout: 240 seconds").arg(timeTag(i), src);
            else
                lines << QStringLiteral("PING :irc.test");
            break;
        default:
            lines << QStringLiteral("@%1;msgid=Zx%2AbQ;account=%3 :%4 PRIVMSG %5 :%6")
                         .arg(timeTag(i))
                         .arg(i)
                         .arg(nickOf(i * 7), src, chan, texts[i % texts.size()]);
            break;
        }
    }
    return lines;
}

// Built on the first call and kept, so a benchmark that is run again with another iteration count
// does not build it again.
const QStringList &corpus()
{
    static const QStringList lines = buildCorpus(kCorpusLines);
    return lines;
}

QList<QByteArray> corpusBytes()
{
    QList<QByteArray> bytes;
    for (const QString &line : corpus())
        bytes << line.toUtf8();
    return bytes;
}

// The time tags start at 2026-01-01T10:00:00Z and move one second a line.
constexpr qint64 kTrafficStartMs = 1'767'261'600'000LL;

// A registered session joined to all 20 channels before any traffic arrives. Its clock starts at
// the time of the first tag. The sender callback counts outgoing lines through `this`, so the
// object must not move.
struct Session {
    VirtualClock clock{kTrafficStartMs};
    std::unique_ptr<IRCService> service;
    qint64 written = 0;

    Session()
    {
        Config config;
        service = std::make_unique<IRCService>(clock, config);
        service->startSessionWithoutSocket(QStringLiteral("yo"), [this](const QString &) {
            ++written;
            return true;
        });
        service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
        service->processIncoming(QStringLiteral(":irc.test 001 yo :Bienvenido"));
        service->processIncoming(QStringLiteral(":irc.test 005 yo PREFIX=(qaohv)~&@%+ CHANMODES=beI,k,l,imnpst :are supported"));
        for (int c = 0; c < kChannels; ++c)
            service->processIncoming(QStringLiteral(":yo!u@h JOIN #sala%1").arg(c));
    }
};

void BM_ParseOnly(benchmark::State &state)
{
    const QList<QByteArray> lines = corpusBytes();
    qint64 parsed = 0;
    for (auto _ : state) {
        for (const QByteArray &line : lines) {
            auto message = parseIrcBytes(line.constData(), line.size());
            benchmark::DoNotOptimize(message);
            // Adds 1 for a line that parsed and 0 for one that did not.
            parsed += message.has_value();
        }
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
    benchmark::DoNotOptimize(parsed);
}
// At 200,000 lines a pass, the target of 2 million lines per second allows 100 ms per iteration.
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_ParseAndDispatch(benchmark::State &state)
{
    const QStringList &lines = corpus();
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>();
        state.ResumeTiming();
        // The local clock keeps pace with the time tags, as in a live session.
        for (qsizetype n = 0; n < lines.size(); ++n) {
            // Wraps at 36,000 like the hours in timeTag, so the clock returns to 10:00:00 together
            // with the tags and stays less than a second behind them.
            session->clock.setWallTime(kTrafficStartMs + (n % 36000) * 1000);
            session->service->processIncoming(lines[n]);
        }
        state.PauseTiming();
        // Guards the figure: a session that lost channels or never wrote a line would be timed for
        // less work. SkipWithError does not leave the loop by itself, hence the break.
        if (session->service->channels().size() < kChannels || session->written == 0) {
            state.SkipWithError("the session state did not follow the traffic");
            break;
        }
        // Destroys the session while timing is paused. Left to the end of the scope, its teardown
        // would be counted.
        session.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
// The target of 0.3 million lines per second allows about 0.67 s for one pass.
BENCHMARK(BM_ParseAndDispatch)->Unit(benchmark::kMillisecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_ParseOnly", {bench::counterAtLeast("items_per_second", 2, "M líneas/s", 1e-6)}},
    {"BM_ParseAndDispatch", {bench::counterAtLeast("items_per_second", 0.3, "M líneas/s", 1e-6)}},
});

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

// Channel state under load: a 10,000-user channel's NAMES burst and WHO reply
// applied and published to the screens, and the channel-states snapshot of 50 channels
// with full message buffers.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Measures what a 10,000-user channel and fifty full channels cost a session that has no socket.
// namesBurst and whoBurst build server text and inChunks packs it into blocks. The benchmarks feed
// those blocks to a Session's service, let posted events run after each timed one, then read the
// channel states from the notifier. The NAMES and WHO runs build a new Session per iteration,
// since the users stay in it, while the snapshot run keeps one. The members of Session are
// destroyed in reverse order, so the notifier goes before the service and the service before the
// clock.
struct Session {
    VirtualClock clock;
    std::unique_ptr<IRCService> service;
    std::unique_ptr<ChannelStatesNotifier> states;
    int published = 0;

    // Leaves the session welcomed as `me`, with the 005 line mapping qaohv to ~&@%+ so that the @
    // and + in the bursts stand for o and v. The sender callback accepts each outgoing line and
    // drops it.
    Session()
    {
        Config config;
        service = std::make_unique<IRCService>(clock, config);
        service->startSessionWithoutSocket(QStringLiteral("me"), [](const QString &) { return true; });
        service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
        service->processIncoming(QStringLiteral(":irc.test 001 me :Bienvenido"));
        service->processIncoming(
            QStringLiteral(":irc.test 005 me PREFIX=(qaohv)~&@%+ CHANMODES=beI,k,l,imnpst :are supported"));
        states = std::make_unique<ChannelStatesNotifier>(*service);
        // The lambda holds `this`, so a Session must stay where it was built. Its context object
        // is the notifier itself, which ends the connection when it goes.
        QObject::connect(states.get(), &NotifierBase::changed, states.get(), [this] { ++published; });
    }
};

// Lines as the socket hands them over: chunks of about 16 KiB, each holding
// whole lines.
QStringList inChunks(const QStringList &lines)
{
    QStringList chunks;
    QString chunk;
    for (const QString &l : std::as_const(lines)) {
        chunk += l + QStringLiteral("\r\n");
        // The size is checked after a line is added, so a line is never split and a chunk may pass
        // 16,384 characters by part of one line.
        if (chunk.size() > 16384) {
            chunks.append(chunk);
            chunk.clear();
        }
    }
    if (!chunk.isEmpty())
        chunks.append(chunk);
    return chunks;
}

// The server's answer to the own join of a channel with `users` members.
QStringList namesBurst(int users)
{
    // The own JOIN comes first because the 353 lines that follow describe a channel the session
    // must already be in.
    QStringList lines{QStringLiteral(":me!me@self JOIN #enorme")};
    QStringList names{QStringLiteral("@me!me@self")};
    // Starts at 1 because `me` is already in the list, which makes exactly `users` names. A
    // multiple of both 50 and 11, such as 550, gets @.
    for (int i = 1; i < users; ++i) {
        const QString prefix = i % 50 == 0 ? QStringLiteral("@") : i % 11 == 0 ? QStringLiteral("+") : QString();
        // The host part is i % 4096 in hexadecimal: user 50 becomes @usuario50!u50@2001:db8:32::1.
        // Hosts repeat after 4096 users, nicks do not.
        names.append(QStringLiteral("%1usuario%2!u%2@2001:db8:%3::1").arg(prefix).arg(i).arg(i % 4096, 0, 16));
    }
    QString line;
    for (const QString &name : names) {
        // The joining space is not counted, so the names can reach 401 characters. With the 28 of
        // the header and CR LF that is 431, within the 512 of a classic IRC line.
        if (line.size() + name.size() > 400) {
            lines.append(QStringLiteral(":irc.test 353 me = #enorme :") + line);
            line.clear();
        }
        if (!line.isEmpty())
            line += QLatin1Char(' ');
        line += name;
    }
    // The last names are still in `line` when the loop ends, so they need their own 353 before the
    // 366 closes the list.
    lines.append(QStringLiteral(":irc.test 353 me = #enorme :") + line);
    lines.append(QStringLiteral(":irc.test 366 me #enorme :End of /NAMES list."));
    return inChunks(lines);
}

// The WHO reply for the same channel, one row per member.
QStringList whoBurst(int users)
{
    QStringList lines;
    // Rows begin at 1, so 10,000 users give 9,999 rows and none for `me`. Nick, user and host
    // follow the same formulas as namesBurst, so each row describes a member already listed.
    for (int i = 1; i < users; ++i)
        lines.append(QStringLiteral(":irc.test 352 me #enorme u%1 2001:db8:%2::1 irc.test usuario%1 H :0 Usuario %1")
                         .arg(i)
                         .arg(i % 4096, 0, 16));
    lines.append(QStringLiteral(":irc.test 315 me #enorme :End of /WHO list."));
    return inChunks(lines);
}

void BM_NamesBurst10k(benchmark::State &state)
{
    const QStringList chunks = namesBurst(10000);
    int snapshots = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Session s;
        state.ResumeTiming();
        // Each chunk is one turn of the event loop, as the socket delivers it.
        for (const QString &chunk : chunks) {
            s.service->processIncoming(chunk);
            QCoreApplication::sendPostedEvents();
        }
        benchmark::DoNotOptimize(s.states->state().value(QStringLiteral("#enorme")).users.size());
        state.PauseTiming();
        if (s.states->state().value(QStringLiteral("#enorme")).users.size() != 10000)
            state.SkipWithError("not every user arrived");
        // Overwritten in each iteration, so the counter shows the publications of the last run and
        // not a sum.
        snapshots = s.published;
        state.ResumeTiming();
    }
    state.counters["chunks"] = double(chunks.size());
    state.counters["snapshots"] = double(snapshots);
}
BENCHMARK(BM_NamesBurst10k)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_WhoReply10k(benchmark::State &state)
{
    const QStringList names = namesBurst(10000);
    const QStringList rows = whoBurst(10000);
    for (auto _ : state) {
        state.PauseTiming();
        Session s;
        for (const QString &chunk : names)
            s.service->processIncoming(chunk);
        // Delivers what the NAMES burst posted while timing is still paused, so that it does not
        // fall into the first WHO chunk.
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
        for (const QString &chunk : rows) {
            s.service->processIncoming(chunk);
            QCoreApplication::sendPostedEvents();
        }
        state.PauseTiming();
        if (s.states->state().value(QStringLiteral("#enorme")).users.size() != 10000)
            state.SkipWithError("a WHO row added or lost a user");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WhoReply10k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ChannelStatesSnapshot50x1000(benchmark::State &state)
{
    Session s;
    for (int c = 0; c < 50; ++c) {
        const QString name = QStringLiteral("#canal%1").arg(c);
        s.service->processIncoming(QStringLiteral(":me!me@self JOIN ") + name);
        // A copy: the thousand messages go into it alone and the registry sees them only through
        // store() below.
        IrcChannel record = *s.service->channel(name);
        for (int i = 0; i < 1000; ++i) {
            ChatMessage m;
            m.nick = QStringLiteral("nick%1").arg(i % 40);
            m.channel = name;
            m.message = QStringLiteral("Mensaje número %1 del canal %2 con algo de texto").arg(i).arg(c);
            m.timestamp = QDateTime::fromMSecsSinceEpoch(1767225600000LL + i * 1000, Qt::UTC);
            m.messageId = QStringLiteral("id-%1-%2").arg(c).arg(i);
            record.addMessage(m);
        }
        s.service->channelRegistry().store(record);
    }
    for (auto _ : state) {
        s.states->refresh();
        benchmark::DoNotOptimize(s.states->state().size());
        // The session touches one channel after each snapshot, as a new line
        // would: the cost of parting from the shared copy is counted too.
        IrcChannel touched = *s.service->channel(QStringLiteral("#canal7"));
        touched.topic = QStringLiteral("tema");
        s.service->channelRegistry().store(touched);
    }
    state.counters["channels"] = double(s.states->state().size());
}
BENCHMARK(BM_ChannelStatesSnapshot50x1000)->Unit(benchmark::kMicrosecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_NamesBurst10k", {bench::realTime(50, "ms")}},
    {"BM_ChannelStatesSnapshot50x1000", {bench::realTime(1, "ms")}},
});

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run, as they deliver posted events through it.
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

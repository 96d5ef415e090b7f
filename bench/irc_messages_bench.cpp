// Incoming channel messages through the whole receive path: 100,000 PRIVMSG
// lines spread over 50 conversations, 2000 each, so every buffer passes its
// limit of 1000 halfway and from then on each line trims one record; every
// line checks its id against the buffer.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/ConversationBuffer.h"
#include "irc/IRCService.h"

#include "BenchSupport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kChannels = 50;
constexpr int kLines = 100'000;

struct Session {
    VirtualClock clock;
    std::unique_ptr<IRCService> service;
    QStringList lines;
    qint64 heard = 0;

    explicit Session(bool withPins = false)
    {
        Config config;
        service = std::make_unique<IRCService>(clock, config);
        QObject::connect(service.get(), &IRCService::messageReceived, service.get(), [this](const ChatMessage &) { ++heard; });
        service->startSessionWithoutSocket(QStringLiteral("ana"), [](const QString &) { return true; });
        service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
        service->processIncoming(QStringLiteral(":irc.test 001 ana :hola"));
        for (int c = 0; c < kChannels; ++c)
            service->processIncoming(QStringLiteral(":ana!u@h JOIN #sala%1").arg(c));
        // A pinned line in each conversation, as a channel with pins has.
        for (int c = 0; withPins && c < kChannels; ++c) {
            service->processIncoming(QStringLiteral("@msgid=pin%1 :bea!u@h PRIVMSG #sala%1 :fijado").arg(c));
            service->pinMessage(QStringLiteral("#sala%1").arg(c), QStringLiteral("pin%1").arg(c), false);
        }
        lines.reserve(kLines);
        for (int i = 0; i < kLines; ++i)
            lines << QStringLiteral("@msgid=id%1;time=2026-01-01T10:00:00.000Z :nick%2!u@host%2 PRIVMSG #sala%3 :mensaje número %1 con algo de texto")
                         .arg(i)
                         .arg(i % 200)
                         .arg(i % kChannels);
        heard = 0;
    }
};

void BM_IncomingPrivmsg(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>(state.range(0) != 0);
        state.ResumeTiming();
        for (const QString &line : std::as_const(session->lines))
            session->service->processIncoming(line);
        state.PauseTiming();
        const bool complete = session->heard == kLines;
        session.reset();
        if (!complete) {
            state.SkipWithError("not every line became a message");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
// Argument 1: each conversation holds a pinned line.
BENCHMARK(BM_IncomingPrivmsg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The buffer alone: appends past the limit with the duplicate check.
void BM_BufferAppendFull(benchmark::State &state)
{
    ChatMessage base;
    base.nick = QStringLiteral("bea");
    base.channel = QStringLiteral("#sala");
    base.message = QStringLiteral("hola");
    base.timestamp = QDateTime::fromMSecsSinceEpoch(1767225600000);
    QList<ChatMessage> records;
    for (int i = 0; i < kLines; ++i) {
        ChatMessage m = base;
        m.messageId = QStringLiteral("id%1").arg(i);
        records << m;
    }
    for (auto _ : state) {
        ConversationBuffer buffer;
        for (const ChatMessage &m : std::as_const(records))
            buffer.append(m);
        benchmark::DoNotOptimize(buffer.size());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_BufferAppendFull)->Unit(benchmark::kMillisecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_IncomingPrivmsg", {bench::realTime(1000, "ms")}},
});

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

// The 10 s sweep of temporary messages over 50 conversations of 1000
// messages each: with no temporary message it looks at nothing (only the
// records given an expiry are indexed), and with one expiring record per
// conversation it looks at those only.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"

#include "BenchSupport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kChannels = 50;
constexpr int kPerChannel = 1000;

struct Session {
    VirtualClock clock;
    std::unique_ptr<IRCService> service;

    explicit Session(bool withExpiry)
    {
        Config config;
        service = std::make_unique<IRCService>(clock, config);
        service->startSessionWithoutSocket(QStringLiteral("ana"), [](const QString &) { return true; });
        service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
        service->processIncoming(QStringLiteral(":irc.test 001 ana :hola"));
        for (int c = 0; c < kChannels; ++c) {
            service->processIncoming(QStringLiteral(":ana!u@h JOIN #sala%1").arg(c));
            for (int i = 0; i < kPerChannel; ++i)
                service->processIncoming(QStringLiteral("@msgid=c%1m%2 :bea!u@h PRIVMSG #sala%1 :mensaje %2").arg(c).arg(i));
            // Far in the future: looked at by every sweep, never removed.
            if (withExpiry)
                service->setMessageExpiry(QStringLiteral("#sala%1").arg(c), QStringLiteral("c%1m500").arg(c), 365LL * 86'400'000);
        }
    }
};

void BM_SweepWithoutTemporaryMessages(benchmark::State &state)
{
    Session s(false);
    for (auto _ : state)
        s.service->sweepExpiredMessages();
    state.counters["records"] = kChannels * kPerChannel;
}
BENCHMARK(BM_SweepWithoutTemporaryMessages)->Unit(benchmark::kMicrosecond);

void BM_SweepWithOneTemporaryMessagePerConversation(benchmark::State &state)
{
    Session s(true);
    for (auto _ : state)
        s.service->sweepExpiredMessages();
}
BENCHMARK(BM_SweepWithOneTemporaryMessagePerConversation)->Unit(benchmark::kMicrosecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_SweepWithoutTemporaryMessages", {bench::realTime(0.5, "ms")}},
});

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

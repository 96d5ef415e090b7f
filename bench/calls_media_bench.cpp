// End-to-end audio latency through a local Janus (target: under 150 ms):
// a client publishes a test microphone that beeps once a second, another
// one in the same room receives it; the delay is from a beep's start at the
// sender's microphone to its start in the receiver's decoded sound.
//
// Media needs an interface other than loopback, so this runs in a network
// namespace of its own:
//   bash tests/testnet/janus/in-netns.sh build/release/bench/calls_media_bench
#include "CallsTestSupport.h"
#include "JanusProcess.h"
#include "calls/VideoRoomService.h"
#include "calls/webrtc/WebRtcRoomClient.h"
#include "core/Clock.h"
#include "core/Http.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>

namespace {

void BM_AudioLatencyThroughJanus(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("TERTULIA_NETNS_IFACE")) {
        state.SkipWithError("run under tests/testnet/janus/in-netns.sh");
        return;
    }
    Janus janus;
    if (!janus.launch()) {
        state.SkipWithError(("Janus did not start: " + janus.error).toStdString().c_str());
        return;
    }
    Http http;
    SystemClock clock;
    FakeHttpServer tokens;
    tokens.listen(true);
    trustTestCa(tokens);
    QStringList handedOut;
    for (int i = 0; i < 2; ++i) {
        const QString token = QStringLiteral("bench%1-%2").arg(i).arg(QRandomGenerator::global()->generate(), 0, 16);
        if (!janus.addToken(http, token)) {
            state.SkipWithError("Janus took no token");
            return;
        }
        handedOut << token;
    }
    int next = 0;
    tokens.route("POST", "/token", [&](const FakeHttpServer::Request &) { return json({{"token", handedOut.value(next++)}}); });
    auto makeService = [&] {
        WebRtcRoomClient::Settings settings;
        settings.caFile = TestCertificates::get().caFile;
        settings.testSources = true;
        settings.silentOutput = true;
        settings.testWave = QStringLiteral("ticks");
        settings.measureOnsets = true;
        return std::make_unique<VideoRoomService>(VideoRoomService::Settings{janus.url(), tokens.url("/token").toString()}, http,
                                                  clock, [settings] { return std::make_unique<WebRtcRoomClient>(settings); });
    };
    auto ana = makeService(), luis = makeService();
    bool joined = false;
    if (Started<bool> a = start(ana->connectOnce(QStringLiteral("sala-latencia"), QStringLiteral("ana"), true)); a.wait(20000) && a.get()) {
        Started<bool> b = start(luis->connectOnce(QStringLiteral("sala-latencia"), QStringLiteral("luis")));
        joined = b.wait(20000) && b.get();
    }
    if (!joined) {
        state.SkipWithError("the clients did not join");
        return;
    }
    auto *sender = static_cast<WebRtcRoomClient *>(ana->room());
    auto *receiver = static_cast<WebRtcRoomClient *>(luis->room());
    start(sender->setMicrophoneEnabled(true)).wait();
    for (auto _ : state) {
        spinUntil([&] { return receiver->receivedOnsets().size() >= 8; }, 15000);
        state.SetIterationTime(1.0);
    }
    // Each received beep belongs to the last beep sent before it (they are a second apart).
    const QList<qint64> sent = sender->sentOnsets(), received = receiver->receivedOnsets();
    QList<double> delays;
    for (qint64 at : received) {
        qint64 origin = -1;
        for (qint64 s : sent)
            if (s <= at)
                origin = s;
        if (origin >= 0 && at - origin < 1000000)
            delays << double(at - origin) / 1000.0;
    }
    if (delays.size() > 2)
        delays.removeFirst(); // the first may have been cut by the link coming up
    if (delays.isEmpty()) {
        state.SkipWithError("no beep arrived");
        return;
    }
    std::sort(delays.begin(), delays.end());
    const double median = delays.at(delays.size() / 2);
    state.counters["beeps"] = double(delays.size());
    state.counters["max_ms"] = delays.constLast();
    state.counters["median_ms"] = median;
    start(luis->disconnect()).wait(10000);
    start(ana->disconnect()).wait(10000);
}
BENCHMARK(BM_AudioLatencyThroughJanus)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_AudioLatencyThroughJanus", {bench::counterAtMost("median_ms", 150, "ms").about("mediana de la latencia de audio")}},
});

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

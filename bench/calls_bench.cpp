// The voice channels panel rebuilt with 50 rooms of 20 members (target:
// 5 ms), the Qt thread's share of a core while one or two 720p30 streams are
// decoded and shown (targets: 15 %, 30 %), and the sealing of 720p frames
// (target: 1 ms a frame). The streams come from local test
// sources through the client's own receive path (VP8 packets, depayloader,
// decoder, frame hand-over, QVideoWidget); no media server is involved.
#include "calls/FrameCipher.h"
#include "calls/VoiceChannelsPanel.h"
#include "calls/VoiceChannelsService.h"
#include "calls/webrtc/VideoFrameDelivery.h"
#include "core/Clock.h"
#include "core/Http.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVideoWidget>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <memory>

namespace {

void settle()
{
    for (int i = 0; i < 2; ++i)
        QCoreApplication::processEvents();
}

// One canned directory answer on loopback.
class DirectoryServer : public QTcpServer
{
public:
    explicit DirectoryServer(QByteArray body) : m_body(std::move(body))
    {
        listen(QHostAddress::LocalHost, 0);
        QObject::connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                             QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    s->disconnectFromHost();
                });
            }
        });
    }

private:
    QByteArray m_body;
};

QByteArray directory(int rooms, int members)
{
    QJsonArray list;
    for (int r = 0; r < rooms; ++r) {
        QJsonArray people;
        for (int m = 0; m < members; ++m)
            people.append(QJsonObject{{"nick", QStringLiteral("persona%1_%2").arg(r).arg(m)},
                                      {"role", m == 0 ? "streamer" : (m % 3 ? "viewer" : "voice")},
                                      {"hand", m % 7 == 0}});
        list.append(QJsonObject{{"id", QString::number(r)},
                                {"name", QStringLiteral("Sala número %1").arg(r)},
                                {"mode", r % 4 == 0 ? "stream" : "voz"},
                                {"owner", QStringLiteral("persona%1_0").arg(r)},
                                {"hasPassword", r % 5 == 0},
                                {"participants", people}});
    }
    return QJsonDocument(QJsonObject{{"rooms", list}}).toJson(QJsonDocument::Compact);
}

// The refresh every 10 s with an unchanged directory (`fresh` = 0), and the
// panel built from nothing (`fresh` = 1: every tile made anew).
void BM_VoiceChannelsPanelRebuild(benchmark::State &state)
{
    const bool fresh = state.range(0) != 0;
    DirectoryServer server(directory(50, 20));
    Http http;
    SystemClock clock;
    VoiceChannelsService service(QStringLiteral("http://127.0.0.1:%1/api/voice_channels.php").arg(server.serverPort()), http, clock);
    bool listed = false;
    [](VoiceChannelsService &s, bool &done) -> QCoro::Task<> {
        co_await s.listRooms(true);
        done = true;
    }(service, listed);
    QElapsedTimer wait;
    wait.start();
    while (!listed && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (service.rooms().size() != 50) {
        state.SkipWithError("the directory did not load");
        return;
    }
    VoiceChannelsPanel panel(service, QStringLiteral("persona3_0"), [](const VoiceRoom &, const QString &, bool) {},
                             [](const QString &, bool) {});
    panel.resize(280, 900);
    panel.show();
    settle();
    for (auto _ : state) {
        if (fresh) {
            VoiceChannelsPanel another(service, QStringLiteral("persona3_0"), [](const VoiceRoom &, const QString &, bool) {},
                                       [](const QString &, bool) {});
            another.resize(280, 900);
            another.show();
            settle();
        } else {
            panel.rebuild();
            settle();
        }
    }
    state.counters["rooms"] = double(service.rooms().size());
}
BENCHMARK(BM_VoiceChannelsPanelRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One or two 720p30 VP8 streams decoded and shown for 10 s; reports the Qt
// thread's CPU time as a share of the wall time (targets: 15 % for one
// stream, 30 % for two).
void BM_TwoStreamsQtThreadShare(benchmark::State &state)
{
    const int streams = int(state.range(0));
    const char *description =
        "videotestsrc is-live=true pattern=ball ! video/x-raw,width=1280,height=720,framerate=30/1 ! "
        "vp8enc deadline=1 cpu-used=8 lag-in-frames=0 target-bitrate=1700000 ! rtpvp8pay mtu=1172 ! "
        "rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=RGBx ! appsink name=out sync=false max-buffers=1 drop=true";
    for (auto _ : state) {
        QVideoWidget tiles[2];
        VideoFrameTarget targets[2];
        GstElement *pipelines[2] = {nullptr, nullptr};
        for (int i = 0; i < streams; ++i) {
            tiles[i].resize(640, 360);
            tiles[i].show();
            targets[i].setSink(tiles[i].videoSink());
            pipelines[i] = gst_parse_launch(description, nullptr);
            GstElement *out = gst_bin_get_by_name(GST_BIN(pipelines[i]), "out");
            deliverFrames(GST_APP_SINK(out), &targets[i]);
            gst_object_unref(out);
        }
        for (int i = 0; i < streams; ++i)
            gst_element_set_state(pipelines[i], GST_STATE_PLAYING);
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuMs();
        QEventLoop loop; // sleeps between events, as the application's loop does
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = threadCpuMs() - cpuStart;
        const double elapsed = double(wall.elapsed());
        for (int i = 0; i < streams; ++i) {
            gst_element_set_state(pipelines[i], GST_STATE_NULL);
            gst_object_unref(pipelines[i]);
        }
        settle();
        state.SetIterationTime(elapsed / 1000.0);
        state.counters["qt_thread_share_pct"] = 100.0 * cpu / elapsed;
        state.counters["frames_per_stream"] = double(targets[0].frames.load() + targets[1].frames.load()) / streams;
    }
}
BENCHMARK(BM_TwoStreamsQtThreadShare)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Sealing and opening one 720p frame as it travels: its VP8 RTP payloads
// (1,160 bytes each, the first one starting the frame). Key frames of this
// camera run to about 60 kB, others to about 7 kB (1.7 Mbit/s at 30 fps).
// Target: under 1 ms per frame, both ways together.
void BM_FrameSealing720p(benchmark::State &state)
{
    const int frameBytes = int(state.range(0));
    const int payloadBytes = 1160;
    const FrameCipher cipher(FrameCipher::drawKey());
    QList<QByteArray> payloads;
    for (int at = 0; at < frameBytes; at += payloadBytes) {
        QByteArray payload(qMin(payloadBytes, frameBytes - at), '\0');
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char((i * 131 + at) & 0xff);
        payload[0] = char(at == 0 ? 0x10 : 0x00); // descriptor: S bit on the frame's first payload
        if (at == 0)
            payload[1] = char(0x00); // a key frame's first byte
        payloads << payload;
    }
    qint64 frames = 0;
    double totalMs = 0;
    for (auto _ : state) {
        const double startMs = threadCpuMs(); // other processes' turns do not count
        for (const QByteArray &payload : payloads) {
            const std::optional<QByteArray> sealed = cipher.seal(FrameCodec::vp8, payload);
            const std::optional<QByteArray> opened = sealed ? cipher.open(FrameCodec::vp8, *sealed) : std::nullopt;
            benchmark::DoNotOptimize(opened);
        }
        totalMs += threadCpuMs() - startMs;
        ++frames;
    }
    state.counters["cpu_ms_per_frame"] = totalMs / double(frames);
}
BENCHMARK(BM_FrameSealing720p)->Arg(7000)->Arg(60000)->Unit(benchmark::kMicrosecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    // The refresh of the built panel; the one built from nothing has no target.
    {"BM_VoiceChannelsPanelRebuild/0", {bench::realTime(5, "ms")}},
    {"BM_TwoStreamsQtThreadShare/1", {bench::counterAtMost("qt_thread_share_pct", 15, "%").about("núcleo del hilo de Qt, un flujo")}},
    {"BM_TwoStreamsQtThreadShare/2", {bench::counterAtMost("qt_thread_share_pct", 30, "%").about("núcleo del hilo de Qt, dos flujos")}},
    {"BM_FrameSealing720p", {bench::counterAtMost("cpu_ms_per_frame", 1, "ms").about("CPU por fotograma, sellar y abrir")}},
});

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    return runBenchmarks(argc, argv);
}

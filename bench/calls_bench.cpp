// The voice channels panel rebuilt with 50 rooms of 20 members (target:
// 5 ms), and the Qt thread's share of a core while two 720p30 streams are
// decoded and shown (target: 30 %). The streams come from local test
// sources through the client's own receive path (VP8 packets, depayloader,
// decoder, frame hand-over, QVideoWidget); no media server is involved.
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
                             [](const QString &) {});
    panel.resize(280, 900);
    panel.show();
    settle();
    for (auto _ : state) {
        if (fresh) {
            VoiceChannelsPanel another(service, QStringLiteral("persona3_0"), [](const VoiceRoom &, const QString &, bool) {},
                                       [](const QString &) {});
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

// Two 720p30 VP8 streams decoded and shown for 10 s; reports the Qt
// thread's CPU time as a share of the wall time.
void BM_TwoStreamsQtThreadShare(benchmark::State &state)
{
    const char *description =
        "videotestsrc is-live=true pattern=ball ! video/x-raw,width=1280,height=720,framerate=30/1 ! "
        "vp8enc deadline=1 cpu-used=8 lag-in-frames=0 target-bitrate=1700000 ! rtpvp8pay mtu=1172 ! "
        "rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=RGBx ! appsink name=out sync=false max-buffers=1 drop=true";
    for (auto _ : state) {
        QVideoWidget tiles[2];
        VideoFrameTarget targets[2];
        GstElement *pipelines[2];
        for (int i = 0; i < 2; ++i) {
            tiles[i].resize(640, 360);
            tiles[i].show();
            targets[i].setSink(tiles[i].videoSink());
            pipelines[i] = gst_parse_launch(description, nullptr);
            GstElement *out = gst_bin_get_by_name(GST_BIN(pipelines[i]), "out");
            deliverFrames(GST_APP_SINK(out), &targets[i]);
            gst_object_unref(out);
        }
        for (GstElement *p : pipelines)
            gst_element_set_state(p, GST_STATE_PLAYING);
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuMs();
        QEventLoop loop; // sleeps between events, as the application's loop does
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = threadCpuMs() - cpuStart;
        const double elapsed = double(wall.elapsed());
        for (GstElement *p : pipelines) {
            gst_element_set_state(p, GST_STATE_NULL);
            gst_object_unref(p);
        }
        settle();
        state.SetIterationTime(elapsed / 1000.0);
        state.counters["qt_thread_share_pct"] = 100.0 * cpu / elapsed;
        state.counters["frames_per_stream"] = double(targets[0].frames.load() + targets[1].frames.load()) / 2.0;
    }
}
BENCHMARK(BM_TwoStreamsQtThreadShare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    return runBenchmarks(argc, argv);
}

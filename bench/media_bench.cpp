// Media from the composer: preparing a 10 MiB JPEG for upload (metadata
// strip and the multipart form; the bytes of large allocations it makes are
// counted), the resident memory a 100 MiB video upload adds over a loopback
// sink, and the first paint of a 24-tile GIF grid whose pictures come later.

#include <QByteArray>

#include "BenchSupport.h"

#include "core/Clock.h"
#include "core/Http.h"
#include "media/GifSearch.h"
#include "media/UploadMedia.h"
#include "media/composer/GifSearchPicker.h"
#include "settings/ThemePalette.h"

#include "MediaTestBytes.h"

#include <QApplication>
#include <QFile>
#include <QHttpMultiPart>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoro/QCoroTask>

#include <atomic>
#include <cstdlib>

namespace {
// Atomic because an allocation can come from any thread while a round is measured. They are
// constant-initialised, so allocations made before main find them ready.
std::atomic<long long> g_bigBytes{0};
std::atomic<int> g_bigCount{0};
std::atomic<bool> g_counting{false};
constexpr std::size_t kBig = 1 << 20;
} // namespace

// Allocations of 1 MiB and more, while a preparation is measured.
extern "C" {
// The C library's own entry points. The replacements below forward to them, since calling malloc
// from inside malloc would recurse without end.
void *__libc_malloc(std::size_t);
void *__libc_realloc(void *, std::size_t);
void *malloc(std::size_t size)
{
    if (size >= kBig && g_counting.load(std::memory_order_relaxed))
    {
        g_bigBytes += (long long)size;
        ++g_bigCount;
    }
    return __libc_malloc(size);
}
// Counts the whole new size, not the growth: a block taken from 10 to 12 MiB adds 12 MiB and one
// allocation, even if it grows in place.
void *realloc(void *p, std::size_t size)
{
    if (size >= kBig && g_counting.load(std::memory_order_relaxed))
    {
        g_bigBytes += (long long)size;
        ++g_bigCount;
    }
    return __libc_realloc(p, size);
}
}

namespace {

// A JPEG of exactly the 10 MiB limit: GPS-bearing EXIF, XMP and a comment
// ahead of a long scan.
QByteArray bigJpeg()
{
    // The last two bytes of the small JPEG make way for the filler, and an end marker closes it
    // again: (small - 2) + (limit - small) + 2 is exactly the limit. The filler holds no 0xFF, so
    // it can't read as a marker inside the scan.
    const QByteArray small = mediatest::jpegWithMetadata(6);
    const qsizetype fill = MediaUploadService::kImageLimit - small.size();
    return small.left(small.size() - 2) + QByteArray(fill, '\x11') + QByteArray("\xff\xd9", 2);
}

void BM_PrepareJpeg10MiB(benchmark::State &state)
{
    const QByteArray original = bigJpeg();
    long long big = 0;
    int copies = 0;
    for (auto _ : state) {
        // Shares its buffer with original, so writing to it has to detach first, and that copy is
        // counted as an allocation of the preparation.
        QByteArray bytes = original;
        // Reset each round, so the counters reported below are those of the last round, not a sum.
        g_bigBytes = 0;
        g_bigCount = 0;
        g_counting = true;
        bytes = stripPhotoMetadata(bytes, QStringLiteral("image/jpeg"));
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart preset;
        preset.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"upload_preset\""));
        preset.setBody("preset");
        form->append(preset);
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"image.jpeg\""));
        file.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("image/jpeg"));
        // The part shares the array instead of copying it, so building the form adds no large
        // allocation for the body.
        file.setBody(bytes);
        form->append(file);
        g_counting = false;
        big = g_bigBytes;
        copies = g_bigCount;
        benchmark::DoNotOptimize(form);
        delete form;
    }
    state.counters["extraCopiesMiB"] = double(big) / double(kBig);
    state.counters["fileMiB"] = double(original.size()) / double(kBig);
    state.counters["extraCopies"] = copies;
}
BENCHMARK(BM_PrepareJpeg10MiB)->Unit(benchmark::kMillisecond);

// Returns a field of the process status in KiB, or -1 if the file can't be opened or the field is
// absent. The name is passed with its colon: from "VmRSS:   12345 kB" the text after the colon is
// trimmed and cut at the space, giving 12345.
long long statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Reads a request whole, throwing its body away, then answers a secure_url.
class SinkServer final : public QTcpServer
{
public:
    SinkServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                auto head = std::make_shared<QByteArray>();
                // Body bytes still to come. It is -1 while the head is being read, 0 when the
                // request is complete and -2 once it has been answered.
                auto left = std::make_shared<qint64>(-1);
                connect(s, &QTcpSocket::readyRead, s, [s, head, left] {
                    while (s->bytesAvailable() > 0) {
                        if (*left < 0) {
                            head->append(s->read(4096));
                            const qsizetype end = head->indexOf("\r\n\r\n");
                            if (end < 0)
                                continue;
                            // The read that completes the head may already hold body bytes, and
                            // these are taken off the length: with the blank line at 196 and 4096
                            // bytes read, 3896 belong to the body. Without a length header the
                            // body counts as empty.
                            qint64 length = 0;
                            for (const QByteArray &l : head->left(end).split('\n'))
                                if (l.toLower().startsWith("content-length:"))
                                    length = l.mid(15).trimmed().toLongLong();
                            *left = length - (head->size() - end - 4);
                        } else {
                            *left -= s->read(qMin<qint64>(s->bytesAvailable(), 1 << 16)).size();
                        }
                    }
                    if (*left == 0) {
                        const QByteArray body = "{\"secure_url\":\"https://res.example/v.mp4\"}";
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                        // Closes after the pending bytes are written, so the answer still goes out
                        // whole.
                        s->disconnectFromHost();
                        *left = -2;
                    }
                });
            }
        });
    }
};

void BM_VideoUpload100MiBResident(benchmark::State &state)
{
    SinkServer sink;
    // No port is given, so the system picks a free one; serverPort() below is valid after this
    // call.
    sink.listen(QHostAddress::LocalHost);
    // Client and sink share this process and its event loop. Any body the sink kept would show up
    // in the resident memory being measured.
    Http http;
    MediaUploadConfig config;
    config.apiBase = QStringLiteral("http://127.0.0.1:%1").arg(sink.serverPort());
    config.account = QStringLiteral("cuenta");
    config.preset = QStringLiteral("preset");
    MediaUploadService service(http, config);
    double rise = 0;
    bool ok = true;
    for (auto _ : state) {
        // The peak is measured from before the file is read.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        // Writing 5 resets the peak (VmHWM) to the current resident size. Otherwise a round would
        // report the highest peak of those before it.
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        // QFile buffers the write; closing pushes it to the kernel before the baseline is read.
        clear.close();
        const long long before = statusKiB("VmRSS:");
        // Filling the array touches its pages, so the video itself is part of the rise. It is then
        // moved into the upload, leaving no second reference here.
        QByteArray video(MediaUploadService::kVideoLimit, 'v');
        const UploadResult r = QCoro::waitFor(service.uploadVideo(std::move(video), QStringLiteral("video/mp4")));
        ok = ok && r.url.has_value();
        // KiB to MiB: a baseline of 60000 and a peak of 165000 give about 102.5.
        rise = double(statusKiB("VmHWM:") - before) / 1024.0;
    }
    if (!ok)
        state.SkipWithError("the upload failed");
    state.counters["rssRiseMiB"] = rise;
    state.counters["allowedMiB"] = 100.0 + 8.0;
}
BENCHMARK(BM_VideoUpload100MiBResident)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ignores the query and never suspends, so the results are ready without a network or a wait.
QCoro::Task<QList<GifResult>> twentyFour(QString)
{
    QList<GifResult> out;
    for (int i = 0; i < 24; ++i)
        out.append(GifResult{QStringLiteral("https://media.giphy.com/p%1.gif").arg(i), QStringLiteral("https://media.giphy.com/o%1.gif").arg(i)});
    co_return out;
}

void BM_GifGridFirstPaint(benchmark::State &state)
{
    VirtualClock clock;
    const AppTheme theme = *findBuiltInTheme(ThemeNames::claro);
    // Pictures arrive much later than the first paint.
    auto later = [&clock](QUrl) -> QCoro::Task<std::optional<QByteArray>> {
        // An hour of virtual time. The clock moves by just the debounce in each round, so the
        // tiles are painted without pictures.
        co_await clock.sleep(3'600'000);
        co_return std::nullopt;
    };
    for (auto _ : state) {
        state.PauseTiming();
        auto picker = std::make_unique<GifPicker>([](const QString &) {}, theme, clock, twentyFour, later);
        picker->resize(420, GifPicker::kHeight);
        picker->show();
        // Delivers the events of showing the window now, so that they don't fall into the timed
        // part.
        QApplication::processEvents();
        picker->onQueryChanged(QStringLiteral("gato"));
        state.ResumeTiming();
        // Runs out the debounce begun by onQueryChanged without really waiting for it.
        clock.advance(GifPicker::kDebounceMs);
        QApplication::processEvents();
        // Paints at once, where update() would leave the paint for a later turn of the event loop,
        // outside the timing.
        picker->repaint();
        state.PauseTiming();
        if (picker->tiles().size() != 24)
            state.SkipWithError("the grid did not fill");
        // Destroyed while the timer is paused, so tearing down the tiles is not part of the
        // figure.
        picker.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GifGridFirstPaint)->Unit(benchmark::kMillisecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_PrepareJpeg10MiB", {bench::realTime(30, "ms"), bench::counterAtMost("extraCopies", 1, "copias").about("de 1 MiB o más en memoria")}},
    {"BM_VideoUpload100MiBResident", {bench::counterAtMost("rssRiseMiB", 108, "MiB").about("subida de la memoria residente")}},
    {"BM_GifGridFirstPaint", {bench::realTime(16, "ms")}},
});

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

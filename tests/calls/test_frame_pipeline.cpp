/*
 * Runs short GStreamer pipelines inside the test process and checks what comes out of them. For
 * the encryption tests, run() hooks sealing and opening onto pads around the payloader and
 * depayloader, plays to the end and returns counts and log lines for the tests to judge. Hooks and
 * counters are attached before the pipeline plays, and it is stopped before the locals they point
 * to go away. Another test feeds an appsink into a video sink while the Qt thread is blocked, to
 * check how pictures cross from the streaming threads.
 */
#include "calls/webrtc/FrameCryptStage.h"
#include "calls/webrtc/VideoFrameDelivery.h"
#include "core/Log.h"

#include <QSignalSpy>
#include <QTest>
#include <QVideoSink>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

// Encoded frames sealed between encoder and payloader and opened between
// depayloader and decoder, in a local pipeline without a network: with the
// room's key every frame decodes; with another key or none, not one.
class TestFramePipeline : public QObject
{
    Q_OBJECT

    struct Run {
        // Buffers that reached the final sink, counted after the decoder; opened and dropped are
        // the opener's own counts, which for video are RTP packets and not frames.
        int decoded = 0;
        int opened = 0;
        int dropped = 0;
        QStringList lines;
    };

    // An empty key stands for a side that has none. If the pipeline cannot be built, the result
    // keeps its zero counts, so tests that expect media fail, while those that expect zero decoded
    // frames need a further check to notice.
    static Run run(const QString &kind, const QByteArray &sealKey, const QByteArray &openKey)
    {
        const bool video = kind == QLatin1String("video");
        // The small mtu lets a large VP8 frame span several packets, and the short key frame
        // distance brings several key frames into 30 frames. For audio, 960 samples at 48000 Hz
        // are 20 ms, so 50 buffers make one second. With sync=false the sink does not wait for the
        // clock.
        const QString description = video
            ? QStringLiteral("videotestsrc num-buffers=30 pattern=ball ! video/x-raw,width=320,height=240,framerate=30/1 ! "
                             "vp8enc deadline=1 keyframe-max-dist=10 ! rtpvp8pay name=pay mtu=600 ! rtpvp8depay name=depay ! "
                             "vp8dec ! fakesink name=out sync=false")
            : QStringLiteral("audiotestsrc num-buffers=50 samplesperbuffer=960 ! audio/x-raw,rate=48000,channels=1 ! opusenc ! "
                             "rtpopuspay name=pay ! rtpopusdepay name=depay ! opusdec ! fakesink name=out sync=false");
        Run result;
        // The observer holds a reference to the local result, so every return below has to remove
        // it first.
        const int observer = Log::addObserver([&result](const QString &line) { result.lines << line; });
        GError *error = nullptr;
        GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
        if (error) {
            qWarning() << error->message;
            g_error_free(error);
            Log::removeObserver(observer);
            return result;
        }
        const FrameCodec codec = video ? FrameCodec::vp8 : FrameCodec::opus;
        // Returns a pad reference that the caller must release. The element's own reference can go
        // at once, because the pipeline keeps the element alive.
        auto pad = [pipeline](const char *element, const char *name) {
            GstElement *e = gst_bin_get_by_name(GST_BIN(pipeline), element);
            GstPad *p = gst_element_get_static_pad(e, name);
            gst_object_unref(e);
            return p;
        };
        // VP8 is sealed as RTP payloads, Opus as frames (see FrameCodec).
        GstPad *paySink = pad("pay", video ? "src" : "sink");
        // For video both hooks sit on the RTP link between payloader and depayloader; for audio
        // they sit outside the pair, on the encoded frames.
        GstPad *depaySrc = pad("depay", video ? "sink" : "src");
        GstPad *outSink = pad("out", "sink");
        sealFramesAt(paySink, codec, sealKey);
        const FrameCryptCounts *opened = openFramesAt(depaySrc, codec, openKey);
        // Atomic because the probe runs on a streaming thread while this thread waits and reads.
        std::atomic<int> decoded{0};
        gst_pad_add_probe(outSink, GST_PAD_PROBE_TYPE_BUFFER, [](GstPad *, GstPadProbeInfo *, gpointer n) {
            ++*static_cast<std::atomic<int> *>(n);
            return GST_PAD_PROBE_OK;
        }, &decoded, nullptr);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus *bus = gst_element_get_bus(pipeline);
        // The end-of-stream message is posted once the sink has seen the end, so the frames have
        // passed by then. After 20 seconds without a message this returns null, and the counts
        // show how far the run got.
        GstMessage *end = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        // An error ends the wait and is printed but does not fail the run; the tests judge by the
        // counts.
        if (end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_ERROR) {
            GError *failure = nullptr;
            gst_message_parse_error(end, &failure, nullptr);
            qWarning() << "pipeline error" << (failure ? failure->message : "");
            if (failure)
                g_error_free(failure);
        }
        if (end)
            gst_message_unref(end);
        gst_object_unref(bus);
        result.opened = opened->passed.load();
        result.dropped = opened->dropped.load();
        // Stops the streaming threads, so the probe can no longer touch the local counter when it
        // is read below.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        result.decoded = decoded.load();
        gst_object_unref(paySink);
        gst_object_unref(depaySrc);
        gst_object_unref(outSink);
        gst_object_unref(pipeline);
        QCoreApplication::processEvents(); // the stage's log lines come through the event loop
        // Removing the observer before the events have run would lose the queued log lines.
        Log::removeObserver(observer);
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        // A QSKIP in initTestCase skips the whole class, so a machine without these plugins
        // reports a skip and not failures.
        for (const char *name : {"vp8enc", "vp8dec", "rtpvp8pay", "rtpvp8depay", "opusenc", "opusdec", "rtpopuspay", "rtpopusdepay"})
            if (GstElementFactory *f = gst_element_factory_find(name))
                gst_object_unref(f);
            else
                QSKIP(qPrintable(QStringLiteral("GStreamer element missing: ") + QString::fromLatin1(name)));
    }

    void onlyTheRoomsKeyDecodes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("sealKey");
        QTest::addColumn<QByteArray>("openKey");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("logged"); // the one line the opener logs; empty: none
        const QByteArray key = QByteArray::fromHex("8f1e2d3c4b5a69788796a5b4c3d2e1f0");
        // Differs from key in a single bit (0x8f against 0x0f), so nearly the right key must fail
        // too.
        const QByteArray other = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
        for (const char *kind : {"video", "audio"}) {
            const QString k = QString::fromLatin1(kind);
            QTest::newRow(qPrintable(k + " with the key")) << k << key << key << true << QString();
            // The text is searched for inside the logged line, so it has to change together with
            // the opener's message.
            QTest::newRow(qPrintable(k + " with another key")) << k << key << other << false << "Trama que no se pudo descifrar descartada";
            QTest::newRow(qPrintable(k + " without a key")) << k << key << QByteArray() << false << "Sala privada sin clave: no se muestran medios";
        }
    }
    void onlyTheRoomsKeyDecodes()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, sealKey);
        QFETCH(QByteArray, openKey);
        QFETCH(bool, decodes);
        QFETCH(QString, logged);
        const Run r = run(kind, sealKey, openKey);
        const int frames = kind == QLatin1String("video") ? 30 : 50; // video: at least one packet a frame
        if (decodes) {
            // Two frames of slack: at least 28 of 30 for video, 48 of 50 for audio.
            QVERIFY2(r.decoded >= frames - 2, qPrintable(QString::number(r.decoded)));
            QCOMPARE(r.dropped, 0);
        } else {
            QCOMPARE(r.decoded, 0);
            QCOMPARE(r.opened, 0);
            // Shows that frames did arrive and were refused; zero decoded frames alone would also
            // fit a pipeline that never ran.
            QVERIFY(r.dropped >= frames - 2);
        }
        const QStringList stageLines = r.lines.filter(QStringLiteral("[FrameCrypt]"));
        if (logged.isEmpty()) {
            QVERIFY2(stageLines.isEmpty(), qPrintable(stageLines.join(u'\n')));
        } else {
            QCOMPARE(stageLines.size(), 1); // once, however many frames fail
            QVERIFY2(stageLines.constFirst().contains(logged), qPrintable(stageLines.constFirst()));
        }
        // No log line may contain the key as lower-case hex. A row with an empty sealKey would
        // always fail here, since every string contains the empty one.
        for (const QString &line : r.lines)
            QVERIFY(!line.contains(QString::fromLatin1(sealKey.toHex())));
    }

    // Decoded pictures reach a tile from GStreamer's threads; a Qt thread that
    // is busy meanwhile gets only the latest one, not a backlog.
    void aBusyQtThreadGetsOnlyTheLatestPicture()
    {
        GstElement *pipeline = gst_parse_launch("videotestsrc num-buffers=20 ! video/x-raw,format=RGBx,width=64,height=48 ! "
                                                "appsink name=out sync=false", nullptr);
        QVERIFY(pipeline);
        GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
        QVideoSink tile;
        QSignalSpy shown(&tile, &QVideoSink::videoFrameChanged);
        VideoFrameTarget target;
        target.setSink(&tile);
        // Attached before the pipeline plays, so that all 20 pictures are counted.
        deliverFrames(GST_APP_SINK(out), &target);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus *bus = gst_element_get_bus(pipeline);
        // Blocks the Qt thread without running its event loop, which makes it the busy thread of
        // this test.
        if (GstMessage *end = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GST_MESSAGE_EOS))
            gst_message_unref(end);
        gst_object_unref(bus);
        // All 20 pictures reached the target, so the single update below comes from merging them
        // and not from missing frames.
        QCOMPARE(target.frames.load(), 20);
        QCOMPARE(shown.size(), 0); // nothing shown while the Qt thread was away
        QCoreApplication::processEvents();
        // One pass of the event loop shows one picture: the updates did not queue up 20 times.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(tile.videoFrame().size(), QSize(64, 48));
        QCOMPARE(target.lastFrameSize(), QSize(64, 48));
        // Streaming must end before target and tile, both locals, are destroyed.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(out);
        gst_object_unref(pipeline);
    }

    void aSenderWithoutTheKeySendsNothing()
    {
        const Run r = run(QStringLiteral("video"), QByteArray(), QByteArray::fromHex("8f1e2d3c4b5a69788796a5b4c3d2e1f0"));
        QCOMPARE(r.decoded, 0);
        // The opener has a usable key and would count each packet as passed or dropped, so a sum
        // of 0 means that none reached it.
        QCOMPARE(r.opened + r.dropped, 0); // nothing left the encoder's side
    }
};

QTEST_MAIN(TestFramePipeline)
#include "test_frame_pipeline.moc"

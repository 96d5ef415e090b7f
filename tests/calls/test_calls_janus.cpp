// Real media through a local Janus: two clients with GStreamer test sources
// join one VideoRoom with tokens from the token route, see and hear each other.
#include "CallsTestSupport.h"
#include "JanusProcess.h"
#include "TestCertificates.h"
#include "TestEnv.h"
#include "calls/CallRules.h"
#include "calls/VideoRoomService.h"
#include "calls/webrtc/WebRtcRoomClient.h"
#include "core/Clock.h"
#include "core/Http.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace {

// Owns one participant's service. The static cast holds because makeService gives each service a
// factory that builds WebRtcRoomClient; without a room client() is null, and sees() then answers
// false.
struct Side {
    std::unique_ptr<VideoRoomService> service;
    WebRtcRoomClient *client() const { return static_cast<WebRtcRoomClient *>(service->room()); }
    bool sees(const QString &identity) const { return client() && sees(client(), identity); }
    static bool sees(const MediaRoomClient *client, const QString &identity)
    {
        for (const MediaParticipant &p : client->remoteParticipants())
            if (p.identity == identity)
                return true;
        return false;
    }
    // An identity that is not in the list counts as not muted, so a wait for true also needs the
    // participant to be present.
    static bool mutedAt(const MediaRoomClient *client, const QString &identity)
    {
        for (const MediaParticipant &p : client->remoteParticipants())
            if (p.identity == identity)
                return p.muted();
        return false;
    }
};

// The test camera's picture as the client's own pipeline draws it, shrunk to
// a few blocks: decoded frames are compared with it block by block.
QImage referencePicture(const QString &pattern)
{
    // One frame of fixed size and four bytes per pixel, so its bytes can be wrapped as an image
    // directly. With sync=false the sink hands the frame over without waiting for the clock.
    const QString description = QStringLiteral("videotestsrc num-buffers=1 pattern=%1 ! video/x-raw,format=RGBx,width=1280,height=720 ! "
                                               "appsink name=out sync=false").arg(pattern);
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), nullptr);
    if (!pipeline)
        return {};
    GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    QImage picture;
    // Waits at most 5 seconds. On a timeout or a pipeline error there is no sample, the picture
    // stays null, scaling keeps it null, and the caller has to test for that.
    if (GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 5 * GST_SECOND)) {
        GstMapInfo map;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // The QImage only wraps the mapped memory, with rows of 1280 * 4 = 5120 bytes. copy()
            // has to run before the unmap, or the picture would point at memory that is gone.
            picture = QImage(map.data, 1280, 720, 1280 * 4, QImage::Format_RGBX8888).copy();
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    // gst_bin_get_by_name returned a reference of its own, released here. The pipeline has to
    // reach the NULL state before its last reference goes.
    gst_object_unref(out);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return picture.scaled(16, 9, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Mean difference per colour channel between a frame and a reference, 0-255.
double pictureDistance(const QImage &frame, const QImage &reference)
{
    // A missing picture counts as the farthest possible one, so an empty frame can't pass for a
    // match.
    if (frame.isNull() || reference.isNull())
        return 255.0;
    // Reduced in the same way as the reference: at 1280x720 each block averages 80x80 pixels,
    // which evens out coding noise and lets a smaller encoding of the same picture match too.
    const QImage small = frame.convertToFormat(QImage::Format_RGBX8888).scaled(16, 9, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor a = small.pixelColor(x, y), b = reference.pixelColor(x, y);
            sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        }
    // 16 * 9 blocks with 3 channels are 432 differences. If each is 10, the sum is 4320 and the
    // distance 10.
    return sum / (16 * 9 * 3);
}

// Counts the frames a tile shows and those that show the expected picture.
struct Tile {
    // The handler below captures this, so a tile has to stay where it was built. The sink is a
    // QObject and can't be copied, which keeps the whole struct from being copied or moved.
    QVideoSink sink;
    QImage reference;
    int shown = 0;
    int matching = 0;
    // Starts at the farthest value, so a failure message printed before the first frame shows 255
    // and not a false match.
    double lastDistance = 255.0;
    explicit Tile(QImage expected) : reference(std::move(expected))
    {
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [this](const QVideoFrame &frame) {
            ++shown;
            lastDistance = pictureDistance(frame.toImage(), reference);
            if (lastDistance < matchingDistance)
                ++matching;
        });
    }
    // On the 0-255 scale of pictureDistance. The media test also demands that its two patterns lie
    // more than three times this apart.
    static constexpr double matchingDistance = 20.0;
};

// Level above which the tone counts as heard. Silence is tested as below -80, so the 40 dB between
// the two satisfy neither check.
constexpr double audibleDb = -40.0;

} // namespace

// One Janus and one token server, started in initTestCase, serve all the tests. Each test builds
// its own clients through makeService and takes its tokens from the shared list, so the tests
// depend on the server but not on each other's rooms.
class TestCallsJanus : public QObject
{
    Q_OBJECT
    TestEnv m_env;
    std::unique_ptr<Janus> m_janus;
    FakeHttpServer m_tokens;
    Http m_http;
    SystemClock m_clock;
    QStringList m_handedOut;
    // Index of the next unused token. Both the token route and the clients that connect directly
    // advance it, so no two of them get the same token; past the end value() gives an empty
    // string.
    int m_next = 0;

    // Builds a service whose media comes from test sources and whose sound goes nowhere. The
    // factory captures the settings by value, because the service calls it after this function has
    // returned.
    std::unique_ptr<VideoRoomService> makeService(const QString &roomUrl, const QString &pattern = QStringLiteral("ball"))
    {
        WebRtcRoomClient::Settings settings;
        settings.testPattern = pattern;
        settings.caFile = TestCertificates::get().caFile;
        // In a namespace of its own the test's only other interface is a dummy one.
        settings.loopbackIceOnly = qEnvironmentVariableIsEmpty("TERTULIA_NETNS_IFACE");
        settings.testSources = true;
        settings.silentOutput = true;
        return std::make_unique<VideoRoomService>(VideoRoomService::Settings{roomUrl, m_tokens.url("/token").toString()}, m_http,
                                                  m_clock, [settings] { return std::make_unique<WebRtcRoomClient>(settings); });
    }

    // Mirrors the condition for loopbackIceOnly in makeService; the two have to change together,
    // or the skip in the first test would judge by the wrong network setup.
    static bool settingsLoopbackOnly() { return !inNamespace(); }
    static bool inNamespace() { return !qEnvironmentVariableIsEmpty("TERTULIA_NETNS_IFACE"); }

private Q_SLOTS:
    // Qt Test calls this after each test function. The check of m_janus covers a run that was
    // skipped before the server was created. The log's last 6000 bytes are printed unless the
    // variable holds a positive number; unset or not numeric, it reads as 0.
    void cleanup()
    {
        // The server's side of a failure.
        if (QTest::currentTestFailed() && m_janus) {
            QFile log(m_janus->dir.filePath(QStringLiteral("janus.log")));
            if (log.open(QIODevice::ReadOnly))
                qWarning().noquote() << log.readAll().right(qEnvironmentVariableIntValue("TERTULIA_JANUS_LOG_TAIL") > 0 ? qEnvironmentVariableIntValue("TERTULIA_JANUS_LOG_TAIL") : 6000);
        }
    }
    void initTestCase()
    {
        QString missing;
        // A skip in initTestCase skips all the tests of the class, so none of them has to check
        // for the elements or for the server again.
        if (!WebRtcRoomClient::mediaAvailable(&missing))
            QSKIP(qPrintable(QStringLiteral("GStreamer WebRTC element missing: ") + missing));
        if (!QFile::exists(QStringLiteral("/usr/bin/janus")))
            QSKIP("janus is not installed");
        m_janus = std::make_unique<Janus>();
        QVERIFY2(m_janus->launch(), qPrintable(m_janus->error));
        QVERIFY(m_tokens.listen(true));
        trustTestCa(m_tokens);
        // At one token per join the first test takes 2, each of the two media rows 6 (two joins,
        // two direct clients, two returns) and the unreachable rows at most 2: 16 in all, within
        // the 24.
        for (int i = 0; i < 24; ++i) {
            const QString token = QStringLiteral("tok%1-%2").arg(i).arg(QRandomGenerator::global()->generate(), 0, 16);
            // Each token is registered with Janus before the route below can hand it out.
            QVERIFY(m_janus->addToken(m_http, token));
            m_handedOut << token;
        }
        m_tokens.route("POST", "/token", [this](const FakeHttpServer::Request &) {
            return json({{"token", m_handedOut.value(m_next++)}});
        });
    }

    void twoClientsSeeAndHearEachOther()
    {
        Side ana{makeService(m_janus->url())}, luis{makeService(m_janus->url())};
        Started<bool> a = start(ana.service->connectOnce(QStringLiteral("sala-prueba"), QStringLiteral("ana"), true));
        QVERIFY(a.wait(20000));
        QVERIFY(a.get());
        Started<bool> b = start(luis.service->connectOnce(QStringLiteral("sala-prueba"), QStringLiteral("luis")));
        QVERIFY(b.wait(20000));
        QVERIFY(b.get());
        QVERIFY(ana.service->isConnected() && luis.service->isConnected());
        // The own tile shows the camera while it is on, and only then.
        QVideoSink ownTile;
        QSignalSpy shown(&ownTile, &QVideoSink::videoFrameChanged);
        ana.client()->setVideoSink(QStringLiteral("ana"), &ownTile);
        QTest::qWait(300);
        // The sink is attached but the camera is still off, so after the pause the count has to be
        // exactly zero.
        QCOMPARE(ana.client()->framesReceived(QStringLiteral("ana")), 0);
        QVERIFY(start(ana.client()->setCameraEnabled(true)).wait());
        QVERIFY2(spinUntil([&] { return shown.size() >= 5; }, 5000), qPrintable(QString::number(ana.client()->framesReceived(QStringLiteral("ana")))));
        // The own preview has half the width and height of the 1280x720 picture that the media
        // test sees at the other end.
        QCOMPARE(ownTile.videoFrame().size(), QSize(640, 360));
        QVERIFY(start(ana.client()->setCameraEnabled(false)).wait());
        QTest::qWait(200);
        const int previewed = ana.client()->framesReceived(QStringLiteral("ana"));
        QTest::qWait(300);
        // Allows for one frame that was already on its way when the count was read.
        QVERIFY(ana.client()->framesReceived(QStringLiteral("ana")) <= previewed + 1);
        // The sink is a local declared after both sides, so it is destroyed before the clients and
        // has to be detached while it still exists.
        ana.client()->setVideoSink(QStringLiteral("ana"), nullptr);

        // The microphone switch is announced to the room.
        QVERIFY(start(ana.client()->setMicrophoneEnabled(true)).wait());
        QVERIFY(start(ana.client()->setMicrophoneEnabled(false)).wait());
        QVERIFY(m_env.logLines().filter(QStringLiteral("no anunció el micrófono")).isEmpty());
        // QSKIP leaves the function here. The checks above therefore run on any machine with
        // Janus, and those below only where media can flow.
        if (settingsLoopbackOnly() && !ana.client()->remoteOffersLoopback())
            QSKIP("this Janus gathers no loopback ICE candidate, so media would leave loopback; signalling was checked");
        QVERIFY(spinUntil([&] { return ana.sees("luis") && luis.sees("ana"); }, 10000));
        QVERIFY(ana.service->participants().contains(QStringLiteral("luis")));
        // Each side's microphone switch shows as muted or not on the other side.
        auto anaMutedForLuis = [&] {
            for (const MediaParticipant &p : luis.client()->remoteParticipants())
                if (p.identity == QLatin1String("ana"))
                    return p.muted();
            // An absent ana counts as muted, unlike in Side::mutedAt, so the wait for an open
            // microphone can't succeed just because she is missing.
            return true;
        };
        // Attached before the switching begins, so it records the events themselves; the waits
        // below look only at the resulting state.
        QSignalSpy luisEvents(luis.client(), &MediaRoomClient::roomEvent);
        QVERIFY(start(ana.client()->setMicrophoneEnabled(false)).wait());
        QVERIFY(spinUntil(anaMutedForLuis, 5000));
        QVERIFY(start(ana.client()->setMicrophoneEnabled(true)).wait());
        QVERIFY(spinUntil([&] { return !anaMutedForLuis(); }, 5000));
        QVERIFY(start(ana.client()->setMicrophoneEnabled(false)).wait());
        QVERIFY(spinUntil(anaMutedForLuis, 5000));
        QList<MediaRoomEvent::Kind> kinds;
        for (const QList<QVariant> &e : luisEvents)
            kinds << e.at(0).value<MediaRoomEvent>().kind;
        QVERIFY(kinds.contains(MediaRoomEvent::Kind::trackMuted) && kinds.contains(MediaRoomEvent::Kind::trackUnmuted));

        start(ana.client()->setMicrophoneEnabled(true)).wait();
        QVERIFY2(spinUntil([&] { return luis.client()->receivedAudioLevel() > -50.0; }, 5000),
                 qPrintable(QString::number(luis.client()->receivedAudioLevel())));
        start(ana.client()->setCameraEnabled(true)).wait();
        QVERIFY(spinUntil([&] { return luis.client()->framesReceived("ana") >= 10; }, 10000));
        const QSize size = luis.client()->lastFrameSize("ana");
        // Only bounds are checked: a smaller encoding also passes, as long as the size is not
        // empty.
        QVERIFY(size.width() <= 1280 && size.height() <= 720 && !size.isEmpty());
        start(ana.client()->setMicrophoneEnabled(false)).wait();
        QVERIFY(spinUntil([&] { return luis.client()->receivedAudioLevel() < -80.0; }, 5000));

        // A fresh spy, so only events from the departure onwards are searched. The participant
        // lists are read after the event has arrived, without a further wait.
        QSignalSpy events(luis.client(), &MediaRoomClient::roomEvent);
        QVERIFY(start(ana.service->disconnect()).wait(10000));
        QVERIFY(spinUntil([&] {
            for (const QList<QVariant> &e : events)
                if (e.at(0).value<MediaRoomEvent>().kind == MediaRoomEvent::Kind::participantLeft)
                    return true;
            return false;
        }, 10000));
        QVERIFY(!luis.sees("ana"));
        QVERIFY(!luis.service->participants().contains(QStringLiteral("ana")));
        QVERIFY(start(luis.service->disconnect()).wait(10000));
        // The key of the token never shows in a log line.
        for (const QString &line : m_env.logLines())
            QVERIFY(!line.contains(m_handedOut.value(0)));
    }

    // A publishes a tone and a picture, B hears and sees them, A's mute and
    // departure show at B; then the other way round. Both rooms are sealed:
    // what Janus forwards shows nothing without the key, and a wrong key
    // shows nothing and says so once.
    void mediaFlowsBetweenTwoClients_data()
    {
        // Both rows run the same steps. The room name alone decides, through isPrivateRoom,
        // whether join() hands over a key first.
        QTest::addColumn<QString>("room");
        QTest::newRow("channel conference") << QStringLiteral("channel_pruebas_1767225600000");
        QTest::newRow("private call") << QStringLiteral("parlavox-private-1767225600000-00112233445566778899aabbccddeeff");
    }
    void mediaFlowsBetweenTwoClients()
    {
        QFETCH(QString, room);
        if (!inNamespace()) {
            // Skipped on a developer's machine but a failure where CI is "true", so an automatic
            // run can't pass with the media untested.
            const char *why = "media needs a network namespace of its own: run under tests/testnet/janus/in-netns.sh";
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                QFAIL(why);
            QSKIP(why);
        }
        const QByteArray privateKey = QByteArray::fromHex("0fabf4db4fc9e28984e52b5d08b5f9df");
        const bool isPrivate = CallRules::isPrivateRoom(room);
        const QMap<QString, QString> patterns{{QStringLiteral("ana"), QStringLiteral("smpte")},
                                              {QStringLiteral("luis"), QStringLiteral("pinwheel")}};
        const QImage anaPicture = referencePicture(patterns.value("ana")), luisPicture = referencePicture(patterns.value("luis"));
        QVERIFY(!anaPicture.isNull() && !luisPicture.isNull());
        // The two pictures are told apart by the same measure.
        QVERIFY(pictureDistance(anaPicture, luisPicture) > 3 * Tile::matchingDistance);

        // Gives back a connected service, or null when the join fails or takes over 20 seconds, so
        // each caller checks the result. For a private room the key is set before connecting, and
        // both sides get the same one.
        auto join = [&](const QString &who) {
            auto service = makeService(m_janus->url(), patterns.value(who));
            if (isPrivate)
                service->setRoomKey(room, privateKey);
            Started<bool> joined = start(service->connectOnce(room, who, who == QLatin1String("ana")));
            return (joined.wait(20000) && joined.get()) ? std::move(service) : nullptr;
        };
        std::unique_ptr<VideoRoomService> sides[2] = {join("ana"), join("luis")};
        QVERIFY(sides[0] && sides[1]);
        const QString names[2] = {QStringLiteral("ana"), QStringLiteral("luis")};

        for (int publisher = 0; publisher < 2; ++publisher) {
            const int viewer = 1 - publisher;
            const QString who = names[publisher];
            // Read again in each round, because the previous round replaced its publisher's
            // service and with it the client.
            auto *pub = static_cast<WebRtcRoomClient *>(sides[publisher]->room());
            auto *view = static_cast<WebRtcRoomClient *>(sides[viewer]->room());
            QVERIFY(pub && view);
            QVERIFY(spinUntil([&] { return Side::sees(view, who); }, 10000));
            Tile tile(publisher == 0 ? anaPicture : luisPicture);
            view->setVideoSink(who, &tile.sink);
            QVERIFY(start(pub->setMicrophoneEnabled(true)).wait());
            QVERIFY(start(pub->setCameraEnabled(true)).wait());
            QVERIFY2(spinUntil([&] { return view->receivedAudioLevel() > audibleDb; }, 10000),
                     qPrintable(QStringLiteral("%1 dBFS").arg(view->receivedAudioLevel())));
            QVERIFY2(spinUntil([&] { return tile.matching >= 30; }, 15000),
                     qPrintable(QStringLiteral("%1 frames shown, %2 matching, last distance %3")
                                    .arg(tile.shown).arg(tile.matching).arg(tile.lastDistance)));
            // The camera goes out in two encodings; the full one reaches the viewer.
            QVERIFY(view->remoteSendsLayers(who));
            // Compared without a wait: once 30 matching frames have been shown, the viewer has to
            // be on the full encoding already.
            QCOMPARE(view->lastFrameSize(who), QSize(1280, 720));
            qInfo().noquote() << QStringLiteral("%1 -> %2: level %3 dBFS (above %4), %5 frames matching of %6 shown")
                                     .arg(who, names[viewer]).arg(view->receivedAudioLevel(), 0, 'f', 1).arg(audibleDb)
                                     .arg(tile.matching).arg(tile.shown);

            // Frames as Janus forwards them: a client that does not open them,
            // and one that opens them under another key.
            if (publisher == 0) {
                // Remembers how many lines the log had, so only those written from here on are
                // searched for the message below.
                const QStringList before = m_env.logLines();
                MediaConnectOptions options;
                WebRtcRoomClient::Settings settings;
                settings.testSources = true;
                settings.silentOutput = true;
                WebRtcRoomClient raw(settings), wrong(settings);
                options.identity = QStringLiteral("mirón");
                // This client takes the frames as they come; the other one expects sealed frames
                // and tries to open them.
                options.framesSealed = false;
                MediaConnectOptions wrongOptions = options;
                wrongOptions.identity = QStringLiteral("intruso");
                wrongOptions.framesSealed = true;
                // As long as the private key above, 16 bytes, so what differs is the key's content
                // and not its length.
                wrongOptions.frameKey = QByteArray(16, 'x');
                // The tokens come straight from the list and not through the route, but m_next
                // advances all the same.
                Started<bool> a = start(raw.connect(m_janus->url(), m_handedOut.value(m_next++), room, options, {}));
                Started<bool> b = start(wrong.connect(m_janus->url(), m_handedOut.value(m_next++), room, wrongOptions, {}));
                QVERIFY(a.wait(20000) && a.get() && b.wait(20000) && b.get());
                Tile rawTile(anaPicture), wrongTile(anaPicture);
                QVERIFY(spinUntil([&] { return Side::sees(&raw, who) && Side::sees(&wrong, who); }, 10000));
                raw.setVideoSink(who, &rawTile.sink);
                wrong.setVideoSink(who, &wrongTile.sink);
                // The sealed packets do reach them, and show nothing.
                QVERIFY(spinUntil([&] { return raw.videoPacketsReceived(who) > 100 && wrong.videoPacketsReceived(who) > 100; }, 10000));
                QTest::qWait(1000);
                // Unopened data might still decode to some garbage, so here only frames like ana's
                // picture count. With the wrong key not a single frame may be shown.
                QCOMPARE(rawTile.matching, 0);
                QCOMPARE(wrongTile.shown, 0);
                QVERIFY(wrong.receivedAudioLevel() < -80.0);
                QVERIFY(tile.matching >= 30);
                QStringList said = m_env.logLines().mid(before.size()).filter(QStringLiteral("no se pudo descifrar"));
                // Over a hundred packets arrived that this key can't open, yet the message has to
                // appear once and not per frame.
                QCOMPARE(said.size(), 1);
                start(raw.disconnect()).wait(10000);
                start(wrong.disconnect()).wait(10000);
            }

            // The microphone's switch: B sees the mute and the sound goes.
            QVERIFY(start(pub->setMicrophoneEnabled(false)).wait());
            // Two separate checks: the announced mute first, then the sound really falling silent.
            QVERIFY(spinUntil([&] { return Side::mutedAt(view, who); }, 5000));
            QVERIFY2(spinUntil([&] { return view->receivedAudioLevel() < -80.0; }, 5000),
                     qPrintable(QStringLiteral("%1 dBFS").arg(view->receivedAudioLevel())));

            // Leaving takes the tile away.
            QSignalSpy events(view, &MediaRoomClient::roomEvent);
            QVERIFY(start(sides[publisher]->disconnect()).wait(10000));
            QVERIFY(spinUntil([&] { return !Side::sees(view, who); }, 10000));
            QVERIFY(!sides[viewer]->participants().contains(who));
            // The tile is still attached after the departure, so a stream that went on would raise
            // this count; one late frame is allowed.
            const int shownAtLeave = tile.shown;
            QTest::qWait(500);
            QVERIFY(tile.shown <= shownAtLeave + 1);
            // The tile ends with this round while the viewer's client lives on, so the sink is
            // detached first.
            view->setVideoSink(who, nullptr);
            // The next round swaps the roles and needs this side as its viewer. It returns as a
            // new service with a new client and a new token.
            sides[publisher] = join(who); // back as the other's viewer
            QVERIFY(sides[publisher]);
        }
        for (auto &side : sides)
            QVERIFY(start(side->disconnect()).wait(10000));
    }

    void unreachableOrForeignServerFails_data()
    {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("closed port") << false;
        QTest::newRow("speaks HTTP") << true;
    }
    void unreachableOrForeignServerFails()
    {
        QFETCH(bool, foreign);
        FakeHttpServer other;
        // The default address has nothing listening; in the other row a web server accepts the
        // connection but has no route for this path.
        QString url = QStringLiteral("wss://127.0.0.1:1");
        if (foreign) {
            QVERIFY(other.listen(true));
            url = QStringLiteral("wss://127.0.0.1:%1/janus").arg(other.port());
        }
        std::unique_ptr<VideoRoomService> service = makeService(url);
        QElapsedTimer timer;
        timer.start();
        Started<bool> joined = start(service->connectOnce(QStringLiteral("sala-x"), QStringLiteral("ana")));
        // Waits longer than the 21 seconds allowed below, so a join that gives up a little late is
        // reported as too slow and not as unfinished.
        QVERIFY(joined.wait(25000));
        QVERIFY(!joined.get());
        QVERIFY(timer.elapsed() < 21000);
    }
};

QTEST_MAIN(TestCallsJanus)
#include "test_calls_janus.moc"

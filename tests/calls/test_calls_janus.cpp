// Real media through a local Janus: two clients with GStreamer test sources
// join one VideoRoom with tokens from the token route, see and hear each other.
#include "CallsTestSupport.h"
#include "TestCertificates.h"
#include "TestEnv.h"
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

namespace {

struct Janus {
    QTemporaryDir dir;
    int wssPort = 0, adminPort = 0;
    QString secret, error;

    bool launch()
    {
        const TestCertificates &certs = TestCertificates::get();
        if (!certs.valid()) {
            error = certs.error;
            return false;
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESTNET_CERT"), certs.serverCertFile);
        env.insert(QStringLiteral("TESTNET_KEY"), certs.serverKeyFile);
        if (!qEnvironmentVariableIsEmpty("TERTULIA_NETNS_IFACE"))
            env.insert(QStringLiteral("JANUS_ICE_ENFORCE"), qEnvironmentVariable("TERTULIA_NETNS_IFACE"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("bash"), {QStringLiteral(TERTULIA_SOURCE_DIR "/tests/testnet/janus/start-janus.sh"), dir.path()});
        p.waitForFinished(30000);
        if (p.exitCode() != 0) {
            error = QString::fromUtf8(p.readAllStandardError());
            return false;
        }
        QSettings envFile(dir.filePath(QStringLiteral("janus.env")), QSettings::IniFormat);
        wssPort = envFile.value(QStringLiteral("JANUS_WSS_PORT")).toInt();
        adminPort = envFile.value(QStringLiteral("JANUS_ADMIN_PORT")).toInt();
        secret = envFile.value(QStringLiteral("JANUS_ADMIN_SECRET")).toString();
        return wssPort > 0;
    }
    ~Janus()
    {
        QProcess::execute(QStringLiteral("bash"), {QStringLiteral(TERTULIA_SOURCE_DIR "/tests/testnet/janus/stop-janus.sh"), dir.path()});
    }
    QString url() const { return QStringLiteral("wss://127.0.0.1:%1").arg(wssPort); }
    // Stores a token the server accepts from now on (admin API on loopback).
    bool addToken(Http &http, const QString &token)
    {
        const QJsonObject body{{"janus", "add_token"}, {"token", token}, {"plugins", QJsonArray{"janus.plugin.videoroom"}},
                               {"transaction", "t-" + token}, {"admin_secret", secret}};
        Started<HttpResponse> r = start(http.post(QUrl(QStringLiteral("http://127.0.0.1:%1/admin").arg(adminPort)),
                                                  QJsonDocument(body).toJson(), "application/json"));
        return r.wait(10000) && QJsonDocument::fromJson(r.get().body).object().value("janus") == "success";
    }
};

struct Side {
    std::unique_ptr<VideoRoomService> service;
    WebRtcRoomClient *client() const { return static_cast<WebRtcRoomClient *>(service->room()); }
    bool sees(const QString &identity) const
    {
        if (!client())
            return false;
        for (const MediaParticipant &p : client()->remoteParticipants())
            if (p.identity == identity)
                return true;
        return false;
    }
};

} // namespace

class TestCallsJanus : public QObject
{
    Q_OBJECT
    TestEnv m_env;
    std::unique_ptr<Janus> m_janus;
    FakeHttpServer m_tokens;
    Http m_http;
    SystemClock m_clock;
    QStringList m_handedOut;
    int m_next = 0;

    std::unique_ptr<VideoRoomService> makeService(const QString &roomUrl)
    {
        WebRtcRoomClient::Settings settings;
        settings.caFile = TestCertificates::get().caFile;
        // In a namespace of its own the test's only other interface is a dummy one.
        settings.loopbackIceOnly = qEnvironmentVariableIsEmpty("TERTULIA_NETNS_IFACE");
        settings.testSources = true;
        settings.silentOutput = true;
        return std::make_unique<VideoRoomService>(VideoRoomService::Settings{roomUrl, m_tokens.url("/token").toString()}, m_http,
                                                  m_clock, [settings] { return std::make_unique<WebRtcRoomClient>(settings); });
    }

    static bool settingsLoopbackOnly() { return qEnvironmentVariableIsEmpty("TERTULIA_NETNS_IFACE"); }

private Q_SLOTS:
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
        if (!WebRtcRoomClient::mediaAvailable(&missing))
            QSKIP(qPrintable(QStringLiteral("GStreamer WebRTC element missing: ") + missing));
        if (!QFile::exists(QStringLiteral("/usr/bin/janus")))
            QSKIP("janus is not installed");
        m_janus = std::make_unique<Janus>();
        QVERIFY2(m_janus->launch(), qPrintable(m_janus->error));
        QVERIFY(m_tokens.listen(true));
        trustTestCa(m_tokens);
        for (int i = 0; i < 6; ++i) {
            const QString token = QStringLiteral("tok%1-%2").arg(i).arg(QRandomGenerator::global()->generate(), 0, 16);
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
        QCOMPARE(ana.client()->framesReceived(QStringLiteral("ana")), 0);
        QVERIFY(start(ana.client()->setCameraEnabled(true)).wait());
        QVERIFY2(spinUntil([&] { return shown.size() >= 5; }, 5000), qPrintable(QString::number(ana.client()->framesReceived(QStringLiteral("ana")))));
        QCOMPARE(ownTile.videoFrame().size(), QSize(640, 360));
        QVERIFY(start(ana.client()->setCameraEnabled(false)).wait());
        QTest::qWait(200);
        const int previewed = ana.client()->framesReceived(QStringLiteral("ana"));
        QTest::qWait(300);
        QVERIFY(ana.client()->framesReceived(QStringLiteral("ana")) <= previewed + 1);
        ana.client()->setVideoSink(QStringLiteral("ana"), nullptr);

        // The microphone switch is announced to the room.
        QVERIFY(start(ana.client()->setMicrophoneEnabled(true)).wait());
        QVERIFY(start(ana.client()->setMicrophoneEnabled(false)).wait());
        QVERIFY(m_env.logLines().filter(QStringLiteral("no anunció el micrófono")).isEmpty());
        if (settingsLoopbackOnly() && !ana.client()->remoteOffersLoopback())
            QSKIP("this Janus gathers no loopback ICE candidate, so media would leave loopback; signalling was checked");
        QVERIFY(spinUntil([&] { return ana.sees("luis") && luis.sees("ana"); }, 10000));
        QVERIFY(ana.service->participants().contains(QStringLiteral("luis")));
        // Each side's microphone switch shows as muted or not on the other side.
        auto anaMutedForLuis = [&] {
            for (const MediaParticipant &p : luis.client()->remoteParticipants())
                if (p.identity == QLatin1String("ana"))
                    return p.muted();
            return true;
        };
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
        QVERIFY(size.width() <= 1280 && size.height() <= 720 && !size.isEmpty());
        start(ana.client()->setMicrophoneEnabled(false)).wait();
        QVERIFY(spinUntil([&] { return luis.client()->receivedAudioLevel() < -80.0; }, 5000));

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
        QString url = QStringLiteral("wss://127.0.0.1:1");
        if (foreign) {
            QVERIFY(other.listen(true));
            url = QStringLiteral("wss://127.0.0.1:%1/janus").arg(other.port());
        }
        std::unique_ptr<VideoRoomService> service = makeService(url);
        QElapsedTimer timer;
        timer.start();
        Started<bool> joined = start(service->connectOnce(QStringLiteral("sala-x"), QStringLiteral("ana")));
        QVERIFY(joined.wait(25000));
        QVERIFY(!joined.get());
        QVERIFY(timer.elapsed() < 21000);
    }
};

QTEST_MAIN(TestCallsJanus)
#include "test_calls_janus.moc"

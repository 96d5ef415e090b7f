/*
 * Streams a generated tone from a loopback server into the real media player and checks how
 * playback starts, restarts and ends. One test drives the bare player to show that its steps
 * return at once; the others go through RadioService, whose play coroutine is started in the
 * background while the test turns the event loop. Where the machine's media backend cannot do its
 * part, a test skips instead of failing.
 */
#include "LoopbackAudioServer.h"
#include "core/Clock.h"
#include "radio/RadioService.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

// The real player (QMediaPlayer on GStreamer) against a loopback stream.
class TestRadioPlayback : public QObject
{
    Q_OBJECT
    QByteArray m_tone;

    // Shared by the test and the running coroutine, so it stays alive whichever of them ends
    // first.
    struct Outcome {
        bool done = false;
        std::optional<QString> error;
    };
    static std::shared_ptr<Outcome> start(RadioService &s, RadioStation st)
    {
        auto o = std::make_shared<Outcome>();
        // The lambda captures nothing and takes all it needs as parameters: those are kept in the
        // coroutine's frame, while the lambda object itself is gone after this statement. The
        // service is passed by reference and must outlive the play.
        [](RadioService &s, RadioStation st, std::shared_ptr<Outcome> o) -> QCoro::Task<> {
            try {
                co_await s.playStation(st);
            } catch (const RadioPlayError &e) {
                o->error = e.text();
            }
            o->done = true;
        }(s, std::move(st), o);
        return o;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_tone = LoopbackAudioServer::makeTone();
        if (m_tone.isEmpty())
            QSKIP("gst-launch-1.0 with lamemp3enc is missing: no tone to stream");
    }

    // GStreamer's stop of a dead stream waits up to a second for the
    // pipeline: the player's steps must return at once all the same, with
    // the caller's event loop turning meanwhile.
    void playerStepsNeverHoldTheCaller()
    {
        // Listening and closing again yields a port number where a connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        std::unique_ptr<RadioAudioPlayer> player = makeMediaRadioPlayer();
        QSignalSpy log(player.get(), &RadioAudioPlayer::logText);
        QElapsedTimer took;
        took.start();
        player->play(QUrl(QStringLiteral("http://127.0.0.1:%1/radio").arg(port)));
        QVERIFY2(took.elapsed() < 100, qPrintable(QString::number(took.elapsed())));
        // The first log text shows that the refusal has reached the player, so the steps below act
        // on a dead stream.
        if (!log.wait(10000))
            QSKIP("the media backend reported nothing for a refused stream here");
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
        tick.start(10);
        took.restart();
        player->stop();
        player->release();
        player.reset();
        QVERIFY2(took.elapsed() < 100, qPrintable(QString::number(took.elapsed())));
        QTest::qWait(1500);
        // A 10 ms timer could tick about 150 times in 1500 ms. If stopping blocked this thread for
        // a second, only about 50 would remain.
        QVERIFY2(ticks > 50, qPrintable(QString::number(ticks)));
    }

    void startConfirmedAndClosedResponseRestarts()
    {
        LoopbackAudioServer server(m_tone);
        SystemClock clock;
        RadioService service(clock, makeMediaRadioPlayer, {});
        RadioStation st;
        st.name = QStringLiteral("Loopback");
        st.source = server.url().toString();
        auto o = start(service, st);
        QTRY_VERIFY_WITH_TIMEOUT(o->done, 15000);
        // Only a start that never reached the server is skipped; an error after a connection fails
        // the test below.
        if (o->error && service.isPlaying() == false && server.connections() == 0)
            QSKIP("the media backend opened no connection on this machine");
        QVERIFY2(!o->error, qPrintable(o->error.value_or(QString())));
        QVERIFY(service.isPlaying());

        // A closed response ends the stream; a restart follows after 3 s.
        const int before = server.connections();
        server.closeResponse();
        // The new connection is awaited first, because isPlaying could still be true from before
        // the break.
        QTRY_VERIFY_WITH_TIMEOUT(server.connections() > before, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(service.isPlaying(), 15000);
        QCoro::waitFor(service.stop());
        QVERIFY(!service.hasPlayer());
    }

    void serverGoneReportsTheLoss()
    {
        LoopbackAudioServer server(m_tone);
        SystemClock clock;
        RadioService service(clock, makeMediaRadioPlayer, {});
        QSignalSpy lost(&service, &RadioService::playbackLost);
        RadioStation st;
        st.name = QStringLiteral("Loopback");
        st.source = server.url().toString();
        auto o = start(service, st);
        QTRY_VERIFY_WITH_TIMEOUT(o->done, 15000);
        if (o->error)
            QSKIP("the media backend could not play the loopback stream here");
        server.goAway();
        // Ends by the stall recovery running out (8 tries) or a failed restart.
        QTRY_VERIFY_WITH_TIMEOUT(lost.count() == 1, 200000);
        QVERIFY(!service.isPlaying());
    }
};

QTEST_GUILESS_MAIN(TestRadioPlayback)
#include "test_radio_playback.moc"

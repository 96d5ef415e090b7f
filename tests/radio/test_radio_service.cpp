/*
 * Drives a RadioService through scripted fake players and a virtual clock, so start, recovery and
 * cancellation times are checked to the millisecond with no real waiting. A test sets the shared
 * script, starts a station through the fixture, advances the clock, then reads the Outcome, the
 * service's getters and the script's counters. The script has to be changed before the clock step
 * or player event that is to see it. Starting is asynchronous: a result appears while the clock
 * advances, so a check made earlier sees a start still pending.
 */
#include "FakeRadioPlayer.h"
#include "core/Clock.h"
#include "radio/RadioService.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Shared by the test and the coroutine in startPlay. While a start is pending, done is false and
// endedAt is -1; an empty error together with done means success.
struct Outcome {
    bool done = false;
    std::optional<QString> error;
    qint64 endedAt = -1;
};

// Returns as soon as the coroutine first suspends. The caller keeps the returned pointer and
// watches it fill in as the clock advances.
std::shared_ptr<Outcome> startPlay(RadioService &service, VirtualClock &clock, RadioStation station)
{
    auto out = std::make_shared<Outcome>();
    // Everything comes in as a parameter because the coroutine frame keeps its parameters, while
    // captures would die with this temporary lambda at the end of the statement. The service and
    // clock are still references, so they must outlive the start.
    [](RadioService &s, VirtualClock &c, RadioStation st, std::shared_ptr<Outcome> o) -> QCoro::Task<> {
        try {
            co_await s.playStation(st);
        } catch (const RadioPlayError &e) {
            o->error = e.text();
        }
        // Reached after success and after a RadioPlayError; another exception type would leave
        // done false.
        o->done = true;
        // A clock reading, not a duration. failedStarts compares it directly with summed delays
        // because its play begins at reading 0.
        o->endedAt = c.monotonicMs();
    }(service, clock, std::move(station), out);
    return out;
}

RadioStation station(const QString &name, const QString &source = QStringLiteral("http://127.0.0.1:9/radio.mp3"))
{
    RadioStation s;
    s.name = name;
    s.source = source;
    return s;
}

// Declaration order matters: members die in reverse, so the service goes first, while the clock,
// the script and the counter that it reaches are still alive.
struct Fixture {
    VirtualClock clock;
    std::shared_ptr<FakeRadioScript> script = std::make_shared<FakeRadioScript>();
    int soundStops = 0;
    std::unique_ptr<RadioService> service;
    Fixture()
    {
        script->clock = &clock;
        // The callback holds this, so a Fixture must stay where it was built.
        service = std::make_unique<RadioService>(clock, fakeRadioPlayers(script), [this] { ++soundStops; });
    }
    std::shared_ptr<Outcome> play(const RadioStation &s) { return startPlay(*service, clock, s); }
    // Leaves the clock 1500 ms further on, with the watchdog schedule counted from there. A
    // failing QVERIFY returns from this helper alone; the calling test is marked failed but runs
    // on.
    void playConfirmed(const RadioStation &s)
    {
        auto o = play(s);
        clock.advance(1500);
        QVERIFY(o->done && !o->error);
    }
};

} // namespace

class TestRadioService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void confirmedStartRunsWatchdogAndStopsOtherSounds()
    {
        Fixture f;
        auto o = f.play(station(QStringLiteral("A")));
        // One millisecond short of the confirmation time, so this pair of steps pins 1500 ms
        // exactly.
        f.clock.advance(1499);
        QVERIFY(!o->done);
        f.clock.advance(1);
        QVERIFY(o->done);
        QVERIFY(!o->error);
        QVERIFY(f.service->isPlaying());
        QCOMPARE(f.service->currentStation()->name, QStringLiteral("A"));
        QVERIFY(f.service->watchdogRunning());
        QVERIFY(f.soundStops >= 1);
        QCOMPARE(f.script->lastVolume, 0.85);
    }

    void failedStarts_data()
    {
        // The enum travels as an int, which QTest can store without registering a metatype;
        // failedStarts() casts it back.
        QTest::addColumn<int>("onPlay");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("endedAt");
        const QString cors = QStringLiteral(
            "No se pudo iniciar la reproducción. El servidor puede tener restricciones CORS o la URL no es válida.");
        // Each try: 1 s, then the failure; the second follows 600 ms (+300 ms
        // for the released player) later.
        QTest::newRow("stays stopped") << int(FakeRadioScript::OnPlay::StaysStopped) << QString() << cors
                                       << qint64(1000 + 600 + 1000);
        // Each try takes 2000 ms here, against 1000 in the row above, because a resume is tried
        // and given its own second: 2000 + 600 + 2000 = 4600.
        QTest::newRow("paused, resume does nothing")
            << int(FakeRadioScript::OnPlay::StaysPaused) << QString()
            << QStringLiteral("No se pudo iniciar la reproducción. Estado: paused, Error: No se pudo iniciar la "
                              "reproducción después de varios intentos")
            << qint64(2000 + 600 + 2000);
        QTest::newRow("found completed")
            << int(FakeRadioScript::OnPlay::Completes) << QString()
            << QStringLiteral("No se pudo iniciar la reproducción. Estado: completed, Error: No se pudo iniciar la "
                              "reproducción después de varios intentos")
            << qint64(1000 + 600 + 1000);
        // With no address a try fails at once, so just the 600 ms gap between the two tries is
        // left.
        QTest::newRow("empty url, twice 600 ms apart")
            << int(FakeRadioScript::OnPlay::Plays) << QStringLiteral("EMPTY")
            << QStringLiteral("URL de la estación está vacía") << qint64(600);
    }
    void failedStarts()
    {
        QFETCH(int, onPlay);
        QFETCH(QString, source);
        QFETCH(QString, error);
        QFETCH(qint64, endedAt);
        Fixture f;
        f.script->onPlay = FakeRadioScript::OnPlay(onPlay);
        RadioStation s = station(QStringLiteral("A"));
        // A marker word is needed because the other rows pass an empty source to mean "keep the
        // default address".
        if (source == QStringLiteral("EMPTY"))
            s.source.clear();
        auto o = f.play(s);
        // Far beyond the longest row (4600 ms), so a stray further try would show up in the checks
        // below.
        f.clock.advance(20000);
        QVERIFY(o->done);
        QCOMPARE(o->error.value_or(QString()), error);
        QCOMPARE(o->endedAt, endedAt);
        QVERIFY(!f.service->isPlaying());
        QVERIFY(!f.service->hasPlayer());
        QCOMPARE(f.script->alive, 0);
        QVERIFY(!f.service->watchdogRunning());
    }

    void pausedStartResumesOnce()
    {
        Fixture f;
        f.script->onPlay = FakeRadioScript::OnPlay::PausedThenResumes;
        auto o = f.play(station(QStringLiteral("A")));
        // The length of a single try of the paused row above, so the resume has to succeed without
        // a second try.
        f.clock.advance(2000);
        QVERIFY(o->done && !o->error);
        QVERIFY(f.service->isPlaying());
    }

    void frozenStreamRecoversOnScheduleThenGivesUp()
    {
        Fixture f;
        f.playConfirmed(station(QStringLiteral("A")));
        QSignalSpy lost(f.service.get(), &RadioService::playbackLost);
        f.script->frozen = true;
        f.clock.advance(8000); // first position seen
        f.clock.advance(8000); // frozen once: resume
        QCOMPARE(f.service->freezeCount(), 1);
        QVERIFY(f.script->steps.last().endsWith(QStringLiteral(":resume")));
        f.clock.advance(8000); // frozen twice: recovery 1, at once
        QCOMPARE(f.service->recoveryAttempts(), 1);
        // Read after recovery 1 has begun, yet its player is still to be made: the released one
        // gets 300 ms, then the new one needs 1500 to be confirmed.
        const int madeBefore = f.script->made;
        f.clock.advance(1500 + 300);
        QCOMPARE(f.script->made, madeBefore + 1);
        QVERIFY(f.service->isPlaying());
        // Later recoveries wait 4n s; the eighth stall gives up and stops.
        f.clock.advance(600000);
        // By that schedule the waits of recoveries 2 to 7 add up to 4 x 27 = 108 s, so 600 s
        // leaves room for the watchdog ticks in between.
        QCOMPARE(f.service->recoveryAttempts(), 8);
        QCOMPARE(lost.count(), 1);
        QVERIFY(!f.service->isPlaying());
        QVERIFY(!f.service->watchdogRunning());
        QCOMPARE(f.script->alive, 0);
    }

    void backwardPositionIsHealthy()
    {
        Fixture f;
        f.playConfirmed(station(QStringLiteral("A")));
        f.script->frozen = true;
        // Two watchdog ticks: the first notes the position, the second finds it unchanged.
        f.clock.advance(16000);
        QCOMPARE(f.service->freezeCount(), 1);
        f.script->frozen = false;
        // A lower position still counts as movement, so the tick clears the freeze count instead
        // of raising it to 2.
        f.script->jumpBack = 5;
        f.clock.advance(8000);
        QCOMPARE(f.service->freezeCount(), 0);
        QCOMPARE(f.service->recoveryAttempts(), 0);
    }

    void endOfStreamRestartsAfter3nSeconds()
    {
        Fixture f;
        f.playConfirmed(station(QStringLiteral("A")));
        const int made = f.script->made;
        // Takes effect within the call; the retry is already pending before the clock moves.
        f.script->latest->finish();
        QVERIFY(!f.service->isPlaying());
        QVERIFY(f.service->retryPending());
        QCOMPARE(f.service->webRetryCount(), 1);
        f.clock.advance(2999);
        QCOMPARE(f.script->made, made);
        f.clock.advance(1 + 300 + 1500);
        QCOMPARE(f.script->made, made + 1);
        QVERIFY(f.service->isPlaying());
        // An ended stream must not look like a stop by the user, the mark that stop() and pause()
        // leave.
        QVERIFY(!f.service->stopRequested());
    }

    void failedRestartStopsAndReports()
    {
        Fixture f;
        f.playConfirmed(station(QStringLiteral("A")));
        QSignalSpy lost(f.service.get(), &RadioService::playbackLost);
        f.script->onPlay = FakeRadioScript::OnPlay::StaysStopped;
        f.script->latest->drop();
        // Covers the 3 s wait and both failing tries of the restart.
        f.clock.advance(30000);
        QCOMPARE(lost.count(), 1);
        QVERIFY(!f.service->hasPlayer());
        QVERIFY(!f.service->retryPending());
    }

    void stopCancelsPendingRecovery()
    {
        Fixture f;
        f.playConfirmed(station(QStringLiteral("A")));
        f.script->latest->finish();
        QVERIFY(f.service->retryPending());
        f.service->stop();
        QVERIFY(!f.service->retryPending());
        const int made = f.script->made;
        // Twenty times the 3 s retry delay, so a retry that survived stop() would have made a
        // player.
        f.clock.advance(60000);
        QCOMPARE(f.script->made, made);
        QVERIFY(f.service->stopRequested());
    }

    void hlsIsNeverWatchedButPausesAndTakesVolume()
    {
        Fixture f;
        f.playConfirmed(station(QStringLiteral("H"), QStringLiteral("http://127.0.0.1:9/live.m3u8")));
        f.script->frozen = true;
        // Ten watchdog periods; an mp3 stream would have begun recovery at the third.
        f.clock.advance(80000);
        QCOMPARE(f.service->recoveryAttempts(), 0);
        f.service->setVolume(0.3);
        QCOMPARE(f.script->lastVolume, 0.3);
        f.service->pause();
        QCOMPARE(f.script->latest->state(), RadioPlayerState::Paused);
        QVERIFY(!f.service->isPlaying());
    }

    void latestActionWins()
    {
        Fixture f;
        f.playConfirmed(station(QStringLiteral("A")));
        // Three quick "next": one player, on the last station.
        auto b = f.play(station(QStringLiteral("B")));
        auto c = f.play(station(QStringLiteral("C")));
        auto d = f.play(station(QStringLiteral("D")));
        f.clock.advance(10000);
        QCOMPARE(b->error.value_or(QString()), RadioService::cancelledText);
        QCOMPARE(c->error.value_or(QString()), RadioService::cancelledText);
        QVERIFY(d->done && !d->error);
        QCOMPARE(f.script->alive, 1);
        QCOMPARE(f.service->currentStation()->name, QStringLiteral("D"));

        // Stop in the start window stays stopped.
        auto e = f.play(station(QStringLiteral("E")));
        // Inside the first second, before the player's state is first judged.
        f.clock.advance(700);
        f.service->stop();
        f.clock.advance(10000);
        QCOMPARE(e->error.value_or(QString()), RadioService::cancelledText);
        QVERIFY(f.service->stopRequested());
        QVERIFY(!f.service->isPlaying());
        QCOMPARE(f.script->alive, 0);
        QVERIFY(!f.service->watchdogRunning());
    }

    void pauseDuringStartWins()
    {
        Fixture f;
        auto o = f.play(station(QStringLiteral("A")));
        f.clock.advance(500);
        f.service->pause();
        f.clock.advance(5000);
        QCOMPARE(o->error.value_or(QString()), RadioService::cancelledText);
        QVERIFY(!f.service->isPlaying());
        QVERIFY(f.service->stopRequested());
        // One player made: the cancelled start does not go on to its second try.
        QCOMPARE(f.script->made, 1);
    }

    void newUserStartGetsFreshRecoveryBudget()
    {
        Fixture f;
        f.playConfirmed(station(QStringLiteral("A")));
        f.script->frozen = true;
        f.clock.advance(600000);
        QCOMPARE(f.service->recoveryAttempts(), 8);
        f.script->frozen = false;
        f.playConfirmed(station(QStringLiteral("A")));
        QCOMPARE(f.service->recoveryAttempts(), 0);
        f.script->frozen = true;
        // Three ticks: position noted, frozen once, frozen twice. Recovery 1 shows that the eight
        // used attempts were forgotten.
        f.clock.advance(24000);
        QCOMPARE(f.service->recoveryAttempts(), 1);
    }
};

QTEST_GUILESS_MAIN(TestRadioService)
#include "test_radio_service.moc"

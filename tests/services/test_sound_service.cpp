// The sound service: chained plays per key, failures that don't block the
// queue, the once-probed quack, the jingle's gate and the system sounds.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "services/SoundService.h"
#include "services/SoundSystemSounds.h"
#include "settings/NotificationSettingsNotifier.h"

#include "FakeAudio.h"
#include "SlowPreferences.h"
#include "TestEnv.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

namespace {

// Runs the event loop until the task ends and drops its result. The task is moved in, so the
// caller's variable must not be used afterwards.
template <typename T>
void wait(QCoro::Task<T> task)
{
    QCoro::waitFor(std::move(task));
}

// The log, the counter and the flag come before the service because its initialiser uses them. The
// probe captures this, so a Rig has to stay where it was built.
struct Rig {
    std::shared_ptr<FakeAudioLog> log = std::make_shared<FakeAudioLog>();
    int probes = 0;
    // Read at each probe, so a test may change it up to the first quack.
    bool quackPresent = true;
    SoundService sounds{fakeAudioFactory(log), [this](const QString &) -> std::optional<QByteArray> {
                            ++probes;
                            if (!quackPresent)
                                return std::nullopt;
                            return QByteArray("ID3");
                        }};
};

const QString kQuack = QStringLiteral("qrc:/assets/sounds/cuac_anatix.mp3");
const QString kJingle = QStringLiteral("qrc:/assets/sounds/albatros_intro.mp3");

// Builds the four log entries of one complete play, each prefixed with the player's number. Player
// 0 at volume 0.5 gives "0:stop", the source, "0:volume 0.5" and "0:start". The leading stop
// belongs to the play itself.
QStringList playSteps(int player, const QString &url, const QString &volume)
{
    const QString p = QString::number(player) + QLatin1Char(':');
    return {p + QStringLiteral("stop"), p + QStringLiteral("source ") + url, p + QStringLiteral("volume ") + volume,
            p + QStringLiteral("start")};
}

} // namespace

class TestSoundService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void twoQuacksRunOneAfterTheOtherOnOnePlayer()
    {
        Rig rig;
        // Both plays are asked for before either is awaited, and the second is awaited first. The
        // eight steps must still form two whole plays in a row, with one player and one probe.
        QCoro::Task<> first = rig.sounds.playQuack();
        QCoro::Task<> second = rig.sounds.playQuack();
        wait(std::move(second));
        wait(std::move(first));
        QCOMPARE(rig.log->made, 1);
        QCOMPARE(rig.log->steps, playSteps(0, kQuack, QStringLiteral("1")) + playSteps(0, kQuack, QStringLiteral("1")));
        QCOMPARE(rig.probes, 1);
    }

    void aFailingPlayIsLoggedAndTheNextOneStillRuns()
    {
        TestEnv env;
        Rig rig;
        // Only the first source step fails. The log still records it, so the failed play leaves
        // two entries and the next one four.
        rig.log->failStep = QStringLiteral("source");
        rig.log->failures = 1;
        // Kept in a variable so that the next play is queued behind it before its outcome is
        // known.
        QCoro::Task<> failing = rig.sounds.play(SoundService::connectionKey, SoundService::connectionSource(), 0.5);
        wait(rig.sounds.play(SoundService::connectionKey, SoundService::connectionSource(), 0.5));
        wait(std::move(failing));
        // The service logs the error instead of passing it on; an exception from either task would
        // come out of wait() and fail the test.
        QCOMPARE(env.countLog(QStringLiteral("⚠️ [SoundService] Error reproduciendo \"connection\": roto")), 1);
        // The failed play stopped after its source; the next one ran whole on the same player.
        QCOMPARE(rig.log->steps, QStringList({QStringLiteral("0:stop"), QStringLiteral("0:source ") + kJingle}) +
                                     playSteps(0, kJingle, QStringLiteral("0.5")));
    }

    void keysPlayIndependently()
    {
        Rig rig;
        rig.sounds.playConnectionSound();
        wait(rig.sounds.playQuack());
        // The connection sound is not awaited, so the total is polled: two plays of four steps.
        // The order between the two keys is left open.
        QTRY_COMPARE(rig.log->steps.size(), 8);
        QCOMPARE(rig.log->made, 2);
        QVERIFY(rig.sounds.hasPlayer(SoundService::connectionKey));
    }

    void stopBeforeAnyPlayDoesNothing()
    {
        Rig rig;
        rig.sounds.stopConnectionAndAmbient();
        // Gives a queued stop the chance to run, so that the zero below also covers work put off
        // to the event loop.
        QCoreApplication::processEvents();
        QCOMPARE(rig.log->made, 0);
        QVERIFY(rig.log->steps.isEmpty());
        rig.sounds.playConnectionSound();
        QTRY_COMPARE(rig.log->steps.size(), 4);
        rig.sounds.stopConnectionAndAmbient();
        // A finished play ends with "start", so a stop in last place can only be the one just
        // asked for. The play's own stop came first.
        QTRY_COMPARE(rig.log->steps.last(), QStringLiteral("0:stop"));
        QCOMPARE(rig.log->made, 1);
    }

    // The absent answer is remembered like a present one: two quacks cost one probe, no player is
    // made and nothing is logged.
    void aMissingQuackIsProbedOnceAndStaysSilent()
    {
        TestEnv env;
        Rig rig;
        rig.quackPresent = false;
        wait(rig.sounds.playQuack());
        wait(rig.sounds.playQuack());
        QCOMPARE(rig.probes, 1);
        QCOMPARE(rig.log->made, 0);
        QCOMPARE(env.countLog(QStringLiteral("SoundService")), 0);
    }

    // Reads the real assets, which the fakes in the other tests would not miss. The paths here
    // carry no "qrc:/" prefix, unlike the player URLs.
    void bothSoundsAreBundled()
    {
        QVERIFY(SoundService::readBundledAsset(SoundService::quackProbePath).has_value());
        QVERIFY(SoundService::readBundledAsset(QStringLiteral("assets/sounds/albatros_intro.mp3")).has_value());
    }

    // Each row sets what the file holds, what the notifier publishes, and whether the gate can
    // open its store. A stored key wins over the record, and the record decides when the key is
    // absent or the store fails.
    void connectionMusicGate_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("recordMusic");
        QTest::addColumn<bool>("recordQuiet");
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<bool>("expected");
        const QString music = NotificationKeys::connectionMusic;
        const QString sounds = NotificationKeys::soundsEnabled;
        const QString quiet = NotificationKeys::doNotDisturb;
        QTest::newRow("keys absent, record on") << QVariantMap() << true << false << false << true;
        QTest::newRow("keys absent, record music off") << QVariantMap() << false << false << false << false;
        QTest::newRow("keys absent, record quiet") << QVariantMap() << true << true << false << false;
        QTest::newRow("stored music off") << QVariantMap{{music, false}} << true << false << false << false;
        // The deciding case for precedence: the record says no, the stored key says yes, and the
        // music plays.
        QTest::newRow("stored music on over record off") << QVariantMap{{music, true}} << false << false << false << true;
        QTest::newRow("stored sounds off") << QVariantMap{{sounds, false}} << true << false << false << false;
        QTest::newRow("stored quiet") << QVariantMap{{quiet, true}} << true << false << false << false;
        // The file says no, but the gate cannot read it, so the record's yes stands. Without the
        // failing store this row would give false.
        QTest::newRow("store failing, record on") << QVariantMap{{music, false}} << true << false << true << true;
        QTest::newRow("store failing, record quiet") << QVariantMap() << true << true << true << false;
    }

    void connectionMusicGate()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, recordMusic);
        QFETCH(bool, recordQuiet);
        QFETCH(bool, storeFails);
        QFETCH(bool, expected);
        TestEnv env;
        const QString file = env.path(QStringLiteral("prefs.ini"));
        {
            // Closed before the stores below open the file, because QSettings writes out its
            // values on destruction.
            QSettings settings(file, QSettings::IniFormat);
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                settings.setValue(it.key(), it.value());
        }
        // The record is what the notifier publishes; it reads its own copy of the store.
        Preferences recordStore(file);
        VirtualClock clock;
        NotificationSettingsNotifier notifier(recordStore, clock);
        // The load has to finish first, so that it cannot land on top of the record set in the
        // next step.
        wait(notifier.ensureLoaded());
        notifier.setState(notifier.state().copyWith({.doNotDisturb = recordQuiet, .connectionMusic = recordMusic}));
        // The failing store is a loader that completes normally but hands over a null settings
        // pointer. The other rows open the same file through a second Preferences, apart from the
        // notifier's.
        std::unique_ptr<Preferences> gateStore =
            storeFails ? std::make_unique<Preferences>(Preferences::Loader([]() -> QCoro::Task<std::shared_ptr<QSettings>> {
                co_return std::shared_ptr<QSettings>();
            }))
                       : std::make_unique<Preferences>(file);
        QCOMPARE(QCoro::waitFor(shouldPlayConnectionMusic(notifier, *gateStore)), expected);
    }

    void theJingleOfALoginFollowsTheGate_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<int>("plays");
        QTest::newRow("allowed") << false << 1;
        QTest::newRow("do-not-disturb") << true << 0;
    }

    // Covers the whole way from the container to the player, where the previous test asks the gate
    // alone.
    void theJingleOfALoginFollowsTheGate()
    {
        QFETCH(bool, quiet);
        QFETCH(int, plays);
        TestEnv env;
        AppContainer container;
        container.set<Preferences>("preferences", std::make_unique<Preferences>(env.path(QStringLiteral("p.ini"))));
        container.set<Clock>("clock", std::make_unique<VirtualClock>());
        auto log = std::make_shared<FakeAudioLog>();
        container.set<SoundService>("soundService", std::make_unique<SoundService>(fakeAudioFactory(log), [](const QString &) {
            return std::optional<QByteArray>();
        }));
        if (quiet)
            notificationSettingsProvider(container).setDoNotDisturb(true);
        wait(playConnectionJingleIfAllowed(container));
        // Lets the steps run, and in the quiet row gives an unwanted play time to appear before
        // zero is checked.
        QTest::qWait(20);
        // filter() matches any entry containing "start". The jingle's URL does not contain it, so
        // each play counts once.
        QCOMPARE(int(log->steps.filter(QStringLiteral("start")).size()), plays);
        // Index 2 is the volume, after the stop and the source.
        if (plays)
            QCOMPARE(log->steps.at(2), QStringLiteral("0:volume 0.5"));
    }

    void systemSoundsWithoutOutputPlayNothingAndLogOnce()
    {
        TestEnv env;
        auto log = std::make_shared<FakeAudioLog>();
        // The callback reports no output, so neither the click nor the alert makes a player, and
        // the two requests leave a single log line.
        ThemeSystemSounds none(fakeAudioFactory(log), [] { return false; });
        none.playClick();
        none.playAlert();
        QCoreApplication::processEvents();
        QCOMPARE(log->made, 0);
        QCOMPARE(env.countLog(QStringLiteral("Sin salida de audio")), 1);

        ThemeSystemSounds present(fakeAudioFactory(log), [] { return true; }, QStringLiteral(TERTULIA_SOURCE_DIR "/assets/sounds"));
        // Without the theme's files in that folder: silent as well.
        present.playClick();
        QCOMPARE(log->made, 0);
    }

    void systemSoundsPlayTheThemeFiles()
    {
        // The sounds come from the system's theme package, so a machine without it skips the test
        // rather than failing.
        if (!QFileInfo::exists(ThemeSystemSounds::themeFolder + QStringLiteral("/bell.oga")))
            QSKIP("sound-theme-freedesktop is not installed");
        auto log = std::make_shared<FakeAudioLog>();
        ThemeSystemSounds sounds(fakeAudioFactory(log), [] { return true; });
        sounds.playClick();
        sounds.playAlert();
        // Two sounds of four steps each. The click gets player 0 and the alert player 1, and their
        // steps may interleave, so the checks below look for entries and not for positions.
        QTRY_COMPARE(log->steps.size(), 8);
        QVERIFY(log->steps.contains(QStringLiteral("0:source file://") + ThemeSystemSounds::themeFolder + QStringLiteral("/message.oga")));
        QVERIFY(log->steps.contains(QStringLiteral("1:source file://") + ThemeSystemSounds::themeFolder + QStringLiteral("/bell.oga")));
    }

    // The platform's player makes nothing until the device probe answers:
    // plays and stops asked meanwhile wait, then reach the chosen player in
    // order, or nothing at all when there is no output.
    void stepsWaitForTheOutputProbe_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("output") << true;
        QTest::newRow("no output") << false;
    }

    void stepsWaitForTheOutputProbe()
    {
        QFETCH(bool, present);
        TestEnv env;
        auto log = std::make_shared<FakeAudioLog>();
        int asked = 0;
        // Answers after 40 ms. The plays and the stop are asked for within about 10 ms, so all of
        // them meet an unanswered probe.
        auto probe = [&asked, present]() -> QCoro::Task<bool> {
            ++asked;
            co_await QCoro::sleepFor(std::chrono::milliseconds(40));
            co_return present;
        };
        auto made = std::make_shared<int>(0);
        // Two counters tell the layers apart: made counts the waiting players the service asks
        // for, log->made the actual players behind them.
        SoundService sounds([&] { ++*made; return makeProbingAudioPlayer(probe, fakeAudioFactory(log)); },
                            [](const QString &) { return std::optional<QByteArray>(); });
        QCoro::Task<> first = sounds.play(SoundService::connectionKey, SoundService::connectionSource(), 0.5);
        QCoro::Task<> second = sounds.play(SoundService::connectionKey, SoundService::connectionSource(), 0.5);
        QTest::qWait(10);
        sounds.stopConnectionAndAmbient();
        // The service already has its one player for the key, while nothing stands behind it until
        // the probe answers.
        QCOMPARE(*made, 1);
        QCOMPARE(log->made, 0);
        wait(std::move(second));
        wait(std::move(first));
        QTest::qWait(20);
        if (!present) {
            QCOMPARE(log->made, 0);
            // Three requests were waiting, yet the missing output is reported once.
            QCOMPARE(env.countLog(QStringLiteral("Sin salida de audio")), 1);
            return;
        }
        QCOMPARE(log->made, 1);
        // The stop asked during the wait lands somewhere among them; the
        // plays' own steps stay whole and in order.
        QTRY_COMPARE(log->steps.size(), 9);
        // One stop from each play and the one asked for separately; with the three other steps of
        // both plays that makes the nine.
        QCOMPARE(log->steps.count(QStringLiteral("0:stop")), 3);
        QStringList steps = log->steps;
        steps.removeAll(QStringLiteral("0:stop"));
        const QString jingle = SoundService::connectionSource().url.toString();
        // mid(1) drops the play's own stop, since all stops were removed from the log above. What
        // remains is source, volume and start, twice.
        const QStringList play = playSteps(0, jingle, QStringLiteral("0.5")).mid(1);
        QCOMPARE(steps, play + play);
        // Only a lower bound: how often the probe is asked is not fixed here.
        QVERIFY(asked >= 1);
    }

    // A player freed while its first step waits for the probe never resumes into it.
    void playerFreedWhileAskingResumesNothing()
    {
        auto log = std::make_shared<FakeAudioLog>();
        auto probe = []() -> QCoro::Task<bool> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            co_return true;
        };
        std::unique_ptr<AudioPlayer> player = makeProbingAudioPlayer(probe, fakeAudioFactory(log));
        // Starts at once and suspends inside the probe, so the reset below frees the player while
        // its step is still under way.
        QCoro::Task<> step = player->stop();
        player.reset();
        // The task must still finish after its player is gone, or this wait would never return.
        // The log then shows that no player was made behind it.
        wait(std::move(step));
        QCOMPARE(log->made, 0);
    }

    // The real probe answers on a thread of its own: the caller's first
    // await is suspended, and the answer is the platform's.
    void outputProbeNeverRunsOnTheCaller()
    {
        QCoro::Task<bool> asked = audioOutputPresent();
        // Read before the task is moved away. It must be the first request in the process, because
        // an answer that is already known may come back ready.
        const bool wasReady = asked.isReady();
        const bool present = QCoro::waitFor(std::move(asked));
        QVERIFY(!wasReady);
        QCOMPARE(present, hasAudioOutput());
        // Holds only after an answer has arrived; the flag reports a known absence, not a pending
        // question.
        QCOMPARE(audioOutputKnownMissing(), !present);
        // Asked again, it is known.
        QVERIFY(QCoro::waitFor(audioOutputPresent()) == present);
    }

    void bothAssetsPlayToTheEndThroughQtMultimedia_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("quack") << kQuack;
        QTest::newRow("jingle") << kJingle;
    }

    // Uses the real player instead of the fake, so it also catches an asset that is present but
    // cannot be decoded.
    void bothAssetsPlayToTheEndThroughQtMultimedia()
    {
        QFETCH(QString, url);
        if (!hasAudioOutput())
            QSKIP("no audio output on this machine: the real player has nothing to play to");
        QMediaPlayer player;
        QAudioOutput output;
        player.setAudioOutput(&output);
        // Muted, so running the tests makes no noise while the file is still played through.
        output.setVolume(0.0f);
        player.setSource(QUrl(url));
        player.play();
        // The media runs in real time, so both assets have to end within these ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(player.mediaStatus(), QMediaPlayer::EndOfMedia, 10000);
        QCOMPARE(player.error(), QMediaPlayer::NoError);
    }
};

// The event loop of a core application is enough here, as no test creates a window or widget.
QTEST_GUILESS_MAIN(TestSoundService)
#include "test_sound_service.moc"

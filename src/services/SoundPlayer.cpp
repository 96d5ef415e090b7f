#include "services/SoundPlayer.h"

#include "core/Log.h"
#include "core/NextSignal.h"
#include "media/MediaPlayerThread.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <QCoro/QCoroSignal>

#include <atomic>
#include <chrono>
#include <utility>

namespace {
using namespace std::chrono_literals;

class MediaAudioPlayer final : public AudioPlayer
{
public:
    QCoro::Task<> stop() override
    {
        m_player.stop();
        co_return;
    }

    QCoro::Task<> setSource(SoundSource source) override
    {
        // The pipeline opens the file on the player's thread; its answer comes back here.
        QPointer<MediaPlayerThread> player(&m_player);
        m_player.setSource(source.url);
        auto set = nextSignal(&m_player, &MediaPlayerThread::sourceSet, 2s);
        co_await set;
        if (!player)
            co_return;
        if (m_player.mediaStatus() == QMediaPlayer::InvalidMedia || m_player.hasError())
            throw AudioError(m_player.errorString().toStdString());
    }

    QCoro::Task<> setVolume(double volume) override
    {
        m_player.setVolume(volume);
        co_return;
    }

    QCoro::Task<> start() override
    {
        QPointer<MediaPlayerThread> player(&m_player);
        m_player.play();
        // The backend opens the media on its own: wait a little for it to
        // either play or fail, so a broken file is reported as this play's error.
        if (m_player.playbackState() != QMediaPlayer::PlayingState && !m_player.hasError()) {
            // A short sound can play and stop in one turn: the wait resumes once all the same.
            auto changed = nextSignal(&m_player, &MediaPlayerThread::playbackStateChanged, 2s);
            co_await changed;
        }
        if (player && m_player.hasError())
            throw AudioError(m_player.errorString().toStdString());
    }

private:
    MediaPlayerThread m_player;
};
} // namespace

std::unique_ptr<AudioPlayer> makeMediaAudioPlayer() { return std::make_unique<MediaAudioPlayer>(); }

namespace {
void sayNoOutputOnce()
{
    static bool said = false;
    if (!said) {
        said = true;
        Log::line("🔇", u"SoundService", QStringLiteral("Sin salida de audio: los sonidos no se reproducen"));
    }
}

// Chooses on its first step, once the probe has answered: the real player
// or silence. Without any audio output a media pipeline has nowhere to play,
// and tearing one down mid-start has crashed the process: nothing is made at
// all then. Steps asked meanwhile wait for the same answer, in order.
class ProbingAudioPlayer final : public AudioPlayer
{
public:
    ProbingAudioPlayer(std::function<QCoro::Task<bool>()> probe, AudioPlayerFactory makeReal)
        : m_probe(std::move(probe)), m_makeReal(std::move(makeReal))
    {
    }
    ~ProbingAudioPlayer() override { *m_alive = false; }

    QCoro::Task<> stop() override
    {
        if (AudioPlayer *real = co_await chosen())
            co_await real->stop();
    }
    QCoro::Task<> setSource(SoundSource source) override
    {
        if (AudioPlayer *real = co_await chosen())
            co_await real->setSource(std::move(source));
    }
    QCoro::Task<> setVolume(double volume) override
    {
        if (AudioPlayer *real = co_await chosen())
            co_await real->setVolume(volume);
    }
    QCoro::Task<> start() override
    {
        if (AudioPlayer *real = co_await chosen())
            co_await real->start();
    }

private:
    QCoro::Task<AudioPlayer *> chosen()
    {
        if (!m_chosen) {
            const std::shared_ptr<bool> alive = m_alive;
            const bool present = co_await m_probe();
            if (!*alive)
                co_return nullptr;
            if (!m_chosen) {
                m_chosen = true;
                if (present)
                    m_real = m_makeReal();
                else
                    sayNoOutputOnce();
            }
        }
        co_return m_real.get();
    }

    std::function<QCoro::Task<bool>()> m_probe;
    AudioPlayerFactory m_makeReal;
    std::unique_ptr<AudioPlayer> m_real;
    bool m_chosen = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The probe's answer, told on the application's thread.
class OutputProbe final : public QObject
{
    Q_OBJECT
public:
    enum State { NotAsked, Asking, Present, Missing };
    std::atomic<int> state{NotAsked};
    QThread *thread = nullptr;
    QObject *worker = nullptr;

    // Before the application goes: a device monitor stuck in its start is
    // not waited for long, and left behind then.
    void stopThread()
    {
        QThread *t = std::exchange(thread, nullptr);
        if (!t)
            return;
        t->quit();
        if (t->wait(1000)) {
            delete worker;
            delete t;
        }
        worker = nullptr;
    }
Q_SIGNALS:
    void answered();
};

OutputProbe &outputProbe()
{
    static OutputProbe *probe = [] {
        auto *created = new OutputProbe;
        if (QCoreApplication *app = QCoreApplication::instance()) {
            created->moveToThread(app->thread());
            QObject::connect(app, &QObject::destroyed, created, [created] {
                created->stopThread();
                delete created;
            });
        }
        return created;
    }();
    return *probe;
}

void startOutputProbe()
{
    OutputProbe &probe = outputProbe();
    int expected = OutputProbe::NotAsked;
    if (!probe.state.compare_exchange_strong(expected, OutputProbe::Asking))
        return;
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("mediaDevices"));
    auto *worker = new QObject;
    worker->moveToThread(thread);
    probe.thread = thread;
    probe.worker = worker;
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &probe, [&probe] { probe.stopThread(); });
    thread->start();
    QMetaObject::invokeMethod(worker, [&probe] {
        probe.state.store(hasAudioOutput() ? OutputProbe::Present : OutputProbe::Missing);
        QMetaObject::invokeMethod(&probe, [&probe] { Q_EMIT probe.answered(); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}
} // namespace

std::unique_ptr<AudioPlayer> makeProbingAudioPlayer(std::function<QCoro::Task<bool>()> probe, AudioPlayerFactory makeReal)
{
    return std::make_unique<ProbingAudioPlayer>(std::move(probe), std::move(makeReal));
}

std::unique_ptr<AudioPlayer> makePlatformAudioPlayer()
{
    return makeProbingAudioPlayer(&audioOutputPresent, &makeMediaAudioPlayer);
}

bool hasAudioOutput() { return !QMediaDevices::audioOutputs().isEmpty(); }

QCoro::Task<bool> audioOutputPresent()
{
    startOutputProbe();
    OutputProbe &probe = outputProbe();
    QPointer<OutputProbe> guard(&probe);
    while (guard && probe.state.load() == OutputProbe::Asking) {
        auto answered = nextSignal(&probe, &OutputProbe::answered);
        co_await answered;
    }
    co_return guard && probe.state.load() == OutputProbe::Present;
}

bool audioOutputKnownMissing()
{
    startOutputProbe();
    return outputProbe().state.load() == OutputProbe::Missing;
}

#include "SoundPlayer.moc"

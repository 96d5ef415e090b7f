/*
 * Plays the application's short sounds through one lazily made player per key, and decides whether
 * the connection jingle may sound. Each play is chained to the one before it with the same key and
 * waits for its done marker, while different keys run independently. The jingle's path loads the
 * settings, asks the gate and then starts the play without waiting for it.
 */
#include "services/SoundService.h"

#include "core/AppContainer.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "settings/NotificationSettingsNotifier.h"

#include <QFile>
#include <QPointer>

#include <QCoro/QCoroSignal>

namespace {
const QString kTag = QStringLiteral("SoundService");
}

// The end of one queued play; later plays of the key wait for it.
class SoundPlayDone : public QObject
{
    Q_OBJECT
public:
    // Kept beside the signal because a waiter that arrives after finished() was emitted would
    // never be woken by it.
    bool done = false;
    void finish()
    {
        done = true;
        Q_EMIT finished();
    }
Q_SIGNALS:
    void finished();
};

SoundService::SoundService(AudioPlayerFactory makePlayer, AssetReader readAsset, QObject *parent)
    : QObject(parent), m_makePlayer(std::move(makePlayer)), m_readAsset(std::move(readAsset))
{
}

SoundService::~SoundService() = default;

AudioPlayer &SoundService::playerFor(const QString &key)
{
    auto it = m_players.find(key);
    if (it == m_players.end())
        it = m_players.insert(key, std::shared_ptr<AudioPlayer>(m_makePlayer()));
    return **it;
}

QCoro::Task<> SoundService::play(const QString &key, SoundSource source, double volume)
{
    // Not a coroutine itself: the marker is swapped before anything can suspend, so plays queue in
    // call order. With plays A, B and C of one key, B waits for A and C waits for B.
    std::shared_ptr<SoundPlayDone> previous = m_pendingPlays.value(key);
    auto mine = std::make_shared<SoundPlayDone>();
    // Replaced, never removed.
    m_pendingPlays.insert(key, mine);
    return runAfter(std::move(previous), std::move(mine), key, std::move(source), volume);
}

QCoro::Task<> SoundService::runAfter(std::shared_ptr<SoundPlayDone> previous, std::shared_ptr<SoundPlayDone> mine, QString key,
                                     SoundSource source, double volume)
{
    QPointer<SoundService> self(this);
    if (previous && !previous->done)
        co_await qCoro(previous.get(), &SoundPlayDone::finished);
    // The service may have been destroyed during the wait; the marker is still finished so that
    // the next play in the chain wakes up too.
    if (!self) {
        mine->finish();
        co_return;
    }
    // The player is shared so that it outlives a service destroyed mid-play.
    playerFor(key);
    std::shared_ptr<AudioPlayer> player = m_players.value(key);
    try {
        co_await player->stop();
        co_await player->setSource(source);
        co_await player->setVolume(volume);
        // A step that throws skips the rest, so a source that fails to open is never started.
        co_await player->start();
    } catch (const std::exception &e) {
        Log::warn(kTag, QStringLiteral("Error reproduciendo \"%1\": %2").arg(key, QString::fromUtf8(e.what())));
    }
    // Reached after a logged error as well; otherwise one broken sound would block every later
    // play of its key.
    mine->finish();
}

void SoundService::playConnectionSound() { play(connectionKey, connectionSource(), connectionVolume); }

QCoro::Task<> SoundService::playQuack()
{
    // An unset value means not probed yet. The answer is kept either way, so a missing asset isn't
    // looked for again.
    if (!m_quackAvailable)
        m_quackAvailable = m_readAsset(quackProbePath).has_value();
    if (!*m_quackAvailable)
        co_return;
    co_await play(quackKey, quackSource(), 1.0);
}

void SoundService::stopConnectionAndAmbient()
{
    for (const QString &key : {connectionKey, ambientKey}) {
        // Goes around the queue and makes no player: a key never played gives null here. The
        // player is passed as a parameter, not captured, because the temporary lambda is gone
        // after the first suspension while parameters live in the coroutine's frame.
        if (std::shared_ptr<AudioPlayer> player = m_players.value(key))
            [](std::shared_ptr<AudioPlayer> p) -> QCoro::Task<> {
                try {
                    co_await p->stop();
                } catch (const std::exception &) {
                }
            }(player);
    }
}

SoundSource SoundService::connectionSource()
{
    return {QUrl(QStringLiteral("qrc:/assets/sounds/albatros_intro.mp3")), QStringLiteral("audio/mpeg")};
}

SoundSource SoundService::quackSource()
{
    return {QUrl(QStringLiteral("qrc:/assets/sounds/cuac_anatix.mp3")), QStringLiteral("audio/mpeg")};
}

std::optional<QByteArray> SoundService::readBundledAsset(const QString &path)
{
    QFile file(QStringLiteral(":/") + path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An empty file yields an empty array, not nullopt, and so still counts as available.
    return file.readAll();
}

SoundService &soundServiceProvider(AppContainer &container)
{
    return container.provide<SoundService>("soundService", [] {
        return std::make_unique<SoundService>(&makePlatformAudioPlayer, &SoundService::readBundledAsset);
    });
}

QCoro::Task<bool> shouldPlayConnectionMusic(NotificationSettingsNotifier &settings, Preferences &prefs)
{
    // The settings notifier can go away while the preferences load; the answer is then false.
    QPointer<NotificationSettingsNotifier> guard(&settings);
    const bool open = co_await prefs.ensureLoaded();
    if (!guard)
        co_return false;
    const NotificationSettings &record = settings.state();
    bool music = record.connectionMusic;
    bool sounds = record.soundsEnabled;
    bool quiet = record.doNotDisturb;
    if (open) {
        music = prefs.readBool(NotificationKeys::connectionMusic).value_or(music);
        sounds = prefs.readBool(NotificationKeys::soundsEnabled).value_or(sounds);
        quiet = prefs.readBool(NotificationKeys::doNotDisturb).value_or(quiet);
    }
    // Do-not-disturb wins: with music and sounds on and quiet stored as true, the result is false
    // even if the record has quiet off.
    co_return music && sounds && !quiet;
}

#include "SoundService.moc"

QCoro::Task<> playConnectionJingleIfAllowed(AppContainer &container)
{
    NotificationSettingsNotifier &settings = notificationSettingsProvider(container);
    QPointer<NotificationSettingsNotifier> guard(&settings);
    co_await settings.ensureLoaded();
    // The guard is tested first, so the settings reference isn't used after the notifier has gone.
    // The container is held by reference across these waits and must outlive them.
    if (!guard || !co_await shouldPlayConnectionMusic(settings, preferencesProvider(container)))
        co_return;
    soundServiceProvider(container).playConnectionSound();
}

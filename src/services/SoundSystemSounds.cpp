/*
 * Plays two short sounds from a theme folder, each through its own player. Both play calls meet in
 * one method, which checks for an audio output and for the file, makes the player on first use and
 * hands it to a coroutine that runs the playback steps in order. Failures end in the log and never
 * reach the caller.
 */
#include "services/SoundSystemSounds.h"

#include "core/AppContainer.h"
#include "core/Log.h"

#include <QFileInfo>

namespace {
const QString kTag = QStringLiteral("SystemSounds");

// The player is taken by value, so the coroutine holds its own reference and the player survives
// even if the sounds object goes away between two steps.
QCoro::Task<> startFile(std::shared_ptr<AudioPlayer> player, SoundSource source)
{
    // The caller drops the task, so an exception has to be handled here or nobody would see it.
    try {
        co_await player->stop();
        co_await player->setSource(source);
        co_await player->setVolume(1.0);
        co_await player->start();
    } catch (const std::exception &e) {
        Log::warn(kTag, QStringLiteral("No se pudo reproducir el sonido del sistema: ") + QString::fromUtf8(e.what()));
    }
}
} // namespace

ThemeSystemSounds::ThemeSystemSounds(AudioPlayerFactory makePlayer, std::function<bool()> audioOutputPresent,
                                     QString folder)
    : m_makePlayer(std::move(makePlayer)), m_audioOutputPresent(std::move(audioOutputPresent)),
      m_folder(std::move(folder))
{
}

ThemeSystemSounds::~ThemeSystemSounds() = default;

void ThemeSystemSounds::playClick() { playFile(QStringLiteral("message.oga"), m_click); }

void ThemeSystemSounds::playAlert() { playFile(QStringLiteral("bell.oga"), m_alert); }

void ThemeSystemSounds::playFile(const QString &name, std::shared_ptr<AudioPlayer> &player)
{
    const QString path = m_folder + QLatin1Char('/') + name;
    const bool output = m_audioOutputPresent();
    if (!output || !QFileInfo::exists(path)) {
        // One flag serves both sounds and both causes: once a missing file is logged, a later lack
        // of output is not.
        if (!m_reported) {
            m_reported = true;
            Log::info(kTag, output ? QStringLiteral("Sin sonidos del sistema en ") + m_folder
                                   : QStringLiteral("Sin salida de audio: los sonidos del sistema no suenan"));
        }
        return;
    }
    // Made only when there is something to play; the reference parameter stores it in m_click or
    // m_alert for the next time.
    if (!player)
        player = std::shared_ptr<AudioPlayer>(m_makePlayer());
    startFile(player, {QUrl::fromLocalFile(path), QStringLiteral("audio/ogg")});
}

SystemSounds &systemSoundsProvider(AppContainer &container)
{
    return container.provide<SystemSounds>("systemSounds", [] {
        // Never waits for the device probe: until it answers, the player asks it.
        return std::make_unique<ThemeSystemSounds>(&makePlatformAudioPlayer, [] { return !audioOutputKnownMissing(); });
    });
}

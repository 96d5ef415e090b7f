/*
 * Plays one station at a time and brings it back when the stream dies. Starts, stop and pause each
 * raise m_serial; a start that wakes from a wait and finds another number throws the cancelled
 * error and leaves the newer action's state alone. A start counts only once its player reports
 * Playing, and then the watchdog begins to sample the position. A stalled position and a player
 * that stops or completes lead to two recovery paths, which share one retry timer and both go
 * through start(). When recovery is abandoned, playback is halted and playbackLost is emitted.
 */
#include "radio/RadioService.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "services/SoundService.h"

#include <QPointer>

namespace {
const QString kTag = QStringLiteral("RadioService");
const QString kWebTag = QStringLiteral("RadioService Web");
const QString kNotStarted = QStringLiteral("No se pudo iniciar la reproducción después de varios intentos");

// Drops a timer that may be the sender of the running slot.
void dropTimer(std::unique_ptr<ClockTimer> &timer)
{
    if (!timer)
        return;
    // deleteLater keeps the object alive until the event loop runs, so it is stopped first to
    // prevent another timeout. The owner's pointer is empty at once.
    timer->stop();
    timer.release()->deleteLater();
}
} // namespace

RadioService::RadioService(Clock &clock, RadioPlayerFactory makePlayer, std::function<void()> stopOtherSounds,
                           QObject *parent)
    : QObject(parent), m_clock(clock), m_makePlayer(std::move(makePlayer)), m_stopOtherSounds(std::move(stopOtherSounds))
{
}

RadioService::~RadioService()
{
    // Nothing to silence at teardown; the sound service may be gone already.
    m_stopOtherSounds = nullptr;
    cancelWatchdog();
    cancelRetry();
    haltPlayback();
}

bool RadioService::watchdogRunning() const { return m_watchdogTimer && m_watchdogTimer->isActive(); }
bool RadioService::retryPending() const { return m_retryTimer && m_retryTimer->isActive(); }

RadioService::PlayerPtr RadioService::newPlayer()
{
    // Deletion is deferred because the last reference can go inside a slot that this player's own
    // signal is running, as when a completed stream leads to giveUp().
    PlayerPtr player(m_makePlayer().release(), [](RadioAudioPlayer *p) { p->deleteLater(); });
    RadioAudioPlayer *raw = player.get();
    try {
        // A volume that cannot be set does not prevent playback.
        player->setVolume(m_volume);
    } catch (const AudioError &) {
    }
    // The slots capture the raw pointer, since a shared one would make the player keep itself
    // alive. They use it only to tell whether the signal comes from the current player.
    connect(raw, &RadioAudioPlayer::stateChanged, this, [this, raw](RadioPlayerState s) { onPlayerState(raw, s); });
    connect(raw, &RadioAudioPlayer::completed, this, [this, raw] { onPlayerCompleted(raw); });
    connect(raw, &RadioAudioPlayer::logText, this,
            [](const QString &text) { Log::line("📻", kWebTag, QStringLiteral("Log: ") + text); });
    return player;
}

void RadioService::releasePlayer(const PlayerPtr &player)
{
    if (!player)
        return;
    // Two separate tries, so that a failing stop() does not skip release(). The object itself goes
    // when the last PlayerPtr does.
    try {
        player->stop();
    } catch (const AudioError &) {
    }
    try {
        player->release();
    } catch (const AudioError &) {
    }
}

QCoro::Task<> RadioService::ensurePlayer()
{
    // The platform audio session needs no set-up on this desktop, and a
    // player is the whole media stack (GStreamer, its plugins and the device
    // monitor): the first play makes it, as every play makes its own.
    co_return;
}

QCoro::Task<> RadioService::playStation(RadioStation station) { co_await start(std::move(station), true); }

// Returns once the station plays and otherwise throws RadioPlayError, with cancelledText when a
// newer action took over. Automatic restarts pass byUser as false, which keeps the recovery count
// running; a start by the user begins it anew.
QCoro::Task<> RadioService::start(RadioStation station, bool byUser)
{
    Log::line("🎵", kTag, QStringLiteral("playStation llamado para: ") + station.name);
    Log::line("🎵", kTag, QStringLiteral("URL: ") + station.source);
    // Example: this start takes 5 and a stop during one of its waits makes it 6, so on waking 5 no
    // longer matches and the start gives way.
    const quint64 serial = ++m_serial;
    if (byUser)
        m_recoveryAttempts = 0;
    m_stopRequested = false;
    cancelRetry();
    m_webRetryCount = 0;
    if (m_stopOtherSounds)
        m_stopOtherSounds();

    if (m_playing && m_currentStation) {
        haltPlayback();
        co_await m_clock.sleep(200);
        if (serial != m_serial)
            throw RadioPlayError(cancelledText.toStdString());
    }

    // The error is carried out of the handler because co_await is not allowed inside a catch
    // block, and the retry has to wait.
    std::optional<QString> firstError;
    try {
        co_await playStationWeb(station, serial);
    } catch (const RadioPlayError &e) {
        firstError = e.text();
    }
    if (firstError) {
        if (*firstError == cancelledText || serial != m_serial)
            throw RadioPlayError(cancelledText.toStdString());
        Log::line("🔁", kTag, QStringLiteral("Primer intento falló, reintentando: ") + *firstError);
        co_await m_clock.sleep(600);
        if (serial != m_serial)
            throw RadioPlayError(cancelledText.toStdString());
        // The second attempt is the last one; its error goes to the caller.
        co_await playStationWeb(station, serial);
    }
    // haltPlayback() above may have set the flag, and neither the watchdog nor a retry acts while
    // it is set.
    m_stopRequested = false;
    startWatchdog();
}

// Makes a new player and returns only when that player reports Playing. The waits add up to 2.3 s
// at most: 300 ms after releasing an old player, 1000 ms after play(), 500 ms before the second
// look and 500 ms after a resume().
QCoro::Task<> RadioService::playStationWeb(RadioStation station, quint64 serial)
{
    PlayerPtr mine;
    std::optional<QString> failure;
    // The serial alone is not enough: haltPlayback() clears m_player without raising it, so the
    // player is compared as well.
    auto overtaken = [&] { return serial != m_serial || m_player != mine; };
    // The one place that marks a station as playing. Until then onPlayerState ignores a Stopped
    // signal, and the checks below deal with it.
    auto confirm = [&] {
        m_currentStation = station;
        m_playing = true;
        Log::line("✅", kWebTag, QStringLiteral("Reproducción confirmada: ") + station.name);
    };
    try {
        if (m_player) {
            // Taken out of m_player before it is stopped, so that signals raised by stop() no
            // longer match the current player and cannot schedule a retry.
            PlayerPtr old = std::move(m_player);
            m_player.reset();
            releasePlayer(old);
            co_await m_clock.sleep(300);
            if (serial != m_serial)
                throw RadioPlayError(cancelledText.toStdString());
        }
        mine = newPlayer();
        m_player = mine;
        if (station.source.isEmpty())
            throw RadioPlayError("URL de la estación está vacía");
        mine->play(QUrl(station.source));
        if (overtaken())
            throw RadioPlayError(cancelledText.toStdString());
        co_await m_clock.sleep(1000);
        if (overtaken())
            throw RadioPlayError(cancelledText.toStdString());
        RadioPlayerState state = mine->state();
        if (state == RadioPlayerState::Stopped)
            throw RadioPlayError("No se pudo iniciar la reproducción. El servidor puede tener restricciones CORS o la URL "
                                 "no es válida.");
        // A completed or disposed player is not waited for or resumed; it goes straight to the
        // failure below.
        bool ended = state == RadioPlayerState::Completed || state == RadioPlayerState::Disposed;
        if (!ended) {
            co_await m_clock.sleep(500);
            if (overtaken())
                throw RadioPlayError(cancelledText.toStdString());
            state = mine->state();
            if (state == RadioPlayerState::Playing) {
                confirm();
                co_return;
            }
            Log::line("⚠️", kWebTag,
                      QStringLiteral("El player no está en estado playing, estado actual: ") + radioPlayerStateName(state));
        }
        QString inner = kNotStarted;
        // Stopped can only come from the second look here, as the first one throws on it. One
        // resume() is tried, and if that fails its error text replaces the general one.
        if (state == RadioPlayerState::Stopped || state == RadioPlayerState::Paused) {
            bool resumed = true;
            try {
                mine->resume();
            } catch (const AudioError &e) {
                resumed = false;
                inner = QString::fromUtf8(e.what());
            }
            if (resumed) {
                co_await m_clock.sleep(500);
                if (overtaken())
                    throw RadioPlayError(cancelledText.toStdString());
                if (mine->state() == RadioPlayerState::Playing) {
                    confirm();
                    co_return;
                }
            }
        }
        // A start that does not play is a failure, whatever the state.
        throw RadioPlayError(QStringLiteral("No se pudo iniciar la reproducción. Estado: %1, Error: %2")
                                 .arg(radioPlayerStateName(state), inner)
                                 .toStdString());
    } catch (const RadioPlayError &e) {
        failure = e.text();
    } catch (const AudioError &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The try block is left only by co_return or by an exception, so one of the handlers has set
    // failure here.
    if (*failure == cancelledText) {
        // Only this start's own player goes; the newer action owns the rest.
        releasePlayer(mine);
        if (mine && m_player == mine)
            m_player.reset();
        throw RadioPlayError(cancelledText.toStdString());
    }
    // Cleared before the player is released: without a playing flag and a station, the signals its
    // stop() may raise start no retry.
    m_playing = false;
    m_currentStation.reset();
    releasePlayer(mine);
    if (m_player == mine)
        m_player.reset();
    Log::line("❌", kWebTag, QStringLiteral("Error reproduciendo ") + station.name + QStringLiteral(": ") + *failure);
    Log::line("❌", kWebTag, QStringLiteral("URL: ") + station.source);
    throw RadioPlayError(failure->toStdString());
}

// Ends playback at once and is harmless when nothing plays. It does not raise m_serial, so a
// caller that must also cancel a waiting start, such as stop(), does that itself.
void RadioService::haltPlayback()
{
    if (m_stopOtherSounds)
        m_stopOtherSounds();
    m_stopRequested = true;
    cancelWatchdog();
    cancelRetry();
    m_webRetryCount = 0;
    if (PlayerPtr p = std::move(m_player)) {
        m_player.reset();
        releasePlayer(p);
    }
    m_playing = false;
    m_currentStation.reset();
}

QCoro::Task<> RadioService::stop()
{
    ++m_serial;
    haltPlayback();
    co_return;
}

// Unlike stop(), keeps the player and the current station. If the player refuses to pause,
// m_playing stays true because the sound goes on. The next start finds the paused player and
// releases it.
QCoro::Task<> RadioService::pause()
{
    ++m_serial;
    if (m_stopOtherSounds)
        m_stopOtherSounds();
    m_stopRequested = true;
    cancelWatchdog();
    cancelRetry();
    m_webRetryCount = 0;
    if (!m_player) {
        m_playing = false;
        co_return;
    }
    try {
        m_player->pause();
        m_playing = false;
    } catch (const AudioError &e) {
        Log::line("⚠️", kTag, QStringLiteral("Error al pausar: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> RadioService::setVolume(double volume)
{
    // Remembered even without a player, since newPlayer() applies it to the ones made later.
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_player) {
        try {
            m_player->setVolume(m_volume);
        } catch (const AudioError &) {
        }
    }
    co_return;
}

QCoro::Task<> RadioService::dispose()
{
    m_stopRequested = true;
    cancelRetry();
    m_webRetryCount = 0;
    co_await stop();
}

void RadioService::startWatchdog()
{
    // Safe to call while a watchdog is running, as after a recovery, where start() and
    // recreatePlayback() both call it. The cleared position makes the first check a mere baseline.
    cancelWatchdog();
    m_lastPosition.reset();
    m_freezeCount = 0;
    m_watchdogTimer = m_clock.createTimer(this);
    connect(m_watchdogTimer.get(), &ClockTimer::timeout, this, [this] { checkStream(); });
    m_watchdogTimer->start(kWatchdogMs);
}

void RadioService::cancelWatchdog()
{
    dropTimer(m_watchdogTimer);
    m_freezeCount = 0;
}

void RadioService::cancelRetry() { dropTimer(m_retryTimer); }

void RadioService::resetHealthCounters()
{
    m_freezeCount = 0;
    m_recoveryAttempts = 0;
    m_webRetryCount = 0;
}

// Both recovery paths use this single timer, so a new schedule replaces the pending one and two
// restarts are never queued together.
void RadioService::scheduleRetry(qint64 ms, std::function<void()> fire)
{
    cancelRetry();
    m_retryTimer = m_clock.createTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer.get(), &ClockTimer::timeout, this, [this, fire = std::move(fire)] {
        // Dropped before fire() so that retryPending() is already false and fire() can schedule
        // again. The deferred deletion keeps this closure alive while it runs.
        dropTimer(m_retryTimer);
        fire();
    });
    m_retryTimer->start(ms);
}

// One watchdog tick. A missing player, an ended state or an unreadable position goes to recovery
// at once; a frozen position gets one resume() first and is recovered if the next check still
// finds it frozen. HLS stations are not checked.
void RadioService::checkStream()
{
    if (m_stopRequested || !m_playing || !m_currentStation || m_currentStation->isHls())
        return;
    // A copy, because giving up resets m_currentStation while the recovery still uses the station.
    const RadioStation station = *m_currentStation;
    if (!m_player) {
        recoverStalledStream(station, QStringLiteral("player nulo"));
        return;
    }
    const RadioPlayerState state = m_player->state();
    if (state == RadioPlayerState::Stopped || state == RadioPlayerState::Completed) {
        recoverStalledStream(station, QStringLiteral("estado ") + radioPlayerStateName(state));
        return;
    }
    std::optional<qint64> pos;
    try {
        pos = m_player->position();
    } catch (const AudioError &) {
    }
    if (!pos) {
        recoverStalledStream(station, QStringLiteral("posición no disponible"));
        return;
    }
    const std::optional<double> previous = m_lastPosition;
    m_lastPosition = double(*pos);
    if (!previous)
        return;
    // Positions are whole numbers, so any change passes, forward or back: 5000 to 5001 is a
    // difference of 1. A position that moves in a state other than Playing still counts as frozen.
    if (std::abs(*m_lastPosition - *previous) > 0.2 && state == RadioPlayerState::Playing) {
        resetHealthCounters();
        return;
    }
    const QString where = QString::number(*m_lastPosition, 'f', 1) + QStringLiteral("ms (estado ")
                          + radioPlayerStateName(state) + QStringLiteral(")");
    if (m_freezeCount != 0) {
        recoverStalledStream(station, QStringLiteral("posición congelada en ") + where);
        return;
    }
    m_freezeCount = 1;
    Log::line("📡", kTag, QStringLiteral("Posición congelada en ") + where + QStringLiteral(", reintentando resume()..."));
    try {
        m_player->resume();
    } catch (const AudioError &) {
    }
}

void RadioService::recoverStalledStream(const RadioStation &station, const QString &reason)
{
    // With a restart already waiting, further bad checks must not use up attempts.
    if (retryPending())
        return;
    m_freezeCount = 0;
    m_lastPosition.reset();
    const int n = ++m_recoveryAttempts;
    Log::line("📡", kTag,
              QStringLiteral("Stream estancado (%1); recuperando (intento %2/%3)...").arg(reason).arg(n).arg(kMaxRecoveries));
    if (n < kMaxRecoveries) {
        // The first attempt runs at once, the second after 8000 ms, and each later one waits 4000
        // ms more. The attempt that reaches kMaxRecoveries is not run but gives up.
        scheduleRetry(n == 1 ? 0 : 4000LL * n, [this, station] {
            if (!m_stopRequested)
                recreatePlayback(station);
        });
        return;
    }
    giveUp();
}

void RadioService::giveUp()
{
    cancelWatchdog();
    cancelRetry();
    haltPlayback();
    // Emitted last, when everything is cleared, so that a slot which starts a station is not
    // undone by the halt.
    Q_EMIT playbackLost();
}

QCoro::Task<> RadioService::recreatePlayback(RadioStation station)
{
    Log::line("🔁", kTag, QStringLiteral("Recreando reproducción: ") + station.name);
    std::optional<QString> error;
    try {
        co_await start(station, false);
    } catch (const RadioPlayError &e) {
        error = e.text();
    }
    if (!error) {
        startWatchdog();
        co_return;
    }
    // A newer start, stop or pause has taken over, so this recovery neither counts as failed nor
    // goes on.
    if (*error == cancelledText)
        co_return;
    Log::line("⚠️", kTag, QStringLiteral("Falló la recuperación: ") + *error);
    if (!m_stopRequested)
        recoverStalledStream(station, QStringLiteral("recuperación fallida"));
}

void RadioService::onPlayerState(RadioAudioPlayer *player, RadioPlayerState state)
{
    if (player != m_player.get())
        return;
    // m_playing is false during a start and after a halt, so only a stop in the middle of
    // confirmed playback gets here. The station is kept, as the retry needs it.
    if (state == RadioPlayerState::Stopped && m_playing) {
        m_playing = false;
        retryWebPlayback();
    }
}

void RadioService::onPlayerCompleted(RadioAudioPlayer *player)
{
    if (player != m_player.get())
        return;
    m_playing = false;
    if (!m_stopRequested)
        retryWebPlayback();
}

void RadioService::retryWebPlayback()
{
    if (!m_currentStation || m_stopRequested)
        return;
    if (m_webRetryCount >= kMaxWebRetries) {
        m_webRetryCount = 0;
        giveUp();
        return;
    }
    cancelRetry();
    const int n = ++m_webRetryCount;
    Log::line("📻", kWebTag, QStringLiteral("Reintentando reproducción en %1s (intento %2/5)").arg(3 * n).arg(n));
    const RadioStation station = *m_currentStation;
    // The wait grows by 3 s with the count: 3 s for n = 1, 6 s for n = 2. The flag is tested again
    // on firing.
    scheduleRetry(3000LL * n, [this, station] {
        if (!m_stopRequested)
            runRestart(station);
    });
}

QCoro::Task<> RadioService::runRestart(RadioStation station)
{
    const quint64 before = m_serial;
    std::optional<QString> error;
    try {
        co_await start(station, false);
    } catch (const RadioPlayError &e) {
        error = e.text();
    }
    // A later stop or start keeps its own flag.
    const bool overtaken = m_serial != before + 1;
    if (error && *error != cancelledText) {
        Log::line("⚠️", kWebTag, QStringLiteral("Error en reconexión: ") + *error);
        if (!overtaken) {
            haltPlayback();
            Q_EMIT playbackLost();
        }
    }
    if (!overtaken)
        m_stopRequested = false;
}

RadioService &radioServiceProvider(AppContainer &container)
{
    return container.provide<RadioService>("radioService", [&container] {
        return std::make_unique<RadioService>(clockProvider(container), makeMediaRadioPlayer,
                                              [&container] { soundServiceProvider(container).stopConnectionAndAmbient(); });
    });
}

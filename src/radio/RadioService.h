#pragma once

#include "radio/RadioAudioPlayer.h"
#include "radio/RadioStation.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class AppContainer;
class Clock;
class ClockTimer;

// A failed start; its text is what the controls show.
struct RadioPlayError : std::runtime_error {
    using std::runtime_error::runtime_error;
    QString text() const { return QString::fromUtf8(what()); }
};

// The one object that plays the radio. It keeps a live stream alive: a
// watchdog looks at the position every 8 s and rebuilds a stalled stream with
// growing pauses, and an end of stream schedules a restart. The user's latest
// action (start, stop, pause) always wins over an earlier start.
class RadioService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWatchdogMs = 8000;
    static constexpr int kMaxRecoveries = 8;
    static constexpr int kMaxWebRetries = 5;
    static inline const QString cancelledText = QStringLiteral("Reproduccion cancelada");

    RadioService(Clock &clock, RadioPlayerFactory makePlayer, std::function<void()> stopOtherSounds,
                 QObject *parent = nullptr);
    ~RadioService() override;

    QCoro::Task<> ensurePlayer();
    // Completes when the start is confirmed; throws RadioPlayError otherwise.
    QCoro::Task<> playStation(RadioStation station);
    QCoro::Task<> stop();
    QCoro::Task<> pause();
    QCoro::Task<> setVolume(double volume);
    QCoro::Task<> dispose();

    bool isPlaying() const { return m_playing; }
    double volume() const { return m_volume; }
    const std::optional<RadioStation> &currentStation() const { return m_currentStation; }
    bool hasPlayer() const { return m_player != nullptr; }
    bool stopRequested() const { return m_stopRequested; }
    int recoveryAttempts() const { return m_recoveryAttempts; }
    int webRetryCount() const { return m_webRetryCount; }
    int freezeCount() const { return m_freezeCount; }
    bool watchdogRunning() const;
    bool retryPending() const;

Q_SIGNALS:
    // Recovery ended without sound (gave up, a restart failed, restarts ran
    // out); the service has stopped what was left.
    void playbackLost();

private:
    using PlayerPtr = std::shared_ptr<RadioAudioPlayer>;
    QCoro::Task<> start(RadioStation station, bool byUser);
    QCoro::Task<> playStationWeb(RadioStation station, quint64 serial);
    void haltPlayback();
    void scheduleRetry(qint64 ms, std::function<void()> fire);
    PlayerPtr newPlayer();
    void releasePlayer(const PlayerPtr &player);
    void startWatchdog();
    void cancelWatchdog();
    void cancelRetry();
    void resetHealthCounters();
    void checkStream();
    void recoverStalledStream(const RadioStation &station, const QString &reason);
    QCoro::Task<> recreatePlayback(RadioStation station);
    void onPlayerState(RadioAudioPlayer *player, RadioPlayerState state);
    void onPlayerCompleted(RadioAudioPlayer *player);
    void retryWebPlayback();
    QCoro::Task<> runRestart(RadioStation station);
    void giveUp();

    Clock &m_clock;
    RadioPlayerFactory m_makePlayer;
    std::function<void()> m_stopOtherSounds;
    PlayerPtr m_player;
    std::optional<RadioStation> m_currentStation;
    bool m_playing = false;
    double m_volume = 0.85;
    bool m_stopRequested = false;
    std::unique_ptr<ClockTimer> m_retryTimer;
    int m_webRetryCount = 0;
    std::unique_ptr<ClockTimer> m_watchdogTimer;
    std::optional<double> m_lastPosition;
    int m_freezeCount = 0;
    int m_recoveryAttempts = 0;
    // Bumped by every start, stop and pause: an older start seeing a newer
    // value has been overtaken.
    quint64 m_serial = 0;
};

RadioService &radioServiceProvider(AppContainer &container);

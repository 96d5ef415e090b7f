#pragma once

#include "core/StateNotifier.h"
#include "radio/RadioStation.h"

#include <QCoro/QCoroTask>

#include <memory>

class AppContainer;
class Clock;
class ClockTimer;
class Http;
class Preferences;
struct Config;

// The radio's app-wide state: stations, the active and starred ones, volume,
// and the current songs kept fresh from the network's list and the two
// stations' now-playing APIs.
class RadioProvider : public StateNotifier<RadioState>
{
    Q_OBJECT
public:
    static constexpr int kListTimeoutMs = 5000;
    static constexpr int kNowPlayingTimeoutMs = 5000;
    static constexpr int kSongsPeriodMs = 30000;
    static constexpr int kNowPlayingPeriodMs = 60000;
    static constexpr int kNowPlayingFirstMs = 5000;

    static inline const QString volumeKey = QStringLiteral("radio_volume");
    static inline const QString starredKey = QStringLiteral("radio_starred");
    static inline const QString activeKey = QStringLiteral("radio_active");

    RadioProvider(const Config &config, Preferences &prefs, Http &http, Clock &clock, QObject *parent = nullptr);
    ~RadioProvider() override;

    QCoro::Task<> load();
    QCoro::Task<> save();
    QCoro::Task<> pickInitialStation(std::optional<QString> storedKey = std::nullopt);
    QCoro::Task<> selectStation(RadioStation station);
    void setPlaying(bool playing);
    void setError(bool error);
    void setVolume(double volume);
    void toggleStar(const RadioStation &station);
    QCoro::Task<> refreshCurrentSongs();
    QCoro::Task<> refreshMainStationNowPlaying();
    QCoro::Task<> refreshDjSessionNowPlaying();

    // Fires when an in-flight load has ended (tests wait on it).
Q_SIGNALS:
    void loadFinished();

private:
    struct NowPlayingTarget;
    QCoro::Task<> refreshNowPlaying(NowPlayingTarget target);
    void update(const RadioState::Changes &changes);

    const Config &m_config;
    Preferences &m_prefs;
    Http &m_http;
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_songsTimer;
    std::unique_ptr<ClockTimer> m_nowPlayingTimer;
    std::unique_ptr<ClockTimer> m_nowPlayingFirst;
};

RadioProvider &radioProvider(AppContainer &container);

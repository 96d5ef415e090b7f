#pragma once

#include "services/SoundPlayer.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppContainer;
class NotificationSettingsNotifier;
class Preferences;
class SoundPlayDone;

// The application's own short sounds: one player per sound key, kept for the
// life of the service, and the plays of one key run one after another.
class SoundService : public QObject
{
    Q_OBJECT
public:
    // Bytes of a bundled asset, none when it can't be read.
    using AssetReader = std::function<std::optional<QByteArray>(const QString &path)>;

    static inline const QString connectionKey = QStringLiteral("connection");
    static inline const QString quackKey = QStringLiteral("cuack");
    static inline const QString ambientKey = QStringLiteral("ambient");
    static inline const QString quackProbePath = QStringLiteral("assets/sounds/cuac_anatix.mp3");
    static constexpr double connectionVolume = 0.5;

    SoundService(AudioPlayerFactory makePlayer, AssetReader readAsset, QObject *parent = nullptr);
    ~SoundService() override;

    // Queues the play behind the pending play of the same key; the task ends
    // when this play's stop, source, volume and start steps have run. Errors
    // are logged, never thrown.
    QCoro::Task<> play(const QString &key, SoundSource source, double volume = 1.0);
    // The jingle at half volume; the caller does not wait.
    void playConnectionSound();
    // The quack, when its asset exists (probed once per run).
    QCoro::Task<> playQuack();
    // Stops the jingle and ambient players that exist, without waiting.
    void stopConnectionAndAmbient();

    static SoundSource connectionSource();
    static SoundSource quackSource();
    // Reads ":/<path>" from the application's resources.
    static std::optional<QByteArray> readBundledAsset(const QString &path);

    bool hasPlayer(const QString &key) const { return m_players.contains(key); }

private:
    AudioPlayer &playerFor(const QString &key);
    QCoro::Task<> runAfter(std::shared_ptr<SoundPlayDone> previous, std::shared_ptr<SoundPlayDone> mine, QString key,
                           SoundSource source, double volume);

    AudioPlayerFactory m_makePlayer;
    AssetReader m_readAsset;
    QHash<QString, std::shared_ptr<AudioPlayer>> m_players;
    QHash<QString, std::shared_ptr<SoundPlayDone>> m_pendingPlays;
    std::optional<bool> m_quackAvailable;
};

SoundService &soundServiceProvider(AppContainer &container);

// The gate of the connection jingle: the stored connection-music, sounds and
// do-not-disturb keys, each absent one taken from the published record; a
// store that can't be read gives the record's values.
QCoro::Task<bool> shouldPlayConnectionMusic(NotificationSettingsNotifier &settings, Preferences &prefs);

// What the connect flow runs once per login, after registration: awaits the
// notification record's load, asks the gate and starts the jingle.
QCoro::Task<> playConnectionJingleIfAllowed(AppContainer &container);

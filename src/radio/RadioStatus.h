#pragma once

#include "core/StateNotifier.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

class AppContainer;
class Clock;
class ClockTimer;
class Http;
struct Config;

// The network's published radio state: who is live, what plays, what is next.
struct RadioStatus {
    bool ok = false;
    qint64 fetchedAt = 0;
    std::optional<QString> error;
    QString channel = QStringLiteral("#OndinaRadio");
    bool isLive = false;
    QString streamerName;
    QString display;
    QString artist;
    QString title;
    bool isRequest = false;
    std::optional<QString> nextDisplay;

    bool operator==(const RadioStatus &) const = default;
    // A present key of the wrong JSON type fails the document (`error` says which).
    static std::optional<RadioStatus> fromJson(const QJsonObject &json, QString *error);
};

struct RadioStatusError : std::runtime_error {
    using std::runtime_error::runtime_error;
    QString text() const { return QString::fromUtf8(what()); }
};

class RadioStatusApi
{
public:
    static constexpr int kTimeoutMs = 12000;
    RadioStatusApi(const Config &config, Http &http) : m_config(config), m_http(http) {}
    virtual ~RadioStatusApi() = default;
    // Throws RadioStatusError with the text to show.
    virtual QCoro::Task<RadioStatus> fetch();

private:
    const Config &m_config;
    Http &m_http;
};

// The live DJ: from the status document, else from the radio channel's bot.
class NowPlayingNotifier : public StateNotifier<std::optional<QString>>
{
    Q_OBJECT
public:
    using StateNotifier::StateNotifier;
    void setLiveDj(const std::optional<QString> &name);
    // The recognition of the bot's announcements is the channel's social layer's;
    // it hands the result here: a DJ on air, or none when the DJ left.
    void setChannelDj(const std::optional<QString> &name);
    // A message of the radio channel; the announcement detector (a seam) decides.
    void onChannelMessage(const QString &sender, const QString &text);

    // Returns true with the DJ (or none) when the line is an on-air/off-air announcement.
    using Detector = std::function<bool(const QString &sender, const QString &text, std::optional<QString> &dj)>;
    void setDetector(Detector detector) { m_detector = std::move(detector); }

private:
    void publish();
    std::optional<QString> m_liveDj;
    std::optional<QString> m_channelDj;
    Detector m_detector;
};

struct RadioStatusState {
    std::optional<RadioStatus> status;
    bool isLoading = false;
    std::optional<QString> error;
    std::optional<QDateTime> fetchedAt;
    bool operator==(const RadioStatusState &) const = default;
    RadioStatusState copyWith(bool loading, std::optional<QString> error = std::nullopt, bool clearError = false) const;
};

class RadioStatusNotifier : public StateNotifier<RadioStatusState>
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 30000;
    RadioStatusNotifier(RadioStatusApi &api, NowPlayingNotifier &nowPlaying, Clock &clock, QObject *parent = nullptr);
    ~RadioStatusNotifier() override;

    QCoro::Task<> refresh(bool showLoading = true);
    void startPolling();
    void stopPolling();
    bool isPolling() const;

private:
    RadioStatusApi &m_api;
    NowPlayingNotifier &m_nowPlaying;
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_timer;
};

RadioStatusApi &radioStatusApiProvider(AppContainer &container);
NowPlayingNotifier &nowPlayingProvider(AppContainer &container);
RadioStatusNotifier &radioStatusProvider(AppContainer &container);

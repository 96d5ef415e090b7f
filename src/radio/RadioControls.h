#pragma once

#include "radio/RadioStation.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppContainer;
class Clock;
class RadioProvider;
class RadioService;

// The player bar's actions: they drive the service and keep the radio state in
// step with it. Messages go to `showMessage` while a bar is there to show them.
class RadioControls : public QObject
{
    Q_OBJECT
public:
    enum class MessageKind { Error, Warning, Info };
    using MessageSink = std::function<void(const QString &text, MessageKind kind, int durationMs)>;

    RadioControls(RadioProvider &radio, RadioService &service, Clock &clock, QObject *parent = nullptr);

    // The connecting state starts at once, before anything is awaited, and
    // ends with the newest start's outcome.
    QCoro::Task<> play(std::optional<RadioStation> station = std::nullopt);
    bool isConnecting() const { return m_connecting > 0; }
    void pause();
    QCoro::Task<> stop();
    QCoro::Task<> setVolume(double volume);
    // +1 next, -1 previous; through the starred stations once two are starred.
    QCoro::Task<> stepStation(int delta);
    QCoro::Task<> toggleMute();
    // The station list's play: only `hasError` tells of a failure.
    QCoro::Task<> playFromList(RadioStation station);

    void setMessageSink(MessageSink sink) { m_sink = std::move(sink); }

    // The orange message of a failed start.
    static QString failureMessage(const QString &stationName, const QString &error);

Q_SIGNALS:
    void connectingChanged(bool connecting);

private:
    QCoro::Task<> playNow(std::optional<RadioStation> station);
    QCoro::Task<> playFromListNow(RadioStation station);
    quint64 beginConnecting();
    void endConnecting(quint64 attempt);
    quint64 m_connecting = 0;   // the attempt shown as connecting, 0: none
    quint64 m_attempts = 0;
    // Starts the station; the failure's text, or none when it plays.
    QCoro::Task<std::optional<QString>> startLogged(RadioStation station, QString tag);

    RadioProvider &m_radio;
    RadioService &m_service;
    Clock &m_clock;
    MessageSink m_sink;
};

// Which station a step lands on; none when there are no candidates.
std::optional<RadioStation> steppedStation(const RadioState &state, int delta);
// Connects the service's end of recovery to the state and installs the
// session's radio hook. Run once at start-up.
void bindRadio(AppContainer &container);
RadioControls &radioControlsProvider(AppContainer &container);

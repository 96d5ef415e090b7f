/*
 * Drives the radio service from the player's actions and records the outcome in the radio
 * provider's state, which the interface reads. Both ways of starting a station follow one path:
 * take an attempt number, select the station, wait briefly, start whatever is active by then, and
 * write playing or error back. The attempt number is shared state that lets overlapping starts
 * finish in any order without clearing the connecting sign too early. The rest steps through
 * stations, handles volume and mute, and wires lost connections, channel lines and lost playback
 * to the radio at start-up.
 */
#include "radio/RadioControls.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "radio/RadioProvider.h"
#include "radio/RadioService.h"
#include "radio/RadioStatus.h"
#include "store/MessagesNotifier.h"

#include <QPointer>
#include <QRegularExpression>

namespace {
const QString kTag = QStringLiteral("RadioControls");
}

RadioControls::RadioControls(RadioProvider &radio, RadioService &service, Clock &clock, QObject *parent)
    : QObject(parent), m_radio(radio), m_service(service), m_clock(clock)
{
}

// Builds the text from the station's name and one of two endings. An error that mentions "CORS" or
// "Failed to load" is replaced by a general explanation; any other is quoted on a single line.
QString RadioControls::failureMessage(const QString &stationName, const QString &error)
{
    QString text = QStringLiteral("No se pudo reproducir ") + stationName;
    if (!error.contains(QStringLiteral("CORS")) && !error.contains(QStringLiteral("Failed to load"))) {
        QString cut = error;
        cut.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        cut = cut.trimmed();
        // The ellipsis comes on top of the 220 characters, so a 300-character error is shown as
        // 221.
        if (cut.size() > 220)
            cut = cut.left(220) + QStringLiteral("…");
        text += QStringLiteral("\n\nError: ") + cut + QStringLiteral("\nIntenta con otra estación.");
    } else {
        text += QStringLiteral("\n\nEl servidor de radio puede tener restricciones de CORS.\nIntenta con otra estación.");
    }
    return text;
}

// The station and tag are taken by value because they must outlive the caller's arguments while
// the coroutine is suspended. A RadioPlayError becomes the returned text; any other exception
// passes on to the awaiting caller.
QCoro::Task<std::optional<QString>> RadioControls::startLogged(RadioStation station, QString tag)
{
    Log::line("🎵", tag, QStringLiteral("Estación actualizada: ") + station.name);
    Log::line("🎵", tag, QStringLiteral("URL a reproducir: ") + station.source);
    std::optional<QString> error;
    try {
        co_await m_service.playStation(station);
    } catch (const RadioPlayError &e) {
        error = e.text();
    }
    co_return error;
}

// Numbers each start so that its end can be told from a later one's. If start 1 is still pending
// when start 2 begins, m_connecting goes from 1 to 2 and no second signal is sent; the end of 1 is
// then ignored and the end of 2 clears it.
quint64 RadioControls::beginConnecting()
{
    const bool was = isConnecting();
    m_connecting = ++m_attempts;
    if (!was)
        Q_EMIT connectingChanged(true);
    return m_connecting;
}

void RadioControls::endConnecting(quint64 attempt)
{
    // An older start ending leaves the newer one connecting.
    if (attempt != m_connecting)
        return;
    m_connecting = 0;
    Q_EMIT connectingChanged(false);
}

QCoro::Task<> RadioControls::play(std::optional<RadioStation> station)
{
    // The object may be destroyed while the start is awaited, so the guard is checked before the
    // attempt is closed.
    QPointer<RadioControls> guard(this);
    const quint64 attempt = beginConnecting();
    co_await playNow(std::move(station));
    if (guard)
        guard->endConnecting(attempt);
}

QCoro::Task<> RadioControls::playFromList(RadioStation station)
{
    QPointer<RadioControls> guard(this);
    const quint64 attempt = beginConnecting();
    co_await playFromListNow(std::move(station));
    if (guard)
        guard->endConnecting(attempt);
}

QCoro::Task<> RadioControls::playNow(std::optional<RadioStation> station)
{
    QPointer<RadioControls> guard(this);
    co_await m_service.setVolume(m_radio.state().volume);
    if (!station) {
        // With an empty station list this call only asks for an initial station and returns: it
        // does not go on to start playback.
        if (m_radio.state().stations.isEmpty()) {
            if (m_sink)
                m_sink(QStringLiteral("No hay estaciones de radio disponibles. Cargando..."), MessageKind::Info, 2000);
            co_await m_radio.pickInitialStation();
            co_return;
        }
        if (!m_radio.state().activeStation)
            co_await m_radio.selectStation(m_radio.state().stations.first());
        else
            co_await m_radio.selectStation(*m_radio.state().activeStation);
    } else {
        co_await m_radio.selectStation(*station);
        m_radio.setError(false);
    }
    co_await m_clock.sleep(100);
    if (!guard)
        co_return;
    // The active station is read again after the wait, since another action may have changed it;
    // that one is started, not necessarily the station passed in.
    const std::optional<RadioStation> active = m_radio.state().activeStation;
    if (!active)
        co_return;
    const std::optional<QString> error = co_await startLogged(*active, kTag);
    if (!guard)
        co_return;
    if (!error) {
        m_radio.setPlaying(true);
        m_radio.setError(false);
        co_return;
    }
    // Overtaken by a newer action: that action owns the state and the messages.
    if (*error == RadioService::cancelledText)
        co_return;
    m_radio.setError(true);
    m_radio.setPlaying(false);
    if (m_sink)
        m_sink(failureMessage(active->name, *error), MessageKind::Warning, 6000);
}

void RadioControls::pause()
{
    m_service.pause();
    m_radio.setPlaying(false);
}

// Clearing the attempt first makes the connecting sign vanish at once. A start still pending finds
// m_connecting at 0 when it ends, which no longer matches its number, so it sends no second
// signal.
QCoro::Task<> RadioControls::stop()
{
    if (isConnecting())
        endConnecting(m_connecting);
    co_await m_service.stop();
    m_radio.setPlaying(false);
}

QCoro::Task<> RadioControls::setVolume(double volume)
{
    // The state and the service receive the same clamped value: 1.3 becomes 1.0 in both.
    const double v = std::clamp(volume, 0.0, 1.0);
    m_radio.setVolume(v);
    co_await m_service.setVolume(v);
}

std::optional<RadioStation> steppedStation(const RadioState &state, int delta)
{
    const QList<RadioStation> starred = state.starredStations();
    // Both branches name existing lists, so the reference copies nothing. A single starred station
    // would leave nowhere to step to, hence the threshold of two.
    const QList<RadioStation> &candidates = starred.size() >= 2 ? starred : state.stations;
    if (candidates.isEmpty())
        return std::nullopt;
    // Stations are matched by name; when two share it, the later one gives the index. It stays at
    // -1 when nothing is active or the active station is not among the candidates, for example an
    // unstarred one.
    int index = -1;
    if (state.activeStation)
        for (int i = 0; i < candidates.size(); ++i)
            if (candidates[i].name == state.activeStation->name)
                index = i;
    const int n = int(candidates.size());
    if (index < 0)
        return delta < 0 ? candidates.last() : candidates.first();
    // The remainder of a negative number is negative in C++, so n is added before the second
    // remainder. With three stations, index 0 and delta -1: -1 % 3 is -1, plus 3 is 2, the last
    // one.
    return candidates[((index + delta) % n + n) % n];
}

QCoro::Task<> RadioControls::stepStation(int delta)
{
    const std::optional<RadioStation> next = steppedStation(m_radio.state(), delta);
    if (!next)
        co_return;
    // While nothing plays, a step only changes the selection; during playback it starts the new
    // station too.
    if (!m_radio.state().isPlaying)
        co_await m_radio.selectStation(*next);
    else
        co_await play(*next);
}

QCoro::Task<> RadioControls::toggleMute()
{
    // The level before muting is not remembered: 0.4 goes to 0 and then comes back as 0.85.
    co_await setVolume(m_radio.state().volume > 0 ? 0.0 : 0.85);
}

// Unlike playNow, this neither sends the volume to the service first nor puts a message in the
// sink.
QCoro::Task<> RadioControls::playFromListNow(RadioStation station)
{
    QPointer<RadioControls> guard(this);
    co_await m_radio.selectStation(station);
    co_await m_clock.sleep(100);
    if (!guard)
        co_return;
    const std::optional<RadioStation> active = m_radio.state().activeStation;
    if (!active)
        co_return;
    const std::optional<QString> error = co_await startLogged(*active, QStringLiteral("RadioStationsList"));
    if (!guard)
        co_return;
    if (!error) {
        m_radio.setPlaying(true);
        co_return;
    }
    if (*error == RadioService::cancelledText)
        co_return;
    m_radio.setError(true);
    m_radio.setPlaying(false);
}

namespace {
// The session's radio hook: a lost connection stops the radio.
class ServiceRadioPlayback final : public RadioPlayback
{
public:
    explicit ServiceRadioPlayback(AppContainer &c) : m_c(c) {}
    void stop() override { radioServiceProvider(m_c).stop(); }
    void setPlaying(bool playing) override { radioProvider(m_c).setPlaying(playing); }

private:
    AppContainer &m_c;
};
} // namespace

// A second call would connect the lambdas again, and each radio channel line would then reach the
// tracker twice.
void bindRadio(AppContainer &container)
{
    RadioService &service = radioServiceProvider(container);
    RadioProvider &radio = radioProvider(container);
    // Either the hook is installed here, or the disconnect signal does the same two things: stop
    // the service and clear the playing state.
    if (!container.has("radioPlayback")) {
        container.set<RadioPlayback>("radioPlayback", std::make_unique<ServiceRadioPlayback>(container));
    } else {
        // The session's hook was made before us: follow the loss directly.
        ircServiceProvider(container).addListener(&IRCService::disconnected, &service, [&service, &radio] {
            service.stop();
            radio.setPlaying(false);
        });
    }
    // The radio channel's lines reach the live-DJ tracker (its detector comes
    // with the channel's social layer).
    NowPlayingNotifier &nowPlaying = nowPlayingProvider(container);
    QObject::connect(&messagesNotifierProvider(container), &MessagesNotifier::messageAppended, &nowPlaying,
                     [&nowPlaying](const ChatMessage &m) {
                         if (m.channel.toLower() == QStringLiteral("#ondinaradio"))
                             nowPlaying.onChannelMessage(m.nick, m.message);
                     });
    QObject::connect(&service, &RadioService::playbackLost, &radio, [&radio] {
        radio.setPlaying(false);
        radio.setError(true);
    });
}

RadioControls &radioControlsProvider(AppContainer &container)
{
    return container.provide<RadioControls>("radioControls", [&container] {
        return std::make_unique<RadioControls>(radioProvider(container), radioServiceProvider(container),
                                               clockProvider(container));
    });
}

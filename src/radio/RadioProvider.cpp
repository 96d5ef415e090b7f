/*
 * Holds the radio's state in one RadioState value and republishes it through update() when a
 * setting, a choice or a poll changes it. Construction starts load(), which reads the preferences
 * and publishes the station list, and arms the poll timers; until that list is there the polls
 * return without a request. The active station is a copy of a list entry, so the refreshes write
 * both, matched by name. A refresh reads the state again after its request, so changes made
 * meanwhile survive. Coroutines that use the object after a suspension test a QPointer first, as
 * it may be gone by then.
 */
#include "radio/RadioProvider.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Http.h"
#include "core/Log.h"
#include "core/Preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include <stdexcept>

// Opens once, from whichever comes first.
class RadioGate : public QObject
{
    Q_OBJECT
public:
    bool opened = false;
    // A latch: the first call sets the flag and emits, later calls do nothing. In selectStation
    // the poll and the time limit both call it, so the loser of that race has no effect.
    void open()
    {
        if (opened)
            return;
        opened = true;
        Q_EMIT opened_();
    }
Q_SIGNALS:
    void opened_();
};

namespace {
const QString kTag = QStringLiteral("RadioProvider");

// A missing key and a value that is not a string both give an empty string, so callers need only
// test isEmpty().
QString trimmedText(const QJsonObject &obj, const char *key)
{
    const QJsonValue v = obj.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : QString();
}
} // namespace

// What differs between the two now-playing polls. It is passed by value, so the coroutine frame
// owns the strings across the request.
struct RadioProvider::NowPlayingTarget {
    QString stationName;
    QString api;
    QString baseDescription;
    QString errorLine;
};

RadioProvider::RadioProvider(const Config &config, Preferences &prefs, Http &http, Clock &clock, QObject *parent)
    : StateNotifier<RadioState>(RadioState{}, parent), m_config(config), m_prefs(prefs), m_http(http), m_clock(clock)
{
    // The provider comes in as a parameter, not a capture: the closure dies at the end of this
    // statement, while parameters live on in the coroutine frame. loadFinished is emitted even
    // when load() returns early, unless the provider is gone.
    [](RadioProvider *self) -> QCoro::Task<> {
        QPointer<RadioProvider> guard(self);
        co_await self->load();
        if (guard)
            Q_EMIT guard->loadFinished();
    }(this);

    m_songsTimer = m_clock.createTimer(this);
    connect(m_songsTimer.get(), &ClockTimer::timeout, this, [this] { refreshCurrentSongs(); });
    m_songsTimer->start(kSongsPeriodMs);

    auto bothPolls = [this] {
        refreshMainStationNowPlaying();
        refreshDjSessionNowPlaying();
    };
    m_nowPlayingTimer = m_clock.createTimer(this);
    connect(m_nowPlayingTimer.get(), &ClockTimer::timeout, this, bothPolls);
    m_nowPlayingTimer->start(kNowPlayingPeriodMs);
    // A single early poll, so the first now-playing data comes after 5 s and not after the full 60
    // s period.
    m_nowPlayingFirst = m_clock.createTimer(this);
    m_nowPlayingFirst->setSingleShot(true);
    connect(m_nowPlayingFirst.get(), &ClockTimer::timeout, this, bothPolls);
    m_nowPlayingFirst->start(kNowPlayingFirstMs);
}

RadioProvider::~RadioProvider() = default;

void RadioProvider::update(const RadioState::Changes &changes) { setState(state().copyWith(changes)); }

QCoro::Task<> RadioProvider::load()
{
    QPointer<RadioProvider> guard(this);
    if (!co_await m_prefs.ensureLoaded() || !guard)
        co_return;
    const QStringList &retired = m_config.radioRetiredKeys;
    const double volume = m_prefs.getDouble(volumeKey, 0.85);
    const std::optional<QString> starredText = m_prefs.readString(starredKey);
    const std::optional<QString> storedActive = m_prefs.readString(activeKey);
    const std::optional<QString> active = normalizeStationId(storedActive, retired);

    QStringList starred;
    bool starredHadRetired = false;
    if (starredText) {
        const QJsonDocument doc = QJsonDocument::fromJson(starredText->toUtf8());
        // Text that is not a JSON array of strings ends the load here, before any state is
        // published or any preference rewritten.
        if (!doc.isArray())
            co_return;
        for (const QJsonValue &v : doc.array()) {
            if (!v.isString())
                co_return;
            if (retired.contains(v.toString()))
                starredHadRetired = true;
            // Two stored names can normalize to the same station; the first one keeps its place
            // and the repeat is dropped.
            const QString name = *normalizeStationId(v.toString(), retired);
            if (!starred.contains(name))
                starred.append(name);
        }
    }
    // The starred names must be in the state before pickInitialStation runs, because it falls back
    // on them when there is no active key.
    update({.volume = std::clamp(volume, 0.0, 1.0), .starred = starred});
    co_await pickInitialStation(active);
    if (!guard)
        co_return;
    // Writes the new name back only when the stored key was a retired one that became the main
    // station, so other stored values stay as they are.
    if (active == kMainStationName && storedActive && retired.contains(*storedActive))
        m_prefs.setString(activeKey, kMainStationName);
    if (starredHadRetired)
        m_prefs.setString(starredKey, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(starred))
                                                            .toJson(QJsonDocument::Compact)));
}

// Never suspends, so the writes are done by the time the call returns; that is why setVolume and
// toggleStar can drop the task. Without an active station the stored active key is left alone.
QCoro::Task<> RadioProvider::save()
{
    const RadioState &s = state();
    m_prefs.setDouble(volumeKey, s.volume);
    m_prefs.setString(starredKey,
                      QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(s.starred)).toJson(QJsonDocument::Compact)));
    if (s.activeStation)
        m_prefs.setString(activeKey, s.activeStation->name);
    co_return;
}

// Chooses in this order: the stored key, the first starred station, the main station. A key that
// matches no station does not move on to the starred ones; it ends at the first entry of the list,
// which must therefore not be empty. The choice is published but not saved.
QCoro::Task<> RadioProvider::pickInitialStation(std::optional<QString> storedKey)
{
    const std::optional<QString> key = normalizeStationId(storedKey, m_config.radioRetiredKeys);
    const QList<RadioStation> list = builtInRadioStations(m_config);
    const RadioStation *choice = nullptr;
    auto byName = [&](const QString &name) -> const RadioStation * {
        for (const RadioStation &s : list)
            if (s.name == name)
                return &s;
        return nullptr;
    };
    if (key) {
        choice = byName(*key);
    } else if (!state().starred.isEmpty()) {
        for (const RadioStation &s : list)
            if (state().starred.contains(s.name)) {
                // List order decides, not the order of starring: with stations A, B, C and starred
                // C, A the choice is A.
                choice = &s;
                break;
            }
    } else {
        choice = byName(kMainStationName);
    }
    if (!choice)
        choice = &list.first();
    update({.stations = list, .activeStation = *choice, .hasError = false});
    co_return;
}

QCoro::Task<> RadioProvider::selectStation(RadioStation station)
{
    QPointer<RadioProvider> guard(this);
    RadioStation chosen = station;
    if (station.name == kMainStationName) {
        // Waits up to 1.5 s for the fresh song; the poll goes on alone after that.
        auto gate = std::make_shared<RadioGate>();
        std::unique_ptr<ClockTimer> limit = m_clock.createTimer();
        limit->setSingleShot(true);
        QObject::connect(limit.get(), &ClockTimer::timeout, gate.get(), &RadioGate::open);
        limit->start(1500);
        // After its await this touches only the gate, never the provider, which may have been
        // destroyed during the request.
        [](RadioProvider *self, std::shared_ptr<RadioGate> g) -> QCoro::Task<> {
            co_await self->refreshMainStationNowPlaying();
            g->open();
        }(this, gate);
        // The poll can end without suspending, for instance when the main station is not in the
        // list. The signal has then already gone out and the gate will not emit again, so awaiting
        // it would never end.
        if (!gate->opened)
            co_await qCoro(gate.get(), &RadioGate::opened_);
        if (!guard)
            co_return;
        // The poll wrote the new song and description into the list, so the entry there is fresher
        // than the caller's copy. If the station is not listed, that copy is used.
        for (const RadioStation &s : state().stations)
            if (s.name == kMainStationName) {
                chosen = s;
                break;
            }
    }
    update({.activeStation = chosen, .hasError = false});
    co_await save();
}

void RadioProvider::setPlaying(bool playing) { update({.isPlaying = playing}); }
void RadioProvider::setError(bool error) { update({.hasError = error}); }

void RadioProvider::setVolume(double volume)
{
    update({.volume = std::clamp(volume, 0.0, 1.0)});
    save();
}

void RadioProvider::toggleStar(const RadioStation &station)
{
    QStringList starred = state().starred;
    if (starred.contains(station.name))
        starred.removeAll(station.name);
    else
        starred.append(station.name);
    update({.starred = starred});
    save();
}

// Asks the configured list addresses in turn and takes the first 200 answer. If its body then
// proves unusable, the remaining addresses are not tried and the state stays as it was.
QCoro::Task<> RadioProvider::refreshCurrentSongs()
{
    if (state().stations.isEmpty())
        co_return;
    QPointer<RadioProvider> guard(this);
    std::optional<HttpResponse> answer;
    for (const QString &candidate : m_config.radioStationListUrls) {
        HttpResponse r = co_await m_http.get(QUrl(candidate), kListTimeoutMs);
        if (!guard)
            co_return;
        if (r.error == QNetworkReply::NoError && r.status == 200) {
            answer = std::move(r);
            break;
        }
    }
    if (!answer)
        co_return;
    const QByteArray body = answer->body.trimmed();
    // A body that is no array, such as an HTML page, is dropped quietly; one that starts like an
    // array but does not parse is logged below.
    if (!body.startsWith('['))
        co_return;
    try {
        QJsonParseError perr;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &perr);
        if (!doc.isArray())
            throw std::runtime_error(perr.errorString().toStdString());
        // The whole answer is indexed before the state is touched, so one bad entry rejects all of
        // it and no half-merged list is published. Of two entries with the same name the later one
        // wins.
        QHash<QString, RadioStation> index;
        for (const QJsonValue &v : doc.array()) {
            if (!v.isObject())
                throw std::runtime_error("entrada de estación no es un objeto");
            QString why;
            const std::optional<RadioStation> s = RadioStation::fromJson(v.toObject(), &why);
            if (!s)
                throw std::runtime_error(why.toStdString());
            index.insert(s->name, *s);
        }
        // Merged into the state as it is now, so a choice made meanwhile stands.
        const RadioState now = state();
        QList<RadioStation> next;
        for (const RadioStation &s : now.stations) {
            // Only stations already in the state are updated; unknown names in the answer are
            // ignored. A field the answer lacks keeps its old value.
            if (auto it = index.constFind(s.name); it != index.constEnd()) {
                RadioStation c = s;
                if (it->genre)
                    c.genre = it->genre;
                if (it->bitrate)
                    c.bitrate = it->bitrate;
                if (it->currentSong)
                    c.currentSong = it->currentSong;
                next.append(c);
            } else if (now.activeStation && now.activeStation->name == s.name
                       && now.activeStation->currentSong && now.activeStation->currentSong != s.currentSong) {
                RadioStation c = s;
                // The active copy is replaced by its list entry further down, so its song is first
                // carried into the list; otherwise it would be lost there.
                c.currentSong = now.activeStation->currentSong;
                next.append(c);
            } else {
                next.append(s);
            }
        }
        std::optional<RadioStation> active = now.activeStation;
        if (active)
            for (const RadioStation &s : next)
                if (s.name == active->name) {
                    active = s;
                    break;
                }
        update({.stations = next, .activeStation = active});
    } catch (const std::exception &e) {
        Log::line("❌", kTag, QStringLiteral("Error al actualizar canción: ") + QString::fromUtf8(e.what()));
        Log::line("❌", kTag, QStringLiteral("Stack: ") + QStringLiteral("refreshCurrentSongs"));
    }
}

QCoro::Task<> RadioProvider::refreshMainStationNowPlaying()
{
    NowPlayingTarget target{kMainStationName, m_config.radioStreamingHost + QStringLiteral("/api/nowplaying/ondina_radio"),
                            kMainStationDescription, QStringLiteral("Error verificando Ondina Radio: ")};
    co_await refreshNowPlaying(std::move(target));
}

QCoro::Task<> RadioProvider::refreshDjSessionNowPlaying()
{
    NowPlayingTarget target{kDjSessionStationName, m_config.radioNereidaHost + QStringLiteral("/api/nowplaying/1"),
                            kDjSessionDescription, QStringLiteral("Error verificando DJ Orfeo (nereida): ")};
    co_await refreshNowPlaying(std::move(target));
}

QCoro::Task<> RadioProvider::refreshNowPlaying(NowPlayingTarget target)
{
    // Skips the request when there is no entry to write the result to, as before the station list
    // is loaded.
    bool known = false;
    for (const RadioStation &s : state().stations)
        known = known || s.name == target.stationName;
    if (!known)
        co_return;
    QPointer<RadioProvider> guard(this);
    const HttpResponse r = co_await m_http.get(QUrl(target.api), kNowPlayingTimeoutMs);
    if (!guard)
        co_return;
    // Only a request that got no HTTP status is logged. An error status such as 404 falls through
    // to the next check and ends quietly.
    if (r.error != QNetworkReply::NoError && r.status == 0) {
        Log::line("⚠️", kTag, target.errorLine + r.errorText);
        co_return;
    }
    if (r.status != 200)
        co_return;
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &perr);
    if (!doc.isObject()) {
        Log::line("⚠️", kTag, target.errorLine + perr.errorString());
        co_return;
    }
    const QJsonObject root = doc.object();
    const QJsonObject song = root.value(QLatin1String("now_playing")).toObject().value(QLatin1String("song")).toObject();
    const QString artist = trimmedText(song, "artist");
    const QString title = trimmedText(song, "title");
    const QString text = trimmedText(song, "text");
    // The ready-made text wins, then artist with title, then title alone: artist "A" and title "B"
    // without text give "A - B". An artist alone gives no song.
    std::optional<QString> songText;
    if (!text.isEmpty())
        songText = text;
    else if (!artist.isEmpty() && !title.isEmpty())
        songText = artist + QStringLiteral(" - ") + title;
    else if (!title.isEmpty())
        songText = title;
    const QJsonObject live = root.value(QLatin1String("live")).toObject();
    // Only a JSON true counts; a number 1 or the string "true" does not.
    const bool isLive = live.value(QLatin1String("is_live")) == QJsonValue(true);
    const QString streamer = trimmedText(live, "streamer_name");

    // Built from the base text on each poll, so the live mark goes away when the broadcast ends
    // and never piles up. While live, the streamer line replaces the song.
    QString description = target.baseDescription;
    std::optional<QString> current = songText;
    if (isLive && !streamer.isEmpty()) {
        description += QStringLiteral(" 🔴 EN VIVO (") + streamer + QStringLiteral(")");
        current = QStringLiteral("En directo: ") + streamer;
    } else if (isLive) {
        description += QStringLiteral(" 🔴 EN VIVO");
        current = QStringLiteral("Emisión en directo");
    }
    const RadioState now = state();
    QList<RadioStation> next = now.stations;
    std::optional<RadioStation> active = now.activeStation;
    for (RadioStation &s : next)
        if (s.name == target.stationName) {
            s.description = description;
            // Also written when empty, so a song that is no longer reported disappears instead of
            // lingering.
            s.currentSong = current;
            if (active && active->name == s.name)
                active = s;
        }
    update({.stations = next, .activeStation = active});
}

RadioProvider &radioProvider(AppContainer &container)
{
    return container.provide<RadioProvider>("radioProvider", [&container] {
        return std::make_unique<RadioProvider>(configProvider(container), preferencesProvider(container),
                                               httpProvider(container), clockProvider(container));
    });
}

#include "RadioProvider.moc"

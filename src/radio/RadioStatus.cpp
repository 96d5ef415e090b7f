/*
 * Polls the radio's status document and publishes it, along with the name of the DJ on air.
 * RadioStatusNotifier::refresh() awaits the fetch, which passes the body through fromJson() and
 * reports a bad answer as a RadioStatusError; a good result then goes to NowPlayingNotifier and
 * into the notifier's own state. The DJ name has a second source, announcements in the radio
 * channel, used while the document names nobody. Polling begins with startPolling() and ends with
 * stopPolling() or the destructor.
 */
#include "radio/RadioStatus.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

enum class Kind { Text, Bool, Number, Object, Array };

bool hasType(const QJsonValue &v, Kind k)
{
    switch (k) {
    case Kind::Text: return v.isString();
    case Kind::Bool: return v.isBool();
    case Kind::Number: return v.isDouble();
    case Kind::Object: return v.isObject();
    case Kind::Array: return v.isArray();
    }
    return false;
}

// Checks the present keys' types; false with the key's name in `error`.
bool check(const QJsonObject &obj, std::initializer_list<std::pair<const char *, Kind>> keys, const QString &where,
           QString *error)
{
    for (const auto &[key, kind] : keys) {
        const QJsonValue v = obj.value(QLatin1String(key));
        // Missing and null keys pass, so a sparse document is accepted and takes defaults; only a
        // value of the wrong type is refused.
        if (v.isUndefined() || v.isNull())
            continue;
        if (!hasType(v, kind)) {
            *error = QStringLiteral("Tipo inválido en \"%1%2\"").arg(where, QLatin1String(key));
            return false;
        }
    }
    return true;
}

QString text(const QJsonObject &o, const char *key, const QString &fallback = {})
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : fallback;
}

} // namespace

std::optional<RadioStatus> RadioStatus::fromJson(const QJsonObject &json, QString *error)
{
    QString why;
    // check() writes through the pointer without testing it, so a null `error` is swapped for a
    // local string.
    QString *err = error ? error : &why;
    if (!check(json,
               {{"ok", Kind::Bool}, {"fetched_at", Kind::Number}, {"error", Kind::Text}, {"channel", Kind::Text},
                {"dj_room", Kind::Text}, {"station", Kind::Object}, {"live", Kind::Object}, {"now_playing", Kind::Object},
                {"playing_next", Kind::Object}, {"listeners", Kind::Object}, {"stream", Kind::Object},
                {"lucero", Kind::Object}},
               QString(), err))
        return std::nullopt;
    // A missing or null section becomes an empty object, which passes its check and leaves the
    // matching fields at their defaults.
    const QJsonObject station = json.value(QLatin1String("station")).toObject();
    const QJsonObject live = json.value(QLatin1String("live")).toObject();
    const QJsonObject now = json.value(QLatin1String("now_playing")).toObject();
    const QJsonObject next = json.value(QLatin1String("playing_next")).toObject();
    const QJsonObject listeners = json.value(QLatin1String("listeners")).toObject();
    const QJsonObject stream = json.value(QLatin1String("stream")).toObject();
    const QJsonObject lucero = json.value(QLatin1String("lucero")).toObject();
    // Keys that are not stored, such as stream.bitrate, are checked too, so a wrong type in one of
    // them rejects the whole document. The prefix makes the error name the full path, as in
    // "stream.bitrate".
    if (!check(station,
               {{"name", Kind::Text}, {"description", Kind::Text}, {"listen_url", Kind::Text},
                {"public_player_url", Kind::Text}, {"requests_enabled", Kind::Bool}},
               QStringLiteral("station."), err)
        || !check(live, {{"is_live", Kind::Bool}, {"label", Kind::Text}, {"streamer_name", Kind::Text}},
                  QStringLiteral("live."), err)
        || !check(now,
                  {{"display", Kind::Text}, {"artist", Kind::Text}, {"title", Kind::Text}, {"is_request", Kind::Bool},
                   {"art_url", Kind::Text}, {"playlist", Kind::Text}, {"elapsed_label", Kind::Text},
                   {"remaining_label", Kind::Text}},
                  QStringLiteral("now_playing."), err)
        || !check(next, {{"display", Kind::Text}}, QStringLiteral("playing_next."), err)
        || !check(listeners, {{"current", Kind::Number}, {"unique", Kind::Number}}, QStringLiteral("listeners."), err)
        || !check(stream, {{"bitrate", Kind::Number}, {"format", Kind::Text}}, QStringLiteral("stream."), err)
        || !check(lucero, {{"commands", Kind::Array}}, QStringLiteral("lucero."), err))
        return std::nullopt;
    // The commands are only validated, not kept. A null element fails here, unlike a null key,
    // because it is not an object.
    for (const QJsonValue &c : lucero.value(QLatin1String("commands")).toArray()) {
        if (!c.isObject()) {
            *err = QStringLiteral("Tipo inválido en \"lucero.commands\"");
            return std::nullopt;
        }
        if (!check(c.toObject(), {{"command", Kind::Text}, {"description", Kind::Text}},
                   QStringLiteral("lucero.commands."), err))
            return std::nullopt;
    }
    RadioStatus s;
    s.ok = json.value(QLatin1String("ok")) == QJsonValue(true);
    s.fetchedAt = qint64(json.value(QLatin1String("fetched_at")).toDouble(0));
    if (json.value(QLatin1String("error")).isString())
        s.error = json.value(QLatin1String("error")).toString();
    s.channel = text(json, "channel", QStringLiteral("#OndinaRadio"));
    s.isLive = live.value(QLatin1String("is_live")) == QJsonValue(true);
    s.streamerName = text(live, "streamer_name");
    s.display = text(now, "display");
    s.artist = text(now, "artist");
    s.title = text(now, "title");
    s.isRequest = now.value(QLatin1String("is_request")) == QJsonValue(true);
    if (next.value(QLatin1String("display")).isString())
        s.nextDisplay = next.value(QLatin1String("display")).toString();
    return s;
}

QCoro::Task<RadioStatus> RadioStatusApi::fetch()
{
    const HttpResponse r = co_await m_http.get(QUrl(m_config.radioStatusUrl), kTimeoutMs);
    if (r.status == 0)
        throw RadioStatusError((r.errorText.isEmpty() ? QStringLiteral("Sin respuesta") : r.errorText).toStdString());
    if (r.status != 200)
        throw RadioStatusError(QStringLiteral("HTTP %1").arg(r.status).toStdString());
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &perr);
    // Covers both broken JSON and valid JSON of another shape: "[]" parses without error and so
    // gets the second text.
    if (!doc.isObject())
        throw RadioStatusError(
            (perr.error != QJsonParseError::NoError ? perr.errorString() : QStringLiteral("No es un objeto JSON"))
                .toStdString());
    QString why;
    const std::optional<RadioStatus> status = RadioStatus::fromJson(doc.object(), &why);
    if (!status)
        throw RadioStatusError(why.toStdString());
    // A well-formed document can still report failure; throwing here means a returned status has
    // `ok` set.
    if (!status->ok)
        throw RadioStatusError(status->error.value_or(QStringLiteral("Estado de radio no disponible")).toStdString());
    co_return *status;
}

void NowPlayingNotifier::setLiveDj(const std::optional<QString> &name)
{
    const QString t = name.value_or(QString()).trimmed();
    // A blank name becomes none, so a live show without a streamer name lets the channel's DJ show
    // instead of an empty string.
    m_liveDj = t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    publish();
}

void NowPlayingNotifier::setChannelDj(const std::optional<QString> &name)
{
    m_channelDj = name;
    publish();
}

void NowPlayingNotifier::onChannelMessage(const QString &sender, const QString &text)
{
    std::optional<QString> dj;
    // A detector that returns true and leaves `dj` empty clears the channel's DJ; false, or no
    // detector, changes nothing.
    if (m_detector && m_detector(sender, text, dj))
        setChannelDj(dj);
}

void NowPlayingNotifier::publish() { setState(m_liveDj ? m_liveDj : m_channelDj); }

// The status and its time carry over, but the error does not: leaving `err` out clears it just as
// clearError does.
RadioStatusState RadioStatusState::copyWith(bool loading, std::optional<QString> err, bool clearError) const
{
    RadioStatusState next = *this;
    next.isLoading = loading;
    next.error = clearError ? std::nullopt : err;
    return next;
}

RadioStatusNotifier::RadioStatusNotifier(RadioStatusApi &api, NowPlayingNotifier &nowPlaying, Clock &clock, QObject *parent)
    : StateNotifier<RadioStatusState>(RadioStatusState{}, parent), m_api(api), m_nowPlaying(nowPlaying), m_clock(clock)
{
}

RadioStatusNotifier::~RadioStatusNotifier() { stopPolling(); }

QCoro::Task<> RadioStatusNotifier::refresh(bool showLoading)
{
    // The notifier may be destroyed while the fetch is suspended, so the guard is tested before
    // its state is touched after the await.
    QPointer<RadioStatusNotifier> guard(this);
    if (showLoading)
        setState(state().copyWith(true, std::nullopt, true));
    std::optional<RadioStatus> status;
    QString failure;
    try {
        status = co_await m_api.fetch();
    } catch (const RadioStatusError &e) {
        failure = e.text();
    }
    if (!guard)
        co_return;
    if (!status) {
        // Keeps the last good status and leaves the DJ name alone, so one failed poll does not
        // wipe what is known.
        setState(state().copyWith(false, failure));
        co_return;
    }
    m_nowPlaying.setLiveDj(status->isLive ? std::optional<QString>(status->streamerName) : std::nullopt);
    RadioStatusState next;
    // `next` starts out not loading and without error. The comparison includes the document's own
    // fetched_at, so an answer that differs only there counts as changed, and a refresh that
    // showed loading gets a new time too.
    next.status = status;
    // An unchanged answer keeps the old state, so nothing repaints.
    next.fetchedAt = status == state().status && !state().isLoading && !state().error ? state().fetchedAt
                                                                                       : m_clock.now();
    setState(next);
}

void RadioStatusNotifier::startPolling()
{
    if (isPolling())
        return;
    // The timer first fires after 30 s, so the first fetch is made by hand. The task is not
    // awaited: it runs until its first suspension and finishes on its own.
    refresh(true);
    m_timer = m_clock.createTimer(this);
    connect(m_timer.get(), &ClockTimer::timeout, this, [this] { refresh(false); });
    m_timer->start(kPollMs);
}

// Stops further ticks but not a fetch already under way, whose answer is still applied unless the
// notifier is gone.
void RadioStatusNotifier::stopPolling()
{
    if (!m_timer)
        return;
    m_timer->stop();
    // Releasing leaves m_timer null, so startPolling() can make a new one, and deleteLater() lets
    // this run from inside the timer's own timeout.
    m_timer.release()->deleteLater();
}

bool RadioStatusNotifier::isPolling() const { return m_timer && m_timer->isActive(); }

RadioStatusApi &radioStatusApiProvider(AppContainer &container)
{
    return container.provide<RadioStatusApi>("radioStatusApi", [&container] {
        return std::make_unique<RadioStatusApi>(configProvider(container), httpProvider(container));
    });
}

NowPlayingNotifier &nowPlayingProvider(AppContainer &container)
{
    return container.provide<NowPlayingNotifier>("nowPlaying", [] { return std::make_unique<NowPlayingNotifier>(); });
}

RadioStatusNotifier &radioStatusProvider(AppContainer &container)
{
    // The notifier keeps references to all three objects, so they must outlive it.
    return container.provide<RadioStatusNotifier>("radioStatus", [&container] {
        return std::make_unique<RadioStatusNotifier>(radioStatusApiProvider(container), nowPlayingProvider(container),
                                                     clockProvider(container));
    });
}

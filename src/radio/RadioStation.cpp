/*
 * Builds radio stations from JSON or from the configured hosts, and derives new radio states by
 * copying old ones. A JSON entry has its text keys type-checked first, and only then do defaults
 * fill the gaps, so a failed entry yields no station at all. The built-in pair and the state
 * helpers keep no shared data. Stars are tied to stations by name, not by id.
 */
#include "radio/RadioStation.h"

#include "core/Config.h"

#include <QJsonValue>

namespace {

// Reads an optional text key; false when it holds another type.
bool readText(const QJsonObject &json, const char *key, std::optional<QString> &out, QString *error)
{
    const QJsonValue v = json.value(QLatin1String(key));
    // A missing key and an explicit null both succeed and leave `out` untouched, so the caller can
    // tell them from an empty string, which does get stored.
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString()) {
        if (error)
            *error = QStringLiteral("\"%1\" no es texto").arg(QLatin1String(key));
        return false;
    }
    out = v.toString();
    return true;
}

QString jsonText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers take the integer route because QString::number(double) keeps six
        // significant digits: 1234567 gives "1234567" here, where the double route would give
        // "1.23457e+06".
        if (d == qint64(d))
            return QString::number(qint64(d));
        return QString::number(d);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

} // namespace

std::optional<RadioStation> RadioStation::fromJson(const QJsonObject &json, QString *error)
{
    RadioStation s;
    std::optional<QString> name, description, source, song, artistSong;
    if (!readText(json, "name", name, error) || !readText(json, "description", description, error)
        || !readText(json, "source", source, error) || !readText(json, "namesite", s.namesite, error)
        || !readText(json, "salon", s.salon, error) || !readText(json, "genre", s.genre, error)
        || !readText(json, "current_song", song, error) || !readText(json, "currentArtistSong", artistSong, error))
        return std::nullopt;
    s.name = name.value_or(QStringLiteral("Radio"));
    s.description = description.value_or(QString());
    s.source = source.value_or(QString());
    const QJsonValue id = json.value(QLatin1String("id"));
    // The fallback reads the parsed `name`, not s.name, so an entry with neither id nor name gets
    // an empty id while its name shows as "Radio".
    s.id = (id.isUndefined() || id.isNull()) ? name.value_or(QString()) : jsonText(id);
    const QJsonValue bitrate = json.value(QLatin1String("bitrate"));
    if (!bitrate.isUndefined() && !bitrate.isNull())
        s.bitrate = jsonText(bitrate);
    // current_song wins whenever it is present, even as an empty string; currentArtistSong counts
    // only when the first is missing or null.
    s.currentSong = song ? song : artistSong;
    return s;
}

QList<RadioStation> builtInRadioStations(const Config &config)
{
    RadioStation main;
    main.id = QStringLiteral("ondina1");
    main.name = kMainStationName;
    main.description = kMainStationDescription;
    main.source = config.radioStreamingHost + QStringLiteral("/listen/ondina_radio/radio.mp3");
    main.namesite = config.radioStreamingHost + QStringLiteral("/public/ondina_radio");
    main.salon = QStringLiteral("#OndinaRadio");
    main.genre = QStringLiteral("VARIEDAD");
    main.bitrate = QStringLiteral("128");

    RadioStation dj;
    dj.id = QStringLiteral("dj_orfeo_nereida");
    dj.name = kDjSessionStationName;
    dj.description = kDjSessionDescription;
    dj.source = config.radioNereidaHost + QStringLiteral("/listen/sesion_privada_dj_orfeo/radio.mp3");
    dj.namesite = djSessionPageUrl(config);
    dj.genre = QStringLiteral("EN VIVO");
    dj.bitrate = QStringLiteral("192");
    return {main, dj};
}

QString djSessionPageUrl(const Config &config)
{
    return config.radioNereidaHost + QStringLiteral("/public/sesion_privada_dj_orfeo");
}

std::optional<QString> normalizeStationId(const std::optional<QString> &id, const QStringList &retiredKeys)
{
    if (id && retiredKeys.contains(*id))
        return kMainStationName;
    return id;
}

RadioState RadioState::copyWith(const Changes &c) const
{
    RadioState next = *this;
    if (c.stations)
        next.stations = *c.stations;
    // An empty change means keep the old value, so a copy can replace the active station but
    // cannot clear it.
    if (c.activeStation)
        next.activeStation = c.activeStation;
    if (c.isPlaying)
        next.isPlaying = *c.isPlaying;
    if (c.volume)
        next.volume = *c.volume;
    if (c.starred)
        next.starred = *c.starred;
    if (c.hasError)
        next.hasError = *c.hasError;
    return next;
}

QList<RadioStation> RadioState::starredStations() const
{
    // Walking the stations gives the result their order, and a starred name with no matching
    // station is dropped.
    QList<RadioStation> out;
    for (const RadioStation &s : stations)
        if (starred.contains(s.name))
            out.append(s);
    return out;
}

/*
 * Holds plain value types for stations and for the state of the radio, with little behaviour
 * beyond parsing, comparing and copying. Changing a state means filling a Changes with the fields
 * to replace and calling copyWith(), which returns a new state and leaves the old one as it was.
 * The defaulted equality on both types compares each field, so a new song title alone makes two
 * stations, and the states holding them, unequal.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct Config;

// One station of the radio; copies carry changes.
struct RadioStation {
    QString id;
    QString name = QStringLiteral("Radio");
    QString description;
    QString source;
    std::optional<QString> namesite;
    std::optional<QString> salon;
    std::optional<QString> genre;
    std::optional<QString> bitrate;
    std::optional<QString> currentSong;

    bool operator==(const RadioStation &) const = default;
    // Looks for the text anywhere in the address and minds case, so "live.m3u8?x=1" counts and
    // "live.M3U8" does not.
    bool isHls() const { return source.contains(QStringLiteral(".m3u8")); }

    // A text key holding another JSON type fails the entry (`error` says which).
    static std::optional<RadioStation> fromJson(const QJsonObject &json, QString *error = nullptr);
};

inline const QString kMainStationName = QStringLiteral("Ondina_Radio");
inline const QString kDjSessionStationName = QStringLiteral("Sesión Privada DJ Orfeo");
inline const QString kMainStationDescription = QStringLiteral("Ondina Radio - Canal #OndinaRadio en IRC Parlavox");
inline const QString kDjSessionDescription = QStringLiteral("Emisión en directo de DJ Orfeo (nereida)");

QList<RadioStation> builtInRadioStations(const Config &config);
// Maps the retired programme keys to the main station; others pass unchanged.
std::optional<QString> normalizeStationId(const std::optional<QString> &id, const QStringList &retiredKeys);
QString djSessionPageUrl(const Config &config);

struct RadioState {
    QList<RadioStation> stations;
    std::optional<RadioStation> activeStation;
    bool isPlaying = false;
    double volume = 0.85;
    // Holds station names, which starredStations() matches against `name`, so a renamed station no
    // longer counts as starred.
    QStringList starred;
    bool hasError = false;

    bool operator==(const RadioState &) const = default;

    struct Changes {
        std::optional<QList<RadioStation>> stations = {};
        std::optional<RadioStation> activeStation = {};
        std::optional<bool> isPlaying = {};
        std::optional<double> volume = {};
        std::optional<QStringList> starred = {};
        std::optional<bool> hasError = {};
    };
    RadioState copyWith(const Changes &changes) const;
    QList<RadioStation> starredStations() const;
};

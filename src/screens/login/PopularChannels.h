#pragma once

#include <QCoro/QCoroTask>

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

class Clock;
class Http;

// One suggested channel of the login screen.
struct PopularChannel {
    QString name;
    int users = 0;
    QString topic;

    // Absent or null values give "", 0 and ""; a value of another type (or an
    // element that is not an object) gives none, which voids the whole reply.
    static std::optional<PopularChannel> fromJson(const QJsonValue &value);
    bool operator==(const PopularChannel &) const = default;
};

inline constexpr qint64 kChannelDirectoryTimeoutMs = 4000;
inline constexpr int kPickerTopicLength = 60;

// The eight rows shown before (and instead of) the directory.
QList<PopularChannel> builtInPopularChannels();
// Tags removed, then the six entities replaced, then trimmed.
QString cleanChannelTopic(const QString &topic);
// The directory's "channels" list as shown: rows read, topics cleaned,
// "#opers" and "#services" dropped, most users first (ties keep their
// order). None when any row is mistyped.
std::optional<QList<PopularChannel>> sortPopularChannels(const QJsonArray &rows);
// The directory's reply body turned into rows, or none when it is unusable.
std::optional<QList<PopularChannel>> popularChannelsFromReply(int status, const QByteArray &body);
// The picker's topic line: at most 60 characters (graphemes), then "...".
QString shortChannelTopic(const QString &topic);
// The rows whose lower-cased name or topic contains the trimmed, lower-cased query.
QList<int> matchPopularChannels(const QList<PopularChannel> &rows, const QString &query);
// GET "proxy/channels.php?t=<ms>" under `base` within 4 s on `clock`; the
// built-in rows on any failure.
QCoro::Task<QList<PopularChannel>> fetchPopularChannels(Http &http, Clock &clock, QString base);

/*
 * Fetches the login screen's suggested channels and prepares them for the picker. A reply goes
 * through popularChannelsFromReply(), sortPopularChannels() and PopularChannel::fromJson(); if any
 * of these refuses, fetchPopularChannels() falls back to the built-in rows, so its caller gets a
 * list and not an error. shortChannelTopic() and matchPopularChannels() work on finished rows and
 * change nothing in them.
 */
#include "screens/login/PopularChannels.h"

#include "core/Clock.h"
#include "core/Http.h"
#include "core/Log.h"
#include "screens/login/HttpNickRegistration.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace {
const QString kTag = QStringLiteral("LOGIN");

// Two kinds of nothing: an empty string for an absent or null value, which is allowed, and nullopt
// for a wrong type, which voids the row.
std::optional<QString> textOf(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return QString();
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}
} // namespace

std::optional<PopularChannel> PopularChannel::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    PopularChannel row;
    const std::optional<QString> name = textOf(o.value(QStringLiteral("name")));
    const std::optional<QString> topic = textOf(o.value(QStringLiteral("topic")));
    if (!name || !topic)
        return std::nullopt;
    row.name = *name;
    row.topic = *topic;
    const QJsonValue users = o.value(QStringLiteral("users"));
    if (!users.isUndefined() && !users.isNull()) {
        // A whole number only: 1.5 or "12" is a mistyped row.
        if (!users.isDouble())
            return std::nullopt;
        const double d = users.toDouble();
        // 12.0 passes as 12. The bound of 2e9 lies below the largest 32-bit int, 2147483647, so
        // the cast cannot overflow.
        if (d != std::floor(d) || std::abs(d) > 2e9)
            return std::nullopt;
        row.users = int(d);
    }
    return row;
}

QList<PopularChannel> builtInPopularChannels()
{
    const auto row = [](const char *name, const QString &topic) { return PopularChannel{QString::fromUtf8(name), 0, topic}; };
    return {
        row("#global", QStringLiteral("Canal general de Parlavox")),
        row("#chat", QStringLiteral("Charla general")),
        row("#ayuda", QStringLiteral("Ayuda y soporte")),
        row("#musica", QStringLiteral("Música y recomendaciones")),
        row("#gaming", QStringLiteral("Videojuegos")),
        row("#programacion", QStringLiteral("Programación y tecnología")),
        row("#arte", QStringLiteral("Arte y creatividad")),
        row("#espanol", QStringLiteral("Habla hispana")),
    };
}

QString cleanChannelTopic(const QString &topic)
{
    QString t = topic;
    // Each "<" up to the next ">" goes, as the pattern <[^>]*> takes it
    // (a scan: thousands of directory rows are cleaned at once).
    for (qsizetype open = t.indexOf(u'<'); open >= 0; open = t.indexOf(u'<', open)) {
        // A "<" with no ">" after it ends the scan and stays in the text, as in "a < b". After a
        // removal the search goes on from the same position, where the following text has moved
        // up.
        const qsizetype close = t.indexOf(u'>', open + 1);
        if (close < 0)
            break;
        t.remove(open, close - open + 1);
    }
    if (t.contains(u'&')) {
        // "&amp;" before "&lt;": a doubly escaped tag comes out as a literal tag.
        t.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
        // "&amp;lt;" first turns into "&lt;" and the next line makes it "<". Tags were removed
        // earlier, so what appears here is no longer stripped.
        t.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        t.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        t.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        t.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        t.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    }
    return t.trimmed();
}

std::optional<QList<PopularChannel>> sortPopularChannels(const QJsonArray &rows)
{
    QList<PopularChannel> out;
    out.reserve(rows.size());
    for (const QJsonValue &v : rows) {
        std::optional<PopularChannel> row = PopularChannel::fromJson(v);
        // Checked before the name filter, so even a mistyped row that would be dropped voids the
        // list.
        if (!row)
            return std::nullopt;
        const QString lower = row->name.toLower();
        if (lower == u"#opers" || lower == u"#services")
            continue;
        row->topic = cleanChannelTopic(row->topic);
        out.append(std::move(*row));
    }
    // The stable sort is what keeps rows with equal user counts in the directory's order.
    std::stable_sort(out.begin(), out.end(), [](const PopularChannel &a, const PopularChannel &b) { return a.users > b.users; });
    return out;
}

std::optional<QList<PopularChannel>> popularChannelsFromReply(int status, const QByteArray &body)
{
    if (status != 200)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue channels = doc.object().value(QStringLiteral("channels"));
    // An empty list counts as unusable, which makes the caller show the built-in rows instead of
    // nothing.
    if (!channels.isArray() || channels.toArray().isEmpty())
        return std::nullopt;
    return sortPopularChannels(channels.toArray());
}

QString shortChannelTopic(const QString &topic)
{
    // size() counts UTF-16 units, and a grapheme has at least one, so 60 units or fewer can never
    // exceed the limit. This spares short topics the boundary search.
    if (topic.size() <= kPickerTopicLength)
        return topic;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, topic);
    int count = 0;
    qsizetype cut = -1;
    while (graphemes.toNextBoundary() >= 0) {
        // Stops at the end of the 60th grapheme, so an emoji or a letter with combining marks is
        // never split.
        if (++count == kPickerTopicLength) {
            cut = graphemes.position();
            break;
        }
    }
    // No cut was found, or it falls at the very end. 35 emoji of two units each are 70 units but
    // only 35 graphemes, so the topic is returned whole, without dots.
    if (cut < 0 || cut >= topic.size())
        return topic;
    return topic.left(cut) + QStringLiteral("...");
}

QList<int> matchPopularChannels(const QList<PopularChannel> &rows, const QString &query)
{
    const QString q = query.trimmed().toLower();
    QList<int> out;
    out.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const PopularChannel &row = rows.at(i);
        // The result holds positions in `rows`, in their order, valid only while that list is
        // unchanged. A blank query matches every row.
        if (q.isEmpty() || row.name.contains(q, Qt::CaseInsensitive) || row.topic.contains(q, Qt::CaseInsensitive))
            out.append(i);
    }
    return out;
}

// `base` is taken by value because a coroutine can outlive its caller's arguments; `http` and
// `clock` are references and must live until the task ends.
QCoro::Task<QList<PopularChannel>> fetchPopularChannels(Http &http, Clock &clock, QString base)
{
    QUrl url(base + QStringLiteral("/proxy/channels.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("t"), QString::number(clock.nowMs()));
    url.setQuery(query);
    // Named, not a temporary inside the co_await: the compiler mishandles those.
    const std::function<QCoro::Task<HttpResponse>()> start = [&http, url] {
        HttpLimits limits;
        // The request gets the same 4 s limit as the wait around it, and a reply may have at most
        // 2097152 bytes.
        limits.deadlineMs = int(kChannelDirectoryTimeoutMs);
        limits.maxBytes = 2 * 1024 * 1024;
        return http.get(url, int(kChannelDirectoryTimeoutMs), limits);
    };
    const std::optional<HttpResponse> reply = co_await httpWithin(clock, kChannelDirectoryTimeoutMs, start);
    // No reply within the time is told apart from an unusable one only in the log; both end in the
    // built-in rows.
    if (!reply) {
        Log::warn(kTag, QStringLiteral("🔍 [LOGIN] Directorio de canales: tiempo de espera agotado"));
        co_return builtInPopularChannels();
    }
    if (std::optional<QList<PopularChannel>> rows = popularChannelsFromReply(reply->status, reply->body))
        co_return *rows;
    Log::warn(kTag, QStringLiteral("🔍 [LOGIN] Directorio de canales no utilizable (HTTP %1)").arg(reply->status));
    co_return builtInPopularChannels();
}

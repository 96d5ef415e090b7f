/*
 * Queries the GIF search endpoint on the web host and turns its JSON answer into preview and
 * original addresses. searchGifs() builds the address with gifSearchUrl(), awaits the reply and
 * passes the body of a 200 answer to parseGifSearchAnswer(). An empty list stands for failure as
 * well as for no hits, so callers cannot tell them apart.
 */
#include "media/GifSearch.h"

#include "core/Http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

QUrl gifSearchUrl(const QString &webHost, const QString &query)
{
    QUrl url(webHost + QStringLiteral("/api/giphy_search.php"));
    // Encoded as a query component: '&', '+', '=' and spaces never leak.
    const QString q = QString::fromLatin1(QUrl::toPercentEncoding(query));
    // The query is already percent-encoded: "a&b c" becomes "q=a%26b%20c&limit=24", and strict
    // mode takes it as written.
    url.setQuery(QStringLiteral("q=") + q + QStringLiteral("&limit=") + QString::number(kGifSearchLimit),
                 QUrl::StrictMode);
    return url;
}

QList<GifResult> parseGifSearchAnswer(const QByteArray &body)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    const QJsonValue data = doc.object().value(QStringLiteral("data"));
    if (data.isUndefined() || data.isNull())
        return {};
    if (!data.isArray())
        return {};
    QList<GifResult> out;
    for (const QJsonValue &v : data.toArray()) {
        const QJsonObject item = v.toObject();
        const QJsonObject images = item.value(QStringLiteral("images")).toObject();
        const QJsonValue small = images.value(QStringLiteral("fixed_height")).toObject().value(QStringLiteral("url"));
        const QJsonValue full = images.value(QStringLiteral("original")).toObject().value(QStringLiteral("url"));
        // Missing keys turn into empty objects and undefined values on the way down, so this one
        // test catches a gap at any level.
        if (!v.isObject() || !item.value(QStringLiteral("id")).isString() || !small.isString() || !full.isString())
            return {};
        out.append({small.toString(), full.toString()});
    }
    return out;
}

// The strings are taken by value because the coroutine may still be suspended when the caller's
// own are gone. `http` is a reference and must outlive the task.
QCoro::Task<QList<GifResult>> searchGifs(Http &http, QString webHost, QString query, int timeoutMs)
{
    if (query.trimmed().isEmpty())
        co_return {};
    HttpLimits limits;
    limits.deadlineMs = timeoutMs;
    const HttpResponse r = co_await http.get(gifSearchUrl(webHost, query), timeoutMs, limits);
    if (r.error != QNetworkReply::NoError || r.status != 200)
        co_return {};
    co_return parseGifSearchAnswer(r.body);
}

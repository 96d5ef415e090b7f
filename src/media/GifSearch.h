#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

class Http;

// One hit of the GIF search: the small preview and the full-size original.
struct GifResult {
    QString url;
    QString originalUrl;
    bool operator==(const GifResult &) const = default;
};

inline constexpr int kGifSearchLimit = 24;
inline constexpr int kGifSearchTimeoutMs = 8000;

// The search address on the network's web host for `query` (sent as typed).
QUrl gifSearchUrl(const QString &webHost, const QString &query);
// The hits of one proxy answer; any malformed item empties the whole list.
QList<GifResult> parseGifSearchAnswer(const QByteArray &body);
// Never fails: a blank query, a time-out, a bad status or answer give an empty list.
QCoro::Task<QList<GifResult>> searchGifs(Http &http, QString webHost, QString query,
                                         int timeoutMs = kGifSearchTimeoutMs);

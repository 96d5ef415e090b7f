#pragma once

// Every byte of inline pictures, video and voice comes through here: https
// only, the configured media hosts unless the user asked for that one item,
// the configured CA file, redirects followed by hand and checked again, and
// a size cap per kind. The players play what this returns, never a URL of
// their own (GStreamer's fetcher would skip all of it).

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class AppContainer;
class ImageCache;

class MediaFetcher : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kPictureCap = 16 * 1024 * 1024;
    static constexpr qint64 kVideoCap = 100 * 1024 * 1024;
    static constexpr int kMaxRedirects = 3;

    struct Options {
        QStringList allowedOrigins; // "https://host[:port]"
        QString caFile;
        QString diskCacheDir;       // empty: no disk cache
        qint64 diskCacheBytes = 200 * 1024 * 1024;
        int timeoutMs = 15000;
    };
    explicit MediaFetcher(Options options, QObject *parent = nullptr);

    // https on one of the configured origins: loads by itself.
    bool loadsByItself(const QUrl &url) const;
    // `userAsked`: the user clicked this item, so its own host is allowed too
    // (redirects must stay on it). Null on any refusal, failure or cap.
    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url, qint64 cap, bool userAsked);

    int requestsStarted() const { return m_requests; }

    // Decoded inline pictures kept in memory (the app-wide cache); may be null.
    void setPictureCache(ImageCache *cache) { m_pictures = cache; }
    ImageCache *pictureCache() const { return m_pictures; }

private:
    bool allowedHop(const QUrl &url, const QUrl &asked, bool userAsked) const;

    Options m_options;
    QNetworkAccessManager m_manager;
    QSslConfiguration m_ssl;
    int m_requests = 0;
    ImageCache *m_pictures = nullptr;
};

MediaFetcher &mediaFetcherProvider(AppContainer &container);

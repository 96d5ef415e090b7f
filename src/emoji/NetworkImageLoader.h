#pragma once

#include "emoji/ImageCache.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <functional>

class AppContainer;

// The frames of an animated network image, decoded once at the decode size.
struct NetworkAnimation {
    QList<QImage> frames;
    QList<int> delaysMs;

    bool isEmpty() const { return frames.size() < 2; }
    qint64 bytes() const;
};

// The one loader for network images: https only, and only from the hosts it
// is given; answers go through a disk cache and land decoded (with an
// allocation limit) in the app-wide ImageCache. Loading never blocks: the
// caller gets its image later through a callback.
class NetworkImageLoader : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QStringList allowedBases;   // https origins (a path after the host is ignored)
        QString caFile;             // extra trusted CA certificates (PEM); empty: system CAs
        QString diskCacheDir;       // empty: no disk cache
        qint64 diskCacheBytes = 50 * 1024 * 1024;
        qint64 maxBodyBytes = 4 * 1024 * 1024;
        int allocationLimitMb = 32;
        int timeoutMs = 15000;
        qint64 animationBytes = 8 * 1024 * 1024;      // frames of one animation
        qint64 animationCacheBytes = 32 * 1024 * 1024; // all animations kept
    };
    using Done = std::function<void(const QImage &)>;

    NetworkImageLoader(Options options, ImageCache &cache, QObject *parent = nullptr);
    ~NetworkImageLoader() override;

    // https and the host and port of one of the allowed bases.
    bool isAllowed(const QUrl &url) const;
    // Decoded image already at hand (null otherwise); never touches the network.
    QImage cached(const QUrl &url, int decodeSize);
    // The frames of an image that turned out animated; empty for a still one
    // or one not loaded (or no longer kept).
    NetworkAnimation animation(const QUrl &url, int decodeSize) const;
    // Calls `done` on the event loop with the image, or a null image when the
    // address is not allowed, the request fails or the data doesn't decode.
    // Nothing is called once `context` is gone. Concurrent loads of the same
    // image share one request; a failed address is not asked again this run.
    void load(const QUrl &url, int decodeSize, QObject *context, Done done);

    int requestsStarted() const { return m_requestsStarted; }

    // Decodes at most decodeSize x decodeSize (aspect kept), within the limit.
    static QImage decode(const QByteArray &data, int decodeSize, int allocationLimitMb);
    // Every frame of an animated image at the decode size; empty when the
    // data holds one frame, fails to decode or the frames pass `maxBytes`.
    static NetworkAnimation decodeFrames(const QByteArray &data, int decodeSize, int allocationLimitMb,
                                         qint64 maxBytes);

private:
    void decoded(const QString &key, const QUrl &url, int decodeSize, const QImage &image,
                 const NetworkAnimation &animation);
    void finish(const QString &key, const QImage &image);

    Options m_options;
    ImageCache &m_cache;
    QNetworkAccessManager m_manager;
    QSslConfiguration m_ssl;
    QList<QPair<QString, int>> m_allowed; // host (lower case), port
    QHash<QString, QList<Done>> m_pending; // each one already bound to its context
    QSet<QString> m_failed;
    QCache<QString, NetworkAnimation> m_animations;
    QThreadPool m_decoder; // decoding stays off the UI thread
    int m_requestsStarted = 0;
};

struct Config;
NetworkImageLoader &networkImageLoaderProvider(AppContainer &container);
// A loader's options over the configured CA: `bases` it may load from, its
// disk cache in `cacheFolder` under the user's cache location.
NetworkImageLoader::Options imageLoaderOptions(const Config &config, QStringList bases, const QString &cacheFolder);

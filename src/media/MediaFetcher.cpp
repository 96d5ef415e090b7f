/*
 * Downloads one media item into memory, checking every address against the allowed origins before
 * its request goes out. fetch() follows redirects in its own loop so that allowedHop() judges each
 * hop, and it counts the body as it arrives so that an oversized one is cut short. The TLS
 * settings and the optional disk cache are prepared once in the constructor and serve all
 * requests. Any refusal or failure ends in a null result, not an exception.
 */
#include "media/MediaFetcher.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "emoji/ImageCache.h"
#include "core/Log.h"

#include <QDir>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QPointer>
#include <QSslCertificate>

#include <QCoro/QCoroNetworkReply>

namespace {
const QString kTag = QStringLiteral("Media");

// Fills in the scheme's default port, so an https address without a port equals the same one with
// 443 written out.
int portOf(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}
} // namespace

MediaFetcher::MediaFetcher(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    // Left to itself, Qt 6 would follow redirects without asking allowedHop().
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    if (!m_options.diskCacheDir.isEmpty()) {
        // A second view of the same media plays the disk copy of the checked reply.
        auto *cache = new QNetworkDiskCache(&m_manager);
        cache->setCacheDirectory(m_options.diskCacheDir);
        cache->setMaximumCacheSize(m_options.diskCacheBytes);
        m_manager.setCache(cache);
    }
    m_ssl = QSslConfiguration::defaultConfiguration();
    if (!m_options.caFile.isEmpty()) {
        QList<QSslCertificate> cas = m_ssl.caCertificates();
        // Added to the default authorities, not put in their place, so hosts with ordinary
        // certificates keep working.
        cas << QSslCertificate::fromPath(m_options.caFile);
        m_ssl.setCaCertificates(cas);
    }
}

bool MediaFetcher::loadsByItself(const QUrl &url) const
{
    // The empty host is refused here because a list entry written without a scheme also parses to
    // an empty host, and the two would compare equal.
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return false;
    for (const QString &origin : m_options.allowedOrigins) {
        const QUrl base(origin);
        if (base.host().compare(url.host(), Qt::CaseInsensitive) == 0 && portOf(base) == portOf(url))
            return true;
    }
    return false;
}

bool MediaFetcher::allowedHop(const QUrl &url, const QUrl &asked, bool userAsked) const
{
    if (loadsByItself(url))
        return true;
    // A click widens the rule only to the host and port first asked for, still over https. A
    // redirect from there to a configured origin passes by the test above.
    return userAsked && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
           && url.host().compare(asked.host(), Qt::CaseInsensitive) == 0 && portOf(url) == portOf(asked);
}

QCoro::Task<std::optional<QByteArray>> MediaFetcher::fetch(QUrl url, qint64 cap, bool userAsked)
{
    const QUrl asked = url;
    QPointer<MediaFetcher> self(this);
    // One first request plus three redirects makes four passes; a fourth redirect leaves the loop
    // and gives null.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        if (!allowedHop(url, asked, userAsked)) {
            Log::warn(kTag, QStringLiteral("Medio no cargado: %1 no es un origen permitido").arg(url.host()));
            co_return std::nullopt;
        }
        QNetworkRequest request(url);
        request.setTransferTimeout(m_options.timeoutMs);
        request.setSslConfiguration(m_ssl);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Lets a stored copy answer in place of the network when the disk cache holds a usable
        // one.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        // Counts passes, not items: a fetch with one redirect adds 2.
        ++m_requests;
        std::unique_ptr<QNetworkReply> reply(m_manager.get(request));
        QNetworkReply *raw = reply.get();
        // The flag and the body are shared with the readyRead handler, which runs while this
        // coroutine is suspended.
        auto tooBig = std::make_shared<bool>(false);
        auto body = std::make_shared<QByteArray>();
        QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, body, cap, tooBig] {
            body->append(raw->readAll());
            if (body->size() > cap) {
                *tooBig = true;
                // Aborting also finishes the reply, which wakes the wait below.
                raw->abort();
            }
        });
        // The wait itself has no limit; the transfer timeout set on the request ends a stalled
        // download.
        if (!reply->isFinished())
            co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
        if (!self)
            co_return std::nullopt;
        // Picks up bytes that no readyRead handed over. They can pass the cap too, so the size is
        // tested again below; a body of exactly the cap is accepted.
        if (!*tooBig && reply->isOpen())
            body->append(reply->readAll());
        if (*tooBig || body->size() > cap) {
            Log::warn(kTag, QStringLiteral("Medio de %1 supera el límite de %2 MiB").arg(url.host()).arg(cap >> 20));
            co_return std::nullopt;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400 && reply->hasRawHeader("Location")) {
            // Location may be relative, so it is resolved against the current address. The next
            // pass checks the result before anything is requested.
            url = url.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
            continue;
        }
        // Only a plain 200 counts. A redirect without a Location, a partial 206 or a reply with no
        // HTTP status (read as 0) is refused here.
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            Log::warn(kTag, QStringLiteral("Medio de %1 no disponible: %2").arg(url.host(), reply->errorString()));
            co_return std::nullopt;
        }
        co_return *body;
    }
    co_return std::nullopt;
}

MediaFetcher &mediaFetcherProvider(AppContainer &container)
{
    return container.provide<MediaFetcher>("mediaFetcher", [&container] {
        const Config &config = configProvider(container);
        MediaFetcher::Options options;
        // The network's media host always loads by itself, whatever the list says.
        options.allowedOrigins = config.inlineMediaHosts;
        // Skips the media host if the list already has it, whatever the letter case.
        if (!config.mediaHost.isEmpty() && !options.allowedOrigins.contains(config.mediaHost, Qt::CaseInsensitive))
            options.allowedOrigins.prepend(config.mediaHost);
        options.caFile = config.mediaCaFile;
        const QString cacheRoot = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        // With no writable cache location the directory stays empty, and the constructor then sets
        // up no disk cache.
        if (!cacheRoot.isEmpty())
            options.diskCacheDir = QDir(cacheRoot).filePath(QStringLiteral("media"));
        auto fetcher = std::make_unique<MediaFetcher>(options);
        fetcher->setPictureCache(&imageCacheProvider(container));
        return fetcher;
    });
}

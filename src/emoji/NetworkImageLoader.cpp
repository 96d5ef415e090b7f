/*
 * Fetches images over https from a fixed set of origins, decodes them on worker threads and
 * answers callers through the event loop. load() tries the remembered failures, then the memory
 * cache, then a request already under way, and only then starts a new one. A finished reply goes
 * to the decoder pool, and its result is queued back to decoded(), which fills the caches before
 * finish() answers the waiters. The pending, failed and animation tables have no lock, so they
 * must be touched only on the loader's own thread.
 */
#include "emoji/NetworkImageLoader.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/Log.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTimer>

namespace {
const QString kTag = QStringLiteral("ImageLoader");

QString cacheKey(const QUrl &url, int decodeSize)
{
    // The size is part of the key, so one address at 32 and at 64 makes two entries, two requests
    // and two separate failure records.
    return url.toString() + u'@' + QString::number(decodeSize);
}

// Unknown sizes are refused: every format the image hosts serve states one.
bool fitsAllocationLimit(const QSize &size, int allocationLimitMb)
{
    // Counts four bytes per pixel, widened to 64 bits before multiplying so large headers can't
    // overflow. With a limit of 32, 2896 x 2896 needs 33,547,264 bytes and passes; 2897 x 2897
    // needs 33,570,436 and is over the 33,554,432 allowed.
    return size.isValid() && !size.isEmpty()
        && qint64(size.width()) * size.height() * 4 <= qint64(allocationLimitMb) * 1024 * 1024;
}

constexpr int kMaxFrames = 300;
constexpr int kDefaultFrameDelayMs = 100;
constexpr int kMinFrameDelayMs = 20; // browsers' floor for "as fast as possible" GIFs
} // namespace

qint64 NetworkAnimation::bytes() const
{
    qint64 total = 0;
    for (const QImage &frame : frames)
        total += frame.sizeInBytes();
    return total;
}

NetworkImageLoader::NetworkImageLoader(Options options, ImageCache &cache, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_cache(cache)
    , m_manager(this)
{
    for (const QString &base : m_options.allowedBases) {
        const QUrl url(base);
        // A base that isn't https or has no host is skipped without a message, so its images are
        // refused later by isAllowed(). A missing port is stored as 443, the same default used for
        // the comparison there.
        if (url.scheme() == u"https" && !url.host().isEmpty())
            m_allowed.append({url.host().toLower(), url.port(443)});
    }
    m_ssl = QSslConfiguration::defaultConfiguration();
    if (!m_options.caFile.isEmpty()) {
        const auto certs = QSslCertificate::fromPath(m_options.caFile);
        if (certs.isEmpty())
            Log::warn(kTag, QStringLiteral("No se pudo leer el certificado de CA %1").arg(m_options.caFile));
        else
            m_ssl.addCaCertificates(certs);
    }
    if (!m_options.diskCacheDir.isEmpty()) {
        auto *disk = new QNetworkDiskCache(&m_manager);
        disk->setCacheDirectory(m_options.diskCacheDir);
        disk->setMaximumCacheSize(m_options.diskCacheBytes);
        m_manager.setCache(disk);
    }
    m_manager.setTransferTimeout(m_options.timeoutMs);
    // Costs in this cache are counted in KiB, here and where animations are inserted; the default
    // 32 MiB becomes 32768. Both places must keep the same unit.
    m_animations.setMaxCost(qsizetype(std::max<qint64>(0, m_options.animationCacheBytes / 1024)));
    m_decoder.setMaxThreadCount(2);
}

// Blocks until the decodes end, because each worker posts its result through `this`.
NetworkImageLoader::~NetworkImageLoader()
{
    // Answers of decodes still running are dropped with this object's events.
    m_decoder.waitForDone();
}

NetworkAnimation NetworkImageLoader::animation(const QUrl &url, int decodeSize) const
{
    const NetworkAnimation *found = m_animations.object(cacheKey(url, decodeSize));
    return found ? *found : NetworkAnimation();
}

bool NetworkImageLoader::isAllowed(const QUrl &url) const
{
    // Addresses carrying a user name or password are refused even on an allowed host.
    if (!url.isValid() || url.scheme() != u"https" || !url.userInfo().isEmpty())
        return false;
    const QString host = url.host().toLower();
    const int port = url.port(443);
    for (const auto &[allowedHost, allowedPort] : m_allowed)
        if (allowedHost == host && allowedPort == port)
            return true;
    return false;
}

QImage NetworkImageLoader::cached(const QUrl &url, int decodeSize)
{
    // The size in the key is the requested square box, not the image's real size, and must match
    // what decoded() stores.
    return m_cache.find({url.toString(), QSize(decodeSize, decodeSize)});
}

QImage NetworkImageLoader::decode(const QByteArray &data, int decodeSize, int allocationLimitMb)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The reader's own limit is process-wide (and not for worker threads to
    // set): the header's size is checked here instead, before any decoding.
    // A scaled decode still walks every source row, so the source size counts.
    const QSize size = reader.size();
    if (!fitsAllocationLimit(size, allocationLimitMb))
        return {};
    // Only shrinks: 200 x 100 with a decodeSize of 64 becomes 64 x 32, while 40 x 20 stays as it
    // is. A decodeSize of 0 or less keeps the full size.
    if (decodeSize > 0 && (size.width() > decodeSize || size.height() > decodeSize))
        reader.setScaledSize(size.scaled(decodeSize, decodeSize, Qt::KeepAspectRatio));
    return reader.read(); // null on any failure
}

NetworkAnimation NetworkImageLoader::decodeFrames(const QByteArray &data, int decodeSize, int allocationLimitMb,
                                                  qint64 maxBytes)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Only a certain count of 1 ends here; a format that can't tell its count reports 0 and is
    // settled by reading the frames.
    if (!reader.supportsAnimation() || reader.imageCount() == 1)
        return {};
    const QSize size = reader.size();
    if (!fitsAllocationLimit(size, allocationLimitMb))
        return {};
    QSize target = size;
    if (decodeSize > 0 && (size.width() > decodeSize || size.height() > decodeSize))
        target = size.scaled(decodeSize, decodeSize, Qt::KeepAspectRatio);
    NetworkAnimation out;
    qint64 bytes = 0;
    // An animation longer than the cap is cut to its first 300 frames, whereas one over the byte
    // budget is dropped whole.
    while (out.frames.size() < kMaxFrames) {
        QImage frame;
        if (!reader.read(&frame))
            break;
        // Frames are read at source size and scaled one by one, so at most one full-size frame is
        // held beside the scaled ones.
        if (frame.size() != target)
            frame = frame.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        bytes += frame.sizeInBytes();
        if (bytes > maxBytes)
            return {};
        const int delay = reader.nextImageDelay();
        out.frames.append(frame);
        // The two lists grow together, so delaysMs[i] belongs to frames[i]. A delay of 0 becomes
        // 100 ms, 10 becomes 20, and 50 stays 50.
        out.delaysMs.append(delay <= 0 ? kDefaultFrameDelayMs : std::max(delay, kMinFrameDelayMs));
        if (!reader.canRead())
            break;
    }
    if (out.frames.size() < 2)
        return {};
    return out;
}

void NetworkImageLoader::load(const QUrl &url, int decodeSize, QObject *context, Done done)
{
    const QString key = cacheKey(url, decodeSize);
    // Wraps the callback so that it runs in a later turn of the event loop, even for a cache hit
    // or a refusal. Callers can therefore rely on `done` never running inside load() itself.
    auto later = [context = QPointer<QObject>(context), done = std::move(done)](const QImage &image) {
        if (!context)
            return;
        QTimer::singleShot(0, context.data(), [context, done, image] {
            if (context)
                done(image);
        });
    };
    if (!isAllowed(url) || m_failed.contains(key)) {
        later(QImage());
        return;
    }
    const QImage hit = cached(url, decodeSize);
    if (!hit.isNull()) {
        later(hit);
        return;
    }
    auto pending = m_pending.find(key);
    // The request under way will answer this caller too, so nothing new is sent.
    if (pending != m_pending.end()) {
        pending->append(std::move(later));
        return;
    }
    m_pending.insert(key, {std::move(later)});

    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl);
    // Redirects are not followed, because the new address would not have passed isAllowed(). A 3xx
    // status then reaches the handler below and counts as a failure of the image.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(m_options.timeoutMs);
    ++m_requestsStarted;
    QNetworkReply *reply = m_manager.get(request);
    const qint64 maxBytes = m_options.maxBodyBytes;
    // `total` is -1 when the server states no length, so the bytes received are checked as well.
    // abort() still leads to finished(), which is where the waiters get their answer.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, key, url, decodeSize] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Asking for one byte more than the limit is enough to tell a body that is too long from
        // one that fits exactly.
        const QByteArray body = reply->read(m_options.maxBodyBytes + 1);
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300
            || body.size() > m_options.maxBodyBytes) {
            // Only an answer about the image itself is remembered for the run;
            // a network failure or a server error is asked again next time.
            const bool aboutTheImage = (status >= 400 && status < 500) || body.size() > m_options.maxBodyBytes
                || (status >= 300 && status < 400);
            // A 404 goes through decoded(), which records the key as failed; a 503 or a lost
            // connection goes straight to finish(), leaving the key free for another try.
            if (aboutTheImage)
                decoded(key, url, decodeSize, QImage(), {});
            else
                finish(key, QImage());
            return;
        }
        const int limitMb = m_options.allocationLimitMb;
        const qint64 animationBytes = m_options.animationBytes;
        // The limits are copied into the lambda and both decoders are static, so the worker reads
        // no member of the loader.
        m_decoder.start([this, body, key, url, decodeSize, limitMb, animationBytes] {
            const QImage image = decode(body, decodeSize, limitMb);
            const NetworkAnimation animation =
                image.isNull() ? NetworkAnimation() : decodeFrames(body, decodeSize, limitMb, animationBytes);
            // The queued call brings the result back to the loader's thread, where the tables may
            // be changed.
            QMetaObject::invokeMethod(
                this, [this, key, url, decodeSize, image, animation] { decoded(key, url, decodeSize, image, animation); },
                Qt::QueuedConnection);
        });
    });
}

void NetworkImageLoader::decoded(const QString &key, const QUrl &url, int decodeSize, const QImage &image,
                                 const NetworkAnimation &animation)
{
    if (image.isNull()) {
        // Keeps the set from growing without end. Clearing it forgets every failure, so those
        // addresses may be requested again.
        if (m_failed.size() > 10000)
            m_failed.clear();
        m_failed.insert(key);
    } else {
        // Both caches are filled before finish() runs, so a callback that gets its image can ask
        // animation() for the frames.
        m_cache.insert({url.toString(), QSize(decodeSize, decodeSize)}, image);
        // The cache takes ownership of the new object. The cost is at least 1, so an animation
        // under 1 KiB still counts.
        if (!animation.isEmpty())
            m_animations.insert(key, new NetworkAnimation(animation),
                                qsizetype(std::max<qint64>(1, animation.bytes() / 1024)));
    }
    finish(key, image);
}

void NetworkImageLoader::finish(const QString &key, const QImage &image)
{
    // Taking the list out frees the key, so a later load() can start a new request instead of
    // joining one that has ended.
    const QList<Done> waiters = m_pending.take(key);
    for (const Done &done : waiters)
        done(image);
}

NetworkImageLoader::Options imageLoaderOptions(const Config &config, QStringList bases, const QString &cacheFolder)
{
    NetworkImageLoader::Options options;
    options.allowedBases = std::move(bases);
    options.caFile = config.imageCaFile;
    const QString cacheRoot = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Without a cache location the folder stays empty, which the constructor reads as no disk
    // cache.
    if (!cacheRoot.isEmpty())
        options.diskCacheDir = QDir(cacheRoot).filePath(cacheFolder);
    return options;
}

NetworkImageLoader &networkImageLoaderProvider(AppContainer &container)
{
    return container.provide<NetworkImageLoader>("networkImageLoader", [&container] {
        const Config &config = configProvider(container);
        return std::make_unique<NetworkImageLoader>(
            imageLoaderOptions(config, {config.emojiAnimatedBase, config.emojiSet1Base, config.emojiSet2Base},
                               QStringLiteral("images")),
            imageCacheProvider(container));
    });
}

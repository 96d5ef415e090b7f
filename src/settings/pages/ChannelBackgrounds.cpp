/*
 * Keeps a map from lower-case channel names to image addresses in the preferences, and turns such
 * addresses into decoded pictures. The notifier reads the map once the preferences are ready and
 * lays the defaults over it; an edit goes first into the shared state and then into the stored
 * JSON. The image loader sends data addresses to a worker pool, where requests with the same key
 * share one decode and a cache, and hands the rest to a coroutine over HTTP. Both routes end in
 * the caller's callback, which is skipped once its context object is gone.
 */
#include "settings/pages/ChannelBackgrounds.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/Http.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "emoji/NetworkImageLoader.h"

#include <QCoro/QCoroSignal>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QThreadPool>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {
const QString kTag = QStringLiteral("ChannelBackgrounds");
} // namespace

// The keys must be written in lower case, because backgroundFor() lowers the name it looks up. The
// paths start with a slash, so the bases are expected without one at the end.
ChannelBackgroundMap defaultChannelBackgrounds(const QString &webChatUrl, const QString &avatarBase)
{
    return {{QStringLiteral("#ondinaradio"), webChatUrl + QStringLiteral("/branding/ondina_mug.png")},
            {QStringLiteral("#parlavox"), avatarBase + QStringLiteral("/avatar/avatars/branding/mascotapv.png")}};
}

ChannelBackgroundsNotifier::ChannelBackgroundsNotifier(Preferences &prefs, ChannelBackgroundMap defaults,
                                                       QObject *parent)
    : StateNotifier<ChannelBackgroundMap>({}, parent), m_prefs(prefs), m_defaults(std::move(defaults))
{
}

QCoro::Task<> ChannelBackgroundsNotifier::load()
{
    // The notifier can be destroyed while the coroutine is suspended, so members are touched after
    // the wait only if this pointer still holds.
    QPointer<ChannelBackgroundsNotifier> self(this);
    m_loading = true;
    const bool ok = co_await m_prefs.ensureLoaded();
    if (!self)
        co_return;
    if (ok) {
        const QString text = m_prefs.getString(kKey);
        if (!text.trimmed().isEmpty()) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject()) {
                Log::warn(kTag, QStringLiteral("Fondos de canal ilegibles; se usan los predeterminados"));
            } else {
                ChannelBackgroundMap map;
                const QJsonObject object = doc.object();
                for (auto it = object.begin(); it != object.end(); ++it) {
                    if (!it.value().isString()) {
                        Log::warn(kTag, QStringLiteral("Fondo de canal no válido, se omite: ") + it.key());
                        continue;
                    }
                    // Keys that differ only in case, such as "#Foo" and "#foo", fall together
                    // here, and the one visited last wins.
                    map.insert(it.key().toLower(), it.value().toString());
                }
                setState(map);
            }
        }
    }
    // Runs on every outcome, so after failed preferences or unreadable text the map still holds
    // the defaults.
    addDefaults();
    m_loading = false;
    // Set before the signal, so that code resumed by loadedOnce() already finds the load finished.
    m_loaded = true;
    Q_EMIT loadedOnce();
}

QCoro::Task<> ChannelBackgroundsNotifier::ensureLoaded()
{
    QPointer<ChannelBackgroundsNotifier> self(this);
    if (m_loaded)
        co_return;
    if (!m_loading)
        load();
    // load() runs at once up to its first real suspension and may even finish inside the call. The
    // flag is therefore checked again: waiting for a signal that has already been sent would not
    // end.
    if (self && !m_loaded)
        co_await qCoro(this, &ChannelBackgroundsNotifier::loadedOnce);
}

void ChannelBackgroundsNotifier::addDefaults()
{
    ChannelBackgroundMap next = state();
    // insert() replaces, so for a default channel the default address wins over a loaded one.
    for (auto it = m_defaults.cbegin(); it != m_defaults.cend(); ++it)
        next.insert(it.key(), it.value());
    if (setState(next))
        save();
}

// The parameters are taken by value because the coroutine outlives the caller's arguments once it
// suspends.
QCoro::Task<> ChannelBackgroundsNotifier::setBackground(QString channel, std::optional<QString> address)
{
    QPointer<ChannelBackgroundsNotifier> self(this);
    ChannelBackgroundMap next = state();
    const QString key = channel.trimmed().toLower();
    // No address and a blank one both become an empty text here, which means removal. A channel
    // typed as " #Marejada " gets the key "#marejada".
    const QString value = address.value_or(QString()).trimmed();
    if (value.isEmpty())
        next.remove(key);
    else
        next.insert(key, value);
    // The state changes before the wait, so the edit is visible at once even if the preferences
    // are still loading.
    setState(next);
    const bool ok = co_await m_prefs.ensureLoaded();
    if (self && ok)
        save();
}

void ChannelBackgroundsNotifier::save()
{
    if (!m_prefs.isLoaded())
        return;
    QJsonObject object;
    for (auto it = state().cbegin(); it != state().cend(); ++it)
        object.insert(it.key(), it.value());
    m_prefs.setString(kKey, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

std::optional<QString> ChannelBackgroundsNotifier::backgroundFor(const QString &conversation) const
{
    // Lowers the case but does not trim: "#OndinaRadio" finds "#ondinaradio", while a name with a
    // space around it finds nothing.
    const auto it = state().constFind(conversation.toLower());
    if (it == state().cend())
        return std::nullopt;
    return *it;
}

ChannelBackgroundsNotifier &channelBackgroundsProvider(AppContainer &container)
{
    return container.provide<ChannelBackgroundsNotifier>("channelBackgrounds", [&container] {
        const Config &config = configProvider(container);
        auto notifier = std::make_unique<ChannelBackgroundsNotifier>(
            preferencesProvider(container), defaultChannelBackgrounds(config.webChatUrl, config.avatarGeneratorBase));
        // Not awaited: a caller can receive the notifier with an empty map and has to follow its
        // changes, or await ensureLoaded(), to see the entries.
        notifier->load();
        return notifier;
    });
}

// ---- images ---------------------------------------------------------------------------------

BackgroundImages::BackgroundImages(Http &http, QObject *parent) : QObject(parent), m_http(http)
{
    m_pool.setMaxThreadCount(2);
}

bool BackgroundImages::isWebAddress(const QString &address)
{
    const QUrl url(address.trimmed());
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

QImage BackgroundImages::decodeDataAddress(const QString &address, int decodeSize)
{
    const qsizetype comma = address.indexOf(u',');
    // Without a comma the whole text is the data.
    const QStringView base64 = comma >= 0 ? QStringView(address).mid(comma + 1) : QStringView(address);
    // Four base64 characters carry three bytes, so the size is estimated before any memory is
    // spent on decoding: 12,000,000 characters give 9,000,000 bytes, above the limit of 8,388,608.
    if (base64.size() / 4 * 3 > kMaxDataBytes)
        return {};
    const QByteArray data = QByteArray::fromBase64(base64.toLatin1());
    if (data.isEmpty() || data.size() > kMaxDataBytes)
        return {};
    return NetworkImageLoader::decode(data, decodeSize, kAllocationLimitMb);
}

void BackgroundImages::load(const QString &address, int decodeSize, QObject *context,
                            std::function<void(const QImage &)> done)
{
    if (isDataAddress(address)) {
        // The address's own hash: a digest of megabytes would cost more than it saves.
        const QByteArray key = QByteArray::number(qHash(address)) + '/' + QByteArray::number(address.size()) + '/'
            + QByteArray::number(decodeSize);
        // The waiter is queued before the cache is looked at, because finish() is what calls back
        // on the cached route as well.
        m_waiting[key].append({QPointer<QObject>(context), std::move(done)});
        if (const QImage *cached = m_decoded.object(key)) {
            const QImage image = *cached;
            // Deferred to the event loop, so that for a data address the callback comes after
            // load() has returned, cached or not.
            QTimer::singleShot(0, this, [this, key, image] { finish(key, image); });
            return;
        }
        // One decode per address at a time, off the event loop: a page of
        // large thumbnails shows at once and fills in.
        if (m_waiting[key].size() > 1)
            return;
        QPointer<BackgroundImages> self(this);
        m_pool.start([self, address, decodeSize, key] {
            const QImage image = decodeDataAddress(address, decodeSize);
            // The result goes back through the application object's event loop, since the cache,
            // the waiter table and the callbacks belong to that thread. The loader itself is only
            // touched there, after the pointer check.
            QMetaObject::invokeMethod(
                qApp, [self, key, image] {
                    if (self)
                        self->finish(key, image);
                },
                Qt::QueuedConnection);
        });
        return;
    }
    // An address that is not a web address makes fetch() finish without suspending, so its
    // callback runs with a null image before load() returns.
    fetch(address, decodeSize, QPointer<QObject>(context), std::move(done));
}

void BackgroundImages::finish(const QByteArray &key, const QImage &image)
{
    // A failed decode is not cached, so the next request tries again. Each image costs 1, which
    // makes the cache's limit of 64 a count of images; the cache owns the copy.
    if (!image.isNull() && !m_decoded.contains(key))
        m_decoded.insert(key, new QImage(image), 1);
    // The list is taken out before the callbacks run, so a callback that calls load() with the
    // same key starts a new list instead of changing the one being walked.
    const QList<Waiter> waiters = m_waiting.take(key);
    for (const Waiter &w : waiters) {
        if (w.context)
            w.done(image);
    }
}

// Everything needed after the wait is held by value in the coroutine. Web images do not enter the
// decoded cache.
QCoro::Task<> BackgroundImages::fetch(QString address, int decodeSize, QPointer<QObject> context,
                                      std::function<void(const QImage &)> done)
{
    QImage image;
    if (isWebAddress(address)) {
        HttpLimits limits;
        limits.maxBytes = kMaxDataBytes;
        const HttpResponse response = co_await m_http.get(QUrl(address.trimmed()), Http::kDefaultTimeoutMs, limits);
        if (response.ok())
            image = NetworkImageLoader::decode(response.body, decodeSize, kAllocationLimitMb);
        else
            Log::info(kTag, QStringLiteral("No se pudo cargar el fondo ") + address);
    }
    if (context)
        done(image);
}

BackgroundImages &backgroundImagesProvider(AppContainer &container)
{
    return container.provide<BackgroundImages>("backgroundImages",
                                               [&container] { return std::make_unique<BackgroundImages>(httpProvider(container)); });
}

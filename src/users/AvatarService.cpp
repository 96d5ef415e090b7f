/*
 * Finds out which nicks have a stored avatar, uploads a generated one for the own nick, and tells
 * views when pictures change. A lookup goes from the cache to a request already under way and only
 * then to a new proxy probe, whose result is cached and handed to every waiting callback.
 * AvatarVersions renews per-nick timestamps on a timer, while AvatarVersionCheck compares the
 * version numbers a web endpoint reports with those it remembers. Coroutines that touch members
 * after a network wait check first that their object still exists.
 */
#include "users/AvatarService.h"

#include "core/Clock.h"
#include "core/Http.h"
#include "core/Log.h"
#include "core/NextSignal.h"
#include "irc/IRCService.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {
const QString kTag = QStringLiteral("AVATAR");

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Removes every trailing slash, so a base ending in "//" also joins cleanly with the paths below,
// which start with one.
QString trimSlash(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString flagText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

void avatarLog(const QString &text)
{
    Log::info(kTag, QStringLiteral("[AVATAR] ") + text);
}

// Case is kept, so "Ana" and "ana" get different keys, while " Ana " and "Ana" share one. Bulk
// callers pass `log` as false to avoid log lines for each nick.
QString avatarHash(const QString &nick, bool log)
{
    if (nick.isEmpty()) {
        if (log)
            avatarLog(QStringLiteral("⚠️ Hash: nick vacío"));
        return QString();
    }
    const QString trimmed = nick.trimmed();
    const QString key = QString::fromLatin1(QCryptographicHash::hash(trimmed.toUtf8(), QCryptographicHash::Md5).toHex());
    if (log) {
        avatarLog(QStringLiteral("🔑 Hash: %1 -> %2 -> %3").arg(quoted(nick), quoted(trimmed), key));
        if (key.size() != 32)
            avatarLog(QStringLiteral("⚠️ Hash inválido (longitud %1): %2").arg(key.size()).arg(key));
    }
    return key;
}

AvatarService::AvatarService(Http &http, Clock &clock, AvatarAddresses addresses, QObject *parent)
    : QObject(parent), m_http(http), m_clock(clock), m_addresses(std::move(addresses))
{
    // Until setIdentifiedCheck() supplies a real check no nick counts as identified, so
    // ensureDefaultAvatar() uploads nothing.
    m_identified = [](const QString &) { return false; };
}

AvatarService::~AvatarService() = default;

QUrl AvatarService::defaultAvatarUrl(const QString &nick) const
{
    // The nick is percent-encoded so that its characters cannot end the parameter or start
    // another: "a&b" is sent as "a%26b". The time in "t" makes addresses built at different
    // milliseconds differ.
    const QString address = trimSlash(m_addresses.generatorBase) + QStringLiteral("/generate-default-avatar.php?username=")
                            + QString::fromLatin1(QUrl::toPercentEncoding(nick))
                            + QStringLiteral("&size=400&format=png&t=") + QString::number(m_clock.nowMs());
    avatarLog(QStringLiteral("🔗 URL generada por defecto para %1: %2").arg(quoted(nick), address));
    return QUrl(address, QUrl::StrictMode);
}

QUrl AvatarService::proxyImageUrl(const QString &key, bool animated) const
{
    QString address = trimSlash(m_addresses.webServicesBase) + QStringLiteral("/api/avatar_image_proxy.php?hash=") + key
                      + QStringLiteral("&v=") + QString::number(m_clock.nowMs());
    if (animated)
        address += QStringLiteral("&img=.gif");
    return QUrl(address);
}

// Existence takes both status 200 and an "x-avatar-exists" header of exactly "true"; a 200 alone
// is not enough. The returned address is the one probed, with its "v" time, so views served from
// the cache all get the same address until the entry expires. Network errors and other statuses
// give none, just as a missing picture does.
QCoro::Task<std::optional<QString>> AvatarService::probeProxy(QString key)
{
    const QUrl url = proxyImageUrl(key);
    ++m_probes;
    const HttpResponse r = co_await m_http.head(url, kProbeTimeoutMs);
    if (r.status == 0 && r.error != QNetworkReply::NoError) {
        avatarLog(QStringLiteral("⚠️ Error consultando proxy: ") + r.errorText);
        co_return std::nullopt;
    }
    if (r.status != 200)
        co_return std::nullopt;
    for (const auto &[name, value] : r.headers)
        if (name.compare("x-avatar-exists", Qt::CaseInsensitive) == 0 && value == "true")
            co_return url.toString();
    co_return std::nullopt;
}

QString AvatarService::cacheKey(const QString &nick, bool preferAnimated) const
{
    // Keyed by the picture, not the spelling: "Ana" and "ana" have different keys.
    return avatarHash(nick, false) + (preferAnimated ? QStringLiteral("#anim") : QStringLiteral("#static"));
}

void AvatarService::lookup(const QString &nick, bool preferAnimated, QObject *context,
                           std::function<void(const std::optional<QString> &)> done)
{
    const QString ck = cacheKey(nick, preferAnimated);
    if (m_urlCache.contains(ck)) {
        const auto at = m_urlCacheTimes.constFind(ck);
        // An entry stored at 1000 is served up to 60999 and dropped at 61000. A cached none counts
        // as a hit too, so nicks without a picture are not probed again on every request.
        if (at != m_urlCacheTimes.constEnd() && m_clock.nowMs() - *at < kCacheMs) {
            const std::optional<QString> value = m_urlCache.value(ck);
            avatarLog(QStringLiteral("💾 Cache hit para %1 (anim=%2) -> %3")
                          .arg(quoted(nick), flagText(preferAnimated), value.value_or(QStringLiteral("null"))));
            done(value);
            return;
        }
        avatarLog(QStringLiteral("⏰ Cache expirada para %1, recalculando...").arg(quoted(nick)));
        m_urlCache.remove(ck);
        m_urlCacheTimes.remove(ck);
    }
    QPointer<QObject> guard(context);
    // A null `context` means the callback is always called. Otherwise the guard turns null when
    // the context is destroyed, and the callback is dropped without affecting others waiting on
    // the same key.
    auto bound = [guard, context, done = std::move(done)](const std::optional<QString> &v) {
        if (!context || guard)
            done(v);
    };
    auto inflight = m_inFlight.find(ck);
    if (inflight != m_inFlight.end()) {
        avatarLog(QStringLiteral("🔄 Reutilizando petición en curso para %1").arg(quoted(nick)));
        inflight->append(std::move(bound));
        return;
    }
    const QString key = avatarHash(nick);
    if (key.isEmpty()) {
        // An empty nick has no key to probe, so none is cached and reported at once, within this
        // call.
        m_urlCache.insert(ck, std::nullopt);
        m_urlCacheTimes.insert(ck, m_clock.nowMs());
        bound(std::nullopt);
        return;
    }
    avatarLog(QStringLiteral("🔍 Buscando avatar personalizado para %1 (hash: %2, animado=%3)")
                  .arg(quoted(nick), key, flagText(preferAnimated)));
    // The callback is queued before the coroutine starts, because runLookup() runs at once up to
    // its first real wait and empties this list when it ends.
    m_inFlight[ck].append(std::move(bound));
    m_cacheNicks.insert(ck, nick.toLower());
    runLookup(ck, nick, key, preferAnimated);
}

// The strings are taken by value because the coroutine outlives the caller's references.
QCoro::Task<> AvatarService::runLookup(QString ck, QString nick, QString key, bool preferAnimated)
{
    Q_UNUSED(preferAnimated);
    QPointer<AvatarService> self(this);
    const std::optional<QString> result = co_await probeProxy(key);
    if (!self)
        co_return;
    m_urlCache.insert(ck, result);
    m_urlCacheTimes.insert(ck, m_clock.nowMs());
    // Set again because invalidateAll() may have cleared it during the wait; without it
    // invalidateNick() could not find this entry.
    m_cacheNicks.insert(ck, nick.toLower());
    // The list is taken out before any callback runs. A callback that looks up the same nick again
    // then hits the fresh cache entry and does not alter the list being walked.
    const auto waiting = m_inFlight.take(ck);
    for (const auto &cb : waiting)
        cb(result);
    Q_EMIT lookupFinished(ck, result);
}

// Wraps the callback form for co_await. The outer optional tells whether an answer has come, the
// inner one holds the answer, which may itself be none. On a cache hit the loop is skipped.
// Otherwise the signal may belong to another nick's lookup, so the loop waits until its own
// callback has filled `shared`; runLookup() calls the callbacks before it emits.
QCoro::Task<std::optional<QString>> AvatarService::lookup(QString nick, bool preferAnimated)
{
    auto shared = std::make_shared<std::optional<std::optional<QString>>>();
    lookup(nick, preferAnimated, nullptr, [shared](const std::optional<QString> &v) { *shared = v; });
    // Many lookups end in one turn: each wait resumes once (see nextSignal).
    while (!shared->has_value()) {
        auto next = nextSignal(this, &AvatarService::lookupFinished);
        const auto ended = co_await next;
        if (!ended)
            co_return std::nullopt;
    }
    co_return **shared;
}

void AvatarService::ensureDefaultAvatar(const QString &nick)
{
    const QString trimmed = nick.trimmed();
    if (trimmed.isEmpty() || m_defaultJobs.contains(trimmed))
        return;
    // Only the own identified nick may store a picture under its key.
    if (!m_identified || !m_identified(trimmed))
        return;
    // Noted before the upload starts and not taken out afterwards, so later calls for this nick
    // return early, whether the first job is still waiting, succeeded or failed.
    m_defaultJobs.insert(trimmed);
    uploadDefaultAvatar(trimmed);
}

QCoro::Task<> AvatarService::uploadDefaultAvatar(QString nick)
{
    const QString trimmed = nick.trimmed();
    if (trimmed.isEmpty())
        co_return;
    const QString key = avatarHash(trimmed);
    if (key.isEmpty())
        co_return;
    QPointer<AvatarService> self(this);
    // A picture already on the server is left as it is; only when the probe finds none is one
    // generated and uploaded.
    if (co_await probeProxy(key)) {
        avatarLog(QStringLiteral("✅ Avatar ya existe en servidor para %1").arg(quoted(trimmed)));
        co_return;
    }
    if (!self)
        co_return;
    const HttpResponse image = co_await m_http.get(defaultAvatarUrl(trimmed), kDownloadTimeoutMs);
    if (!self)
        co_return;
    if (image.status != 200) {
        if (image.status == 0)
            avatarLog(QStringLiteral("⚠️ Excepción guardando avatar default: ") + image.errorText);
        else
            avatarLog(QStringLiteral("⚠️ No se pudo descargar avatar generado: %1").arg(image.status));
        co_return;
    }
    if (image.body.isEmpty())
        co_return;
    const QList<HttpFormPart> parts = {
        {QByteArrayLiteral("hash"), key.toUtf8(), {}, {}},
        {QByteArrayLiteral("username"), trimmed.toUtf8(), {}, {}},
        {QByteArrayLiteral("avatar"), image.body, key + QStringLiteral(".png"), QByteArrayLiteral("image/png")},
    };
    const HttpResponse up = co_await m_http.postMultipart(
        QUrl(trimSlash(m_addresses.generatorBase) + QStringLiteral("/upload-default-avatar.php")), parts, kUploadTimeoutMs);
    if (!self)
        co_return;
    if (up.status == 200) {
        avatarLog(QStringLiteral("✅ Avatar default guardado en servidor para %1").arg(quoted(trimmed)));
        // A lookup made before the upload may have cached none. Dropping it lets the next lookup
        // find the new picture without waiting out the 60 s.
        invalidateNick(trimmed);
    } else if (up.status == 0) {
        avatarLog(QStringLiteral("⚠️ Excepción guardando avatar default: ") + up.errorText);
    } else {
        avatarLog(QStringLiteral("⚠️ Error subiendo avatar default: %1 %2").arg(up.status).arg(QString::fromUtf8(up.body)));
    }
}

void AvatarService::invalidateNick(const QString &nick)
{
    // Every spelling of the nick: its keys differ by case, so each is dropped.
    const QString lower = nick.toLower();
    // erase() returns the next iterator, so the hash can be thinned while walking it. The time and
    // nick entries go first, while the iterator still gives their key.
    for (auto it = m_urlCache.begin(); it != m_urlCache.end();) {
        if (m_cacheNicks.value(it.key()) == lower) {
            m_urlCacheTimes.remove(it.key());
            m_cacheNicks.remove(it.key());
            it = m_urlCache.erase(it);
        } else {
            ++it;
        }
    }
    avatarLog(QStringLiteral("🗑️ Caché invalidada para %1").arg(quoted(nick)));
}

void AvatarService::invalidateAll()
{
    m_urlCache.clear();
    m_urlCacheTimes.clear();
    m_cacheNicks.clear();
    avatarLog(QStringLiteral("🗑️ Toda la caché de avatares invalidada"));
}

bool AvatarService::isAcceptedAvatarAddress(const QString &value) const
{
    const QUrl url(value.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    for (const QString &base : {m_addresses.webServicesBase, m_addresses.generatorBase, m_addresses.mediaHost}) {
        // Host and port must both match, with a missing port read as 443, so "host" and "host:443"
        // are equal but "host:8443" is not. The path is not compared. A base that is empty or not
        // https matches nothing.
        const QUrl b(base);
        if (b.scheme() == QLatin1String("https") && b.host().compare(url.host(), Qt::CaseInsensitive) == 0
            && b.port(443) == url.port(443))
            return true;
    }
    return false;
}

// ---- AvatarVersions

AvatarVersions::AvatarVersions(Clock &clock, QObject *parent)
    : StateNotifier<QHash<QString, qint64>>({}, parent), m_clock(clock), m_cycle(clock.createTimer(this))
{
    m_cycle->setSingleShot(true);
    QObject::connect(m_cycle.get(), &ClockTimer::timeout, this, [this] { cycleStep(); });
    m_cycle->start(90000);
}

AvatarVersions::~AvatarVersions() = default;

void AvatarVersions::touch(const QString &nick)
{
    auto copy = state();
    copy.insert(nick.toLower(), m_clock.nowMs());
    setState(std::move(copy));
}

// Each step restarts the single-shot timer with the delay its case needs. With two nicks, the
// first is touched 90 s after the start and the second 20 s later. After another 20 s the position
// equals the count and goes back to 0, and the round begins again 300 s later.
void AvatarVersions::cycleStep()
{
    // A copy of the keys, so the state change made by touch() does not disturb this step. The
    // position is an index into that list, whose order may shift when a new nick is added between
    // steps.
    const QStringList nicks = state().keys();
    if (nicks.isEmpty()) {
        m_position = 0;
        m_cycle->start(90000);
    } else if (m_position < nicks.size()) {
        touch(nicks.at(m_position++));
        m_cycle->start(20000);
    } else {
        m_position = 0;
        m_cycle->start(300000);
    }
}

// ---- the session's version check

std::optional<QString> nickOfAvatarKey(const QHash<QString, IrcChannel> &channels, const QString &key)
{
    // A key cannot be turned back into a nick, so every user's nick is hashed until one matches.
    // That costs one hash per list entry, which is why checkAvatarVersions() builds an index
    // instead.
    for (const IrcChannel &channel : channels)
        for (const QString &user : channel.users)
            if (avatarHash(user, false) == key)
                return user;
    return std::nullopt;
}

AvatarVersionCheck::AvatarVersionCheck(Http &http, IRCService &service, QString checkBase, QObject *parent)
    : QObject(parent), m_http(http), m_service(service), m_checkBase(trimSlash(std::move(checkBase)))
{
}

void AvatarVersionCheck::install()
{
    // Both callbacks hold a bare `this`, so this object must live for as long as the session may
    // call them.
    m_service.setAvatarVersionCheck([this] { checkAvatarVersions(); }, [this] { clear(); });
}

QCoro::Task<> AvatarVersionCheck::checkAvatarVersions()
{
    if (m_running)
        co_return;
    // Keeps a second check from starting while one waits for its answer. It is cleared as soon as
    // the answer arrives, before the status is looked at, so a failed request does not block later
    // checks.
    m_running = true;
    QPointer<AvatarVersionCheck> self(this);
    const HttpResponse r = co_await m_http.get(QUrl(m_checkBase + QStringLiteral("/api/avatar-check.php")), kTimeoutMs);
    if (!self)
        co_return;
    m_running = false;
    if (r.status != 200)
        co_return;
    // A body that is not valid JSON yields an empty object, so "avatars" is undefined and the
    // check ends with the remembered versions unchanged.
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    const QJsonValue avatars = doc.object().value(QStringLiteral("avatars"));
    if (!avatars.isObject())
        co_return;
    // One index per check: key -> first user nick, built on the first change.
    std::optional<QHash<QString, QString>> index;
    const QJsonObject o = avatars.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        // A malformed entry ends the whole check. Versions stored from earlier entries stay, and
        // the remaining ones keep their old values.
        if (!it.value().isObject())
            co_return;
        const QJsonValue png = it.value().toObject().value(QStringLiteral("png"));
        if (!png.isUndefined() && !png.isNull() && !png.isDouble())
            co_return;
        // A missing or null "png" counts as version 0, so a picture that appears or disappears
        // shows as a change to or from 0.
        const qint64 version = png.isDouble() ? qint64(png.toDouble()) : 0;
        const auto known = m_versions.constFind(it.key());
        // A key seen for the first time is only remembered. If 3 is stored and 4 arrives, the nick
        // is notified; the same 3 again does nothing. After clear() every key is new, so the next
        // check notifies nobody.
        if (known != m_versions.constEnd() && *known != version) {
            if (!index) {
                index.emplace();
                for (const IrcChannel &channel : m_service.channels())
                    for (const QString &user : channel.users) {
                        const QString k = avatarHash(user, false);
                        if (!index->contains(k))
                            index->insert(k, user);
                    }
            }
            // A changed key that belongs to no user in the channel lists notifies nobody, but its
            // version is still stored below.
            if (const auto nick = index->constFind(it.key()); nick != index->constEnd())
                m_service.notifyAvatarChanged(*nick);
        }
        m_versions.insert(it.key(), version);
    }
}

/*
 * Turns an address found in text into a title, description, image and site name, and remembers the
 * answers. getPreview() normalises the address into the cache key, filters it by shape, then asks
 * a video site's JSON endpoint or reads the page's HTML. Both routes go through fetch(), which
 * resolves and checks the host before each hop, follows redirects by hand and stops reading at a
 * byte limit. An empty optional means the attempt failed and may be repeated; an empty preview is
 * an answer in itself and can be stored.
 */
#include "media/LinkPreview.h"

#include "core/Log.h"

#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QUrlQuery>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

namespace {

const QString kTag = QStringLiteral("Preview");
const QByteArray kUserAgent = QByteArrayLiteral("Mozilla/5.0 (compatible; Tertulia)");

// Emits the answer of one QHostInfo lookup.
class Lookup : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // The class is declared in a .cpp, so its meta-object code arrives through the LinkPreview.moc
    // include at the end; without that include the signal would not link.
    void done(const QHostInfo &info);
};

class SystemHostResolver : public HostResolver
{
public:
    // Bridges the callback of QHostInfo to a signal, because a signal is what qCoro can await. The
    // host is taken by value so that the coroutine frame owns it while suspended. A failed lookup
    // gives an empty list, which checkedAddress() treats as a refusal.
    QCoro::Task<QList<QHostAddress>> resolve(QString host) override
    {
        // This object is both the context of the callback and the emitter. It lives in the
        // coroutine frame, so it stays alive until the answer has been received.
        auto lookup = std::make_unique<Lookup>();
        Lookup *raw = lookup.get();
        QHostInfo::lookupHost(host, raw, [raw](const QHostInfo &info) { emit raw->done(info); });
        const QHostInfo info = co_await qCoro(raw, &Lookup::done);
        co_return info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{};
    }
};

// Builds a pattern whose group 1 is the content text. The named attribute must come first in the
// tag with content right after it; either quote style and any letter case match. The value is
// escaped so its characters are taken literally.
QRegularExpression metaPattern(const QString &attribute, const QString &value)
{
    return QRegularExpression(QStringLiteral("<meta\\s+%1=[\"']%2[\"']\\s+content=[\"']([^\"'\\r\\n]*?)[\"']")
                                  .arg(attribute, QRegularExpression::escape(value)),
                              QRegularExpression::CaseInsensitiveOption);
}

// A tag with empty content still counts as found and gives an empty string, not nullopt, so the
// caller's fallbacks are not tried in that case.
std::optional<QString> metaContent(const QString &page, const QRegularExpression &pattern)
{
    const QRegularExpressionMatch m = pattern.match(page);
    if (!m.hasMatch())
        return std::nullopt;
    return decodeHtmlEntities(m.captured(1));
}

bool isIpv4Literal(const QString &host)
{
    static const QRegularExpression re(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    return re.match(host).hasMatch();
}

// Absent and null both mean "no value" and leave the flag alone. Any other non-string sets
// wrongType, which is never cleared here, so a caller can read several keys and test one flag at
// the end.
std::optional<QString> jsonText(const QJsonObject &object, const char *key, bool *wrongType)
{
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString()) {
        *wrongType = true;
        return std::nullopt;
    }
    return v.toString();
}

} // namespace

QString trimLinkTrailingPunctuation(const QString &address)
{
    QString out = address.trimmed();
    if (!out.startsWith(QStringLiteral("http://")) && !out.startsWith(QStringLiteral("https://")))
        out.prepend(QStringLiteral("https://"));
    static const QString trailing = QStringLiteral(".,;:!?)]}>\"'");
    while (!out.isEmpty() && trailing.contains(out.back()))
        out.chop(1);
    return out;
}

// A test of form only, with no network access: passing it does not permit a request, since
// checkedAddress() still judges where the host leads.
bool isPreviewableUrl(const QString &normalised)
{
    const QUrl url(normalised, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    QString host = url.host().toLower();
    if (host.startsWith(QStringLiteral("www.")))
        host.remove(0, 4);
    if (host.isEmpty())
        return false;
    if (isIpv4Literal(host))
        return true;
    const QStringList labels = host.split(u'.');
    if (labels.size() < 2)
        return false;
    // An empty label catches doubled, leading and trailing dots, as in "a..com".
    for (const QString &label : labels) {
        if (label.isEmpty() || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label) {
            if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'))
                return false;
        }
    }
    // The last label must be two or more letters, so "example.c0m" and "example.c" are refused.
    const QString &last = labels.last();
    if (last.size() < 2)
        return false;
    for (const QChar c : last) {
        if (c < u'a' || c > u'z')
            return false;
    }
    return true;
}

bool isVideoSiteUrl(const QString &normalised, const QStringList &videoSiteHosts)
{
    const QString host = QUrl(normalised).host().toLower();
    return !host.isEmpty() && videoSiteHosts.contains(host, Qt::CaseInsensitive);
}

// Decodes in a single pass and never rescans its own output: "&amp;lt;" becomes "&lt;", not "<".
// Entities it does not know stay exactly as written.
QString decodeHtmlEntities(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"));
    // Keys are case-sensitive on purpose of the lookup: "Eacute" and "eacute" are different
    // letters. The table is built once, on first use.
    static const QHash<QString, QString> named = [] {
        QHash<QString, QString> t = {
            {QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("lt"), QStringLiteral("<")},
            {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
            {QStringLiteral("apos"), QStringLiteral("'")},
        };
        const std::pair<const char *, char16_t> more[] = {
            {"nbsp", 0xA0},   {"iexcl", 0xA1},  {"copy", 0xA9},   {"laquo", 0xAB},  {"reg", 0xAE},
            {"deg", 0xB0},    {"middot", 0xB7}, {"raquo", 0xBB},  {"iquest", 0xBF}, {"Aacute", 0xC1},
            {"Eacute", 0xC9}, {"Iacute", 0xCD}, {"Ntilde", 0xD1}, {"Oacute", 0xD3}, {"Uacute", 0xDA},
            {"Uuml", 0xDC},   {"aacute", 0xE1}, {"ccedil", 0xE7}, {"eacute", 0xE9}, {"iacute", 0xED},
            {"ntilde", 0xF1}, {"oacute", 0xF3}, {"uacute", 0xFA}, {"uuml", 0xFC},   {"ndash", 0x2013},
            {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D},
            {"hellip", 0x2026}, {"euro", 0x20AC},
        };
        for (const auto &[name, c] : more)
            t.insert(QLatin1String(name), QString(QChar(c)));
        return t;
    }();
    QString out;
    qsizetype cursor = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(cursor, m.capturedStart() - cursor);
        const QString body = m.captured(1);
        // Starts as the entity's own text, so an unknown name or a rejected number is copied
        // through unchanged.
        QString replacement = m.captured();
        if (body.startsWith(u'#')) {
            bool ok = false;
            // The pattern guarantees a character after "#", so at(1) is in range. For "&#xE9;" the
            // body is "#xE9" and mid(2) is read as hex, giving 233; "&#233;" reaches the same
            // number through mid(1) in decimal.
            const uint code = body.at(1).toLower() == u'x' ? body.mid(2).toUInt(&ok, 16) : body.mid(1).toUInt(&ok, 10);
            // Zero, surrogate halves and values above 0x10FFFF are not characters and are left
            // undecoded. fromUcs4 is needed because codes above 0xFFFF take two QChars.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t c = code;
                replacement = QString::fromUcs4(&c, 1);
            }
        } else if (const auto found = named.constFind(body); found != named.constEnd()) {
            replacement = *found;
        }
        out += replacement;
        cursor = m.capturedEnd();
    }
    out += QStringView(text).mid(cursor);
    return out;
}

// Each field falls back independently and stays unset when nothing matches: the title tries
// og:title, then the title element; the description tries og:description, then the plain
// description tag.
LinkPreview parseHtmlPreview(const QString &page, const QUrl &pageAddress)
{
    static const QRegularExpression ogTitle = metaPattern(QStringLiteral("property"), QStringLiteral("og:title"));
    static const QRegularExpression ogDescription =
        metaPattern(QStringLiteral("property"), QStringLiteral("og:description"));
    static const QRegularExpression nameDescription = metaPattern(QStringLiteral("name"), QStringLiteral("description"));
    static const QRegularExpression ogImage = metaPattern(QStringLiteral("property"), QStringLiteral("og:image"));
    static const QRegularExpression ogSiteName = metaPattern(QStringLiteral("property"), QStringLiteral("og:site_name"));
    static const QRegularExpression title(QStringLiteral("<title[^>]*>([^<]*)</title>"),
                                          QRegularExpression::CaseInsensitiveOption);

    LinkPreview out;
    out.title = metaContent(page, ogTitle);
    if (!out.title) {
        const QRegularExpressionMatch m = title.match(page);
        if (m.hasMatch())
            out.title = decodeHtmlEntities(m.captured(1).trimmed());
    }
    out.description = metaContent(page, ogDescription);
    if (!out.description)
        out.description = metaContent(page, nameDescription);
    out.imageUrl = metaContent(page, ogImage);
    if (out.imageUrl && !out.imageUrl->startsWith(QStringLiteral("http")))
        out.imageUrl = pageAddress.resolved(QUrl(*out.imageUrl)).toString();
    out.siteName = metaContent(page, ogSiteName);
    return out;
}

// True for addresses a preview must not contact: loopback, private, link-local, multicast,
// unspecified and the like. A null address also counts as non-public.
bool isNonPublicAddress(const QHostAddress &raw)
{
    QHostAddress address = raw;
    bool mapped = false;
    const quint32 v4 = raw.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    if (address.isNull() || address.isLoopback() || address.isMulticast() || address.isLinkLocal()
        || address.isUniqueLocalUnicast() || address.isBroadcast() || address.isSiteLocal())
        return true;
    if (address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        static const QList<QPair<QHostAddress, int>> ranges = {
            {QHostAddress(QStringLiteral("10.0.0.0")), 8},     {QHostAddress(QStringLiteral("172.16.0.0")), 12},
            {QHostAddress(QStringLiteral("192.168.0.0")), 16}, {QHostAddress(QStringLiteral("169.254.0.0")), 16},
            {QHostAddress(QStringLiteral("100.64.0.0")), 10},  {QHostAddress(QStringLiteral("0.0.0.0")), 8},
        };
        for (const auto &[net, bits] : ranges) {
            if (address.isInSubnet(net, bits))
                return true;
        }
    }
    return false;
}

std::unique_ptr<HostResolver> makeSystemHostResolver()
{
    return std::make_unique<SystemHostResolver>();
}

LinkPreviewService::LinkPreviewService(Options options, std::unique_ptr<HostResolver> resolver, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_resolver(std::move(resolver))
{
    // Qt must not follow redirects itself, because the next host would then be contacted without
    // passing checkedAddress().
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_ssl = QSslConfiguration::defaultConfiguration();
    if (!m_options.caFile.isEmpty()) {
        // Certificates from the file are added to the default authorities, not put in their place.
        QList<QSslCertificate> cas = m_ssl.caCertificates();
        cas << QSslCertificate::fromPath(m_options.caFile);
        m_ssl.setCaCertificates(cas);
    }
}

LinkPreviewService::~LinkPreviewService() = default;

std::optional<LinkPreview> LinkPreviewService::cached(const QString &normalised) const
{
    const auto it = m_cache.constFind(normalised);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return *it;
}

// Keeps m_cache and m_order in step: each stored key stands once in m_order, oldest write first.
// Reading through cached() does not move a key, so eviction follows the time of writing, not of
// use.
void LinkPreviewService::store(const QString &key, const LinkPreview &preview)
{
    if (m_cache.contains(key)) {
        m_order.removeOne(key); // a later answer overwrites, and is the newest
    } else {
        // Room is made before inserting, and only for a new key, so the cache never grows past
        // kCacheEntries.
        while (m_order.size() >= kCacheEntries)
            m_cache.remove(m_order.takeFirst());
    }
    m_cache.insert(key, preview);
    m_order.append(key);
}

QCoro::Task<bool> LinkPreviewService::isAllowedTarget(QUrl url)
{
    co_return (co_await checkedAddress(url)).has_value();
}

// Yields the address to connect to, or nullopt to refuse. Only http and https pass, and a host
// that resolves to nothing is refused, as is a name when there is no resolver.
QCoro::Task<std::optional<QHostAddress>> LinkPreviewService::checkedAddress(QUrl url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        co_return std::nullopt;
    const QString host = url.host();
    QList<QHostAddress> addresses;
    QHostAddress literal;
    if (literal.setAddress(host))
        addresses << literal;
    else if (m_resolver)
        addresses = co_await m_resolver->resolve(host);
    if (addresses.isEmpty())
        co_return std::nullopt;
    for (const QHostAddress &address : addresses) {
        if (m_options.allowLoopback && address == QHostAddress(QHostAddress::LocalHost))
            continue;
        if (isNonPublicAddress(address)) {
            Log::warn(kTag, QStringLiteral("Vista previa rechazada: %1 apunta a una dirección no pública").arg(host));
            co_return std::nullopt;
        }
    }
    co_return addresses.first();
}

// Returns a page for any HTTP answer, error statuses included, and leaves the caller to test ok().
// It returns nullopt when a target is refused, no answer comes or the redirects run out.
QCoro::Task<std::optional<LinkPreviewService::Page>>
LinkPreviewService::fetch(QUrl url, QList<QPair<QByteArray, QByteArray>> headers, qint64 maxBytes)
{
    QPointer<LinkPreviewService> self(this);
    // Hop 0 is the original request, so up to kMaxRedirects redirects are followed. Each pass
    // checks the new target again, which keeps a public page from redirecting to an internal
    // address.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        const std::optional<QHostAddress> address = co_await checkedAddress(url);
        if (!address || !self)
            co_return std::nullopt;
        // Plain http goes to the address just checked, so a second lookup
        // cannot point elsewhere; https keeps the name for SNI and the
        // certificate check, which a rebound name would fail.
        QUrl target = url;
        const bool pinned = url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
        if (pinned)
            target.setHost(address->toString());
        QNetworkRequest request(target);
        // The connection target is now a bare address, so the server needs the original name to
        // pick its site. A port is included only when the URL gives one, as in "example.com:8080".
        if (pinned)
            request.setRawHeader("Host", (url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port())
                                                          : url.host()).toUtf8());
        request.setTransferTimeout(m_options.timeoutMs);
        request.setSslConfiguration(m_ssl);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        std::unique_ptr<QNetworkReply> reply(m_manager.get(request));
        auto body = std::make_shared<QByteArray>();
        QNetworkReply *raw = reply.get();
        // Reads only what still fits: with a limit of 100 and 80 bytes held, at most 20 more are
        // taken before the abort. The shared pointer keeps the buffer valid for the handler.
        QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, body, maxBytes] {
            body->append(raw->read(maxBytes - body->size()));
            if (body->size() >= maxBytes)
                raw->abort(); // the rest of the page is never read
        });
        // The wait has no limit of its own; the transfer timeout set on the request is what ends a
        // stalled transfer.
        if (!reply->isFinished())
            co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
        if (!self)
            co_return std::nullopt;
        // Picks up bytes still buffered when the reply finished. A reply aborted at the limit is
        // already full and closed, so it is not read again.
        if (body->size() < maxBytes && reply->isOpen())
            body->append(reply->read(maxBytes - body->size()));
        // Stays 0 when no HTTP response arrived. That separates a connection failure from a 404,
        // which also sets error() but goes on as a page, and from the deliberate abort at the
        // limit.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool capped = body->size() >= maxBytes && status != 0;
        if (reply->error() != QNetworkReply::NoError && !capped && status == 0) {
            Log::warn(kTag, QStringLiteral("Vista previa sin respuesta de %1: %2").arg(url.host(), reply->errorString()));
            co_return std::nullopt;
        }
        if (status >= 300 && status < 400 && reply->hasRawHeader("Location")) {
            // Resolved against the named URL, not the pinned address, so a relative Location keeps
            // the host name: "/b" on example.com stays on example.com. A 3xx without Location is
            // returned as an ordinary page.
            url = url.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
            continue;
        }
        Page page;
        page.status = status;
        page.body = *body;
        page.finalUrl = url;
        co_return page;
    }
    Log::warn(kTag, QStringLiteral("Vista previa con demasiadas redirecciones: %1").arg(url.host()));
    co_return std::nullopt;
}

// The two kinds of empty result matter to getPreview(): a non-ok status gives an empty preview,
// which is cached, while no answer, malformed JSON or a field of the wrong type gives nullopt,
// which is not.
QCoro::Task<std::optional<LinkPreview>> LinkPreviewService::fetchVideoSitePreview(QString normalised)
{
    QUrl endpoint(m_options.videoSiteOembed);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("url"), normalised);
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    // Replaces any query already present in the configured endpoint.
    endpoint.setQuery(query);
    QList<QPair<QByteArray, QByteArray>> headers;
    headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    headers.append({QByteArrayLiteral("User-Agent"), kUserAgent});
    const std::optional<Page> page = co_await fetch(endpoint, headers);
    if (!page)
        co_return std::nullopt;
    if (!page->ok())
        co_return LinkPreview{};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(page->body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        co_return std::nullopt;
    const QJsonObject object = doc.object();
    bool wrongType = false;
    LinkPreview out;
    out.title = jsonText(object, "title", &wrongType);
    out.description = jsonText(object, "author_name", &wrongType);
    out.imageUrl = jsonText(object, "thumbnail_url", &wrongType);
    out.siteName = jsonText(object, "provider_name", &wrongType);
    if (wrongType)
        co_return std::nullopt;
    if (!out.siteName)
        out.siteName = QStringLiteral("YouTube");
    co_return out;
}

// Unset fields are the only sign of failure a caller sees. Two calls for the same uncached key can
// overlap; each then fetches for itself.
QCoro::Task<LinkPreview> LinkPreviewService::getPreview(QString address)
{
    const QString key = trimLinkTrailingPunctuation(address);
    if (const auto hit = cached(key))
        co_return *hit;
    if (!isPreviewableUrl(key)) {
        // The refusal depends only on the text of the key, so it is stored and the address is not
        // examined again while the entry lasts.
        store(key, {});
        co_return LinkPreview{};
    }
    // The service may be destroyed while a fetch is suspended, so self is tested before store()
    // touches the members.
    QPointer<LinkPreviewService> self(this);
    if (isVideoSiteUrl(key, m_options.videoSiteHosts)) {
        const std::optional<LinkPreview> preview = co_await fetchVideoSitePreview(key);
        if (!self || !preview)
            co_return LinkPreview{};
        store(key, *preview);
        co_return *preview;
    }
    QList<QPair<QByteArray, QByteArray>> headers;
    headers.append({QByteArrayLiteral("User-Agent"), kUserAgent});
    const std::optional<Page> page = co_await fetch(QUrl(key), headers);
    // Nothing is stored on failure, so a page that was down or answered with an error is requested
    // again next time.
    if (!self || !page || !page->ok())
        co_return LinkPreview{};
    const LinkPreview preview = parseHtmlPreview(QString::fromUtf8(page->body), QUrl(key));
    store(key, preview);
    co_return preview;
}

#include "LinkPreview.moc"

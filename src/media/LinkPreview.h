#pragma once

// Link previews: the page's picture, site name, title and description, read
// from its Open Graph and meta tags (or the video site's oEmbed answer),
// fetched once per address and kept in a small process-wide cache.

#include <QByteArray>
#include <QHostAddress>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

struct LinkPreview {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> imageUrl;
    std::optional<QString> siteName;

    bool isEmpty() const { return !title && !description && !imageUrl && !siteName; }
    // A site name alone shows no card.
    bool isShowable() const { return title || description || imageUrl; }
    bool operator==(const LinkPreview &) const = default;
};

QString trimLinkTrailingPunctuation(const QString &address);
bool isPreviewableUrl(const QString &normalised);
bool isVideoSiteUrl(const QString &normalised, const QStringList &videoSiteHosts);
LinkPreview parseHtmlPreview(const QString &page, const QUrl &pageAddress);
// &amp; &lt; &gt; &quot; &apos; &nbsp; and numeric references.
QString decodeHtmlEntities(const QString &text);

// Loopback, private, link-local, unique-local, multicast and unspecified
// addresses (IPv4-mapped IPv6 included).
bool isNonPublicAddress(const QHostAddress &address);

// Name resolution for previews; tests put their own in.
class HostResolver
{
public:
    virtual ~HostResolver() = default;
    virtual QCoro::Task<QList<QHostAddress>> resolve(QString host) = 0;
};
std::unique_ptr<HostResolver> makeSystemHostResolver();

class LinkPreviewService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCacheEntries = 300;
    static constexpr int kTimeoutMs = 5000;
    static constexpr qint64 kMaxPageBytes = 512 * 1024;
    static constexpr int kMaxRedirects = 3;

    struct Options {
        QStringList videoSiteHosts;
        QString videoSiteOembed;
        QString caFile;              // extra trusted CAs (PEM); empty: system CAs
        bool allowLoopback = false;  // tests only: 127.0.0.1 passes the check
        int timeoutMs = kTimeoutMs;
    };

    explicit LinkPreviewService(Options options, std::unique_ptr<HostResolver> resolver = makeSystemHostResolver(),
                                QObject *parent = nullptr);
    ~LinkPreviewService() override;

    QCoro::Task<LinkPreview> getPreview(QString address);
    QCoro::Task<std::optional<LinkPreview>> fetchVideoSitePreview(QString normalised);

    std::optional<LinkPreview> cached(const QString &normalised) const;
    int cacheSize() const { return int(m_order.size()); }

    struct Page {
        int status = 0;
        QByteArray body;   // at most kMaxPageBytes
        QUrl finalUrl;
        bool ok() const { return status == 200; }
    };
    // GET through the address checks, following at most 3 redirects ourselves.
    QCoro::Task<std::optional<Page>> fetch(QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                                           qint64 maxBytes = kMaxPageBytes);
    // The target passes: http(s), and every address it names or resolves to is public.
    QCoro::Task<bool> isAllowedTarget(QUrl url);
    // The first checked address of a target that passes.
    QCoro::Task<std::optional<QHostAddress>> checkedAddress(QUrl url);

private:
    void store(const QString &key, const LinkPreview &preview);

    Options m_options;
    std::unique_ptr<HostResolver> m_resolver;
    QNetworkAccessManager m_manager;
    QSslConfiguration m_ssl;
    QHash<QString, LinkPreview> m_cache;
    QStringList m_order; // insertion order, oldest first
};

/*
 * Asks a release service for the latest version, and holds it for the user interface if it is
 * newer than the running one. UpdateNotifier owns the state and calls ReleaseChecker, which limits
 * how often it asks, validates the JSON answer, compares versions and picks a link. A download
 * here means handing that link to an opener; the file is not fetched by this code.
 */
#include "assistant/UpdateCheck.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Http.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace {

const QString kTag = QStringLiteral("UpdateCheck");
// One day in milliseconds: 24 × 60 × 60 × 1000.
constexpr qint64 kThrottleMs = 86'400'000;

// Splits at the dots and fills up to three numbers, so "1.2" gives 1, 2, 0. One piece that is not
// a number, as in "1.2.3-beta" or an empty text, voids the whole version.
std::optional<QList<int>> versionParts(const QString &text)
{
    QList<int> parts;
    for (const QString &piece : text.split(u'.')) {
        bool ok = false;
        const int n = piece.toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
        parts.append(n);
    }
    while (parts.size() < 3)
        parts.append(0);
    return parts;
}

} // namespace

// Compares number by number from the left: 1.9.0 against 1.10.0 is settled at 9 < 10, where a text
// comparison would go wrong. Equal or unreadable versions count as not newer, so no update is
// offered.
bool isNewerVersion(const QString &current, const QString &latest)
{
    const auto a = versionParts(current);
    const auto b = versionParts(latest);
    if (!a || !b)
        return false;
    for (int i = 0; i < 3; ++i) {
        if ((*a)[i] < (*b)[i])
            return true;
        if ((*a)[i] > (*b)[i])
            return false;
    }
    return false;
}

// Each test runs over all assets before the next one starts, so a .tar.gz anywhere in the list
// beats a name that only contains "linux". The first match settles it: if its link is not https on
// the release page's host, there is no installer, and later assets are not tried.
std::optional<QString> chooseInstaller(const QJsonArray &assets, const QUrl &page)
{
    // This system's packages only; an installer for another one is no offer.
    const std::function<bool(const QString &)> tests[] = {
        [](const QString &n) { return n.endsWith(u".tar.gz"); },
        [](const QString &n) { return n.contains(u"linux"); },
    };
    for (const auto &test : tests) {
        for (const QJsonValue &v : assets) {
            const QJsonObject asset = v.toObject();
            if (!asset.value(u"name").isString())
                continue;
            if (!test(asset.value(u"name").toString().toLower()))
                continue;
            const QUrl url(asset.value(u"browser_download_url").toString());
            if (url.scheme() == u"https" && url.host().compare(page.host(), Qt::CaseInsensitive) == 0)
                return url.toString();
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString releaseAgeText(const QDateTime &publishedAt, const QDateTime &now)
{
    // Counts full 24-hour spans, not calendar days: 23 hours give 0, "Hoy", and so does a date in
    // the future. 20 days give 20 / 7 = 2 weeks; from 30 days on the date itself is shown.
    const qint64 days = publishedAt.secsTo(now) / 86'400;
    if (days <= 0)
        return QStringLiteral("Hoy");
    if (days == 1)
        return QStringLiteral("Ayer");
    if (days < 7)
        return QStringLiteral("Hace ") + QString::number(days) + QStringLiteral(" días");
    if (days < 30)
        return QStringLiteral("Hace ") + QString::number(days / 7) + QStringLiteral(" semanas");
    return publishedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QString currentAppVersion() { return QCoreApplication::applicationVersion(); }

ReleaseChecker::ReleaseChecker(Http &http, Clock &clock, QString releaseUrl, std::function<QString()> currentVersion)
    : m_http(http), m_clock(clock), m_url(std::move(releaseUrl)), m_currentVersion(std::move(currentVersion))
{
}

// An empty result covers a check skipped as too early, a failed request, a bad answer and no newer
// version; the caller cannot tell them apart.
QCoro::Task<std::optional<ReleaseInfo>> ReleaseChecker::fetchLatestRelease(bool force)
{
    const qint64 now = m_clock.nowMs();
    // A forced check skips the one-day limit but still sets the time below, so it delays the next
    // unforced one.
    if (!force && m_lastCheckAt && now - *m_lastCheckAt < kThrottleMs)
        co_return std::nullopt;
    // Before the request: a failed one counts too.
    m_lastCheckAt = now;
    const QString current = m_currentVersion ? m_currentVersion() : QString();
    QList<QNetworkReply::RawHeaderPair> headers;
    headers.append({QByteArray("Accept"), QByteArray("application/vnd.github.v3+json")});
    headers.append({QByteArray("User-Agent"), QByteArray("Tertulia-Updater")});
    const HttpResponse answer = co_await m_http.get(QUrl(m_url), headers, 10'000);
    if (answer.status != 200 || answer.error != QNetworkReply::NoError)
        co_return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
    const QJsonObject o = doc.object();
    const QJsonValue tag = o.value(u"tag_name"), page = o.value(u"html_url"), body = o.value(u"body"),
                     published = o.value(u"published_at");
    // Notes may be null but must be present, while the asset list may be missing altogether; any
    // other type rejects the answer.
    if (!doc.isObject() || !tag.isString() || !page.isString() || !published.isString()
        || !(body.isString() || body.isNull()) || !(o.value(u"assets").isArray() || o.value(u"assets").isUndefined())) {
        Log::warn(kTag, QStringLiteral("Respuesta de versiones no válida"));
        co_return std::nullopt;
    }
    const QDateTime at = QDateTime::fromString(published.toString(), Qt::ISODate);
    if (!at.isValid())
        co_return std::nullopt;
    ReleaseInfo info;
    info.currentVersion = current;
    // Takes out each 'v', so a tag such as "v1.4.0" becomes "1.4.0", which versionParts can read.
    info.latestVersion = tag.toString().remove(u'v');
    info.pageUrl = page.toString();
    info.notes = body.isNull() ? QStringLiteral("Sin notas de la versión") : body.toString();
    info.publishedAt = at;
    const QUrl pageUrl(info.pageUrl);
    const std::optional<QString> installer = chooseInstaller(o.value(u"assets").toArray(), pageUrl);
    info.directDownload = installer.has_value();
    // Without a fitting installer the release page takes its place, and directDownload stays
    // false.
    info.downloadUrl = installer.value_or(info.pageUrl);
    if (!isNewerVersion(current, info.latestVersion))
        co_return std::nullopt;
    co_return info;
}

bool openReleaseLink(const ReleaseInfo &release, const OpenUrl &open)
{
    const QUrl url(release.directDownload ? release.downloadUrl : release.pageUrl);
    // Only a page or file over https is offered; the client never fetches it.
    if (url.scheme() != u"https" || url.host().isEmpty())
        return false;
    return open ? open(url) : QDesktopServices::openUrl(url);
}

UpdateNotifier::UpdateNotifier(Http &http, Clock &clock, QString releaseUrl, std::function<QString()> currentVersion,
                               OpenUrl open, QObject *parent)
    : StateNotifier<UpdateCheckState>({}, parent), m_checker(http, clock, std::move(releaseUrl), std::move(currentVersion)),
      m_open(std::move(open))
{
}

// isChecking lets one check run at a time; a second call returns at once.
QCoro::Task<> UpdateNotifier::checkForUpdates(bool force)
{
    if (state().isChecking)
        co_return;
    UpdateCheckState s = state();
    s.isChecking = true;
    setState(s);
    QPointer<UpdateNotifier> self(this);
    const std::optional<ReleaseInfo> found = co_await m_checker.fetchLatestRelease(force);
    // The notifier may be destroyed during the request, so this test must come before any use of
    // its members.
    if (!self)
        co_return;
    // Read afresh, because the state may have changed during the wait and the older copy would
    // undo that.
    s = state();
    s.isChecking = false;
    // A later check that finds nothing newer keeps the held release.
    if (found)
        s.release = found;
    setState(s);
}

QCoro::Task<> UpdateNotifier::downloadUpdate()
{
    if (!state().release || state().isDownloading)
        co_return;
    UpdateCheckState s = state();
    s.isDownloading = true;
    setState(s);
    // The release was tested above. isDownloading covers just this call, and a refused or failed
    // link leaves an error text in the state.
    const bool opened = openReleaseLink(*state().release, m_open);
    s = state();
    s.isDownloading = false;
    if (!opened)
        s.error = QStringLiteral("No se pudo iniciar la descarga");
    setState(s);
}

UpdateNotifier &updateCheckProvider(AppContainer &container)
{
    return container.provide<UpdateNotifier>("updateCheck", [&container] {
        Clock &clock = clockProvider(container);
        auto notifier = std::make_unique<UpdateNotifier>(httpProvider(container), clock,
                                                         configProvider(container).updateCheckUrl, currentAppVersion);
        // The timer needs a plain pointer, since ownership leaves with the returned unique_ptr.
        // The first check is unforced.
        UpdateNotifier *raw = notifier.get();
        clock.singleShot(5'000, raw, [raw] { raw->checkForUpdates(false); });
        return notifier;
    });
}

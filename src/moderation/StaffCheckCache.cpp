/*
 * Answers whether the identified name is staff, from one stored reply of an HTTPS service.
 * Synchronous callers use cachedStatus(), which returns a fresh answer or starts check() and says
 * no for now; check() fetches, stores and announces the result. A change of identity empties the
 * entry and asks again. The generation number and the in-flight flag keep late answers and old
 * deadlines from touching a newer request.
 */
#include "moderation/StaffCheckCache.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/StateNotifier.h"
#include "irc/IRCService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>

namespace moderation {

StaffCheckCache::StaffCheckCache(Clock &clock, QString base, Fetch fetch, Identity identity, QObject *parent)
    : QObject(parent), m_clock(clock), m_base(std::move(base)), m_fetch(std::move(fetch)),
      m_identity(std::move(identity))
{
}

// An answer taken at 100000 ms is fresh up to 699999 ms and stale at 700000.
bool StaffCheckCache::isFresh(const QString &asked) const
{
    // Read while screens build: no copies on this path.
    return checkedAt && nick && QStringView(*nick).compare(QStringView(asked).trimmed(), Qt::CaseInsensitive) == 0
        && m_clock.monotonicMs() - *checkedAt < freshMs;
}

bool StaffCheckCache::isIdentifiedAs(const QString &trimmed) const
{
    const std::optional<QString> who = m_identity ? m_identity() : std::nullopt;
    if (!who)
        return false;
    const QStringView name = QStringView(*who).trimmed();
    return !name.isEmpty() && name.compare(trimmed, Qt::CaseInsensitive) == 0;
}

bool StaffCheckCache::cachedStatus(const QString &asked)
{
    const QString trimmed = asked.trimmed();
    if (trimmed.isEmpty() || !isIdentifiedAs(trimmed))
        return false;
    if (isFresh(trimmed))
        return isStaff;
    // The task is not awaited; callers learn the result through the change notice or by asking
    // again.
    check(trimmed);
    // While a forced re-check of a fresh entry runs the cached answer stands.
    return false;
}

QUrl StaffCheckCache::endpoint(const QString &trimmed) const
{
    QUrl url(m_base + QStringLiteral("/staff_check.php"));
    // A URI component: spaces as %20, never "+".
    url.setQuery(QStringLiteral("nick=") + QString::fromLatin1(QUrl::toPercentEncoding(trimmed)), QUrl::StrictMode);
    return url;
}

QCoro::Task<bool> StaffCheckCache::check(QString asked, bool forced)
{
    const QString trimmed = asked.trimmed();
    if (trimmed.isEmpty() || !isIdentifiedAs(trimmed))
        co_return false;
    // Forcing skips only this freshness test; a running request or the failure pause still stops
    // the check.
    if (!forced && isFresh(trimmed))
        co_return isStaff;
    // A second caller gets the value held now and does not wait for the pending answer.
    if (inFlight)
        co_return isStaff;
    // After a failure at 5000 ms the next request can leave at 65000 ms.
    if (m_failedAt && m_clock.monotonicMs() - *m_failedAt < failurePauseMs)
        co_return isStaff;
    const QUrl url = endpoint(trimmed);
    // Tested before any state changes, so there is no flag to undo here.
    if (url.scheme() != u"https" || !m_fetch)
        co_return false;
    inFlight = true;
    ++m_requests;
    const quint64 generation = ++m_generation;
    // The cache may be destroyed during the await, so members are reached through this pointer
    // afterwards.
    QPointer<StaffCheckCache> self(this);
    // The deadline runs on the session clock; a late answer is dropped.
    auto timedOut = std::make_shared<bool>(false);
    m_clock.singleShot(timeoutMs, this, [this, generation, timedOut] {
        // The timer is not cancelled when an answer arrives, so it must do nothing for a finished
        // or replaced request.
        if (generation != m_generation || !inFlight)
            return;
        *timedOut = true;
        inFlight = false;
        m_failedAt = m_clock.monotonicMs();
    });
    const HttpResponse response = co_await m_fetch(url);
    // The in-flight flag is left alone here because it may already belong to a newer request.
    if (!self || *timedOut || generation != self->m_generation)
        co_return self ? self->isStaff : false;
    self->inFlight = false;
    const QJsonDocument doc = response.status == 200 ? QJsonDocument::fromJson(response.body) : QJsonDocument();
    // A failed reply keeps the previous answer and its age, and only starts the pause.
    if (!doc.isObject()) {
        self->m_failedAt = self->m_clock.monotonicMs();
        co_return self->isStaff;
    }
    self->m_failedAt.reset();
    const QJsonValue value = doc.object().value(QStringLiteral("isStaff"));
    // Only a JSON true counts; a missing field, 1 or "true" is stored as a good answer of not
    // staff.
    self->isStaff = value.isBool() && value.toBool();
    self->nick = trimmed;
    self->checkedAt = self->m_clock.monotonicMs();
    // Copied because the handlers below may change the field or delete the cache, hence also the
    // second test of the pointer.
    const bool staff = self->isStaff;
    if (self->onChanged)
        self->onChanged(staff);
    if (self)
        Q_EMIT self->changed(staff);
    co_return staff;
}

void StaffCheckCache::identityChanged()
{
    // The old value is kept so that listeners hear only of a real loss of staff status, after the
    // fields are cleared.
    const bool was = isStaff;
    nick.reset();
    isStaff = false;
    checkedAt.reset();
    m_failedAt.reset();
    // A request for the old name may still answer: it no longer counts.
    ++m_generation;
    inFlight = false;
    if (was) {
        if (onChanged)
            onChanged(false);
        Q_EMIT changed(false);
    }
    // With the pause and the in-flight flag cleared above, neither can hold back this check.
    if (const std::optional<QString> who = m_identity ? m_identity() : std::nullopt)
        check(*who, true);
}

// A non-blank account wins over the nick, which counts only in identified mode.
std::optional<QString> identifiedName(const IRCService &irc)
{
    if (const std::optional<QString> account = irc.accountName(); account && !account->trimmed().isEmpty())
        return account->trimmed();
    if (irc.identifiedMode() && !irc.currentNick().isEmpty())
        return irc.currentNick();
    return std::nullopt;
}

StaffCheckCache &staffCheckCacheInstance(AppContainer &container)
{
    return container.provide<StaffCheckCache>("moderationStaffCheck", [&container] {
        IRCService *irc = &ircServiceProvider(container);
        Http *http = &httpProvider(container);
        auto cache = std::make_unique<StaffCheckCache>(
            clockProvider(container), configProvider(container).staffCheckBase,
            [http](QUrl url) { return http->get(std::move(url), StaffCheckCache::timeoutMs); },
            [irc] { return identifiedName(*irc); });
        StaffCheckCache *raw = cache.get();
        // The cache is the connection's context, so the connection ends with it.
        QObject::connect(&irc->accountNameNotifier(), &NotifierBase::changed, raw, [raw] { raw->identityChanged(); });
        return cache;
    });
}

bool isStaffNick(AppContainer &container, const QString &nick)
{
    return staffCheckCacheInstance(container).cachedStatus(nick);
}

bool currentNickIsStaff(AppContainer &container)
{
    IRCService &irc = ircServiceProvider(container);
    // Staff is asked about the logged-in account, whatever the nick is now.
    const std::optional<QString> who = identifiedName(irc);
    return who && isStaffNick(container, *who);
}

} // namespace moderation

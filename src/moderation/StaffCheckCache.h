#pragma once

#include "core/Http.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppContainer;
class Clock;
class IRCService;

namespace moderation {

// Whether the logged-in account is staff, as the network's web service says.
// One entry; fresh under 10 minutes. Only the own identified name is ever
// asked about, so nothing a peer can type makes anyone staff.
class StaffCheckCache final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 freshMs = 600 * 1000;
    static constexpr int timeoutMs = 6000;
    // After a failed request nothing new leaves for this long.
    static constexpr qint64 failurePauseMs = 60 * 1000;

    using Fetch = std::function<QCoro::Task<HttpResponse>(QUrl url)>;
    // The name the session is identified as, or none.
    using Identity = std::function<std::optional<QString>()>;

    StaffCheckCache(Clock &clock, QString base, Fetch fetch, Identity identity, QObject *parent = nullptr);

    // The five fields.
    std::optional<QString> nick;
    bool isStaff = false;
    std::optional<qint64> checkedAt;   // monotonic ms of the last good answer
    bool inFlight = false;
    std::function<void(bool)> onChanged;

    bool isFresh(const QString &asked) const;
    // Never blocks; starts a background check when no fresh answer is held.
    bool cachedStatus(const QString &asked);
    QCoro::Task<bool> check(QString asked, bool forced = false);
    QCoro::Task<bool> recheck(QString asked) { return check(std::move(asked), true); }
    // The identified name changed: the old answer goes, a new check starts.
    void identityChanged();
    int requestsSent() const { return m_requests; }

Q_SIGNALS:
    void changed(bool staff);

private:
    bool isIdentifiedAs(const QString &trimmed) const;
    QUrl endpoint(const QString &trimmed) const;

    Clock &m_clock;
    QString m_base;
    Fetch m_fetch;
    Identity m_identity;
    std::optional<qint64> m_failedAt;
    quint64 m_generation = 0;
    int m_requests = 0;
};

// The name the server says we are logged in as: the account, or the nick while +r holds.
std::optional<QString> identifiedName(const IRCService &irc);

// The one cache of the container, asking about the session's account.
StaffCheckCache &staffCheckCacheInstance(AppContainer &container);
bool isStaffNick(AppContainer &container, const QString &nick);
bool currentNickIsStaff(AppContainer &container);

} // namespace moderation

#pragma once

#include "core/StateNotifier.h"
#include "users/NickStyle.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>

class AppContainer;
class Clock;
class ClockTimer;
class IRCService;

using NickStyleMap = QHash<QString, NickStyle>; // lower-cased nick -> style

// Every nick's public style: fetched in batches, refreshed every 30 s for the
// nicks in view, and the own style and presence published.
class NickStyleCache : public StateNotifier<NickStyleMap>
{
public:
    static constexpr qint64 kFreshMs = 15000;
    static constexpr qint64 kBatchMs = 200;
    static constexpr qint64 kRefreshMs = 30000;
    static constexpr int kMaxQuitPosts = 4;

    // The own settings the cache publishes.
    struct OwnStyle {
        QString aura = QStringLiteral("none");
        std::optional<qint64> color;
        std::optional<QString> gender;   // already a code: "M", "F", "O"
        std::optional<QString> presence;
    };
    // What the cache reads from the rest of the application.
    struct Environment {
        std::function<QString()> currentNick = [] { return QString(); };
        std::function<bool()> isConnected = [] { return false; };
        std::function<OwnStyle()> ownStyle = [] { return OwnStyle{}; };
        // Newest message nicks first, then the current channel's users.
        std::function<QStringList()> nicksInView = [] { return QStringList(); };
    };

    NickStyleCache(Clock &clock, std::unique_ptr<NickStyleApi> api, Environment env, QObject *parent = nullptr);
    ~NickStyleCache() override;

    NickStyleApi &api() { return *m_api; }

    // The cached style (possibly stale); may queue a fetch.
    std::optional<NickStyle> styleOf(const QString &nick);
    QCoro::Task<> refresh(QStringList nicks);
    void setLetters(const QString &nick, const QList<quint32> &letters);
    void forgetFetchTime(const QString &nick);
    QCoro::Task<> publishOwnNickStyle();
    void setOwnPresenceOffline();
    // A user left the network (the session's user-gone event).
    void userQuit(const QString &nick);
    // Listens to the session's user-gone and disconnected events.
    void attachSession(IRCService &service);

    // One periodic refresh now (the 30 s timer calls it).
    void refreshTick();
    bool ownPresenceOnline() const { return m_ownOnline; }

private:
    void flushBatch();
    QCoro::Task<> fetchBatch(QStringList keys);
    bool merge(const QHash<QString, NickStyle> &reply, qint64 at);
    void postQuitPresence(QString nick);
    QCoro::Task<> runQuitPost(QString nick, qint64 at);
    void onQuitPostDone();

    Clock &m_clock;
    std::unique_ptr<NickStyleApi> m_api;
    Environment m_env;
    QHash<QString, qint64> m_fetchTimes;
    QSet<QString> m_pending;
    QSet<QString> m_inFlight;
    std::unique_ptr<ClockTimer> m_batchTimer;
    std::unique_ptr<ClockTimer> m_refreshTimer;
    bool m_ownOnline = false;
    NickStyle m_published;   // what was last sent for the own nick (letters unused)
    std::deque<QString> m_quitQueue;
    int m_quitPostsRunning = 0;
};


#pragma once

// The spendable online points (GP) of a chat screen, and the monthly season
// record kept in the preference store with its levels, achievements and the
// network's leaderboard.

#include <QDate>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>

class Clock;
class ClockTimer;
class Http;
class Preferences;

class OnlinePointsTracker : public QObject
{
    Q_OBJECT
public:
    explicit OnlinePointsTracker(Clock &clock, QObject *parent = nullptr);
    ~OnlinePointsTracker() override;

    void start();
    void addPoints(int n);
    bool spend(int n);
    void dispose();
    int points() const { return m_points; }
    bool started() const { return m_started; }

    static constexpr int maxPoints = 9999;
    static constexpr int pointsPerMinute = 50;
    static constexpr qint64 checkMs = 30'000;

Q_SIGNALS:
    void changed();

private:
    void check();

    Clock &m_clock;
    int m_points = 0;
    bool m_started = false;
    qint64 m_startMs = 0;
    qint64 m_creditedMinutes = 0;
    std::unique_ptr<ClockTimer> m_timer;
};

int levelThreshold(int level);
int levelForPoints(int points);
QString seasonKeyOf(const QDate &date);

struct Achievement {
    QString id, icon, name, description;
};
const QList<Achievement> &achievementTable();

struct LeaderboardEntry {
    QString nick;
    int points = 0;
    int level = 1;
    bool operator==(const LeaderboardEntry &) const = default;
};

// The season record: every operation reads the season key first and starts
// the record afresh in a new month. The gift bookkeeping runs one gift after
// another in one queue.
class SeasonEconomy : public QObject
{
    Q_OBJECT
public:
    using Today = std::function<QDate()>;
    SeasonEconomy(Preferences &preferences, Http &http, QUrl leaderboardBase, Today today = {},
                  QObject *parent = nullptr);

    QString currentSeasonKey() const;

    QCoro::Task<int> seasonPoints();
    QCoro::Task<int> giftCount(bool sent);
    QCoro::Task<QSet<QString>> achievements();

    // The bookkeeping of one gift; `nick` is read when the gift's turn comes.
    void recordGift(bool received, int price, std::function<QString()> nick = {});
    // Resolves once every queued gift is booked.
    QCoro::Task<> idle();

    QCoro::Task<> postLeaderboard(QString nick);
    QCoro::Task<QList<LeaderboardEntry>> fetchSeasonLeaderboard();

    static constexpr int postTimeoutMs = 5'000;
    static constexpr int fetchTimeoutMs = 6'000;

Q_SIGNALS:
    void recordChanged();
    void drained();

private:
    // The synchronous operations on the loaded store.
    bool sameSeason() const;
    int seasonPointsNow();
    void addSeasonPointsNow(int n);
    int giftCountNow(bool sent) const;
    void incrementGiftCountNow(bool sent);
    bool unlockAchievementNow(const QString &id);
    QCoro::Task<> drain();

    struct PendingGift {
        bool received;
        int price;
        std::function<QString()> nick;
    };
    Preferences &m_prefs;
    Http &m_http;
    QUrl m_base;
    Today m_today;
    std::deque<PendingGift> m_queue;
    bool m_draining = false;
};

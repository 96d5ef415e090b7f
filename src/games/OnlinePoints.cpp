/*
 * Keeps two separate tallies: a spendable balance held in memory that grows with elapsed time, and
 * a monthly record held in the preferences. Gifts enter the record through recordGift(), wait in a
 * queue, and are booked by drain(), which updates counts, points and achievements and then posts
 * the total to the leaderboard. The helpers ending in "Now" work directly on the store, so the
 * coroutines wait for ensureLoaded() before calling them.
 */
#include "games/OnlinePoints.h"

#include "core/Clock.h"
#include "core/Http.h"
#include "core/NextSignal.h"
#include "core/Preferences.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <cmath>

namespace {
// Names the month the other four values belong to; it is compared with the current month before
// they are used.
const QString kSeason = QStringLiteral("economy_season_v1");
const QString kRank = QStringLiteral("economy_rank_v1");
const QString kSent = QStringLiteral("economy_gifts_sent_v1");
const QString kReceived = QStringLiteral("economy_gifts_received_v1");
const QString kAchievements = QStringLiteral("economy_achievements_v1");
} // namespace

// ---- online points

OnlinePointsTracker::OnlinePointsTracker(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

OnlinePointsTracker::~OnlinePointsTracker() = default;

void OnlinePointsTracker::start()
{
    // A second call must not reset the balance or the start time, so it does nothing.
    if (m_started)
        return;
    m_started = true;
    m_startMs = m_clock.monotonicMs();
    m_points = 0;
    m_creditedMinutes = 0;
    m_timer = m_clock.createTimer(this);
    connect(m_timer.get(), &ClockTimer::timeout, this, &OnlinePointsTracker::check);
    m_timer->start(checkMs);
    Q_EMIT changed();
}

void OnlinePointsTracker::check()
{
    // Only minutes not yet paid out count, so what was spent stays spent.
    const qint64 minutes = (m_clock.monotonicMs() - m_startMs) / 60'000;
    // Minutes come from the clock and not from the number of ticks, so a late tick catches up.
    // With 1 minute credited and 3 elapsed, it pays 2 * 50 = 100 points.
    if (minutes <= m_creditedMinutes)
        return;
    const qint64 earned = (minutes - m_creditedMinutes) * pointsPerMinute;
    // Credited even when the cap swallows the points: at 9990 a minute adds just 9, and the other
    // 41 are not paid later.
    m_creditedMinutes = minutes;
    const int next = int(std::min<qint64>(maxPoints, m_points + earned));
    if (next != m_points) {
        m_points = next;
        Q_EMIT changed();
    }
}

void OnlinePointsTracker::addPoints(int n)
{
    // A negative n is allowed and stops at zero, unlike spend(), which refuses what the balance
    // cannot cover.
    m_points = std::clamp(m_points + n, 0, maxPoints);
    Q_EMIT changed();
}

bool OnlinePointsTracker::spend(int n)
{
    // A negative amount would raise the balance, so it is refused along with one that is too
    // large; a refusal changes nothing and emits nothing.
    if (n < 0 || m_points < n)
        return false;
    m_points -= n;
    Q_EMIT changed();
    return true;
}

void OnlinePointsTracker::dispose()
{
    if (m_timer)
        m_timer->stop();
}

// ---- levels

int levelThreshold(int level)
{
    // Total points needed to reach a level, each step rounded before it is added. Level 1 needs 0,
    // level 2 needs 80, and level 3 needs 80 + 211 = 291.
    int sum = 0;
    for (int j = 1; j <= level - 1; ++j)
        sum += int(std::round(80.0 * std::pow(double(j), 1.4)));
    return sum;
}

int levelForPoints(int points)
{
    // Finds the first level whose successor is still out of reach: 79 points give level 1, 80 give
    // level 2 and 290 still level 2. Whatever reaches the threshold of level 99 stays at 99.
    for (int j = 1; j <= 98; ++j)
        if (points < levelThreshold(j + 1))
            return j;
    return 99;
}

QString seasonKeyOf(const QDate &date)
{
    // Zero padding keeps the key at a fixed width, so month 3 is written "03". Stored keys are
    // compared as text, so changing the format would make the current record look like another
    // month's.
    return QStringLiteral("%1-%2").arg(date.year(), 4, 10, QLatin1Char('0')).arg(date.month(), 2, 10, QLatin1Char('0'));
}

const QList<Achievement> &achievementTable()
{
    // The ids must match the strings passed to unlockAchievementNow() in drain(), which stores
    // them without consulting this table.
    static const QList<Achievement> table = {
        {QStringLiteral("first_gift"), QStringLiteral("🎁"), QStringLiteral("Regalo estreno"), QStringLiteral("Envía tu primer regalo")},
        {QStringLiteral("gifts_10"), QStringLiteral("💝"), QStringLiteral("Generoso"), QStringLiteral("Envía 10 regalos en una temporada")},
        {QStringLiteral("received_10"), QStringLiteral("🫶"), QStringLiteral("Querido"), QStringLiteral("Recibe 10 regalos en una temporada")},
        {QStringLiteral("level_5"), QStringLiteral("⭐"), QStringLiteral("Nivel 5"), QStringLiteral("Alcanza el nivel 5 de la temporada")},
        {QStringLiteral("level_10"), QStringLiteral("🌟"), QStringLiteral("Nivel 10"), QStringLiteral("Alcanza el nivel 10 de la temporada")},
        {QStringLiteral("level_25"), QStringLiteral("🏆"), QStringLiteral("Veterano"), QStringLiteral("Alcanza el nivel 25 de la temporada")},
    };
    return table;
}

// ---- season record

SeasonEconomy::SeasonEconomy(Preferences &preferences, Http &http, QUrl leaderboardBase, Today today, QObject *parent)
    : QObject(parent), m_prefs(preferences), m_http(http), m_base(std::move(leaderboardBase)), m_today(std::move(today))
{
    // An empty std::function throws when called, so the system date stands in when no source is
    // given.
    if (!m_today)
        m_today = [] { return QDate::currentDate(); };
}

QString SeasonEconomy::currentSeasonKey() const { return seasonKeyOf(m_today()); }

bool SeasonEconomy::sameSeason() const { return m_prefs.getString(kSeason) == currentSeasonKey(); }

int SeasonEconomy::seasonPointsNow()
{
    if (sameSeason())
        return m_prefs.getInt(kRank, 0);
    // Reading can therefore write: a key from another month clears points, both gift counts and
    // achievements before 0 is returned.
    m_prefs.setString(kSeason, currentSeasonKey());
    m_prefs.setInt(kRank, 0);
    m_prefs.setInt(kSent, 0);
    m_prefs.setInt(kReceived, 0);
    m_prefs.setStringList(kAchievements, {});
    return 0;
}

void SeasonEconomy::addSeasonPointsNow(int n)
{
    if (n <= 0)
        return;
    if (!sameSeason()) {
        m_prefs.setString(kSeason, currentSeasonKey());
        m_prefs.setInt(kRank, 0);
    }
    m_prefs.setInt(kRank, m_prefs.getInt(kRank, 0) + n);
}

int SeasonEconomy::giftCountNow(bool sent) const
{
    // A stale season counts as zero without touching the store, which keeps this method const.
    if (!sameSeason())
        return 0;
    return m_prefs.getInt(sent ? kSent : kReceived, 0);
}

void SeasonEconomy::incrementGiftCountNow(bool sent)
{
    const QString key = sent ? kSent : kReceived;
    if (!sameSeason()) {
        m_prefs.setString(kSeason, currentSeasonKey());
        m_prefs.setInt(key, 0);
    }
    m_prefs.setInt(key, m_prefs.getInt(key, 0) + 1);
}

bool SeasonEconomy::unlockAchievementNow(const QString &id)
{
    if (!sameSeason()) {
        m_prefs.setString(kSeason, currentSeasonKey());
        m_prefs.setStringList(kAchievements, {});
    }
    QStringList list = m_prefs.getStringList(kAchievements);
    // Keeps ids unique in the list; true is returned just for the call that adds the id.
    if (list.contains(id))
        return false;
    list.append(id);
    m_prefs.setStringList(kAchievements, list);
    return true;
}

QCoro::Task<int> SeasonEconomy::seasonPoints()
{
    const bool loaded = co_await m_prefs.ensureLoaded();
    if (!loaded)
        co_return 0;
    co_return seasonPointsNow();
}

QCoro::Task<int> SeasonEconomy::giftCount(bool sent)
{
    const bool loaded = co_await m_prefs.ensureLoaded();
    if (!loaded)
        co_return 0;
    co_return giftCountNow(sent);
}

QCoro::Task<QSet<QString>> SeasonEconomy::achievements()
{
    const bool loaded = co_await m_prefs.ensureLoaded();
    // A failed load and a record from another month both give an empty set.
    if (!loaded || !sameSeason())
        co_return QSet<QString>();
    const QStringList list = m_prefs.getStringList(kAchievements);
    co_return QSet<QString>(list.begin(), list.end());
}

void SeasonEconomy::recordGift(bool received, int price, std::function<QString()> nick)
{
    m_queue.push_back({received, price, std::move(nick)});
    // A running drain() picks up the new entry in its loop, so a second one is not started.
    if (!m_draining)
        drain();
}

QCoro::Task<> SeasonEconomy::drain()
{
    // Set before the first wait, so gifts recorded while the store loads are just queued.
    m_draining = true;
    const bool loaded = co_await m_prefs.ensureLoaded();
    while (!m_queue.empty()) {
        // Copied, because pop_front() destroys the element a reference would point to.
        const PendingGift gift = m_queue.front();
        m_queue.pop_front();
        // If the store could not be loaded, gifts are discarded, but the queue still empties and
        // drained() is still emitted.
        if (!loaded)
            continue;
        // One gift's steps run without a break, so two gifts never interleave.
        const bool sent = !gift.received;
        incrementGiftCountNow(sent);
        // The receiver earns the full price and the sender half, rounded down: a price of 25 gives
        // 25 or 12. A sent gift of price 1 adds nothing.
        addSeasonPointsNow(gift.received ? gift.price : gift.price / 2);
        if (gift.received) {
            if (giftCountNow(false) > 9)
                unlockAchievementNow(QStringLiteral("received_10"));
        } else {
            // Read after the increment, so the first gift sent shows up as 1.
            const int count = giftCountNow(true);
            if (count == 1)
                unlockAchievementNow(QStringLiteral("first_gift"));
            if (count > 9)
                unlockAchievementNow(QStringLiteral("gifts_10"));
        }
        // Computed after the points are added. The checks are independent, so one gift that lifts
        // the level from 4 to 10 unlocks both "level_5" and "level_10".
        const int level = levelForPoints(seasonPointsNow());
        if (level > 4)
            unlockAchievementNow(QStringLiteral("level_5"));
        if (level > 9)
            unlockAchievementNow(QStringLiteral("level_10"));
        if (level > 24)
            unlockAchievementNow(QStringLiteral("level_25"));
        Q_EMIT recordChanged();
        const QString own = gift.nick ? gift.nick() : QString();
        if (!own.isEmpty())
            postLeaderboard(own); // not awaited by the gift flow
    }
    // Cleared before the signal, so a gift recorded in direct response to drained() starts a new
    // run.
    m_draining = false;
    Q_EMIT drained();
}

QCoro::Task<> SeasonEconomy::idle()
{
    // With nothing pending, no drained() signal would follow, so waiting for one could last until
    // some later gift.
    if (!m_draining && m_queue.empty())
        co_return;
    auto drained = nextSignal(this, &SeasonEconomy::drained);
    co_await drained;
}

QCoro::Task<> SeasonEconomy::postLeaderboard(QString nick)
{
    if (nick.isEmpty())
        co_return;
    // The total is read at sending time, so it may already include gifts booked later. The nick is
    // taken by value because it must outlive this wait.
    const int points = co_await seasonPoints();
    QUrl url = m_base;
    // setPath() replaces whatever path the base URL has.
    url.setPath(QStringLiteral("/leaderboard.php"));
    const QJsonObject body{{QStringLiteral("nick"), nick},
                           {QStringLiteral("points"), points},
                           {QStringLiteral("season"), currentSeasonKey()}};
    co_await m_http.post(url, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", postTimeoutMs);
}

QCoro::Task<QList<LeaderboardEntry>> SeasonEconomy::fetchSeasonLeaderboard()
{
    QUrl url = m_base;
    url.setPath(QStringLiteral("/leaderboard.php"));
    url.setQuery(QStringLiteral("season=") + currentSeasonKey());
    const HttpResponse response = co_await m_http.get(url, fetchTimeoutMs);
    QList<LeaderboardEntry> entries;
    // A network error, another status or a body that is not an object gives an empty list, which
    // callers cannot tell from a season without entries.
    if (response.status != 200 || response.error != QNetworkReply::NoError)
        co_return entries;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (!doc.isObject())
        co_return entries;
    for (const QJsonValue v : doc.object().value(QStringLiteral("entries")).toArray()) {
        const QJsonObject e = v.toObject();
        // Missing fields fall back to an empty nick, 0 points and level 1; the order of the
        // response is kept.
        entries.append({e.value(QStringLiteral("nick")).toString(), e.value(QStringLiteral("points")).toInt(),
                        e.value(QStringLiteral("level")).toInt(1)});
    }
    co_return entries;
}

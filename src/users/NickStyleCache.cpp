/*
 * Keeps the known nick styles in memory under lower-cased nicks and fetches missing or old ones in
 * batches. Reading a style through styleOf() is what queues a nick; the batch timer then sends the
 * queue, and replies are merged into the state that listeners observe. A second timer publishes
 * the own style or presence and refreshes the nicks in view. Session events mark the own nick or
 * others offline. Coroutines here hold a QPointer to the cache and test it after each wait, since
 * the cache may be destroyed meanwhile.
 */
#include "users/NickStyleCache.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Http.h"
#include "irc/IRCService.h"
#include "users/AvatarService.h"

#include <QPointer>

NickStyleCache::NickStyleCache(Clock &clock, std::unique_ptr<NickStyleApi> api, Environment env, QObject *parent)
    : StateNotifier<NickStyleMap>(NickStyleMap{}, parent),
      m_clock(clock),
      m_api(std::move(api)),
      m_env(std::move(env)),
      m_batchTimer(clock.createTimer(this)),
      m_refreshTimer(clock.createTimer(this))
{
    // Single shot, because styleOf() starts this timer only when there is something to fetch. The
    // refresh timer starts here, so its first tick comes one interval after construction.
    m_batchTimer->setSingleShot(true);
    QObject::connect(m_batchTimer.get(), &ClockTimer::timeout, this, [this] { flushBatch(); });
    QObject::connect(m_refreshTimer.get(), &ClockTimer::timeout, this, [this] { refreshTick(); });
    m_refreshTimer->start(kRefreshMs);
}

NickStyleCache::~NickStyleCache() = default;

std::optional<NickStyle> NickStyleCache::styleOf(const QString &nick)
{
    if (nick.isEmpty())
        return std::nullopt;
    // Every map and set in this class is keyed by the lower-cased nick; a key left in another case
    // would never be found.
    const QString key = nick.toLower();
    const auto it = state().constFind(key);
    std::optional<NickStyle> cached;
    if (it != state().constEnd())
        cached = *it;
    const auto fetched = m_fetchTimes.constFind(key);
    // A recent fetch time ends the call even with no cached style: the nick was asked about and
    // nothing came back.
    if (fetched != m_fetchTimes.constEnd() && m_clock.nowMs() - *fetched < kFreshMs)
        return cached;
    m_pending.insert(key);
    // A running timer is not restarted; otherwise a steady stream of calls, as from repainting,
    // would keep pushing the batch back. The set merges repeated requests for one nick.
    if (!m_batchTimer->isActive())
        m_batchTimer->start(kBatchMs);
    return cached;
}

void NickStyleCache::flushBatch()
{
    QStringList keys;
    const qint64 now = m_clock.nowMs();
    for (const QString &key : std::as_const(m_pending)) {
        // Nicks already being fetched are left out and, with the clear below, forgotten; a later
        // styleOf() queues them again if they are still not fresh.
        if (m_inFlight.contains(key))
            continue;
        const auto fetched = m_fetchTimes.constFind(key);
        // A nick answered without a style counts as fresh too, so it waits 15 s.
        const bool fresh = fetched != m_fetchTimes.constEnd() && now - *fetched < kFreshMs;
        if (!fresh)
            keys.append(key);
    }
    // Must come before the loop below, which puts the surplus back into the same set.
    m_pending.clear();
    if (keys.isEmpty())
        return;
    // The endpoint takes at most 100 at a time; the rest wait for the next batch.
    while (keys.size() > NickStyleApi::kMaxBatch) {
        // With 250 keys, 150 go back to wait and 100 are sent now; the next batches send 100 and
        // then 50.
        m_pending.insert(keys.takeLast());
    }
    if (!m_pending.isEmpty())
        m_batchTimer->start(kBatchMs);
    // Marked before fetchBatch() is called, because a QCoro task starts running at once and not
    // when it is awaited.
    for (const QString &k : keys)
        m_inFlight.insert(k);
    fetchBatch(keys);
}

QCoro::Task<> NickStyleCache::fetchBatch(QStringList keys)
{
    QPointer<NickStyleCache> self(this);
    const QHash<QString, NickStyle> reply = co_await m_api->fetchNickStyles(keys);
    if (!self)
        co_return;
    const qint64 at = m_clock.nowMs();
    // Every nick asked gets its fetch time, answered or not, so nicks without a
    // style are not asked again at every rebuild.
    for (const QString &k : keys)
        m_fetchTimes.insert(k, at);
    merge(reply, at);
    for (const QString &k : keys)
        m_inFlight.remove(k);
}

bool NickStyleCache::merge(const QHash<QString, NickStyle> &reply, qint64 at)
{
    if (reply.isEmpty())
        return false;
    NickStyleMap copy = state();
    bool changed = false;
    for (auto it = reply.begin(); it != reply.end(); ++it) {
        // The reply uses its own spelling of the nick, so it is lower-cased to match the keys.
        const QString key = it.key().toLower();
        const auto old = copy.constFind(key);
        // The old entry is compared before the insert below, which may overwrite it or invalidate
        // the iterator. A reply equal to what is cached leaves `changed` false, so no new state is
        // set and listeners are not disturbed.
        if (old == copy.constEnd() || !(*old == it.value()))
            changed = true;
        // The whole style is replaced, not combined field by field: a field missing from the reply
        // is cleared.
        copy.insert(key, it.value());
        m_fetchTimes.insert(key, at);
    }
    if (changed)
        setState(std::move(copy));
    return changed;
}

QCoro::Task<> NickStyleCache::refresh(QStringList nicks)
{
    if (nicks.isEmpty())
        co_return;
    QPointer<NickStyleCache> self(this);
    // Asks at once, without regard to freshness or nicks in flight. Unlike fetchBatch(), only
    // nicks present in the reply get a new fetch time.
    const QHash<QString, NickStyle> reply = co_await m_api->fetchNickStyles(nicks);
    if (!self)
        co_return;
    merge(reply, m_clock.nowMs());
}

void NickStyleCache::setLetters(const QString &nick, const QList<quint32> &letters)
{
    const QString key = nick.toLower();
    NickStyleMap copy = state();
    // Starts from the cached style so that aura, colour and the rest survive; a nick not yet
    // cached gets a default style. The fetch time is not touched.
    NickStyle base = copy.value(key, NickStyle{});
    if (letters.isEmpty())
        base.letters.reset();
    else
        base.letters = letters.mid(0, NickStyle::kMaxLetters);
    copy.insert(key, base);
    setState(std::move(copy));
}

void NickStyleCache::forgetFetchTime(const QString &nick)
{
    // Only the time is removed. The cached style stays visible until the next styleOf() queues the
    // nick and a reply replaces it.
    m_fetchTimes.remove(nick.toLower());
}

QCoro::Task<> NickStyleCache::publishOwnNickStyle()
{
    const QString nick = m_env.currentNick();
    if (nick.isEmpty())
        co_return;
    const OwnStyle own = m_env.ownStyle();
    QPointer<NickStyleCache> self(this);
    // Uses the nick read before the wait, so the entry forgotten afterwards is the one that was
    // saved even if the current nick has changed since.
    co_await m_api->saveNickStyle(nick, own.aura, own.color, own.gender, own.presence);
    if (self)
        forgetFetchTime(nick);
}

void NickStyleCache::setOwnPresenceOffline()
{
    const QString nick = m_env.currentNick();
    // m_ownOnline lets this run once per online period, although both the disconnect event and the
    // refresh tick call it. Only a tick while connected sets the flag again.
    if (!m_ownOnline || nick.trimmed().isEmpty())
        return;
    m_ownOnline = false;
    m_published.presence = QStringLiteral("offline");
    // The clock counts milliseconds and the endpoint gets whole seconds: 1999 ms is sent as 1.
    m_api->postPresence(nick, QStringLiteral("offline"), m_clock.nowMs() / 1000);
}

void NickStyleCache::refreshTick()
{
    const QString nick = m_env.currentNick();
    if (!nick.trimmed().isEmpty()) {
        if (!m_env.isConnected()) {
            if (m_ownOnline)
                setOwnPresenceOffline();
        } else {
            m_ownOnline = true;
            const OwnStyle own = m_env.ownStyle();
            const QString hash = avatarHash(nick, false);
            const bool somethingToPublish = own.aura != QLatin1String("none") || own.color || own.gender;
            // Presence is not compared, because both branches below send it anyway.
            const bool changed = own.aura != m_published.aura || own.color != m_published.color
                                 || hash != m_published.avatarHash || own.gender != m_published.gender;
            const qint64 nowSec = m_clock.nowMs() / 1000;
            if (somethingToPublish && changed) {
                m_api->saveNickStyle(nick, own.aura, own.color, own.gender, own.presence, hash, nowSec);
                // Positional initialisation: the values must follow the field order of NickStyle,
                // where the hash comes before gender, unlike in the saveNickStyle() call above.
                m_published = NickStyle{own.aura, own.color, hash, own.gender, own.presence, std::nullopt};
            } else {
                m_api->postPresence(nick, own.presence.value_or(QStringLiteral("online")), nowSec);
                m_published.presence = own.presence;
            }
        }
    }
    QStringList nicks;
    QSet<QString> seen;
    // Duplicates that differ only in case are merged, and the first 100 distinct nicks are taken,
    // so fetchNickStyles() has nothing to cut. This part runs while disconnected too.
    for (const QString &n : m_env.nicksInView()) {
        const QString key = n.toLower();
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        nicks.append(key);
        if (nicks.size() == NickStyleApi::kMaxBatch)
            break;
    }
    if (!nicks.isEmpty())
        refresh(nicks);
}

void NickStyleCache::userQuit(const QString &nick)
{
    // The own nick is handled by setOwnPresenceOffline() instead.
    if (nick.isEmpty() || nick.compare(m_env.currentNick(), Qt::CaseInsensitive) == 0)
        return;
    const QString key = nick.toLower();
    const auto it = state().constFind(key);
    // Only nicks with a cached style that is not yet offline go on, so a repeated quit neither
    // changes the state nor posts again.
    if (it == state().constEnd() || it->presence == QLatin1String("offline"))
        return;
    NickStyleMap copy = state();
    copy[key].presence = QStringLiteral("offline");
    setState(std::move(copy));
    // Counts as a fetch, so styleOf() does not ask at once and bring back the presence from before
    // the quit.
    m_fetchTimes.insert(key, m_clock.nowMs());
    postQuitPresence(nick);
}

void NickStyleCache::postQuitPresence(QString nick)
{
    // A netsplit quits hundreds at once; a few posts at a time is enough.
    if (m_quitPostsRunning >= kMaxQuitPosts) {
        m_quitQueue.push_back(nick);
        return;
    }
    // Counted before the post starts, since a coroutine that ends without suspending reaches
    // onQuitPostDone() inside the next call.
    ++m_quitPostsRunning;
    runQuitPost(nick, m_clock.nowMs() / 1000);
}

QCoro::Task<> NickStyleCache::runQuitPost(QString nick, qint64 at)
{
    QPointer<NickStyleCache> self(this);
    co_await m_api->postPresence(nick, QStringLiteral("offline"), at);
    if (self)
        onQuitPostDone();
}

void NickStyleCache::onQuitPostDone()
{
    // The slot is freed first; otherwise postQuitPresence() would see the limit still reached and
    // put the nick back in the queue. Each finished post starts at most one waiting nick, oldest
    // first.
    --m_quitPostsRunning;
    if (!m_quitQueue.empty()) {
        const QString next = m_quitQueue.front();
        m_quitQueue.pop_front();
        postQuitPresence(next);
    }
}

void NickStyleCache::attachSession(IRCService &service)
{
    service.addListener(&IRCService::userGone, this, [this](const QString &nick) { userQuit(nick); });
    service.addListener(&IRCService::disconnected, this, [this] { setOwnPresenceOffline(); });
}

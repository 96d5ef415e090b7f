/*
 * Offers the users of the current channel to a bounded WHOIS, one small batch per timer tick.
 * m_cursor keeps the place in the user list and m_offeredAt the last offer of each nick; stop()
 * clears both, and start() goes through stop(), so a restart begins afresh.
 */
#include "users/ProfileSync.h"

#include "core/Clock.h"
#include "irc/IRCService.h"

ProfileSyncService::ProfileSyncService(IRCService &irc, LocalProfileDatabase &database, Clock &clock, QObject *parent)
    : QObject(parent), m_irc(irc), m_database(database), m_clock(clock)
{
}

ProfileSyncService::~ProfileSyncService()
{
    stop();
}

void ProfileSyncService::start()
{
    stop();
    m_timer = m_clock.createTimer(this);
    connect(m_timer.get(), &ClockTimer::timeout, this, &ProfileSyncService::syncCurrentChannel);
    m_timer->start(periodMs);
}

void ProfileSyncService::stop()
{
    if (m_timer)
        m_timer->stop();
    m_timer.reset();
    m_offeredAt.clear();
    m_cursor = 0;
}

void ProfileSyncService::syncCurrentChannel()
{
    const QString current = m_irc.currentChannel();
    if (current.isEmpty())
        return;
    const IrcChannel *channel = m_irc.channel(current.toLower());
    if (!channel)
        return;
    const qint64 now = m_clock.monotonicMs();
    QStringList batch;
    // The walk goes on where the last tick stopped.
    const QStringList &users = channel->users;
    // With 10 users, m_cursor at 8 and nobody skipped, the batch takes 8, 9, 0 and 1 and leaves
    // the cursor at (8 + 3 + 1) % 10 = 2. At most one round is walked, and an empty list never
    // reaches the modulo.
    for (qsizetype step = 0; step < users.size() && batch.size() < perTick; ++step) {
        const QString &nick = users[(m_cursor + step) % users.size()];
        const QString key = nick.toLower();
        if (key == m_irc.currentNick().toLower())
            continue;
        const auto at = m_offeredAt.constFind(key);
        if (at != m_offeredAt.constEnd() && now - *at < perNickMs)
            continue;
        m_offeredAt.insert(key, now);
        batch.append(nick);
        if (batch.size() >= perTick)
            m_cursor = (m_cursor + step + 1) % users.size();
    }
    if (!batch.isEmpty())
        m_irc.requestBoundedWhois(batch);
}

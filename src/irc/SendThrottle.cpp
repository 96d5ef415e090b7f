/*
 * Limits the rate of outgoing lines with a token bucket and two waiting lists. A line given to
 * send() is either written at once or put in a list by enqueue(), which starts a repeating timer.
 * On each timeout drainTick() turns elapsed time into tokens and writes waiting lines, user lines
 * first, until tokens or lines run out. Both routes share one token count and one refill time, and
 * both call the writer through write().
 */
#include "irc/SendThrottle.h"

#include "core/Clock.h"

SendThrottle::SendThrottle(Clock &clock, std::function<bool(const QString &line)> writer, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_writer(std::move(writer))
    , m_drainTimer(clock.createTimer(nullptr))
    , m_lastRefill(clock.monotonicMs())
{
    m_drainTimer->setSingleShot(false);
    connect(m_drainTimer.get(), &ClockTimer::timeout, this, &SendThrottle::drainTick);
}

SendThrottle::~SendThrottle() = default;

void SendThrottle::setRegistered(bool registered)
{
    // Only the step from unregistered to registered fills the bucket, so a repeated call with true
    // grants no second burst.
    if (registered && !m_registered) {
        m_tokens = burstTokens;
        m_lastRefill = m_clock.monotonicMs();
    }
    m_registered = registered;
}

bool SendThrottle::bypasses(QStringView line)
{
    // The command word decides, after any tags: keep-alive and logout never wait.
    qsizetype i = 0;
    while (i < line.size() && line[i] == u' ')
        ++i;
    // For "@time=1 PING :x" the tag word and the spaces after it are skipped, which leaves PING as
    // the verb.
    if (i < line.size() && line[i] == u'@') {
        while (i < line.size() && line[i] != u' ')
            ++i;
        while (i < line.size() && line[i] == u' ')
            ++i;
    }
    qsizetype end = i;
    while (end < line.size() && line[end] != u' ')
        ++end;
    const QStringView verb = line.mid(i, end - i);
    return verb.compare(u"PING", Qt::CaseInsensitive) == 0 || verb.compare(u"PONG", Qt::CaseInsensitive) == 0
        || verb.compare(u"QUIT", Qt::CaseInsensitive) == 0;
}

void SendThrottle::refill()
{
    const qint64 now = m_clock.monotonicMs();
    const qint64 elapsed = now - m_lastRefill;
    if (elapsed < refillMs)
        return;
    const qint64 periods = elapsed / refillMs;
    m_tokens = int(qMin<qint64>(burstTokens, m_tokens + periods));
    // Moves forward by whole periods only, so the remainder counts towards the next token: after
    // 900 ms two tokens are added, the mark moves 800 ms, and 100 ms stay credited.
    m_lastRefill += periods * refillMs;
}

bool SendThrottle::takeToken()
{
    refill();
    if (m_tokens < 1)
        return false;
    --m_tokens;
    return true;
}

void SendThrottle::send(const QString &line, Priority priority, const QString &conversation)
{
    Pending pending{line, conversation};
    if (!m_registered || bypasses(line)) {
        write(pending, priority, false);
        return;
    }
    // A waiting line is never overtaken by one of the same or lower rank;
    // a user line may pass waiting background lines.
    const bool mayGo = priority == Priority::User ? m_user.isEmpty()
                                                  : m_user.isEmpty() && m_background.isEmpty();
    // The order of the test matters: a line that has to wait behind others must not use up a
    // token.
    if (mayGo && takeToken()) {
        write(pending, priority, false);
        return;
    }
    enqueue(std::move(pending), priority);
}

void SendThrottle::enqueue(Pending pending, Priority priority)
{
    // The cap counts both lists together. Room is made by dropping the oldest background line, and
    // the oldest user line goes only when no background line waits.
    if (m_user.size() + m_background.size() >= maxQueued) {
        if (!m_background.isEmpty()) {
            m_background.removeFirst();
        } else if (priority == Priority::Background) {
            return; // the queue is all user lines: the new background line is the one to go
        } else {
            const Pending dropped = m_user.takeFirst();
            Q_EMIT userLineDropped(dropped.line, dropped.conversation);
        }
    }
    (priority == Priority::User ? m_user : m_background).append(std::move(pending));
    // A running timer is left alone, because restarting it for each new line would keep pushing
    // the next tick back.
    if (!m_drainTimer->isActive())
        m_drainTimer->start(refillMs);
}

bool SendThrottle::write(const Pending &pending, Priority priority, bool wasQueued)
{
    // An immediate write that fails is the writer's to report; a queued line
    // has no caller left to tell.
    const bool ok = m_writer && m_writer(pending.line);
    if (!ok && wasQueued && priority == Priority::User)
        Q_EMIT userLineDropped(pending.line, pending.conversation);
    return ok;
}

void SendThrottle::drainTick()
{
    refill();
    // The lists are looked at again on each pass, so a user line added during a write goes ahead
    // of the background lines still waiting.
    while (m_tokens > 0 && (!m_user.isEmpty() || !m_background.isEmpty())) {
        const Priority priority = m_user.isEmpty() ? Priority::Background : Priority::User;
        const Pending next = (priority == Priority::User ? m_user : m_background).takeFirst();
        --m_tokens;
        m_draining = true;
        const bool written = write(next, priority, true);
        m_draining = false;
        if (!written) {
            // The connection is gone: what still waits cannot be sent either.
            clear();
            return;
        }
    }
    if (m_user.isEmpty() && m_background.isEmpty()) {
        m_drainTimer->stop();
        m_tokens = burstTokens;
        m_lastRefill = m_clock.monotonicMs();
    }
}

void SendThrottle::clear()
{
    m_drainTimer->stop();
    // The lists are emptied and the bucket reset before any signal goes out, so a slot that calls
    // send() or queued() meets the cleared state, and a line it queues is not lost to this loop.
    const QList<Pending> lost = std::exchange(m_user, {});
    m_background.clear();
    m_tokens = burstTokens;
    m_lastRefill = m_clock.monotonicMs();
    for (const Pending &pending : lost)
        Q_EMIT userLineDropped(pending.line, pending.conversation);
}

int SendThrottle::queued() const
{
    return int(m_user.size() + m_background.size());
}

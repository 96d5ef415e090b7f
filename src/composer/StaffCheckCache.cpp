/*
 * Answers at once whether a nick is staff, from a cache that holds one nick's result. A miss hands
 * m_request a callback and reads false; the callback later fills the cache and emits staffChanged
 * if the value differs from the last one, so a reader who got false must listen for that signal or
 * ask again.
 */
#include "composer/StaffCheckCache.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/StateNotifier.h"
#include "screens/chat/ChatScreenProviders.h"

#include <QPointer>

StaffCheckCache::StaffCheckCache(Clock &clock, Request request, QObject *parent)
    : QObject(parent), m_clock(clock), m_request(std::move(request))
{
}

bool StaffCheckCache::isStaffNick(const QString &nick)
{
    const qint64 now = m_clock.monotonicMs();
    const bool sameNick = m_nick.compare(nick, Qt::CaseInsensitive) == 0;
    if (sameNick && m_askedAtMs >= 0 && now - m_askedAtMs < freshMs)
        return m_staff;
    if (m_inFlight || !m_request || nick.isEmpty())
        return false;
    // Set before the call because a request may answer synchronously, as the provider's default
    // does, and the callback drops answers that find no check in flight.
    m_inFlight = true;
    const quint64 generation = ++m_generation;
    QPointer<StaffCheckCache> self(this);
    m_request(nick, [self, generation, nick](bool staff) {
        if (!self || generation != self->m_generation || !self->m_inFlight)
            return;
        self->m_inFlight = false;
        const bool changed = staff != self->m_staff;
        self->m_nick = nick;
        self->m_staff = staff;
        // Freshness counts from the answer: one stored at 5,000 ms serves reads until 604,999, and
        // a read at 605,000 starts a new check.
        self->m_askedAtMs = self->m_clock.monotonicMs();
        if (changed)
            Q_EMIT self->staffChanged(staff);
    });
    return false;
}

StaffCheckCache &staffCheckCacheProvider(AppContainer &container)
{
    return container.provide<StaffCheckCache>("staffCheckCache", [&container] {
        // Until the moderation tools answer, the chat screen's last staff result stands.
        StateNotifier<bool> *known = &staffStatusProvider(container);
        return std::make_unique<StaffCheckCache>(clockProvider(container),
                                                 [known](const QString &, std::function<void(bool)> done) {
                                                     done(known->state());
                                                 });
    });
}

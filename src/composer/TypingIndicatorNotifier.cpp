/*
 * Publishes who is typing in each conversation as a map that listeners can watch. Notices come in
 * through onTypingNotice, which turns them into setTyping calls; setTyping replaces the state and
 * gives a non-empty nick a fresh one-shot timer in m_expiry. When that timer fires, its handler
 * blanks the entry but leaves the key in the map.
 */
#include "composer/TypingIndicatorNotifier.h"

#include "core/AppContainer.h"
#include "core/Clock.h"

TypingIndicatorNotifier::TypingIndicatorNotifier(Clock &clock, QObject *parent)
    : StateNotifier<QHash<QString, QString>>({}, parent), m_clock(clock)
{
}

TypingIndicatorNotifier::~TypingIndicatorNotifier() = default;

void TypingIndicatorNotifier::setTyping(const QString &conversation, const QString &nick)
{
    const QString key = conversation.toLower();
    // The old timer must go before a new one starts: a notice at 0 ms refreshed at 2,000 ms then
    // expires at 5,000 ms, not at 3,000 ms.
    if (auto it = m_expiry.find(key); it != m_expiry.end()) {
        (*it)->stop();
        m_expiry.erase(it);
    }
    QHash<QString, QString> next = state();
    next.insert(key, nick);
    setState(next);
    if (nick.isEmpty())
        return;
    std::shared_ptr<ClockTimer> timer(m_clock.createTimer(this).release());
    timer->setSingleShot(true);
    m_expiry.insert(key, timer);
    ClockTimer *raw = timer.get();
    connect(raw, &ClockTimer::timeout, this, [this, key, nick, raw] {
        // A newer notice from another nick keeps its entry.
        const auto it = m_expiry.constFind(key);
        if (it == m_expiry.constEnd() || it->get() != raw)
            return;
        // The map holds the only other reference, so without this copy the removal below would
        // destroy the timer whose signal is running this handler.
        const std::shared_ptr<ClockTimer> keep = *it;
        m_expiry.remove(key);
        if (state().value(key) != nick)
            return;
        QHash<QString, QString> next = state();
        next.insert(key, QString());
        setState(next);
    });
    timer->start(expiryMs);
}

void TypingIndicatorNotifier::onTypingNotice(const QString &conversation, const QString &nick, bool active)
{
    if (active) {
        setTyping(conversation, nick);
        return;
    }
    if (state().value(conversation.toLower()).compare(nick, Qt::CaseInsensitive) == 0)
        setTyping(conversation, QString());
}

TypingIndicatorNotifier &typingUsersProvider(AppContainer &container)
{
    return container.provide<TypingIndicatorNotifier>(
        "typingUsers", [&container] { return std::make_unique<TypingIndicatorNotifier>(clockProvider(container)); });
}

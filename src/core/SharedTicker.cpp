/*
 * Drives a list of callbacks from one clock timer, created by the first addListener, stopped when
 * the list empties and started again by the next listener. Tokens, not positions, identify
 * listeners, so callbacks may add or remove entries while tick() is running.
 */
#include "core/SharedTicker.h"

#include "core/AppContainer.h"
#include "core/Clock.h"

SharedTicker::SharedTicker(Clock &clock, qint64 periodMs, QObject *parent)
    : QObject(parent), m_clock(clock), m_periodMs(periodMs)
{
}

SharedTicker::~SharedTicker()
{
    // These connections lead to removeListener, which walks m_listeners, so they are cut before
    // the members are destroyed.
    for (const Listener &l : std::as_const(m_listeners))
        QObject::disconnect(l.contextGone);
}

SharedTicker::Token SharedTicker::addListener(std::function<void()> callback, QObject *context)
{
    const Token token = m_nextToken++;
    Listener listener{token, std::move(callback), {}};
    if (context)
        listener.contextGone = connect(context, &QObject::destroyed, this, [this, token] { removeListener(token); });
    m_listeners.append(std::move(listener));
    if (!m_timer) {
        m_timer = m_clock.createTimer(this);
        connect(m_timer.get(), &ClockTimer::timeout, this, &SharedTicker::tick);
    }
    // A running timer keeps its phase: at 100 ms, a listener added 60 ms after a tick is first
    // called about 40 ms later.
    if (!m_timer->isActive())
        m_timer->start(m_periodMs);
    return token;
}

void SharedTicker::removeListener(Token token)
{
    for (qsizetype i = 0; i < m_listeners.size(); ++i) {
        if (m_listeners[i].token != token)
            continue;
        QObject::disconnect(m_listeners[i].contextGone);
        m_listeners.removeAt(i);
        // Stopped, not destroyed: this may run inside the timer's own tick.
        if (m_listeners.isEmpty() && m_timer)
            m_timer->stop();
        return;
    }
}

bool SharedTicker::isRunning() const
{
    return m_timer && m_timer->isActive();
}

bool SharedTicker::isMember(Token token) const
{
    for (const Listener &l : m_listeners)
        if (l.token == token)
            return true;
    return false;
}

void SharedTicker::tick()
{
    // If listeners 1, 2 and 3 are present and 1 removes 2 and adds 4, the order stays 1, 2, 3: 2
    // fails isMember and 4 is not visited.
    QList<Token> order;
    order.reserve(m_listeners.size());
    for (const Listener &l : std::as_const(m_listeners))
        order.append(l.token);
    for (Token token : order) {
        if (!isMember(token))
            continue;
        for (const Listener &l : std::as_const(m_listeners)) {
            if (l.token == token) {
                // A copy: the callback may remove itself (and so its storage).
                const std::function<void()> callback = l.callback;
                callback();
                // The callback may have changed m_listeners and invalidated this loop's iterators,
                // so the loop must end without another step.
                break;
            }
        }
    }
}

SharedTicker &gifAvatarTickerProvider(AppContainer &container)
{
    return container.provide<SharedTicker>("gifAvatarTicker", [&] {
        return std::make_unique<SharedTicker>(clockProvider(container), 100);
    });
}

SharedTicker &animationTickerProvider(AppContainer &container)
{
    return container.provide<SharedTicker>("animationTicker", [&] {
        return std::make_unique<SharedTicker>(clockProvider(container), 66);
    });
}

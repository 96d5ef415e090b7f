#pragma once

#include "core/Clock.h"

#include <QObject>

#include <functional>
#include <memory>

// One timer slot of a session part: started again in place, and let go
// later rather than now, since a timer may be cancelled from its own timeout.
inline void cancelOwnedTimer(QObject *owner, std::unique_ptr<ClockTimer> &timer)
{
    if (!timer)
        return;
    timer->stop();
    QObject::disconnect(timer.get(), nullptr, owner, nullptr);
    timer.release()->deleteLater();
}

inline void restartOwnedTimer(QObject *owner, Clock &clock, std::unique_ptr<ClockTimer> &timer, qint64 ms,
                              bool singleShot, std::function<void()> onTimeout)
{
    cancelOwnedTimer(owner, timer);
    timer = clock.createTimer();
    timer->setSingleShot(singleShot);
    QObject::connect(timer.get(), &ClockTimer::timeout, owner, std::move(onTimeout));
    timer->start(ms);
}

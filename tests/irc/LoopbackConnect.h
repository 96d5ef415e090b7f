#pragma once

// A session connecting to a scripted plain-text server on loopback while its
// clock is virtual: the connect runs in the background and virtual time moves
// until it has finished and the session is where the test wants it.

#include "core/Clock.h"
#include "irc/IRCService.h"

#include "SpinWait.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

inline bool connectOnLoopback(VirtualClock &clock, IRCService &service, quint16 port, const std::function<bool()> &reached,
                              const QString &bouncerPassword = QString())
{
    // Shared with the task: a connect still running after a failed wait must
    // not write into this frame.
    auto done = std::make_shared<bool>(false);
    [](IRCService &s, quint16 p, QString password, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        co_await s.connect(QStringLiteral("127.0.0.1"), QStringLiteral("ana"), p, false, password);
        *finished = true;
    }(service, port, bouncerPassword, done);
    return runUntil(clock, [&] { return *done && reached(); }, 20'000);
}

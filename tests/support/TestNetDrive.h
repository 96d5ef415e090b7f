#pragma once

// For tests that take the local network's daemons down and up, and that let
// real sockets talk while the app's timers run in virtual time.

#include <QString>
#include <QStringList>

#include <functional>

class VirtualClock;

// Runs one of tests/testnet's scripts; its output goes to the test log on failure.
bool runTestnetScript(const QString &script, const QStringList &args, int timeoutMs, QString *output = nullptr);

// Moves virtual time 25 ms for every 5 ms of real time until `done` holds;
// false when `realMs` of real time pass first.
bool driveUntil(VirtualClock &clock, const std::function<bool()> &done, int realMs = 20000);

#pragma once

// For tests that take the local network's daemons down and up, and that let
// real sockets talk while the app's timers run in virtual time.

#include "TestNet.h"

#include <QString>
#include <QStringList>

#include <functional>

class VirtualClock;

// Runs one of tests/testnet's scripts; its output goes to the test log on failure.
bool runTestnetScript(const QString &script, const QStringList &args, int timeoutMs, QString *output = nullptr);

// Moves virtual time 25 ms for every 5 ms of real time until `done` holds;
// false when `realMs` of real time pass first.
bool driveUntil(VirtualClock &clock, const std::function<bool()> &done, int realMs = 20000);

// A network of the test's own, in a new folder under the temporary one (as
// root its daemons run as an unprivileged user, who must reach it).
class PrivateTestNet
{
public:
    // The failure's text, empty once everything answers.
    QString start(const QString &name);
    // Stops exactly its daemons and removes the folder.
    void stop();
    const QString &dir() const { return m_dir; }
    const TestNet &net() const { return m_net; }

private:
    QString m_dir;
    TestNet m_net;
};

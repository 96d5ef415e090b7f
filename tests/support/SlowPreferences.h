#pragma once

// A preference store whose load takes a while on the event loop, so a test
// can act while it is still loading.

#include "core/Preferences.h"

#include <QSettings>
#include <QString>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>
#include <memory>

namespace testsupport {

// The file and delay are parameters, so they live in the coroutine frame: a
// capturing coroutine lambda reads its captures from the lambda object, which
// dies with the store while the load is still waiting. The token tells
// whether the store is still there; a store that went away leaves the disk
// alone (its test directory may be gone already).
inline QCoro::Task<std::shared_ptr<QSettings>> openAfter(std::weak_ptr<const int> store, QString file, int delayMs)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    if (store.expired())
        co_return std::shared_ptr<QSettings>();
    auto settings = std::make_shared<QSettings>(file, QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    co_return settings;
}

inline std::unique_ptr<Preferences> slowPreferences(const QString &file, int delayMs)
{
    auto token = std::make_shared<const int>(0);
    return std::make_unique<Preferences>(
        [token, file, delayMs] { return openAfter(std::weak_ptr<const int>(token), file, delayMs); });
}

} // namespace testsupport

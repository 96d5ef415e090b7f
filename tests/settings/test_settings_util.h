#pragma once

// Helpers shared by the settings record tests: a container whose preference
// store is a temporary INI file, and raw access to that file.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Preferences.h"

#include "TestEnv.h"

#include <QHash>
#include <QSettings>
#include <QString>
#include <QTest>

#include <memory>
#include <optional>

namespace settingstest {

// Writes values straight into the INI file, as another build or a hand edit
// would have left them.
inline void writeRaw(const QString &file, const QHash<QString, QString> &values)
{
    QSettings ini(file, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ini.setValue(it.key(), it.value());
    ini.sync();
}

// The raw text under `key` in the file, or none when the key is absent.
inline std::optional<QString> readRaw(const QString &file, const QString &key)
{
    QSettings ini(file, QSettings::IniFormat);
    if (!ini.contains(key))
        return std::nullopt;
    const QVariant v = ini.value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

// One application's container over the INI file `file`, with a virtual clock.
struct App {
    explicit App(const QString &file)
    {
        prefs = &container.set<Preferences>("preferences", std::make_unique<Preferences>(file));
        clock = &container.set<Clock>("clock", std::make_unique<VirtualClock>());
    }
    // Flushes what the store holds to the file.
    void sync() { prefs->sync(); }

    AppContainer container;
    Preferences *prefs = nullptr;
    VirtualClock *clock = nullptr;
};

// Log lines that name `key` between quotes.
inline int logsFor(const TestEnv &env, const QString &key)
{
    return env.countLog(QLatin1Char('"') + key + QLatin1Char('"'));
}

} // namespace settingstest

#pragma once

// Helpers shared by the settings record tests: a container whose preference
// store is a temporary INI file, and raw access to that file.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Preferences.h"

#include "TestEnv.h"

#include <QHash>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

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

// The preference file in the test's folder, holding `values` as raw texts
// (none: the file is not written).
inline QString prefsFile(const TestEnv &env, const QHash<QString, QString> &values = {})
{
    const QString file = env.path(QStringLiteral("prefs.ini"));
    if (!values.isEmpty())
        writeRaw(file, values);
    return file;
}

// The preference file holding `raw` under `key`; a null `raw` leaves the key
// absent.
inline QString prefsFileWith(const TestEnv &env, const QString &key, const QString &raw)
{
    return raw.isNull() ? prefsFile(env) : prefsFile(env, {{key, raw}});
}

// One application's container over the INI file `file`, with a virtual clock.
struct App {
    explicit App(const QString &file)
    {
        prefs = &container.set<Preferences>("preferences", std::make_unique<Preferences>(file));
        clock = &container.set<Clock>("clock", std::make_unique<VirtualClock>());
    }
    // Flushes what the store holds to the file.
    void sync() { QVERIFY(prefs->waitForFlush()); }

    AppContainer container;
    Preferences *prefs = nullptr;
    VirtualClock *clock = nullptr;
};

// Log lines that name `key` between quotes.
inline int logsFor(const TestEnv &env, const QString &key)
{
    return env.countLog(QLatin1Char('"') + key + QLatin1Char('"'));
}

// Columns of a load table: the key, its raw text (null: absent), the value
// expected once loaded and how many log lines name the key.
inline void addLoadColumns()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("logs");
}

inline void loadRow(const QString &key, const char *tag, const QString &raw, const QVariant &expected, int logs)
{
    QTest::addRow("%s %s", qPrintable(key), tag) << key << raw << expected << logs;
}

// Switches: absent gives the missing-key value, the other value stored reads
// back, an unreadable `wrong` text gives the default and one log line. `row`
// adds one row (key, tag, raw, expected, logs).
template <class Row = decltype(&loadRow)>
void addSwitchLoadRows(const QList<std::pair<QString, bool>> &switches, const QString &wrong, Row row = &loadRow)
{
    for (const auto &[key, def] : switches) {
        row(key, "absent", QString(), def, 0);
        row(key, "stored", def ? QStringLiteral("false") : QStringLiteral("true"), !def, 0);
        row(key, "wrong type", wrong, def, 1);
    }
}

// An enumeration value: its stored text is `stored`, which `fromStored` reads
// back as the value, and its enum name is `text`. Check
// QTest::currentTestFailed() before comparing more.
template <class E, class FromStored>
void checkEnumTexts(E value, const QString &stored, const QString &text, FromStored fromStored)
{
    QCOMPARE(storedText(value), stored);
    QCOMPARE(fromStored(stored), value);
    QCOMPARE(enumText(value), text);
}

// The keys, `except` aside, whose fields differ between two records.
template <class Record, class FieldOf>
QStringList differingFields(const Record &a, const Record &b, const QStringList &keys, FieldOf fieldOf,
                            const QString &except = QString())
{
    QStringList out;
    for (const QString &key : keys) {
        if (key != except && fieldOf(a, key) != fieldOf(b, key))
            out.append(key);
    }
    return out;
}

} // namespace settingstest

#pragma once

#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppContainer;
class PreferencesWriter;
class WriteProgress;

// The key-value preference store (an INI file through QSettings). The load is
// single-flight and never blocks the caller: every reader awaits the same
// pending load; a failed load is forgotten so the next reader tries again.
// Typed reads fall back to the given default (and log once per key) when the
// stored value has the wrong type. The values in memory are the truth: a
// change is seen at once, and a writer thread puts a copy of all of them on
// disk, so the caller never waits for the file system.
class Preferences : public QObject
{
    Q_OBJECT
public:
    // Produces the opened settings, or null when the store can't be opened.
    using Loader = std::function<QCoro::Task<std::shared_ptr<QSettings>>()>;

    // The store at `filePath` (the default: "<config>/tertulia.ini").
    explicit Preferences(QString filePath = defaultFilePath(), QObject *parent = nullptr);
    // A store with its own loader (tests: slow or failing loads).
    explicit Preferences(Loader loader, QObject *parent = nullptr);
    ~Preferences() override;

    static QString defaultFilePath();

    // Awaits the shared load; true when the store is ready.
    QCoro::Task<bool> ensureLoaded();
    // Starts the load without waiting for it (main() does this).
    void startLoading();
    bool isLoaded() const { return m_loaded; }

    bool contains(const QString &key) const;
    void remove(const QString &key);

    bool getBool(const QString &key, bool fallback) const;
    int getInt(const QString &key, int fallback) const;
    double getDouble(const QString &key, double fallback) const;
    QString getString(const QString &key, const QString &fallback = {}) const;
    QStringList getStringList(const QString &key, const QStringList &fallback = {}) const;
    // Maps and records are kept as JSON text.
    QJsonValue getJson(const QString &key, const QJsonValue &fallback = {}) const;

    // Every stored value as QSettings would return it.
    QMap<QString, QVariant> values() const { return m_values; }
    QVariant rawValue(const QString &key) const { return raw(key); }

    std::optional<bool> readBool(const QString &key) const;
    std::optional<int> readInt(const QString &key) const;
    std::optional<double> readDouble(const QString &key) const;
    std::optional<QString> readString(const QString &key) const;
    std::optional<QStringList> readStringList(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setInt(const QString &key, int value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setStringList(const QString &key, const QStringList &value);
    void setJson(const QString &key, const QJsonValue &value);

    // Starts writing the pending changes now, without waiting for the disk.
    void sync();
    // Awaits the write of every change made so far; false (logged, retried
    // later) when the file could not be written.
    QCoro::Task<bool> flush();
    // Waits at most `timeoutMs` for that write: only where the loop is ending
    // (quit) or in tests. False on a failed write or time-out.
    bool waitForFlush(int timeoutMs = 5000);
    bool hasWriteError() const { return m_failedSyncs > 0; }

    static constexpr int retryFirstMs = 1000;
    static constexpr int retryMaxMs = 60000;

Q_SIGNALS:
    void loaded(bool ok);
    void valueChanged(const QString &key);
    // A write finished; `ok` is false when the disk refused it.
    void flushed(bool ok);

private:
    QCoro::Task<> runLoad();
    QVariant raw(const QString &key) const;
    void write(const QString &key, const QVariant &value);
    void reportWrongType(const QString &key, const char *expected) const;
    void scheduleSync();
    void postWrite();
    void writeDone(quint64 seq, bool ok, const QString &reason);

    Loader m_loader;
    QMap<QString, QVariant> m_values;
    QString m_path;
    QSettings::Format m_format = QSettings::IniFormat;
    bool m_loaded = false;
    bool m_loading = false;
    // Changes made (m_generation), and the last one handed to the writer.
    quint64 m_generation = 0;
    quint64 m_written = 0;
    // Each hand-over to the writer, and the change it carried.
    quint64 m_postSeq = 0;
    quint64 m_posted = 0;
    quint64 m_postedGeneration = 0;
    bool m_inFlight = false;
    PreferencesWriter *m_writer = nullptr;
    std::shared_ptr<WriteProgress> m_writeState;
    mutable QSet<QString> m_reportedKeys;
    QTimer *m_syncTimer = nullptr;
    int m_failedSyncs = 0;
};

Preferences &preferencesProvider(AppContainer &container);

#pragma once

#include <QJsonValue>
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

// The key-value preference store (an INI file through QSettings). The load is
// single-flight and never blocks the caller: every reader awaits the same
// pending load; a failed load is forgotten so the next reader tries again.
// Typed reads fall back to the given default (and log once per key) when the
// stored value has the wrong type.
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
    bool isLoaded() const { return m_settings != nullptr; }

    bool contains(const QString &key) const;
    void remove(const QString &key);

    bool getBool(const QString &key, bool fallback) const;
    int getInt(const QString &key, int fallback) const;
    double getDouble(const QString &key, double fallback) const;
    QString getString(const QString &key, const QString &fallback = {}) const;
    QStringList getStringList(const QString &key, const QStringList &fallback = {}) const;
    // Maps and records are kept as JSON text.
    QJsonValue getJson(const QString &key, const QJsonValue &fallback = {}) const;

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

    // Writes pending changes to disk now; false (logged, retried later)
    // when the file could not be written.
    bool sync();
    bool hasWriteError() const { return m_failedSyncs > 0; }

    static constexpr int retryFirstMs = 1000;
    static constexpr int retryMaxMs = 60000;

Q_SIGNALS:
    void loaded(bool ok);
    void valueChanged(const QString &key);

private:
    QCoro::Task<> runLoad();
    QVariant raw(const QString &key) const;
    void write(const QString &key, const QVariant &value);
    void reportWrongType(const QString &key, const char *expected) const;
    void scheduleSync();
    bool reopenAndRewrite();

    Loader m_loader;
    std::shared_ptr<QSettings> m_settings;
    bool m_loading = false;
    mutable QSet<QString> m_reportedKeys;
    QTimer *m_syncTimer = nullptr;
    int m_failedSyncs = 0;
};

Preferences &preferencesProvider(AppContainer &container);

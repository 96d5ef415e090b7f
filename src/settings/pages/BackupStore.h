#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppContainer;
class FileWriter;
class ImageCache;
class Preferences;

// A backup of the preference store as one JSON file:
// {"format":"tertulia-backup","version":1,"preferences":{key: value, …}}.
// Secrets are never in it (they live in the keychain), nor the message list.
class BackupStore : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
    static inline const QString kFormat = QStringLiteral("tertulia-backup");
    static constexpr int kVersion = 1;

    // `prefsFile` is the store's INI file; backups go to `documentsDir`,
    // written by `writer` (a thread of the store's own when none).
    BackupStore(Preferences &prefs, QString prefsFile, QString documentsDir, QObject *parent = nullptr,
                FileWriter *writer = nullptr);

    // The path of the file once it is on disk, or none.
    virtual QCoro::Task<std::optional<QString>> create();
    // True when every key of a valid file was written; any failure changes nothing.
    virtual QCoro::Task<bool> restore(QString path);

    // Runs after a restore was written (the live notifiers re-read their keys).
    void setRestoredHook(std::function<QCoro::Task<>()> hook) { m_restored = std::move(hook); }

    // Checks a backup's bytes; the preferences, or none with the reason.
    static std::optional<QJsonObject> validate(const QByteArray &data, QString *reason);

private:
    QJsonObject currentPreferences() const;

    Preferences &m_prefs;
    QString m_prefsFile;
    QString m_documentsDir;
    std::function<QCoro::Task<>()> m_restored;
    FileWriter *m_writer;
};

BackupStore &backupStoreProvider(AppContainer &container);

// The temporary data: the image disk caches (the cache folder) and the
// decoded images in memory.
class CacheStore : public QObject
{
    Q_OBJECT
public:
    CacheStore(QString cacheDir, ImageCache *decoded, QObject *parent = nullptr);
    QString directory() const { return m_dir; }

    virtual QCoro::Task<> init();
    virtual QCoro::Task<qint64> sizeInBytes();
    virtual QCoro::Task<> clear();

private:
    QString m_dir;
    ImageCache *m_decoded;
};

CacheStore &cacheStoreProvider(AppContainer &container);

// Makes the running preference-backed notifiers read their keys again.
QCoro::Task<> rereadPreferenceNotifiers(AppContainer &container);

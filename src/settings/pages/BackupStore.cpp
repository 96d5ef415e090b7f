/*
 * Saves the preference store to a JSON file, restores it from one, and measures and empties the
 * cache folder. A restore checks the whole file before touching the store, remembers the old
 * values, writes the new ones and flushes; if the flush fails, it undoes the writes. After a
 * successful flush a hook makes the live notifiers re-read their keys, since they hold state of
 * their own. The store must be loaded before its values are read, and coroutines that use members
 * after a wait first check that their object still exists. The providers at the end wire both
 * stores into the container.
 */
#include "settings/pages/BackupStore.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/FileWriter.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "emoji/ImageCache.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/SessionSettings.h"
#include "settings/pages/ChannelBackgrounds.h"
#include "store/ConversationNotifiers.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QStandardPaths>

namespace {
const QString kTag = QStringLiteral("BackupStore");
// The message list is not a setting; it never travels in a backup.
const QString kMessageList = QStringLiteral("all_messages_history");

// Accepts just the shapes writeValue can store: booleans, numbers, strings and arrays of strings.
// Null, objects and mixed or nested arrays are refused. An empty array passes and becomes an empty
// string list.
bool isStorable(const QJsonValue &v)
{
    if (v.isBool() || v.isDouble() || v.isString())
        return true;
    if (!v.isArray())
        return false;
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isString())
            return false;
    }
    return true;
}

// Expects a value that isStorable has accepted; the last branch takes whatever is left to be an
// array of strings.
void writeValue(Preferences &prefs, const QString &key, const QJsonValue &v)
{
    if (v.isBool()) {
        prefs.setBool(key, v.toBool());
    } else if (v.isDouble()) {
        const double d = v.toDouble();
        // JSON has a single number type, so the int or double setter is chosen by value: 14 goes
        // to setInt, 1.5 to setDouble, and 3000000000 to setDouble too because it doesn't fit an
        // int. The limit is strict, so 2147483647 itself is stored as a double.
        if (d == double(qint64(d)) && std::abs(d) < 2147483647.0)
            prefs.setInt(key, int(d));
        else
            prefs.setDouble(key, d);
    } else if (v.isString()) {
        prefs.setString(key, v.toString());
    } else {
        QStringList list;
        for (const QJsonValue &item : v.toArray())
            list.append(item.toString());
        prefs.setStringList(key, list);
    }
}

// Gives each stored type the JSON form that writeValue can read back. Types not named here go out
// as their text, so a value is never left out for its type.
QJsonValue jsonOf(const QVariant &raw)
{
    if (raw.typeId() == QMetaType::QStringList)
        return QJsonArray::fromStringList(raw.toStringList());
    if (raw.typeId() == QMetaType::Bool)
        return raw.toBool();
    if (raw.typeId() == QMetaType::Int || raw.typeId() == QMetaType::LongLong || raw.typeId() == QMetaType::Double)
        return raw.toDouble();
    return raw.toString();
}
} // namespace

// A writer passed in is borrowed and must outlive this object; one made here is a child and dies
// with it. The preferences are held by reference and must outlive it as well.
BackupStore::BackupStore(Preferences &prefs, QString prefsFile, QString documentsDir, QObject *parent, FileWriter *writer)
    : QObject(parent), m_prefs(prefs), m_prefsFile(std::move(prefsFile)), m_documentsDir(std::move(documentsDir)),
      m_writer(writer ? writer : new FileWriter(QStringLiteral("backup"), this))
{
}

QJsonObject BackupStore::currentPreferences() const
{
    // What the store holds, as the store itself reads it.
    const QMap<QString, QVariant> values = m_prefs.values();
    QJsonObject out;
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Skipped here as well as in restore, so a file that carries this key still can't change
        // the message list.
        if (it.key() == kMessageList)
            continue;
        out.insert(it.key(), jsonOf(it.value()));
    }
    return out;
}

// Loads and flushes the preferences before copying them, and gives up when either fails, so a
// backup is not made from a store that couldn't be read or saved.
QCoro::Task<std::optional<QString>> BackupStore::create()
{
    QPointer<BackupStore> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    // The order matters: self is tested before m_prefs is used, and again after the flush, because
    // that wait is another chance for this object to be destroyed. Short-circuiting keeps the
    // flush from running after a failed load.
    if (!self || !ok || !co_await m_prefs.flush() || !self) {
        Log::warn(kTag, QStringLiteral("No se pudo leer la configuración para el backup"));
        co_return std::nullopt;
    }
    QJsonObject root;
    root.insert(QStringLiteral("format"), kFormat);
    root.insert(QStringLiteral("version"), kVersion);
    root.insert(QStringLiteral("preferences"), currentPreferences());
    // The name carries the local time down to the second.
    const QString path = QDir(m_documentsDir).filePath(
        QStringLiteral("tertulia-backup-%1.json").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    // The values are copied here; the text and the disk are the writer's.
    // Named, not a temporary of the awaited call (GCC 12 destroys those twice).
    FileWriter::CheckedProducer produce = [root](QString *) -> std::optional<QByteArray> { return QJsonDocument(root).toJson(); };
    QCoro::Task<FileWriter::Outcome> write = m_writer->writeFile(path, std::move(produce));
    // Past this wait only locals are used, so no further check of self is needed.
    const FileWriter::Outcome done = co_await std::move(write);
    if (!done.ok) {
        Log::warn(kTag, QStringLiteral("No se pudo escribir el backup ") + path + QStringLiteral(": ") + done.error);
        co_return std::nullopt;
    }
    Log::info(kTag, QStringLiteral("Backup creado en ") + path);
    co_return path;
}

// Runs from the cheapest check to the most detailed and stops at the first failure. It writes
// nothing but the reason, which may be null when the caller doesn't want it. On success the values
// are returned as they stand, including the message list key, which restore skips itself.
std::optional<QJsonObject> BackupStore::validate(const QByteArray &data, QString *reason)
{
    auto fail = [reason](const QString &why) -> std::optional<QJsonObject> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    // The limit itself is allowed: 5242880 bytes pass, 5242881 don't.
    if (data.size() > kMaxBytes)
        return fail(QStringLiteral("el archivo pasa de 5 MB"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("no es un objeto JSON"));
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != kFormat)
        return fail(QStringLiteral("no es un backup de Tertulia"));
    const QJsonValue version = root.value(QStringLiteral("version"));
    // The type is tested as well as the value, so the string "1" is refused just like the number
    // 2.
    if (!version.isDouble() || version.toDouble() != kVersion)
        return fail(QStringLiteral("versión de backup desconocida"));
    const QJsonValue prefs = root.value(QStringLiteral("preferences"));
    if (!prefs.isObject())
        return fail(QStringLiteral("faltan los ajustes"));
    const QJsonObject values = prefs.toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        // One bad entry rejects the whole file, so restore never starts on a backup that it could
        // write only in part.
        if (it.key().isEmpty() || !isStorable(it.value()))
            return fail(QStringLiteral("valor no válido en la clave ") + it.key());
    }
    return values;
}

// Merges rather than replaces: keys in the store that the backup doesn't mention keep their
// values. Returns true only after the flush has succeeded and the hook, if set, has finished.
QCoro::Task<bool> BackupStore::restore(QString path)
{
    QPointer<BackupStore> self(this);
    QFile file(path);
    // Checked before opening, so an oversized file is not read into memory. A missing file has
    // size 0, passes here and fails at open().
    if (QFileInfo(path).size() > kMaxBytes) {
        Log::warn(kTag, QStringLiteral("Backup rechazado (más de 5 MB): ") + path);
        co_return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        Log::warn(kTag, QStringLiteral("No se pudo abrir el backup ") + path + QStringLiteral(": ") + file.errorString());
        co_return false;
    }
    // Reading one byte past the limit catches a file that grew after the size check: it yields
    // 5242881 bytes and validate refuses it, while memory use stays bounded.
    const QByteArray data = file.read(kMaxBytes + 1);
    file.close();
    QString reason;
    const std::optional<QJsonObject> values = validate(data, &reason);
    if (!values) {
        Log::warn(kTag, QStringLiteral("Backup rechazado: ") + reason);
        co_return false;
    }
    // The old values can be collected only from a loaded store; otherwise a key might look absent
    // when it isn't.
    const bool ok = co_await m_prefs.ensureLoaded();
    if (!self || !ok)
        co_return false;
    // What the keys held before, to put back when the store can't take the new values.
    QHash<QString, QVariant> old;
    // Must finish before the first write. A key that was absent gets no entry in the map, and the
    // undo step reads that gap as "remove it".
    for (auto it = values->begin(); it != values->end(); ++it) {
        if (it.key() == kMessageList)
            continue;
        if (m_prefs.contains(it.key()))
            old.insert(it.key(), m_prefs.rawValue(it.key()));
    }
    for (auto it = values->begin(); it != values->end(); ++it) {
        if (it.key() != kMessageList)
            writeValue(m_prefs, it.key(), it.value());
    }
    // The writes above count as restored only once this reports success; on failure they are
    // undone key by key.
    const bool written = co_await m_prefs.flush();
    if (!self)
        co_return false;
    if (!written) {
        for (auto it = values->begin(); it != values->end(); ++it) {
            const QString &key = it.key();
            if (key == kMessageList)
                continue;
            // The backup introduced this key, so putting things back means deleting it rather than
            // storing an empty value.
            if (!old.contains(key))
                m_prefs.remove(key);
            else if (old.value(key).typeId() == QMetaType::QStringList)
                m_prefs.setStringList(key, old.value(key).toStringList());
            else
                m_prefs.setString(key, old.value(key).toString());
        }
        m_prefs.sync();
        Log::warn(kTag, QStringLiteral("No se pudo guardar el backup restaurado; la configuración queda como estaba"));
        co_return false;
    }
    Log::info(kTag, QStringLiteral("Backup restaurado desde ") + path);
    // Runs only after a successful flush, so the notifiers never re-read values that are about to
    // be undone. Waiting for it means the caller hears of success when the live state is already
    // up to date.
    if (m_restored)
        co_await m_restored();
    co_return true;
}

// ---- cache ----------------------------------------------------------------------------------

CacheStore::CacheStore(QString cacheDir, ImageCache *decoded, QObject *parent)
    : QObject(parent), m_dir(std::move(cacheDir)), m_decoded(decoded)
{
}

// mkpath also creates missing parents and succeeds when the folder is already there, so calling
// this repeatedly does no harm.
QCoro::Task<> CacheStore::init()
{
    QDir().mkpath(m_dir);
    co_return;
}

// Adds up the sizes of files at every depth, hidden ones included; folders themselves add nothing,
// and a missing or empty cache folder gives 0. It never suspends, so the walk runs to its end on
// the calling thread.
QCoro::Task<qint64> CacheStore::sizeInBytes()
{
    qint64 total = 0;
    QDirIterator it(m_dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    co_return total;
}

// Empties the folder but keeps the folder itself. An entry that can't be deleted is logged and the
// loop goes on to the next.
QCoro::Task<> CacheStore::clear()
{
    QDir dir(m_dir);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const bool removed = entry.isDir() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                           : QFile::remove(entry.absoluteFilePath());
        if (!removed)
            Log::warn(kTag, QStringLiteral("No se pudo borrar del caché: ") + entry.absoluteFilePath());
    }
    // Images already decoded live in memory, apart from the files, and have to be dropped
    // separately. The pointer may be null when there is no such cache.
    if (m_decoded)
        m_decoded->clear();
    co_return;
}

// ---- providers ------------------------------------------------------------------------------

namespace {
// A fresh notifier over the same store reads the keys as the live one
// would; the live one takes its state.
template <class Notifier, class Make>
QCoro::Task<> reread(Notifier *live, Make make)
{
    // Called before the first wait, while the references captured by the caller's lambda are
    // certain to be valid.
    std::unique_ptr<Notifier> fresh = make();
    co_await fresh->ensureLoaded();
    if (live)
        live->setState(fresh->state());
}
} // namespace

// has() is asked before each provider call, so a notifier that the container doesn't hold is
// passed over. The rereads run one after another, each finished before the next begins.
QCoro::Task<> rereadPreferenceNotifiers(AppContainer &container)
{
    Preferences &prefs = preferencesProvider(container);
    if (container.has("simpleMode"))
        co_await reread(&simpleModeProvider(container), [&] { return std::make_unique<SimpleModeNotifier>(prefs); });
    if (container.has("reduceMotion"))
        co_await reread(&reduceMotionProvider(container), [&] {
            return std::make_unique<ReduceMotionNotifier>(prefs, platformDisablesAnimations());
        });
    if (container.has("textScaleLevel"))
        co_await reread(&textScaleLevelProvider(container), [&] { return std::make_unique<TextScaleLevelNotifier>(prefs); });
    if (container.has("quickReplies"))
        co_await reread(&quickRepliesProvider(container), [&] { return std::make_unique<QuickRepliesNotifier>(prefs); });
    if (container.has("useNoticeForPrivate"))
        co_await reread(&useNoticeForPrivateProvider(container),
                        [&] { return std::make_unique<UseNoticeForPrivateNotifier>(prefs); });
    // The temporary away-message and ignore-privates notifiers get the same sink, which their
    // constructors require.
    SessionSettingsSink &sink = sessionSettingsSinkProvider(container);
    if (container.has("defaultAwayMessage"))
        co_await reread(&defaultAwayMessageProvider(container),
                        [&] { return std::make_unique<DefaultAwayMessageNotifier>(prefs, sink); });
    if (container.has("ignoreAllPrivates"))
        co_await reread(&ignoreAllPrivatesProvider(container),
                        [&] { return std::make_unique<IgnoreAllPrivatesNotifier>(prefs, sink); });
    if (container.has("messageDisplaySettings"))
        co_await reread(&messageDisplayProvider(container), [&] { return std::make_unique<MessageDisplayNotifier>(prefs); });
    if (container.has("notificationSettings"))
        co_await reread(&notificationSettingsProvider(container), [&] {
            return std::make_unique<NotificationSettingsNotifier>(prefs, clockProvider(container));
        });
    // This one needs no temporary notifier: its single key is read straight from the preferences,
    // with true when the key is absent.
    if (container.has("chatHistoryEnabled"))
        chatHistoryEnabledProvider(container).setState(prefs.getBool(QStringLiteral("chat_history_enabled"), true));
    // Here the live object loads again by itself instead of taking the state of a fresh one.
    if (container.has("channelBackgrounds"))
        co_await channelBackgroundsProvider(container).load();
}

// The container owns the store, so it gets no QObject parent. The writer is the container's shared
// one for user files and is only borrowed.
BackupStore &backupStoreProvider(AppContainer &container)
{
    return container.provide<BackupStore>("backupStore", [&container] {
        auto store = std::make_unique<BackupStore>(
            preferencesProvider(container), Preferences::defaultFilePath(),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), nullptr, &userFilesWriterProvider(container));
        // The hook captures the container by reference, so the container must outlive any restore
        // still running.
        store->setRestoredHook([&container] { return rereadPreferenceNotifiers(container); });
        return store;
    });
}

// Uses the application's whole cache location, so clearing removes everything kept there, not just
// images. The decoded image cache is borrowed from the container.
CacheStore &cacheStoreProvider(AppContainer &container)
{
    return container.provide<CacheStore>("cacheStore", [&container] {
        return std::make_unique<CacheStore>(QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                                            &imageCacheProvider(container));
    });
}

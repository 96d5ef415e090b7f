/*
 * Keeps the preferences as a map in memory and writes whole copies of it to an INI file from a
 * second thread. A load runs as a coroutine, copies the file into m_values and emits loaded; until
 * it succeeds, reads find nothing and changes are ignored. A real change raises m_generation and
 * arms a timer, which leads through sync() and postWrite() to a queued PreferencesWriter::write().
 * The answer comes back to writeDone(), which moves m_written forward or arms a retry. One write
 * is in flight at a time, and flush() and waitForFlush() compare m_written with the generation
 * they started from.
 */
#include "core/Preferences.h"

#include "core/AppContainer.h"
#include "core/Log.h"
#include "core/NextSignal.h"
#include "core/WriteProgress.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <condition_variable>
#include <mutex>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

namespace {

const QString kTag = QStringLiteral("Preferences");

// Opens the INI file; a file that QSettings can't parse is moved aside (kept,
// never overwritten) and the store starts empty.
std::shared_ptr<QSettings> openIni(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Owner-only permissions are set only on a folder created here; one that already exists keeps
    // its own.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto settings = std::make_shared<QSettings>(path, QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    if (settings->status() == QSettings::FormatError) {
        const QString aside = path + QStringLiteral(".corrupto-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        // Let go of the damaged file before it is renamed and the same path is opened again.
        settings.reset();
        if (!QFile::rename(path, aside)) {
            // Writing the defaults would overwrite what may still be saved by hand.
            Log::error(kTag, QStringLiteral("El archivo de preferencias %1 está dañado y no se pudo apartar; no se usará.").arg(path));
            return nullptr;
        }
        Log::warn(kTag, QStringLiteral("El archivo de preferencias %1 está dañado; se apartó como %2 y se usan los valores por defecto.")
                            .arg(path, aside));
        settings = std::make_shared<QSettings>(path, QSettings::IniFormat);
        settings->setFallbacksEnabled(false);
    }
    // Covers the first open and the reopened store alike. A missing file is no error to QSettings:
    // it simply yields no keys. The null result makes runLoad() report a failed load.
    if (settings->status() == QSettings::AccessError) {
        Log::error(kTag, QStringLiteral("No se pudo abrir el archivo de preferencias %1.").arg(path));
        return nullptr;
    }
    return settings;
}

// Yields once so a caller in main() is never blocked by the file read. The
// path and owner are parameters, so they live in the coroutine frame: a
// capturing lambda's captures die with the store while the coroutine waits.
QCoro::Task<std::shared_ptr<QSettings>> openIniSoon(QPointer<QObject> owner, QString path)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!owner)
        co_return std::shared_ptr<QSettings>();   // the store went away: leave the disk alone
    co_return openIni(path);
}

} // namespace

// What the UI thread and the writer both see: the last write finished.
// Lives on its own thread; writes whole copies of the values, in order.
class PreferencesWriter final : public QObject
{
    Q_OBJECT
public:
    explicit PreferencesWriter(std::shared_ptr<WriteProgress> state) : m_state(std::move(state)) {}

    // Runs on the writer's thread, through a queued call. The file ends up with exactly the keys
    // of `values`: with a and b on disk and only a in the copy, b is removed, which is how
    // Preferences::remove() reaches the disk.
    void write(const QString &path, QSettings::Format format, const QMap<QString, QVariant> &values, quint64 seq)
    {
        // A fresh QSettings each time: one that met an error keeps it.
        QSettings ini(path, format);
        ini.setFallbacksEnabled(false);
        for (const QString &k : ini.allKeys())
            if (!values.contains(k))
                ini.remove(k);
        for (auto it = values.begin(); it != values.end(); ++it)
            ini.setValue(it.key(), it.value());
        // Writes now instead of in the destructor, so that status() below tells how this very
        // write went.
        ini.sync();
        const bool ok = ini.status() == QSettings::NoError;
        const QString reason = ok ? QString()
                                  : ini.status() == QSettings::AccessError ? QStringLiteral("error de acceso")
                                                                           : QStringLiteral("error de formato");
        // Only the user reads the preference file.
        if (ok && QFile::exists(path))
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The outcome goes out twice. finish() serves a thread blocked in waitForFlush(), which
        // runs no event loop; the signal serves the normal path. writeDone() acts on only one of
        // them.
        m_state->finish(seq, ok, reason);
        Q_EMIT written(seq, ok, reason);
    }

Q_SIGNALS:
    void written(quint64 seq, bool ok, const QString &reason);

private:
    // Shared with Preferences, so it stays alive for a writer that the destructor has to leave
    // behind.
    std::shared_ptr<WriteProgress> m_state;
};

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/tertulia.ini");
}

Preferences::Preferences(QString filePath, QObject *parent)
    : QObject(parent)
    , m_loader([this, filePath] { return openIniSoon(this, filePath); })
{
}

Preferences::Preferences(Loader loader, QObject *parent) : QObject(parent), m_loader(std::move(loader)) {}

Preferences::~Preferences()
{
    // Quit: what is not on disk yet gets a bounded wait, never an endless one.
    if (m_loaded && (m_generation != m_written || m_failedSyncs > 0))
        waitForFlush(2000);
    if (m_writer) {
        // From here on no answer is taken in; the store is going away.
        disconnect(m_writer, nullptr, this, nullptr);
        QThread *thread = m_writer->thread();
        // Queued behind writes already posted to the writer, so those run before the thread's loop
        // ends. With the flush above, the destructor can block for about 2 + 2 seconds.
        QMetaObject::invokeMethod(m_writer, [thread] { thread->quit(); }, Qt::QueuedConnection);
        // A writer stuck in the file system is left behind.
        if (thread->wait(QDeadlineTimer(2000)))
            delete thread;
    }
}

void Preferences::startLoading()
{
    if (m_loaded || m_loading)
        return;
    // Set before the call: a loader that never suspends finishes inside runLoad(), which clears
    // the flag. Set afterwards, it would stay true and block later loads.
    m_loading = true;
    runLoad();
}

QCoro::Task<> Preferences::runLoad()
{
    // The store can be destroyed while the loader waits, so no member is touched after the
    // co_await until this is checked.
    QPointer<Preferences> self(this);
    std::shared_ptr<QSettings> settings = co_await m_loader();
    if (!self)
        co_return;
    // Cleared before either emission, so that after a failure a slot or a later ensureLoaded() can
    // start a new load.
    m_loading = false;
    if (!settings) {
        Log::error(kTag, QStringLiteral("No se pudieron cargar las preferencias; se volverá a intentar en la próxima lectura."));
        Q_EMIT loaded(false);
        co_return;
    }
    // The writer opens its own QSettings, so only the path and format are kept; from here on
    // m_values is the store.
    m_path = settings->fileName();
    m_format = settings->format();
    m_values.clear();
    for (const QString &k : settings->allKeys())
        m_values.insert(k, settings->value(k));
    m_loaded = true;
    Q_EMIT loaded(true);
}

QCoro::Task<bool> Preferences::ensureLoaded()
{
    if (m_loaded)
        co_return true;
    QPointer<Preferences> self(this);
    if (!m_loading) {
        startLoading();
        // A loader that never suspends has already finished here.
        if (m_loaded)
            co_return true;
        // Neither loaded nor loading means the loader failed without suspending. Its signal has
        // already gone out, so waiting for it would not end.
        if (!m_loading)
            co_return false;
    }
    // The load is still suspended, so its signal is yet to come. Callers that arrive meanwhile
    // share this one load.
    const bool ok = co_await qCoro(this, &Preferences::loaded);
    co_return self && ok;
}

namespace {

// The key as QSettings spells it: '/' between groups, none at the ends.
QString normalizedKey(const QString &key)
{
    // For example "/ui\font//size/" gives "ui/font/size": the backslash becomes a slash, the
    // leading and the doubled slash are skipped, and the last one is chopped.
    QString out;
    out.reserve(key.size());
    for (QChar c : key) {
        if (c == u'\\')
            c = u'/';
        if (c == u'/' && (out.isEmpty() || out.endsWith(u'/')))
            continue;
        out.append(c);
    }
    if (out.endsWith(u'/'))
        out.chop(1);
    return out;
}

} // namespace

// Before the load the map is empty, so the result is an invalid QVariant and the getters return
// their fallback.
QVariant Preferences::raw(const QString &key) const { return m_values.value(normalizedKey(key)); }

bool Preferences::contains(const QString &key) const { return m_values.contains(normalizedKey(key)); }

void Preferences::remove(const QString &key)
{
    if (!m_loaded)
        return;
    // As QSettings does: the key and every key under it.
    const QString k = normalizedKey(key);
    // The slash keeps the match to whole groups: removing "ui" takes "ui/font" but leaves
    // "uifont".
    const QString prefix = k + u'/';
    bool changed = false;
    for (auto it = m_values.begin(); it != m_values.end();) {
        // An empty key, or one made only of slashes, clears the whole store.
        if (k.isEmpty() || it.key() == k || it.key().startsWith(prefix)) {
            it = m_values.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed) {
        ++m_generation;
        scheduleSync();
    }
    // Sent even if nothing matched, with the key as the caller spelled it.
    Q_EMIT valueChanged(key);
}

void Preferences::reportWrongType(const QString &key, const char *expected) const
{
    if (m_reportedKeys.contains(key))
        return;
    // One warning per key, however often it is read. write() takes the key out again, so a later
    // bad value is reported anew.
    m_reportedKeys.insert(key);
    Log::warn(kTag, QStringLiteral("El valor guardado de \"%1\" no es %2; se usa el valor por defecto.")
                        .arg(key, QString::fromLatin1(expected)));
}

// A missing key gives nullopt silently; a value of the wrong kind gives nullopt and a warning. The
// other typed readers follow the same rule.
std::optional<bool> Preferences::readBool(const QString &key) const
{
    const QVariant v = raw(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("1"))
        return true;
    if (s == QLatin1String("false") || s == QLatin1String("0"))
        return false;
    reportWrongType(key, "un booleano");
    return std::nullopt;
}

std::optional<int> Preferences::readInt(const QString &key) const
{
    const QVariant v = raw(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    // The whole trimmed text must be a decimal number that fits an int: " 42 " gives 42, while
    // "4.5" and "3000000000" are reported.
    const int n = v.toString().trimmed().toInt(&ok);
    if (!ok) {
        reportWrongType(key, "un entero");
        return std::nullopt;
    }
    return n;
}

std::optional<double> Preferences::readDouble(const QString &key) const
{
    const QVariant v = raw(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) {
        reportWrongType(key, "un número");
        return std::nullopt;
    }
    return d;
}

std::optional<QString> Preferences::readString(const QString &key) const
{
    const QVariant v = raw(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QStringList) {
        // QSettings reads an unquoted "a, b" as a list: join it back.
        return v.toStringList().join(QStringLiteral(", "));
    }
    if (!v.canConvert<QString>()) {
        reportWrongType(key, "un texto");
        return std::nullopt;
    }
    return v.toString();
}

std::optional<QStringList> Preferences::readStringList(const QString &key) const
{
    const QVariant v = raw(key);
    if (!v.isValid())
        return std::nullopt;
    // Lists are stored as JSON arrays of strings.
    const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8());
    if (!doc.isArray()) {
        reportWrongType(key, "una lista de textos");
        return std::nullopt;
    }
    QStringList out;
    for (const QJsonValue &item : doc.array()) {
        // One item of another type rejects the whole list: ["a", 1] gives nullopt, not a list with
        // "a" alone.
        if (!item.isString()) {
            reportWrongType(key, "una lista de textos");
            return std::nullopt;
        }
        out.append(item.toString());
    }
    return out;
}

bool Preferences::getBool(const QString &key, bool fallback) const { return readBool(key).value_or(fallback); }
int Preferences::getInt(const QString &key, int fallback) const { return readInt(key).value_or(fallback); }
double Preferences::getDouble(const QString &key, double fallback) const { return readDouble(key).value_or(fallback); }
QString Preferences::getString(const QString &key, const QString &fallback) const
{
    return readString(key).value_or(fallback);
}
QStringList Preferences::getStringList(const QString &key, const QStringList &fallback) const
{
    return readStringList(key).value_or(fallback);
}

QJsonValue Preferences::getJson(const QString &key, const QJsonValue &fallback) const
{
    const std::optional<QString> text = readString(key);
    if (!text)
        return fallback;
    QJsonParseError err{};
    // Wrap so scalars parse too.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text->toUtf8() + QByteArray("]"), &err);
    // The size check catches text that parses only because of the added brackets: "1,2" becomes an
    // array of two and blank text an array of none.
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        reportWrongType(key, "JSON válido");
        return fallback;
    }
    return doc.array().at(0);
}

void Preferences::write(const QString &key, const QVariant &value)
{
    if (!m_loaded) {
        Log::warn(kTag, QStringLiteral("Se ignoró el cambio de \"%1\": las preferencias aún no están cargadas.").arg(key));
        return;
    }
    const QString k = normalizedKey(key);
    auto it = m_values.find(k);
    // Storing an equal value causes no disk write, though valueChanged still goes out below.
    if (it == m_values.end() || *it != value) {
        m_values.insert(k, value);
        ++m_generation;
        scheduleSync();
    }
    m_reportedKeys.remove(key);
    Q_EMIT valueChanged(key);
}

void Preferences::scheduleSync()
{
    if (!m_syncTimer) {
        m_syncTimer = new QTimer(this);
        m_syncTimer->setSingleShot(true);
        connect(m_syncTimer, &QTimer::timeout, this, [this] { sync(); });
    }
    // Changes made together are written together; a retry keeps its pause.
    if (!m_syncTimer->isActive())
        m_syncTimer->start(0);
}

// Values are kept as text, the form the INI file gives back, so the same setting compares equal in
// write() after a reload too.
void Preferences::setBool(const QString &key, bool value) { write(key, value ? QStringLiteral("true") : QStringLiteral("false")); }
void Preferences::setInt(const QString &key, int value) { write(key, QString::number(value)); }
// 17 significant digits bring back the same double: 0.1 is stored as 0.10000000000000001 and reads
// as 0.1 again.
void Preferences::setDouble(const QString &key, double value) { write(key, QString::number(value, 'g', 17)); }
void Preferences::setString(const QString &key, const QString &value) { write(key, value); }
void Preferences::setStringList(const QString &key, const QStringList &value)
{
    write(key, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact)));
}
void Preferences::setJson(const QString &key, const QJsonValue &value)
{
    // QJsonDocument takes only an array or object at the top, so the value travels in an array and
    // the brackets are cut off: 5 gives "[5]", of which mid(1, 1) leaves "5". getJson() puts them
    // back.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    write(key, QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2)));
}

void Preferences::sync()
{
    if (!m_loaded)
        return;
    // This call does the timer's work, and cuts short a retry pause. It only posts the write;
    // nothing is on disk when it returns.
    if (m_syncTimer)
        m_syncTimer->stop();
    postWrite();
}

void Preferences::postWrite()
{
    if (m_inFlight)
        return;   // the answer posts the rest
    if (m_generation == m_written && m_failedSyncs == 0)
        return;
    // The thread and writer are created at the first write, so a store that never changes has
    // neither.
    if (!m_writer) {
        m_writeState = std::make_shared<WriteProgress>();
        m_writer = new PreferencesWriter(m_writeState);
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("preferences"));
        m_writer->moveToThread(thread);
        // The writer lives on that thread and has to be deleted there, as the thread finishes.
        connect(thread, &QThread::finished, m_writer, &QObject::deleteLater);
        connect(m_writer, &PreferencesWriter::written, this, &Preferences::writeDone, Qt::QueuedConnection);
        thread->start();
    }
    m_inFlight = true;
    m_posted = ++m_postSeq;
    // Records which generation the copy holds. If 7 is posted and a change makes 8 meanwhile,
    // success sets m_written to 7, and the difference schedules another write.
    m_postedGeneration = m_generation;
    PreferencesWriter *writer = m_writer;
    // The map is captured by value, so changes made while the writer works don't reach this copy.
    QMetaObject::invokeMethod(writer, [writer, path = m_path, format = m_format, values = m_values, seq = m_posted] {
        writer->write(path, format, values, seq);
    }, Qt::QueuedConnection);
}

// Called by the queued signal and directly by waitForFlush(), so one answer can arrive twice. The
// first clears m_inFlight and a newer post changes m_posted; either one turns the late copy away.
void Preferences::writeDone(quint64 seq, bool ok, const QString &reason)
{
    // Already taken in by waitForFlush().
    if (!m_inFlight || seq != m_posted)
        return;
    m_inFlight = false;
    if (ok) {
        m_written = m_postedGeneration;
        if (m_failedSyncs > 0)
            Log::info(kTag, QStringLiteral("Las preferencias vuelven a guardarse en %1.").arg(m_path));
        m_failedSyncs = 0;
        Q_EMIT flushed(true);
        // Changes made while it wrote.
        if (m_generation != m_written)
            scheduleSync();
        return;
    }
    if (m_failedSyncs == 0)
        Log::error(kTag, QStringLiteral("No se pudieron guardar las preferencias en %1 (%2); se volverá a intentar.")
                             .arg(m_path, reason));
    ++m_failedSyncs;
    // Called here because it creates the timer if needed; the start() below replaces its zero
    // delay with the pause.
    scheduleSync();
    // The pause doubles with each failure in a row, up to retryMaxMs: the third one shifts by 2,
    // four times retryFirstMs. Capping the shift at 10 keeps a long series from overflowing it.
    m_syncTimer->start(std::min(retryMaxMs, retryFirstMs << std::min(m_failedSyncs - 1, 10)));
    Q_EMIT flushed(false);
}

QCoro::Task<bool> Preferences::flush()
{
    if (!m_loaded)
        co_return false;
    QPointer<Preferences> self(this);
    // Fixed at the start, so changes made during the wait don't prolong it.
    const quint64 target = m_generation;
    bool retried = false;
    // One round may not do. If a write holding generation 4 is in flight and the target is 5, its
    // answer leaves m_written at 4 and a second round posts the rest.
    while (m_written < target || (m_failedSyncs > 0 && !retried)) {
        retried = m_failedSyncs > 0;
        sync();
        // A write thread: two flushes can end in one turn (see nextSignal).
        auto next = nextSignal(this, &Preferences::flushed);
        const auto flushed = co_await next;
        // A failed write ends the wait with false, but the retry armed by writeDone() goes on.
        if (!self || !flushed || !std::get<0>(*flushed))
            co_return false;
    }
    co_return true;
}

// Blocks the calling thread on the shared WriteProgress instead of awaiting a signal, so it also
// works in the destructor, where no event loop turns.
bool Preferences::waitForFlush(int timeoutMs)
{
    if (!m_loaded)
        return false;
    QDeadlineTimer deadline(timeoutMs);
    const quint64 target = m_generation;
    bool retried = false;
    while (m_written < target || (m_failedSyncs > 0 && !retried)) {
        retried = m_failedSyncs > 0;
        sync();
        const quint64 posted = m_posted;
        // The timeout covers all rounds together: of 2000 ms, a first write that takes 1500 leaves
        // 500 for the next.
        const auto left = std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
        const std::optional<WriteProgress::Outcome> outcome = m_writeState->waitFor(posted, left);
        // Giving up doesn't cancel the posted write; its answer can still come through the signal.
        if (!outcome)
            return false;
        const auto [ok, reason] = *outcome;
        // Take the answer in now; the queued one finds it handled.
        writeDone(posted, ok, reason);
        if (!ok)
            return false;
    }
    return true;
}

// Construction reads nothing from disk; that begins with startLoading() or ensureLoaded().
Preferences &preferencesProvider(AppContainer &container)
{
    return container.provide<Preferences>("preferences", [] { return std::make_unique<Preferences>(); });
}

#include "Preferences.moc"

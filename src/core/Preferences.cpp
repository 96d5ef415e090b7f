#include "core/Preferences.h"

#include "core/AppContainer.h"
#include "core/Log.h"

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
#include <QTimer>

#include <cmath>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

namespace {

const QString kTag = QStringLiteral("Preferences");

// Opens the INI file; a file that QSettings can't parse is moved aside (kept,
// never overwritten) and the store starts empty.
std::shared_ptr<QSettings> openIni(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto settings = std::make_shared<QSettings>(path, QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    if (settings->status() == QSettings::FormatError) {
        const QString aside = path + QStringLiteral(".corrupto-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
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
    if (m_settings)
        sync();
}

void Preferences::startLoading()
{
    if (m_settings || m_loading)
        return;
    m_loading = true;
    runLoad();
}

QCoro::Task<> Preferences::runLoad()
{
    QPointer<Preferences> self(this);
    std::shared_ptr<QSettings> settings = co_await m_loader();
    if (!self)
        co_return;
    m_loading = false;
    if (!settings) {
        Log::error(kTag, QStringLiteral("No se pudieron cargar las preferencias; se volverá a intentar en la próxima lectura."));
        Q_EMIT loaded(false);
        co_return;
    }
    m_settings = std::move(settings);
    Q_EMIT loaded(true);
}

QCoro::Task<bool> Preferences::ensureLoaded()
{
    if (m_settings)
        co_return true;
    QPointer<Preferences> self(this);
    if (!m_loading) {
        startLoading();
        // A loader that never suspends has already finished here.
        if (m_settings)
            co_return true;
        if (!m_loading)
            co_return false;
    }
    const bool ok = co_await qCoro(this, &Preferences::loaded);
    co_return self && ok;
}

QVariant Preferences::raw(const QString &key) const
{
    if (!m_settings)
        return {};
    return m_settings->value(key);
}

bool Preferences::contains(const QString &key) const { return m_settings && m_settings->contains(key); }

void Preferences::remove(const QString &key)
{
    if (!m_settings)
        return;
    m_settings->remove(key);
    Q_EMIT valueChanged(key);
}

void Preferences::reportWrongType(const QString &key, const char *expected) const
{
    if (m_reportedKeys.contains(key))
        return;
    m_reportedKeys.insert(key);
    Log::warn(kTag, QStringLiteral("El valor guardado de \"%1\" no es %2; se usa el valor por defecto.")
                        .arg(key, QString::fromLatin1(expected)));
}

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
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        reportWrongType(key, "JSON válido");
        return fallback;
    }
    return doc.array().at(0);
}

void Preferences::write(const QString &key, const QVariant &value)
{
    if (!m_settings) {
        Log::warn(kTag, QStringLiteral("Se ignoró el cambio de \"%1\": las preferencias aún no están cargadas.").arg(key));
        return;
    }
    m_settings->setValue(key, value);
    m_reportedKeys.remove(key);
    scheduleSync();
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

bool Preferences::reopenAndRewrite()
{
    // QSettings keeps the first error it met: a fresh object over the same
    // file is given every value and written again.
    const QString path = m_settings->fileName();
    auto fresh = std::make_shared<QSettings>(path, m_settings->format());
    fresh->setFallbacksEnabled(false);
    const QStringList keys = m_settings->allKeys();
    for (const QString &k : fresh->allKeys())
        if (!keys.contains(k))
            fresh->remove(k);
    for (const QString &k : keys)
        fresh->setValue(k, m_settings->value(k));
    fresh->sync();
    if (fresh->status() != QSettings::NoError)
        return false;
    m_settings = std::move(fresh);
    return true;
}

void Preferences::setBool(const QString &key, bool value) { write(key, value ? QStringLiteral("true") : QStringLiteral("false")); }
void Preferences::setInt(const QString &key, int value) { write(key, QString::number(value)); }
void Preferences::setDouble(const QString &key, double value) { write(key, QString::number(value, 'g', 17)); }
void Preferences::setString(const QString &key, const QString &value) { write(key, value); }
void Preferences::setStringList(const QString &key, const QStringList &value)
{
    write(key, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact)));
}
void Preferences::setJson(const QString &key, const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    write(key, QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2)));
}

bool Preferences::sync()
{
    if (!m_settings)
        return false;
    bool ok;
    if (m_failedSyncs == 0) {
        m_settings->sync();
        ok = m_settings->status() == QSettings::NoError;
    } else {
        ok = reopenAndRewrite();
    }
    const QString path = m_settings->fileName();
    if (ok) {
        // Only the user reads the preference file.
        if (QFile::exists(path))
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (m_failedSyncs > 0)
            Log::info(kTag, QStringLiteral("Las preferencias vuelven a guardarse en %1.").arg(path));
        m_failedSyncs = 0;
        return true;
    }
    if (m_failedSyncs == 0)
        Log::error(kTag, QStringLiteral("No se pudieron guardar las preferencias en %1 (%2); se volverá a intentar.")
                             .arg(path, m_settings->status() == QSettings::AccessError ? QStringLiteral("error de acceso")
                                                                                       : QStringLiteral("error de formato")));
    ++m_failedSyncs;
    scheduleSync();
    m_syncTimer->start(std::min(retryMaxMs, retryFirstMs << std::min(m_failedSyncs - 1, 10)));
    return false;
}

Preferences &preferencesProvider(AppContainer &container)
{
    return container.provide<Preferences>("preferences", [] { return std::make_unique<Preferences>(); });
}

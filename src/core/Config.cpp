#include "core/Config.h"

#include "core/AppContainer.h"
#include "core/Log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

const QString kTag = QStringLiteral("Config");

bool assign(QString &field, const QJsonValue &v)
{
    if (!v.isString())
        return false;
    field = v.toString();
    return true;
}

bool assign(int &field, const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (d != double(int(d)))
        return false;
    field = int(d);
    return true;
}

bool assign(bool &field, const QJsonValue &v)
{
    if (!v.isBool())
        return false;
    field = v.toBool();
    return true;
}

bool assign(QStringList &field, const QJsonValue &v)
{
    if (!v.isArray())
        return false;
    QStringList out;
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isString())
            return false;
        out.append(item.toString());
    }
    field = out;
    return true;
}

} // namespace

Config Config::fromJson(const QByteArray &json, QStringList *problems, QString *error)
{
    Config config;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = QStringLiteral("no es un objeto JSON válido (%1)").arg(parseError.errorString());
        return config;
    }
    const QJsonObject object = doc.object();
    QSet<QString> known;
#define TERTULIA_CONFIG_APPLY(type, name, def)                                              \
    known.insert(QStringLiteral(#name));                                                    \
    if (object.contains(QStringLiteral(#name)) &&                                           \
        !assign(config.name, object.value(QStringLiteral(#name))) && problems)              \
        problems->append(QStringLiteral("\"%1\" tiene un tipo incorrecto").arg(QStringLiteral(#name)));
    TERTULIA_CONFIG_FIELDS(TERTULIA_CONFIG_APPLY)
#undef TERTULIA_CONFIG_APPLY
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!known.contains(it.key()) && problems)
            problems->append(QStringLiteral("\"%1\" no es una clave conocida").arg(it.key()));
    return config;
}

Config Config::fromEnvironment(QString *error)
{
    const QString path = qEnvironmentVariable("TERTULIA_CONFIG");
    if (path.isEmpty())
        return Config{};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("No se pudo leer el archivo de configuración %1 (TERTULIA_CONFIG): %2")
                         .arg(path, file.errorString());
        return Config{};
    }
    QStringList problems;
    QString parseError;
    Config config = fromJson(file.readAll(), &problems, &parseError);
    if (!parseError.isEmpty()) {
        if (error)
            *error = QStringLiteral("El archivo de configuración %1 (TERTULIA_CONFIG) %2").arg(path, parseError);
        return Config{};
    }
    if (!problems.isEmpty())
        Log::warn(kTag, QStringLiteral("Se ignoraron entradas de %1: %2.").arg(path, problems.join(QStringLiteral("; "))));
    return config;
}

const Config &configProvider(AppContainer &container)
{
    return container.provide<Config>("config", [] {
        QString error;
        auto config = std::make_unique<Config>(Config::fromEnvironment(&error));
        if (!error.isEmpty())
            Log::error(kTag, error);
        return config;
    });
}

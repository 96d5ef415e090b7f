/*
 * Builds the configuration from compiled-in defaults and an optional JSON file. fromEnvironment()
 * reads the file and hands its bytes to fromJson(), which runs one generated step per field: an
 * assign() overload checks the JSON type, a refusal() overload checks the value, and the field is
 * replaced if both agree. A bad entry is reported and keeps its default, while a file that can't
 * be read or parsed gives the full defaults and an error text.
 */
#include "core/Config.h"

#include "core/AppContainer.h"
#include "core/Log.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <cmath>
#include <limits>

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
    // JSON has a single number type, so whole numbers are told apart by value: 6697.0 is accepted,
    // 6697.5 is not.
    const double d = v.toDouble();
    // In range first: converting an out-of-range double to int is undefined.
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()) || d != std::trunc(d))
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
    // Collected apart from the field, so a list such as ["a", 1] fails without leaving a
    // half-filled result.
    QStringList out;
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isString())
            return false;
        out.append(item.toString());
    }
    field = out;
    return true;
}

// 127.0.0.0/8, ::1 and ::ffff:127.x.y.z; read with the C library so the
// configuration stays free of the network module.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// Services that carry credentials or personal data (sign-in, uploads, the
// text of messages, the user's address) are reached over https only; plain
// http stays possible on loopback, where nothing leaves the machine.
const QSet<QString> &privateServices()
{
    // These are field names spelled exactly as in TERTULIA_CONFIG_FIELDS; a field renamed there
    // must be renamed here too, or its https check stops applying.
    static const QSet<QString> names{QStringLiteral("webServicesBase"), QStringLiteral("webChatUrl"),
                                     QStringLiteral("mediaHost"), QStringLiteral("aiBase"),
                                     QStringLiteral("translationBase"), QStringLiteral("geoIpBase")};
    return names;
}

// Why a well-typed value is still refused; empty when it is fine.
QString refusal(const QString &name, int value)
{
    // The check goes by the name's ending, so a new int field ending in "Port" gets it without
    // further code. 0 and 65536 are both refused.
    if (name.endsWith(QLatin1String("Port")) && (value < 1 || value > 65535))
        return QStringLiteral("\"%1\" no es un puerto (1-65535)").arg(name);
    return {};
}

QString refusal(const QString &name, const QString &value)
{
    if (!privateServices().contains(name))
        return {};
    const QUrl url(value);
    // QUrl gives the scheme in lower case and an IPv6 host without its brackets, which is the form
    // isLoopbackHost() can parse.
    if (url.scheme() == QLatin1String("http") && !isLoopbackHost(url.host()))
        return QStringLiteral("\"%1\" debe usar https").arg(name);
    return {};
}

// The macro in fromJson() calls refusal() for every field type, so lists need an overload although
// none is refused. Bool fields reach the int overload by promotion.
QString refusal(const QString &, const QStringList &) { return {}; }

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
// Works on a copy of the field, so a refused value leaves the default in place. For {"ircTlsPort":
// 70000}, assign() accepts the whole number, refusal() rejects it as a port, the reason goes to
// problems and ircTlsPort stays 6697.
#define TERTULIA_CONFIG_APPLY(type, name, def)                                              \
    known.insert(QStringLiteral(#name));                                                    \
    if (object.contains(QStringLiteral(#name))) {                                           \
        type value = config.name;                                                           \
        QString why;                                                                        \
        if (!assign(value, object.value(QStringLiteral(#name))))                            \
            why = QStringLiteral("\"%1\" tiene un tipo incorrecto").arg(QStringLiteral(#name)); \
        else                                                                                \
            why = refusal(QStringLiteral(#name), value);                                    \
        if (why.isEmpty())                                                                  \
            config.name = value;                                                            \
        else if (problems)                                                                  \
            problems->append(why);                                                          \
    }
    // Records each field name in known, present in the file or not, so the search for unknown keys
    // has to come after it.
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
    // An unset variable and an empty one are treated alike: defaults, with no error.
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
    // fromJson() also returns a usable table on failure, so the error text is the sign that
    // parsing failed. It is a sentence fragment, written to follow the path in the message below.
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
        // Runs on the first read, so later changes to the variable or the file have no effect on
        // this container. An error is logged and the application goes on with the defaults.
        QString error;
        auto config = std::make_unique<Config>(Config::fromEnvironment(&error));
        if (!error.isEmpty())
            Log::error(kTag, error);
        return config;
    });
}

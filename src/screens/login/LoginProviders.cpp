/*
 * Ties the login's shared state to the app container: the chosen server row, the rows on offer,
 * the autojoin channels and the hooks for other subsystems. A coroutine started by the constructor
 * reads the stored server choice from the preferences. A row picked by the user is published at
 * once and saved afterwards, and it wins over a load still in progress. The country lookup is one
 * web request that gives no code when the answer is unusable.
 */
#include "screens/login/LoginProviders.h"

#include "core/AppContainer.h"
#include "core/Http.h"
#include "core/Log.h"
#include "core/Preferences.h"

#include <QJsonObject>
#include <QPointer>
#include <QUrl>

namespace {
const QString kProfileTag = QStringLiteral("SERVER_PROFILE");
constexpr int kGeoTimeoutMs = 5000;
} // namespace

ServerProfileNotifier::ServerProfileNotifier(AppContainer &container)
    : StateNotifier<std::optional<ServerProfile>>(std::nullopt), m_container(container)
{
    // The returned task is dropped: a QCoro task starts on the call and keeps running without an
    // owner. The state may still be empty after construction, so readers have to listen for the
    // change.
    loadServerProfile();
}

QCoro::Task<> ServerProfileNotifier::loadServerProfile()
{
    // The notifier can be destroyed while the load is suspended, so self is checked before a
    // member is touched again.
    QPointer<ServerProfileNotifier> self(this);
    Preferences &prefs = preferencesProvider(m_container);
    const bool loaded = co_await prefs.ensureLoaded();
    if (!self)
        co_return;
    if (!loaded) {
        Log::warn(kProfileTag, QStringLiteral("❌ [SERVER_PROFILE] Error cargando desde prefs: no se pudieron leer"));
        co_return;
    }
    const std::optional<QString> id = prefs.readString(kServerProfileKey);
    Log::info(kProfileTag, QStringLiteral("🔍 [SERVER_PROFILE] Leyendo desde prefs, serverId: ") + id.value_or(QStringLiteral("null")));
    // A choice made while the load ran stays.
    if (m_setByUser)
        co_return;
    // With no stored id the state stays empty instead of taking the default row; an unknown id
    // does give the default.
    if (const std::optional<ServerProfile> row = profileForStoredId(configProvider(m_container), id))
        setState(row);
}

// The profile is taken by value because the coroutine reads it again after a suspension, when a
// caller's object could be gone.
QCoro::Task<> ServerProfileNotifier::setServerProfile(ServerProfile profile)
{
    Log::info(kProfileTag, QStringLiteral("🔍 [SERVER_PROFILE] setServerProfile llamado: ") + profile.label + QStringLiteral(" (")
                               + profile.host + u':' + QString::number(profile.port) + QStringLiteral(") id=") + profile.id);
    // Has to be set before the first co_await, so that a load resuming in between leaves this
    // choice alone.
    m_setByUser = true;
    setState(profile);
    QPointer<ServerProfileNotifier> self(this);
    Preferences &prefs = preferencesProvider(m_container);
    if (!co_await prefs.ensureLoaded()) {
        Log::warn(kProfileTag, QStringLiteral("❌ [SERVER_PROFILE] Error guardando en prefs: no se pudieron leer"));
        co_return;
    }
    // This step uses just the preferences and the copied profile, so the id is stored even if the
    // notifier has gone meanwhile.
    prefs.setString(kServerProfileKey, profile.id);
    const bool written = co_await prefs.flush();
    if (!self)
        co_return;
    if (!written)
        Log::warn(kProfileTag, QStringLiteral("❌ [SERVER_PROFILE] Error guardando en prefs: escritura fallida"));
    Log::info(kProfileTag, QStringLiteral("🔍 [SERVER_PROFILE] Verificación - serverId en prefs: ") + prefs.getString(kServerProfileKey));
}

ServerProfileNotifier &serverProfileProvider(AppContainer &container)
{
    return container.provide<ServerProfileNotifier>("serverProfile",
                                                    [&container] { return std::make_unique<ServerProfileNotifier>(container); });
}

namespace {
struct ServerList {
    QList<ServerProfile> rows;
};
} // namespace

const QList<ServerProfile> &serverListProvider(AppContainer &container)
{
    return container
        .provide<ServerList>("serverList",
                             [&container] {
                                 return std::make_unique<ServerList>(ServerList{selectableServerProfiles(configProvider(container))});
                             })
        .rows;
}

StateNotifier<QStringList> &autojoinChannelsProvider(AppContainer &container)
{
    return container.provide<StateNotifier<QStringList>>("autojoinChannels",
                                                         [] { return std::make_unique<StateNotifier<QStringList>>(); });
}

QCoro::Task<std::optional<QString>> fetchCountryCode(AppContainer &container)
{
    const QUrl url(configProvider(container).geoIpBase + QStringLiteral("/v1/ip/country.json"));
    const HttpResponse response = co_await httpProvider(container).get(url, kGeoTimeoutMs);
    if (response.status != 200) {
        // The request's own error text is preferred; without one the status is logged, for example
        // "HTTP 503".
        Log::warn(QStringLiteral("GEOIP"), QStringLiteral("🌎 [GEOIP] Error getting country code: ")
                                               + (response.errorText.isEmpty() ? QStringLiteral("HTTP %1").arg(response.status)
                                                                               : response.errorText));
        co_return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        Log::warn(QStringLiteral("GEOIP"), QStringLiteral("🌎 [GEOIP] Error getting country code: respuesta no válida"));
        co_return std::nullopt;
    }
    // A missing key gives an undefined value, which is not a string, so it ends as none just like
    // a wrong type.
    const QJsonValue country = doc.object().value(QStringLiteral("country"));
    if (!country.isString())
        co_return std::nullopt;
    co_return country.toString();
}

LoginSeams &loginSeamsProvider(AppContainer &container)
{
    return container.provide<LoginSeams>("loginSeams", [] { return std::make_unique<LoginSeams>(); });
}

/*
 * Decides which palette the application shows, from the user's choice and an optional festive
 * palette that covers it. The two are kept apart, so the user's theme can return when the season
 * ends. Seasonal changes arrive through a signal and are applied from the event loop, while the
 * stored choice is loaded asynchronously after construction. A flag shared by the load and the
 * setters keeps a late load from replacing a newer choice.
 */
#include "settings/ThemeNotifier.h"

#include "core/AppContainer.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "settings/SeasonalTheme.h"

#include <QJsonDocument>
#include <QPointer>

namespace {
const QString kTag = QStringLiteral("ThemeNotifier");

// Dereferences the lookup directly, so the built-in themes must contain Oscuro.
AppTheme defaultTheme() { return *findBuiltInTheme(ThemeNames::oscuro); }

std::optional<QString> idOf(const std::optional<SeasonalTheme> &theme)
{
    return theme ? std::optional<QString>(theme->id) : std::nullopt;
}

std::optional<AppTheme> baseOf(const std::optional<SeasonalTheme> &theme)
{
    return theme ? std::optional<AppTheme>(theme->baseTheme) : std::nullopt;
}
} // namespace

const QString ThemeNotifier::kThemeKey = QStringLiteral("appTheme");
const QString ThemeNotifier::kCustomThemeKey = QStringLiteral("customTheme");

ThemeNotifier::ThemeNotifier(Preferences &prefs, ActiveSeasonalThemeNotifier &seasonal, QObject *parent)
    : StateNotifier(defaultTheme(), parent), m_prefs(prefs), m_seasonal(seasonal)
{
    // The first frame shows "Oscuro"; the stored choice follows when loaded.
    m_userTheme = state();
    // Remembered so that a change announcement with the same season id is ignored. No season is
    // nullopt, so going from a season to none counts as a change and schedules an empty override.
    m_seasonalId = idOf(m_seasonal.state());
    connect(&m_seasonal, &NotifierBase::changed, this, [this] {
        const std::optional<SeasonalTheme> &next = m_seasonal.state();
        if (idOf(next) == m_seasonalId)
            return;
        m_seasonalId = idOf(next);
        scheduleFestiveOverride(baseOf(next));
    });
    // A season already active at construction sends no signal, so it is scheduled by hand.
    if (m_seasonal.state())
        scheduleFestiveOverride(baseOf(m_seasonal.state()));
    load();
}

// The palette is captured now and applied on a later turn of the event loop. With this object as
// context, a pending call is dropped if the notifier is destroyed first.
void ThemeNotifier::scheduleFestiveOverride(std::optional<AppTheme> palette)
{
    // Never change state while another notifier is still announcing.
    QMetaObject::invokeMethod(
        this, [this, palette = std::move(palette)] { applyFestiveOverride(palette); }, Qt::QueuedConnection);
}

void ThemeNotifier::applyFestiveOverride(std::optional<AppTheme> palette)
{
    m_festiveOverride = std::move(palette);
    if (m_festiveOverride)
        setState(*m_festiveOverride);
    else if (m_userTheme)
        setState(*m_userTheme);
}

// Records the choice even while a festive palette is showing; the published state then stays
// festive until the override is lifted.
void ThemeNotifier::setUserTheme(AppTheme palette)
{
    m_userTheme = std::move(palette);
    setState(m_festiveOverride ? *m_festiveOverride : *m_userTheme);
}

std::optional<AppTheme> ThemeNotifier::storedCustomTheme() const
{
    const std::optional<QString> text = m_prefs.readString(kCustomThemeKey);
    if (!text || text->isEmpty()) {
        Log::warn(kTag, QStringLiteral("No hay tema personalizado guardado; se usa el tema por defecto."));
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        Log::warn(kTag, QStringLiteral("El tema personalizado guardado no es un objeto JSON; se usa el tema por defecto."));
        return std::nullopt;
    }
    QString reason;
    std::optional<AppTheme> theme = AppTheme::fromJson(doc.object(), &reason);
    if (!theme) {
        Log::warn(kTag, QStringLiteral("El tema personalizado guardado no es válido (%1); se usa el tema por defecto.")
                            .arg(reason));
    }
    return theme;
}

QCoro::Task<> ThemeNotifier::load()
{
    if (m_loaded)
        co_return;
    // The notifier may be destroyed during the wait, so self is tested before any member is read
    // again.
    QPointer<ThemeNotifier> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    // A choice the user made while the store was loading wins.
    if (!self || !ok || m_loaded)
        co_return;
    const QString name = m_prefs.getString(kThemeKey, ThemeNames::oscuro);
    if (name == ThemeNames::personalizado) {
        // An unusable custom theme does not end the load: control falls through to the built-in
        // lookup, which yields the default for a name it does not know.
        if (std::optional<AppTheme> custom = storedCustomTheme()) {
            setUserTheme(*custom);
            m_loaded = true;
            co_return;
        }
    }
    setUserTheme(findBuiltInTheme(name).value_or(defaultTheme()));
    m_loaded = true;
}

QCoro::Task<> ThemeNotifier::setTheme(AppTheme theme)
{
    // An explicit pick lifts the festive palette at once. m_seasonalId is kept, so repeated
    // announcements of the same season do not bring it back.
    m_festiveOverride.reset();
    setUserTheme(theme);
    // Marked before the wait so a load finishing meanwhile can't undo the pick.
    m_loaded = true;
    QPointer<ThemeNotifier> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    if (!self || !ok)
        co_return;
    m_prefs.setString(kThemeKey, theme.name);
}

QCoro::Task<> ThemeNotifier::setCustomTheme(AppTheme theme)
{
    m_loaded = true;
    QPointer<ThemeNotifier> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    if (!self)
        co_return;
    if (!ok) {
        Log::warn(kTag, QStringLiteral("No se pudo guardar el tema personalizado: las preferencias no están disponibles."));
        co_return;
    }
    // The palette is written before the name that refers to it, so the stored name does not select
    // a custom theme that has not been written yet.
    m_prefs.setString(kCustomThemeKey,
                      QString::fromUtf8(QJsonDocument(theme.toJson()).toJson(QJsonDocument::Compact)));
    m_prefs.setString(kThemeKey, ThemeNames::personalizado);
    // Published last: until the store is open, and if opening fails, the previous theme stays.
    setUserTheme(theme);
}

ThemeNotifier &themeProvider(AppContainer &container)
{
    return container.provide<ThemeNotifier>("theme", [&container] {
        // The seasonal notifier is obtained first because the constructor reads its state
        // immediately.
        return std::make_unique<ThemeNotifier>(preferencesProvider(container), activeSeasonalThemeProvider(container));
    });
}

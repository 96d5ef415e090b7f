/*
 * Turns a channel's metadata value into the festive theme in force, if there is one. Metadata
 * changes arrive through a source that reports them key by key; one notifier cleans the announced
 * id, another holds the user's on/off choice, and a third combines the two by looking the id up in
 * a fixed table. Each stage reads its input once when built and again on a change signal, so a
 * source must update its data before it emits. The provider functions at the end of each section
 * wire the stages together through the container.
 */
#include "settings/SeasonalTheme.h"

#include "core/AppContainer.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"

#include <QPointer>

#include <utility>

namespace {

// Fills AppTheme by position, with 0xFFFFFFFF, 0xFFFF5252 and the final true shared by the
// palettes made here. The colours all have the same type, so two swapped arguments still compile.
AppTheme festive(const char *name, Argb primary, Argb secondary, Argb accent, Argb background, Argb surface,
                 Argb textSecondary)
{
    return AppTheme{QString::fromUtf8(name), primary, secondary, accent, background, surface,
                    0xFFFFFFFF, textSecondary, 0xFFFF5252, true};
}

// The literals hold accents and emoji, hence fromUtf8. Particles keep their order and duplicates:
// "navidad" lists the snowflake twice, so it has six entries.
SeasonalTheme entry(const char *id, const char *label, const char *emoji, const char *dateText, AppTheme base,
                    std::initializer_list<const char *> particles)
{
    SeasonalTheme theme{QString::fromUtf8(id), QString::fromUtf8(label), QString::fromUtf8(emoji),
                        QString::fromUtf8(dateText), std::move(base), {}};
    for (const char *p : particles)
        theme.particles.append(QString::fromUtf8(p));
    return theme;
}

// Ids must be written trimmed and in lower case, because findSeasonalTheme normalises only the id
// it is given. The fallback argument of value_or is evaluated even when the Halloween palette is
// found, so builtInThemes() must not be empty.
QList<SeasonalTheme> buildTable()
{
    // The seasonal Halloween is the built-in palette of that name.
    AppTheme halloween = findBuiltInTheme(ThemeNames::halloween).value_or(builtInThemes().first());
    // clang-format off
    return {
        entry("navidad", "Navidad", "🎄", "diciembre",
              festive("Navidad", 0xFFC62828, 0xFF2E7D32, 0xFFFFD54F, 0xFF0B1A12, 0xFF13261B, 0xFFF1E3C6),
              {"❄️", "❄️", "✨", "🎄", "🎁", "⭐"}),
        entry("anonuevo", "Año Nuevo", "🎆", "31 dic - 1 ene",
              festive("Año Nuevo", 0xFFD4AF37, 0xFFB0BEC5, 0xFFFFD700, 0xFF0A0A1A, 0xFF16162B, 0xFFE0D6B0),
              {"🎉", "🎊", "✨", "🥂", "🎆", "⭐"}),
        entry("reyes", "Reyes Magos", "👑", "5-6 enero",
              festive("Reyes Magos", 0xFF6A1B9A, 0xFFFFB300, 0xFFFFD54F, 0xFF120B1F, 0xFF1E1430, 0xFFE8D9A8),
              {"👑", "⭐", "✨", "🐫", "🎁"}),
        entry("sanvalentin", "San Valentín", "💘", "14 febrero",
              festive("San Valentín", 0xFFE91E63, 0xFFF48FB1, 0xFFFF4081, 0xFF1A0B12, 0xFF2A1220, 0xFFF8C8DA),
              {"❤️", "💕", "💖", "💘", "🌹"}),
        entry("carnaval", "Carnaval", "🎭", "febrero",
              festive("Carnaval", 0xFF8E24AA, 0xFFFFB300, 0xFF00E5FF, 0xFF120A1A, 0xFF1F1530, 0xFFE1D5F0),
              {"🎭", "🎊", "🎉", "🪅", "✨"}),
        entry("pascua", "Semana Santa / Pascua", "🐣", "marzo - abril",
              festive("Pascua", 0xFF7B1FA2, 0xFFFFD54F, 0xFFA5D6A7, 0xFF140D1A, 0xFF22182B, 0xFFE6DCEB),
              {"🐣", "🌸", "🥚", "🌷", "🐰"}),
        entry("verano", "Verano", "☀️", "julio - agosto",
              festive("Verano", 0xFFFF9800, 0xFF00BCD4, 0xFFFFEB3B, 0xFF0E1A24, 0xFF15283A, 0xFFCFE8F0),
              {"☀️", "🌴", "🏖️", "🍉", "🌊"}),
        entry("halloween", "Halloween", "🎃", "31 octubre", halloween,
              {"🎃", "🦇", "👻", "🕸️", "🍬"}),
    };
    // clang-format on
}

} // namespace

const QList<SeasonalTheme> &seasonalThemes()
{
    // Built on the first call rather than at program start, so it does not depend on the order in
    // which other files' statics are initialised. The returned reference stays valid afterwards.
    static const QList<SeasonalTheme> table = buildTable();
    return table;
}

std::optional<SeasonalTheme> findSeasonalTheme(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    // " Navidad " becomes "navidad" and matches; a blank or unknown id falls through the loop and
    // gives none.
    const QString wanted = id->trimmed().toLower();
    for (const SeasonalTheme &theme : seasonalThemes()) {
        if (theme.id == wanted)
            return theme;
    }
    return std::nullopt;
}

// --- metadata ---------------------------------------------------------------

std::optional<QString> ChannelMetadataStore::metadataValue(const QString &target, const QString &key) const
{
    // Targets are stored in lower case, so "#Chat" and "#chat" share one entry. Keys are looked up
    // exactly as given.
    const auto byTarget = m_values.constFind(target.toLower());
    if (byTarget == m_values.constEnd())
        return std::nullopt;
    const auto value = byTarget->constFind(key);
    if (value == byTarget->constEnd())
        return std::nullopt;
    return *value;
}

// Null and empty differ here: null removes the key, while "" is stored as a value. The signal goes
// out after the map has changed, so a listener that reads back sees the new state, and it carries
// the target as the caller spelled it, not lowered.
void ChannelMetadataStore::setMetadata(const QString &target, const QString &key, const QString &value)
{
    const QString lowered = target.toLower();
    if (value.isNull()) {
        auto byTarget = m_values.find(lowered);
        // Removing a key that is not there changes nothing and emits nothing.
        if (byTarget == m_values.end() || !byTarget->contains(key))
            return;
        byTarget->remove(key);
        // A target that has lost its last key is dropped too, so no empty inner maps pile up.
        if (byTarget->isEmpty())
            m_values.erase(byTarget);
    } else {
        // operator[] creates the inner map for a new target. It never stays empty, since a key
        // that is not found always reaches the insert below.
        QHash<QString, QString> &keys = m_values[lowered];
        const auto old = keys.constFind(key);
        // Setting the same value again is silent, so listeners hear only real changes.
        if (old != keys.constEnd() && *old == value && !old->isNull())
            return;
        keys.insert(key, value);
    }
    Q_EMIT metadataChanged(target, key, value);
}

// m_seen starts as the current map, so entries that exist already are not reported later as new.
// Whoever needs them must ask metadataValue once.
SessionMetadataSource::SessionMetadataSource(MetadataNotifier &metadata, QObject *parent)
    : ChannelMetadataSource(parent), m_metadata(metadata), m_seen(metadata.state())
{
    connect(&m_metadata, &NotifierBase::changed, this, &SessionMetadataSource::reportChanges);
}

std::optional<QString> SessionMetadataSource::metadataValue(const QString &target, const QString &key) const
{
    const MetadataMap &map = m_metadata.state();
    // The lookup lowers the target, so it finds only entries whose map key is in lower case.
    const auto byTarget = map.constFind(target.toLower());
    if (byTarget == map.constEnd())
        return std::nullopt;
    const auto value = byTarget->constFind(key);
    if (value == byTarget->constEnd())
        return std::nullopt;
    // Null stands for a removed key; a key set to nothing is empty.
    return value->isNull() ? QStringLiteral("") : *value;
}

// Compares the new map with the last one in two passes: first keys that are new or changed, then
// keys that are gone. From {#a: k=1, j=2} to {#a: k=3} it emits k with "3", then j with a null
// value.
void SessionMetadataSource::reportChanges()
{
    const MetadataMap now = m_metadata.state();
    // m_seen is replaced before anything is emitted, so a change set off by a listener is compared
    // with this map and not with the older one. The loops walk local copies, which such a change
    // cannot disturb.
    const MetadataMap before = std::exchange(m_seen, now);
    // A null value under a key that is still in the map is sent as "", because listeners take null
    // to mean removal.
    const auto present = [](const QString &v) { return v.isNull() ? QStringLiteral("") : v; };
    for (auto target = now.constBegin(); target != now.constEnd(); ++target) {
        // For a target not seen before this is an empty map, so each of its keys counts as new.
        const QHash<QString, QString> old = before.value(target.key());
        if (old == *target)
            continue;   // shared, untouched entries compare at once
        for (auto key = target->constBegin(); key != target->constEnd(); ++key) {
            const auto was = old.constFind(key.key());
            if (was == old.constEnd() || present(*was) != present(*key))
                Q_EMIT metadataChanged(target.key(), key.key(), present(*key));
        }
    }
    for (auto target = before.constBegin(); target != before.constEnd(); ++target) {
        const QHash<QString, QString> still = now.value(target.key());
        if (still == *target)
            continue;
        for (auto key = target->constBegin(); key != target->constEnd(); ++key) {
            // Only missing keys matter here; those still present were compared in the first pass.
            // When the whole target is gone, `still` is empty and each key is reported as removed.
            if (!still.contains(key.key()))
                Q_EMIT metadataChanged(target.key(), key.key(), QString());
        }
    }
}

ChannelMetadataSource &channelMetadataSourceProvider(AppContainer &container)
{
    return container.provide<ChannelMetadataSource>("channelMetadataSource", [&container] {
        return std::make_unique<SessionMetadataSource>(metadataNotifierProvider(container));
    });
}

// --- network festive id -----------------------------------------------------

const QString NetworkFestiveThemeNotifier::kChannel = QStringLiteral("#parlavox");
const QString NetworkFestiveThemeNotifier::kKey = QStringLiteral("parlavox.theme");

NetworkFestiveThemeNotifier::NetworkFestiveThemeNotifier(ChannelMetadataSource &source, QObject *parent)
    : StateNotifier(std::nullopt, parent), m_source(source)
{
    // The signal's value is ignored and the source is read again, which leaves the cleaning of the
    // id to refresh() alone. The channel is matched ignoring case, the key exactly.
    connect(&m_source, &ChannelMetadataSource::metadataChanged, this,
            [this](const QString &target, const QString &key, const QString &) {
                if (key == kKey && target.compare(kChannel, Qt::CaseInsensitive) == 0)
                    refresh();
            });
    // Picks up an id received before this notifier existed, for which no signal will come.
    refresh();
}

void NetworkFestiveThemeNotifier::refresh()
{
    // The desktop build has no page address whose query could name a festive id.
    const std::optional<QString> raw = m_source.metadataValue(kChannel, kKey);
    // " Pascua " gives "pascua"; a blank value gives none, as an absent one does. Whether the id
    // names a real theme is not checked here but in findSeasonalTheme.
    std::optional<QString> id;
    if (raw) {
        const QString cleaned = raw->trimmed().toLower();
        if (!cleaned.isEmpty())
            id = cleaned;
    }
    setState(id);
}

NetworkFestiveThemeNotifier &networkFestiveThemeProvider(AppContainer &container)
{
    return container.provide<NetworkFestiveThemeNotifier>("networkFestiveTheme", [&container] {
        return std::make_unique<NetworkFestiveThemeNotifier>(channelMetadataSourceProvider(container));
    });
}

// --- festive switch ---------------------------------------------------------

const QString FestiveThemesEnabledNotifier::kKey = QStringLiteral("festive_themes_enabled");

FestiveThemesEnabledNotifier::FestiveThemesEnabledNotifier(Preferences &prefs, QObject *parent)
    : StateNotifier(true, parent), m_prefs(prefs)
{
    // The task is not awaited: the state is true until the stored value arrives, and stays true
    // when nothing is stored or the preferences cannot be loaded.
    load();
}

QCoro::Task<> FestiveThemesEnabledNotifier::load()
{
    // The notifier may be destroyed while the coroutine is suspended, so `self` has to be tested
    // before any member is touched.
    QPointer<FestiveThemesEnabledNotifier> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    if (!self || !ok || m_userChose)
        co_return;
    if (const std::optional<bool> stored = m_prefs.readBool(kKey))
        setState(*stored);
}

QCoro::Task<> FestiveThemesEnabledNotifier::set(bool value)
{
    // Set before the first suspension, so a load() still waiting finds it and does not overwrite
    // the choice with the stored value.
    m_userChose = true;
    setState(value);
    QPointer<FestiveThemesEnabledNotifier> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    // When the preferences fail to load, the choice still holds in memory but is not written.
    if (!self || !ok)
        co_return;
    m_prefs.setBool(kKey, value);
}

FestiveThemesEnabledNotifier &festiveThemesEnabledProvider(AppContainer &container)
{
    return container.provide<FestiveThemesEnabledNotifier>("festiveThemesEnabled", [&container] {
        return std::make_unique<FestiveThemesEnabledNotifier>(preferencesProvider(container));
    });
}

// --- active seasonal theme --------------------------------------------------

ActiveSeasonalThemeNotifier::ActiveSeasonalThemeNotifier(FestiveThemesEnabledNotifier &enabled,
                                                         NetworkFestiveThemeNotifier &network, QObject *parent)
    : StateNotifier(std::nullopt, parent), m_enabled(enabled), m_network(network)
{
    connect(&m_enabled, &NotifierBase::changed, this, &ActiveSeasonalThemeNotifier::refresh);
    connect(&m_network, &NotifierBase::changed, this, &ActiveSeasonalThemeNotifier::refresh);
    // Neither input signals the state it already has, so the first value must be worked out here.
    refresh();
}

void ActiveSeasonalThemeNotifier::refresh()
{
    // With the switch off the id is not even looked up. With it on, an absent or unknown id also
    // ends as none.
    setState(m_enabled.state() ? findSeasonalTheme(m_network.state()) : std::nullopt);
}

ActiveSeasonalThemeNotifier &activeSeasonalThemeProvider(AppContainer &container)
{
    return container.provide<ActiveSeasonalThemeNotifier>("activeSeasonalTheme", [&container] {
        return std::make_unique<ActiveSeasonalThemeNotifier>(festiveThemesEnabledProvider(container),
                                                             networkFestiveThemeProvider(container));
    });
}

/*
 * Keeps the favourite and the archived conversations as sets of lower-case names, each stored
 * under its own preference key. Both constructors start load(), which waits for the preferences
 * and hands the stored names to finishLoad(); that merges in the changes made meanwhile and wakes
 * those waiting in waitLoaded(). A toggle goes through setMember(), which changes the set in
 * memory and, once the load is over, writes it too. Favourites also maintain an excluded set,
 * which filters the stored list while it is being loaded.
 */
#include "store/FavoriteChannels.h"

#include "core/AppContainer.h"
#include "core/Log.h"
#include "core/Preferences.h"

#include <QCoro/QCoroSignal>

#include <QPointer>

#include <algorithm>

namespace {

QStringList sortedList(const QSet<QString> &set)
{
    // A QSet has no fixed iteration order; sorting makes equal sets produce equal stored lists.
    QStringList out(set.cbegin(), set.cend());
    out.sort();
    return out;
}

// Trims and lower-cases, so " #Qt " and "#qt" become one entry, and blank names are left out.
QSet<QString> lowerSet(const QStringList &names)
{
    QSet<QString> out;
    for (const QString &n : names)
        if (!n.trimmed().isEmpty())
            out.insert(n.trimmed().toLower());
    return out;
}

} // namespace

// ---- the shared set --------------------------------------------------------------------------

StoredNameSetNotifier::StoredNameSetNotifier(Preferences &preferences, QString key, QObject *parent)
    : StateNotifier<QSet<QString>>({}, parent), m_preferences(preferences), m_key(std::move(key))
{
}

QCoro::Task<> StoredNameSetNotifier::waitLoaded()
{
    // finishLoad() raises this flag before it emits, so a late caller returns here instead of
    // waiting for a signal that has already gone out.
    if (m_loadFinished)
        co_return;
    co_await qCoro(this, &StoredNameSetNotifier::loadFinished);
}

void StoredNameSetNotifier::setMember(const QString &name, bool member)
{
    const QString key = name.trimmed().toLower();
    if (key.isEmpty())
        return;
    QSet<QString> next = state();
    if (member)
        next.insert(key);
    else
        next.remove(key);
    // The hook runs before setState(), so the favourites' excluded set already agrees with the new
    // state when that is published.
    onMemberSet(key, member);
    // Only the last choice for a name is remembered: on and then off before the load leaves false.
    if (!m_loadFinished)
        m_early.insert(key, member);
    // Has to come before writeState(), which stores whatever state() holds at that moment.
    setState(std::move(next));
    if (m_loadFinished)
        writeState();
}

// Stored {a, b} with early changes b off and c on ends as {a, c}.
void StoredNameSetNotifier::finishLoad(QSet<QString> loaded)
{
    const QHash<QString, bool> early = std::exchange(m_early, {});
    for (auto it = early.cbegin(); it != early.cend(); ++it) {
        if (it.value())
            loaded.insert(it.key());
        else
            loaded.remove(it.key());
    }
    // Raised before the hooks run, because the favourites' onMemberSet() writes the excluded list
    // only once the load is finished.
    m_loadFinished = true;
    // The early changes win over the stored records, the excluded set included.
    for (auto it = early.cbegin(); it != early.cend(); ++it)
        onMemberSet(it.key(), it.value());
    setState(std::move(loaded));
    if (!early.isEmpty())
        writeState();
    Q_EMIT loadFinished();
}

void StoredNameSetNotifier::writeState()
{
    // Not awaited; a failed write leaves the set in memory as it is.
    m_preferences.setStringList(m_key, sortedList(state()));
}

// ---- favourites ------------------------------------------------------------------------------

FavoriteChannelsNotifier::FavoriteChannelsNotifier(Preferences &preferences, QObject *parent)
    : StoredNameSetNotifier(preferences, favoritesKey, parent)
{
    load();
}

QCoro::Task<> FavoriteChannelsNotifier::load()
{
    QPointer<FavoriteChannelsNotifier> self(this);
    const bool ok = co_await m_preferences.ensureLoaded();
    // The notifier can be destroyed during a wait, so self is checked after the co_await and
    // before any member is used again.
    if (!self)
        co_return;
    if (!ok) {
        Log::warn(QStringLiteral("Favoritos"), QStringLiteral("No se pudieron leer los favoritos guardados."));
        // A failed read still ends the load, with an empty set, so that waiting callers resume and
        // early changes are applied.
        finishLoad({});
        co_return;
    }
    // The excluded names must be in place first, since loadFavorites() filters by them.
    loadExcluded();
    QSet<QString> favourites = co_await loadFavorites();
    if (!self)
        co_return;
    finishLoad(std::move(favourites));
}

void FavoriteChannelsNotifier::loadExcluded()
{
    // United rather than assigned, because names removed before the load are already in
    // m_excluded. A stored exclusion that the user has since starred comes in here too, and
    // finishLoad() takes it out again.
    m_excluded.unite(lowerSet(m_preferences.getStringList(excludedKey)));
}

QCoro::Task<QSet<QString>> FavoriteChannelsNotifier::loadFavorites()
{
    const QStringList stored = m_preferences.getStringList(favoritesKey);
    QStringList kept;
    for (const QString &n : stored) {
        const QString key = n.trimmed().toLower();
        if (!key.isEmpty() && !m_excluded.contains(key) && !kept.contains(key))
            kept.append(key);
    }
    // With "#c++" excluded, the stored list "#Qt", "#qt", "#c++" shrinks to "#qt", and 1 < 3
    // causes a rewrite. A difference in case alone keeps the length and writes nothing.
    if (kept.size() < stored.size())
        m_preferences.setStringList(favoritesKey, kept);
    co_return QSet<QString>(kept.cbegin(), kept.cend());
}

void FavoriteChannelsNotifier::onMemberSet(const QString &key, bool member)
{
    if (member)
        m_excluded.remove(key);
    else
        m_excluded.insert(key);
    // Before the load m_excluded lacks the stored names, and writing it then would replace the
    // full list with a partial one.
    if (isLoadFinished())
        writeExcluded();
}

void FavoriteChannelsNotifier::writeExcluded() { m_preferences.setStringList(excludedKey, sortedList(m_excluded)); }

void FavoriteChannelsNotifier::toggle(const QString &name) { setMember(name, !contains(name)); }

// Memory is emptied even if the preferences can't be opened. An empty result means the flush
// succeeded or the notifier went away during the first wait.
QCoro::Task<std::optional<QString>> FavoriteChannelsNotifier::clearStored()
{
    QPointer<FavoriteChannelsNotifier> self(this);
    const bool ok = co_await m_preferences.ensureLoaded();
    if (!self)
        co_return std::nullopt;
    m_excluded.clear();
    setState({});
    if (!ok)
        co_return QStringLiteral("no se pudieron abrir las preferencias");
    m_preferences.remove(favoritesKey);
    m_preferences.remove(excludedKey);
    if (!co_await m_preferences.flush())
        co_return QStringLiteral("no se pudo escribir el archivo de preferencias");
    co_return std::nullopt;
}

// ---- archive ---------------------------------------------------------------------------------

ArchivedPrivatesNotifier::ArchivedPrivatesNotifier(Preferences &preferences, QObject *parent)
    : StoredNameSetNotifier(preferences, archivedKey, parent)
{
    load();
}

QCoro::Task<> ArchivedPrivatesNotifier::load()
{
    QPointer<ArchivedPrivatesNotifier> self(this);
    const bool ok = co_await m_preferences.ensureLoaded();
    if (!self)
        co_return;
    if (!ok)
        Log::warn(QStringLiteral("Archivo"), QStringLiteral("No se pudieron leer los privados archivados."));
    // When the read failed, the load still ends, with an empty set, for the sake of early changes
    // and callers of waitLoaded().
    finishLoad(ok ? lowerSet(m_preferences.getStringList(archivedKey)) : QSet<QString>());
}

void ArchivedPrivatesNotifier::toggle(const QString &name) { setMember(name, !contains(name)); }

// ---- providers -------------------------------------------------------------------------------

FavoriteChannelsNotifier &favoriteChannelsProvider(AppContainer &container)
{
    return container.provide<FavoriteChannelsNotifier>(
        "favoriteChannels", [&] { return std::make_unique<FavoriteChannelsNotifier>(preferencesProvider(container)); });
}

ArchivedPrivatesNotifier &archivedPrivatesProvider(AppContainer &container)
{
    return container.provide<ArchivedPrivatesNotifier>(
        "archivedPrivates", [&] { return std::make_unique<ArchivedPrivatesNotifier>(preferencesProvider(container)); });
}

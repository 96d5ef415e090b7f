/*
 * Keeps the list of starred messages by favourite key and mirrors it to the preferences. The
 * constructor runs load() and then asks m_changes whether the list has to be saved again. toggle()
 * passes its change through m_changes and calls save(), which does nothing until the load counts
 * as finished. favouriteMessagesIn() picks the starred messages out of a given list.
 */
#include "store/FavoriteMessages.h"

#include "core/AppContainer.h"
#include "core/Log.h"
#include "core/Preferences.h"

#include <QPointer>

namespace {
constexpr QStringView kTag = u"Favoritos";
}

FavoriteMessagesNotifier::FavoriteMessagesNotifier(Preferences &preferences) : m_preferences(preferences)
{
    QPointer<FavoriteMessagesNotifier> self(this);
    [](QPointer<FavoriteMessagesNotifier> self) -> QCoro::Task<> {
        co_await self->load();
        if (self && self->m_changes.finishLoad())
            self->save();
    }(self);
}

void FavoriteMessagesNotifier::toggle(const ChatMessage &message)
{
    const QString key = message.favoriteKey();
    // The lambda reads state() when it runs, not when it is made, so it flips the key in the list
    // as it stands then.
    m_changes.apply([this, key] {
        QStringList next = state();
        // removeOne() returns false when the key is absent. From [a, b], toggling a gives [b], and
        // toggling it again gives [b, a].
        if (!next.removeOne(key))
            next.append(key);
        setState(next);
    });
    save();
}

QCoro::Task<> FavoriteMessagesNotifier::load()
{
    QPointer<FavoriteMessagesNotifier> self(this);
    Preferences &prefs = m_preferences;
    const bool ok = co_await prefs.ensureLoaded();
    if (!self)
        co_return;
    if (!ok) {
        Log::warn(kTag, QStringLiteral("Error cargando favoritos de mensajes: preferencias no disponibles"));
        co_return;
    }
    const std::optional<QStringList> stored = prefs.readStringList(QString::fromLatin1(preferenceKey));
    QStringList unique;
    for (const QString &key : stored.value_or(QStringList{})) {
        // Keeps the first of any duplicates and the stored order: [a, b, a] becomes [a, b].
        if (!unique.contains(key))
            unique.append(key);
    }
    setState(unique);
}

QCoro::Task<> FavoriteMessagesNotifier::save()
{
    QPointer<FavoriteMessagesNotifier> self(this);
    // Nothing is written before the stored set has been read: it would be lost.
    if (!m_changes.isLoaded())
        co_return;
    if (!co_await m_preferences.ensureLoaded()) {
        Log::warn(kTag, QStringLiteral("Error guardando favoritos de mensajes: preferencias no disponibles"));
        co_return;
    }
    // state() is read after the wait, so the latest list is written, not the one from the time of
    // the call.
    if (self)
        m_preferences.setStringList(QString::fromLatin1(preferenceKey), state());
}

QList<ChatMessage> favouriteMessagesIn(const QList<ChatMessage> &messages, const QStringList &favorites)
{
    const QSet<QString> keys(favorites.begin(), favorites.end());
    QList<ChatMessage> out;
    for (const ChatMessage &m : messages) {
        if (keys.contains(m.favoriteKey()))
            out.append(m);
    }
    // The stable sort leaves messages that compare equal in their incoming order.
    std::stable_sort(out.begin(), out.end(), compareByTimestampDescending);
    return out;
}

FavoriteMessagesNotifier &favoriteMessagesProvider(AppContainer &container)
{
    return container.provide<FavoriteMessagesNotifier>(
        "favoriteMessages", [&container] { return std::make_unique<FavoriteMessagesNotifier>(preferencesProvider(container)); });
}

/*
 * Holds three small pieces of observable chat state: unread counts for conversations, the targets
 * whose history was requested, and the switch for saving history. The two containers are changed
 * by copying the current value, editing the copy and handing it to setState(). The switch starts
 * as true and takes the stored preference once the preferences have loaded, unless set() was
 * called first. The provider functions fetch each notifier from the container by name and pass a
 * factory that builds it.
 */
#include "store/ConversationNotifiers.h"

#include "core/AppContainer.h"
#include "core/Log.h"
#include "core/Preferences.h"

#include <QPointer>

#include <QCoro/QCoroTask>

namespace {
const QString kHistoryEnabledKey = QStringLiteral("chat_history_enabled");
}

void UnreadCountsNotifier::increment(const QString &conversation)
{
    const QString key = conversation.toLower();
    if (key.isEmpty())
        return;
    QHash<QString, int> next = state();
    // operator[] creates a missing key with 0, so the first message of a conversation gives 1 and
    // the next gives 2.
    next[key] += 1;
    setState(std::move(next));
}

void UnreadCountsNotifier::clear(const QString &conversation)
{
    const QString key = conversation.toLower();
    if (!state().contains(key))
        return;
    QHash<QString, int> next = state();
    next.remove(key);
    setState(std::move(next));
}

void HistoryRequestsNotifier::add(const QString &target)
{
    // Names are kept as given, without lower-casing, so remove() needs the same spelling that was
    // added.
    QSet<QString> next = state();
    next.insert(target);
    setState(std::move(next));
}

void HistoryRequestsNotifier::remove(const QString &target)
{
    if (!state().contains(target))
        return;
    QSet<QString> next = state();
    next.remove(target);
    setState(std::move(next));
}

ChatHistoryEnabledNotifier::ChatHistoryEnabledNotifier(Preferences &preferences)
    : StateNotifier<bool>(true), m_preferences(preferences)
{
    QPointer<ChatHistoryEnabledNotifier> self(this);
    // The lambda takes its values as parameters, which are kept in the coroutine frame. Captures
    // would die with the temporary lambda at the first suspension.
    [](QPointer<ChatHistoryEnabledNotifier> self, Preferences &prefs) -> QCoro::Task<> {
        const bool ok = co_await prefs.ensureLoaded();
        // The notifier may be gone after the wait, and a choice made through set() meanwhile
        // outranks the stored value.
        if (!self || self->m_explicit)
            co_return;
        if (!ok) {
            Log::warn(u"ChatHistory", QStringLiteral("Error cargando configuración de historial: preferencias no disponibles"));
            self->setState(true);
            co_return;
        }
        self->setState(prefs.getBool(kHistoryEnabledKey, true));
    }(self, m_preferences);
}

void ChatHistoryEnabledNotifier::set(bool enabled)
{
    // Raised before anything else, so the load started by the constructor can't put the old stored
    // value back over this choice.
    m_explicit = true;
    setState(enabled);
    // Written once the store is there, so a choice made during the load is kept.
    [](Preferences &prefs, bool enabled) -> QCoro::Task<> {
        if (!co_await prefs.ensureLoaded()) {
            Log::warn(u"ChatHistory", QStringLiteral("Error guardando configuración de historial: preferencias no disponibles"));
            co_return;
        }
        prefs.setBool(kHistoryEnabledKey, enabled);
    }(m_preferences, enabled);
}

UnreadCountsNotifier &unreadCountsProvider(AppContainer &container)
{
    return container.provide<UnreadCountsNotifier>("unreadCounts", [] { return std::make_unique<UnreadCountsNotifier>(); });
}

HistoryRequestsNotifier &historyRequestsProvider(AppContainer &container)
{
    return container.provide<HistoryRequestsNotifier>("historyRequests",
                                                      [] { return std::make_unique<HistoryRequestsNotifier>(); });
}

ChatHistoryEnabledNotifier &chatHistoryEnabledProvider(AppContainer &container)
{
    return container.provide<ChatHistoryEnabledNotifier>("chatHistoryEnabled", [&container] {
        return std::make_unique<ChatHistoryEnabledNotifier>(preferencesProvider(container));
    });
}

/*
 * Gives the chat screen and the screens around it their shared notifiers through the app
 * container, each under its own string key, with the starting value set in the factory. The
 * remaining code keeps the order in which conversations were first met: note appends one key, sync
 * brings the order in line with a full set of keys, and sorted arranges a caller's list by it
 * without changing it.
 */
#include "screens/chat/ChatScreenProviders.h"

#include "core/AppContainer.h"

#include <algorithm>

OptionalTextNotifier &currentConversationProvider(AppContainer &container)
{
    return container.provide<OptionalTextNotifier>("currentConversation", [] { return std::make_unique<OptionalTextNotifier>(); });
}

OptionalTextNotifier &sessionNickProvider(AppContainer &container)
{
    return container.provide<OptionalTextNotifier>("sessionNick", [] { return std::make_unique<OptionalTextNotifier>(); });
}

StateNotifier<bool> &staffStatusProvider(AppContainer &container)
{
    return container.provide<StateNotifier<bool>>("staffStatus", [] { return std::make_unique<StateNotifier<bool>>(false); });
}

StateNotifier<bool> &identifyPromptPendingProvider(AppContainer &container)
{
    return container.provide<StateNotifier<bool>>("identifyPromptPending",
                                                  [] { return std::make_unique<StateNotifier<bool>>(false); });
}

StateNotifier<bool> &festiveAdminAllowedProvider(AppContainer &container)
{
    return container.provide<StateNotifier<bool>>("festiveAdminAllowed",
                                                  [] { return std::make_unique<StateNotifier<bool>>(false); });
}

void ConversationOrder::note(const QString &key)
{
    // A known key keeps its first place however often it is noted, and listeners hear nothing.
    if (!key.isEmpty() && !m_order.contains(key)) {
        m_order.append(key);
        Q_EMIT changed();
    }
}

void ConversationOrder::sync(const QStringList &present)
{
    QStringList next;
    for (const QString &k : std::as_const(m_order))
        if (present.contains(k))
            next.append(k);
    QStringList fresh;
    for (const QString &k : present)
        if (!next.contains(k))
            fresh.append(k);
    // Callers pass the keys of an unordered map, so new ones are sorted before they are appended:
    // a stored order of b, a synced with d, a, c becomes a, c, d.
    std::sort(fresh.begin(), fresh.end());
    next += fresh;
    if (next != m_order) {
        m_order = next;
        Q_EMIT changed();
    }
}

QStringList ConversationOrder::sorted(const QStringList &keys) const
{
    QStringList known;
    QStringList unknown;
    for (const QString &k : m_order)
        if (keys.contains(k))
            known.append(k);
    for (const QString &k : keys)
        if (!m_order.contains(k))
            unknown.append(k);
    std::sort(unknown.begin(), unknown.end());
    return known + unknown;
}

ConversationOrder &conversationOrderProvider(AppContainer &container)
{
    return container.provide<ConversationOrder>("conversationOrder", [] { return std::make_unique<ConversationOrder>(); });
}

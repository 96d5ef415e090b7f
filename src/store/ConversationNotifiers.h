#pragma once

#include "core/StateNotifier.h"

#include <QHash>
#include <QSet>
#include <QString>

class AppContainer;
class Preferences;

// Messages that arrived in each conversation while it was not shown, by
// lower-case name. Memory only: every start begins at zero.
class UnreadCountsNotifier final : public StateNotifier<QHash<QString, int>>
{
public:
    void increment(const QString &conversation);
    void clear(const QString &conversation);
    int countFor(const QString &conversation) const { return state().value(conversation.toLower()); }
};

// Conversations whose older history has been asked of the server.
class HistoryRequestsNotifier final : public StateNotifier<QSet<QString>>
{
public:
    void add(const QString &target);
    void remove(const QString &target);
};

// Whether conversations are saved ("chat_history_enabled", true by default
// and when the store can't be read).
class ChatHistoryEnabledNotifier final : public StateNotifier<bool>
{
public:
    explicit ChatHistoryEnabledNotifier(Preferences &preferences);
    void set(bool enabled);

private:
    Preferences &m_preferences;
    bool m_explicit = false;   // set by the user before the stored value arrived
};

UnreadCountsNotifier &unreadCountsProvider(AppContainer &container);
HistoryRequestsNotifier &historyRequestsProvider(AppContainer &container);
ChatHistoryEnabledNotifier &chatHistoryEnabledProvider(AppContainer &container);

#pragma once

#include "core/StateNotifier.h"
#include "irc/SessionNotifiers.h"

#include <QString>

#include <optional>

class AppContainer;

// Small app-wide values the chat screen and the screens around it share.
using OptionalTextNotifier = StateNotifier<std::optional<QString>>;

// The open conversation: a channel ("#…"), a nick, or none.
OptionalTextNotifier &currentConversationProvider(AppContainer &container);
// The nick the user logged in with; none before the login and after the logout.
OptionalTextNotifier &sessionNickProvider(AppContainer &container);
// The own nick's staff result; false until the first check answers.
StateNotifier<bool> &staffStatusProvider(AppContainer &container);
// The login flow asks for the nick identify prompt after connecting.
StateNotifier<bool> &identifyPromptPendingProvider(AppContainer &container);
// The own nick is in the festive-theme administrators' list.
StateNotifier<bool> &festiveAdminAllowedProvider(AppContainer &container);
// The last measured lag (the session's latency notifier).
inline LatencyNotifier &lagProvider(AppContainer &container) { return latencyProvider(container); }

// Avatar versions (`touch`, `avatarVersionsProvider`) are nick identity's: users/AvatarService.h.

// The conversations in the order the session first met them: the session's
// map is unordered, and "the first conversation" must not depend on hashing.
class ConversationOrder final : public NotifierBase
{
public:
    // Adds the keys not yet known (in the given order) and drops the ones gone.
    void sync(const QStringList &present);
    void note(const QString &key);
    QStringList ordered() const { return m_order; }
    bool knows(const QString &key) const { return m_order.contains(key); }
    // `keys` sorted by first appearance; unknown keys last, alphabetically.
    QStringList sorted(const QStringList &keys) const;

private:
    QStringList m_order;
};
ConversationOrder &conversationOrderProvider(AppContainer &container);

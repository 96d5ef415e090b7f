#pragma once

#include "core/StateNotifier.h"
#include "irc/ChatMessage.h"
#include "store/MessageMarks.h"
#include "store/PendingChanges.h"

#include <QStringList>

#include <QCoro/QCoroTask>

class AppContainer;
class Preferences;

// The starred messages, as favourite keys (ChatMessage::favoriteKey) in the
// order they were starred; stored under "favorite_messages_v1".
class FavoriteMessagesNotifier final : public StateNotifier<QStringList>, public MessageMarks
{
public:
    static constexpr const char *preferenceKey = "favorite_messages_v1";

    explicit FavoriteMessagesNotifier(Preferences &preferences);

    bool isFavorite(const ChatMessage &message) const { return state().contains(message.favoriteKey()); }
    void toggle(const ChatMessage &message) override;
    bool isMarked(const ChatMessage &message) const override { return isFavorite(message); }
    QCoro::Task<> load();
    QCoro::Task<> save();
    bool isLoaded() const { return m_changes.isLoaded(); }

private:
    Preferences &m_preferences;
    PendingChanges m_changes;
};

// The favourites present in `messages`, newest first.
QList<ChatMessage> favouriteMessagesIn(const QList<ChatMessage> &messages, const QStringList &favorites);

FavoriteMessagesNotifier &favoriteMessagesProvider(AppContainer &container);

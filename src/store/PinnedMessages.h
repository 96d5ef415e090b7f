/*
 * Declares the store behind the pin marks: a map from lower-case channel to messages, published as
 * the notifier's state. Callers change it through toggle(), which also starts a save, while the
 * queries read only the state in memory.
 */
#pragma once

#include "core/StateNotifier.h"
#include "irc/ChatMessage.h"
#include "store/MessageMarks.h"
#include "store/PendingChanges.h"

#include <QList>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

class AppContainer;
class Clock;
class Preferences;

using PinnedMessagesMap = QMap<QString, QList<ChatMessage>>;

// Messages pinned on this device only: up to five per lower-case channel,
// newest first, stored under "pinned_messages_v1"; nothing is sent.
class PinnedMessagesNotifier final : public StateNotifier<PinnedMessagesMap>, public MessageMarks
{
public:
    static constexpr const char *preferenceKey = "pinned_messages_v1";
    static constexpr qsizetype perChannel = 5;

    PinnedMessagesNotifier(Preferences &preferences, Clock &clock);

    static bool isSameMessage(const ChatMessage &a, const ChatMessage &b);
    QList<ChatMessage> forChannel(const QString &channel) const { return state().value(channel.toLower()); }
    bool isPinned(const ChatMessage &message) const;
    void toggle(const ChatMessage &message) override;
    bool isMarked(const ChatMessage &message) const override { return isPinned(message); }
    QCoro::Task<> load();
    QCoro::Task<> save();
    // Turns true once the first load has ended, even if it found nothing.
    bool isLoaded() const { return m_changes.isLoaded(); }

private:
    // Held by reference, like the clock, so both must outlive the notifier.
    Preferences &m_preferences;
    Clock &m_clock;
    PendingChanges m_changes;
};

PinnedMessagesNotifier &pinnedMessagesProvider(AppContainer &container);

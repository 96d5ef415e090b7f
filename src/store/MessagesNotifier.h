#pragma once

#include "core/StateNotifier.h"
#include "irc/ChatMessage.h"
#include "store/MessageIdIndex.h"

#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

class AppContainer;
class ChatHistory;
class ChatHistoryEnabledNotifier;
class Clock;
class ClockTimer;
class HistoryRequestsNotifier;
class IRCService;
class Preferences;

// The app-wide list of every message shown, across conversations, in
// arrival order (history goes to the front). Fed by the session, bounded,
// saved to its own file after a second of quiet (and at the
// latest a few seconds after the first change), reloaded at start.
// Where each conversation's records sit in a list that grows at its end and
// loses records at its front: running positions per conversation key, so a
// conversation's records are found without walking the list. Trimmed
// positions fall out of range and are swept once they outnumber the live ones.
class ConversationIndex
{
public:
    static QString keyOf(const QString &channel) { return channel.toLower().trimmed(); }

    bool isValid() const { return m_valid; }
    void invalidate() { m_valid = false; }
    void rebuild(const SharedChatMessages &messages);
    void append(const ChatMessage &m) { m_keys[keyOf(m.channel)].append(m_end++); ++m_entries; }
    void dropFront(qsizetype count);
    // Indexes into the list, oldest first.
    QList<qsizetype> indexesOf(const QString &key) const;

private:
    void sweep();

    QHash<QString, QList<qint64>> m_keys;
    qint64 m_start = 0;
    qint64 m_end = 0;
    qsizetype m_entries = 0;
    bool m_valid = false;
};

class MessagesNotifier final : public NotifierBase
{
    Q_OBJECT
public:
    static constexpr qsizetype maxMessages = 2000;
    static constexpr qsizetype trimmedMessages = 1500;
    static constexpr qsizetype savedPerConversation = 500;
    static constexpr qint64 saveDelayMs = 1000;
    static constexpr qint64 saveMaxWaitMs = 5000;
    static constexpr qint64 historyTimeoutMs = 12000;

    static inline const QString listFileName = QStringLiteral("all_messages_history.json");

    // The list lives in its own file at `listPath` (a null path: beside the
    // history folder; an empty one: not stored).
    MessagesNotifier(IRCService &service, Preferences &preferences, ChatHistory &history,
                     ChatHistoryEnabledNotifier &enabled, HistoryRequestsNotifier &requests, Clock &clock,
                     QString listPath = QString());
    QString listPath() const { return m_listPath; }
    ~MessagesNotifier() override;

    // The records, read as records; valid until the list next changes.
    SharedRecordView state() const { return SharedRecordView(m_messages); }
    const SharedChatMessages &records() const { return m_messages; }
    // One conversation's records in list order (the key compared trimmed and
    // ignoring case), from the per-conversation index: no walk of the list.
    SharedChatMessages conversation(const QString &key) const;

    void setMessages(QList<ChatMessage> messages);
    void setMessages(SharedChatMessages messages);
    void addMessage(const ChatMessage &record);
    static bool isPendingEchoOf(const ChatMessage &existing, const ChatMessage &record);
    void removeMessage(const QString &channel, const QString &id);
    // A private conversation that followed its peer's new nick.
    void renameConversation(const QString &oldKey, const QString &newKey);
    void addHistoryBatch(const QString &target, const QList<ChatMessage> &batch);
    void requestOlderHistory(const QString &target);
    bool isHistoryExhausted(const QString &target) const { return m_historyExhausted.contains(target.toLower()); }
    bool isRequestInFlight(const QString &target) const { return m_requestsInFlight.contains(target.toLower()); }

    void save();
    void flushPendingSave();
    // Returns once every save handed to the writer thread is on disk.
    void waitForWrites();
    bool hasPendingSave() const;
    void loadHistory();

    // Deletions reach the stored list whether saving is on or off, and the
    // history files of every partition. False when something stayed on disk
    // (the list in memory is cleared anyway).
    bool keepChannelMessagesOnly();
    bool clearNickServPrivates();
    bool deleteChannel(const QString &channel);
    bool deleteConversation(const QString &nick);

Q_SIGNALS:
    // A record that was new to the list (for the now-playing tracker and the like).
    void messageAppended(const ChatMessage &record);

private:
    void scheduleSave();
    static SharedChatMessages listToStore(const SharedChatMessages &messages);
    void migrateFromPreferences();
    std::optional<QList<ChatMessage>> readStoredList();
    bool writeStoredList(SharedRecordView records);
    // The writer thread's part (or the caller's, once the writer is idle).
    bool writeListFile(SharedRecordView records, QString *error);
    bool deleteWhere(const std::function<bool(const ChatMessage &)> &gone);

    QPointer<IRCService> m_service;
    Preferences &m_preferences;
    ChatHistory &m_history;
    ChatHistoryEnabledNotifier &m_enabled;
    HistoryRequestsNotifier &m_requests;
    Clock &m_clock;
    SharedChatMessages m_messages;
    MessageIdIndex m_index;
    mutable ConversationIndex m_conversations;   // rebuilt on first read after a structural change
    QSet<QString> m_requestsInFlight;
    QSet<QString> m_historyExhausted;
    std::unique_ptr<ClockTimer> m_saveTimer;
    std::optional<qint64> m_firstUnsavedAt;
    QHash<QString, std::shared_ptr<ClockTimer>> m_requestTimers;
    QList<QMetaObject::Connection> m_connections;
    bool m_lastEnabled = true;
    bool m_firstLoadDone = false;
    QList<std::function<bool(const ChatMessage &)>> m_pendingDeletions;
    QString m_listPath;
    QByteArray m_lastWritten;   // touched only while no other write runs
    QThreadPool m_writer;
};

// "<data>/all_messages_history.json"
QString messageListFilePath();
MessagesNotifier &messagesNotifierProvider(AppContainer &container);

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

    const QList<ChatMessage> &state() const { return m_messages; }

    void setMessages(QList<ChatMessage> messages);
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
    static QList<ChatMessage> listToStore(const QList<ChatMessage> &messages);
    void migrateFromPreferences();
    std::optional<QList<ChatMessage>> readStoredList();
    bool writeStoredList(const QList<ChatMessage> &records);
    // The writer thread's part (or the caller's, once the writer is idle).
    bool writeListFile(const QList<ChatMessage> &records, QString *error);
    bool deleteWhere(const std::function<bool(const ChatMessage &)> &gone);

    QPointer<IRCService> m_service;
    Preferences &m_preferences;
    ChatHistory &m_history;
    ChatHistoryEnabledNotifier &m_enabled;
    HistoryRequestsNotifier &m_requests;
    Clock &m_clock;
    QList<ChatMessage> m_messages;
    MessageIdIndex m_index;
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

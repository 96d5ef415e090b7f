#pragma once

#include "irc/ConversationBuffer.h"
#include "store/ChatHistoryStore.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class AppContainer;
class Config;
class IRCService;

// What the rest of the system calls for history: every error is caught and
// logged here. The server part of a key is the network's partition: one
// name for all of the network's own servers, so a fail-over to another of
// them neither splits nor hides a conversation; a custom server or the
// bouncer keeps its own host.
class ChatHistory : public QObject
{
    Q_OBJECT
public:
    ChatHistory(ChatHistoryStore &store, const Config &config, QObject *parent = nullptr);

    ChatHistoryStore &store() { return m_store; }
    QString partitionFor(const QString &host) const;

    // While it answers false (incognito, history off) nothing is written.
    void setWritePolicy(std::function<bool()> allowed) { m_writeAllowed = std::move(allowed); }
    bool writingAllowed() const { return !m_holding && (!m_writeAllowed || m_writeAllowed()); }
    // Until the policy is known (the privacy settings are read at start)
    // lines are kept in memory; the release writes or drops them by it.
    void holdWrites() { m_holding = true; }
    void releaseWrites();
    bool isHoldingWrites() const { return m_holding; }

    void saveMessage(const ChatMessage &message, const QString &host);
    QList<ChatMessage> search(int limit, const QString &host, const HistoryQuery &filter);
    void removeMessage(const QString &host, const QString &target, const QString &messageId);
    // True only when every file concerned is gone.
    bool deletePrivates(const QString &host);
    bool deleteAllPrivates();
    bool deleteConversation(const QString &nick, const QString &host);
    bool deleteChannel(const QString &channel, const QString &host);

Q_SIGNALS:
    // The write policy became known: writers that waited may write now.
    void writesReleased();

private:
    bool deleteTarget(const QString &target, const QString &host);

    ChatHistoryStore &m_store;
    QStringList m_networkHosts;
    QString m_networkPartition;
    std::function<bool()> m_writeAllowed;
    bool m_holding = false;
    QList<QPair<ChatMessage, QString>> m_held;
};

// The session's storage hooks over the history: saves what it receives and
// pins, and reads back a conversation's records (the session takes its pins).
class ChatHistoryHooks final : public IrcHistoryHooks
{
public:
    ChatHistoryHooks(ChatHistory &history, IRCService &service);
    void saveMessage(const QString &host, const ChatMessage &message) override;
    QList<ChatMessage> searchConversation(const QString &host, const QString &key, int limit) override;

private:
    QPointer<ChatHistory> m_history;
};

QString chatHistoryDirectory();
ChatHistoryStore &chatHistoryStoreProvider(AppContainer &container);
// Also plugs the hooks into the session.
ChatHistory &chatHistoryProvider(AppContainer &container);

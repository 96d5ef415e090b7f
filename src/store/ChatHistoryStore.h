#pragma once

#include "irc/ChatMessage.h"
#include "store/MessageIdIndex.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class Clock;
class ClockTimer;

// "server|target": the file a conversation's messages live in.
QString historyKey(const QString &server, const QString &target);
// The key percent-encoded as a URI component, plus ".json"; a name too long
// for the file system keeps its head and ends in a hash of the whole key.
QString historyFileName(const QString &key);
// The key of a file name, or nullopt when it is not one of ours.
std::optional<QString> historyKeyFromFileName(const QString &fileName);

struct HistoryQuery {
    QString target;   // one conversation, or every conversation of the server when empty
    QString nick;     // contained in the nick, ignoring case
    QString text;     // contained in the text, ignoring case
    std::optional<QDateTime> since;
    std::optional<QDateTime> until;
};

// The history files of every conversation: one JSON array per server and
// conversation under one private directory, the newest 500 records each
// (a file over 16 MB or not a JSON array is set aside). Reads are
// cached (each file is read at most once a run); writes are debounced and
// atomic, so a crash mid-write leaves the previous file whole.
class ChatHistoryStore : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype maxRecords = 500;
    static constexpr qint64 flushDelayMs = 800;
    static constexpr qint64 flushMaxWaitMs = 4000;

    // An empty directory means nothing is read or written.
    ChatHistoryStore(Clock &clock, QString directory, QObject *parent = nullptr);
    ~ChatHistoryStore() override;

    QString directory() const { return m_directory; }

    QList<ChatMessage> load(const QString &key);
    void append(const ChatMessage &message, const QString &server);
    // Removes the records with this message id from a conversation's file.
    bool removeMessage(const QString &server, const QString &target, const QString &messageId);
    QStringList keysForServer(const QString &server);
    QStringList allKeys();
    QList<ChatMessage> query(int limit, const QString &server, const HistoryQuery &filter);
    // False when the file exists and could not be removed.
    bool deleteKey(const QString &key);
    bool deletePrivates(const QString &server);
    // One conversation's file in every server's partition.
    bool deleteTargetEverywhere(const QString &target);
    // The private conversations of every server.
    bool deleteAllPrivates();

    // Writes every changed conversation now (on quit, and when the timer ends).
    // A conversation whose write failed stays changed and is tried again
    // with a growing pause.
    void flushDirty();
    bool hasUnwritten() const { return !m_dirty.isEmpty(); }

    // The Spanish warning for the chat while writes fail ("No se pudo
    // guardar el historial: …"); empty once a write succeeds.
    QString writeProblem() const { return m_writeProblem; }

    static constexpr qint64 retryFirstMs = 2000;
    static constexpr qint64 retryMaxMs = 60000;

Q_SIGNALS:
    // Everything changed is on disk.
    void flushed();
    void writeProblemChanged(const QString &problem);

private:
    QString pathOf(const QString &key) const;
    std::optional<QString> keyOfFile(const QString &fileName);
    void scheduleFlush();
    bool writeKey(const QString &key, const QList<ChatMessage> &messages);
    bool ensureDirectory();

    Clock &m_clock;
    QString m_directory;
    bool m_directoryReady = false;
    QHash<QString, QList<ChatMessage>> m_cache;
    QHash<QString, MessageIdIndex> m_ids;   // per cached key
    QSet<QString> m_dirty;
    QHash<QString, QList<ChatMessage>> m_waitingForRead;
    std::unique_ptr<ClockTimer> m_flushTimer;
    std::optional<qint64> m_firstDirtyAt;
    std::unique_ptr<ClockTimer> m_retryTimer;
    int m_failedFlushes = 0;
    QString m_writeProblem;
    QString m_lastError;
};

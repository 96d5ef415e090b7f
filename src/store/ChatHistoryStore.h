#pragma once

#include "irc/ChatMessage.h"
#include "store/HistoryJournal.h"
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
class HistoryWriter;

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
// cached (each file is read at most once a run). Every change goes at once
// to an append-only journal beside the files, so a killed process loses
// nothing; the files are written from snapshots on a writer thread,
// debounced and atomic, and each complete write empties the journal.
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

    QList<ChatMessage> load(const QString &key) { return SharedRecordView(cached(key)).toList(); }
    // The cached records themselves (read from the file on first use); valid until the next change.
    const SharedChatMessages &cached(const QString &key);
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

    // Writes every changed conversation now and waits for the writer, at
    // most quitWaitMs (on quit; the timers start writes without waiting).
    // A conversation whose write failed stays changed and is tried again
    // with a growing pause.
    void flushDirty();
    // Waits at most `timeoutMs` for the writer to finish what it was given
    // and takes its results. Never called on the UI thread but at quit.
    bool waitForWrites(int timeoutMs = quitWaitMs);
    bool hasUnwritten() const { return !m_dirty.isEmpty() || !m_writing.isEmpty(); }
    QString journalPath() const;

    // The Spanish warning for the chat while writes fail ("No se pudo
    // guardar el historial: …"); empty once a write succeeds.
    QString writeProblem() const { return m_writeProblem; }

    static constexpr qint64 retryFirstMs = 2000;
    static constexpr qint64 retryMaxMs = 60000;
    static constexpr int quitWaitMs = 5000;

Q_SIGNALS:
    // Everything changed is on disk.
    void flushed();
    void writeProblemChanged(const QString &problem);

private:
    QString pathOf(const QString &key) const;
    std::optional<QString> keyOfFile(const QString &fileName);
    void scheduleFlush();
    // Hands the changed conversations to the writer; never waits.
    void startFlush();
    void collectResults();
    void flushFinished(bool ok);
    void addToCache(const QString &key, const ChatMessage &message);
    void journal(HistoryJournal::Entry entry);
    // Gives the writer the journal lines of this turn of the event loop.
    void handOverJournal();
    void readJournal();
    bool ensureDirectory();

    Clock &m_clock;
    QString m_directory;
    bool m_directoryReady = false;
    QHash<QString, SharedChatMessages> m_cache;   // the same records the session and the lists hold
    QHash<QString, MessageIdIndex> m_ids;   // per cached key
    QSet<QString> m_dirty;
    QHash<QString, QList<ChatMessage>> m_waitingForRead;
    std::unique_ptr<ClockTimer> m_flushTimer;
    std::optional<qint64> m_firstDirtyAt;
    std::unique_ptr<ClockTimer> m_retryTimer;
    int m_failedFlushes = 0;
    QString m_writeProblem;
    QString m_lastError;

    std::unique_ptr<HistoryWriter> m_writer;
    QList<HistoryJournal::Entry> m_journalTurn;   // this turn's lines, not handed over yet
    bool m_journalTurnPosted = false;
    bool m_journalRead = false;
    bool m_journalUnread = false;      // there but unreadable: never emptied
    HistoryJournal::Replay m_replay;   // journal entries not yet applied to their conversation
    QSet<QString> m_writing;           // handed to the writer, result not back yet
    bool m_flushInFlight = false;
    bool m_flushAgain = false;
    quint64 m_journalCount = 0;        // entries given to the journal
    quint64 m_journalFolded = 0;       // ... of which the files hold all
    quint64 m_journalAtFlush = 0;
};

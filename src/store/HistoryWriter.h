#pragma once

#include "store/HistoryJournal.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// The threads that write history: journal lines as they come, and whole
// conversation files at each flush from snapshots they are handed. The UI
// thread only queues work and collects results; it waits for the thread
// only when it chooses to, with a bound (at quit). A thread that hangs on
// its disk is left behind, never joined without a bound.
class HistoryWriter
{
public:
    struct FileWrite {
        QString key;
        QString path;
        SharedChatMessages messages;   // the cache's own records
    };
    struct FlushResult {
        quint64 seq = 0;
        QStringList written;
        QHash<QString, QString> failed;   // key to the reason
        bool folded = false;              // the journal was emptied
    };

    // `wake` is called from the writer thread when results are ready.
    // Segments set aside by this writer are numbered after `firstSeq`.
    HistoryWriter(QString journalPath, std::function<void()> wake, quint64 firstSeq = 0);
    ~HistoryWriter();   // waits a bounded time for queued work, then leaves the thread behind
    HistoryWriter(const HistoryWriter &) = delete;
    HistoryWriter &operator=(const HistoryWriter &) = delete;

    void journal(HistoryJournal::Entry entry);
    // Several lines at once: one hand-over, one wake of the journal thread.
    void journal(QList<HistoryJournal::Entry> entries);
    // Writes the files; when `fold` and every write succeeds, empties the
    // journal (everything in it is in the files then). Returns the flush's number.
    quint64 flush(QList<FileWrite> files, bool fold);
    // From now on no queued flush leaves this conversation's file on disk.
    void drop(const QString &key);

    QList<FlushResult> takeResults();
    // False when the thread did not get through its queue in time.
    bool waitIdle(int timeoutMs);
    // Stops waking the owner; later results are only collected by takeResults.
    void detachOwner();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

#pragma once

#include "irc/ChatMessage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// The append-only log beside the history files: one line per change, written
// as it happens, so a killed process loses nothing the files did not hold
// yet. Folded into the files (and emptied) at each complete flush.
namespace HistoryJournal {

inline const QString fileName = QStringLiteral("historial.diario");

struct Entry {
    enum class Kind {
        Add,       // a record added, or saved again in place of its copy with the same id
        Remove,    // the records with this message id removed
        Drop,      // the whole conversation deleted
        Written,   // the conversation's file holds everything above this line
    };
    Kind kind = Kind::Add;
    QString key;
    ChatMessagePtr message;   // Add: the cache's own record, not a copy
    QString messageId;        // Remove

    static Entry add(const QString &key, const ChatMessage &m) { return {Kind::Add, key, shareRecord(m), {}}; }
    static Entry remove(const QString &key, const QString &id) { return {Kind::Remove, key, {}, id}; }
    static Entry drop(const QString &key) { return {Kind::Drop, key, {}, {}}; }
    static Entry written(const QString &key) { return {Kind::Written, key, {}, {}}; }
};

// One line, ending in a line feed.
QByteArray encode(const Entry &entry);

// The journal is the file at `activePath` plus the segments set aside at
// each flush ("<activePath>.<n>"), oldest (lowest n) first.
struct Segment {
    quint64 number = 0;
    QString path;
};
QList<Segment> segments(const QString &activePath);
// Every segment then the active file, each ending in a line feed. False when
// one of them exists but could not be read.
bool readAll(const QString &activePath, QByteArray *bytes);

// What a conversation's file must become once the journal is replayed on it.
struct KeyReplay {
    // The file's content is no longer the base: the conversation was deleted.
    bool fromEmpty = false;
    // When fromEmpty: the file must go unless later records came.
    QList<Entry> entries;   // Add and Remove, oldest first, after the last Written or Drop
};

struct Replay {
    QHash<QString, KeyReplay> keys;
    QList<QString> order;   // keys in the order they first appear
    int skippedLines = 0;
};

// Broken or torn lines are skipped and counted; the rest is kept.
Replay parse(const QByteArray &bytes);

// `base` with the entries applied, newest `maxRecords` kept. An added record
// without an id that the base already holds whole is not added again: the
// base may be a file written just before the journal was emptied.
QList<ChatMessage> apply(const QList<ChatMessage> &base, const KeyReplay &replay, qsizetype maxRecords);

} // namespace HistoryJournal

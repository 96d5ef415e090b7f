/*
 * Turns history changes into journal lines and rebuilds conversations from them. encode() writes
 * one entry as one JSON line, readAll() joins the segments and the active file into one run of
 * bytes, parse() sorts the lines by conversation, and apply() runs one conversation's entries over
 * the messages its file held. The order of lines carries meaning: a Drop or Written line cancels
 * the earlier entries of its key, so the bytes must reach parse() oldest first.
 */
#include "store/HistoryJournal.h"

#include "irc/RecordJsonText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMultiHash>

#include <algorithm>

namespace HistoryJournal {

namespace {

QByteArray quoted(const QString &text)
{
    QByteArray out;
    appendJsonString(out, text);
    return out;
}

} // namespace

// Besides "k", a line has just one of "a", "r", "x" or "w", and parse() tells the kind from it.
// Removing id 7 from #qt gives {"k":"#qt","r":"7"} and a line feed.
QByteArray encode(const Entry &entry)
{
    QByteArray line("{\"k\":");
    line += quoted(entry.key);
    switch (entry.kind) {
    case Entry::Kind::Add:
        line += ",\"a\":";
        // An Add entry must carry a message, since the pointer is dereferenced here.
        appendRecordJsonText(line, *entry.message);
        break;
    case Entry::Kind::Remove:
        line += ",\"r\":";
        line += quoted(entry.messageId);
        break;
    case Entry::Kind::Drop:
        line += ",\"x\":true";
        break;
    case Entry::Kind::Written:
        line += ",\"w\":true";
        break;
    }
    line += "}\n";
    return line;
}

QList<Segment> segments(const QString &activePath)
{
    const QFileInfo active(activePath);
    QList<Segment> out;
    const QString prefix = active.fileName() + u'.';
    for (const QString &name : active.dir().entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
        bool ok = false;
        const quint64 n = name.mid(prefix.size()).toULongLong(&ok);
        // Files whose suffix isn't a plain number are passed over: "historial.diario.12" is
        // segment 12, while "historial.diario.tmp" is none.
        if (ok)
            out.append({n, active.dir().filePath(name)});
    }
    // Sorted by number, because by name segment 10 would come before segment 9 and its lines would
    // be replayed too early.
    std::sort(out.begin(), out.end(), [](const Segment &a, const Segment &b) { return a.number < b.number; });
    return out;
}

bool readAll(const QString &activePath, QByteArray *bytes)
{
    QStringList paths;
    for (const Segment &s : segments(activePath))
        paths << s.path;
    // The active file holds the newest lines, so it goes last.
    paths << activePath;
    bool ok = true;
    for (const QString &path : paths) {
        QFile f(path);
        if (!f.exists())
            continue;
        if (!f.open(QIODevice::ReadOnly)) {
            // An unreadable file doesn't stop the loop: the others are still appended and the
            // caller learns of the gap from the result.
            ok = false;
            continue;
        }
        QByteArray part = f.readAll();
        // A torn last line stays one broken line, never the start of the next.
        if (!part.isEmpty() && !part.endsWith('\n'))
            part += '\n';
        *bytes += part;
    }
    return ok;
}

Replay parse(const QByteArray &bytes)
{
    Replay out;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        // The last line may lack its line feed; it then runs to the end of the bytes, and at moves
        // past the size, which ends the loop.
        if (end < 0)
            end = bytes.size();
        const QByteArray line = bytes.mid(at, end - at).trimmed();
        at = end + 1;
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        const QJsonObject o = doc.object();
        const QString key = o.value(QStringLiteral("k")).toString();
        if (error.error != QJsonParseError::NoError || !doc.isObject() || key.isEmpty()) {
            ++out.skippedLines;
            continue;
        }
        Entry entry;
        entry.key = key;
        if (o.value(QStringLiteral("a")).isObject()) {
            const std::optional<ChatMessage> m = ChatMessage::fromJson(o.value(QStringLiteral("a")).toObject());
            if (!m) {
                ++out.skippedLines;
                continue;
            }
            entry.kind = Entry::Kind::Add;
            entry.message = shareRecord(std::move(*m));
        } else if (o.value(QStringLiteral("r")).isString()) {
            entry.kind = Entry::Kind::Remove;
            entry.messageId = o.value(QStringLiteral("r")).toString();
        } else if (o.value(QStringLiteral("x")).toBool()) {
            entry.kind = Entry::Kind::Drop;
        } else if (o.value(QStringLiteral("w")).toBool()) {
            entry.kind = Entry::Kind::Written;
        } else {
            ++out.skippedLines;
            continue;
        }
        auto it = out.keys.find(key);
        if (it == out.keys.end()) {
            out.order.append(key);
            it = out.keys.insert(key, {});
        }
        switch (entry.kind) {
        case Entry::Kind::Drop:
            // Earlier entries no longer matter after a deletion. Add 1, Drop, Add 2 leaves
            // fromEmpty set and only Add 2 to replay.
            it->fromEmpty = true;
            it->entries.clear();
            break;
        case Entry::Kind::Written:
            // The file holds it all: only what follows is new to it.
            it->fromEmpty = false;
            it->entries.clear();
            break;
        default:
            it->entries.append(std::move(entry));
        }
    }
    // A key whose last word was "written" has nothing left to replay.
    for (auto it = out.keys.begin(); it != out.keys.end();) {
        // A dropped key without entries stays in the result, because its file still has to go.
        if (!it->fromEmpty && it->entries.isEmpty()) {
            out.order.removeOne(it.key());
            it = out.keys.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

QList<ChatMessage> apply(const QList<ChatMessage> &base, const KeyReplay &replay, qsizetype maxRecords)
{
    QList<ChatMessage> out = replay.fromEmpty ? QList<ChatMessage>{} : base;
    QMultiHash<qint64, qsizetype> baseByTime;   // id-less records of the base, by time
    // Only records without an id are indexed; those with one are matched by id further down.
    for (qsizetype i = 0; i < out.size(); ++i)
        if (!out[i].messageId)
            baseByTime.insert(out[i].timestamp.toMSecsSinceEpoch(), i);
    const qsizetype baseSize = out.size();
    qsizetype dropped = 0;   // trimmed from the front since the base was indexed
    for (const Entry &e : replay.entries) {
        if (e.kind == Entry::Kind::Remove) {
            const qsizetype before = out.size();
            out.removeIf([&](const ChatMessage &m) { return m.messageId && *m.messageId == e.messageId; });
            if (out.size() != before)
                baseByTime.clear();   // indices moved; the check below falls back to a scan
            continue;
        }
        if (!e.message)
            continue;
        const ChatMessage &m = *e.message;
        if (m.messageId) {
            qsizetype same = -1;
            // A record with a known id replaces its newest copy in place, so saving it again
            // neither moves it nor makes the list longer.
            for (qsizetype i = out.size() - 1; i >= 0; --i) {
                if (out[i].messageId == m.messageId) {
                    same = i;
                    break;
                }
            }
            if (same >= 0) {
                out[same] = m;
                continue;
            }
        } else {
            bool held = false;
            if (!baseByTime.isEmpty()) {
                const auto range = baseByTime.equal_range(m.timestamp.toMSecsSinceEpoch());
                for (auto it = range.first; it != range.second && !held; ++it) {
                    // Turns an index of the untrimmed base into one of the present list. With 5
                    // base records and 2 trimmed, index 4 becomes 2, while index 1 becomes -1, a
                    // record already gone. The upper bound, here 3, keeps records appended by the
                    // journal out of the comparison, so equal messages without an id can both be
                    // replayed.
                    const qsizetype i = *it - dropped;
                    held = i >= 0 && i < baseSize - dropped && out[i] == m;
                }
            } else {
                for (qsizetype i = 0; i < std::min(out.size(), baseSize - dropped) && !held; ++i)
                    held = out[i] == m;
            }
            if (held)
                continue;
        }
        out.append(m);
        if (out.size() > maxRecords) {
            // With maxRecords 3 and a full list, one append makes 4, so 1 record leaves the front
            // and dropped grows by 1 to keep the time index usable.
            const qsizetype gone = out.size() - maxRecords;
            out.remove(0, gone);
            dropped += gone;
        }
    }
    return out;
}

} // namespace HistoryJournal

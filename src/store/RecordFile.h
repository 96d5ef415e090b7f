#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringView>

// The files of stored records: one JSON array each, read with a size bound,
// written atomically and readable by the user alone.
namespace RecordFile {

inline constexpr qint64 maxBytes = 16 * 1024 * 1024;
inline const QString asideMark = QStringLiteral(".corrupto-");

enum class Status {
    Missing,
    Read,
    // Could not be opened now (permission, too many files): left in place, tried again later.
    Unopened,
    // Too big or not a JSON array: moved aside, never written over.
    SetAside,
    // Broken and it could not be moved: must not be written over either.
    Stuck,
};

struct Result {
    Status status = Status::Missing;
    QJsonArray records;
    QString why;
};

// `stamp` names the set-aside copy ("<path>.corrupto-<stamp>").
Result readArray(const QString &path, qint64 stamp, QStringView tag);
// Atomic (a crash mid-write leaves the previous file whole) and 0600.
bool write(const QString &path, const QByteArray &bytes, QString *error);
// The set-aside copies of a file. False when one stayed.
bool removeAsideCopies(const QString &path);
// A folder only the user can enter, made when missing.
bool makePrivateFolder(const QString &path);

} // namespace RecordFile

/*
 * Reads and writes files that hold one JSON array each, and moves a damaged file out of the way.
 * readArray() turns each outcome into a Status, and its checks for size and content end in
 * setAside(), which renames the file so that a later write cannot destroy it. write() replaces a
 * file as a whole, while removeAsideCopies() finds the renamed copies by the same mark setAside()
 * puts in their names.
 */
#include "store/RecordFile.h"

#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace RecordFile {

namespace {
Result setAside(const QString &path, qint64 stamp, QStringView tag, const QString &why)
{
    // With stamp 1700, "a.json" becomes "a.json.corrupto-1700". QFile::rename() does not
    // overwrite, so a name already taken gives Stuck.
    const QString aside = path + asideMark + QString::number(stamp);
    const bool moved = QFile::rename(path, aside);
    Log::warn(tag, QStringLiteral("Historial ilegible %1 (%2): ").arg(path, why)
                       + (moved ? QStringLiteral("apartado en ") + aside
                                : QStringLiteral("no se pudo apartar; no se escribirá encima")));
    return Result{moved ? Status::SetAside : Status::Stuck, {}, why};
}
} // namespace

Result readArray(const QString &path, qint64 stamp, QStringView tag)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (file.size() > maxBytes)
        return setAside(path, stamp, tag, QStringLiteral("más de %1 MB").arg(maxBytes / (1024 * 1024)));
    if (!file.open(QIODevice::ReadOnly)) {
        Log::warn(tag, QStringLiteral("No se pudo abrir %1 (%2); se volverá a intentar").arg(path, file.errorString()));
        return Result{Status::Unopened, {}, file.errorString()};
    }
    // One byte over the limit is asked for, so a file that grew after the size check is still
    // caught.
    const QByteArray bytes = file.read(maxBytes + 1);
    file.close();
    if (bytes.size() > maxBytes)
        return setAside(path, stamp, tag, QStringLiteral("más de %1 MB").arg(maxBytes / (1024 * 1024)));
    // A blank file counts as an empty list, not as damage.
    if (bytes.trimmed().isEmpty())
        return Result{Status::Read, {}, {}};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return setAside(path, stamp, tag, error.errorString());
    if (!doc.isArray())
        return setAside(path, stamp, tag, QStringLiteral("no es una lista"));
    return Result{Status::Read, doc.array(), {}};
}

bool write(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // The steps stop at the first failure; without commit() the old file stays as it was.
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Later saves keep the mode of the file they replace.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool removeAsideCopies(const QString &path)
{
    const QFileInfo info(path);
    QDir dir = info.dir();
    bool ok = true;
    const QStringList copies = dir.entryList({info.fileName() + asideMark + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    // remove() stands before "&& ok" so that one failure does not keep the remaining copies from
    // being tried.
    for (const QString &name : copies)
        ok = dir.remove(name) && ok;
    return ok;
}

bool makePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

} // namespace RecordFile

#include "core/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace PrivateFiles {

void restrictFromStart()
{
    ::umask(S_IRWXG | S_IRWXO);
    // The roots are enough for what is already there: a closed folder keeps
    // others out of everything below it, with no walk over a large cache.
    for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation,
                                QStandardPaths::CacheLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        const QFileInfo info(folder);
        if (!folder.isEmpty() && info.isDir() && !info.isSymLink())
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

bool makePrivate(const QString &path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace PrivateFiles

#pragma once

#include <QString>

// What the client stores (settings, history, profiles, caches, the lock) is
// its user's alone: files 0600, folders 0700.
namespace PrivateFiles {

// Called first thing in main: every file and folder created from then on is
// private (umask 077), and the client's own folders that an earlier version
// left readable by others are closed.
void restrictFromStart();

// For a file rewritten in place: QSaveFile keeps the old file's mode.
bool makePrivate(const QString &path);

} // namespace PrivateFiles

#pragma once

#include <QString>

class QWidget;

// Renders a widget (or a whole main window) to a PNG so screens can be looked
// at: shows it if needed, lets layouts settle, grabs it, and hides it again
// if it was hidden. A relative `path` is taken inside snapshotDir(); missing
// folders are created. False when nothing could be grabbed or written.
bool saveWidgetPng(QWidget *widget, const QString &path);

// $TERTULIA_SNAPSHOT_DIR, or <build>/snapshots. Never inside the source tree:
// a variable pointing there (outside the build folder) is ignored with a warning.
QString snapshotDir();

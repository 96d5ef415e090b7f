/*
 * Saves widgets as PNG files for people to look at. saveWidgetPng() resolves the target, shows the
 * widget if it must, pumps events until the layout has settled and grabs it; snapshotDir() decides
 * where relative paths land.
 */
#include "WidgetSnapshot.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

namespace {

bool isInside(const QString &path, const QString &dir)
{
    if (dir.isEmpty())
        return false;
    const QString d = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash stops a sibling from matching: /src-old is not inside /src.
    return p == d || p.startsWith(d + QLatin1Char('/'));
}

void settle()
{
    // Handling one event can post another, such as a layout request after a resize, so one pass
    // may not be enough.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

QString snapshotDir()
{
    const QString build = QStringLiteral(TERTULIA_BINARY_DIR);
    const QString source = QStringLiteral(TERTULIA_SOURCE_DIR);
    const QString fallback = build + QStringLiteral("/snapshots");
    const QString wanted = qEnvironmentVariable("TERTULIA_SNAPSHOT_DIR");
    if (wanted.isEmpty())
        return fallback;
    // The build folder may lie within the source tree: with /src and /src/build, /src/build/shots
    // is accepted while /src/shots falls back.
    if (isInside(wanted, source) && !isInside(wanted, build)) {
        qWarning("TERTULIA_SNAPSHOT_DIR=%s is inside the source tree; snapshots go to %s",
                 qPrintable(wanted), qPrintable(fallback));
        return fallback;
    }
    return QDir::cleanPath(QFileInfo(wanted).absoluteFilePath());
}

bool saveWidgetPng(QWidget *widget, const QString &path)
{
    if (!widget)
        return false;
    const QString file = QFileInfo(path).isAbsolute() ? path : snapshotDir() + QLatin1Char('/') + path;
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    // Read before show(), which would make it true for every widget and lose whether to hide it
    // again.
    const bool wasVisible = widget->isVisible();
    if (!wasVisible)
        widget->show();
    settle();
    const QPixmap shot = widget->grab();
    if (!wasVisible)
        widget->hide();
    if (shot.isNull())
        return false;
    return shot.save(file, "PNG");
}

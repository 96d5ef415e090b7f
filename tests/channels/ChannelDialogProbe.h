#pragma once

// What the channel tests look at on screen: the open dialogs of a kind and
// the snack bar over a widget's window.

#include "core/ui/OverlayHost.h"

#include <QApplication>
#include <QDialog>
#include <QList>

template <typename T>
QList<T *> openDialogs()
{
    QList<T *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
            out << d;
    return out;
}

inline void closeDialogs()
{
    for (QDialog *d : openDialogs<QDialog>())
        d->close();
    QCoreApplication::processEvents();
}

inline QString snackText(QWidget *where)
{
    OverlayHost *host = OverlayHost::find(where);
    return host && host->currentSnackBar() ? host->currentSnackBar()->text() : QString();
}

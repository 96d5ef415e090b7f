/*
 * Gives the command dialogs one look by turning theme colours into a single style sheet set on the
 * dialog, which Qt also applies to its child widgets. Colours are written with their alpha, in the
 * #AARRGGBB form that Qt style sheets read.
 */
#pragma once

#include "settings/ThemePalette.h"

#include <QColor>
#include <QDialog>
#include <QString>

// The look the command dialogs share: the theme's surface and text colours.
inline QString colourName(Argb argb)
{
    return toQColor(argb).name(QColor::HexArgb);
}

// The primary colour faintly, behind a hovered button (#AARRGGBB).
inline QString hoverColour(Argb primary)
{
    QColor c = toQColor(primary);
    // 0x22 is 34 of 255, about 13 % opacity: an opaque #2196F3 becomes #222196f3.
    c.setAlpha(0x22);
    return c.name(QColor::HexArgb);
}

inline void styleCommandDialog(QDialog *dialog, const AppTheme &theme)
{
    // The arguments fill %1 to %6 by position, so their order matters; %3 and %5 are used more
    // than once.
    dialog->setStyleSheet(
        QStringLiteral("QDialog { background: %1; }"
                       "QLabel { color: %2; }"
                       "QLabel#secondary { color: %3; }"
                       "QLineEdit { color: %2; background: %4; border: 1px solid %3; border-radius: 6px; padding: 6px; }"
                       "QLineEdit:focus { border: 2px solid %5; }"
                       "QPushButton { color: %5; background: transparent; border: none; padding: 6px 14px; font-weight: 600; }"
                       "QPushButton:hover { background: %6; border-radius: 6px; }"
                       "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }")
            .arg(colourName(theme.surface), colourName(theme.textPrimary), colourName(theme.textSecondary),
                 colourName(theme.background), colourName(theme.primary),
                 hoverColour(theme.primary)));
}

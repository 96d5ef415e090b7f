#pragma once

#include "settings/SettingsWidgetPalette.h"
#include "settings/ThemeToolkit.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

// The current theme's colours for the settings pages, read from the
// application palette (a widget's own palette carries its style sheet), and
// style sheets set only when they change, so a restyle on a palette change
// does not start another one.
namespace PageStyle {
using SettingsPalette::css;
using SettingsPalette::withOpacity;
inline QColor role(ThemeColourRole r) { return paletteColour(QApplication::palette(), r); }
inline QColor primary() { return role(ThemeColourRole::Primary); }
inline QColor background() { return role(ThemeColourRole::Background); }
inline QColor surface() { return role(ThemeColourRole::Surface); }
inline QColor error() { return role(ThemeColourRole::Error); }
inline QColor textPrimary() { return role(ThemeColourRole::TextPrimary); }
inline QColor textSecondary() { return role(ThemeColourRole::TextSecondary); }
inline void applySheet(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}
} // namespace PageStyle

/*
 * Gives widgets the theme's colours by reading them from their own palette, so each call reflects
 * the palette the widget has at that moment.
 */
#pragma once

#include "settings/ThemeToolkit.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

// The current theme's colours as a widget's palette holds them.
namespace SettingsPalette {
inline QColor primary(const QWidget *w) { return paletteColour(w->palette(), ThemeColourRole::Primary); }
inline QColor onPrimary(const QWidget *w) { return w->palette().color(QPalette::Active, QPalette::HighlightedText); }
inline QColor background(const QWidget *w) { return paletteColour(w->palette(), ThemeColourRole::Background); }
inline QColor surface(const QWidget *w) { return paletteColour(w->palette(), ThemeColourRole::Surface); }
inline QColor error(const QWidget *w) { return paletteColour(w->palette(), ThemeColourRole::Error); }
inline QColor textPrimary(const QWidget *w) { return paletteColour(w->palette(), ThemeColourRole::TextPrimary); }
inline QColor textSecondary(const QWidget *w) { return paletteColour(w->palette(), ThemeColourRole::TextSecondary); }
// Written as #AARRGGBB, which Qt style sheets accept, so transparency is kept.
inline QString css(const QColor &c) { return c.name(QColor::HexArgb); }
// Scales the alpha the colour already has: 0.5 applied to a half-transparent colour gives about
// 0.25. Keep opacity between 0 and 1.
inline QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}
} // namespace SettingsPalette

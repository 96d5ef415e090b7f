#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

// The palette roles the current theme fills, by the theme's colour names.
namespace SettingsPalette {
inline QColor primary(const QWidget *w) { return w->palette().color(QPalette::Active, QPalette::Highlight); }
inline QColor onPrimary(const QWidget *w) { return w->palette().color(QPalette::Active, QPalette::HighlightedText); }
inline QColor background(const QWidget *w) { return w->palette().color(QPalette::Active, QPalette::Window); }
inline QColor surface(const QWidget *w) { return w->palette().color(QPalette::Active, QPalette::Base); }
inline QColor error(const QWidget *w) { return w->palette().color(QPalette::Active, QPalette::BrightText); }
inline QColor textPrimary(const QWidget *w) { return w->palette().color(QPalette::Active, QPalette::WindowText); }
inline QColor textSecondary(const QWidget *w)
{
    return w->palette().color(QPalette::Active, QPalette::PlaceholderText);
}
inline QString css(const QColor &c) { return c.name(QColor::HexArgb); }
inline QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}
} // namespace SettingsPalette

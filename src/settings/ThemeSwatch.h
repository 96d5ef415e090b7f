#pragma once

#include "settings/ThemePalette.h"

#include <QAbstractButton>
#include <QIcon>

// A tappable colour square; transparent colours show over a checkerboard.
class ThemeColourSwatch : public QAbstractButton
{
    Q_OBJECT
public:
    ThemeColourSwatch(Argb colour, int size, int radius, QWidget *parent = nullptr);

    Argb colour() const { return m_colour; }
    void setColour(Argb colour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Argb m_colour;
    int m_size;
    int m_radius;
};

// Paints a rounded colour square (with the checkerboard under transparency).
void paintThemeSwatch(QPainter &painter, const QRectF &rect, qreal radius, Argb fill);

// A switch row: title and subtitle on the left, the switch on the right; a
// click anywhere on it toggles. Colours come from the palette at paint time.
class ThemeSwitchTile : public QAbstractButton
{
    Q_OBJECT
public:
    ThemeSwitchTile(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;
    QFont subtitleFont() const;

    QString m_subtitle;
};

enum class ThemeIconKind { AutoBrightness, LightMode, DarkMode, Palette, PaletteOutlined, ArrowBack };
// Small line icons drawn in one colour, so they follow the colour they sit on.
QIcon themeIcon(ThemeIconKind kind, const QColor &colour, int size);

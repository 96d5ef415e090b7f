/*
 * Paints the small widgets of the theme settings: a colour swatch, a switch row and icons built
 * from vector shapes. Both widgets leave clicks, focus and the checked state to QAbstractButton
 * and only draw the result. The swatch paints through paintThemeSwatch, a free function that any
 * painter can use. For icons, themeIcon prepares transparent pixmaps and drawIcon paints the shape
 * into each.
 */
#include "settings/ThemeSwatch.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

void paintThemeSwatch(QPainter &painter, const QRectF &rect, qreal radius, Argb fill)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip trims the checkerboard, whose last row and column may reach past the rectangle.
    // Save and restore keep it from affecting what the caller draws next.
    painter.setClipPath(shape);
    if ((fill >> 24) != 0xFF) {
        // Cells are a sixth of the width but at least 4 units: a width of 39 gives six columns of
        // 6.5, a width of 12 gives three columns of 4.
        const qreal cell = std::max<qreal>(4, rect.width() / 6);
        for (int row = 0; row * cell < rect.height(); ++row) {
            for (int col = 0; col * cell < rect.width(); ++col) {
                const QColor c = (row + col) % 2 ? QColor(0xCC, 0xCC, 0xCC) : QColor(0xFF, 0xFF, 0xFF);
                painter.fillRect(QRectF(rect.left() + col * cell, rect.top() + row * cell, cell, cell), c);
            }
        }
    }
    painter.fillPath(shape, toQColor(fill));
    painter.restore();
}

ThemeColourSwatch::ThemeColourSwatch(Argb colour, int size, int radius, QWidget *parent)
    : QAbstractButton(parent), m_colour(colour), m_size(size), m_radius(radius)
{
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(formatHexColour(colour));
}

void ThemeColourSwatch::setColour(Argb colour)
{
    if (m_colour == colour)
        return;
    m_colour = colour;
    setAccessibleName(formatHexColour(colour));
    update();
}

QSize ThemeColourSwatch::sizeHint() const { return QSize(m_size, m_size); }

void ThemeColourSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A pen is centred on its path, so the half-pixel inset puts the 1-pixel rim on whole pixels:
    // the left edge lies at 0.5 and the line covers 0 to 1.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintThemeSwatch(painter, box, m_radius, m_colour);
    // paintThemeSwatch restores the painter before returning, which drops the antialiasing it had
    // turned on.
    painter.setRenderHint(QPainter::Antialiasing);
    // A faint white rim keeps dark swatches visible on dark dialogs.
    painter.setPen(QPen(QColor(255, 255, 255, 0x3D), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, m_radius, m_radius);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Link), 2));
        // One pixel further in, the 2-pixel pen stays inside the widget: centred at 1.5, it covers
        // 0.5 to 2.5.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), m_radius, m_radius);
    }
}

ThemeSwitchTile::ThemeSwitchTile(const QString &title, const QString &subtitle, QWidget *parent)
    : QAbstractButton(parent), m_subtitle(subtitle)
{
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont ThemeSwitchTile::titleFont() const
{
    QFont f = font();
    f.setPixelSize(14);
    return f;
}

QFont ThemeSwitchTile::subtitleFont() const
{
    QFont f = font();
    f.setPixelSize(12);
    return f;
}

QSize ThemeSwitchTile::sizeHint() const
{
    // Measured with the same fonts that paintEvent draws with. Line heights of 20 and 17 give 45;
    // 16 and 14 give 38, which is raised to 44.
    const int height = QFontMetrics(titleFont()).height() + QFontMetrics(subtitleFont()).height() + 8;
    return QSize(320, std::max(44, height));
}

QSize ThemeSwitchTile::minimumSizeHint() const { return QSize(160, sizeHint().height()); }

void ThemeSwitchTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const QSizeF track(36, 20);
    const QRectF trackRect(width() - track.width() - 2, (height() - track.height()) / 2, track.width(), track.height());

    // Keeps 12 pixels between text and track. At a width of 320 the track starts at 282 and the
    // text gets 270; longer text is elided instead of running under the switch.
    const int textWidth = int(trackRect.left()) - 12;
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics subtitleMetrics(subtitleFont());
    const int block = titleMetrics.height() + subtitleMetrics.height();
    const int top = (height() - block) / 2;
    p.setFont(titleFont());
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(QRect(0, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(text(), Qt::ElideRight, textWidth));
    p.setFont(subtitleFont());
    p.setPen(pal.color(QPalette::PlaceholderText));
    p.drawText(QRect(0, top + titleMetrics.height(), textWidth, subtitleMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, textWidth));

    // The track in the main colour when on; the knob slides to the right.
    QColor trackColour = pal.color(QPalette::PlaceholderText);
    trackColour.setAlphaF(trackColour.alphaF() * 0.45);
    if (isChecked())
        trackColour = pal.color(QPalette::Highlight);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColour);
    p.drawRoundedRect(trackRect, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 6;
    // The knob is 14 wide with 3 pixels of track around it: for a track from 282 to 318 it sits at
    // 285 when off and at 301 when on.
    const qreal knobX = isChecked() ? trackRect.right() - 3 - knob : trackRect.left() + 3;
    p.setBrush(isChecked() ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Base).lighter(160));
    p.drawEllipse(QRectF(knobX, trackRect.top() + 3, knob, knob));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(pal.color(QPalette::Link), 2));
        p.drawRoundedRect(trackRect.adjusted(-2, -2, 2, 2), track.height() / 2 + 2, track.height() / 2 + 2);
    }
}

namespace {

void drawIcon(QPainter &p, ThemeIconKind kind, const QColor &colour, qreal s)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Size 24 gives a stroke of 2; size 16 would give 1.33 and is held at 1.5.
    const qreal stroke = std::max<qreal>(1.5, s / 12);
    p.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF centre(s / 2, s / 2);
    switch (kind) {
    case ThemeIconKind::LightMode: {
        p.setBrush(colour);
        p.drawEllipse(centre, s * 0.2, s * 0.2);
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(centre + QPointF(std::cos(a), std::sin(a)) * s * 0.32,
                       centre + QPointF(std::cos(a), std::sin(a)) * s * 0.44);
        }
        break;
    }
    case ThemeIconKind::DarkMode: {
        QPainterPath moon;
        moon.addEllipse(centre, s * 0.36, s * 0.36);
        QPainterPath bite;
        bite.addEllipse(centre + QPointF(s * 0.2, -s * 0.16), s * 0.3, s * 0.3);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(moon.subtracted(bite));
        break;
    }
    case ThemeIconKind::AutoBrightness: {
        p.drawEllipse(centre, s * 0.36, s * 0.36);
        QPainterPath half;
        half.moveTo(centre + QPointF(0, -s * 0.36));
        // Angles run counter-clockwise from three o'clock, so this arc goes from the top over the
        // left side to the bottom. The path must already stand at the arc's start, or arcTo would
        // first add a line to it.
        half.arcTo(QRectF(centre - QPointF(s * 0.36, s * 0.36), QSizeF(s * 0.72, s * 0.72)), 90, 180);
        half.closeSubpath();
        p.setBrush(colour);
        p.drawPath(half);
        break;
    }
    case ThemeIconKind::ArrowBack: {
        p.drawLine(QPointF(s * 0.18, s / 2), QPointF(s * 0.82, s / 2));
        QPainterPath head;
        head.moveTo(s * 0.48, s * 0.2);
        head.lineTo(s * 0.18, s / 2);
        head.lineTo(s * 0.48, s * 0.8);
        p.drawPath(head);
        break;
    }
    case ThemeIconKind::Palette:
    case ThemeIconKind::PaletteOutlined: {
        QPainterPath body;
        body.addEllipse(QRectF(s * 0.12, s * 0.14, s * 0.76, s * 0.72));
        QPainterPath thumb;
        thumb.addEllipse(centre + QPointF(s * 0.14, s * 0.16), s * 0.1, s * 0.1);
        const QPainterPath shape = body.subtracted(thumb);
        if (kind == ThemeIconKind::Palette) {
            p.setBrush(colour);
            p.drawPath(shape);
            p.setPen(Qt::NoPen);
            // Clear mode erases what it covers, so the four dots become holes in the filled body.
            // This needs a target with an alpha channel, and the mode stays set on the painter, so
            // anything drawn after the dots would erase too.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
        } else {
            p.drawPath(shape);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
        }
        const qreal dot = s * 0.075;
        for (const QPointF &at : {QPointF(0.32, 0.38), QPointF(0.5, 0.3), QPointF(0.68, 0.38), QPointF(0.3, 0.58)})
            p.drawEllipse(QPointF(at.x() * s, at.y() * s), dot, dot);
        break;
    }
    }
}

} // namespace

QIcon themeIcon(ThemeIconKind kind, const QColor &colour, int size)
{
    QIcon icon;
    for (qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * scale);
        // The ratio lets drawIcon work in the same logical units both times: for size 24 the
        // pixmaps are 24 and 48 pixels wide, yet each is drawn as a 24-unit square.
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap has undefined content; this fill also provides the transparency that the
        // cleared dots rely on.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        drawIcon(painter, kind, colour, size);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

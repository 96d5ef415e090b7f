/*
 * Shows and flips the ignore-all-privates flag, which lives in the notifier and not in the button.
 * A click only calls the notifier's toggle(); its changed signal then runs follow(), which
 * rewrites the text, tooltip and accessible name. The button is never made checkable, so no second
 * copy of the state can drift from the notifier's. The builder asks the notifier to load before it
 * makes the tile, and gives the tile a colour function tied to the theme.
 */
#include "services/notifications/MutePrivatesTile.h"

#include "core/AppContainer.h"
#include "settings/SessionSettings.h"
#include "settings/ThemeNotifier.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kIcon = 12;
constexpr int kPadX = 8;
constexpr int kPadY = 3;
constexpr int kGap = 3;

QFont tileFont(QFont f)
{
    f.setPixelSize(9);
    f.setBold(true);
    return f;
}
} // namespace

MutePrivatesTile::MutePrivatesTile(IgnoreAllPrivatesNotifier &ignore, QWidget *parent)
    : QAbstractButton(parent), m_ignore(ignore)
{
    setObjectName(QStringLiteral("mutePrivatesTile"));
    setCursor(Qt::PointingHandCursor);
    setFont(tileFont(font()));
    connect(&m_ignore, &NotifierBase::changed, this, &MutePrivatesTile::follow);
    connect(this, &QAbstractButton::clicked, this, [this] { m_ignore.toggle(); });
    follow();
}

void MutePrivatesTile::follow()
{
    const bool on = m_ignore.state();
    setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    setToolTip(on ? QStringLiteral("Silencio de privados activado: toca para volver a recibir mensajes privados")
                  : QStringLiteral("Silenciar todos los mensajes privados"));
    setAccessibleName(toolTip());
    // "ON" and "OFF" differ in width and sizeHint() measures the text, so the layout has to ask
    // again, not just repaint.
    updateGeometry();
    update();
}

void MutePrivatesTile::setInk(std::function<QColor()> ink)
{
    m_ink = std::move(ink);
    update();
}

QSize MutePrivatesTile::sizeHint() const
{
    const QFontMetrics fm(font());
    // The fixed part is 8 + 12 + 3 + 8 = 31 px plus the text; the height is at least 3 + 12 + 3 =
    // 18 px.
    return {kPadX * 2 + kIcon + kGap + fm.horizontalAdvance(text()), kPadY * 2 + std::max(kIcon, fm.height())};
}

void MutePrivatesTile::paintEvent(QPaintEvent *)
{
    const bool on = m_ignore.state();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // While on, the ink is white whatever m_ink says, because the background is red. m_ink is
    // called on each paint while off, so a theme change needs only an update().
    const QColor ink = on || !m_ink ? QColor(Qt::white) : m_ink();
    QColor back = on ? QColor(0xF4, 0x43, 0x36) : ink;
    back.setAlphaF(on ? 0.8 : 0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(rect()), 10, 10);

    const QRectF icon(kPadX, (height() - kIcon) / 2.0, kIcon, kIcon);
    QPen pen(ink, 1.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(icon.adjusted(1, 1, -1, -1));
    if (on) {
        // "block": a circle crossed by a slash.
        p.drawLine(icon.topLeft() + QPointF(3, 3), icon.bottomRight() - QPointF(3, 3));
    } else {
        // "check_circle_outline": a tick inside the circle.
        QPainterPath tick;
        tick.moveTo(icon.left() + 3.3, icon.center().y() + 0.2);
        tick.lineTo(icon.left() + 5.3, icon.center().y() + 2.2);
        tick.lineTo(icon.right() - 3.0, icon.top() + 4.0);
        p.drawPath(tick);
    }
    p.setFont(font());
    p.drawText(QRectF(icon.right() + kGap, 0, width() - icon.right() - kGap - kPadX + 2, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
}

QWidget *buildMutePrivatesTile(AppContainer &container, QWidget *parent)
{
    IgnoreAllPrivatesNotifier &ignore = ignoreAllPrivatesProvider(container);
    // The first build runs the one load; it hands the stored flag to the session.
    ignore.ensureLoaded();
    auto *tile = new MutePrivatesTile(ignore, parent);
    ThemeNotifier &themes = themeProvider(container);
    tile->setInk([&themes] {
        const AppTheme &t = themes.state();
        return relativeLuminance(t.background) >= 0.5 ? QColor::fromRgba(t.textPrimary) : QColor(Qt::white);
    });
    // With the tile as context, the connection ends when the tile is destroyed.
    QObject::connect(&themes, &NotifierBase::changed, tile, qOverload<>(&QWidget::update));
    return tile;
}

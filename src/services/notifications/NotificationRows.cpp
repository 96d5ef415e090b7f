/*
 * Builds the rows of the notification settings and paints their switch. A row holds no setting:
 * switchRow() takes the caller's check box into its layout, and a click on the row or on the box
 * ends in the box's toggled signal, which the caller handles. The switch and action rows share
 * texts() for their title and secondary line, with pixel sizes passed in by the caller.
 */
#include "services/notifications/NotificationRows.h"

#include "core/ui/Labels.h"
#include "settings/SettingsWidgetPalette.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace NotificationRows {
namespace {

// Flips its switch on a click outside the box itself.
class ClickableRow final : public QWidget
{
public:
    ClickableRow(QCheckBox *box, QWidget *parent) : QWidget(parent), m_box(box) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // toggle() works on a disabled box too, so the check is what keeps a disabled switch from
        // flipping through its row. It emits toggled but not clicked, so handlers must listen to
        // toggled.
        if (event->button() == Qt::LeftButton && m_box->isEnabled())
            m_box->toggle();
    }

private:
    QCheckBox *m_box;
};

QVBoxLayout *texts(const QString &title, const QString &line, Sizes sizes, QWidget *parent)
{
    // The layout has no parent yet; the caller must add it to its own. The labels already belong
    // to `parent`.
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel *titleText = textLabel(title, parent, {.px = sizes.title, .wrap = true});
    titleText->setForegroundRole(QPalette::WindowText); // a button parent would give it ButtonText
    column->addWidget(titleText);
    if (!line.isEmpty())
        column->addWidget(textLabel(line, parent, secondaryLook(sizes.line, parent)));
    return column;
}

} // namespace

SwitchBox::SwitchBox(QWidget *parent) : QCheckBox(parent) { setFixedSize(sizeHint()); }

void SwitchBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = paletteColour(palette(), ThemeColourRole::Accent);
    const QColor off = SettingsPalette::withOpacity(SettingsPalette::textSecondary(this), 0.45);
    // At 40 x 22 the track is 38 x 16 with radius 8, and the knob is 20 wide: its left edge is at
    // 1 when off and at 40 - 20 - 1 = 19 when on.
    const QRectF track(1, 3, width() - 2, height() - 6);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? SettingsPalette::withOpacity(accent, 0.55) : off);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = height() - 2;
    const QRectF knob(isChecked() ? width() - d - 1 : 1, 1, d, d);
    p.setBrush(isChecked() ? accent : SettingsPalette::surface(this).lighter(160));
    p.setPen(QPen(SettingsPalette::withOpacity(Qt::black, 0.25), 0.8));
    p.drawEllipse(knob);
    // This paint replaces the check box's own, so keyboard focus shows only if it is drawn here.
    if (hasFocus()) {
        p.setPen(QPen(accent, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), height() / 2.0, height() / 2.0);
    }
}

TextLook secondaryLook(int px, QWidget *parent)
{
    return {.px = px, .wrap = true, .colour = SettingsPalette::textSecondary(parent)};
}

// The row becomes the box's parent and so its owner; the caller may keep its pointer only as long
// as the row lives.
QWidget *switchRow(QCheckBox *box, const QString &icon, const QString &title, const QString &line, Sizes sizes,
                   QWidget *parent)
{
    auto *row = new ClickableRow(box, parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    if (sizes.icon > 0) {
        auto *glyph = new QLabel(icon, row);
        QFont f = glyph->font();
        f.setPixelSize(sizes.icon);
        glyph->setFont(f);
        QPalette pal = glyph->palette();
        pal.setColor(QPalette::WindowText, SettingsPalette::primary(parent));
        glyph->setPalette(pal);
        // The icon column is 8 px wider than the glyph size, so size 22 gives 30. That keeps the
        // titles of stacked rows aligned even when their glyphs differ in width.
        glyph->setFixedWidth(sizes.icon + 8);
        glyph->setAlignment(Qt::AlignCenter);
        layout->addWidget(glyph, 0, Qt::AlignTop);
    }
    layout->addLayout(texts(title, line, sizes, row), 1);
    box->setParent(row);
    box->setAccessibleName(title);
    box->setCursor(Qt::PointingHandCursor);
    layout->addWidget(box, 0, Qt::AlignVCenter);
    return row;
}

QWidget *actionRow(const QString &objectName, const QString &title, const QString &line, Sizes sizes, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(title);
    auto *layout = new QVBoxLayout(button);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->addLayout(texts(title, line, sizes, button));
    // A push button takes its size hint from its own text and icon, not from a layout placed
    // inside it. Without this minimum the two labels would be squeezed; the default sizes give 13
    // + 11 + 22 = 46 px.
    button->setMinimumHeight(sizes.title + sizes.line + 22);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; }"));
    return button;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                            .arg(SettingsPalette::css(SettingsPalette::withOpacity(SettingsPalette::textSecondary(parent), 0.3))));
    return line;
}

} // namespace NotificationRows

/*
 * Provides the building blocks of the settings pages: labels, clickable rows and tiles, switches,
 * sliders and dropdowns. Most of them colour themselves with style sheets built from the
 * application palette and rebuild these in restyle() on a palette change, while the page
 * background and the avatar option read the colours as they paint. User input is reported through
 * the clicked signal or a callback given at construction. The setters that show a stored value do
 * not call those callbacks, so a page can refresh its rows from its settings without writing them
 * back.
 */
#include "settings/pages/SettingsRows.h"

#include "core/Clock.h"
#include "settings/pages/PageStyle.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

using namespace PageStyle;

namespace {
// Builds the sheet for one label: a 16 px text of weight 600 gives "font-size: 16px; font-weight:
// 600;" after the colour. The transparent background lets the row's own colour show through.
QString labelCss(const QColor &colour, int px, int weight = 400, bool italic = false)
{
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; %4 background: transparent;")
        .arg(css(colour))
        .arg(px)
        .arg(weight)
        .arg(italic ? QStringLiteral("font-style: italic;") : QString());
}

// `px` only sets the column width, 24 giving 34, so that titles below each other line up. The
// glyph's size comes from the sheet set in the owner's restyle().
QLabel *iconLabel(const QString &icon, int px, QWidget *parent)
{
    auto *label = new QLabel(icon, parent);
    label->setObjectName(QStringLiteral("rowIcon"));
    label->setFixedWidth(px + 10);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
} // namespace

// ---- clickable frame --------------------------------------------------------------------

void ClickableFrame::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the frame, so dragging off it before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QFrame::mouseReleaseEvent(event);
}

void ClickableFrame::keyPressEvent(QKeyEvent *event)
{
    // Gives keyboard users the same signal as a click, on frames that accept focus. Returning
    // without the base call keeps the key from passing on to the parent, where Enter could trigger
    // a dialog's button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- page background ---------------------------------------------------------------------

void PageBackground::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // The colour is read at each paint, so there is no stored sheet to renew after a theme change.
    p.fillRect(event->rect(), background());
}

// ---- themed label -------------------------------------------------------------------------

ThemedLabel::ThemedLabel(const QString &text, Tone tone, int px, int weight, bool italic, QWidget *parent)
    : QLabel(text, parent), m_tone(tone), m_px(px), m_weight(weight), m_italic(italic)
{
    setWordWrap(true);
    // Plain text shows characters such as < and & as they are instead of reading them as markup.
    setTextFormat(Qt::PlainText);
    restyle();
}

void ThemedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // The sheet holds literal colour values, so it has to be built again for the new palette.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void ThemedLabel::restyle()
{
    QColor colour;
    switch (m_tone) {
    case Tone::Primary: colour = textPrimary(); break;
    case Tone::Secondary: colour = textSecondary(); break;
    case Tone::Accent: colour = primary(); break;
    case Tone::Error: colour = error(); break;
    }
    applySheet(this, labelCss(colour, m_px, m_weight, m_italic));
}

// The heading is an ordinary themed label of fixed size; the object name lets it be found or told
// apart from a note.
ThemedLabel *settingsHeading(const QString &text, QWidget *parent, int weight)
{
    auto *label = new ThemedLabel(text, ThemedLabel::Tone::Primary, 16, weight, false, parent);
    label->setObjectName(QStringLiteral("heading"));
    return label;
}

ThemedLabel *settingsNote(const QString &text, QWidget *parent, int px, bool italic)
{
    auto *label = new ThemedLabel(text, ThemedLabel::Tone::Secondary, px, 400, italic, parent);
    label->setObjectName(QStringLiteral("note"));
    return label;
}

// ---- hub row -------------------------------------------------------------------------------

SettingsSectionRow::SettingsSectionRow(const QString &icon, const QString &title, const QString &subtitle,
                                       QWidget *trailing, QWidget *parent)
    : ClickableFrame(parent)
    , m_title(title)
    , m_subtitle(subtitle)
    , m_trailing(trailing)
    , m_icon(iconLabel(icon, 24, this))
    , m_titleLabel(new QLabel(title, this))
    , m_subtitleLabel(new QLabel(subtitle, this))
{
    setObjectName(QStringLiteral("settingsSectionRow"));
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::TabFocus);
    // With a trailing control the row looks passive, as the control takes the input; without one
    // it shows the hand and a chevron. The clicked signal itself is not switched off in either
    // case.
    setCursor(trailing ? Qt::ArrowCursor : Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    row->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_titleLabel->setObjectName(QStringLiteral("rowTitle"));
    m_subtitleLabel->setObjectName(QStringLiteral("rowSubtitle"));
    m_subtitleLabel->setWordWrap(true);
    // Two lines at most: the subtitles are short and fixed.
    m_subtitleLabel->setMaximumHeight(QFontMetrics(font()).lineSpacing() * 2 + 4);
    texts->addWidget(m_titleLabel);
    texts->addWidget(m_subtitleLabel);
    row->addLayout(texts, 1);
    if (trailing) {
        // The row becomes the parent and thus the owner of the control passed in.
        trailing->setParent(this);
        row->addWidget(trailing);
    } else {
        auto *chevron = new QLabel(QStringLiteral("›"), this);
        // Not kept in a member: restyle() finds the chevron by this name, so the two strings must
        // agree.
        chevron->setObjectName(QStringLiteral("chevron"));
        row->addWidget(chevron);
    }
    restyle();
}

void SettingsSectionRow::changeEvent(QEvent *event)
{
    ClickableFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void SettingsSectionRow::restyle()
{
    // The id selector limits background and border to the row, so its child labels do not inherit
    // them.
    applySheet(this, QStringLiteral("#settingsSectionRow { background: %1; border-radius: 10px; "
                                 "border-bottom: 2px solid %2; }")
                      .arg(css(surface()), css(withOpacity(textPrimary(), 0.08))));
    applySheet(m_icon, labelCss(primary(), 22));
    applySheet(m_titleLabel, labelCss(textPrimary(), 16, 600));
    applySheet(m_subtitleLabel, labelCss(textSecondary(), 12));
    // Null for a row with a trailing control, which has no chevron.
    if (auto *chevron = findChild<QLabel *>(QStringLiteral("chevron")))
        applySheet(chevron, labelCss(textSecondary(), 22));
}

// ---- switch row ----------------------------------------------------------------------------

SettingsSwitchRow::SettingsSwitchRow(const QString &icon, const QString &title, const QString &subtitle, bool value,
                                     std::function<void(bool)> onChange, QWidget *parent)
    : QFrame(parent)
    , m_title(title)
    , m_icon(iconLabel(icon, 22, this))
    , m_titleLabel(new QLabel(title, this))
    , m_subtitleLabel(new QLabel(subtitle, this))
    , m_switch(new QCheckBox(this))
    , m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("settingsSwitchRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_titleLabel->setWordWrap(true);
    m_subtitleLabel->setWordWrap(true);
    texts->addWidget(m_titleLabel);
    texts->addWidget(m_subtitleLabel);
    row->addLayout(texts, 1);
    m_switch->setObjectName(QStringLiteral("switch"));
    // The check box has no text of its own, so screen readers need the title here.
    m_switch->setAccessibleName(title);
    m_switch->setChecked(value);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // clicked is emitted for the user's input and not for setChecked(), so a value set by the
    // program does not reach the callback. An empty callback is allowed.
    connect(m_switch, &QCheckBox::clicked, this, [this](bool on) {
        if (m_onChange)
            m_onChange(on);
    });
    restyle();
}

// Shows a stored value without telling anyone. The blocker also silences toggled, which
// setChecked() would otherwise emit to other listeners.
void SettingsSwitchRow::setValue(bool on)
{
    const QSignalBlocker block(m_switch);
    m_switch->setChecked(on);
}

bool SettingsSwitchRow::value() const { return m_switch->isChecked(); }

void SettingsSwitchRow::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

// Covers the icon and the texts; the check box gets no sheet and keeps its style's own look.
void SettingsSwitchRow::restyle()
{
    applySheet(m_icon, labelCss(primary(), 20));
    applySheet(m_titleLabel, labelCss(textPrimary(), 16));
    applySheet(m_subtitleLabel, labelCss(textSecondary(), 12));
}

// ---- format tile ---------------------------------------------------------------------------

FormatOptionTile::FormatOptionTile(const QString &icon, const QString &label, QWidget *parent)
    : ClickableFrame(parent)
    , m_label(label)
    , m_icon(new QLabel(icon, this))
    , m_labelText(new QLabel(label, this))
    , m_check(new QLabel(QStringLiteral("✔"), this))
{
    setObjectName(QStringLiteral("formatOptionTile"));
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // A common minimum keeps the tiles of a row tall enough for icon, label and check mark.
    setMinimumHeight(104);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(6);
    m_icon->setAlignment(Qt::AlignCenter);
    m_labelText->setAlignment(Qt::AlignCenter);
    m_check->setAlignment(Qt::AlignCenter);
    m_check->setObjectName(QStringLiteral("check"));
    column->addWidget(m_icon);
    column->addWidget(m_labelText);
    column->addWidget(m_check);
    restyle();
}

// Display only: clicking a tile emits clicked but does not select it, so the owner has to call
// this.
void FormatOptionTile::setSelected(bool on)
{
    if (m_selected == on)
        return;
    m_selected = on;
    restyle();
}

void FormatOptionTile::changeEvent(QEvent *event)
{
    ClickableFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void FormatOptionTile::restyle()
{
    const QColor p = primary();
    // The selected look uses the accent for border, icon and text, with a 20 % tint behind; the
    // other look uses the surface colour and a thinner, faint border.
    if (m_selected) {
        applySheet(this, QStringLiteral("#formatOptionTile { background: %1; border: 2px solid %2; border-radius: 12px; }")
                          .arg(css(withOpacity(p, 0.2)), css(p)));
        applySheet(m_icon, labelCss(p, 32));
        applySheet(m_labelText, labelCss(p, 14, 700));
    } else {
        applySheet(this, QStringLiteral("#formatOptionTile { background: %1; border: 1px solid %2; border-radius: 12px; }")
                          .arg(css(surface()), css(withOpacity(textPrimary(), 0.2))));
        applySheet(m_icon, labelCss(textSecondary(), 32));
        applySheet(m_labelText, labelCss(textPrimary(), 14));
    }
    applySheet(m_check, labelCss(p, 16));
    // Keeps its room so the tiles don't jump when the choice moves.
    m_check->setText(m_selected ? QStringLiteral("✔") : QString());
}

// ---- slider row ----------------------------------------------------------------------------

SettingsSliderRow::SettingsSliderRow(Clock &clock, const QString &title, double min, double max, double value,
                                     std::function<QString(double)> badge, std::function<void(double)> onMove,
                                     std::function<void(double)> onSettle, QWidget *parent)
    : QFrame(parent)
    , m_title(title)
    , m_titleLabel(new QLabel(title, this))
    , m_slider(new QSlider(Qt::Horizontal, this))
    , m_badge(new QLabel(this))
    , m_badgeText(std::move(badge))
    , m_onMove(std::move(onMove))
    , m_onSettle(std::move(onSettle))
    , m_settle(clock.createTimer(this))
{
    // Moves are reported in two stages: m_onMove for each step and m_onSettle once the value has
    // rested for kSettleMs or the handle is let go. The single-shot timer is restarted by each
    // step, so a quick drag settles once.
    setObjectName(QStringLiteral("settingsSliderRow"));
    m_settle->setSingleShot(true);
    connect(m_settle.get(), &ClockTimer::timeout, this, &SettingsSliderRow::settle);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    column->addWidget(m_titleLabel);
    auto *row = new QHBoxLayout;
    m_slider->setObjectName(QStringLiteral("slider"));
    m_slider->setAccessibleName(title);
    // QSlider works with integers, so values are held multiplied by kScale. Rounding matters: with
    // a scale of 100, 1.15 * 100 is slightly below 115 in binary, and a plain int() would give
    // 114.
    m_slider->setRange(int(std::lround(min * kScale)), int(std::lround(max * kScale)));
    // Set before valueChanged is connected, so building the row reports nothing; the badge is
    // therefore filled by hand below.
    m_slider->setValue(int(std::lround(value * kScale)));
    row->addWidget(m_slider, 1);
    m_badge->setObjectName(QStringLiteral("badge"));
    m_badge->setFixedWidth(70);
    m_badge->setAlignment(Qt::AlignCenter);
    row->addWidget(m_badge);
    column->addLayout(row);
    // Called without a test for empty, unlike the other two callbacks, so a badge function must be
    // given.
    m_badge->setText(m_badgeText(value));
    connect(m_slider, &QSlider::valueChanged, this, [this](int raw) {
        const double v = double(raw) / kScale;
        m_badge->setText(m_badgeText(v));
        // The badge has been updated by now; a value set through setValue() stops here and is
        // neither published nor scheduled for settling.
        if (m_quiet)
            return;
        if (m_onMove)
            m_onMove(v);
        m_settle->start(kSettleMs);
    });
    // Letting go settles at once instead of waiting for the timer. With no move pending, because
    // nothing changed or the timer already fired during a pause, nothing is reported.
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (m_settle->isActive())
            settle();
    });
    restyle();
}

// The slider is a child widget, deleted only after this body by the base destructor, so value()
// can still be read. The callback may run this late, so what it refers to must outlive the row.
SettingsSliderRow::~SettingsSliderRow()
{
    // A pending write still lands: the value was published and must be kept.
    if (m_settle->isActive() && m_onSettle)
        m_onSettle(value());
}

QString SettingsSliderRow::badgeText() const { return m_badge->text(); }

// The reverse of the scaling, so the result is a multiple of 1 / kScale and may differ slightly
// from the value passed in.
double SettingsSliderRow::value() const { return double(m_slider->value()) / kScale; }

// Uses a flag and not a signal blocker, because valueChanged must still run to update the badge.
void SettingsSliderRow::setValue(double v)
{
    m_quiet = true;
    m_slider->setValue(int(std::lround(v * kScale)));
    m_quiet = false;
}

// Acts like a move by the user: it leaves m_quiet alone, so m_onMove is called and the settle
// timer starts. Moving to the present position does nothing, as the slider then emits no change.
void SettingsSliderRow::moveTo(double v) { m_slider->setValue(int(std::lround(v * kScale))); }

// Shared by the timer and the release of the handle. Stopping the timer first makes sure that one
// move is not settled twice.
void SettingsSliderRow::settle()
{
    m_settle->stop();
    if (m_onSettle)
        m_onSettle(value());
}

void SettingsSliderRow::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void SettingsSliderRow::restyle()
{
    applySheet(m_titleLabel, labelCss(textPrimary(), 16, 600));
    applySheet(m_badge, QStringLiteral("color: %1; font-size: 14px; font-weight: bold; background: %2; "
                                          "border: 1px solid %3; border-radius: 8px; padding: 4px;")
                               .arg(css(textPrimary()), css(surface()), css(withOpacity(primary(), 0.3))));
}

// ---- avatar shape --------------------------------------------------------------------------

AvatarShapeOption::AvatarShapeOption(const QString &label, bool square, QWidget *parent)
    : ClickableFrame(parent), m_label(label), m_square(square)
{
    setObjectName(QStringLiteral("avatarShapeOption"));
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // The paint code counts on this size: the shape spans y 4 to 38 and the label y 42 to 66,
    // inside the 70 px.
    setFixedSize(96, 70);
}

void AvatarShapeOption::setSelected(bool on)
{
    if (m_selected == on)
        return;
    m_selected = on;
    // There is no style sheet here whose change would repaint the widget, so the repaint is
    // requested explicitly.
    update();
}

void AvatarShapeOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = primary();
    // Centres a 34 px box: at the fixed width of 96 it starts at x = (96 - 34) / 2 = 31.
    const QRectF box((width() - 34) / 2.0, 4, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(m_selected ? accent : withOpacity(textSecondary(), 0.6));
    // The same box serves both options: rounded corners of radius 8 for the square, an ellipse
    // that is a circle for the other.
    if (m_square)
        p.drawRoundedRect(box, 8, 8);
    else
        p.drawEllipse(box);
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(m_selected);
    p.setFont(f);
    p.setPen(m_selected ? accent : textPrimary());
    p.drawText(QRectF(0, 42, width(), 24), Qt::AlignCenter, m_label);
}

// ---- font family ---------------------------------------------------------------------------

const QStringList &FontFamilyDropdown::families()
{
    static const QStringList list = {QStringLiteral("Roboto"),          QStringLiteral("Arial"),
                                     QStringLiteral("Courier New"),     QStringLiteral("Times New Roman"),
                                     QStringLiteral("Verdana"),         QStringLiteral("Georgia"),
                                     QStringLiteral("Comic Sans MS")};
    return list;
}

FontFamilyDropdown::FontFamilyDropdown(const QString &value, std::function<void(const QString &)> onChange,
                                       QWidget *parent)
    : QComboBox(parent), m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("fontFamilyDropdown"));
    for (int i = 0; i < families().size(); ++i) {
        addItem(families().at(i));
        // Shows each entry in its own typeface; a family that is not installed is drawn with the
        // substitute Qt picks.
        QFont f = font();
        f.setFamily(families().at(i));
        setItemData(i, f, Qt::FontRole);
    }
    setValue(value);
    // activated comes from a choice by the user and not from setCurrentIndex(), so showing a
    // stored value does not report a change. Picking the present entry again does report it.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (m_quiet || index < 0 || !m_onChange)
            return;
        m_onChange(itemText(index));
    });
}

void FontFamilyDropdown::setValue(const QString &family)
{
    m_quiet = true;
    // A family that is not in the list gives -1, which leaves the box without a selection instead
    // of showing a wrong one.
    setCurrentIndex(int(families().indexOf(family)));
    m_quiet = false;
}

// ---- choice row ----------------------------------------------------------------------------

SettingsChoiceRow::SettingsChoiceRow(const QString &icon, const QString &title, const QStringList &options,
                                     std::function<void(int)> onChange, QWidget *parent)
    : QFrame(parent)
    , m_icon(iconLabel(icon, 20, this))
    , m_titleLabel(new QLabel(title, this))
    , m_current(new QLabel(this))
    , m_dropdown(new QComboBox(this))
    , m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("settingsChoiceRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);
    row->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_current->setObjectName(QStringLiteral("currentLabel"));
    m_current->setWordWrap(true);
    // Room for about three lines of the row's font; longer text is cut off, so the row cannot grow
    // without limit.
    m_current->setMaximumHeight(QFontMetrics(font()).lineSpacing() * 3 + 4);
    texts->addWidget(m_titleLabel);
    texts->addWidget(m_current);
    row->addLayout(texts, 1);
    m_dropdown->addItems(options);
    m_dropdown->setAccessibleName(title);
    row->addWidget(m_dropdown);
    // Passes the position in `options`, so callers must map it back in the order they supplied.
    connect(m_dropdown, &QComboBox::activated, this, [this](int index) {
        if (!m_quiet && index >= 0 && m_onChange)
            m_onChange(index);
    });
    restyle();
}

QString SettingsChoiceRow::currentLabel() const { return m_current->text(); }

// The index and the label are independent: the text may say more than the option's name, and the
// caller must keep the two in agreement. An index of -1 clears the dropdown. m_onChange is not
// called.
void SettingsChoiceRow::setCurrent(int index, const QString &label)
{
    m_quiet = true;
    m_dropdown->setCurrentIndex(index);
    m_quiet = false;
    m_current->setText(label);
}

void SettingsChoiceRow::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

// Styles the icon and the two texts; the dropdown keeps the look it gets from its surroundings.
void SettingsChoiceRow::restyle()
{
    applySheet(m_icon, labelCss(primary(), 20));
    applySheet(m_titleLabel, labelCss(textPrimary(), 16));
    applySheet(m_current, labelCss(textSecondary(), 12));
}

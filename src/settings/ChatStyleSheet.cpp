/*
 * Builds the chat style controls and the bottom sheet that holds them. A control's signal writes
 * to the display notifier, whose changed signal runs refresh(); that puts the state back into the
 * controls with their signals blocked, so the round trip ends there. BottomSheet wraps content in
 * a scrolling panel over a window, follows the window's size through an event filter and lets a
 * child named dragHandle change the panel's height. showChatStyleDialog() joins the two, and
 * closing the sheet deletes both.
 */
#include "settings/ChatStyleSheet.h"

#include "settings/MessageDisplaySettings.h"
#include "settings/SettingsWidgetPalette.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMinScale = MessageDisplaySettings::kMinAvatarScale;
constexpr double kMaxScale = MessageDisplaySettings::kMaxAvatarScale;
} // namespace

// Maps a scale to the nearest slider step, clamping first so the result stays within 0 to
// kSliderSteps. A scale halfway through the range gives t = 0.5 and position 10 of 20.
int ChatStyleSheet::sliderPosition(double scale)
{
    const double t = (std::clamp(scale, kMinScale, kMaxScale) - kMinScale) / (kMaxScale - kMinScale);
    return static_cast<int>(std::lround(t * kSliderSteps));
}

// The inverse of sliderPosition() for whole steps: position 5 gives the minimum plus a quarter of
// the range. Multiplying by a double before dividing keeps the fraction.
double ChatStyleSheet::scaleAt(int position)
{
    return kMinScale + (kMaxScale - kMinScale) * std::clamp(position, 0, kSliderSteps) / kSliderSteps;
}

QString ChatStyleSheet::scaleLabel(double scale) { return QString::number(std::lround(scale * 100)) + QLatin1Char('%'); }

ChatStyleSheet::ChatStyleSheet(MessageDisplayNotifier &display, QWidget *parent)
    : QWidget(parent), m_display(display), m_scale(new QSlider(Qt::Horizontal, this)), m_scaleLabel(new QLabel(this)),
      m_animated(new QCheckBox(this)), m_inlineAvatar(new QCheckBox(this)), m_title(new QLabel(QStringLiteral("Estilo de chat"), this)),
      m_handle(new QWidget(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 20);
    column->setSpacing(12);

    m_handle->setObjectName(QStringLiteral("dragHandle"));
    m_handle->setFixedSize(40, 4);
    m_handle->setAttribute(Qt::WA_StyledBackground);
    m_handle->setCursor(Qt::SizeVerCursor);
    column->addWidget(m_handle, 0, Qt::AlignHCenter);
    column->addWidget(m_title);

    // Lays out one settings row. A trailing control sits at the right edge; otherwise the control
    // goes under the texts, as the slider does. The icon and secondary line are recorded for
    // restyle() to colour.
    const auto row = [this, column](const QString &glyph, const QString &title, const QString &line,
                                    QWidget *control, QWidget *trailing) {
        auto *box = new QWidget(this);
        auto *grid = new QHBoxLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        auto *icon = new QLabel(glyph, box);
        icon->setFixedWidth(24);
        m_icons.append(icon);
        auto *texts = new QVBoxLayout;
        texts->addWidget(new QLabel(title, box));
        if (!line.isEmpty()) {
            auto *sub = new QLabel(line, box);
            sub->setWordWrap(true);
            m_secondaryTexts.append(sub);
            texts->addWidget(sub);
        }
        if (control && !trailing)
            texts->addWidget(control);
        grid->addWidget(icon, 0, Qt::AlignTop);
        grid->addLayout(texts, 1);
        if (trailing)
            grid->addWidget(trailing, 0, Qt::AlignVCenter);
        column->addWidget(box);
    };

    m_scale->setRange(0, kSliderSteps);
    m_scale->setSingleStep(1);
    m_scale->setPageStep(1);
    m_scale->setAccessibleName(QStringLiteral("Tamaño de avatares"));
    auto *scaleRow = new QWidget(this);
    auto *scaleLayout = new QHBoxLayout(scaleRow);
    scaleLayout->setContentsMargins(0, 0, 0, 0);
    scaleLayout->addWidget(m_scale, 1);
    scaleLayout->addWidget(m_scaleLabel);
    row(QStringLiteral("◐"), QStringLiteral("Tamaño de avatares"), QString(), scaleRow, nullptr);

    m_animated->setAccessibleName(QStringLiteral("Avatares animados"));
    row(QStringLiteral("▶"), QStringLiteral("Avatares animados"), QStringLiteral("Usar avatares GIF animados en los nicks"),
        nullptr, m_animated);
    m_inlineAvatar->setAccessibleName(QStringLiteral("Avatar en canales"));
    row(QStringLiteral("☺"), QStringLiteral("Avatar en canales"),
        QStringLiteral("Mostrar avatar pequeño junto al nick en los mensajes"), nullptr, m_inlineAvatar);
    column->addStretch(1);

    connect(m_scale, &QSlider::valueChanged, this, [this](int pos) {
        m_scaleLabel->setText(scaleLabel(scaleAt(pos)));
        m_display.setAvatarScale(scaleAt(pos));
    });
    connect(m_animated, &QCheckBox::toggled, this, [this](bool on) { m_display.setAnimatedAvatars(on); });
    connect(m_inlineAvatar, &QCheckBox::toggled, this, [this](bool on) { m_display.setShowInlineChannelAvatar(on); });
    connect(&m_display, &NotifierBase::changed, this, &ChatStyleSheet::refresh);
    // Both come after the rows: restyle() walks the lists they filled, and refresh() shows the
    // current state without waiting for a change.
    restyle();
    refresh();
}

void ChatStyleSheet::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colours are written into the style sheets as fixed text, so a new palette needs them
    // built again.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void ChatStyleSheet::restyle()
{
    using namespace SettingsPalette;
    const QColor secondary = textSecondary(this);
    m_handle->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 2px;").arg(css(withOpacity(secondary, 0.3))));
    m_title->setStyleSheet(
        QStringLiteral("font-size: 22px; font-weight: 700; color: %1;").arg(css(textPrimary(this))));
    for (QLabel *icon : std::as_const(m_icons))
        icon->setStyleSheet(QStringLiteral("font-size: 18px; color: %1;").arg(css(secondary)));
    for (QLabel *line : std::as_const(m_secondaryTexts))
        line->setStyleSheet(QStringLiteral("color: %1;").arg(css(secondary)));
}

void ChatStyleSheet::refresh()
{
    const MessageDisplaySettings &s = m_display.state();
    {
        // Unblocked, a stored scale between two steps would come back through valueChanged rounded
        // to a step and overwrite the setting.
        const QSignalBlocker block(m_scale);
        m_scale->setValue(sliderPosition(s.avatarScale));
    }
    m_scaleLabel->setText(scaleLabel(s.avatarScale));
    {
        const QSignalBlocker block(m_animated);
        m_animated->setChecked(s.animatedAvatars);
    }
    {
        const QSignalBlocker block(m_inlineAvatar);
        m_inlineAvatar->setChecked(s.showInlineChannelAvatar);
    }
}

// Covers the whole window with a shade and lays the panel along its bottom edge. The window owns
// the sheet, and the scroll area takes ownership of the content. The initial fraction is not
// clamped here, so callers must pass one between minimum and maximum.
BottomSheet::BottomSheet(QWidget *window, QWidget *content, double initial, double minimum, double maximum,
                         bool animate)
    : QWidget(window), m_panel(new QWidget(this)), m_fraction(initial), m_min(minimum), m_max(maximum)
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("BottomSheet { background: rgba(0, 0, 0, 80); }"));
    setFocusPolicy(Qt::StrongFocus);

    m_panel->setObjectName(QStringLiteral("bottomSheetPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral("#bottomSheetPanel { background: %1; border-top-left-radius: 20px; "
                                          "border-top-right-radius: 20px; }")
                               .arg(SettingsPalette::css(SettingsPalette::background(window))));
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(m_panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(content);
    panelLayout->addWidget(scroll);
    // Content opts into resizing by naming a child dragHandle; without one, only
    // setHeightFraction() changes the fraction.
    if (QWidget *handle = content->findChild<QWidget *>(QStringLiteral("dragHandle")))
        handle->installEventFilter(this);

    window->installEventFilter(this);
    setGeometry(window->rect());
    layoutPanel();
    show();
    raise();
    setFocus();
    // layoutPanel() has already put the panel in its resting place, so pos() is where the slide
    // ends.
    if (animate) {
        auto *slide = new QPropertyAnimation(m_panel, "pos", this);
        slide->setDuration(200);
        slide->setStartValue(QPoint(0, height()));
        slide->setEndValue(m_panel->pos());
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void BottomSheet::setHeightFraction(double fraction)
{
    m_fraction = std::clamp(fraction, m_min, m_max);
    layoutPanel();
}

void BottomSheet::layoutPanel()
{
    // With a height of 800 and a fraction of 0.5, the panel is 400 high and starts at y = 400.
    const int h = static_cast<int>(std::lround(height() * m_fraction));
    m_panel->setGeometry(0, height() - h, width(), h);
}

// closed() goes out while the sheet and its content still exist. Deletion waits for the event loop
// because close() is called from the sheet's own event handlers.
void BottomSheet::close()
{
    hide();
    Q_EMIT closed();
    deleteLater();
}

// Serves two watched objects: the window, whose resizes the sheet copies before passing the event
// on, and the handle, whose mouse presses, moves and releases are consumed.
bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutPanel();
    } else if (watched != parentWidget()) {
        // The drag handle: moving it up or down resizes the sheet.
        const auto mouseY = [event] { return static_cast<QMouseEvent *>(event)->globalPosition().toPoint().y(); };
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_dragStartY = mouseY();
            m_dragStartFraction = m_fraction;
            return true;
        case QEvent::MouseMove:
            if (m_dragStartY >= 0 && height() > 0) {
                // Measured from the press in global coordinates, since the handle moves with the
                // panel. Dragging up 80 in a sheet 800 high gives dy = -80, so 0.5 becomes 0.6
                // before clamping.
                const int dy = mouseY() - m_dragStartY;
                setHeightFraction(m_dragStartFraction - double(dy) / height());
            }
            return true;
        case QEvent::MouseButtonRelease:
            m_dragStartY = -1;
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Presses that the panel's widgets ignore travel up to the sheet too, hence the check against the
// panel's geometry.
void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    // A tap on the shade above the panel closes the sheet.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close();
}

void BottomSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returns null when there is no anchor to take a window from. The returned content belongs to the
// sheet, so the pointer is invalid once the closed sheet is deleted. The sheet opens at half the
// window's height and can be dragged between 30% and 70%.
ChatStyleSheet *showChatStyleDialog(QWidget *anchor, MessageDisplayNotifier &display, bool reduceMotion)
{
    QWidget *window = anchor ? anchor->window() : nullptr;
    if (!window)
        return nullptr;
    auto *content = new ChatStyleSheet(display);
    new BottomSheet(window, content, 0.5, 0.3, 0.7, !reduceMotion);
    return content;
}

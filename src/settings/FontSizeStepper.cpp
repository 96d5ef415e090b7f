/*
 * Shows the text size level between two buttons that step it down and up. A click only writes to
 * the notifier; its changed signal runs refresh(), which redraws the label and disables a button
 * at its end of the range. The top-level window is watched for resizes, so the buttons grow when
 * it becomes narrow.
 */
#include "settings/FontSizeStepper.h"

#include "settings/SettingsWidgetPalette.h"
#include "settings/SmallPreferences.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace {
int clampLevel(int level)
{
    return std::clamp(level, TextScaleLevelNotifier::kMinLevel, TextScaleLevelNotifier::kMaxLevel);
}
} // namespace

QString FontSizeStepper::shortLabel(int level)
{
    // The clamped level is the index, so the notifier's range must stay within 0 to 3, the four
    // entries here and in levelName().
    static const char *kLabels[] = {"A-", "A", "A+", "A++"};
    return QString::fromLatin1(kLabels[clampLevel(level)]);
}

QString FontSizeStepper::levelName(int level)
{
    static const char *kNames[] = {"pequeña", "normal", "grande", "muy grande"};
    return QString::fromUtf8(kNames[clampLevel(level)]);
}

FontSizeStepper::FontSizeStepper(TextScaleLevelNotifier &level, QWidget *parent)
    : QWidget(parent), m_level(level), m_smaller(new QToolButton(this)), m_label(new QLabel(this)),
      m_larger(new QToolButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_smaller->setText(QStringLiteral("A-"));
    m_smaller->setToolTip(QStringLiteral("Letra más pequeña"));
    m_smaller->setAutoRaise(true);
    m_larger->setText(QStringLiteral("A+"));
    m_larger->setToolTip(QStringLiteral("Letra más grande"));
    m_larger->setAutoRaise(true);
    m_label->setAlignment(Qt::AlignCenter);
    row->addWidget(m_smaller);
    row->addWidget(m_label);
    row->addWidget(m_larger);

    connect(m_smaller, &QToolButton::clicked, this, [this] { m_level.set(m_level.state() - 1); });
    connect(m_larger, &QToolButton::clicked, this, [this] { m_level.set(m_level.state() + 1); });
    connect(&m_level, &NotifierBase::changed, this, &FontSizeStepper::refresh);
    refresh();
}

void FontSizeStepper::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

// The window is looked up on show because the stepper may have been placed in another one since.
// The event filter moves along, so the earlier window no longer reports here.
void FontSizeStepper::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The target size follows the window's width, not the stepper's.
    QWidget *top = window();
    if (top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        if (top && top != this)
            top->installEventFilter(this);
    }
    updateNarrow();
}

bool FontSizeStepper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        updateNarrow();
    return QWidget::eventFilter(watched, event);
}

// Refreshes only when the limit is crossed: going from 600 to 599 switches to the large targets,
// while 599 to 598 changes nothing.
void FontSizeStepper::updateNarrow()
{
    const QWidget *top = window();
    const bool narrow = top && top->width() < kNarrowWidth;
    if (narrow != m_narrow) {
        m_narrow = narrow;
        refresh();
    }
}

// Rebuilds the whole look from the level, the palette and m_narrow, so a change in one of them
// needs no separate update path.
void FontSizeStepper::refresh()
{
    const int level = clampLevel(m_level.state());
    const QColor secondary = SettingsPalette::textSecondary(this);
    m_label->setText(shortLabel(level));
    m_label->setToolTip(QStringLiteral("Tamaño de letra: ") + levelName(level));
    m_label->setStyleSheet(QStringLiteral("font-size: 10px; color: %1;").arg(SettingsPalette::css(secondary)));

    const QSize target = m_narrow ? QSize(44, 48) : QSize(28, 32);
    const auto style = [&](QToolButton *button, bool enabled, int px) {
        button->setEnabled(enabled);
        button->setFixedSize(target);
        const QColor colour = enabled ? SettingsPalette::primary(this) : SettingsPalette::withOpacity(secondary, 0.3);
        button->setStyleSheet(QStringLiteral("QToolButton { font-size: %1px; font-weight: 700; color: %2; }")
                                  .arg(px)
                                  .arg(SettingsPalette::css(colour)));
    };
    // At the lowest level the smaller button is disabled and drawn in the secondary colour at 30%
    // opacity; the larger one does the same at the highest.
    style(m_smaller, level > TextScaleLevelNotifier::kMinLevel, m_narrow ? 15 : 12);
    style(m_larger, level < TextScaleLevelNotifier::kMaxLevel, m_narrow ? 17 : 14);
}

FontSizeStepper *fontSizeStepper(TextScaleLevelNotifier &level, QWidget *parent)
{
    return new FontSizeStepper(level, parent);
}

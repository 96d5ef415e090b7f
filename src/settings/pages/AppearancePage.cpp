/*
 * Builds the appearance page, where theme, chat style, sizes, avatar shape, fonts and positions
 * are chosen. Its settings live in two notifiers: the display notifier holds sizes, shape, fonts
 * and switches, while the notification notifier holds the style preset and both positions.
 * Controls write to one of them, and a changed signal from either runs refresh(), which sets the
 * controls again from both states. Several lists are matched purely by index, so their order must
 * agree between the constructor, refresh() and restylePresets().
 */
#include "settings/pages/AppearancePage.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/ThemeEditor.h"
#include "settings/ThemePicker.h"
#include "settings/pages/ChatStylePresets.h"
#include "settings/pages/PageStyle.h"
#include "settings/pages/SettingsPages.h"
#include "settings/pages/SettingsRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace PageStyle;

namespace {
// The long wording describes the current position on the row; the shorter options below are what
// the user picks from. Both follow the order of kAvatarPositions.
const QStringList kAvatarPositionLabels = {QStringLiteral("Izquierda del nick"), QStringLiteral("Derecha del nick"),
                                           QStringLiteral("Oculto")};
const QStringList kAvatarPositionOptions = {QStringLiteral("Izquierda"), QStringLiteral("Derecha"),
                                            QStringLiteral("Oculto")};
// Translates between an index and the stored value in both directions. Picking option 1,
// "Derecha", stores right; when right is read back, refresh() finds index 1 and shows "Derecha del
// nick".
const QList<ChannelAvatarPosition> kAvatarPositions = {ChannelAvatarPosition::left, ChannelAvatarPosition::right,
                                                       ChannelAvatarPosition::hidden};
const QStringList kTimestampLabels = {QStringLiteral("Después del nick"), QStringLiteral("Antes del nick"),
                                      QStringLiteral("Después del mensaje")};
// Same order as kTimestampLabels, which serves here both as the options and as the text for the
// current value.
const QList<MessageTimestampPosition> kTimestampPositions = {MessageTimestampPosition::afterNick,
                                                             MessageTimestampPosition::beforeNick,
                                                             MessageTimestampPosition::afterMessage};

// Rounds to whole pixels, halves away from zero: 14.4 shows as "14px" and 14.5 as "15px". Only the
// badge is rounded, not the value.
QString px(double v) { return QString::number(std::lround(v)) + QStringLiteral("px"); }
// Takes a factor, not a percentage: 0.6 becomes "60%" and 1.25 becomes "125%". Rounding also hides
// the small errors of binary fractions.
QString percent(double v) { return QString::number(std::lround(v * 100)) + QStringLiteral("%"); }
} // namespace

AppearancePage::AppearancePage(AppContainer &container, QWidget *parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("appearancePage"));
    QVBoxLayout *column = nullptr;
    settingsScrollBody(this, &column);
    QWidget *content = column->parentWidget();
    MessageDisplayNotifier &display = messageDisplayProvider(container);
    NotificationSettingsNotifier &notifications = notificationSettingsProvider(container);
    Clock &clock = clockProvider(container);

    // 1. Theme.
    column->addWidget(settingsHeading(QStringLiteral("Tema por defecto"), content));
    m_theme = new ThemeDropdown(container, content);
    column->addWidget(m_theme);
    m_editColours = new QPushButton(QStringLiteral("Editar colores..."), content);
    m_editColours->setObjectName(QStringLiteral("editColoursButton"));
    m_editColours->setFlat(true);
    connect(m_editColours, &QPushButton::clicked, this, [this, &container] { showCustomThemeEditor(container, this); });
    column->addWidget(m_editColours, 0, Qt::AlignLeft);
    column->addSpacing(12);

    // 2. Chat style.
    column->addWidget(settingsHeading(QStringLiteral("Estilo del chat"), content, 700));
    column->addWidget(settingsNote(QStringLiteral("Elige un estilo visual para los mensajes"), content));
    auto *strip = new QScrollArea(content);
    strip->setObjectName(QStringLiteral("presetStrip"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setFixedHeight(96);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *stripContent = new PageBackground(strip);
    auto *stripRow = new QHBoxLayout(stripContent);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(8);
    // One box per preset, appended to m_presets in the same order as chatStylePresets().
    // restylePresets() relies on that to find the preset belonging to a box.
    for (const ChatStylePreset &preset : chatStylePresets()) {
        auto *box = new ClickableFrame(stripContent);
        box->setObjectName(QStringLiteral("presetBox"));
        box->setProperty("presetId", preset.id);
        box->setAccessibleName(preset.label);
        // Makes the box paint the background that restylePresets() sets through a style sheet.
        box->setAttribute(Qt::WA_StyledBackground);
        box->setFixedSize(80, 80);
        box->setCursor(Qt::PointingHandCursor);
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(4, 8, 4, 8);
        boxColumn->setSpacing(4);
        auto *emoji = new QLabel(preset.emoji, box);
        emoji->setAlignment(Qt::AlignCenter);
        emoji->setStyleSheet(QStringLiteral("font-size: 20px; background: transparent; border: none;"));
        auto *label = new QLabel(box);
        label->setObjectName(QStringLiteral("presetLabel"));
        label->setAlignment(Qt::AlignCenter);
        // A name wider than 70 pixels is cut with an ellipsis. The full name remains available as
        // the accessible name of the box.
        label->setText(QFontMetrics(label->font()).elidedText(preset.label, Qt::ElideRight, 70));
        boxColumn->addWidget(emoji);
        boxColumn->addWidget(label);
        // Copied so that the click handler owns its id and doesn't refer back to the loop's
        // preset.
        const QString id = preset.id;
        connect(box, &ClickableFrame::clicked, this, [&notifications, id] {
            // Only the preset is filled in. The handler doesn't mark the box itself; the mark
            // moves when the notifier reports the change and refresh() runs.
            NotificationSettings::Changes changes;
            changes.chatStylePreset = id;
            notifications.update(changes);
        });
        stripRow->addWidget(box);
        m_presets.append(box);
    }
    strip->setWidget(stripContent);
    column->addWidget(strip);
    column->addSpacing(12);

    // 3. Sizes: every move publishes, the store is written once the slider rests.
    struct SliderRowInfo {
        QString title;
        double min, max;
        // A pointer to the member this slider edits. It lets the one loop below read and write
        // four different fields without a branch for each.
        double MessageDisplaySettings::*field;
        std::function<QString(double)> badge;
        std::function<void(MessageDisplayNotifier &, double)> set;
    };
    // refresh() lists its values in this same order, so a slider added or moved here has to be
    // added or moved there too.
    const QList<SliderRowInfo> sliderRows = {
        {QStringLiteral("Tamaño de fuente en Canales"), 10, 30, &MessageDisplaySettings::channelFontSize, px,
         [](MessageDisplayNotifier &n, double v) { n.setChannelFontSize(v); }},
        {QStringLiteral("Tamaño de fuente en Privados"), 10, 30, &MessageDisplaySettings::privateFontSize, px,
         [](MessageDisplayNotifier &n, double v) { n.setPrivateFontSize(v); }},
        {QStringLiteral("Tamaño de emoticonos"), 16, 80, &MessageDisplaySettings::emojiSize, px,
         [](MessageDisplayNotifier &n, double v) { n.setEmojiSize(v); }},
        {QStringLiteral("Tamaño de avatares"), 0.6, 1.6, &MessageDisplaySettings::avatarScale, percent,
         [](MessageDisplayNotifier &n, double v) { n.setAvatarScale(v); }},
    };
    for (const SliderRowInfo &info : sliderRows) {
        // The list is local to the constructor, while the callbacks run long after it, so they
        // capture copies of these two.
        auto field = info.field;
        auto set = info.set;
        auto *row = new SettingsSliderRow(
            clock, info.title, info.min, info.max, display.state().*field, info.badge,
            [&display, field](double v) {
                // Starts from the state at the time of the move, not from when the page was built,
                // so changes made meanwhile to other fields survive. Dragging the channel size
                // from 14 to 15 publishes a full record in which only channelFontSize differs.
                MessageDisplaySettings next = display.state();
                next.*field = v;
                display.setState(next);
            },
            [&display, set](double v) { set(display, v); }, content);
        column->addWidget(row);
        m_sliders.append(row);
    }
    column->addSpacing(12);

    // 4. Avatar shape.
    column->addWidget(settingsHeading(QStringLiteral("Forma de avatares de mensaje"), content));
    auto *shapes = new QHBoxLayout;
    m_round = new AvatarShapeOption(QStringLiteral("Redondo"), false, content);
    m_square = new AvatarShapeOption(QStringLiteral("Cuadrado"), true, content);
    // The click only stores the name of the shape. Which of the two options looks selected is
    // decided in refresh().
    connect(m_round, &ClickableFrame::clicked, this, [&display] { display.setAvatarShape(QStringLiteral("circle")); });
    connect(m_square, &ClickableFrame::clicked, this, [&display] { display.setAvatarShape(QStringLiteral("rounded")); });
    shapes->addWidget(m_round);
    shapes->addWidget(m_square);
    shapes->addStretch(1);
    column->addLayout(shapes);
    column->addSpacing(12);

    // 5. Families.
    column->addWidget(settingsHeading(QStringLiteral("Tipo de fuente en Canales"), content));
    m_channelFamily = new FontFamilyDropdown(display.state().channelFontFamily,
                                             [&display](const QString &f) { display.setChannelFontFamily(f); }, content);
    column->addWidget(m_channelFamily);
    column->addWidget(settingsHeading(QStringLiteral("Tipo de fuente en Privados"), content));
    m_privateFamily = new FontFamilyDropdown(display.state().privateFontFamily,
                                             [&display](const QString &f) { display.setPrivateFontFamily(f); }, content);
    column->addWidget(m_privateFamily);
    column->addSpacing(12);

    // 6. Switches.
    m_animated = new SettingsSwitchRow(
        QStringLiteral("🎞"), QStringLiteral("Avatares animados"),
        QStringLiteral("Permite usar avatares GIF animados en los nicks (puede consumir más CPU/RAM)."),
        display.state().animatedAvatars, [&display](bool on) { display.setAnimatedAvatars(on); }, content);
    m_inline = new SettingsSwitchRow(
        QStringLiteral("👤"), QStringLiteral("Mostrar avatar junto al nick en canales"),
        QStringLiteral("Activa o desactiva el avatar pequeno que aparece antes del nick en los mensajes del canal."),
        display.state().showInlineChannelAvatar, [&display](bool on) { display.setShowInlineChannelAvatar(on); },
        content);
    column->addWidget(m_animated);
    column->addWidget(m_inline);

    // 7 and 8. Positions, kept in the notification record.
    auto positionRow = [&](const QString &icon, const QString &title, const QStringList &options, auto field,
                           const auto &values) {
        // The member pointer and the value list are copied into the callback because this helper's
        // arguments are gone by the time a choice is made. That lets one helper serve two fields
        // of different enum types.
        return new SettingsChoiceRow(
            icon, title, options,
            [&notifications, field, values](int i) {
                NotificationSettings::Changes changes;
                // value() returns the enum's zero value for an index outside the list instead of
                // reading past its end.
                changes.*field = values.value(i);
                notifications.update(changes);
            },
            content);
    };
    m_avatarPosition = positionRow(QStringLiteral("👤"), QStringLiteral("Avatar en canales"), kAvatarPositionOptions,
                                   &NotificationSettings::Changes::channelAvatarPosition, kAvatarPositions);
    m_timestampPosition = positionRow(QStringLiteral("🕒"), QStringLiteral("Posición del timestamp"), kTimestampLabels,
                                      &NotificationSettings::Changes::timestampPosition, kTimestampPositions);
    column->addWidget(m_avatarPosition);
    column->addWidget(m_timestampPosition);
    column->addStretch(1);

    // Both signals lead to the same slot because refresh() reads both records anyway.
    connect(&display, &NotifierBase::changed, this, &AppearancePage::refresh);
    connect(&notifications, &NotifierBase::changed, this, &AppearancePage::refresh);
    // Needed for the first display: the preset boxes have no style yet, and the shape options and
    // position rows were created without a current value.
    refresh();
}

QString AppearancePage::markedPreset() const { return m_marked; }

// Sets every control that shows one of the two records, whichever of them changed. The theme
// dropdown isn't touched here, as its value is in neither.
void AppearancePage::refresh()
{
    const MessageDisplaySettings &d = messageDisplayProvider(m_container).state();
    const NotificationSettings &n = notificationSettingsProvider(m_container).state();
    // Same order as sliderRows in the constructor: entry 3, avatarScale, goes to the fourth
    // slider.
    const QList<double> values = {d.channelFontSize, d.privateFontSize, d.emojiSize, d.avatarScale};
    for (int i = 0; i < values.size(); ++i)
        m_sliders[i]->setValue(values[i]);
    // Any stored shape other than "rounded" counts as round, so exactly one of the two options is
    // always selected.
    const bool square = d.avatarShape == u"rounded";
    m_square->setSelected(square);
    m_round->setSelected(!square);
    m_channelFamily->setValue(d.channelFontFamily);
    m_privateFamily->setValue(d.privateFontFamily);
    m_animated->setValue(d.animatedAvatars);
    m_inline->setValue(d.showInlineChannelAvatar);
    // A position missing from the list gives -1, and value(-1) then yields an empty text rather
    // than a failed lookup.
    const int avatar = int(kAvatarPositions.indexOf(n.channelAvatarPosition));
    m_avatarPosition->setCurrent(avatar, kAvatarPositionLabels.value(avatar));
    const int stamp = int(kTimestampPositions.indexOf(n.timestampPosition));
    m_timestampPosition->setCurrent(stamp, kTimestampLabels.value(stamp));
    // An id that matches no known preset is dropped, so no box is highlighted for it. This has to
    // be set before restylePresets(), which compares against it.
    m_marked = findChatStylePreset(n.chatStylePreset) ? n.chatStylePreset : QString();
    restylePresets();
}

// Restyles all boxes, not just the one clicked, because the previously marked box has to lose its
// highlight as well.
void AppearancePage::restylePresets()
{
    const QList<ChatStylePreset> &presets = chatStylePresets();
    for (int i = 0; i < m_presets.size(); ++i) {
        const bool marked = presets[i].id == m_marked;
        // The marked box gets a 2-pixel primary border, the others a 1-pixel line in the secondary
        // text colour at 20 % opacity.
        const QString border = marked ? QStringLiteral("2px solid %1").arg(css(primary()))
                                      : QStringLiteral("1px solid %1").arg(css(withOpacity(textSecondary(), 0.2)));
        // The #presetBox selector keeps the border and fill on the box itself; without it, the
        // emoji and the label inside would be matched too.
        applySheet(m_presets[i], QStringLiteral("#presetBox { background: %1; border: %2; border-radius: 10px; }")
                                     .arg(css(surface()), border));
        // The text colour comes from the preset itself, so marking a box changes only the weight
        // of its label, from 400 to 700.
        if (auto *label = m_presets[i]->findChild<QLabel *>(QStringLiteral("presetLabel")))
            applySheet(label, QStringLiteral("color: %1; font-size: 9px; font-weight: %2; background: transparent; "
                                             "border: none;")
                                  .arg(css(toQColor(presets[i].labelColour())))
                                  .arg(marked ? 700 : 400));
    }
}

// The given widget becomes the parent and owner of the new page.
QWidget *appearancePage(AppContainer &container, QWidget *page) { return new AppearancePage(container, page); }

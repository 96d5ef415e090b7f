/*
 * Declares a settings page widget that keeps pointers to its controls and hands them out through
 * const accessors, so other code can reach a control without searching the widget tree. The
 * container comes in through the constructor and is kept for the page's whole life.
 */
#pragma once

#include <QList>
#include <QWidget>

// Pointers and references are enough here, so forward declarations do; code that calls into a
// control must include that control's own header.
class AppContainer;
class AvatarShapeOption;
class ClickableFrame;
class FontFamilyDropdown;
class QPushButton;
class SettingsChoiceRow;
class SettingsSliderRow;
class SettingsSwitchRow;
class ThemeDropdown;

// "Apariencia": theme, chat style, sizes, avatar shape, fonts and positions.
class AppearancePage : public QWidget
{
    Q_OBJECT
public:
    explicit AppearancePage(AppContainer &container, QWidget *parent = nullptr);

    ThemeDropdown *themeDropdown() const { return m_theme; }
    QPushButton *editColoursButton() const { return m_editColours; }
    // One box per preset, in the table's order.
    const QList<ClickableFrame *> &presetBoxes() const { return m_presets; }
    // The id of the marked preset; empty when none is.
    QString markedPreset() const;
    // The reference is to the page's own list: it shows later changes and must not be used once
    // the page is gone.
    const QList<SettingsSliderRow *> &sliders() const { return m_sliders; }
    AvatarShapeOption *roundOption() const { return m_round; }
    AvatarShapeOption *squareOption() const { return m_square; }
    FontFamilyDropdown *channelFamily() const { return m_channelFamily; }
    FontFamilyDropdown *privateFamily() const { return m_privateFamily; }
    SettingsSwitchRow *animatedAvatars() const { return m_animated; }
    SettingsSwitchRow *inlineAvatar() const { return m_inline; }
    SettingsChoiceRow *avatarPosition() const { return m_avatarPosition; }
    SettingsChoiceRow *timestampPosition() const { return m_timestampPosition; }

private:
    void refresh();
    void restylePresets();

    // Held by reference, so the container must outlive the page.
    AppContainer &m_container;
    ThemeDropdown *m_theme;
    QPushButton *m_editColours;
    QList<ClickableFrame *> m_presets;
    QString m_marked;
    QList<SettingsSliderRow *> m_sliders;
    AvatarShapeOption *m_round;
    AvatarShapeOption *m_square;
    FontFamilyDropdown *m_channelFamily;
    FontFamilyDropdown *m_privateFamily;
    SettingsSwitchRow *m_animated;
    SettingsSwitchRow *m_inline;
    SettingsChoiceRow *m_avatarPosition;
    SettingsChoiceRow *m_timestampPosition;
};

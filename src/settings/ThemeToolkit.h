#pragma once

#include "core/StateNotifier.h"
#include "settings/ThemePalette.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QPalette>
#include <QString>

#include <optional>

class AppContainer;
class ReduceMotionNotifier;
class ThemeNotifier;

enum class ToolkitBrightness { Light, Dark };

// The colour scheme the standard controls are drawn from.
struct ToolkitColourScheme {
    ToolkitBrightness brightness = ToolkitBrightness::Light;
    Argb primary = 0, onPrimary = 0;
    Argb secondary = 0, onSecondary = 0;
    Argb error = 0, onError = 0;
    Argb surface = 0, onSurface = 0;
    Argb tertiary = 0;
    // The scheme's own background pair, fixed per brightness.
    Argb background = 0, onBackground = 0;

    bool operator==(const ToolkitColourScheme &) const = default;
};

// A palette colour as written in a style sheet, alpha included.
QString styleSheetColour(Argb argb);

enum class InteractionState { Idle, Focused, Hovered, Pressed };

// The overlay drawn over a control in the given state: focused 35 %,
// hovered 10 %, pressed 15 % of the colour; none otherwise.
std::optional<QColor> interactionOverlayColour(Argb colour, InteractionState state);

// The toolkit's text scale, largest first.
enum class TextStyle {
    DisplayLarge, DisplayMedium, DisplaySmall,
    HeadlineLarge, HeadlineMedium, HeadlineSmall,
    TitleLarge, TitleMedium, TitleSmall,
    BodyLarge, BodyMedium, BodySmall,
    LabelLarge, LabelMedium, LabelSmall,
};
inline constexpr int kTextStyleCount = 15;
// None for the three display sizes (toolkit default); textSecondary for the
// small body and label sizes; textPrimary for the rest.
std::optional<Argb> textStyleColour(const AppTheme &palette, TextStyle style);

// Everything the application is styled from: one palette and one style sheet.
struct ToolkitThemeData {
    AppTheme source;
    ToolkitColourScheme scheme;
    QPalette palette;
    QString styleSheet;
    // Empty when Noto Sans isn't installed: the toolkit's default font stays.
    QString fontFamily;
    int stateAnimationMs = 200;
    // Off under reduce motion.
    bool rippleEnabled = true;

    bool operator==(const ToolkitThemeData &other) const
    {
        return source == other.source && scheme == other.scheme && palette == other.palette &&
               styleSheet == other.styleSheet && fontFamily == other.fontFamily &&
               stateAnimationMs == other.stateAnimationMs && rippleEnabled == other.rippleEnabled;
    }
};

ToolkitThemeData buildDarkThemeData(const AppTheme &palette, bool reduceMotion);
ToolkitThemeData buildLightThemeData(const AppTheme &palette, bool reduceMotion);

enum class ThemeMode { Light, Dark, System };

// The root's two theme slots and the mode that picks one of them.
struct ToolkitThemeChoice {
    ToolkitThemeData light;
    ToolkitThemeData dark;
    ThemeMode mode = ThemeMode::Light;

    const ToolkitThemeData &resolve(bool platformDark) const
    {
        if (mode == ThemeMode::Dark || (mode == ThemeMode::System && platformDark))
            return dark;
        return light;
    }
};

// "Sistema" follows the platform with "Claro" and "Oscuro"; every other
// palette, dark ones included, is shown through its own light-brightness data.
ToolkitThemeChoice chooseToolkitTheme(const AppTheme &current, bool reduceMotion);

// Where the toolkit palette keeps each palette colour, so widgets can read
// them back at paint time.
QPalette::ColorRole paletteRoleFor(ThemeColourRole role);
QColor paletteColour(const QPalette &palette, ThemeColourRole role);

// Styles the whole application: palette, style sheet, font and the
// animation switches of the standard controls.
void applyToolkitTheme(const ToolkitThemeData &data);

// Whether the desktop prefers a dark look and asks for fewer animations.
class PlatformAppearance : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool prefersDark() const = 0;
    virtual bool animationsDisabled() const = 0;

Q_SIGNALS:
    void changed();
};

// Fixed answers: tests, and platforms without a desktop settings service.
class FixedPlatformAppearance : public PlatformAppearance
{
    Q_OBJECT
public:
    explicit FixedPlatformAppearance(bool dark = false, bool noAnimations = false, QObject *parent = nullptr);
    bool prefersDark() const override { return m_dark; }
    bool animationsDisabled() const override { return m_noAnimations; }
    void setPrefersDark(bool dark);
    void setAnimationsDisabled(bool disabled);

private:
    bool m_dark;
    bool m_noAnimations;
};

// The freedesktop appearance settings (color-scheme, enable-animations) read
// over D-Bus and followed while they change. Without an answer the lightness
// of the platform's own window colour decides.
class DesktopPlatformAppearance : public PlatformAppearance
{
    Q_OBJECT
public:
    // On the session bus.
    explicit DesktopPlatformAppearance(QObject *parent = nullptr);
    DesktopPlatformAppearance(QDBusConnection bus, QObject *parent = nullptr);
    bool prefersDark() const override;
    bool animationsDisabled() const override { return m_noAnimations; }

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &group, const QString &key);
    void take(const QString &group, const QString &key, const QVariant &value);

    QDBusConnection m_bus;
    bool m_fallbackDark = false;
    std::optional<bool> m_schemeDark;
    bool m_noAnimations = false;
};

PlatformAppearance &platformAppearanceProvider(AppContainer &container);

// The toolkit theme in force, rebuilt when the palette, the reduce-motion
// setting or the platform's own request for fewer animations, or the
// platform's colour scheme change. The root restyles on `changed`.
class ToolkitThemeNotifier : public StateNotifier<ToolkitThemeData>
{
    Q_OBJECT
public:
    ToolkitThemeNotifier(ThemeNotifier &theme, ReduceMotionNotifier &reduceMotion, PlatformAppearance &platform,
                         QObject *parent = nullptr);

    bool reduceMotion() const;

private:
    void refresh();

    ThemeNotifier &m_theme;
    ReduceMotionNotifier &m_reduceMotion;
    PlatformAppearance &m_platform;
};

ToolkitThemeNotifier &toolkitThemeProvider(AppContainer &container);

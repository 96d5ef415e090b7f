/*
 * Turns the app's theme into a Qt palette and style sheet, and keeps that result in step with the
 * user's settings and the desktop. The desktop's dark and animation preferences arrive over D-Bus
 * and are announced through a changed signal. ToolkitThemeNotifier listens to that signal, to the
 * theme and to the reduced-motion setting, and on each change rebuilds both a light and a dark
 * variant and stores the resolved one. Writing the result into the running application is a
 * separate step, done by applyToolkitTheme.
 */
#include "settings/ThemeToolkit.h"

#include "core/AppContainer.h"
#include "core/Log.h"
#include "settings/SmallPreferences.h"
#include "settings/ThemeNotifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>

namespace {

const QString kTag = QStringLiteral("Tema");
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColourSchemeKey = QStringLiteral("color-scheme");
// Each group and key pair is used twice, to ask for the value in read and to recognise it in take,
// so both places must share these constants.
const QString kInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimationsKey = QStringLiteral("enable-animations");

QString css(Argb argb) { return styleSheetColour(argb); }
QString css(const QColor &c) { return styleSheetColour(toArgb(c)); }

// Replaces the alpha byte and does not multiply it, so a translucent input loses its old alpha. An
// opacity of 0.12 becomes qRound(30.6) = 31, turning 0xFF112233 into 0x1F112233. The opacity has
// to lie between 0 and 1 to fit the byte.
Argb withAlpha(Argb argb, double opacity)
{
    return (argb & 0x00FFFFFFu) | (static_cast<Argb>(qRound(opacity * 255)) << 24);
}

// The overlay laid over an opaque base, as a plain colour.
QString overlaid(Argb base, Argb colour, InteractionState state)
{
    // The overlay is mixed in here, channel by channel, and the base keeps its own alpha. White
    // hovering over black has an alpha of 26/255, so each channel becomes 26. Idle has no overlay
    // and returns the base unchanged.
    const std::optional<QColor> overlay = interactionOverlayColour(colour, state);
    if (!overlay)
        return css(base);
    const QColor b = toQColor(base);
    const double a = overlay->alphaF();
    const auto mix = [a](int under, int over) { return qRound(under * (1 - a) + over * a); };
    return css(QColor(mix(b.red(), overlay->red()), mix(b.green(), overlay->green()), mix(b.blue(), overlay->blue()),
                      b.alpha()));
}

QString overlayOnly(Argb colour, InteractionState state)
{
    // Unlike overlaid, this leaves the colour translucent, for items that have no fill of their
    // own and let whatever lies behind them show through.
    const std::optional<QColor> overlay = interactionOverlayColour(colour, state);
    return overlay ? css(*overlay) : QStringLiteral("transparent");
}

QString preferredFontFamily()
{
    // The font database needs a QGuiApplication. This check stands before the static, so a call
    // made without one does not fix an empty answer for later calls.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    // Looked up once per process; a font installed later is not noticed. An empty name tells
    // applyToolkitTheme to leave the application font alone.
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Noto Sans")) ? QStringLiteral("Noto Sans")
                                                                                        : QString();
    return family;
}

QPalette buildPalette(const AppTheme &p, const ToolkitColourScheme &s)
{
    QPalette pal;
    const QColor background = toQColor(p.background);
    const QColor surface = toQColor(p.surface);
    const QColor text = toQColor(p.textPrimary);
    // Writes all three colour groups, Disabled included. The dimmed text colours must therefore be
    // set after the last call for their roles, or they would be overwritten with the full-strength
    // colour.
    const auto both = [&pal](QPalette::ColorRole role, const QColor &c) {
        pal.setColor(QPalette::Active, role, c);
        pal.setColor(QPalette::Inactive, role, c);
        pal.setColor(QPalette::Disabled, role, c);
    };
    // Each palette colour in its own role, where widgets read it back.
    for (ThemeColourRole role : kThemeColourRoles)
        both(paletteRoleFor(role), toQColor(p.colour(role)));
    both(QPalette::AlternateBase, background);
    both(QPalette::Text, text);
    both(QPalette::Button, surface);
    both(QPalette::ButtonText, text);
    both(QPalette::ToolTipBase, surface);
    both(QPalette::ToolTipText, text);
    // Text on a selection sits on Highlight, which holds the primary colour, so it takes the
    // colour chosen to contrast with primary.
    both(QPalette::HighlightedText, toQColor(s.onPrimary));
    // Bevels and frames of the standard style, derived from the surface.
    const bool darkSurface = surface.lightness() < 128;
    // lighter and darker take percentages, so lighter(150) multiplies the brightness by 1.5. Mid
    // goes lighter on a dark surface and darker on a light one, so that frames stand out from it
    // in either case.
    both(QPalette::Light, darkSurface ? surface.lighter(150) : surface.lighter(110));
    both(QPalette::Midlight, darkSurface ? surface.lighter(125) : surface.darker(105));
    both(QPalette::Mid, darkSurface ? surface.lighter(160) : surface.darker(125));
    both(QPalette::Dark, darkSurface ? surface.darker(150) : surface.darker(160));
    both(QPalette::Shadow, QColor(0, 0, 0, 0x60));
    // Disabled text: the same hue at lower opacity.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QColor dim = text;
        // Scales the text's own alpha, so a text colour that is already translucent at 0.5 ends at
        // 0.19.
        dim.setAlphaF(text.alphaF() * 0.38);
        pal.setColor(QPalette::Disabled, role, dim);
    }
    return pal;
}

QString buildStyleSheet(const AppTheme &p, const ToolkitColourScheme &s)
{
    using S = InteractionState;
    QString out;
    out.reserve(4096);
    // Rules are appended in call order, and that order matters: between selectors of equal
    // specificity, the later rule wins. Moving a rule can change which colour a widget gets.
    const auto rule = [&out](const QString &selector, const QString &body) {
        out += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    };
    // Dialogs, menus, cards and tool tips sit on the surface colour.
    rule(QStringLiteral("QDialog"), QStringLiteral("background-color: %1;").arg(css(p.surface)));
    rule(QStringLiteral("QMenu"), QStringLiteral("background-color: %1; color: %2; border: 1px solid %3;")
                                      .arg(css(p.surface), css(p.textPrimary), css(withAlpha(p.textPrimary, 0.12))));
    rule(QStringLiteral("QMenu::item"), QStringLiteral("padding: 6px 16px; background-color: transparent;"));
    rule(QStringLiteral("QMenu::item:selected"), QStringLiteral("background-color: %1;")
                                                     .arg(overlayOnly(p.primary, S::Hovered)));
    rule(QStringLiteral("QMenu::separator"), QStringLiteral("height: 1px; margin: 7px 0px 8px 0px; background: %1;")
                                                 .arg(css(withAlpha(p.textPrimary, 0.12))));
    rule(QStringLiteral("QToolTip"), QStringLiteral("background-color: %1; color: %2; border: 1px solid %3;")
                                         .arg(css(p.surface), css(p.textPrimary), css(p.accent)));
    // Selectors on a property such as card, appBar or flat are matched when the widget is
    // polished. Set the property before that, or polish the widget again after changing it.
    rule(QStringLiteral("QFrame[card=\"true\"]"),
         QStringLiteral("background-color: %1; border-radius: 12px; border: 1px solid %2;")
             .arg(css(p.surface), css(withAlpha(0xFF000000, 0.20))));

    // App bars.
    rule(QStringLiteral("QToolBar, QMenuBar, QWidget[appBar=\"true\"]"),
         QStringLiteral("background-color: %1; color: %2; border: none;").arg(css(s.primary), css(s.onPrimary)));
    rule(QStringLiteral("QMenuBar::item"), QStringLiteral("background: transparent; color: %1;").arg(css(s.onPrimary)));

    // Input fields: filled, no border at rest, the accent when focused.
    const QString fields = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox");
    // The transparent 2-pixel border reserves the space that the focus border fills, so a field's
    // content does not shift when it gains focus.
    rule(fields, QStringLiteral("background-color: %1; color: %2; border: 2px solid transparent; border-radius: 8px;"
                                " padding: 4px 6px; selection-background-color: %3; selection-color: %4;")
                     .arg(css(p.surface), css(p.textPrimary), css(s.primary), css(s.onPrimary)));
    rule(QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus"),
         QStringLiteral("border: 2px solid %1; border-radius: 8px;").arg(css(p.accent)));
    // Dialogs sit on the surface colour too: there a field is tinted, or it can't be seen.
    rule(QStringLiteral("QDialog QLineEdit, QDialog QTextEdit, QDialog QPlainTextEdit, QDialog QAbstractSpinBox"),
         QStringLiteral("background-color: %1;").arg(css(withAlpha(p.textPrimary, 0.07))));
    // The hexadecimal fields of the custom theme editor sit on the page colour.
    rule(QStringLiteral("QLineEdit#themeHexField"),
         QStringLiteral("background-color: %1; border: none; border-radius: 4px; padding: 6px; font-size: 12px;")
             .arg(css(p.background)));

    // Filled buttons.
    rule(QStringLiteral("QPushButton"),
         QStringLiteral("background-color: %1; color: %2; border: none; border-radius: 8px; padding: 12px 20px;")
             .arg(css(s.primary), css(s.onPrimary)));
    rule(QStringLiteral("QPushButton:hover"), QStringLiteral("background-color: %1;").arg(overlaid(s.primary, s.primary, S::Hovered)));
    rule(QStringLiteral("QPushButton:pressed"), QStringLiteral("background-color: %1;").arg(overlaid(s.primary, s.primary, S::Pressed)));
    rule(QStringLiteral("QPushButton:focus"), QStringLiteral("background-color: %1;").arg(overlaid(s.primary, s.primary, S::Focused)));
    rule(QStringLiteral("QPushButton:disabled"),
         QStringLiteral("background-color: %1; color: %2;")
             .arg(css(withAlpha(p.textPrimary, 0.12)), css(withAlpha(p.textPrimary, 0.38))));
    // Destructive actions.
    rule(QStringLiteral("QPushButton[destructive=\"true\"]"),
         QStringLiteral("background-color: %1; color: %2;").arg(css(s.error), css(s.onError)));
    // Text buttons.
    rule(QStringLiteral("QPushButton[flat=\"true\"]"),
         QStringLiteral("background-color: transparent; color: %1; padding: 8px 12px;").arg(css(s.primary)));
    // The three states share one specificity, so when several apply the last one listed decides: a
    // text button that is hovered and focused shows the focus overlay, alpha 89, and not the hover
    // overlay, alpha 26.
    rule(QStringLiteral("QPushButton[flat=\"true\"]:hover"), QStringLiteral("background-color: %1;").arg(overlayOnly(s.primary, S::Hovered)));
    rule(QStringLiteral("QPushButton[flat=\"true\"]:pressed"), QStringLiteral("background-color: %1;").arg(overlayOnly(s.primary, S::Pressed)));
    rule(QStringLiteral("QPushButton[flat=\"true\"]:focus"), QStringLiteral("background-color: %1;").arg(overlayOnly(s.primary, S::Focused)));
    // After the text-button rules, which would otherwise give a disabled one the live colour.
    rule(QStringLiteral("QPushButton[flat=\"true\"]:disabled"),
         QStringLiteral("background-color: transparent; color: %1;").arg(css(withAlpha(p.textPrimary, 0.38))));

    // Tool buttons and icons in the normal text colour; the chosen tab in the
    // main colour.
    rule(QStringLiteral("QToolButton"), QStringLiteral("color: %1;").arg(css(p.textPrimary)));
    // Selectors with # match a widget's objectName, so these rules stop applying if that name is
    // changed in the code that creates the widget.
    rule(QStringLiteral("QToolButton#themeModeSelector"), QStringLiteral("padding: 8px; border: none;"));
    rule(QStringLiteral("QMenu#themeModeMenu::item"), QStringLiteral("min-height: 48px; padding: 0px 24px 0px 10px;"));
    rule(QStringLiteral("QMenu#themeModeMenu::icon"), QStringLiteral("padding-left: 12px;"));
    rule(QStringLiteral("QMenu#themeModeMenu::separator"), QStringLiteral("height: 1px; margin: 7px 0px 8px 0px;"));
    rule(QStringLiteral("QTabBar::tab:selected"),
         QStringLiteral("background-color: %1; color: %2;").arg(css(s.primary), css(s.onPrimary)));

    // Check boxes and radio buttons: a box that shows on every surface,
    // filled with the main colour when checked.
    rule(QStringLiteral("QCheckBox::indicator"),
         QStringLiteral("width: 16px; height: 16px; border: 2px solid %1; border-radius: 3px; background-color: %2;")
             .arg(css(withAlpha(p.textPrimary, 0.60)), css(p.surface)));
    // Both placeholders are %1, so a single argument colours border and fill alike.
    rule(QStringLiteral("QCheckBox::indicator:checked"),
         QStringLiteral("border: 2px solid %1; background-color: %1;").arg(css(s.primary)));
    // Sets the border alone. A box that is both checked and disabled keeps the main colour as its
    // fill and gets the dimmed border, because this rule comes after the checked one.
    rule(QStringLiteral("QCheckBox::indicator:disabled"),
         QStringLiteral("border: 2px solid %1;").arg(css(withAlpha(p.textPrimary, 0.38))));

    // Lists: the general interaction colours.
    rule(QStringLiteral("QAbstractItemView"),
         QStringLiteral("selection-background-color: %1; selection-color: %2;")
             .arg(css(withAlpha(p.primary, 0.35)), css(p.textPrimary)));

    // Slim scroll bars in the secondary text colour.
    rule(QStringLiteral("QScrollBar:vertical"), QStringLiteral("background: transparent; width: 10px; margin: 0px;"));
    rule(QStringLiteral("QScrollBar:horizontal"), QStringLiteral("background: transparent; height: 10px; margin: 0px;"));
    // Of the 10-pixel bar, the 2-pixel margins leave a handle 6 pixels thick, so a radius of 3
    // rounds its ends fully. The minimum lengths keep it easy to grab when the content is very
    // long.
    rule(QStringLiteral("QScrollBar::handle"),
         QStringLiteral("background: %1; border-radius: 3px; margin: 2px; min-height: 24px; min-width: 24px;")
             .arg(css(withAlpha(p.textSecondary, 0.45))));
    rule(QStringLiteral("QScrollBar::handle:hover, QScrollBar::handle:pressed"),
         QStringLiteral("background: %1;").arg(css(withAlpha(p.textSecondary, 0.75))));
    // Zero size removes the arrow buttons, so the handle can use the whole length of the bar.
    rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line"),
         QStringLiteral("width: 0px; height: 0px; border: none; background: none;"));
    rule(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page"), QStringLiteral("background: none;"));

    // Secondary text styles.
    rule(QStringLiteral("QLabel[textStyle=\"bodySmall\"], QLabel[textStyle=\"labelSmall\"]"),
         QStringLiteral("color: %1;").arg(css(p.textSecondary)));
    return out;
}

// The caller decides the brightness; it is not worked out from the colours. Within the palette and
// style sheet it affects only the text on destructive buttons, through onError. Reduced motion
// changes nothing but rippleEnabled.
ToolkitThemeData build(const AppTheme &p, bool reduceMotion, ToolkitBrightness brightness)
{
    const bool dark = brightness == ToolkitBrightness::Dark;
    ToolkitColourScheme s;
    s.brightness = brightness;
    s.primary = p.primary;
    s.onPrimary = contrastingTextColor(p.primary);
    s.secondary = p.secondary;
    s.onSecondary = contrastingTextColor(p.secondary);
    s.error = p.error;
    s.onError = dark ? 0xFF000000u : 0xFFFFFFFFu;
    s.surface = p.surface;
    s.onSurface = p.textPrimary;
    s.tertiary = p.accent;
    // These two depend on brightness alone. The theme's own background reaches the widgets through
    // the palette's Window role instead.
    s.background = dark ? 0xFF121212u : 0xFFFFFFFFu;
    s.onBackground = dark ? 0xFFFFFFFFu : 0xFF000000u;

    ToolkitThemeData data;
    data.source = p;
    data.scheme = s;
    data.palette = buildPalette(p, s);
    data.styleSheet = buildStyleSheet(p, s);
    data.fontFamily = preferredFontFamily();
    data.stateAnimationMs = 200;
    data.rippleEnabled = !reduceMotion;
    return data;
}

} // namespace

QString styleSheetColour(Argb argb)
{
    // Qt style sheets accept alpha from 0 to 255 here, unlike the 0 to 1 of web CSS: 0x1F112233
    // becomes "rgba(17, 34, 51, 31)".
    const QColor c = toQColor(argb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// An empty result means that no overlay is to be drawn, so callers must test it before use.
// Otherwise the colour keeps its red, green and blue and gets the state's opacity: alpha 89 for
// focused, 26 for hovered and 38 for pressed.
std::optional<QColor> interactionOverlayColour(Argb colour, InteractionState state)
{
    double opacity = 0;
    switch (state) {
    case InteractionState::Focused:
        opacity = 0.35;
        break;
    case InteractionState::Hovered:
        opacity = 0.10;
        break;
    case InteractionState::Pressed:
        opacity = 0.15;
        break;
    case InteractionState::Idle:
        return std::nullopt;
    }
    return toQColor(withAlpha(colour, opacity));
}

std::optional<Argb> textStyleColour(const AppTheme &palette, TextStyle style)
{
    switch (style) {
    case TextStyle::DisplayLarge:
    case TextStyle::DisplayMedium:
    case TextStyle::DisplaySmall:
        // Display styles get no colour from the theme, so callers have to handle the empty result.
        return std::nullopt;
    case TextStyle::BodySmall:
    case TextStyle::LabelSmall:
        return palette.textSecondary;
    default:
        return palette.textPrimary;
    }
}

ToolkitThemeData buildDarkThemeData(const AppTheme &palette, bool reduceMotion)
{
    return build(palette, reduceMotion, ToolkitBrightness::Dark);
}

ToolkitThemeData buildLightThemeData(const AppTheme &palette, bool reduceMotion)
{
    return build(palette, reduceMotion, ToolkitBrightness::Light);
}

ToolkitThemeChoice chooseToolkitTheme(const AppTheme &current, bool reduceMotion)
{
    // The system theme has no fixed look: it uses one built-in theme for light and another for
    // dark, and both names must exist because the lookup results are dereferenced unchecked. With
    // any other theme both variants come from the same colours, and the mode is Light.
    const bool isSystem = current.name == ThemeNames::sistema;
    ToolkitThemeChoice choice;
    choice.light = buildLightThemeData(isSystem ? *findBuiltInTheme(ThemeNames::claro) : current, reduceMotion);
    choice.dark = buildDarkThemeData(isSystem ? *findBuiltInTheme(ThemeNames::oscuro) : current, reduceMotion);
    choice.mode = isSystem ? ThemeMode::System : ThemeMode::Light;
    return choice;
}

// buildPalette stores theme colours under these roles and paletteColour reads them back, so each
// theme role needs a Qt role of its own. Two sharing one would overwrite each other, as would a
// role that buildPalette later fills with a derived colour. Some roles, such as LinkVisited for
// the secondary colour, serve purely as storage.
QPalette::ColorRole paletteRoleFor(ThemeColourRole role)
{
    switch (role) {
    case ThemeColourRole::Primary:
        return QPalette::Highlight;
    case ThemeColourRole::Secondary:
        return QPalette::LinkVisited;
    case ThemeColourRole::Accent:
        return QPalette::Link;
    case ThemeColourRole::Background:
        return QPalette::Window;
    case ThemeColourRole::Surface:
        return QPalette::Base;
    case ThemeColourRole::TextPrimary:
        return QPalette::WindowText;
    case ThemeColourRole::TextSecondary:
        return QPalette::PlaceholderText;
    case ThemeColourRole::Error:
        return QPalette::BrightText;
    }
    return QPalette::Window;
}

QColor paletteColour(const QPalette &palette, ThemeColourRole role)
{
    // Reads the Active group because the Disabled one holds a dimmed WindowText, which would make
    // the primary text colour come back at 38% opacity.
    return palette.color(QPalette::Active, paletteRoleFor(role));
}

// Does nothing without a QApplication, for example in a console program. Font, palette and style
// sheet are each compared first, because setting them makes Qt update every widget, even when the
// value is the same.
void applyToolkitTheme(const ToolkitThemeData &data)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    if (!data.fontFamily.isEmpty() && QApplication::font().family() != data.fontFamily) {
        // Copies the current font so that only the family changes and the size stays as it was.
        QFont font = QApplication::font();
        font.setFamily(data.fontFamily);
        QApplication::setFont(font);
    }
    const bool animate = data.rippleEnabled;
    for (Qt::UIEffect effect : {Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo, Qt::UI_AnimateTooltip,
                                Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox})
        QApplication::setEffectEnabled(effect, animate);
    // Published as dynamic properties before the palette and style sheet change, so code that
    // reacts to those changes already reads the new values.
    app->setProperty("themeAnimationMs", data.stateAnimationMs);
    app->setProperty("themeRippleEnabled", data.rippleEnabled);
    app->setProperty("themeDark", data.scheme.brightness == ToolkitBrightness::Dark);
    // Palette first, so the one repolish of the style sheet sees it.
    if (!(QApplication::palette() == data.palette))
        QApplication::setPalette(data.palette);
    if (app->styleSheet() != data.styleSheet)
        app->setStyleSheet(data.styleSheet);
}

// --- platform appearance ----------------------------------------------------

FixedPlatformAppearance::FixedPlatformAppearance(bool dark, bool noAnimations, QObject *parent)
    : PlatformAppearance(parent), m_dark(dark), m_noAnimations(noAnimations)
{
}

// Signals only a real change, so setting the same value twice does not make the theme rebuild.
// setAnimationsDisabled follows the same rule.
void FixedPlatformAppearance::setPrefersDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    Q_EMIT changed();
}

void FixedPlatformAppearance::setAnimationsDisabled(bool disabled)
{
    if (m_noAnimations == disabled)
        return;
    m_noAnimations = disabled;
    Q_EMIT changed();
}

DesktopPlatformAppearance::DesktopPlatformAppearance(QObject *parent)
    : DesktopPlatformAppearance(QDBusConnection::sessionBus(), parent)
{
}

DesktopPlatformAppearance::DesktopPlatformAppearance(QDBusConnection bus, QObject *parent)
    : PlatformAppearance(parent), m_bus(std::move(bus))
{
    // Taken before our own palette replaces the platform's.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_fallbackDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    // Without a session bus no query is sent, and prefersDark keeps answering from the fallback
    // taken above.
    if (!m_bus.isConnected()) {
        Log::info(kTag, QStringLiteral("Sin bus de sesión: el modo Sistema sigue la luminosidad de la paleta."));
        return;
    }
    // Subscribes before the first reads, so a change made while they are under way is not lost.
    // The slot is matched by its text at run time: renaming onSettingChanged or altering its
    // parameters still compiles, but the connection then fails.
    m_bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(kAppearanceGroup, kColourSchemeKey);
    read(kInterfaceGroup, kAnimationsKey);
}

// The desktop's stated preference wins; the brightness of the startup palette counts only while
// there is none.
bool DesktopPlatformAppearance::prefersDark() const { return m_schemeDark.value_or(m_fallbackDark); }

void DesktopPlatformAppearance::read(const QString &group, const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings,
                                                       QStringLiteral("Read"));
    call << group << key;
    // Asynchronous, with a limit of 2000 ms, so a slow portal does not hold up startup. The answer
    // comes later through take, which emits changed if it differs. Having this object as parent
    // ties the watcher's life to it, so no reply is handled after its destruction.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
        // The watcher is still emitting its signal here, so it must not be deleted directly.
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        // A reply of an unexpected type counts as an error too. The stored values then stay as
        // they were; only the colour scheme is worth a log line, since its absence switches to the
        // fallback.
        if (reply.isError()) {
            if (group == kAppearanceGroup)
                Log::info(kTag, QStringLiteral("El escritorio no indica su esquema de color (%1); se usa la luminosidad de la paleta.")
                                    .arg(reply.error().name()));
            return;
        }
        take(group, key, reply.value().variant());
    });
}

// The portal sends this signal for settings of every kind; take ignores the pairs it does not
// know.
void DesktopPlatformAppearance::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    take(group, key, value.variant());
}

void DesktopPlatformAppearance::take(const QString &group, const QString &key, const QVariant &raw)
{
    // The portal wraps the value in one more variant.
    QVariant value = raw;
    // Unwraps to any depth, because a Read reply and a SettingChanged signal need not be nested
    // equally.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    if (group == kAppearanceGroup && key == kColourSchemeKey) {
        // 1 prefers dark, 2 prefers light, 0 no preference.
        const uint scheme = value.toUInt();
        // Any other number counts as no preference, as does a value that cannot be converted,
        // since toUInt then gives 0. Going from 1 to 0 clears m_schemeDark and brings the fallback
        // back into use.
        const std::optional<bool> next = scheme == 1 ? std::optional<bool>(true)
                                         : scheme == 2 ? std::optional<bool>(false)
                                                       : std::nullopt;
        // Compares the stored preference, not the final answer. Moving from no preference to light
        // emits changed even if the fallback was light already; listeners then merely recompute.
        if (next != m_schemeDark) {
            m_schemeDark = next;
            Q_EMIT changed();
        }
    } else if (group == kInterfaceGroup && key == kAnimationsKey) {
        // The desktop reports whether animations are enabled while the field records that they are
        // disabled, hence the negation.
        const bool disabled = !value.toBool();
        if (disabled != m_noAnimations) {
            m_noAnimations = disabled;
            Q_EMIT changed();
        }
    }
}

PlatformAppearance &platformAppearanceProvider(AppContainer &container)
{
    return container.provide<PlatformAppearance>("platformAppearance",
                                                 [] { return std::make_unique<DesktopPlatformAppearance>(); });
}

// --- toolkit theme notifier -------------------------------------------------

ToolkitThemeNotifier::ToolkitThemeNotifier(ThemeNotifier &theme, ReduceMotionNotifier &reduceMotion,
                                           PlatformAppearance &platform, QObject *parent)
    : StateNotifier(ToolkitThemeData{}, parent), m_theme(theme), m_reduceMotion(reduceMotion), m_platform(platform)
{
    // The three sources are held by reference, so they must outlive this notifier.
    connect(&m_theme, &NotifierBase::changed, this, &ToolkitThemeNotifier::refresh);
    connect(&m_reduceMotion, &NotifierBase::changed, this, &ToolkitThemeNotifier::refresh);
    connect(&m_platform, &PlatformAppearance::changed, this, &ToolkitThemeNotifier::refresh);
    // Replaces the empty data passed to the base class, so the state is usable as soon as the
    // constructor returns.
    refresh();
}

// Either source is enough: switching the app's own setting off does not bring animations back
// while the desktop has disabled them.
bool ToolkitThemeNotifier::reduceMotion() const { return m_reduceMotion.state() || m_platform.animationsDisabled(); }

void ToolkitThemeNotifier::refresh()
{
    // Recomputes everything from the current values, so it does not matter which source changed or
    // in what order the signals arrive.
    setState(chooseToolkitTheme(m_theme.state(), reduceMotion()).resolve(m_platform.prefersDark()));
}

ToolkitThemeNotifier &toolkitThemeProvider(AppContainer &container)
{
    return container.provide<ToolkitThemeNotifier>("toolkitTheme", [&container] {
        // All three dependencies come from the same container, so this notifier follows the very
        // objects that the rest of the app changes.
        return std::make_unique<ToolkitThemeNotifier>(themeProvider(container), reduceMotionProvider(container),
                                                      platformAppearanceProvider(container));
    });
}

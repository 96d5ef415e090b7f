#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A colour as 32-bit ARGB: alpha in the top byte, then red, green, blue.
using Argb = quint32;

inline QColor toQColor(Argb argb) { return QColor::fromRgba(argb); }
inline Argb toArgb(const QColor &colour) { return colour.rgba(); }

// The eight colours of a palette, in their stored order.
enum class ThemeColourRole { Primary, Secondary, Accent, Background, Surface, TextPrimary, TextSecondary, Error };
inline constexpr int kThemeColourRoleCount = 8;
inline constexpr ThemeColourRole kThemeColourRoles[kThemeColourRoleCount] = {
    ThemeColourRole::Primary,    ThemeColourRole::Secondary,   ThemeColourRole::Accent,
    ThemeColourRole::Background, ThemeColourRole::Surface,     ThemeColourRole::TextPrimary,
    ThemeColourRole::TextSecondary, ThemeColourRole::Error,
};

// Colours to replace in AppTheme::copyWith; unset members keep the old colour.
struct AppThemeChanges {
    std::optional<Argb> primary = std::nullopt;
    std::optional<Argb> secondary = std::nullopt;
    std::optional<Argb> accent = std::nullopt;
    std::optional<Argb> background = std::nullopt;
    std::optional<Argb> surface = std::nullopt;
    std::optional<Argb> textPrimary = std::nullopt;
    std::optional<Argb> textSecondary = std::nullopt;
    std::optional<Argb> error = std::nullopt;
};

// One colour palette. Its name is its identity: palettes are looked up,
// compared and stored by name.
struct AppTheme {
    QString name;
    Argb primary = 0;
    Argb secondary = 0;
    Argb accent = 0;
    Argb background = 0;
    Argb surface = 0;
    Argb textPrimary = 0;
    Argb textSecondary = 0;
    Argb error = 0;
    // Not offered in the pickers; never stored.
    bool isHidden = false;

    bool operator==(const AppTheme &) const = default;

    QJsonObject toJson() const;
    // A missing or null name gives "Personalizado"; a non-text name or a
    // missing or non-integer colour fails the whole decode (the reason goes to
    // `error` when given).
    static std::optional<AppTheme> fromJson(const QJsonObject &json, QString *error = nullptr);

    // Keeps the name; the copy is never hidden.
    AppTheme copyWith(const AppThemeChanges &changes) const;

    Argb colour(ThemeColourRole role) const;
    AppTheme withColour(ThemeColourRole role, Argb value) const;
};

// The JSON key of each colour role, in stored order.
QString themeColourKey(ThemeColourRole role);

// The 27 built-in palettes in their fixed order (hidden ones included).
const QList<AppTheme> &builtInThemes();
// The pickable built-in palettes (the non-hidden ones), in table order.
QList<AppTheme> builtInThemeList();
// The built-in palette with that name, hidden ones included.
std::optional<AppTheme> findBuiltInTheme(const QString &name);

// Near-black on light colours (relative luminance above 0.5), else white.
Argb contrastingTextColor(Argb colour);
// The relative luminance of the sRGB colour, 0..1 (alpha ignored).
double relativeLuminance(Argb colour);

// "#rrggbb" or "rrggbb" (opaque) and "#aarrggbb"; anything else gives none.
std::optional<Argb> parseHexColour(const QString &text);
// "#" and the six lower-case digits of red, green and blue (no alpha).
QString formatHexColour(Argb colour);

namespace ThemeNames {
inline const QString oscuro = QStringLiteral("Oscuro");
inline const QString claro = QStringLiteral("Claro");
inline const QString sistema = QStringLiteral("Sistema");
inline const QString halloween = QStringLiteral("Halloween");
inline const QString personalizado = QStringLiteral("Personalizado");
} // namespace ThemeNames

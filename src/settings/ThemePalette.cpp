/*
 * Holds the table of built-in palettes and the conversions between palettes, JSON, hex text and
 * ARGB numbers. The table is built once on first use, and lookups hand out copies of its entries.
 * JSON writing and reading go through the same role list and key function, so both sides agree on
 * the eight colour keys. Every edit of a single colour ends in copyWith, which also clears the
 * hidden flag. The luminance helpers at the end pick a readable text colour for a given
 * background.
 */
#include "settings/ThemePalette.h"

#include <QJsonValue>

#include <cctype>
#include <cmath>

namespace {

// The eight colours go by position, so swapping two arguments still compiles and only shows on
// screen. The name is decoded as UTF-8, which keeps accented names such as "Púrpura" equal to the
// text used in lookups.
AppTheme make(const char *name, Argb primary, Argb secondary, Argb accent, Argb background, Argb surface,
              Argb textPrimary, Argb textSecondary, Argb error, bool hidden = false)
{
    return AppTheme{QString::fromUtf8(name), primary, secondary, accent, background, surface,
                    textPrimary, textSecondary, error, hidden};
}

// Each name must be unique, because lookups stop at the first match. The trailing true hides three
// entries from the pickers, which leaves 24 of the 27. Some text colours are translucent on
// purpose of their alpha byte, such as 0xDD000000.
QList<AppTheme> buildTable()
{
    // clang-format off
    return {
        make("Ondina Radio", 0xFF1A1A1A, 0xFF4D4D4D, 0xFF000000, 0xFFFAFAFA, 0xFFFFFFFF, 0xFF111111, 0xFF555555, 0xFFB00020),
        make("Parlavox", 0xFFFF8C00, 0xFFFFA500, 0xFFFFD700, 0xFF1A1A1A, 0xFF2B2B2B, 0xFFFFFFFF, 0xB3FFFFFF, 0xFFFF5252),
        make("Halloween", 0xFFF97316, 0xFFA855F7, 0xFF84CC16, 0xFF0B0B14, 0xFF191226, 0xFFFFFFFF, 0xFFFFD9B3, 0xFFFF1744),
        make("Sistema", 0xFF1976D2, 0xFF42A5F5, 0xFFFF9800, 0xFFF5F5F5, 0xFFEEEEEE, 0xDD000000, 0xFF616161, 0xFFF44336),
        make("Oscuro", 0xFF4A90E2, 0xFF6BB3FF, 0xFF00D4FF, 0xFF121212, 0xFF1E1E1E, 0xFFFFFFFF, 0xFFB0B0B0, 0xFFFF5252),
        make("Obsidian", 0xFF5865F2, 0xFF4F545C, 0xFF00AFF4, 0xFF36393F, 0xFF2F3136, 0xFFDCDDDE, 0xFFA3A6AA, 0xFFED4245),
        make("Claro", 0xFF1976D2, 0xFF42A5F5, 0xFFFF9800, 0xFFFFFFFF, 0xFFF5F5F5, 0xDD000000, 0xFF616161, 0xFFF44336),
        make("Azul", 0xFF3B82F6, 0xFF60A5FA, 0xFF93C5FD, 0xFF0F172A, 0xFF1E293B, 0xFFFFFFFF, 0xFFCBD5E1, 0xFFEF4444),
        make("Verde", 0xFF10B981, 0xFF34D399, 0xFF6EE7B7, 0xFF064E3B, 0xFF065F46, 0xFFFFFFFF, 0xFFA7F3D0, 0xFFEF4444),
        make("Púrpura", 0xFF8B5CF6, 0xFFA78BFA, 0xFFC4B5FD, 0xFF1E1B4B, 0xFF312E81, 0xFFFFFFFF, 0xFFDDD6FE, 0xFFEF4444),
        make("Rojo", 0xFFEF4444, 0xFFF87171, 0xFFFCA5A5, 0xFF7F1D1D, 0xFF991B1B, 0xFFFFFFFF, 0xFFFEE2E2, 0xFFDC2626),
        make("Rosa", 0xFFEC4899, 0xFFF472B6, 0xFFF9A8D4, 0xFF831843, 0xFF9F1239, 0xFFFFFFFF, 0xFFFCE7F3, 0xFFDC2626),
        make("Amarillo", 0xFFF59E0B, 0xFFFBBF24, 0xFFFCD34D, 0xFF78350F, 0xFF92400E, 0xFFFFFFFF, 0xFFFEF3C7, 0xFFDC2626),
        make("Cyan", 0xFF06B6D4, 0xFF22D3EE, 0xFF67E8F9, 0xFF164E63, 0xFF155E75, 0xFFFFFFFF, 0xFFCFFAFE, 0xFFDC2626),
        make("Naranja", 0xFFF97316, 0xFFFB923C, 0xFFFDBA74, 0xFF7C2D12, 0xFF9A3412, 0xFFFFFFFF, 0xFFFFEDD5, 0xFFDC2626),
        make("Índigo", 0xFF6366F1, 0xFF818CF8, 0xFFA5B4FC, 0xFF312E81, 0xFF3730A3, 0xFFFFFFFF, 0xFFE0E7FF, 0xFFDC2626),
        make("Esmeralda", 0xFF059669, 0xFF10B981, 0xFF34D399, 0xFF064E3B, 0xFF065F46, 0xFFFFFFFF, 0xFFD1FAE5, 0xFFDC2626),
        make("Teal", 0xFF14B8A6, 0xFF2DD4BF, 0xFF5EEAD4, 0xFF134E4A, 0xFF0F766E, 0xFFFFFFFF, 0xFFCCFBF1, 0xFFDC2626),
        make("Fucsia", 0xFFD946EF, 0xFFE879F9, 0xFFF0ABFC, 0xFF701A75, 0xFF86198F, 0xFFFFFFFF, 0xFFFAE8FF, 0xFFDC2626),
        make("Lima", 0xFF84CC16, 0xFFA3E635, 0xFFD9F99D, 0xFF365314, 0xFF3F6212, 0xFFFFFFFF, 0xFFF7FEE7, 0xFFDC2626),
        make("Ámbar", 0xFFF59E0B, 0xFFFBBF24, 0xFFFDE047, 0xFF78350F, 0xFF92400E, 0xFFFFFFFF, 0xFFFEF9C3, 0xFFDC2626),
        make("Violeta", 0xFF8B5CF6, 0xFFA78BFA, 0xFFC4B5FD, 0xFF4C1D95, 0xFF5B21B6, 0xFFFFFFFF, 0xFFEDE9FE, 0xFFDC2626),
        make("Radioactive", 0xFF39FF14, 0xFF7FFF00, 0xFFADFF2F, 0xFF0A0A0A, 0xFF1A1A1A, 0xFF39FF14, 0xFF7FFF00, 0xFFFF1744),
        make("Semana Santa Sevilla", 0xFF6A1B9A, 0xFF8E24AA, 0xFFFFD700, 0xFF1A0A1A, 0xFF2D1B2D, 0xFFFFD700, 0xFFD1C4E9, 0xFFC62828, true),
        make("Canal Sur", 0xFF00A859, 0xFF00C96A, 0xFF00FF88, 0xFF0A1F0F, 0xFF1A3F2A, 0xFFFFFFFF, 0xFFB8E6D1, 0xFFDC2626, true),
        make("Marejada", 0xFF1E3A8A, 0xFF3B82F6, 0xFF60A5FA, 0xFF0F172A, 0xFF1E293B, 0xFFFFFFFF, 0xFFCBD5E1, 0xFFEF4444, true),
        make("mIRC", 0xFFC0C0C0, 0xFF808080, 0xFF0000FF, 0xFFFFFFFF, 0xFFF0F0F0, 0xFF000000, 0xFF404040, 0xFFFF0000),
    };
    // clang-format on
}

// A stored colour must be a whole number that fits 32 bits unsigned.
std::optional<Argb> colourFromJson(const QJsonValue &value)
{
    // A missing key arrives as an undefined value and is turned away here too, like text, null or
    // a boolean.
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range is checked before the cast because converting a double outside the target's range
    // is undefined behaviour. 4294967295 (0xFFFFFFFF) is the largest value accepted; -1, 12.5 and
    // 4294967296 all give none.
    if (!std::isfinite(d) || d < 0 || d > 4294967295.0 || std::floor(d) != d)
        return std::nullopt;
    return static_cast<Argb>(d);
}

// Undoes the sRGB curve for one channel of 0..255. Very dark channels use the straight part: 10 /
// 255 is about 0.0392, so it is divided by 12.92, while 11 already takes the power branch. 255
// gives 1.
double linearise(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

// These strings are the stored format. Renaming one makes palettes saved earlier fail in fromJson,
// which needs all eight keys.
QString themeColourKey(ThemeColourRole role)
{
    switch (role) {
    case ThemeColourRole::Primary:
        return QStringLiteral("primary");
    case ThemeColourRole::Secondary:
        return QStringLiteral("secondary");
    case ThemeColourRole::Accent:
        return QStringLiteral("accent");
    case ThemeColourRole::Background:
        return QStringLiteral("background");
    case ThemeColourRole::Surface:
        return QStringLiteral("surface");
    case ThemeColourRole::TextPrimary:
        return QStringLiteral("textPrimary");
    case ThemeColourRole::TextSecondary:
        return QStringLiteral("textSecondary");
    case ThemeColourRole::Error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enumerators. Without a default label the compiler can
    // warn when a new role is left out of the switch.
    return {};
}

Argb AppTheme::colour(ThemeColourRole role) const
{
    switch (role) {
    case ThemeColourRole::Primary:
        return primary;
    case ThemeColourRole::Secondary:
        return secondary;
    case ThemeColourRole::Accent:
        return accent;
    case ThemeColourRole::Background:
        return background;
    case ThemeColourRole::Surface:
        return surface;
    case ThemeColourRole::TextPrimary:
        return textPrimary;
    case ThemeColourRole::TextSecondary:
        return textSecondary;
    case ThemeColourRole::Error:
        return error;
    }
    return 0;
}

// Fills one member of an otherwise unset change set, so the other seven colours and the name carry
// over. The copy is not hidden, even when this palette is.
AppTheme AppTheme::withColour(ThemeColourRole role, Argb value) const
{
    AppThemeChanges changes;
    switch (role) {
    case ThemeColourRole::Primary:
        changes.primary = value;
        break;
    case ThemeColourRole::Secondary:
        changes.secondary = value;
        break;
    case ThemeColourRole::Accent:
        changes.accent = value;
        break;
    case ThemeColourRole::Background:
        changes.background = value;
        break;
    case ThemeColourRole::Surface:
        changes.surface = value;
        break;
    case ThemeColourRole::TextPrimary:
        changes.textPrimary = value;
        break;
    case ThemeColourRole::TextSecondary:
        changes.textSecondary = value;
        break;
    case ThemeColourRole::Error:
        changes.error = value;
        break;
    }
    return copyWith(changes);
}

QJsonObject AppTheme::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("name"), name);
    // The widening to qint64 keeps opaque colours positive: 0xFFFAFAFA is written as 4294638330.
    // As a signed 32-bit number it would be negative, and colourFromJson would refuse it when read
    // back.
    for (ThemeColourRole role : kThemeColourRoles)
        json.insert(themeColourKey(role), static_cast<qint64>(colour(role)));
    return json;
}

std::optional<AppTheme> AppTheme::fromJson(const QJsonObject &json, QString *error)
{
    AppTheme theme;
    const QJsonValue name = json.value(QStringLiteral("name"));
    if (name.isUndefined() || name.isNull()) {
        theme.name = ThemeNames::personalizado;
    } else if (name.isString()) {
        theme.name = name.toString();
    } else {
        if (error)
            *error = QStringLiteral("\"name\" no es un texto");
        return std::nullopt;
    }
    // The first bad colour ends the decode and is the one named in the error, so a caller never
    // gets a half-filled palette.
    for (ThemeColourRole role : kThemeColourRoles) {
        const QString key = themeColourKey(role);
        const std::optional<Argb> value = colourFromJson(json.value(key));
        if (!value) {
            if (error)
                *error = QStringLiteral("el color \"%1\" falta o no es un entero de 32 bits").arg(key);
            return std::nullopt;
        }
        theme = theme.withColour(role, *value);
    }
    theme.isHidden = false;
    return theme;
}

// The values are given by position and must follow the member order of AppTheme. A change set to 0
// still counts as a change; only an unset one keeps the old colour.
AppTheme AppTheme::copyWith(const AppThemeChanges &c) const
{
    return AppTheme{name,
                    c.primary.value_or(primary),
                    c.secondary.value_or(secondary),
                    c.accent.value_or(accent),
                    c.background.value_or(background),
                    c.surface.value_or(surface),
                    c.textPrimary.value_or(textPrimary),
                    c.textSecondary.value_or(textSecondary),
                    c.error.value_or(error),
                    false};
}

// The static local is built on the first call, and the returned reference stays valid while the
// program runs normally.
const QList<AppTheme> &builtInThemes()
{
    static const QList<AppTheme> table = buildTable();
    return table;
}

// Builds a new list on each call. Its positions differ from the full table after a hidden entry:
// "mIRC" is at 26 there but at 23 here.
QList<AppTheme> builtInThemeList()
{
    QList<AppTheme> out;
    for (const AppTheme &theme : builtInThemes()) {
        if (!theme.isHidden)
            out.append(theme);
    }
    return out;
}

// The match is exact and case-sensitive, so "oscuro" doesn't find "Oscuro".
std::optional<AppTheme> findBuiltInTheme(const QString &name)
{
    for (const AppTheme &theme : builtInThemes()) {
        if (theme.name == name)
            return theme;
    }
    return std::nullopt;
}

// The three weights add up to 1, so black gives 0 and white gives 1.
double relativeLuminance(Argb colour)
{
    const QColor c = toQColor(colour);
    return 0.2126 * linearise(c.red()) + 0.7152 * linearise(c.green()) + 0.0722 * linearise(c.blue());
}

// The limit applies to linear light, not to the channel value: the middle grey 0xFF808080 has a
// luminance of about 0.216 and so gets white text.
Argb contrastingTextColor(Argb colour) { return relativeLuminance(colour) > 0.5 ? 0xFF111111u : 0xFFFFFFFFu; }

std::optional<Argb> parseHexColour(const QString &text)
{
    QString digits = text.trimmed();
    digits.remove(QLatin1Char('#'));
    // Six digits carry no alpha, so an opaque one is put in front: "1A2B3C" becomes "FF1A2B3C" and
    // then 0xFF1A2B3C.
    if (digits.size() == 6)
        digits.prepend(QStringLiteral("FF"));
    if (digits.size() != 8)
        return std::nullopt;
    // toUInt alone would be too lenient: in base 16 it takes a "0x" prefix, so "0x123456" would
    // pass with its eight characters. The limit of 0x7F keeps non-ASCII characters out whatever
    // the C locale says about them.
    for (QChar ch : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(ch.toLatin1())) || ch.unicode() > 0x7F)
            return std::nullopt;
    }
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return static_cast<Argb>(value);
}

// Padding to eight digits first makes right(6) drop exactly the alpha: 0xDD000000 gives "#000000",
// and 0x000000FF gives "#0000ff". Parsing the result gives an opaque colour, so translucency is
// lost on the way.
QString formatHexColour(Argb colour)
{
    return QLatin1Char('#') + QStringLiteral("%1").arg(colour, 8, 16, QLatin1Char('0')).right(6).toLower();
}

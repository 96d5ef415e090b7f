#pragma once

#include "settings/ThemePalette.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class NickStyleCache;

// Nick colours: one 40-entry palette, a hash of the lower-cased nick, and the
// colour a nick's published style may choose instead.
// Argb and toQColor are the palette's (settings/ThemePalette.h).
inline constexpr int kNickPaletteSize = 40;
inline constexpr Argb kFallbackNickColor = 0xFF6BCB77;

const QList<Argb> &nickPalette();
// The palette without white and 0xFF263238 (38 colours), in palette order.
const QList<Argb> &nickLetterPalette();

// FNV-1a 32 over the UTF-16 units of the lower-cased nick.
quint32 nickHash(const QString &nick);
Argb defaultNickColor(const QString &nick);
// A style's colour value: 0..39 selects the palette, 0xFF000000 and above is
// the colour itself, anything else is no colour.
std::optional<Argb> styleColorValue(std::optional<qint64> value);
// The colour of the nick's cached style, when it has one (no cache: none).
std::optional<Argb> styledNickColor(const QString &nick, NickStyleCache *cache);
Argb nickColor(const QString &nick, NickStyleCache *cache);
// One colour per code unit, starting at hash mod 38 in the letter palette.
QList<Argb> nickGradientColors(const QString &nick);

// The aura catalogue: 135 values, in the order they are offered.
struct NickAuraInfo {
    QString name;
    QString label;
    QString emoji;   // empty for "none"
    Argb color;
};
const QList<NickAuraInfo> &nickAuraCatalogue();
// Exact name match; none for an unknown name.
std::optional<NickAuraInfo> nickAuraNamed(const QString &name);
// The own aura setting wins for the own nick; otherwise the cached style's.
std::optional<NickAuraInfo> nickAuraOf(const QString &nick, bool isOwn, const QString &ownAuraSetting,
                                       NickStyleCache *cache);

/*
 * Holds the table of message styles and turns a chosen id into the few values that a message row
 * takes over. chatStyleOverride() looks the id up through findChatStylePreset(), which walks the
 * list from chatStylePresets(), so adding a style means adding one line to the table.
 */
#include "settings/pages/ChatStylePresets.h"

const QList<ChatStylePreset> &chatStylePresets()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<ChatStylePreset> presets = [] {
        // The three colours go in the order nick, label, time stamp. A font without an extra
        // colour needs an explicit nullopt before it, as "terminal" has.
        auto p = [](const char *id, const char *label, const char *emoji, Argb a, Argb b, Argb c,
                    std::optional<Argb> extra = std::nullopt, std::optional<QString> font = std::nullopt) {
            ChatStylePreset preset;
            preset.id = QString::fromUtf8(id);
            preset.label = QString::fromUtf8(label);
            preset.emoji = QString::fromUtf8(emoji);
            preset.colours[0] = a;
            preset.colours[1] = b;
            preset.colours[2] = c;
            preset.extraColour = extra;
            preset.fontFamily = font;
            return preset;
        };
        return QList<ChatStylePreset>{
            p("default", "Clásico", "💬", 0xFF00CC66, 0xFFCCCCCC, 0xFF666666),
            p("matrix", "Matrix", "🟢", 0xFF00FF41, 0xFF00CC33, 0xFF006619, 0xFF00FF41, QStringLiteral("monospace")),
            p("neon", "Neon Green", "💚", 0xFF39FF14, 0xFFB9FF66, 0xFF1A8A00, 0xFF39FF14),
            p("fuego", "Fuego", "🔥", 0xFFFF6600, 0xFFFFCC00, 0xFFCC3300, 0xFFFF4500),
            p("cyberpunk", "Cyberpunk", "🤖", 0xFF00FFFF, 0xFFFF00FF, 0xFF660066, 0xFF00FFFF),
            p("sunset", "Sunset", "🌅", 0xFFFF6B6B, 0xFFFFE66D, 0xFFFF8E53, 0xFFFF6B6B),
            p("ocean", "Ocean", "🌊", 0xFF0077BE, 0xFF4FC3F7, 0xFF01579B, 0xFF00A8E8),
            p("bosque", "Bosque", "🌲", 0xFF2E7D32, 0xFF81C784, 0xFF1B5E20),
            p("lavanda", "Lavanda", "💜", 0xFF8E44AD, 0xFFD1B3FF, 0xFF5B2C6F),
            p("retro", "Retro", "📟", 0xFFFFB000, 0xFFFFD580, 0xFF996A00, 0xFFFFB000, QStringLiteral("Courier New")),
            p("hielo", "Hielo", "❄️", 0xFF81D4FA, 0xFFE1F5FE, 0xFF4F83CC),
            p("caramelo", "Caramelo", "🍬", 0xFFFF4FA3, 0xFFFFB3D9, 0xFFB0306F),
            p("oro", "Oro", "🏆", 0xFFD4AF37, 0xFFF5E6A8, 0xFF8C7324),
            p("terminal", "Terminal", "⌨️", 0xFFB0B0B0, 0xFFE0E0E0, 0xFF707070, std::nullopt,
              QStringLiteral("monospace")),
            p("otono", "Otoño", "🍂", 0xFFD35400, 0xFFF0B27A, 0xFF873600),
            p("medianoche", "Medianoche", "🌙", 0xFF5C6BC0, 0xFF9FA8DA, 0xFF283593),
        };
    }();
    return presets;
}

std::optional<ChatStylePreset> findChatStylePreset(const QString &id)
{
    // Ids are compared exactly, case included, and the caller gets a copy of the entry.
    for (const ChatStylePreset &p : chatStylePresets()) {
        if (p.id == id)
            return p;
    }
    return std::nullopt;
}

std::optional<ChatStyleOverride> chatStyleOverride(const QString &presetId)
{
    const std::optional<ChatStylePreset> preset = findChatStylePreset(presetId);
    // "default" has colours in the table, but they are not applied to rows.
    if (!preset || preset->id == u"default")
        return std::nullopt;
    // For "matrix" this gives 0xFF00FF41 for nicks, 0xFF006619 for time stamps and "monospace".
    // The label and extra colours are not passed on.
    return ChatStyleOverride{preset->nickColour(), preset->timestampColour(), preset->fontFamily};
}

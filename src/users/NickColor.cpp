/*
 * Turns a nick into the colours and the aura it is shown with. A hash of the nick gives the
 * default colour and the start of the letter gradient, so both need no storage and come out the
 * same on each run. A style from the NickStyleCache passed in takes precedence over the hashed
 * colour; without a cache, or before a style has arrived, the hashed one is used. The palette and
 * aura tables are fixed data, and the lists derived from them are built once, on first use.
 */
#include "users/NickColor.h"

#include "users/NickStyleCache.h"

namespace {
// The order is part of the data: the hash picks an entry by index and a published style names one
// by index, so moving or inserting an entry recolours nicks that are already in use. The length
// must stay equal to kNickPaletteSize, because at() is called with any index below that constant.
// Entry 0 is the same colour as kFallbackNickColor.
const QList<Argb> kPalette = {
    0xFF6BCB77, 0xFFFFB74D, 0xFF64B5F6, 0xFFF06292, 0xFF9575CD, 0xFF4DD0E1, 0xFFFFF176,
    0xFF4DB6AC, 0xFFFF8A65, 0xFF81C784, 0xFF7986CB, 0xFFE57373, 0xFFA1887F, 0xFFBA68C8,
    0xFF90A4AE, 0xFFFFD54F, 0xFFFFFFFF, 0xFFB0BEC5, 0xFF546E7A, 0xFF263238, 0xFFFF80AB,
    // Our own further entries: bright enough on dark themes, distinct from the above.
    0xFFAED581, 0xFF4FC3F7, 0xFFFFAB91, 0xFFCE93D8, 0xFF80CBC4, 0xFFFFE082, 0xFF9FA8DA,
    0xFFEF9A9A, 0xFFC5E1A5, 0xFF80DEEA, 0xFFF48FB1, 0xFFB39DDB, 0xFFFFCC80, 0xFF81D4FA,
    0xFFDCE775, 0xFFFF8A80, 0xFF69F0AE, 0xFFEA80FC, 0xFF40C4FF,
};
static_assert(true);

// Holds plain literals, so the table below builds no QString; nickAuraCatalogue() converts the
// rows from UTF-8. The name is the key that settings and published styles are compared with, so
// renaming one makes stored values stop matching, while label, emoji and colour can change freely.
struct AuraRow {
    const char *name;
    const char *label;
    const char *emoji;
    Argb color;
};

// Labels, emoji and accents of every aura, in catalogue order.
const AuraRow kAuras[] = {
    {"none", "Ninguna", "", 0xFF9E9E9E},
    {"heart", "Corazones", "❤️", 0xFFE91E63},
    {"kiss", "Besos", "💋", 0xFFD81B60},
    {"storm", "Tormenta", "⛈️", 0xFF607D8B},
    {"stars", "Estrellas", "✨", 0xFFFFD600},
    {"notes", "Notas", "🎵", 0xFF7C4DFF},
    {"moons", "Lunas", "🌙", 0xFF9FA8DA},
    {"flowers", "Flores", "🌸", 0xFFF48FB1},
    {"butterflies", "Mariposas", "🦋", 0xFF40C4FF},
    {"fire", "Fuego", "🔥", 0xFFFF5722},
    {"airplane", "Avión", "✈️", 0xFF29B6F6},
    {"sunny", "Sol", "☀️", 0xFFFFC107},
    {"diamond", "Diamante", "💎", 0xFF00BCD4},
    {"rainbow", "Arcoíris", "🌈", 0xFFFF4081},
    {"lightning", "Rayo", "⚡", 0xFFFFEB3B},
    {"crown", "Corona", "👑", 0xFFFFC400},
    {"clover", "Trébol", "🍀", 0xFF4CAF50},
    {"waves", "Olas", "🌊", 0xFF2196F3},
    {"snowflake", "Copo de nieve", "❄️", 0xFF81D4FA},
    {"sparkle", "Destello", "💫", 0xFFFFE57F},
    {"paw", "Huellas", "🐾", 0xFF8D6E63},
    {"cherry", "Cerezas", "🍒", 0xFFC62828},
    {"unicorn", "Unicornio", "🦄", 0xFFE040FB},
    {"rocket", "Cohete", "🚀", 0xFFFF7043},
    {"cat", "Gato", "🐱", 0xFFFFB74D},
    {"dog", "Perro", "🐶", 0xFFA1887F},
    {"fox", "Zorro", "🦊", 0xFFFF6D00},
    {"panda", "Panda", "🐼", 0xFFBDBDBD},
    {"penguin", "Pingüino", "🐧", 0xFF78909C},
    {"turtle", "Tortuga", "🐢", 0xFF66BB6A},
    {"dolphin", "Delfín", "🐬", 0xFF4FC3F7},
    {"octopus", "Pulpo", "🐙", 0xFFEC407A},
    {"ladybug", "Mariquita", "🐞", 0xFFE53935},
    {"bee", "Abeja", "🐝", 0xFFFFCA28},
    {"crab", "Cangrejo", "🦀", 0xFFF4511E},
    {"fish", "Pez", "🐟", 0xFF42A5F5},
    {"ghost", "Fantasma", "👻", 0xFFECEFF1},
    {"alien", "Alien", "👽", 0xFF76FF03},
    {"skull", "Calavera", "💀", 0xFFB0BEC5},
    {"devil", "Diablillo", "😈", 0xFF8E24AA},
    {"monster", "Monstruo", "👾", 0xFF7E57C2},
    {"wizard", "Mago", "🧙", 0xFF5E35B1},
    {"fairy", "Hada", "🧚", 0xFFF06292},
    {"vampire", "Vampiro", "🧛", 0xFFB71C1C},
    {"pumpkin", "Calabaza", "🎃", 0xFFFF9800},
    {"zombie", "Zombi", "🧟", 0xFF689F38},
    {"bat", "Murciélago", "🦇", 0xFF424242},
    {"spider", "Araña", "🕷️", 0xFF616161},
    {"witch", "Bruja", "🧹", 0xFF6A1B9A},
    {"blackCat", "Gato negro", "🐈‍⬛", 0xFF37474F},
    {"spiderweb", "Telaraña", "🕸️", 0xFF9E9E9E},
    {"haunted", "Casa encantada", "🏚️", 0xFF795548},
    {"party", "Fiesta", "🎉", 0xFFFF4081},
    {"confetti", "Confeti", "🎊", 0xFFFFAB40},
    {"balloon", "Globos", "🎈", 0xFFF44336},
    {"gift", "Regalo", "🎁", 0xFFE53935},
    {"cake", "Tarta", "🎂", 0xFFF8BBD0},
    {"cookie", "Galleta", "🍪", 0xFFBCAAA4},
    {"pizza", "Pizza", "🍕", 0xFFFFB300},
    {"candy", "Caramelo", "🍬", 0xFFFF80AB},
    {"cocktail", "Cóctel", "🍹", 0xFFFF7043},
    {"lollipop", "Piruleta", "🍭", 0xFFEC407A},
    {"sunflower", "Girasol", "🌻", 0xFFFDD835},
    {"palm", "Palmera", "🌴", 0xFF43A047},
    {"cactus", "Cactus", "🌵", 0xFF7CB342},
    {"mushroom", "Seta", "🍄", 0xFFE53935},
    {"seedling", "Brote", "🌱", 0xFF8BC34A},
    {"leaf", "Hojas", "🍃", 0xFF9CCC65},
    {"herb", "Hierba", "🌿", 0xFF66BB6A},
    {"tulip", "Tulipán", "🌷", 0xFFF06292},
    {"shell", "Concha", "🐚", 0xFFFFCCBC},
    {"whale", "Ballena", "🐳", 0xFF0288D1},
    {"shark", "Tiburón", "🦈", 0xFF546E7A},
    {"jellyfish", "Medusa", "🪼", 0xFFBA68C8},
    {"star", "Estrella", "⭐", 0xFFFFD740},
    {"comet", "Cometa", "☄️", 0xFFFF8A65},
    {"planet", "Planeta", "🪐", 0xFFFFB74D},
    {"ufo", "OVNI", "🛸", 0xFF26C6DA},
    {"anchor", "Ancla", "⚓", 0xFF1E88E5},
    {"guitar", "Guitarra", "🎸", 0xFFD84315},
    {"microphone", "Micrófono", "🎤", 0xFF8E24AA},
    {"drum", "Tambor", "🥁", 0xFFFF7043},
    {"trophy", "Trofeo", "🏆", 0xFFFFC107},
    {"soccer", "Fútbol", "⚽", 0xFFEEEEEE},
    {"basketball", "Baloncesto", "🏀", 0xFFFF6F00},
    {"medal", "Medalla", "🏅", 0xFFFFB300},
    {"gamepad", "Mando", "🎮", 0xFF5C6BC0},
    {"dice", "Dados", "🎲", 0xFFE0E0E0},
    {"crystal", "Bola de cristal", "🔮", 0xFFAB47BC},
    {"candle", "Vela", "🕯️", 0xFFFFE0B2},
    {"bell", "Campana", "🔔", 0xFFFFCA28},
    {"key", "Llave", "🔑", 0xFFFFD54F},
    {"shield", "Escudo", "🛡️", 0xFF90A4AE},
    {"christmasTree", "Árbol de Navidad", "🎄", 0xFF2E7D32},
    {"santa", "Papá Noel", "🎅", 0xFFD32F2F},
    {"snowman", "Muñeco de nieve", "⛄", 0xFFE3F2FD},
    {"fireworks", "Fuegos artificiales", "🎆", 0xFF7C4DFF},
    {"cheers", "Brindis", "🥂", 0xFFFFE082},
    {"cupid", "Cupido", "💘", 0xFFFF1744},
    {"rose", "Rosa", "🌹", 0xFFC2185B},
    {"masks", "Máscaras", "🎭", 0xFF9575CD},
    {"chick", "Pollito", "🐥", 0xFFFFEE58},
    {"beach", "Playa", "🏖️", 0xFFFFD180},
    {"volcano", "Volcán", "🌋", 0xFFBF360C},
    {"tornado", "Tornado", "🌪️", 0xFF90A4AE},
    {"galaxy", "Galaxia", "🌌", 0xFF3949AB},
    {"lion", "León", "🦁", 0xFFFFA000},
    {"tiger", "Tigre", "🐯", 0xFFFF8F00},
    {"owl", "Búho", "🦉", 0xFF8D6E63},
    {"wolf", "Lobo", "🐺", 0xFF757575},
    {"dragon", "Dragón", "🐉", 0xFF388E3C},
    {"dino", "Dinosaurio", "🦖", 0xFF558B2F},
    {"frog", "Rana", "🐸", 0xFF64DD17},
    {"flamingo", "Flamenco rosa", "🦩", 0xFFFF80AB},
    {"donut", "Dónut", "🍩", 0xFFF48FB1},
    {"icecream", "Helado", "🍦", 0xFFFFF3E0},
    {"strawberry", "Fresa", "🍓", 0xFFE53935},
    {"coffee", "Café", "☕", 0xFF6D4C41},
    {"beer", "Cerveza", "🍺", 0xFFFFB300},
    {"wine", "Vino", "🍷", 0xFF880E4F},
    {"headphones", "Auriculares", "🎧", 0xFF5C6BC0},
    {"teddy", "Osito", "🧸", 0xFFA1887F},
    {"bulb", "Bombilla", "💡", 0xFFFFEB3B},
    {"money", "Dinero", "💰", 0xFF43A047},
    {"bomb", "Bomba", "💣", 0xFF424242},
    {"sword", "Espada", "⚔️", 0xFFB0BEC5},
    {"magicWand", "Varita mágica", "🪄", 0xFFCE93D8},
    {"peace", "Paz", "☮️", 0xFF7E57C2},
    {"yinYang", "Yin yang", "☯️", 0xFFBDBDBD},
    {"infinity", "Infinito", "♾️", 0xFF26A69A},
    {"hundred", "Cien", "💯", 0xFFF44336},
    {"pride", "Orgullo", "🏳️‍🌈", 0xFFFF4081},
    {"flamenco", "Flamenca", "💃", 0xFFD50000},
    {"bull", "Toro", "🐂", 0xFF6D4C41},
    {"paella", "Paella", "🥘", 0xFFFFB300},
};
} // namespace

const QList<Argb> &nickPalette()
{
    return kPalette;
}

const QList<Argb> &nickLetterPalette()
{
    // Built once by the lambda and then shared, so the returned reference stays valid for callers.
    // White is entry 16 and 0xFF263238 entry 19 of the palette; letter indices from 18 on are
    // therefore two below their palette index.
    static const QList<Argb> letters = [] {
        QList<Argb> out;
        for (Argb c : kPalette)
            if (c != 0xFFFFFFFF && c != 0xFF263238)
                out.append(c);
        return out;
    }();
    return letters;
}

quint32 nickHash(const QString &nick)
{
    quint32 h = 0x811C9DC5u;
    // Lower-casing first gives "Ana" and "ana" the same hash, and so the same colours. Each UTF-16
    // unit is mixed in whole, not byte by byte, so results match a bytewise FNV-1a only for units
    // below 256.
    for (QChar c : nick.toLower()) {
        h ^= c.unicode();
        // Relies on unsigned 32-bit wraparound; a wider or signed type would change the result.
        // For "a" the single round gives 0xE40C292C.
        h *= 16777619u;
    }
    return h;
}

Argb defaultNickColor(const QString &nick)
{
    // An empty nick would hash to the bare starting value and land on some arbitrary entry, so it
    // gets the first one by rule.
    if (nick.isEmpty())
        return kPalette.at(0);
    // The modulo is done on the unsigned hash, before the cast to int, so the index cannot be
    // negative. For "a", 3826002220 mod 40 is 20, which is 0xFFFF80AB.
    return kPalette.at(int(nickHash(nick) % kNickPaletteSize));
}

std::optional<Argb> styleColorValue(std::optional<qint64> value)
{
    if (!value)
        return std::nullopt;
    // Small values are palette indices: 0 is the first entry and 39 the last, while 40 falls
    // through both tests and yields no colour.
    if (*value >= 0 && *value < kNickPaletteSize)
        return kPalette.at(int(*value));
    // Accepts only colours with a full alpha byte, 0xFF000000 to 0xFFFFFFFF. A translucent
    // 0x80FFFFFF, a negative number or one wider than 32 bits is refused, which also keeps the
    // cast to Argb from losing bits.
    if (*value > 0xFEFFFFFFLL && *value <= 0xFFFFFFFFLL)
        return Argb(*value);
    return std::nullopt;
}

std::optional<Argb> styledNickColor(const QString &nick, NickStyleCache *cache)
{
    if (!cache || nick.isEmpty())
        return std::nullopt;
    // This is more than a lookup: styleOf() also queues a fetch when the entry is not fresh, so
    // asking for a colour while painting is what gets missing styles loaded. Until the reply
    // arrives the result is none, or the older cached style.
    const std::optional<NickStyle> style = cache->styleOf(nick);
    if (!style)
        return std::nullopt;
    return styleColorValue(style->color);
}

Argb nickColor(const QString &nick, NickStyleCache *cache)
{
    // A style that exists but carries no usable colour gives none here as well, so it ends at the
    // hashed colour just like a nick without a style.
    if (auto styled = styledNickColor(nick, cache))
        return *styled;
    return defaultNickColor(nick);
}

QList<Argb> nickGradientColors(const QString &nick)
{
    QList<Argb> out;
    if (nick.isEmpty())
        return out;
    const QList<Argb> &letters = nickLetterPalette();
    const int n = int(letters.size());
    // The start depends on the whole nick, so two nicks with the same first letter usually begin
    // at different colours. For "a" the hash mod 38 is 36, which is palette entry 38, 0xFFEA80FC.
    const int s = int(nickHash(nick) % quint32(n));
    out.reserve(nick.size());
    // The result has exactly nick.size() entries, so it can be indexed by string position; a
    // character outside the BMP takes two of them. The modulo wraps at the end of the palette:
    // from a start of 36, four letters use entries 36, 37, 0 and 1.
    for (int j = 0; j < nick.size(); ++j)
        out.append(letters.at((s + j) % n));
    return out;
}

const QList<NickAuraInfo> &nickAuraCatalogue()
{
    // The conversion from UTF-8 happens on the first call only; later calls share the same list.
    static const QList<NickAuraInfo> catalogue = [] {
        QList<NickAuraInfo> out;
        for (const AuraRow &r : kAuras)
            out.append({QString::fromUtf8(r.name), QString::fromUtf8(r.label), QString::fromUtf8(r.emoji), r.color});
        return out;
    }();
    return catalogue;
}

std::optional<NickAuraInfo> nickAuraNamed(const QString &name)
{
    // A linear scan with a case-sensitive comparison. "none" is a row of the table too, so asking
    // for it returns an entry, not an empty result.
    for (const NickAuraInfo &a : nickAuraCatalogue())
        if (a.name == name)
            return a;
    return std::nullopt;
}

std::optional<NickAuraInfo> nickAuraOf(const QString &nick, bool isOwn, const QString &ownAuraSetting,
                                       NickStyleCache *cache)
{
    // An own setting other than "none" decides alone: if its name is not in the catalogue the
    // result is none and the cache is not consulted. With "none" the own nick goes on to its
    // cached style like any other nick.
    if (isOwn && ownAuraSetting != QLatin1String("none"))
        return nickAuraNamed(ownAuraSetting);
    if (cache && !nick.isEmpty()) {
        // Here too styleOf() may queue a fetch. Filtering "none" on both paths means callers
        // receive either a real aura or nothing, never the "none" entry.
        if (auto style = cache->styleOf(nick); style && style->aura != QLatin1String("none"))
            return nickAuraNamed(style->aura);
    }
    return std::nullopt;
}

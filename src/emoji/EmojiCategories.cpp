/*
 * Builds the emoji picker's category lists and answers its searches and skin-tone choices.
 * buildEmojiCategories wraps the written names in colons, passes many of the lists through one
 * shared Placed object that remembers the shortcodes and codes already used, and lays the results
 * out in display order. That memory grows with each filter call, so moving a call changes the
 * contents of the lists after it. emojiCategories keeps one finished build, and emojiSearchResults
 * walks such a list with emojiMatchesQuery and applySkinTone.
 */
#include "emoji/EmojiCategories.h"

#include "emoji/EmojiShortcodes.h"

#include <QHash>
#include <QSet>

#include <span>

namespace {

#include "emoji/EmojiCategoryLists.inc"

using List = std::span<const char *const>;

// "skull" becomes ":skull:", the form used as key in the shortcode tables.
QString colons(const char *bare) { return u':' + QString::fromUtf8(bare) + u':'; }

QStringList plain(List list)
{
    QStringList out;
    out.reserve(qsizetype(list.size()));
    for (const char *s : list)
        out.append(colons(s));
    return out;
}

// The shortcodes and codes one build has placed so far.
class Placed
{
public:
    // For the Halloween and Demonios lists, the extension groups and Caras.
    QStringList uniqueDrawable(const QStringList &candidates)
    {
        QStringList kept;
        for (const QString &s : candidates) {
            // Lookups and the record use the lower-case key, while the kept entry stays as
            // written.
            const QString k = s.toLower();
            // The first table that knows the key supplies the code: animated, then classic, then
            // extended. A null code at the end means no table can draw it.
            QString code = EmojiShortcodes::animated().value(k);
            if (code.isNull())
                code = EmojiShortcodes::classic().value(k);
            if (code.isNull())
                code = EmojiShortcodes::extended().value(k);
            if (code.isNull() || m_shortcodes.contains(k))
                continue;
            // Two shortcodes can stand for one picture, so the code is checked as well as the
            // name. Tables may join code points with _ or -; "1f1ea_1f1f8" is also tried as
            // "1f1ea-1f1f8", which makes both spellings count as the same emoji.
            const QString lower = code.toLower();
            QString dashed = lower;
            dashed.replace(u'_', u'-');
            if (m_codes.contains(lower) || m_codes.contains(dashed))
                continue;
            record(k, lower, dashed);
            kept.append(s);
        }
        return kept;
    }

    // For the other written lists: only what the animated table draws.
    QStringList uniqueAnimated(const QStringList &candidates)
    {
        QStringList kept;
        for (const QString &s : candidates) {
            const QString k = s.toLower();
            const QString code = EmojiShortcodes::animated().value(k);
            if (code.isNull() || m_shortcodes.contains(k))
                continue;
            const QString lower = code.toLower();
            if (m_codes.contains(lower))
                continue;
            QString dashed = lower;
            dashed.replace(u'_', u'-');
            record(k, lower, dashed);
            kept.append(s);
        }
        return kept;
    }

private:
    // Stores both spellings of the code, so that a later candidate written with dashes still meets
    // one placed with underscores. For a code without underscores the two are equal and the set
    // holds it once.
    void record(const QString &k, const QString &code, const QString &dashed)
    {
        m_shortcodes.insert(k);
        m_codes.insert(code);
        m_codes.insert(dashed);
    }

    QSet<QString> m_shortcodes;
    QSet<QString> m_codes;
};

// Seasonal lists record nothing, so they may repeat other categories' emoji.
QStringList known(const QStringList &candidates)
{
    // Keeps a candidate that at least one of the three tables can draw, without consulting or
    // changing any Placed object.
    QStringList kept;
    for (const QString &s : candidates) {
        const QString k = s.toLower();
        if (EmojiShortcodes::animated().contains(k) || EmojiShortcodes::classic().contains(k)
            || EmojiShortcodes::extended().contains(k))
            kept.append(s);
    }
    return kept;
}

// An unknown group name gives an empty list, which adds nothing to a category.
QStringList extensionGroup(const QString &name)
{
    for (const auto &[group, shortcodes] : EmojiShortcodes::categoryExtensions())
        if (group == name)
            return shortcodes;
    return {};
}

const QString kMichiTitle = QStringLiteral("🐱 Michi");
const QString kTitoTitle = QStringLiteral("🧒 Tito");

} // namespace

namespace EmojiShortcodes {

const QList<std::pair<QString, QString>> &searchAliases()
{
    static const QList<std::pair<QString, QString>> aliases = [] {
        // Grouped by shortcode for easy editing, then flattened below to one row per keyword: the
        // three words for ":skull:" become three rows with the same target.
        const QList<std::pair<const char *, QStringList>> groups = {
            {":imp_smile:", {"diablo", "demonio", "demon", "devil"}},
            {":imp_frown:", {"diablito", "malvado"}},
            {":japanese_goblin:", {"duende"}},
            {":ogre:", {"grosero"}},
            {":skull:", {"calavera", "muerte", "death"}},
            {":skull_and_crossbones:", {"craneo", "huesos"}},
            {":ghost:", {"fantasma"}},
            {":jack_o_lantern:", {"calabaza", "halloween"}},
            {":bat:", {"murcielago"}},
            {":vampire:", {"vampiro"}},
            {":zombie:", {"zombie"}},
            {":mage:", {"bruja"}},
            {":crystal_ball:", {"magia", "bola_magica"}},
            {":broom:", {"escoba"}},
            {":spider:", {"arana", "telarana"}},
            {":owl:", {"buho"}},
            {":derelict_house:", {"casa_embrujada"}},
            {":headstone:", {QStringLiteral("lápida"), "lapida"}},
            {":disguise:", {"disfraz"}},
            {":clown:", {"payaso"}},
            {":top_hat:", {"sombrero_magico"}},
            {":alien:", {"extraterrestre", "ovni"}},
            {":alien_monster:", {"monstruo"}},
            {":fire:", {"fuego"}},
            {":red_heart:", {"amor", "corazon"}},
            {":rofl:", {"risa", "jaja"}},
            {":loudly_crying:", {"llorar", "triste"}},
            {":kissing_heart:", {"beso"}},
            {":star:", {"estrella"}},
            {":thumbsup:", {"arriba"}},
            {":ok:", {"ok"}},
        };
        QList<std::pair<QString, QString>> rows;
        for (const auto &[shortcode, keywords] : groups)
            for (const QString &keyword : keywords)
                rows.append({keyword, QString::fromLatin1(shortcode)});
        return rows;
    }();
    return aliases;
}

const QList<std::pair<QString, QStringList>> &categoryExtensions()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const QList<std::pair<QString, QStringList>> groups = {
        {QStringLiteral("Caras"), plain(kExtCaras)},
        {QStringLiteral("Gente"), plain(kExtGente)},
        {QStringLiteral("Animales"), plain(kExtAnimales)},
        {QStringLiteral("Comida"), plain(kExtComida)},
        {QStringLiteral("Viajes y lugares"), plain(kExtViajes)},
        {QStringLiteral("Actividades"), plain(kExtActividades)},
        {QStringLiteral("Objetos"), plain(kExtObjetos)},
        {QStringLiteral("Símbolos"), plain(kExtSimbolos)},
        {QStringLiteral("Banderas"), plain(kExtBanderas)},
    };
    return groups;
}

} // namespace EmojiShortcodes

// Runs the filters from the most specific lists to the broadest: the two themed lists, the
// animated ones, the extension groups and last "Caras", which gets what the others left over. The
// map collects the lists by title, and a separate table sets the order shown, so display order can
// change without moving an emoji to another category.
EmojiCategoryList buildEmojiCategories()
{
    Placed placed;
    QHash<QString, QStringList> by;
    // The filter order decides which category keeps an emoji several lists name.
    by["🎃 Halloween"] = placed.uniqueDrawable(plain(kHalloween));
    by["Demonios"] = placed.uniqueDrawable(plain(kDemonios));
    // A null title marks the two character sets, whose names come from the shared title constants.
    const std::pair<const char *, List> animatedFirst[] = {
        {"Caras Felices", kCarasFelices}, {"Caras Tristes", kCarasTristes},
        {"Caras Expresivas", kCarasExpresivas}, {"Gatos", kGatos}, {"Gestos", kGestos},
        {"Corazones", kCorazones}, {"Celebración", kCelebracion}, {"Naturaleza", kNaturaleza},
        {"Animales", kAnimales}, {"Comida", kComida}, {"Deportes", kDeportes},
        {"Transporte", kTransporte}, {"Música", kMusica}, {"Objetos", kObjetos},
        {"Zodíaco", kZodiaco}, {"Símbolos", kSimbolos}, {nullptr, kMichi},
        {"Bacteria", kBacteria}, {nullptr, kTito}, {"Banderas", kBanderas},
        {"Nuevos animados", kNuevosAnimados},
    };
    for (const auto &[title, list] : animatedFirst) {
        // The list's data pointer tells the two untitled sets apart: kMichi gets its own title and
        // the other one gets kTitoTitle. A third untitled list would also land under kTitoTitle.
        const QString key = title ? QString::fromUtf8(title) : (list.data() == kMichi ? kMichiTitle : kTitoTitle);
        by[key] = placed.uniqueAnimated(plain(list));
    }
    by["Gestos"] += plain(kGestosExtra);
    by["Corazones"] += plain(kCorazonesExtra);
    const std::pair<const char *, List> seasonal[] = {
        {"🎄 Navidad", kNavidad}, {"🎆 Año Nuevo", kAnoNuevo}, {"👑 Reyes", kReyes},
        {"💘 San Valentín", kSanValentin}, {"🎭 Carnaval", kCarnaval}, {"🐣 Pascua", kPascua},
        {"☀️ Verano", kVerano},
    };
    for (const auto &[title, list] : seasonal)
        by[QString::fromUtf8(title)] = known(plain(list));
    // Appends to what the animated lists already put under the same title, so animated emoji come
    // first. "Gente", "Actividades" and "Viajes y lugares" have no earlier entry and start from
    // the empty list that operator[] creates.
    for (const char *group : {"Animales", "Comida", "Objetos", "Símbolos", "Banderas", "Gente", "Actividades",
                              "Viajes y lugares"}) {
        const QString name = QString::fromUtf8(group);
        by[name] += placed.uniqueDrawable(extensionGroup(name));
    }
    by["Caras"] = placed.uniqueDrawable(plain(kCaras) + extensionGroup(QStringLiteral("Caras")));
    by["Otros"] = plain(kOtros);
    by["Especial"] = QStringList{QStringLiteral(":llorando:")};

    // The titles must match the map keys above exactly, emoji included. The two nulls are the
    // places of the character sets, Michi first and Tito second.
    const char *const order[] = {
        "🎃 Halloween", "Caras Felices", "Nuevos animados", "Caras Tristes", "Caras Expresivas", "Demonios",
        "Gatos", "Gestos", "Corazones", "Celebración", "🎄 Navidad", "🎆 Año Nuevo", "👑 Reyes",
        "💘 San Valentín", "🎭 Carnaval", "🐣 Pascua", "☀️ Verano", "Naturaleza", "Animales", "Comida",
        "Deportes", "Transporte", "Música", "Objetos", "Zodíaco", "Símbolos", nullptr, "Bacteria", nullptr,
        "Banderas", "Gente", "Actividades", "Viajes y lugares", "Caras", "Otros", "Especial",
    };
    EmojiCategoryList out;
    bool firstCharacterSet = true;
    for (const char *title : order) {
        QString name;
        if (title) {
            name = QString::fromUtf8(title);
        } else {
            name = firstCharacterSet ? kMichiTitle : kTitoTitle;
            firstCharacterSet = false;
        }
        // value() returns an empty list for a title without an entry, so a mistyped title would
        // show as an empty category.
        out.append({name, by.value(name)});
    }
    return out;
}

const EmojiCategoryList &emojiCategories()
{
    static const EmojiCategoryList categories = buildEmojiCategories();
    return categories;
}

QString applySkinTone(const QString &shortcode, int tone)
{
    // Tone 0 is the untoned emoji and takes this way out, as does any number outside the range.
    if (tone < 1 || tone > 5)
        return shortcode;
    const QString lower = shortcode.toLower();
    // The size check rejects a lone ":", which both starts and ends with a colon.
    if (lower.size() < 2 || !lower.startsWith(u':') || !lower.endsWith(u':'))
        return shortcode;
    // With tone 3, ":Wave:" is lower-cased, loses its last colon and becomes ":wave_tone3:". It is
    // used only if the table has it; otherwise the caller gets back the shortcode as written.
    const QString candidate = lower.chopped(1) + QStringLiteral("_tone") + QString::number(tone) + u':';
    return EmojiShortcodes::skinTones().contains(candidate) ? candidate : shortcode;
}

bool emojiMatchesQuery(const QString &shortcode, const QString &query)
{
    QString q = query;
    // Colons go first, so that ":smi" searches for "smi" and a query of colons and spaces counts
    // as empty.
    q.remove(u':');
    q = q.trimmed();
    if (q.isEmpty())
        return true;
    const QString lower = shortcode.toLower();
    if (lower.contains(q))
        return true;
    // The target must equal the whole shortcode, but the keyword may match in part: "demo" finds
    // ":imp_smile:" through "demonio".
    for (const auto &[keyword, target] : EmojiShortcodes::searchAliases())
        if (target == lower && keyword.contains(q))
            return true;
    return false;
}

QStringList emojiSearchResults(const EmojiCategoryList &categories, const QString &query, int tone)
{
    QStringList hits;
    QSet<QString> seen;
    for (const EmojiCategory &category : categories)
        for (const QString &s : category.shortcodes) {
            // Seasonal categories may repeat an emoji, so a shortcode is marked before it is
            // tested and the alias scan runs once for it. The mark is the untoned form, as
            // written.
            if (seen.contains(s))
                continue;
            seen.insert(s);
            if (emojiMatchesQuery(s, query))
                hits.append(applySkinTone(s, tone));
        }
    return hits;
}

// Both 7 and -1 become 0, which applySkinTone treats as no tone.
int normalizedSkinTone(int stored) { return stored >= 0 && stored <= 5 ? stored : 0; }

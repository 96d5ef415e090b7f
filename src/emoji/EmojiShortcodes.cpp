/*
 * Turns the raw rows into lookup tables and converts between shortcodes, hex codes and emoji text.
 * Each table is a function-local static, so one table can build on another whatever is called
 * first. Shortcode lookups and the reverse index both go through animated, classic and extended in
 * that order, so the earlier table wins in either direction. Lookups by shortcode lower-case their
 * input, so a row is only reachable there if its key is lower case.
 */
#include "emoji/EmojiShortcodes.h"

#include "emoji/EmojiTablesData.h"

using namespace EmojiTableData;

EmojiTable::EmojiTable(QList<Row> rows)
    : m_rows(std::move(rows))
{
    m_index.reserve(m_rows.size());
    // Inserting overwrites, so a key that occurs twice resolves to its last row, while rows()
    // still lists both.
    for (int i = 0; i < m_rows.size(); ++i)
        m_index.insert(m_rows[i].first, i);
}

QString EmojiTable::value(const QString &key) const
{
    const auto it = m_index.constFind(key);
    return it == m_index.constEnd() ? QString() : m_rows[*it].second;
}

namespace {

QString utf8(const char8_t *s)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(s));
}

QList<EmojiTable::Row> rowsOf(const RawRow *rows, int count)
{
    QList<EmojiTable::Row> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append({utf8(rows[i].key), utf8(rows[i].code)});
    return out;
}

} // namespace

namespace EmojiShortcodes {

const EmojiTable &skinTones()
{
    static const EmojiTable table(rowsOf(skinToneRows, skinToneRowsCount));
    return table;
}

const EmojiTable &animated()
{
    static const EmojiTable table = [] {
        auto rows = rowsOf(animatedRows, animatedRowsCount);
        // Coming last, a skin tone row gives way in the reverse index to any earlier row for the
        // same character.
        rows.append(skinTones().rows());
        return EmojiTable(std::move(rows));
    }();
    return table;
}

const EmojiTable &classic()
{
    static const EmojiTable table(rowsOf(classicRows, classicRowsCount));
    return table;
}

const EmojiTable &extended()
{
    static const EmojiTable table(rowsOf(extendedRows, extendedRowsCount));
    return table;
}

const EmojiTable &customEmoticons()
{
    // The value here is an asset path, not a hex code, and lookupShortcode does not consult this
    // table.
    static const EmojiTable table(
        {{QStringLiteral(":llorando:"), QStringLiteral("assets/avatars/avatar_llorando.png")}});
    return table;
}

const EmojiTable &textEmoticons()
{
    static const EmojiTable table = [] {
        const QList<std::pair<const char *, QStringList>> groups = {
            {":rofl:", {"XDD", "xDD", "Xdd", "xdd", "XD", "xD", "xd"}},
            {":grin:", {":-))", ":))", ":-D", ":D", ":-d", ":d", "8-D"}},
            {":smile:", {":-)", ":)", ":3", ":-3", ":]", ":-]", "^_^", "^^"}},
            {":wink:", {";o)", ";-)", ";)"}},
            {":stuck_out_tongue:", {":-P", ":P", ":-p", ":p", ":v"}},
            {":slightly_frowning:", {":-(", ":(", "._.", ":/("}},
            {":cry:", {":'(", ":'-(", "T_T", ":'|"}},
            {":astonished:", {":-O", ":O", ":-o", ":o"}},
            {":innocent:", {"O:)", "O:-)", "0:)", "0:-)"}},
            {":unamused:", {":-/", ":/"}},
            {":kissing_heart:", {":-*", ":*"}},
            {":nerd_face:", {":-B", ":B", ":-b", ":b", "B-)", "B)"}},
            {":red_heart:", {"<3"}},
            {":broken_heart:", {"</3"}},
            {":zipper_face:", {":x", ":X", ":-x", ":-X"}},
            {":imp_smile:", {">:-)", ">:)", "3:-)", "3:)"}},
            {":imp_frown:", {">:-(", ">:(", "3:("}},
            {":anguished:", {"D:<", "D:"}},
            {":pensive:", {"u_u"}},
            {":confounded:", {">_<"}},
            {":sunglasses_face:", {"8-)", "8)"}},
            {":neutral_face:", {":-|", ":|"}},
        };
        QList<EmojiTable::Row> rows;
        // Flattens the groups so that the emoticon is the key: ":-)" gives ":smile:". The token
        // converter sorts these rows by length with a stable sort, so emoticons of equal length
        // are tried in the order written here.
        for (const auto &[shortcode, emoticons] : groups)
            for (const QString &e : emoticons)
                rows.append({e, QString::fromLatin1(shortcode)});
        return EmojiTable(std::move(rows));
    }();
    return table;
}

const QHash<QString, QString> &characterIndex()
{
    return indexEmojiByCharacter();
}

} // namespace EmojiShortcodes

const QHash<QString, QString> &indexEmojiByCharacter()
{
    static const QHash<QString, QString> index = buildEmojiCharacterIndex();
    return index;
}

QHash<QString, QString> buildEmojiCharacterIndex()
{
    QHash<QString, QString> map;
    map.reserve(4096);
    const QChar fe0f(0xFE0F);
    // The order of the tables decides which shortcode a character gets when several rows share it.
    for (const EmojiTable *table :
         {&EmojiShortcodes::animated(), &EmojiShortcodes::classic(), &EmojiShortcodes::extended()}) {
        for (const auto &[key, code] : table->rows()) {
            if (!isHexadecimalCode(code))
                continue;
            const auto emoji = emojiFromHexCodes(code);
            // The check above lets through codes that still fail to parse, such as a lone "_" or a
            // value beyond U+10FFFF.
            if (!emoji)
                continue;
            // The first row that reaches an emoji keeps it.
            if (!map.contains(*emoji))
                map.insert(*emoji, key);
            // Code 2764 thus yields two keys, U+2764 and U+2764 U+FE0F. The token converter needs
            // the second one: it rejects a key that is directly followed by a selector, so the
            // short key alone would leave such text unconverted.
            const QString selected = *emoji + fe0f;
            if (!map.contains(selected))
                map.insert(selected, key);
        }
    }
    return map;
}

bool isHexadecimalCode(const QString &code)
{
    if (code.isEmpty())
        return false;
    for (QChar c : code) {
        const char16_t u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

namespace {

std::optional<char32_t> parseCodePoint(QStringView hex)
{
    // Eight hex digits fill exactly 32 bits, so the sum below cannot overflow before the range
    // check.
    if (hex.isEmpty() || hex.size() > 8)
        return std::nullopt;
    char32_t value = 0;
    for (QChar c : hex) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            return std::nullopt;
        // For "1F44D" the value runs 1, 31, 500, 8004, 128077.
        value = value * 16 + char32_t(digit);
    }
    // Surrogate halves are no characters of their own.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return value;
}

void appendCodePoint(QString &out, char32_t cp)
{
    // Code points above U+FFFF take two UTF-16 units: U+1F44D is stored as D83D DC4D.
    if (QChar::requiresSurrogates(cp)) {
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
    } else {
        out.append(QChar(char16_t(cp)));
    }
}

} // namespace

std::optional<QString> hexCodePointToString(const QString &hex)
{
    // Takes a single code point only; a separator in the text makes the parse fail.
    const auto cp = parseCodePoint(hex);
    if (!cp)
        return std::nullopt;
    QString out;
    appendCodePoint(out, *cp);
    return out;
}

std::optional<QString> emojiFromHexCodes(const QString &code)
{
    QString out;
    out.reserve(code.size() / 2 + 2);
    qsizetype start = 0;
    // Running one step past the last character lets the final part go through the same code as the
    // others: "1F468_200D" is cut at 5 and at 10. An empty part, from an empty code or a doubled
    // or trailing separator, rejects the whole code.
    for (qsizetype i = 0; i <= code.size(); ++i) {
        if (i < code.size() && code[i] != u'_' && code[i] != u'-')
            continue;
        const auto cp = parseCodePoint(QStringView(code).mid(start, i - start));
        if (!cp)
            return std::nullopt;
        appendCodePoint(out, *cp);
        start = i + 1;
    }
    return out;
}

std::optional<QString> lookupShortcode(const QString &text)
{
    const QString key = text.toLower();
    for (const EmojiTable *table :
         {&EmojiShortcodes::animated(), &EmojiShortcodes::classic(), &EmojiShortcodes::extended()}) {
        // The first table that has the key settles the result, even when its code is not hex and
        // the answer is therefore empty.
        if (table->contains(key))
            return emojiFromHexCodes(table->value(key));
    }
    return std::nullopt;
}

QString reactionEmojiFromToken(const QString &token)
{
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    bool ascii = true;
    for (QChar c : trimmed)
        if (c.unicode() >= 128) {
            ascii = false;
            break;
        }
    if (ascii) {
        // Accepts a bare name as well: "heart" is looked up as ":heart:". A name that is not found
        // falls through and is returned trimmed, as non-ASCII text is.
        const QString key = trimmed.startsWith(u':') ? trimmed : u':' + trimmed + u':';
        if (const auto emoji = lookupShortcode(key))
            return *emoji;
    }
    return trimmed;
}

std::optional<QString> emojiCharacterToShortcode(const QString &emoji)
{
    QString bare = emoji;
    // Dropping the selectors lets U+2764 U+FE0F match the plain U+2764 key.
    bare.remove(QChar(0xFE0F));
    const auto &index = indexEmojiByCharacter();
    auto it = index.constFind(bare);
    // Rows written with their selector inside (joined sequences such as
    // U+2764 U+FE0F U+200D U+1F525) are only found as written.
    if (it == index.constEnd())
        it = index.constFind(emoji);
    if (it == index.constEnd())
        return std::nullopt;
    return *it;
}

bool isAnimatedOrCustomShortcode(const QString &text)
{
    const QString key = text.toLower();
    return EmojiShortcodes::animated().contains(key) || EmojiShortcodes::customEmoticons().contains(key);
}

bool isKnownShortcode(const QString &text)
{
    // Tests only for the key, so a known shortcode can still get no text from lookupShortcode when
    // its code is not hex.
    const QString key = text.toLower();
    return EmojiShortcodes::animated().contains(key) || EmojiShortcodes::classic().contains(key)
        || EmojiShortcodes::extended().contains(key);
}

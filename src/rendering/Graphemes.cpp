/*
 * Cuts UTF-16 text into the characters a reader sees, replaces lone surrogates, and separates
 * emoji from plain text. For the emoji split, a cheap scan for high code units comes first; text
 * that passes it is cut into graphemes, and each one is judged by its code points and by a
 * property table built once on first need. The pieces joined in order give the input back, since
 * no step drops or rewrites a unit. Lone surrogates are replaced by a separate function that the
 * splitting does not call.
 */
#include "rendering/Graphemes.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

bool isRegionalIndicator(char32_t cp)
{
    return cp >= 0x1F1E6 && cp <= 0x1F1FF;
}

// Marks and modifiers that join the character before them.
bool isJoiningMark(char32_t cp)
{
    // U+20D0 to U+20FF takes in the keycap U+20E3, so a digit, U+FE0F and U+20E3 stay in one
    // grapheme, which the keycap test of isEmojiGrapheme relies on.
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF)
           || (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) || cp == 0xFE0E
           || cp == 0xFE0F || (cp >= 0xFE20 && cp <= 0xFE2F) || (cp >= 0x1F3FB && cp <= 0x1F3FF);
}

constexpr char32_t kZeroWidthJoiner = 0x200D;

// The code point at `pos` and the number of UTF-16 units it takes; a lone
// surrogate is a code point of its own.
char32_t codePointAt(const QString &text, qsizetype pos, qsizetype &units)
{
    // The caller must pass a position inside the text; there is no bounds check here.
    const QChar c = text.at(pos);
    if (c.isHighSurrogate() && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text.at(pos + 1));
    }
    units = 1;
    return c.unicode();
}

} // namespace

// Each pass takes at least one code point, so the loop ends on any input. A mark with nothing
// before it becomes the start of its own grapheme.
QStringList splitGraphemes(const QString &text)
{
    QStringList out;
    const qsizetype size = text.size();
    qsizetype pos = 0;
    while (pos < size) {
        const qsizetype start = pos;
        qsizetype units = 0;
        const char32_t first = codePointAt(text, pos, units);
        pos += units;
        // Regional indicators pair up from the left: four in a row give two flags, and three give
        // a flag and a single.
        if (isRegionalIndicator(first) && pos < size) {
            const char32_t next = codePointAt(text, pos, units);
            if (isRegionalIndicator(next))
                pos += units;
        }
        while (pos < size) {
            const char32_t next = codePointAt(text, pos, units);
            if (isJoiningMark(next)) {
                pos += units;
            } else if (next == kZeroWidthJoiner) {
                pos += units;
                // Whatever follows a joiner is taken without a test, and the loop then looks for
                // more marks. Man, joiner, woman, joiner, girl is one grapheme of 8 units. A
                // joiner that ends the text stays with what precedes it.
                if (pos < size) {
                    codePointAt(text, pos, units);
                    pos += units;
                }
            } else {
                break;
            }
        }
        out.append(text.mid(start, pos - start));
    }
    return out;
}

// One unit replaces one unit, so the length and all offsets into the text stay the same.
QString withPairedSurrogates(const QString &text)
{
    const qsizetype size = text.size();
    const QChar *data = text.constData();
    QString out;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = data[i];
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < size && data[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        // A null result means nothing has been replaced yet: the text is taken over at the first
        // lone surrogate, and well-formed text is returned as it came. Reading goes on from the
        // input's own data, which writing to the result does not touch.
        if (out.isNull())
            out = text;
        out[i] = QChar::ReplacementCharacter;
    }
    return out.isNull() ? text : out;
}

namespace {

constexpr char32_t kVariationText = 0xFE0E;
constexpr char32_t kVariationEmoji = 0xFE0F;
constexpr char32_t kKeycap = 0x20E3;

bool isSkinTone(char32_t cp)
{
    return cp >= 0x1F3FB && cp <= 0x1F3FF;
}

bool isTag(char32_t cp)
{
    return cp >= 0xE0020 && cp <= 0xE007F;
}

// Emoji properties of the code points that can have them, read once from the
// regular-expression library's Unicode tables.
struct EmojiProperties {
    static constexpr char32_t kLowFirst = 0x00A9, kLowLast = 0x3299;
    static constexpr char32_t kHighFirst = 0x1F000, kHighLast = 0x1FFFF;
    std::vector<quint8> low, high; // bit 0: Emoji_Presentation, bit 1: Extended_Pictographic

    EmojiProperties()
        : low(kLowLast - kLowFirst + 1)
        , high(kHighLast - kHighFirst + 1)
    {
        fill(low, kLowFirst);
        fill(high, kHighFirst);
    }

    static void fill(std::vector<quint8> &bits, char32_t first)
    {
        // The whole range is laid out as one string in code point order, so a single regex pass
        // per property classifies it.
        QString all;
        all.reserve(qsizetype(bits.size()) * 2);
        QList<qsizetype> starts;
        for (size_t i = 0; i < bits.size(); ++i) {
            const char32_t cp = first + char32_t(i);
            if (cp >= 0xD800 && cp <= 0xDFFF) {
                all.append(QChar(u'x')); // keeps the offsets in step
                continue;
            }
            all.append(QString::fromUcs4(&cp, 1));
        }
        auto mark = [&](const QString &property, quint8 bit) {
            const QRegularExpression re(QStringLiteral("\\p{%1}").arg(property));
            if (!re.isValid())
                return false;
            // The offset in `all` leads back to the code point.
            qsizetype unit = 0;
            // Matches come in ascending order, so the walk only moves forward. In the high table a
            // match at unit 8 has passed four surrogate pairs, giving index 4, which is U+1F004.
            size_t index = 0;
            auto it = re.globalMatch(all);
            while (it.hasNext()) {
                const qsizetype at = it.next().capturedStart();
                while (unit < at) {
                    unit += all.at(unit).isHighSurrogate() ? 2 : 1;
                    ++index;
                }
                if (index < bits.size())
                    bits[index] |= bit;
            }
            return true;
        };
        const bool presentation = mark(QStringLiteral("Emoji_Presentation"), 1);
        const bool pictographic = mark(QStringLiteral("Extended_Pictographic"), 2);
        if (!presentation || !pictographic) {
            // An old library without these properties: the pictograph planes.
            for (size_t i = 0; i < bits.size(); ++i) {
                const char32_t cp = first + char32_t(i);
                if (cp >= 0x1F300 && cp <= 0x1FAFF)
                    bits[i] = 3;
            }
        }
    }

    quint8 of(char32_t cp) const
    {
        if (cp >= kLowFirst && cp <= kLowLast)
            return low[cp - kLowFirst];
        if (cp >= kHighFirst && cp <= kHighLast)
            return high[cp - kHighFirst];
        return 0;
    }

    static const EmojiProperties &instance()
    {
        // Built on the first call and shared afterwards; text with no unit from U+20E3 up never
        // gets this far.
        static const EmojiProperties properties;
        return properties;
    }
};

} // namespace

bool mayHoldEmoji(QStringView text)
{
    // Every emoji character holds a unit from U+20E3 (keycaps) up: U+FE0F,
    // a pictograph above U+2300, or a surrogate pair.
    for (const QChar c : text) {
        // This is only a filter: Chinese text passes it too and is sorted out later.
        if (c.unicode() >= kKeycap)
            return true;
    }
    return false;
}

bool isEmojiGrapheme(QStringView grapheme)
{
    if (grapheme.isEmpty() || !mayHoldEmoji(grapheme))
        return false;
    const QList<uint> cps = grapheme.toUcs4();
    const char32_t first = cps.front();
    if (isRegionalIndicator(first))
        return cps.size() >= 2 && isRegionalIndicator(cps.at(1));
    bool textAsked = false, emojiAsked = false, joined = false, keycap = false;
    // Starts after the base, so a skin tone standing alone is judged by the table and not as a
    // modifier.
    for (qsizetype i = 1; i < cps.size(); ++i) {
        const char32_t cp = cps.at(i);
        textAsked |= cp == kVariationText;
        emojiAsked |= cp == kVariationEmoji || isSkinTone(cp);
        joined |= cp == kZeroWidthJoiner;
        keycap |= cp == kKeycap;
    }
    if (keycap)
        return (first >= u'0' && first <= u'9') || first == u'#' || first == u'*';
    if (textAsked)
        return false;
    const quint8 props = EmojiProperties::instance().of(first);
    if (props & 1)
        return true;
    // Pictographs shown as text by default need a request: U+2764 alone is plain, and followed by
    // U+FE0F it is an emoji.
    return (props & 2) && (emojiAsked || joined);
}

QList<EmojiTextPiece> splitEmojiText(const QString &text)
{
    QList<EmojiTextPiece> out;
    if (!mayHoldEmoji(text)) {
        if (!text.isEmpty())
            out.append({text, false});
        return out;
    }
    // Text from plainStart up to pos is plain and not yet output; pos is where grapheme g begins.
    // With "hi", two grinning faces and "!", the pieces are "hi", each face on its own, and "!".
    qsizetype plainStart = 0, pos = 0;
    const QStringList graphemes = splitGraphemes(text);
    for (qsizetype g = 0; g < graphemes.size(); ++g) {
        const QString &grapheme = graphemes.at(g);
        if (!isEmojiGrapheme(grapheme)) {
            pos += grapheme.size();
            continue;
        }
        if (pos > plainStart)
            out.append({text.mid(plainStart, pos - plainStart), false});
        qsizetype end = pos + grapheme.size();
        // Tag characters after a black flag name a region: one character.
        while (g + 1 < graphemes.size()) {
            // splitGraphemes leaves each tag as a grapheme of its own, so they are gathered here.
            // The flag of England is a black flag and six tags, 14 units in one piece.
            const QString &next = graphemes.at(g + 1);
            const QList<uint> cps = next.toUcs4();
            if (cps.isEmpty() || !std::all_of(cps.begin(), cps.end(), [](uint cp) { return isTag(cp); }))
                break;
            end += next.size();
            ++g;
        }
        out.append({text.mid(pos, end - pos), true});
        pos = end;
        plainStart = end;
    }
    if (plainStart < text.size())
        out.append({text.mid(plainStart), false});
    return out;
}

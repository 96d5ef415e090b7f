#include "rendering/Graphemes.h"

namespace {

bool isRegionalIndicator(char32_t cp)
{
    return cp >= 0x1F1E6 && cp <= 0x1F1FF;
}

// Marks and modifiers that join the character before them.
bool isJoiningMark(char32_t cp)
{
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF)
           || (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) || cp == 0xFE0E
           || cp == 0xFE0F || (cp >= 0xFE20 && cp <= 0xFE2F) || (cp >= 0x1F3FB && cp <= 0x1F3FF);
}

constexpr char32_t kZeroWidthJoiner = 0x200D;

// The code point at `pos` and the number of UTF-16 units it takes; a lone
// surrogate is a code point of its own.
char32_t codePointAt(const QString &text, qsizetype pos, qsizetype &units)
{
    const QChar c = text.at(pos);
    if (c.isHighSurrogate() && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text.at(pos + 1));
    }
    units = 1;
    return c.unicode();
}

} // namespace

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
        if (out.isNull())
            out = text;
        out[i] = QChar::ReplacementCharacter;
    }
    return out.isNull() ? text : out;
}

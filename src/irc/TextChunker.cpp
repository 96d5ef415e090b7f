/*
 * Splits message text so that each piece fits in one IRC line, with sizes counted in UTF-8 bytes
 * while the text itself stays UTF-16. privmsgTextBudget() works out how many bytes are left for
 * the text after the command and the prefix that relayPrefixBound() estimates, and a caller can
 * pass that number to chunkUtf8(). Cuts fall between graphemes, or between code points when one
 * grapheme alone is too large. encodeLineBreaks() is separate and folds a multi-line text into one
 * line.
 */
#include "irc/TextChunker.h"

#include <QTextBoundaryFinder>

namespace {

constexpr int ircLineBytes = 512;   // CR LF included
constexpr int nickBound = 30;
constexpr int userBound = 12;       // ident plus a '~' some servers add
constexpr int hostBound = 64;

// Counts the bytes without converting the text: "aé€" gives 1 + 2 + 3 = 6, and a surrogate pair
// counts once as 4.
int utf8Length(QStringView text)
{
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3; // BMP character, or a lone surrogate written as U+FFFD
        }
    }
    return bytes;
}

// Code point boundaries inside [from, to): used when one grapheme alone is
// larger than the budget.
qsizetype codePointEnd(QStringView text, qsizetype from)
{
    if (QChar::isHighSurrogate(text[from].unicode()) && from + 1 < text.size()
        && QChar::isLowSurrogate(text[from + 1].unicode()))
        return from + 2;
    return from + 1;
}

} // namespace

QStringList chunkUtf8(QStringView text, int budgetBytes)
{
    QStringList chunks;
    if (text.isEmpty())
        return chunks;
    const int budget = qMax(1, budgetBytes);
    if (utf8Length(text) <= budget) {
        chunks.append(text.toString());
        return chunks;
    }

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype chunkStart = 0;
    int chunkBytes = 0;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype next = finder.toNextBoundary();
        // A boundary that is missing or does not advance makes the rest of the text one cluster,
        // so the loop always moves on and ends.
        if (next < 0 || next <= pos)
            next = text.size();
        const int clusterBytes = utf8Length(text.mid(pos, next - pos));
        if (chunkBytes + clusterBytes <= budget) {
            chunkBytes += clusterBytes;
            pos = next;
            continue;
        }
        // The cluster does not fit, so the open chunk is closed before it. With a budget of 5,
        // "ab€€" fills up at "ab€" (1 + 1 + 3) and the second "€" starts the next chunk.
        if (chunkBytes > 0) {
            chunks.append(text.mid(chunkStart, pos - chunkStart).toString());
            chunkStart = pos;
            chunkBytes = 0;
            if (clusterBytes <= budget) {
                chunkBytes = clusterBytes;
                pos = next;
                continue;
            }
        }
        // One grapheme larger than the budget: cut it between code points,
        // each piece holding at least one whole code point.
        qsizetype cp = pos;
        while (cp < next) {
            const qsizetype cpEnd = codePointEnd(text, cp);
            const int cpBytes = utf8Length(text.mid(cp, cpEnd - cp));
            // Nothing is cut while the chunk is empty, so a 4-byte character under a budget of 2
            // still goes out whole, over the budget. The last piece stays open and following text
            // may join it.
            if (chunkBytes > 0 && chunkBytes + cpBytes > budget) {
                chunks.append(text.mid(chunkStart, cp - chunkStart).toString());
                chunkStart = cp;
                chunkBytes = 0;
            }
            chunkBytes += cpBytes;
            cp = cpEnd;
        }
        pos = next;
    }
    if (chunkStart < text.size())
        chunks.append(text.mid(chunkStart).toString());
    return chunks;
}

int relayPrefixBound(QStringView ownPrefix)
{
    const qsizetype bang = ownPrefix.indexOf(u'!');
    const qsizetype at = ownPrefix.indexOf(u'@');
    if (bang > 0 && at > bang + 1 && at + 1 < ownPrefix.size())
        return 1 + utf8Length(ownPrefix) + 1;
    // Unknown user and host: assume the longest the network hands out.
    const QStringView nick = bang >= 0 ? ownPrefix.left(bang) : (at >= 0 ? ownPrefix.left(at) : ownPrefix);
    // With a nick of up to 30 bytes this is 1 + 30 + 1 + 12 + 1 + 64 + 1 = 110, and a longer nick
    // raises it.
    return 1 + qMax(nickBound, utf8Length(nick)) + 1 + userBound + 1 + hostBound + 1;
}

int privmsgTextBudget(QStringView verb, QStringView target, QStringView ownPrefix, int tagBytes)
{
    const int head = utf8Length(verb) + 1 + utf8Length(target.trimmed()) + 2; // "VERB target :"
    // For PRIVMSG to "#qt" with an unknown prefix: 512 - 2 - 110 - 13 = 387 bytes for the text.
    const int budget = ircLineBytes - 2 - relayPrefixBound(ownPrefix) - head - qMax(0, tagBytes);
    return qMax(1, budget);
}

QString encodeLineBreaks(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            // Steps over the LF of a CR LF pair, which would otherwise leave two marks for one
            // break.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out.append(QChar(0xE000));
        } else if (c == u'\n') {
            out.append(QChar(0xE000));
        } else {
            out.append(c);
        }
    }
    return out;
}

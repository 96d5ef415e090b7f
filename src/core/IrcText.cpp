#include "core/IrcText.h"

#include <QList>

namespace {

// Reads one or two digits at `pos` (which must be a digit); returns the
// palette index or -1 for 16..99, and moves `pos` past the digits.
int readColourNumber(const QChar *data, qsizetype size, qsizetype &pos)
{
    int value = data[pos].unicode() - u'0';
    ++pos;
    if (pos < size && isIrcDigit(data[pos])) {
        value = value * 10 + (data[pos].unicode() - u'0');
        ++pos;
    }
    return value <= 15 ? value : -1;
}

// The control characters plain text loses; tab, line feed, carriage return,
// ESC and DEL stay.
bool isStrippedControl(char16_t c)
{
    return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1A) || c == 0x1C;
}

bool isRobotLetter(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
        return true;
    switch (u) {
    case u'Á': case u'É': case u'Í': case u'Ó': case u'Ú':
    case u'á': case u'é': case u'í': case u'ó': case u'ú':
    case u'Ñ': case u'ñ':
        return true;
    default:
        return false;
    }
}

// Word characters of the boundary test in robot mode (ASCII only, as \b).
bool isAsciiWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
}

QString robotClean(const QString &text)
{
    // A digit that starts a word and is glued to a letter goes ("5Hola").
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (isIrcDigit(c) && i + 1 < n && isRobotLetter(text.at(i + 1))
            && (i == 0 || !isAsciiWordChar(text.at(i - 1)))) {
            out.append(text.at(i + 1));
            ++i;
            continue;
        }
        out.append(c);
    }
    // Every run of white space becomes one blank.
    QString folded;
    folded.reserve(out.size());
    bool inSpace = false;
    for (const QChar c : std::as_const(out)) {
        if (c.isSpace()) {
            if (!inSpace)
                folded.append(u' ');
            inSpace = true;
        } else {
            folded.append(c);
            inSpace = false;
        }
    }
    return folded;
}

} // namespace

bool isIrcFormattingCode(char16_t c)
{
    switch (c) {
    case IrcCode::Colour:
    case IrcCode::Reset:
    case IrcCode::Bold:
    case IrcCode::Underline:
    case IrcCode::Italic:
    case IrcCode::Reverse:
    case IrcCode::StrikeThrough:
    case IrcCode::Monospace:
        return true;
    default:
        return false;
    }
}

std::pair<int, std::optional<int>> readIrcColourPair(const QChar *data, qsizetype size, qsizetype &pos)
{
    const int foreground = readColourNumber(data, size, pos);
    if (pos + 1 < size && data[pos] == u',' && isIrcDigit(data[pos + 1])) {
        ++pos;
        return {foreground, readColourNumber(data, size, pos)};
    }
    return {foreground, std::nullopt};
}

QString ircVisibleText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const QChar *data = text.constData();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const char16_t c = data[i].unicode();
        if (c == IrcCode::Colour) {
            qsizetype pos = i + 1;
            if (pos < size && isIrcDigit(data[pos]))
                readIrcColourPair(data, size, pos);
            i = pos;
            continue;
        }
        if (!isIrcFormattingCode(c) && ((c >= 32 && c != 127) || c == u'\n' || c == u'\t'))
            out.append(data[i]);
        ++i;
    }
    return out;
}

QString isolateForDisplay(const QString &text)
{
    constexpr char16_t kFsi = 0x2068;
    constexpr char16_t kPdi = 0x2069;
    constexpr char16_t kPdf = 0x202C;
    if (text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + 4);
    out.append(QChar(kFsi));
    // What is open, innermost last: true for an isolate, false for an
    // embedding or override.
    QList<bool> open;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c < 0x20 && c != u'\t' && c != u'\n') || c == 0x7F)
            continue;
        if ((c >= 0x202A && c <= 0x202E && c != kPdf)) {
            open.append(false);
        } else if (c >= 0x2066 && c <= 0x2068) {
            open.append(true);
        } else if (c == kPdf) {
            // Inside an isolate a PDF only closes what that isolate opened.
            if (open.isEmpty() || open.last())
                continue;
            open.removeLast();
        } else if (c == kPdi) {
            // An unmatched PDI would end our own isolate early.
            if (!open.contains(true))
                continue;
            while (!open.takeLast()) {
            }
        }
        out.append(ch);
    }
    while (!open.isEmpty())
        out.append(QChar(open.takeLast() ? kPdi : kPdf));
    out.append(QChar(kPdi));
    return out;
}

QString stripIrcFormatting(const QString &text, bool robot)
{
    // One pass does the colour codes with their digits, the remaining codes,
    // the stray control characters and "≡": each removes only its own units,
    // so the order of the steps cannot change the result.
    QString out;
    out.reserve(text.size());
    const QChar *data = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c == IrcCode::Colour && i + 1 < size && isIrcDigit(data[i + 1])) {
            qsizetype pos = i + 1;
            readIrcColourPair(data, size, pos);
            i = pos - 1;
            continue;
        }
        if (isIrcFormattingCode(c) || isStrippedControl(c) || c == u'≡')
            continue;
        out.append(data[i]);
    }
    if (robot)
        out = robotClean(out);
    return out.trimmed();
}


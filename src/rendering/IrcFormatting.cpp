#include "rendering/IrcFormatting.h"

#include <optional>
#include <utility>

namespace {

constexpr QRgb kReverseText = 0xFF000000;
constexpr QRgb kReverseBackground = 0xFFFFFFFF;

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Reads one or two digits at `pos` (which must be a digit); returns the
// palette index or -1 for 16..99, and moves `pos` past the digits.
int readColourNumber(const QChar *data, qsizetype size, qsizetype &pos)
{
    int value = data[pos].unicode() - u'0';
    ++pos;
    if (pos < size && isAsciiDigit(data[pos])) {
        value = value * 10 + (data[pos].unicode() - u'0');
        ++pos;
    }
    return value <= 15 ? value : -1;
}

// The digits after a colour code, from `pos` (at a digit): the foreground
// and, after a comma followed by a digit, the background (none otherwise).
// `pos` ends after the last digit read.
std::pair<int, std::optional<int>> readColourPair(const QChar *data, qsizetype size, qsizetype &pos)
{
    const int foreground = readColourNumber(data, size, pos);
    if (pos + 1 < size && data[pos] == u',' && isAsciiDigit(data[pos + 1])) {
        ++pos;
        return {foreground, readColourNumber(data, size, pos)};
    }
    return {foreground, std::nullopt};
}

struct ParseState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool reverse = false;
    bool monospace = false;
    int foreground = -1;
    int background = -1;

    IrcTextStyle style(const QColor &defaultColour) const
    {
        IrcTextStyle s;
        if (reverse) {
            s.colour = background >= 0 ? ircPaletteColour(background) : QColor::fromRgba(kReverseText);
            s.background = foreground >= 0 ? ircPaletteColour(foreground)
                                           : QColor::fromRgba(kReverseBackground);
        } else {
            s.colour = foreground >= 0 ? ircPaletteColour(foreground) : defaultColour;
            if (background >= 0)
                s.background = ircPaletteColour(background);
        }
        s.weight = bold ? 700 : 400;
        s.italic = italic;
        s.underline = underline;
        s.lineThrough = strike;
        s.monospace = monospace;
        return s;
    }
};

bool isFormattingCode(char16_t c)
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
        if (isAsciiDigit(c) && i + 1 < n && isRobotLetter(text.at(i + 1))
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

QColor ircPaletteColour(int index)
{
    if (index < 0 || index >= int(kIrcPalette.size()))
        return {};
    return QColor::fromRgba(kIrcPalette[std::size_t(index)]);
}

QList<StyledRun> parseIrcFormatting(const QString &text, const QColor &defaultColour)
{
    QList<StyledRun> runs;
    ParseState state;
    QString collected;
    collected.reserve(text.size());

    auto closeRun = [&] {
        if (!collected.isEmpty()) {
            runs.append(StyledRun{collected, state.style(defaultColour)});
            collected.clear();
        }
    };

    const QChar *data = text.constData();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const char16_t c = data[i].unicode();
        switch (c) {
        case IrcCode::Colour: {
            closeRun();
            qsizetype pos = i + 1;
            if (pos < size && isAsciiDigit(data[pos])) {
                const auto [foreground, background] = readColourPair(data, size, pos);
                state.foreground = foreground;
                if (background)
                    state.background = *background;
                else if (!(pos < size && data[pos] == u','))
                    state.background = -1;
                // A comma without a colour after it is text; the background
                // keeps its value.
            } else {
                state.foreground = -1;
                state.background = -1;
            }
            i = pos;
            continue;
        }
        case IrcCode::Reset:
            closeRun();
            state = ParseState{};
            break;
        case IrcCode::Bold:
            closeRun();
            state.bold = !state.bold;
            break;
        case IrcCode::Underline:
            closeRun();
            state.underline = !state.underline;
            break;
        case IrcCode::Italic:
            closeRun();
            state.italic = !state.italic;
            break;
        case IrcCode::StrikeThrough:
            closeRun();
            state.strike = !state.strike;
            break;
        case IrcCode::Reverse:
            closeRun();
            state.reverse = !state.reverse;
            break;
        case IrcCode::Monospace:
            closeRun();
            state.monospace = !state.monospace;
            break;
        default:
            if ((c >= 32 && c != 127) || c == u'\n' || c == u'\t')
                collected.append(data[i]);
            break;
        }
        ++i;
    }
    closeRun();

    if (runs.isEmpty()) {
        IrcTextStyle plain;
        plain.colour = defaultColour;
        runs.append(StyledRun{text, plain});
    }
    return runs;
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
        if (c == IrcCode::Colour && i + 1 < size && isAsciiDigit(data[i + 1])) {
            qsizetype pos = i + 1;
            readColourPair(data, size, pos);
            i = pos - 1;
            continue;
        }
        if (isFormattingCode(c) || isStrippedControl(c) || c == u'≡')
            continue;
        out.append(data[i]);
    }
    if (robot)
        out = robotClean(out);
    return out.trimmed();
}

QString applyStickyFormatting(const QString &line, const QSet<QChar> &stickyFormats,
                              const std::optional<QString> &stickyColour)
{
    static constexpr char16_t kOrder[] = {IrcCode::Bold,          IrcCode::Italic,
                                          IrcCode::Underline,     IrcCode::StrikeThrough,
                                          IrcCode::Reverse,       IrcCode::Monospace};
    const bool colourValid = stickyColour && stickyColour->size() == 2
                             && isAsciiDigit(stickyColour->at(0)) && isAsciiDigit(stickyColour->at(1))
                             && stickyColour->toInt() <= 15;
    if (stickyFormats.isEmpty() && !colourValid)
        return line;

    QString out;
    out.reserve(line.size() + 10);
    for (const char16_t code : kOrder) {
        if (stickyFormats.contains(QChar(code)))
            out.append(QChar(code));
    }
    if (colourValid) {
        out.append(QChar(IrcCode::Colour));
        out.append(*stickyColour);
    }
    out.append(line);
    out.append(QChar(IrcCode::Reset));
    return out;
}

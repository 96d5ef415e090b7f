/*
 * Reads IRC control codes into styled runs and writes them around an outgoing line. The parser
 * goes through the text once and collects visible characters; a control code first closes the run
 * collected so far in the style then in force, and after that changes the state, so a code affects
 * just what follows it. The state holds palette numbers, which become colours when a run is
 * closed.
 */
#include "rendering/IrcFormatting.h"

#include <optional>
#include <utility>

namespace {

constexpr QRgb kReverseText = 0xFF000000;
constexpr QRgb kReverseBackground = 0xFFFFFFFF;

// The formats in force at one point of the text. A colour of -1 means none was set, which is not
// the same as palette entry 0.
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
        // Reverse swaps the two colours: text 4 on background 1 is drawn as entry 1 on entry 4. A
        // side that was not set falls back to black text or a white background.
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

} // namespace

QColor ircPaletteColour(int index)
{
    // Numbers outside 0 to 15 give an invalid QColor instead of a read past the array.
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

    // Must run before the state changes. Codes in a row add no empty runs.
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
            if (pos < size && isIrcDigit(data[pos])) {
                const auto [foreground, background] = readIrcColourPair(data, size, pos);
                state.foreground = foreground;
                // After the colour code, "4,1" sets both colours, "4" alone also clears the
                // background, and "4,x" keeps it and shows ",x".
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
            // pos is already the next unread character, so the shared ++i is skipped.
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
            // Other control characters, such as a carriage return, are dropped.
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

QString applyStickyFormatting(const QString &line, const QSet<QChar> &stickyFormats,
                              const std::optional<QString> &stickyColour)
{
    static constexpr char16_t kOrder[] = {IrcCode::Bold,          IrcCode::Italic,
                                          IrcCode::Underline,     IrcCode::StrikeThrough,
                                          IrcCode::Reverse,       IrcCode::Monospace};
    // The size test comes first because at() needs both positions to exist. "7" and "16" both
    // fail.
    const bool colourValid = stickyColour && stickyColour->size() == 2
                             && isIrcDigit(stickyColour->at(0)) && isIrcDigit(stickyColour->at(1))
                             && stickyColour->toInt() <= 15;
    if (stickyFormats.isEmpty() && !colourValid)
        return line;

    QString out;
    // Ten is the most that can be added: six format codes, the colour code, two digits and the
    // reset.
    out.reserve(line.size() + 10);
    for (const char16_t code : kOrder) {
        if (stickyFormats.contains(QChar(code)))
            out.append(QChar(code));
    }
    // Two digits keep a line that starts with a digit apart from the colour: "04" before "5 left"
    // still reads as colour 4.
    if (colourValid) {
        out.append(QChar(IrcCode::Colour));
        out.append(*stickyColour);
    }
    out.append(line);
    out.append(QChar(IrcCode::Reset));
    return out;
}

#pragma once

// IRC inline formatting: the control codes other clients send (bold, italic,
// underline, strike-through, reverse, monospace, colour, reset), parsed into
// styled runs, stripped to plain text, or written around an outgoing line.
// Pure value code: no widgets, no state between calls.

#include "core/IrcText.h"

#include <QChar>
#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <optional>


// The 16 colours a colour code selects (ARGB), as messages are drawn.
inline constexpr std::array<QRgb, 16> kIrcPalette = {
    0xFFFFFFFF, 0xFF000000, 0xFF00007F, 0xFF009300, 0xFFFC0000, 0xFF7F0000,
    0xFF9C009C, 0xFFFC7F00, 0xFFFFFC00, 0xFF00FC00, 0xFF009393, 0xFF00FFFF,
    0xFF0000FC, 0xFFFF00FF, 0xFF7F7F7F, 0xFFD2D2D2,
};

QColor ircPaletteColour(int index);

// What a run changes relative to the surrounding text.
struct IrcTextStyle {
    QColor colour;                   // text colour (also the decoration colour)
    std::optional<QColor> background;
    int weight = 400;                // 700 when bold
    bool italic = false;
    bool underline = false;
    bool lineThrough = false;
    bool monospace = false;          // font family "monospace"

    QColor decorationColour() const { return colour; }
    bool operator==(const IrcTextStyle &) const = default;
};

struct StyledRun {
    QString text;
    IrcTextStyle style;
    bool operator==(const StyledRun &) const = default;
};

// Never empty: a text with nothing visible gives one run of the whole input.
QList<StyledRun> parseIrcFormatting(const QString &text, const QColor &defaultColour);

// Wraps a message line in the formats the user switched on: the codes always
// in the order bold, italic, underline, strike-through, reverse, monospace,
// then the colour as two digits, the line, and one closing reset.
// `stickyColour` is "00" to "15"; anything else is left out.
QString applyStickyFormatting(const QString &line, const QSet<QChar> &stickyFormats,
                              const std::optional<QString> &stickyColour);

#pragma once

// IRC inline formatting as plain text: the control codes other clients send
// and the strip to readable text. UI-free, for the session (topics, robot
// lines) and for the rendering code that draws the same codes.

#include <QChar>
#include <QString>

#include <optional>
#include <utility>

namespace IrcCode {
inline constexpr char16_t Bold = 0x02;
inline constexpr char16_t Colour = 0x03;
inline constexpr char16_t Reset = 0x0F;
inline constexpr char16_t Monospace = 0x11;
inline constexpr char16_t Reverse = 0x16;
inline constexpr char16_t Italic = 0x1D;
inline constexpr char16_t StrikeThrough = 0x1E;
inline constexpr char16_t Underline = 0x1F;
} // namespace IrcCode

inline bool isIrcDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// One of the codes above.
bool isIrcFormattingCode(char16_t c);

// The digits after a colour code, from `pos` (at a digit): the foreground
// and, after a comma followed by a digit, the background (none otherwise).
// Indexes 16..99 read as -1. `pos` ends after the last digit read.
std::pair<int, std::optional<int>> readIrcColourPair(const QChar *data, qsizetype size, qsizetype &pos);

// The text a reader sees once the codes are read as the renderer reads them:
// a colour code takes its digits (and ",NN" after them) with it, the
// toggles and the reset go, and control characters other than line feed and
// tab are dropped. Not trimmed, so offsets of words stay where they are.
QString ircVisibleText(const QString &text);

// Text someone else wrote (a nick, a topic, a message, a channel name), as it
// is drawn: one isolated run (FSI ... PDI) so that a direction override
// inside it never reorders what stands around it. Embeddings and overrides
// still open at its end are closed there, closers that match nothing
// inside are dropped, and control characters other than tab and line feed
// are not drawn. Empty stays empty; the stored text is never changed.
QString isolateForDisplay(const QString &text);

// Plain text, trimmed. Robot mode also drops a digit glued to the start of a
// word and folds every run of white space into one blank.
QString stripIrcFormatting(const QString &text, bool robot = false);

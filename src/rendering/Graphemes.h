#pragma once

#include <QString>
#include <QList>
#include <QStringList>
#include <QStringView>

// User-perceived characters, as letter-by-letter colouring counts them: a
// code point with the combining marks, variation selectors and skin tones
// after it, a pair of regional indicators (a flag), and zero-width-joined
// sequences. Joining the list gives the text back.
QStringList splitGraphemes(const QString &text);

// Whether a user-perceived character of splitGraphemes shows as a colour
// emoji: a pictograph drawn as emoji by default, or any pictograph asked for
// as emoji (U+FE0F, a skin tone, a joined sequence), a keycap, or a flag.
// U+FE0E asks for text and is honoured.
bool isEmojiGrapheme(QStringView grapheme);

// The text cut into runs of plain text and single emoji characters (tag
// sequences such as subdivision flags stay whole). Joining the pieces gives
// the text back; a text without any emoji is one plain piece.
struct EmojiTextPiece {
    QString text;
    bool emoji = false;
    bool operator==(const EmojiTextPiece &) const = default;
};
QList<EmojiTextPiece> splitEmojiText(const QString &text);

// Cheap first test: false means the text holds no emoji character.
bool mayHoldEmoji(QStringView text);

// The text with every unpaired surrogate replaced by U+FFFD (same length, so
// offsets stay valid). Regular expressions refuse to search text that is not
// valid UTF-16, so subjects go through this first.
QString withPairedSurrogates(const QString &text);

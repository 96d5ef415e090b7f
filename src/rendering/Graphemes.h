#pragma once

#include <QString>
#include <QStringList>

// User-perceived characters, as letter-by-letter colouring counts them: a
// code point with the combining marks, variation selectors and skin tones
// after it, a pair of regional indicators (a flag), and zero-width-joined
// sequences. Joining the list gives the text back.
QStringList splitGraphemes(const QString &text);

// The text with every unpaired surrogate replaced by U+FFFD (same length, so
// offsets stay valid). Regular expressions refuse to search text that is not
// valid UTF-16, so subjects go through this first.
QString withPairedSurrogates(const QString &text);

#pragma once

#include <QString>
#include <QStringList>

// User-perceived characters, as letter-by-letter colouring counts them: a
// code point with the combining marks, variation selectors and skin tones
// after it, a pair of regional indicators (a flag), and zero-width-joined
// sequences. Joining the list gives the text back.
QStringList splitGraphemes(const QString &text);

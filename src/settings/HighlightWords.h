#pragma once

#include <QString>
#include <QStringList>

// The highlight words as the user types them: entries split at commas,
// except that a "/…/" or "/…/i" entry stays whole even with commas inside,
// and so does one that starts with "/" and is not closed yet.
namespace HighlightWordsText {

QStringList split(const QString &text);
// The field's text for a list: entries joined by ", ".
QString join(const QStringList &words);

} // namespace HighlightWordsText

#include "settings/HighlightWords.h"

namespace {

bool isBlank(QChar c) { return c.isSpace(); }

// Where a pattern that starts at `open` closes: the index just past its final
// "/" or "/i", when what follows is only blanks up to a comma or the end.
qsizetype patternEnd(const QString &text, qsizetype open)
{
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\')) {
            ++i; // an escaped character never closes the pattern
            continue;
        }
        if (text.at(i) != QLatin1Char('/'))
            continue;
        qsizetype end = i + 1;
        if (end < text.size() && text.at(end) == QLatin1Char('i'))
            ++end;
        qsizetype j = end;
        while (j < text.size() && isBlank(text.at(j)))
            ++j;
        if (j == text.size() || text.at(j) == QLatin1Char(','))
            return end;
    }
    return -1;
}

} // namespace

QStringList HighlightWordsText::split(const QString &text)
{
    QStringList out;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype start = pos;
        while (start < n && isBlank(text.at(start)))
            ++start;
        qsizetype end = -1;
        if (start < n && text.at(start) == QLatin1Char('/'))
            end = patternEnd(text, start);
        if (end < 0 && start < n && text.at(start) == QLatin1Char('/')) {
            // A pattern still being typed stays whole, commas included, until
            // its closing slash arrives.
            end = n;
        } else if (end < 0) {
            end = text.indexOf(QLatin1Char(','), start);
            if (end < 0)
                end = n;
        }
        const QString entry = text.mid(start, end - start).trimmed();
        if (!entry.isEmpty())
            out.append(entry);
        const qsizetype comma = text.indexOf(QLatin1Char(','), end);
        if (comma < 0)
            break;
        pos = comma + 1;
    }
    return out;
}

QString HighlightWordsText::join(const QStringList &words) { return words.join(QStringLiteral(", ")); }

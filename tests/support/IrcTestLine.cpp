/*
 * Turns raw IRC bytes into lines, and lines into fields, for the test peers. Received data gathers
 * in a buffer, takeIrcLine() cuts whole lines off its front, and parse() eats each line from the
 * left: tags, source, trailing text, then the words between.
 */
#include "IrcTestLine.h"

namespace {

// The rest of `s` after its first blank, without the blanks that follow.
QString afterWord(const QString &s)
{
    const qsizetype sp = s.indexOf(QLatin1Char(' '));
    if (sp < 0)
        return QString();
    qsizetype from = sp + 1;
    while (from < s.size() && s.at(from) == QLatin1Char(' '))
        ++from;
    return s.mid(from);
}

} // namespace

IrcTestLine IrcTestLine::parse(const QString &line)
{
    IrcTestLine p;
    QString rest = line;
    if (rest.startsWith(QLatin1Char('@')))
        rest = afterWord(rest);
    while (rest.startsWith(QLatin1Char(' ')))
        rest.remove(0, 1);
    if (rest.startsWith(QLatin1Char(':'))) {
        const qsizetype sp = rest.indexOf(QLatin1Char(' '));
        // A line with nothing after its source has no blank, and a length of -1 then takes all
        // that is left.
        p.source = rest.mid(1, sp < 0 ? -1 : sp - 1);
        rest = afterWord(rest);
    }
    QString trailing;
    bool hasTrailing = false;
    // The trailing text is cut off before the split because it may hold blanks or be empty:
    // "PRIVMSG #a :hi you" gives PRIVMSG, "#a" and "hi you". A colon inside a word does not match.
    const qsizetype colon = rest.startsWith(QLatin1Char(':')) ? 0 : rest.indexOf(QStringLiteral(" :"));
    if (colon >= 0) {
        trailing = rest.mid(colon == 0 ? 1 : colon + 2);
        rest = rest.left(colon);
        hasTrailing = true;
    }
    QStringList words = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (hasTrailing)
        words.append(trailing);
    if (!words.isEmpty())
        p.command = words.takeFirst().toUpper();
    p.params = words;
    return p;
}

QString ircCapabilityName(const QString &cap)
{
    const QString n = cap.startsWith(QLatin1Char('-')) ? cap.mid(1) : cap;
    const qsizetype eq = n.indexOf(QLatin1Char('='));
    return eq < 0 ? n : n.left(eq);
}

bool takeIrcLine(QByteArray &buffer, QByteArray &line)
{
    const qsizetype nl = buffer.indexOf('\n');
    if (nl < 0)
        return false;
    line = buffer.left(nl);
    buffer.remove(0, nl + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

// `taken` runs parallel to `lines` and must be at least as long.
qsizetype firstUntakenLine(const QStringList &lines, const QList<bool> &taken, const QRegularExpression &pattern)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!taken[i] && pattern.match(lines[i]).hasMatch())
            return i;
    }
    return -1;
}

QStringList linesStarting(const QStringList &lines, const QString &start)
{
    QStringList out;
    for (const QString &l : lines) {
        if (l.startsWith(start))
            out.append(l);
    }
    return out;
}

/*
 * Cuts typed command lines into words and cleans the line breaks out of text. Both splitters drop
 * the first character unseen and cut at each space, so joining words again restores the typed
 * spacing.
 */
#include "commands/CommandArguments.h"

std::optional<CommandLine> CommandLine::parse(const QString &line)
{
    // "/Msg ana  hola" gives the word "msg" and the args "ana", "" and "hola"; a lone "/" gives an
    // empty word.
    const QStringList words = line.mid(1).split(QLatin1Char(' '));
    if (words.isEmpty())
        return std::nullopt;
    CommandLine out;
    out.word = words.first().toLower();
    out.args = words.mid(1);
    return out;
}

std::optional<QMap<QString, QString>> splitCommandArguments(const QString &line, int n)
{
    const QStringList words = line.mid(1).split(QLatin1Char(' '));
    if (n == 1) {
        if (words.size() < 3)
            return std::nullopt;
        // "/msg ana " fails because its third word is empty, while a second trailing space makes
        // the message " ", which passes.
        const QString message = words.mid(2).join(QLatin1Char(' '));
        if (message.isEmpty())
            return std::nullopt;
        return QMap<QString, QString>{{QStringLiteral("arg1"), words.at(1)}, {QStringLiteral("message"), message}};
    }
    if (words.size() < 2)
        return std::nullopt;
    const QString message = words.mid(1).join(QLatin1Char(' '));
    if (message.isEmpty())
        return std::nullopt;
    return QMap<QString, QString>{{QStringLiteral("message"), message}};
}

bool holdsLineBreak(const QString &text)
{
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return true;
    }
    return false;
}

namespace {

QString replaceBreaks(const QString &text, QChar lineBreak)
{
    if (!holdsLineBreak(text))
        return text;
    QString out = text;
    // CR LF goes first, or each pair would turn into two breaks.
    out.replace(QStringLiteral("\r\n"), QString(lineBreak));
    out.replace(QLatin1Char('\r'), lineBreak);
    out.replace(QLatin1Char('\n'), lineBreak);
    out.replace(QChar(0), QLatin1Char(' '));
    return out;
}

} // namespace

QString onOneLine(const QString &text)
{
    return replaceBreaks(text, QLatin1Char(' '));
}

QString asMultiLine(const QString &text)
{
    return replaceBreaks(text, QLatin1Char('\n'));
}

#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// A command line split as the dispatcher reads it: the line without its "/"
// at every single space (two spaces give an empty word), nothing trimmed.
struct CommandLine {
    QString word;        // the first word, lower case
    QStringList args;    // the other words as typed

    static std::optional<CommandLine> parse(const QString &line);
    QString firstTrimmed() const { return args.isEmpty() ? QString() : args.first().trimmed(); }
    QString secondTrimmed() const { return args.size() < 2 ? QString() : args.at(1).trimmed(); }
    QString rest() const { return args.mid(1).join(QLatin1Char(' ')); }
    QString all() const { return args.join(QLatin1Char(' ')); }
};

// n = 1: {"arg1": the second word, "message": the words from the third on}
// when the line has three words and that message is not empty; n = 0:
// {"message": the words from the second on} when not empty; else nothing.
std::optional<QMap<QString, QString>> splitCommandArguments(const QString &line, int n);

// True when the text holds CR, LF or NUL: such a word (a nick, a channel, a
// key, a mask, a mode) would split or cut the line on the wire.
bool holdsLineBreak(const QString &text);
// A free text on one line: CR LF, CR, LF and NUL become single spaces.
QString onOneLine(const QString &text);
// A message keeps its line breaks (as LF, the session's multi-line form); NUL becomes a space.
QString asMultiLine(const QString &text);

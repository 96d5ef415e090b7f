#pragma once

// The composer's pure rules: suggestion rows, nick words, list moves, the
// input history, the composer palette and the secret-line check.

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// One row of the command list: "command", "description" and, for rows of
// the help table, "usage".
using CommandSuggestion = QHash<QString, QString>;

inline constexpr int kMaxCommandSuggestions = 10;
inline constexpr int kMaxHistoryLines = 24;

// Rows for the "/" word (lower case, no space): help rows by prefix
// (operator rows only for staff), at most 10, then aliases by prefix.
QList<CommandSuggestion> commandSuggestionsFor(const QString &word, bool staff, const QMap<QString, QString> &aliases);

// Moves in a list of n entries from s (-1 for none); both wrap.
int nextSuggestionIndex(int s, int n);
int previousSuggestionIndex(int s, int n);

// Where the word before the caret starts, a leading "@" included.
int nickWordStartAt(const QString &text, int caret);
// The channel's nicks matching the word from `start` to `caret`, sorted
// without case; empty when the word does not qualify.
QStringList nickMatches(const QString &text, int start, int caret, const QStringList &nicks);

// A channel's nicks sorted by their lower-case forms once, so a keystroke
// only looks up the prefix's range.
class NickIndex
{
public:
    NickIndex() = default;
    explicit NickIndex(const QStringList &nicks);
    // As nickMatches, over the indexed nicks.
    QStringList matches(const QString &text, int start, int caret) const;

private:
    QList<std::pair<QString, QString>> m_sorted; // (lower case, nick)
};

struct AcceptedText {
    QString text;
    int caret = 0;
};
// The input after accepting `nick` for the word that starts at `wordStart`.
AcceptedText acceptNickText(const QString &text, int wordStart, int caret, const QString &nick);
// The input after accepting a command row: before the first "/", "/", the command and a space.
std::optional<AcceptedText> acceptCommandText(const QString &text, const QString &command);

// Appends a submitted line unless it repeats the last; keeps the newest 24.
void appendHistoryLine(QStringList &lines, const QString &line);

// A line whose logged form would be masked (a password to the nick
// service, /oper, /pass, ...): sent, but never kept for recall.
bool isSecretComposerLine(const QString &line);

// The composer's 16 colours: the message palette with entries 4 and 8 pure.
const std::array<QColor, 16> &composerPalette();
// Black on colours whose relative luminance is above 0.5, else white.
QColor contrastTextColour(const QColor &colour);
// The colour of the toolbar's colour button: white without a usable number.
QColor stickyColourSwatchColour(const std::optional<QString> &stickyColour);

// The formatting codes the toolbar's clear button strips from the input.
bool isClearableFormatCode(QChar c);
QString withoutFormatCodes(const QString &text);

// The sticky codes in the order they are written.
const QList<QChar> &stickyFormatOrder();

/*
 * Works out suggestion lists, accepted text, history trimming and colours from the arguments and
 * constant tables; only NickIndex holds data between calls. For nicks, nickWordStartAt finds where
 * the word begins, matches looks that word up, and acceptNickText replaces it, so all three must
 * be given positions in the same text. Nicks are compared in lower case, and results carry the
 * original spelling.
 */
#include "composer/ComposerLogic.h"

#include "commands/CommandHelp.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>

// Help rows come first and share the limit with the aliases, so ten matching help rows leave no
// room for an alias. Alias keys are compared as stored, so one with capitals never matches the
// lower-case word.
QList<CommandSuggestion> commandSuggestionsFor(const QString &word, bool staff, const QMap<QString, QString> &aliases)
{
    QList<CommandSuggestion> rows;
    for (const CommandHelpRow &row : commandHelpTable()) {
        if (rows.size() >= kMaxCommandSuggestions)
            break;
        if (!row.command.toLower().startsWith(word))
            continue;
        if (!staff && isOperCommand(row.command))
            continue;
        rows.append({{QStringLiteral("command"), row.command},
                     {QStringLiteral("description"), row.description},
                     {QStringLiteral("usage"), row.usage}});
    }
    for (auto it = aliases.constBegin(); it != aliases.constEnd() && rows.size() < kMaxCommandSuggestions; ++it)
        if (it.key().startsWith(word))
            rows.append({{QStringLiteral("command"), it.key()},
                         {QStringLiteral("description"), QStringLiteral("Alias: ") + it.value()}});
    return rows;
}

// With n = 3, no selection (-1) goes to 0 and the last row, 2, wraps to 0. An empty list gives -1,
// which also keeps the modulo from dividing by zero.
int nextSuggestionIndex(int s, int n)
{
    if (n <= 0)
        return -1;
    return s < 0 ? 0 : (s + 1) % n;
}

// With n = 3, both -1 and 0 lead to 2, so moving up with nothing selected starts at the last row.
int previousSuggestionIndex(int s, int n)
{
    if (n <= 0)
        return -1;
    return s > 0 ? s - 1 : n - 1;
}

int nickWordStartAt(const QString &text, int caret)
{
    int start = std::clamp(caret, 0, int(text.size()));
    // Only a space or "@" ends the word. In "hola @an" with the caret at 8 the walk stops at 6,
    // and the step below includes the "@", giving 5.
    while (start > 0 && text[start - 1] != u' ' && text[start - 1] != u'@')
        --start;
    if (start > 0 && text[start - 1] == u'@')
        --start;
    return start;
}

namespace {
// The prefix of the word from `start` to `caret`, or empty when the word does not qualify.
QString nickPrefix(const QString &text, int start, int caret)
{
    const QString word = text.mid(start, caret - start).trimmed();
    // A single character is enough unless it is a bare "@"; the "@" is then dropped, so "@An" and
    // "an" look up the same nicks.
    if (!(word.size() >= 2 || (word.size() == 1 && word != QStringLiteral("@"))))
        return {};
    return (word.startsWith(u'@') ? word.mid(1) : word).toLower();
}
} // namespace

NickIndex::NickIndex(const QStringList &nicks)
{
    m_sorted.reserve(nicks.size());
    for (const QString &nick : nicks)
        m_sorted.append({nick.toLower(), nick});
    // Stable, so nicks that differ only in case keep the order of the given list.
    std::stable_sort(m_sorted.begin(), m_sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
}

QStringList NickIndex::matches(const QString &text, int start, int caret) const
{
    const QString prefix = nickPrefix(text, start, caret);
    // Every string starts with an empty prefix, so without this return an unqualified word would
    // list the whole channel.
    if (prefix.isEmpty())
        return {};
    // Entries sharing a prefix are adjacent in the sorted list: the search lands on the first, and
    // the loop stops at the first that differs.
    auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), prefix,
                               [](const auto &entry, const QString &p) { return entry.first < p; });
    QStringList out;
    for (; it != m_sorted.end() && it->first.startsWith(prefix); ++it)
        out << it->second;
    return out;
}

QStringList nickMatches(const QString &text, int start, int caret, const QStringList &nicks)
{
    return NickIndex(nicks).matches(text, start, caret);
}

AcceptedText acceptNickText(const QString &text, int wordStart, int caret, const QString &nick)
{
    const int len = int(text.size());
    if (caret < 0 || caret > len)
        caret = len;
    if (wordStart > len)
        wordStart = 0;
    // A caret before the word would make the tail repeat text already kept on the left.
    caret = std::max(caret, wordStart);
    const bool at = wordStart < len && text[wordStart] == u'@';
    const QString inserted = (at ? QStringLiteral("@") : QString()) + nick + u' ';
    // "hola @an" with word start 5, caret 8 and nick "Ana" becomes "hola @Ana " with the caret at
    // 10, after the added space.
    return {text.left(wordStart) + inserted + text.mid(caret), wordStart + int(inserted.size())};
}

std::optional<AcceptedText> acceptCommandText(const QString &text, const QString &command)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    // Whatever followed the slash is dropped, arguments included: "/jo" accepted as "join" becomes
    // "/join " with the caret at 6.
    const QString next = text.left(slash) + u'/' + command + u' ';
    return AcceptedText{next, int(next.size())};
}

void appendHistoryLine(QStringList &lines, const QString &line)
{
    // Only a repeat of the newest line is skipped; the same line further back is kept twice.
    if (lines.isEmpty() || lines.last() != line)
        lines.append(line);
    while (lines.size() > kMaxHistoryLines)
        lines.removeFirst();
}

bool isSecretComposerLine(const QString &line)
{
    // Log::redact decides what is secret: a line counts as such when redacting its wire form
    // changes it, so the log and the history follow one rule.
    auto masked = [](const QString &wire) { return Log::redact(wire) != wire; };
    const QString trimmed = line.trimmed();
    // Any text said to the nick service could be a password.
    auto toService = [&](const QString &text) { return masked(QStringLiteral("PRIVMSG NickServ :") + text); };
    // The target is not known here, so plain text is judged as if it were going to the nick
    // service, whatever conversation is open.
    if (!trimmed.startsWith(u'/'))
        return toService(trimmed);
    const QString body = trimmed.mid(1);
    const qsizetype sp = body.indexOf(u' ');
    const QString verb = (sp < 0 ? body : body.left(sp)).toUpper();
    const QString rest = sp < 0 ? QString() : body.mid(sp + 1).trimmed();
    if (masked(verb + u' ' + rest))
        return true;
    static const QStringList toNick = {QStringLiteral("MSG"), QStringLiteral("M"), QStringLiteral("QUERY"),
                                       QStringLiteral("NOTICE"), QStringLiteral("PRIVMSG")};
    // The first word of the rest is the target and is skipped without being checked: "/msg
    // NickServ identify x" tests "identify x".
    if (toNick.contains(verb)) {
        const qsizetype sp2 = rest.indexOf(u' ');
        if (sp2 > 0 && toService(rest.mid(sp2 + 1).trimmed()))
            return true;
    }
    return toService(rest) && (verb == QStringLiteral("NS") || verb == QStringLiteral("NICKSERV"));
}

const std::array<QColor, 16> &composerPalette()
{
    static const std::array<QColor, 16> palette = [] {
        static constexpr std::array<QRgb, 16> rgb = {
            0xFFFFFFFF, 0xFF000000, 0xFF00007F, 0xFF009300, 0xFFFF0000, 0xFF7F0000, 0xFF9C009C, 0xFFFC7F00,
            0xFFFFFF00, 0xFF00FC00, 0xFF009393, 0xFF00FFFF, 0xFF0000FC, 0xFFFF00FF, 0xFF7F7F7F, 0xFFD2D2D2,
        };
        std::array<QColor, 16> out;
        for (int i = 0; i < 16; ++i)
            out[i] = QColor::fromRgba(rgb[i]);
        return out;
    }();
    return palette;
}

QColor contrastTextColour(const QColor &colour)
{
    // Undoes the sRGB gamma, since luminance is a weighted sum of linear channels. The palette's
    // grey 7F7F7F comes to about 0.21 and so gets white text.
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double l = 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
                     0.0722 * channel(colour.blueF());
    return l > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor stickyColourSwatchColour(const std::optional<QString> &stickyColour)
{
    if (!stickyColour || stickyColour->isEmpty())
        return QColor(Qt::white);
    bool ok = false;
    // Base 10 is explicit, so a leading zero is harmless: "08" picks entry 8, yellow. Text that is
    // not a number, or one outside 0 to 15, falls back to white.
    const int n = stickyColour->toInt(&ok, 10);
    return ok && n >= 0 && n <= 15 ? composerPalette()[n] : QColor(Qt::white);
}

bool isClearableFormatCode(QChar c)
{
    switch (c.unicode()) {
    case 0x02: case 0x03: case 0x0F: case 0x11: case 0x16: case 0x1D: case 0x1E: case 0x1F:
        return true;
    default:
        return false;
    }
}

QString withoutFormatCodes(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!isClearableFormatCode(c))
            out += c;
    return out;
}

// Gives the codes a fixed order for writing. 0x03 and 0x0F, which isClearableFormatCode also
// accepts, are not among them.
const QList<QChar> &stickyFormatOrder()
{
    static const QList<QChar> order = {QChar(0x02), QChar(0x1D), QChar(0x1F), QChar(0x1E), QChar(0x16), QChar(0x11)};
    return order;
}

#include "rendering/Highlight.h"

#include "core/Log.h"
#include "rendering/Graphemes.h"

#include <QSet>

namespace {

constexpr QStringView kTag = u"Highlight";

// Characters that may belong to a nick or a word.
const QString &boundaryClass()
{
    static const QString cls = QStringLiteral(
        "A-Za-z0-9\\x{00C0}-\\x{00D6}\\x{00D8}-\\x{00F6}\\x{00F8}-\\x{00FF}_\\[\\]\\\\\\^`{}|\\-");
    return cls;
}

QString wholeWordSource(const QString &alternatives)
{
    return QStringLiteral("(?:^|[^%1])(?:%2)(?![%1])").arg(boundaryClass(), alternatives);
}

// Leading settings lower PCRE2's limits for this pattern only. The depth
// and heap limits matter when the JIT is not available.
QString boundedSource(const QString &userPattern)
{
    return QStringLiteral("(*LIMIT_MATCH=%1)(*LIMIT_DEPTH=1000)(*LIMIT_HEAP=2048)")
               .arg(HighlightWords::kMatchLimit)
        + userPattern;
}

// Each problem with a word is told once per run, however often the list is
// compiled again or the word is tried.
void warnOnce(const QString &key, const QString &message)
{
    static QSet<QString> told;
    if (told.contains(key))
        return;
    told.insert(key);
    Log::warn(kTag, message);
}

// The text of a word between its slashes when the word is an expression.
bool userExpressionOf(const QString &word, QString &body)
{
    if (word.size() >= 3 && word.startsWith(u'/') && word.endsWith(u'/')) {
        body = word.mid(1, word.size() - 2);
        return true;
    }
    if (word.size() >= 4 && word.startsWith(u'/') && word.endsWith(QStringLiteral("/i"))) {
        body = word.mid(1, word.size() - 3);
        return true;
    }
    return false;
}

} // namespace

QRegularExpression wholeWordPattern(const QString &literal)
{
    return QRegularExpression(wholeWordSource(QRegularExpression::escape(literal)),
                              QRegularExpression::CaseInsensitiveOption);
}

HighlightWords::HighlightWords(const QStringList &words)
    : m_words(words)
{
    QStringList literals;
    for (const QString &raw : words) {
        const QString word = raw.trimmed();
        if (word.isEmpty())
            continue;
        QString body;
        if (!userExpressionOf(word, body)) {
            literals.append(QRegularExpression::escape(word));
            continue;
        }
        // A pattern may not raise the limits set in front of it.
        if (body.contains(QStringLiteral("(*LIMIT_"))) {
            warnOnce(QStringLiteral("limits:") + word,
                     QStringLiteral("Palabra de resaltado ignorada: %1 (no puede fijar sus propios límites)")
                         .arg(word));
            continue;
        }
        QRegularExpression regex(boundedSource(body), QRegularExpression::CaseInsensitiveOption);
        if (!regex.isValid()) {
            warnOnce(QStringLiteral("invalid:") + word,
                     QStringLiteral("Palabra de resaltado ignorada: %1 (expresión no válida: %2)")
                         .arg(word, regex.errorString()));
            continue;
        }
        regex.optimize();
        m_patterns.push_back(UserPattern{word, std::move(regex)});
    }
    if (!literals.isEmpty()) {
        m_literals = QRegularExpression(wholeWordSource(literals.join(u'|')),
                                        QRegularExpression::CaseInsensitiveOption);
        m_literals.optimize();
        m_hasLiterals = m_literals.isValid();
    }
}

bool HighlightWords::matches(const QString &text) const
{
    if (text.isEmpty())
        return false;
    const QString subject = withPairedSurrogates(text);
    if (m_hasLiterals && m_literals.match(subject).hasMatch())
        return true;
    for (const UserPattern &pattern : m_patterns) {
        const QRegularExpressionMatch match = pattern.regex.match(subject);
        if (match.hasMatch())
            return true;
        // An invalid match object is a matching error: the limit was hit.
        if (!match.isValid()) {
            warnOnce(QStringLiteral("limit:") + pattern.word,
                     QStringLiteral("La palabra de resaltado %1 superó su límite de búsqueda; se cuenta como sin coincidencia")
                         .arg(pattern.word));
        }
    }
    return false;
}

bool mentionsNick(const QString &text, const QString &nick)
{
    if (nick.isEmpty())
        return false;
    // Compiled once per nick; the session nick rarely changes.
    static QString lastNick;
    static QRegularExpression pattern;
    if (nick != lastNick || !pattern.isValid()) {
        lastNick = nick;
        pattern = wholeWordPattern(nick);
        pattern.optimize();
    }
    return pattern.match(withPairedSurrogates(text)).hasMatch();
}

bool matchesHighlightWords(const QString &text, const QStringList &words)
{
    if (words.isEmpty() || text.isEmpty())
        return false;
    // Compiled once per list: the settings change far less often than
    // messages arrive.
    // A few lists are kept so that callers with different lists do not
    // recompile (and log) on every message.
    static std::vector<std::unique_ptr<HighlightWords>> compiled;
    for (const auto &entry : compiled) {
        if (entry->words() == words)
            return entry->matches(text);
    }
    if (compiled.size() >= 4)
        compiled.erase(compiled.begin());
    compiled.push_back(std::make_unique<HighlightWords>(words));
    return compiled.back()->matches(text);
}

bool isHighlighted(const QString &text, const QString &nick, const QStringList &words)
{
    return mentionsNick(text, nick) || matchesHighlightWords(text, words);
}

/*
 * Turns one IRC line into an IrcMessage and back, and holds the escaping, cleaning and
 * source-splitting helpers around that. parseIrcLine and parseIrcBytes both feed the parseImpl
 * template, which walks the line once from left to right through tags, source, verb and
 * parameters, and gives nullopt if the line ends before a verb. Words on the way become strings
 * through makeString or through tables of shared strings built on first use and not changed
 * afterwards. serializeIrcLine goes the other way, changing or dropping text that would shift the
 * field boundaries. Apart from those tables no state is kept between calls.
 */
#include "irc/IrcMessage.h"

#include <QVarLengthArray>

#include <array>
#include <cstring>

// The grammar, after IRCv3:  ['@' tags ' '] [':' source ' '] verb *(' ' param) [' :' trailing]
// Runs of spaces are one separator. The same parser runs over raw UTF-8 bytes
// and over decoded text, so delimiters are only ever ASCII.

namespace {

// The cast to signed char makes bytes from 0x80 up negative, so the scan stops at the first
// non-ASCII byte. An all-ASCII run means the same in Latin-1 and UTF-8, which is why the cheaper
// conversion is exact here. Otherwise the whole run is decoded from its start, with U+FFFD for
// invalid bytes.
QString makeString(const char *p, qsizetype n)
{
    // Most fields are plain ASCII (nicks, hosts, tags, numerics): widening
    // them skips the decoder's per-call set-up.
    qsizetype i = 0;
    while (i < n && static_cast<signed char>(p[i]) >= 0)
        ++i;
    if (i == n)
        return QString::fromLatin1(p, n);
    return QString::fromUtf8(p, n);
}

// Copies the characters, so a parsed message does not depend on the buffer behind the caller's
// view.
QString makeString(const char16_t *p, qsizetype n)
{
    return QString(reinterpret_cast<const QChar *>(p), n);
}

template<typename Ch>
bool equalsAscii(const Ch *p, qsizetype n, const char *ascii, qsizetype asciiLen)
{
    // The length test comes first because p points into the middle of a line and has no
    // terminator; it also keeps "JOINED" from matching "JOIN".
    if (n != asciiLen)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != Ch(ascii[i]))
            return false;
    }
    return true;
}

// Verbs and tag keys repeat on every line; handing out shared strings for the
// common ones keeps the parser free of allocations for them.
struct Interned {
    const char *ascii;
    qsizetype len;
    QString value;
};

// Needs a string literal: sizeof counts the terminating zero, so "JOIN" is 5 bytes and gets len 4.
#define TERTULIA_INTERN(s) Interned{s, qsizetype(sizeof(s) - 1), QStringLiteral(s)}

// The size in the return type and in the static must be raised together with each added verb.
// Lookup runs from the front, so words placed early are found soonest.
const std::array<Interned, 34> &commonVerbs()
{
    static const std::array<Interned, 34> table = {
        TERTULIA_INTERN("PRIVMSG"), TERTULIA_INTERN("NOTICE"),  TERTULIA_INTERN("TAGMSG"),
        TERTULIA_INTERN("JOIN"),    TERTULIA_INTERN("PART"),    TERTULIA_INTERN("QUIT"),
        TERTULIA_INTERN("MODE"),    TERTULIA_INTERN("NICK"),    TERTULIA_INTERN("KICK"),
        TERTULIA_INTERN("TOPIC"),   TERTULIA_INTERN("PING"),    TERTULIA_INTERN("PONG"),
        TERTULIA_INTERN("CAP"),     TERTULIA_INTERN("AUTHENTICATE"), TERTULIA_INTERN("ACCOUNT"),
        TERTULIA_INTERN("AWAY"),    TERTULIA_INTERN("BATCH"),   TERTULIA_INTERN("INVITE"),
        TERTULIA_INTERN("ERROR"),   TERTULIA_INTERN("METADATA"), TERTULIA_INTERN("FAIL"),
        TERTULIA_INTERN("WARN"),    TERTULIA_INTERN("NOTE"),    TERTULIA_INTERN("CHGHOST"),
        TERTULIA_INTERN("SETNAME"), TERTULIA_INTERN("WALLOPS"), TERTULIA_INTERN("KILL"),
        TERTULIA_INTERN("USER"),    TERTULIA_INTERN("PASS"),    TERTULIA_INTERN("WHO"),
        TERTULIA_INTERN("WHOIS"),   TERTULIA_INTERN("NAMES"),   TERTULIA_INTERN("LIST"),
        TERTULIA_INTERN("OPER"),
    };
    return table;
}

const std::array<Interned, 12> &commonTagKeys()
{
    static const std::array<Interned, 12> table = {
        TERTULIA_INTERN("time"),         TERTULIA_INTERN("msgid"),        TERTULIA_INTERN("account"),
        TERTULIA_INTERN("batch"),        TERTULIA_INTERN("label"),        TERTULIA_INTERN("+typing"),
        TERTULIA_INTERN("+draft/reply"), TERTULIA_INTERN("+draft/react"), TERTULIA_INTERN("+reply"),
        TERTULIA_INTERN("+react"),       TERTULIA_INTERN("bot"),          TERTULIA_INTERN("+draft/typing"),
    };
    return table;
}

#undef TERTULIA_INTERN

// Filled on the first numeric seen. Index and text agree through zero padding to three digits:
// entry 1 is "001", entry 433 is "433".
const std::array<QString, 1000> &numericVerbs()
{
    static const std::array<QString, 1000> table = [] {
        std::array<QString, 1000> t;
        for (int i = 0; i < 1000; ++i)
            t[size_t(i)] = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        return t;
    }();
    return table;
}

// The returned pointer leads into a function-local static table, so it stays valid after the call;
// nullptr means no entry matches exactly, case included.
template<typename Ch, size_t N>
const QString *lookup(const std::array<Interned, N> &table, const Ch *p, qsizetype n)
{
    for (const Interned &entry : table) {
        if (equalsAscii(p, n, entry.ascii, entry.len))
            return &entry.value;
    }
    return nullptr;
}

// The command is kept as written: commands are compared exactly, so a word in
// lower case reaches no handler.
template<typename Ch>
QString makeVerb(const Ch *p, qsizetype n)
{
    // The length check guards the reads of p[1] and p[2]. For "433" the index is 4*100 + 3*10 + 3
    // = 433, always within 0 to 999 since each character is a digit.
    if (n == 3 && p[0] >= Ch('0') && p[0] <= Ch('9') && p[1] >= Ch('0') && p[1] <= Ch('9')
        && p[2] >= Ch('0') && p[2] <= Ch('9')) {
        return numericVerbs()[size_t((p[0] - Ch('0')) * 100 + (p[1] - Ch('0')) * 10 + (p[2] - Ch('0')))];
    }
    if (const QString *common = lookup(commonVerbs(), p, n))
        return *common;
    return makeString(p, n);
}

template<typename Ch>
QString makeTagKey(const Ch *p, qsizetype n)
{
    if (const QString *common = lookup(commonTagKeys(), p, n))
        return *common;
    return makeString(p, n);
}

const QString &emptyValue()
{
    static const QString empty = QStringLiteral("");
    return empty;
}

// Works on undecoded units, and decoding follows at the end. This is sound for UTF-8 because the
// bytes of a multi-byte character are all 0x80 or higher and cannot look like a backslash.
template<typename Ch>
QString unescapeTag(const Ch *p, qsizetype n)
{
    const Ch *backslash = nullptr;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == Ch('\\')) {
            backslash = p + i;
            break;
        }
    }
    if (!backslash)
        return makeString(p, n);
    QVarLengthArray<Ch, 256> out;
    // Each escape shrinks from two units to one, so the output never exceeds n and no append has
    // to grow the buffer.
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const Ch c = p[i];
        if (c != Ch('\\')) {
            out.append(c);
            continue;
        }
        // Stepping onto the escaped character consumes it with its backslash, so two backslashes
        // followed by "s" give a backslash and an "s", not a backslash and a space.
        if (++i == n)
            break; // a lone trailing backslash is dropped
        switch (p[i]) {
        case Ch(':'): out.append(Ch(';')); break;
        case Ch('s'): out.append(Ch(' ')); break;
        case Ch('\\'): out.append(Ch('\\')); break;
        case Ch('r'): out.append(Ch('\r')); break;
        case Ch('n'): out.append(Ch('\n')); break;
        default: out.append(p[i]); break;
        }
    }
    return makeString(out.constData(), out.size());
}

template<typename Ch>
std::optional<IrcMessage> parseImpl(const Ch *p, qsizetype n)
{
    // Shortens the view by any number of trailing CR or LF, so the line may be passed with or
    // without its ending.
    while (n > 0 && (p[n - 1] == Ch('\r') || p[n - 1] == Ch('\n')))
        --n;
    qsizetype i = 0;
    auto skipSpaces = [&] {
        while (i < n && p[i] == Ch(' '))
            ++i;
    };
    // Returns n when no space follows, so the last word of a line needs no special case.
    auto tokenEnd = [&](qsizetype from) {
        while (from < n && p[from] != Ch(' '))
            ++from;
        return from;
    };

    skipSpaces();
    if (i == n)
        return std::nullopt;

    IrcMessage message;
    if (p[i] == Ch('@')) {
        const qsizetype end = tokenEnd(i + 1);
        qsizetype start = i + 1;
        while (start < end) {
            qsizetype stop = start;
            qsizetype eq = -1;
            // Finds one tag's end and its first '='; later ones belong to the value. In
            // "@a=1;b;=x;c=" a gets "1", b gets null, "=x" is skipped because its key is empty,
            // and c gets an empty string.
            while (stop < end && p[stop] != Ch(';')) {
                if (eq < 0 && p[stop] == Ch('='))
                    eq = stop;
                ++stop;
            }
            const qsizetype keyEnd = eq >= 0 ? eq : stop;
            if (keyEnd > start) {
                if (message.tags.isEmpty())
                    message.tags.reserve(4);
                QString key = makeTagKey(p + start, keyEnd - start);
                // A key without '=' has a null value; "key=" an empty, non-null one.
                QString value;
                if (eq >= 0) {
                    value = unescapeTag(p + eq + 1, stop - eq - 1);
                    if (value.isNull())
                        value = emptyValue();
                }
                message.tags.emplace_back(std::move(key), std::move(value));
            }
            // Steps over the ';'. After the last tag this lands past end, which ends the loop.
            start = stop + 1;
        }
        i = end;
        skipSpaces();
        if (i == n)
            return std::nullopt;
    }

    if (p[i] == Ch(':')) {
        const qsizetype end = tokenEnd(i + 1);
        message.source = makeString(p + i + 1, end - i - 1);
        i = end;
        skipSpaces();
        if (i == n)
            return std::nullopt;
    }

    {
        // The verb has at least one character: the checks above guarantee that i is inside the
        // line and not on a space.
        const qsizetype end = tokenEnd(i);
        message.verb = makeVerb(p + i, end - i);
        i = end;
    }

    skipSpaces();
    if (i < n)
        message.params.reserve(4);
    while (i < n) {
        // A colon counts only at the start of a parameter, so "a:b" stays whole. Everything after
        // it is taken with its spaces: "PRIVMSG #a :hi  there" gives "#a" and "hi  there", and a
        // lone ":" gives an empty parameter.
        if (p[i] == Ch(':')) {
            message.params.append(makeString(p + i + 1, n - i - 1));
            break;
        }
        const qsizetype end = tokenEnd(i);
        message.params.append(makeString(p + i, end - i));
        i = end;
        skipSpaces();
    }
    return message;
}

// Must name the same characters as the switch in escapeTagValue, which returns its input unchanged
// when this finds none.
bool needsEscape(QChar c)
{
    const char16_t u = c.unicode();
    return u == u';' || u == u' ' || u == u'\\' || u == u'\r' || u == u'\n';
}

} // namespace

// True also for a key without a value, where tag() returns the same null string as for an absent
// key.
bool IrcMessage::hasTag(QStringView key) const
{
    for (const auto &tag : tags) {
        if (tag.first == key)
            return true;
    }
    return false;
}

QString IrcMessage::tag(QStringView key) const
{
    // A repeated key: the last one counts.
    for (auto it = tags.crbegin(); it != tags.crend(); ++it) {
        if (it->first == key)
            return it->second;
    }
    return QString();
}

// The index is signed, so a negative one also gives a null string.
QString IrcMessage::param(qsizetype i) const
{
    return i >= 0 && i < params.size() ? params.at(i) : QString();
}

QString IrcMessage::sourceNick() const
{
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == u'!' || c == u'@')
            return source.left(i);
    }
    return source;
}

// The '@' is searched after the '!'. For "nick!user@host" they sit at 4 and 9, so 9 - 4 - 1 = 4
// characters are taken; without an '@' the user runs to the end.
QString IrcMessage::sourceUser() const
{
    const qsizetype bang = source.indexOf(u'!');
    if (bang < 0)
        return QString();
    const qsizetype at = source.indexOf(u'@', bang + 1);
    return at < 0 ? source.mid(bang + 1) : source.mid(bang + 1, at - bang - 1);
}

QString IrcMessage::sourceHost() const
{
    const qsizetype at = source.indexOf(u'@');
    return at < 0 ? QString() : source.mid(at + 1);
}

QString decodeIrcLine(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

// "irc.example.org" counts as a server, while a bare "nick" does not, having no dot. An empty
// source counts as one too.
bool IrcMessage::sourceIsServer() const
{
    if (source.isEmpty())
        return true;
    return !source.contains(u'!') && !source.contains(u'@') && source.contains(u'.');
}

int ircNumeric(QStringView verb)
{
    // With the length fixed at three and each character checked, signs and blanks are refused and
    // the value stays within 0 to 999; "005" gives 5.
    if (verb.size() != 3)
        return -1;
    int value = 0;
    for (QChar c : verb) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

std::optional<IrcMessage> parseIrcLine(QStringView line)
{
    return parseImpl(line.utf16(), line.size());
}

std::optional<IrcMessage> parseIrcBytes(const char *data, qsizetype size)
{
    if (!data || size <= 0)
        return std::nullopt;
    return parseImpl(data, size);
}

// Each escaped character grows by one, so the extra 8 covers eight escapes before the string must
// grow. "a;b c" becomes "a\:b\sc".
QString escapeTagValue(QStringView value)
{
    qsizetype first = 0;
    while (first < value.size() && !needsEscape(value[first]))
        ++first;
    if (first == value.size())
        return value.toString();
    QString out;
    out.reserve(value.size() + 8);
    out.append(value.left(first));
    for (qsizetype i = first; i < value.size(); ++i) {
        const QChar c = value[i];
        switch (c.unicode()) {
        case u';': out.append(QLatin1String("\\:")); break;
        case u' ': out.append(QLatin1String("\\s")); break;
        case u'\\': out.append(QLatin1String("\\\\")); break;
        case u'\r': out.append(QLatin1String("\\r")); break;
        case u'\n': out.append(QLatin1String("\\n")); break;
        default: out.append(c); break;
        }
    }
    return out;
}

QString unescapeTagValue(QStringView value)
{
    return unescapeTag(value.utf16(), value.size());
}

// The characters are removed without a substitute, so "a", CR, LF, "b" becomes "ab". A CR LF left
// inside would split the text into two IRC lines.
QString sanitizeOutgoingLine(QStringView line)
{
    auto bad = [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\0'; };
    qsizetype first = 0;
    while (first < line.size() && !bad(line[first]))
        ++first;
    if (first == line.size())
        return line.toString();
    QString out;
    out.reserve(line.size());
    out.append(line.left(first));
    for (qsizetype i = first; i < line.size(); ++i) {
        if (!bad(line[i]))
            out.append(line[i]);
    }
    return out;
}

// Line breaks are escaped in tag values but pass through unchanged in the other fields, so the
// result has to go through sanitizeOutgoingLine before it is written.
QString serializeIrcLine(const IrcMessage &message)
{
    QString out;
    out.reserve(64 + message.source.size() + message.verb.size());
    if (!message.tags.isEmpty()) {
        out.append(u'@');
        bool first = true;
        for (const auto &[key, value] : message.tags) {
            QString cleanKey = key;
            // Keys have no escape form, so characters that would end the key or the tag section
            // are taken out.
            cleanKey.remove(u' ').remove(u';').remove(u'=');
            if (cleanKey.isEmpty())
                continue;
            if (!first)
                out.append(u';');
            first = false;
            out.append(cleanKey);
            // Null and empty values are both written as the bare key, so "key=" comes back as
            // "key" after a round trip.
            if (!value.isEmpty()) {
                out.append(u'=');
                out.append(escapeTagValue(value));
            }
        }
        out.append(u' ');
    }
    if (!message.source.isEmpty()) {
        out.append(u':');
        QString source = message.source;
        out.append(source.remove(u' '));
        out.append(u' ');
    }
    out.append(message.verb);
    for (qsizetype i = 0; i < message.params.size(); ++i) {
        const QString &param = message.params.at(i);
        if (i + 1 == message.params.size()) {
            out.append(u' ');
            // The colon is added where the parser would otherwise lose or cut the parameter: an
            // empty one would vanish, a leading ':' would be swallowed, and a space would split
            // it.
            if (param.isEmpty() || param.startsWith(u':') || param.contains(u' '))
                out.append(u':');
            out.append(param);
            break;
        }
        // A middle parameter cannot hold a blank or start with ':'; such text
        // would change which parameters the server sees.
        QString middle = param;
        // Spaces go first because removing them can bring a colon to the front: " :x" becomes ":x"
        // and then "x".
        middle.remove(u' ');
        while (middle.startsWith(u':'))
            middle.remove(0, 1);
        // Nothing can stand for an empty middle parameter, so it is left out and the following
        // ones move one place forward.
        if (middle.isEmpty())
            continue;
        out.append(u' ');
        out.append(middle);
    }
    return out;
}

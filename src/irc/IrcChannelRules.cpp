/*
 * Turns pieces of IRC text into channel state and verdicts: whether a name is a nick or a server,
 * what a mode change does, who a NAMES entry describes and how a refused join is worded. Only
 * applyModes changes anything, and only the channel passed to it; the other functions work from
 * their arguments alone. An IrcModeTable decides which letters take an argument and how prefix
 * symbols rank. Both applyModes and parseNamesEntry add symbols through addPrefixSymbol, so stored
 * prefixes share one order.
 */
#include "irc/IrcChannelRules.h"

#include <QSet>

namespace {

// A channel with no table of its own is read with the fallback one, so mode letters can always be
// looked up.
const IrcModeTable &tableOf(const IrcChannel &channel)
{
    return channel.modeTable ? *channel.modeTable : *IrcModeTable::fallback();
}

// Drops every colon, not just a leading one: `:a:b` becomes `ab`.
QString withoutColons(const QString &text)
{
    if (!text.contains(u':'))
        return text;
    QString out = text;
    out.remove(QLatin1Char(':'));
    return out;
}

// The set is built on the first call and kept. Its entries are lower case, so a caller has to
// lower its text before looking it up.
const QSet<QString> &hostSuffixes()
{
    static const QSet<QString> suffixes = [] {
        const char *const list[] = {
            "org", "com", "net", "edu", "gov", "io", "co", "uk", "de", "fr", "es", "it", "nl", "be", "ch", "at",
            "se", "no", "dk", "fi", "pl", "cz", "sk", "hu", "ro", "bg", "gr", "pt", "ie", "lu", "mt", "cy", "ee",
            "lv", "lt", "si", "hr", "rs", "ba", "mk", "al", "me", "is", "li", "ad", "mc", "sm", "va", "by", "ua",
            "md", "ge", "am", "az", "kz", "uz", "tm", "tj", "kg", "mn", "cn", "jp", "kr", "in", "au", "nz", "za",
            "br", "mx", "ar", "cl", "pe", "ve", "ec", "uy", "py", "bo", "cr", "pa", "do", "gt", "hn", "ni", "sv",
            "bz", "jm", "tt", "bb", "gd", "lc", "vc", "ag", "bs", "dm", "kn", "sr", "gy", "fk", "ai", "vg", "ky",
            "bm", "tc", "ms", "pw", "fm", "mh", "nr", "ki", "tv", "to", "ws", "sb", "vu", "nc", "pf", "as", "gu",
            "mp", "pr", "vi", "um", "info", "biz", "xyz", "online", "site", "club", "app", "dev", "cat", "eu",
            "tk", "ru", "ir", "tr", "il", "eg", "ma", "dz", "tn", "ng", "ke", "gh", "sn", "ci", "cm", "ao", "mz",
            "tw", "hk", "sg", "my", "th", "vn", "ph", "id", "pk", "bd", "lk", "np", "sa", "ae", "qa", "kw", "om",
            "bh", "jo", "lb", "sy", "iq", "af", "cu", "ht", "local", "lan", "test", "example", "us", "ca",
        };
        QSet<QString> s;
        for (const char *t : list)
            s.insert(QString::fromLatin1(t));
        return s;
    }();
    return suffixes;
}

// Digits are absent because a nick may not begin with one; isValidNickText allows them from the
// second character on.
bool isNickStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'[' || u == u']' || u == u'\\'
           || u == u'`' || u == u'_' || u == u'^' || u == u'{' || u == u'|' || u == u'}' || u == u'-';
}

} // namespace

// Only ASCII letters, digits and the listed signs pass, so `ana2` is valid while `2ana` and `añа`
// are not. Length isn't checked.
bool isValidNickText(QStringView nick)
{
    if (nick.isEmpty() || !isNickStart(nick[0]))
        return false;
    for (qsizetype i = 1; i < nick.size(); ++i) {
        const QChar c = nick[i];
        if (!isNickStart(c) && !(c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

// Two dots are enough whatever the ending, so `a.b.c` counts as a server. With a single dot the
// last part must be a known suffix: `irc.org` passes and `foo.bar` doesn't.
bool looksLikeServerName(QStringView name)
{
    if (!name.contains(u'.'))
        return false;
    const QList<QStringView> parts = name.split(u'.');
    if (parts.size() >= 3)
        return true;
    return hostSuffixes().contains(parts.last().toString().toLower());
}

// Adding `@` to a held `+` gives `@+` when the table ranks `@` higher. A symbol already held
// returns the text as it was, without sorting it again.
QString addPrefixSymbol(QStringView held, QChar symbol, const IrcModeTable &table)
{
    if (held.contains(symbol))
        return held.toString();
    QString out = held.toString() + symbol;
    // Highest first, by the server's order; unknown symbols go last.
    std::stable_sort(out.begin(), out.end(), [&table](QChar a, QChar b) {
        const int ra = table.rankOfSymbol(a);
        const int rb = table.rankOfSymbol(b);
        // A negative rank means the table doesn't know the symbol. All of those get 1000, compare
        // as equal and so keep their relative order in the stable sort.
        return (ra < 0 ? 1000 : ra) < (rb < 0 ? 1000 : rb);
    });
    return out;
}

QString removePrefixSymbol(QStringView held, QChar symbol)
{
    QString out = held.toString();
    out.remove(symbol);
    return out;
}

// Reads the letters from left to right; a sign holds until the next one, and arguments are used up
// in order. With `o` and `v` as prefix modes, `+o-v` with `ana` and `luis` gives `ana` the
// operator symbol and takes voice from `luis`. The result is also true when a prefix or argument
// mode repeats what was already set.
bool applyModes(IrcChannel &channel, QStringView modeText, const QStringList &arguments)
{
    const IrcModeTable &table = tableOf(channel);
    // Letters before the first sign count as added.
    bool adding = true;
    bool changed = false;
    qsizetype next = 0;
    // The position moves only when a value is handed out, so letters without an argument left get
    // nothing instead of reading past the end.
    auto takeArgument = [&]() -> std::optional<QString> {
        if (next >= arguments.size())
            return std::nullopt;
        return withoutColons(arguments[next++]);
    };
    auto setMode = [&](const QString &key) {
        if (adding)
            channel.modes.insert(key);
        else
            channel.modes.remove(key);
    };

    for (QChar letter : modeText) {
        if (letter == u'+') {
            adding = true;
            continue;
        }
        if (letter == u'-') {
            adding = false;
            continue;
        }
        const QString key(letter);
        switch (table.argumentOf(letter)) {
        case IrcModeTable::Argument::Prefix: {
            // Taken before the user is looked up, so that an unknown nick still uses its argument
            // and the letters after it get theirs.
            const std::optional<QString> nick = takeArgument();
            if (!nick)
                break;
            const qsizetype i = channel.indexOfUser(*nick);
            if (i < 0)
                break;
            // The name as the users list spells it is the key into prefixes, not the spelling in
            // the mode line.
            const QString &stored = channel.users[i];
            const QChar symbol = table.symbolForLetter(letter);
            const QString held = channel.prefixes.value(stored);
            const QString now = adding ? addPrefixSymbol(held, symbol, table) : removePrefixSymbol(held, symbol);
            // A user who loses the last symbol has no entry at all, rather than an empty one.
            if (now.isEmpty())
                channel.prefixes.remove(stored);
            else
                channel.prefixes.insert(stored, now);
            changed = true;
            break;
        }
        case IrcModeTable::Argument::List:
            // The entry isn't stored here, but its argument must still be used up: in `+bo mask
            // ana`, skipping this would hand `mask` to `o`.
            takeArgument();
            break;
        case IrcModeTable::Argument::Always:
        case IrcModeTable::Argument::WhenSet: {
            std::optional<QString> argument;
            // The direction matters: a limit commonly comes with a number when set and without one
            // when removed, and taking one anyway would rob the next letter.
            if (table.takesArgument(letter, adding))
                argument = takeArgument();
            if (letter == u'k') {
                // Setting a key without an argument leaves the known key as it was; removing it
                // clears the key whatever argument came along.
                if (adding && argument)
                    channel.key = *argument;
                else if (!adding)
                    channel.key.reset();
            } else if (letter == u'l') {
                if (adding) {
                    bool ok = false;
                    const int limit = argument ? argument->trimmed().toInt(&ok) : 0;
                    // `50` is stored as 50, while a missing or non-numeric argument leaves no
                    // limit, even if there was one before.
                    channel.userLimit = ok ? std::optional<int>(limit) : std::nullopt;
                } else {
                    channel.userLimit.reset();
                }
            }
            setMode(key);
            changed = true;
            break;
        }
        case IrcModeTable::Argument::None:
            // A plain flag counts as a change only when it flips: `+n` on a channel that already
            // has `n` does nothing.
            if (adding != channel.modes.contains(key)) {
                setMode(key);
                changed = true;
            }
            break;
        }
    }
    return changed;
}

std::optional<NamesEntry> parseNamesEntry(QStringView entry, const IrcModeTable &table)
{
    QStringView rest = entry.trimmed();
    QString prefix;
    while (!rest.isEmpty() && table.isPrefixSymbol(rest[0])) {
        prefix = addPrefixSymbol(prefix, rest[0], table);
        rest = rest.mid(1);
    }
    while (rest.startsWith(u':'))
        rest = rest.mid(1);
    std::optional<QString> host;
    const qsizetype bang = rest.indexOf(u'!');
    if (bang >= 0) {
        const QStringView userHost = rest.mid(bang + 1);
        const qsizetype at = userHost.indexOf(u'@');
        // The host is set only when something follows the `@`. `ana!u` and `ana!u@` leave it
        // unset, but the nick still counts.
        if (at >= 0 && at + 1 < userHost.size())
            host = userHost.mid(at + 1).toString();
        rest = rest.left(bang);
    }
    // What is left must be spelled like a nick; otherwise the entry gives nothing instead of a
    // user with a broken name.
    if (rest.isEmpty() || rest.startsWith(u'#') || !isValidNickText(rest))
        return std::nullopt;
    return NamesEntry{rest.toString(), prefix, host};
}

// A numeric without a text of its own gets the general wording, so the result is never empty.
QString joinRefusalText(int numeric)
{
    switch (numeric) {
    case 404: return QStringLiteral("No puedes acceder al canal");
    case 473: return QStringLiteral("Canal solo por invitación");
    case 474: return QStringLiteral("Baneado del canal");
    case 475: return QStringLiteral("Clave de canal incorrecta");
    case 477: return QStringLiteral("Nick registrado requerido");
    default: return QStringLiteral("No puedes entrar al canal");
    }
}

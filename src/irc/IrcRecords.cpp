/*
 * Turns a server's mode announcements into a table of prefix and channel modes, and keeps the
 * conversation state that is read through it. A role is found in steps: IrcChannel::roleOf fetches
 * a nick's prefix text, highestPrefix picks its best symbol, letterForSymbol maps that to a mode
 * letter and roleOfLetter maps the letter to a role. upsertUser and removeUser keep users, hosts
 * and prefixes in step by keying both hashes with the spelling held in users. The name helpers at
 * the end reduce typed channel names to keys.
 */
#include "irc/IrcRecords.h"

namespace {

IrcRole roleOfLetter(QChar letter)
{
    switch (letter.unicode()) {
    case u'q': return IrcRole::Owner;
    case u'a': return IrcRole::Admin;
    case u'o': return IrcRole::Operator;
    case u'h': return IrcRole::Halfop;
    case u'v': return IrcRole::Voice;
    default: return IrcRole::None;
    }
}

} // namespace

bool IrcModeTable::parsePrefix(QStringView value)
{
    if (value.isEmpty()) {
        // "PREFIX=": the server has no prefix modes at all.
        prefixLetters.clear();
        prefixSymbols.clear();
        prefixFromServer = true;
        return true;
    }
    if (!value.startsWith(u'('))
        return false;
    const qsizetype close = value.indexOf(u')');
    if (close < 0)
        return false;
    // For "(ov)@+" close is 3, so the letters are "ov" and the symbols "@+"; equal lengths matter
    // because the two strings are paired by index.
    const QStringView letters = value.mid(1, close - 1);
    const QStringView symbols = value.mid(close + 1);
    if (letters.size() != symbols.size())
        return false;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        if (letters[i].isSpace() || symbols[i].isSpace() || !letters[i].isPrint() || !symbols[i].isPrint())
            return false;
    }
    // The fields are written only after the checks have passed, so a malformed value cannot leave
    // a half-updated table.
    prefixLetters = letters.toString();
    prefixSymbols = symbols.toString();
    prefixFromServer = true;
    return true;
}

bool IrcModeTable::parseChanModes(QStringView value)
{
    // split keeps empty groups, so ",,," is accepted and empties the four lists, while groups past
    // the fourth are ignored.
    const QList<QStringView> groups = value.split(u',');
    if (groups.size() < 4)
        return false;
    listModes = groups[0].toString();
    alwaysArgModes = groups[1].toString();
    setArgModes = groups[2].toString();
    flagModes = groups[3].toString();
    return true;
}

QChar IrcModeTable::symbolForLetter(QChar letter) const
{
    const qsizetype i = prefixLetters.indexOf(letter);
    return i < 0 || i >= prefixSymbols.size() ? QChar() : prefixSymbols[i];
}

QChar IrcModeTable::letterForSymbol(QChar symbol) const
{
    const qsizetype i = prefixSymbols.indexOf(symbol);
    return i < 0 || i >= prefixLetters.size() ? QChar() : prefixLetters[i];
}

QString IrcModeTable::highestPrefix(QStringView symbols) const
{
    int best = -1;
    for (QChar c : symbols) {
        const int rank = rankOfSymbol(c);
        // A lower index means a higher rank: with the default table "+@" gives 4, then 2, and "@"
        // wins. Symbols outside the table rank -1 and are skipped.
        if (rank >= 0 && (best < 0 || rank < best))
            best = rank;
    }
    return best < 0 ? QString() : QString(prefixSymbols[best]);
}

IrcModeTable::Argument IrcModeTable::argumentOf(QChar letter) const
{
    if (prefixLetters.contains(letter))
        return Argument::Prefix;
    if (listModes.contains(letter))
        return Argument::List;
    if (alwaysArgModes.contains(letter))
        return Argument::Always;
    if (setArgModes.contains(letter))
        return Argument::WhenSet;
    return Argument::None;
}

bool IrcModeTable::takesArgument(QChar letter, bool adding) const
{
    switch (argumentOf(letter)) {
    case Argument::Prefix:
    case Argument::List:
    case Argument::Always:
        return true;
    case Argument::WhenSet:
        // With the default table, l takes an argument in +l but none in -l.
        return adding;
    case Argument::None:
        break;
    }
    return false;
}

std::shared_ptr<const IrcModeTable> IrcModeTable::fallback()
{
    static const auto table = std::make_shared<const IrcModeTable>();
    return table;
}

IrcRole ircRoleOfPrefix(QStringView prefix, const IrcModeTable &table)
{
    const QString highest = table.highestPrefix(prefix);
    if (highest.isEmpty())
        return IrcRole::None;
    // The role hangs on the letter, not the symbol: under "(ov)!+", "!" maps to o and so to
    // Operator. A prefix letter other than q, a, o, h or v gives None.
    return roleOfLetter(table.letterForSymbol(highest[0]));
}

QString ircRoleName(IrcRole role)
{
    switch (role) {
    case IrcRole::Owner: return QStringLiteral("owner");
    case IrcRole::Admin: return QStringLiteral("admin");
    case IrcRole::Operator: return QStringLiteral("operator");
    case IrcRole::Halfop: return QStringLiteral("halfop");
    case IrcRole::Voice: return QStringLiteral("voice");
    case IrcRole::None: break;
    }
    return QString();
}

QString prefixFromStatus(QStringView status, const IrcModeTable &table)
{
    for (QChar symbol : table.prefixSymbols) {
        // Walking the table rather than the status makes rank decide: "H*@+" fails on ~ and &,
        // then returns "@", wherever it stands in the text.
        if (status.contains(symbol))
            return QString(symbol);
    }
    return QString();
}

std::optional<QString> IrcChannel::prefixOf(QStringView nick) const
{
    const QString exact = nick.toString();
    if (auto it = prefixes.constFind(exact); it != prefixes.constEnd())
        return *it;
    // The hash compares keys exactly, so a nick in another casing needs this linear scan.
    for (auto it = prefixes.constBegin(); it != prefixes.constEnd(); ++it) {
        if (it.key().compare(nick, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return std::nullopt;
}

IrcRole IrcChannel::roleOf(QStringView nick) const
{
    const std::optional<QString> prefix = prefixOf(nick);
    if (!prefix)
        return IrcRole::None;
    return ircRoleOfPrefix(*prefix, modeTable ? *modeTable : *IrcModeTable::fallback());
}

qsizetype IrcChannel::indexOfUser(QStringView nick) const
{
    for (qsizetype i = 0; i < users.size(); ++i) {
        if (users[i].compare(nick, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void IrcChannel::upsertUser(const QString &nick, const std::optional<QString> &host,
                            const std::optional<QString> &prefix)
{
    const qsizetype i = indexOfUser(nick);
    // If users holds "Ana" and the call says "ana", host and prefix go under "Ana", so no second
    // key arises. An absent optional leaves the old value alone; an empty string replaces it, so a
    // lost prefix can be recorded.
    QString stored = nick;
    if (i < 0)
        users.append(nick);
    else
        stored = users[i];
    if (host)
        hosts.insert(stored, *host);
    if (prefix)
        prefixes.insert(stored, *prefix);
}

void IrcChannel::removeUser(QStringView nick)
{
    const qsizetype i = indexOfUser(nick);
    if (i < 0)
        return;
    // Both hashes need the stored spelling, which may differ in case from nick.
    const QString stored = users.takeAt(i);
    hosts.remove(stored);
    prefixes.remove(stored);
}

void IrcChannel::upsertBan(const BanEntry &entry)
{
    for (BanEntry &existing : banList) {
        if (existing.mask.compare(entry.mask, Qt::CaseInsensitive) == 0) {
            // Replaces the whole entry, mask spelling included, but keeps its place in the list.
            existing = entry;
            return;
        }
    }
    banList.append(entry);
}

bool IrcChannel::addMessage(const ChatMessage &message)
{
    return messages.append(message, maxMessages);
}

bool IrcChannel::addMessage(ChatMessagePtr message)
{
    return messages.append(std::move(message), maxMessages);
}

IrcUserInfo IrcUserInfo::copyWith(const Changes &c) const
{
    // A change counts when its optional holds a value, so isAway = false is applied; awayMessage
    // then keeps its old text unless a new one is given.
    IrcUserInfo next = *this;
    if (c.server) next.server = c.server;
    if (c.serverInfo) next.serverInfo = c.serverInfo;
    if (c.idleSeconds) next.idleSeconds = c.idleSeconds;
    if (c.signOn) next.signOn = c.signOn;
    if (c.channels) next.channels = *c.channels;
    if (c.isAway) next.isAway = *c.isAway;
    if (c.awayMessage) next.awayMessage = c.awayMessage;
    if (c.isOperator) next.isOperator = *c.isOperator;
    if (c.operatorText) next.operatorText = c.operatorText;
    if (c.isSecure) next.isSecure = *c.isSecure;
    return next;
}

QString normalizeChannelName(QStringView name)
{
    if (name.isEmpty())
        return name.toString();
    QStringView s = name.trimmed();
    while (s.startsWith(u':'))
        s = s.mid(1).trimmed();
    // Cuts a run of leading hashes down to one: "###x" becomes "#x".
    while (s.startsWith(u"##"))
        s = s.mid(1);
    QString out = s.startsWith(u'#') ? s.toString() : QStringLiteral("#") + s.toString();
    out = out.toLower();
    if (!out.contains(u":#"))
        return out;
    // "a:#b" has become "#a:#b" by now, and this step makes it "#a#b".
    out.replace(QStringLiteral(":#"), QStringLiteral("#"));
    out.replace(QStringLiteral("::"), QStringLiteral(":"));
    if (out.startsWith(u':'))
        out.remove(0, 1);
    if (!out.startsWith(u'#'))
        out.prepend(u'#');
    return out.toLower();
}

std::optional<QString> normalizeOrNone(const std::optional<QString> &name)
{
    if (!name || name->isEmpty())
        return std::nullopt;
    return normalizeChannelName(*name);
}

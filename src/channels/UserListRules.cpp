/*
 * Turns a channel's nicks and prefixes into the grouped rows of the user list, and answers who may
 * manage a channel and who is in its video conference. A build runs in two steps:
 * rankUserListEntries makes one sorted entry per nick, then userListItemsFromRanked filters by the
 * search text and puts a header wherever the group label changes. Rank and label are computed
 * separately, so a change to one usually needs a matching change to the other. The functions keep
 * no state between calls and work on the records the caller passes in.
 */
#include "channels/UserListRules.h"

#include <algorithm>

namespace {
IrcRole roleOfLetterSymbol(QChar symbol, const IrcModeTable &table)
{
    if (table.isPrefixSymbol(symbol))
        return ircRoleOfPrefix(QStringView(&symbol, 1), table);
    switch (symbol.unicode()) {
    case u'~':
    case u'&': return IrcRole::Owner;
    case u'!': return IrcRole::Admin;
    case u'@': return IrcRole::Operator;
    case u'%':
    case u'h': return IrcRole::Halfop;
    case u'+': return IrcRole::Voice;
    default: return IrcRole::None;
    }
}
} // namespace

QSet<IrcRole> userListRoles(QStringView prefix, const IrcModeTable &table)
{
    QSet<IrcRole> roles;
    for (QChar c : prefix) {
        const IrcRole role = roleOfLetterSymbol(c, table);
        if (role != IrcRole::None)
            roles.insert(role);
    }
    return roles;
}

// std::max compares the enumerators themselves, so the result depends on the order in which
// IrcRole declares its values; reordering them changes which role wins.
IrcRole highestUserListRole(QStringView prefix, const IrcModeTable &table)
{
    IrcRole best = IrcRole::None;
    for (QChar c : prefix)
        best = std::max(best, roleOfLetterSymbol(c, table));
    return best;
}

int userListRank(IrcRole role, bool isRobot, bool isDj)
{
    // The DJ rule comes before the role, so an owner who is the DJ ranks 5 instead of 0. A robot
    // that is also the DJ skips it and ranks 6.
    if (isDj && !isRobot)
        return 5;
    if (isRobot)
        return 6;
    switch (role) {
    case IrcRole::Owner: return 0;
    case IrcRole::Admin: return 1;
    case IrcRole::Operator: return 2;
    case IrcRole::Voice: return 3;   // voiced users come before half-operators
    case IrcRole::Halfop: return 4;
    case IrcRole::None: break;
    }
    return 7;
}

QString userListGroupLabel(bool hasRecord, bool isRobot, IrcRole role)
{
    if (!hasRecord)
        return QStringLiteral("👤 Usuarios");
    // Tested before the role, as in userListRank: a bot with operator status is listed under the
    // bots, not the operators.
    if (isRobot)
        return QStringLiteral("🤖 Bots");
    switch (role) {
    case IrcRole::Owner: return QStringLiteral("👑 Dueños");
    case IrcRole::Admin: return QStringLiteral("🛡️ Admins");
    case IrcRole::Operator: return QStringLiteral("⚡ Ops");
    case IrcRole::Halfop: return QStringLiteral("🎵 Halfops");
    case IrcRole::Voice: return QStringLiteral("🎙️ Voice");
    case IrcRole::None: break;
    }
    return QStringLiteral("👤 Usuarios");
}

// Orders by rank, then by lower-cased nick. Entries equal in both have no guaranteed order,
// because std::sort is not stable.
bool compareUserListEntries(const UserListEntry &a, const UserListEntry &b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank;
    return a.lower < b.lower;
}

QString userListDjLower(const UserListInputs &in)
{
    const bool radio = in.conversation.toLower() == QLatin1String("#ondinaradio");
    // An empty result means no DJ, and makeUserListEntry then marks nobody, not even for an empty
    // nick.
    return radio && in.djText ? in.djText->toLower() : QString();
}

UserListEntry makeUserListEntry(const UserListInputs &in, const QString &nick, const QString &djLower,
                                const IrcModeTable &table, const QHash<QString, QString> *lowerPrefixes)
{
    UserListEntry e;
    e.nick = nick;
    e.lower = nick.toLower();
    if (in.record) {
        // Exact spelling first, then ignoring case.
        if (auto it = in.record->prefixes.constFind(nick); it != in.record->prefixes.constEnd())
            e.prefix = *it;
        else if (lowerPrefixes) {
            // A miss in the map is final: the map already covers the record's prefixes, so
            // prefixOf is only called when no map was given.
            if (auto lt = lowerPrefixes->constFind(e.lower); lt != lowerPrefixes->constEnd())
                e.prefix = *lt;
        } else
            e.prefix = in.record->prefixOf(nick);
        // Without a prefix the role stays None, which gives rank 7 unless the nick is a robot or
        // the DJ.
        if (e.prefix)
            e.role = highestUserListRole(*e.prefix, table);
        e.robot = in.isRobot && in.isRobot(*in.record, nick);
    }
    e.dj = !djLower.isEmpty() && e.lower == djLower;
    e.rank = userListRank(e.role, e.robot, e.dj);
    return e;
}

QList<UserListEntry> rankUserListEntries(const UserListInputs &in)
{
    const QStringList &users = in.record ? in.record->users : in.users;
    const QString dj = userListDjLower(in);
    const IrcModeTable &table = in.record && in.record->modeTable ? *in.record->modeTable : *IrcModeTable::fallback();
    // Prefixes by lower-cased nick, built once: a per-nick case-insensitive
    // scan would make a large channel quadratic.
    QHash<QString, QString> lowerPrefixes;
    if (in.record) {
        lowerPrefixes.reserve(in.record->prefixes.size());
        for (auto it = in.record->prefixes.constBegin(); it != in.record->prefixes.constEnd(); ++it)
            lowerPrefixes.insert(it.key().toLower(), it.value());
    }
    QList<UserListEntry> entries;
    entries.reserve(users.size());
    for (const QString &nick : users)
        entries.append(makeUserListEntry(in, nick, dj, table, &lowerPrefixes));
    std::sort(entries.begin(), entries.end(), compareUserListEntries);
    return entries;
}

bool userListEntryShown(const UserListEntry &e, const QString &lowerSearch)
{
    return lowerSearch.isEmpty() || e.lower.contains(lowerSearch);
}

QString userListHeaderKey(const QString &label, int occurrence)
{
    // Headers' keys start with a control character, nicks never do.
    return QChar(1) + label + QChar(1) + QString::number(occurrence);
}

QList<UserListItem> userListItemsFromRanked(QList<UserListEntry> ranked, bool hasRecord, const QString &lowerSearch)
{
    QList<UserListItem> items;
    QString lastLabel;
    bool anyLabel = false;
    QHash<QString, int> occurrences;
    for (UserListEntry &e : ranked) {
        // Filtering comes before the header logic, so a group with no matching nick gets no
        // header.
        if (!userListEntryShown(e, lowerSearch))
            continue;
        const QString label = userListGroupLabel(hasRecord, e.robot, e.role);
        if (!anyLabel || label != lastLabel) {
            // A label can return later in the list. With an owner, a voiced user and a DJ who is
            // also an owner, the ranks are 0, 3 and 5, so the owners' header appears twice, with
            // occurrences 0 and 1, and the two keys stay distinct.
            const int n = occurrences[label]++;
            items.append({label, true, {}, userListHeaderKey(label, n)});
            lastLabel = label;
            anyLabel = true;
        }
        UserListItem item;
        // The nick and its lower-cased form are copied out before the entry is moved; after the
        // move they could not be relied on.
        item.text = e.nick;
        item.key = e.lower;
        item.entry = std::move(e);
        items.append(std::move(item));
    }
    return items;
}

QList<UserListItem> buildUserListItems(const UserListInputs &in)
{
    return userListItemsFromRanked(rankUserListEntries(in), in.record != nullptr, in.search.toLower());
}

bool rolesCanManage(const QSet<IrcRole> &roles)
{
    return roles.contains(IrcRole::Owner) || roles.contains(IrcRole::Admin) || roles.contains(IrcRole::Operator)
           || roles.contains(IrcRole::Halfop);
}

// The exact lookup is a single hash access; only a miss costs a scan of the keys. The returned
// pointer refers into `channels`, so it holds only while that hash lives and is not modified.
const IrcChannel *findChannelIgnoringCase(const QHash<QString, IrcChannel> &channels, const QString &name,
                                          QString *foundKey)
{
    if (auto it = channels.constFind(name); it != channels.constEnd()) {
        if (foundKey)
            *foundKey = it.key();
        return &*it;
    }
    for (auto it = channels.constBegin(); it != channels.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            if (foundKey)
                *foundKey = it.key();
            return &*it;
        }
    return nullptr;
}

bool canManageChannel(const QString &name, const QHash<QString, IrcChannel> &channels,
                      const std::optional<QString> &loginNick, bool ircOperator)
{
    if (name.isEmpty() || !name.startsWith(u'#') || !loginNick || loginNick->isEmpty())
        return false;
    // Even an IRC operator is refused when the channel has no record, since the operator flag is
    // only consulted at the end.
    const IrcChannel *record = findChannelIgnoringCase(channels, name);
    if (!record)
        return false;
    const std::optional<QString> prefix = record->prefixOf(*loginNick);
    const IrcModeTable &table = record->modeTable ? *record->modeTable : *IrcModeTable::fallback();
    if (prefix && rolesCanManage(userListRoles(*prefix, table)))
        return true;
    return ircOperator;
}

std::optional<QString> conferenceChannelOfRoom(const QString &roomName)
{
    static const QString lead = QStringLiteral("channel_");
    if (!roomName.startsWith(lead))
        return std::nullopt;
    // The stamp follows the last "_": the channel's own name may hold more.
    const qsizetype last = roomName.lastIndexOf(u'_');
    // For "channel_a_b_17" the lead is 8 characters and the last "_" is at 11, so the three
    // characters from 8 give "#a_b". "channel_a" has its last "_" at 7 and "channel__17" at 8;
    // both yield none, as no name lies between lead and stamp.
    if (last <= lead.size())
        return std::nullopt;
    return QStringLiteral("#") + roomName.mid(lead.size(), last - lead.size());
}

bool userListConferenceMark(const QString &conversation, const QString &nick,
                            const QHash<QString, QSet<QString>> &membersByChannel,
                            const QList<ConferenceParticipant> &participants)
{
    if (conversation.isEmpty())
        return false;
    const QString conv = conversation.toLower();
    const QString lower = nick.toLower();
    // The set is searched with the lower-cased nick, so its members must be stored in lower case
    // like the channel keys.
    if (auto it = membersByChannel.constFind(conv); it != membersByChannel.constEnd() && it->contains(lower))
        return true;
    for (const ConferenceParticipant &p : participants) {
        // A nick found in another channel's room does not end the search, because the same
        // identity may appear again with a matching room.
        if (p.identity.compare(nick, Qt::CaseInsensitive) != 0)
            continue;
        const std::optional<QString> channel = conferenceChannelOfRoom(p.roomName);
        if (channel && channel->toLower() == conv)
            return true;
    }
    return false;
}

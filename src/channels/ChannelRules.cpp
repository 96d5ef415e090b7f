/*
 * Holds the channel rules that need no widgets: texts for refused joins, parsing, searching and
 * sorting of list rows, mode and key checks, roles, message statistics and WHO mask matching. The
 * functions work on values passed in and keep no state apart from one constant table. For the
 * channel browser, ChannelRow::listable first turns a raw row into a ChannelRow, then
 * searchChannelRows yields indices into the row list, and sortChannelRows reorders those indices
 * without moving the rows. Names are compared without regard to case throughout, either on lowered
 * copies or with a case-insensitive compare.
 */
#include "channels/ChannelRules.h"

#include <vector>

#include <QHash>

#include <algorithm>

// Numerics not listed get the general title, so the result is never empty and can stand in for a
// missing reason.
QString joinRefusedTitle(int numeric)
{
    switch (numeric) {
    case 477: return QStringLiteral("Nick registrado requerido");
    case 475: return QStringLiteral("Clave de canal incorrecta");
    case 474: return QStringLiteral("Baneado del canal");
    case 473:
    case 471: return QStringLiteral("Canal solo por invitación");
    case 404: return QStringLiteral("No puedes acceder al canal");
    default: return QStringLiteral("No puedes entrar al canal");
    }
}

QString joinRefusedBody(const QString &channel, const QString &reason, int numeric)
{
    // The server's reason wins; without one, 474 puts "Baneado del canal" in the middle paragraph.
    return QStringLiteral("No puedes entrar en ") + channel + QStringLiteral(".\n\n")
           + (reason.isEmpty() ? joinRefusedTitle(numeric) : reason)
           + QStringLiteral("\n\nSolo afecta a este canal: puedes seguir en otros canales y hablar por privado con otros usuarios.");
}

// Picks the first channel in `order` that is still joined, passing over private chats and the
// refused channel. isJoined is asked with the normalized name, but the key is returned as spelled
// in `order`, so it still fits the caller's map. isJoined must be set.
std::optional<QString> nextJoinedChannel(const QStringList &order, const QString &refused,
                                         const std::function<bool(const QString &)> &isJoined)
{
    for (const QString &key : order) {
        if (!key.startsWith(u'#') || key.compare(refused, Qt::CaseInsensitive) == 0)
            continue;
        if (isJoined(normalizeChannelName(key)))
            return key;
    }
    return std::nullopt;
}

namespace {
// Needs a '#' and at least one character after it. Blanks around the name are ignored for the test
// only; the caller's text stays untrimmed.
bool isListableName(const QString &untrimmed)
{
    const QString name = untrimmed.trimmed();
    return !name.isEmpty() && name != u"*" && name != u"**" && name.startsWith(u'#') && name.size() >= 2;
}
} // namespace

bool isListableChannelRow(const QVariantMap &row)
{
    return isListableName(row.value(QStringLiteral("channel")).toString());
}

QString channelSortTypeName(ChannelSortType type)
{
    switch (type) {
    case ChannelSortType::users: return QStringLiteral("ChannelSortType.users");
    case ChannelSortType::name: return QStringLiteral("ChannelSortType.name");
    case ChannelSortType::topic: return QStringLiteral("ChannelSortType.topic");
    }
    // Reached only by a value outside the enum.
    return QString();
}

// Searching and sorting by name or topic read these copies, so they must be refilled whenever name
// or topic changes.
void ChannelRow::fillLowered()
{
    nameLower = name.toLower();
    topicLower = topic.toLower();
}

// Gives nothing for a row without a usable channel name. With `lowered` false the caller must run
// fillLowered() before a search or a sort by name or topic, since both read only the lowered
// copies.
std::optional<ChannelRow> ChannelRow::listable(const QVariantMap &row, bool lowered)
{
    // One walk over the few keys instead of a lookup per field.
    ChannelRow r;
    bool hasName = false;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        if (it.key() == u"channel") {
            r.name = it.value().toString();
            hasName = true;
        } else if (it.key() == u"topic") {
            r.topic = it.value().toString();
        } else if (it.key() == u"users") {
            bool ok = false;
            const int users = it.value().toInt(&ok);
            // A count that is not a number becomes 0; the row is kept.
            r.users = ok ? users : 0;
        }
    }
    if (!hasName || !isListableName(r.name))
        return std::nullopt;
    if (lowered)
        r.fillLowered();
    r.official = r.name.compare(u"#parlavox", Qt::CaseInsensitive) == 0;
    return r;
}

// Returns positions in `rows`, in row order. A blank query matches every row; otherwise the text
// may be anywhere in the name or the topic.
QList<int> searchChannelRows(const QList<ChannelRow> &rows, const QString &query)
{
    const QString q = query.toLower().trimmed();
    QList<int> out;
    out.reserve(q.isEmpty() ? rows.size() : 64);
    for (int i = 0; i < int(rows.size()); ++i)
        if (q.isEmpty() || rows[i].nameLower.contains(q) || rows[i].topicLower.contains(q))
            out.append(i);
    return out;
}

// Reorders `order` in place; each entry must be a valid index into `rows`. With user counts 5, 9,
// 7 and order 0, 1, 2, descending gives 1, 2, 0.
void sortChannelRows(const QList<ChannelRow> &rows, QList<int> &order, ChannelSortType type, bool ascending)
{
    if (type == ChannelSortType::users) {
        // The counts beside the indices: the comparisons (and so the order of
        // equal counts) are those of sorting the indices, without a row read each.
        std::vector<std::pair<int, int>> keyed;
        keyed.reserve(order.size());
        for (int i : std::as_const(order))
            keyed.emplace_back(rows[i].users, i);
        // Descending swaps the comparison instead of negating it: a negated "less" would be true
        // for equal counts, which std::sort does not allow. Equal counts come out in no promised
        // order.
        std::sort(keyed.begin(), keyed.end(), [ascending](const std::pair<int, int> &a, const std::pair<int, int> &b) {
            return ascending ? a.first < b.first : a.first > b.first;
        });
        for (qsizetype i = 0; i < order.size(); ++i)
            order[i] = keyed[size_t(i)].second;
        return;
    }
    auto compare = [type](const ChannelRow &a, const ChannelRow &b) {
        return type == ChannelSortType::name ? a.nameLower.compare(b.nameLower) : a.topicLower.compare(b.topicLower);
    };
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compare(rows[a], rows[b]);
        return ascending ? c < 0 : c > 0;
    });
}

// "Qt" and "#QT" both become "#qt".
QString browserChannelName(const QString &name)
{
    const QString withHash = name.startsWith(u'#') ? name : QStringLiteral("#") + name;
    return withHash.toLower();
}

const QList<ChannelModeEntry> &channelModeTable()
{
    static const QList<ChannelModeEntry> table{
        {u'i', QStringLiteral("Solo invitados"), QStringLiteral("👤➕"), QStringLiteral("Solo pueden entrar usuarios invitados (+i).")},
        {u'm', QStringLiteral("Moderado"), QStringLiteral("🗣"), QStringLiteral("Solo los usuarios con voz (+v) pueden hablar.")},
        {u'n', QStringLiteral("Sin externos"), QStringLiteral("🔇"), QStringLiteral("Bloquea mensajes de usuarios que no están en el canal.")},
        {u't', QStringLiteral("Topic protegido"), QStringLiteral("🛡"), QStringLiteral("Solo operadores pueden cambiar el tema.")},
        {u's', QStringLiteral("Canal secreto"), QStringLiteral("🙈"), QStringLiteral("El canal no aparece en la lista (/list).")},
        {u'k', QStringLiteral("Clave"), QStringLiteral("🔑"), QStringLiteral("Requiere una clave para entrar.")},
        {u'l', QStringLiteral("Límite"), QStringLiteral("🔢"), QStringLiteral("Máximo de usuarios simultáneos.")},
    };
    return table;
}

// A QSet has no fixed order, so the letters are sorted to give the same text each time: t and n
// become "+nt". No modes gives an empty string, not a lone "+".
QString formatChannelModes(const QSet<QString> &modes)
{
    if (modes.isEmpty())
        return QString();
    QStringList letters(modes.begin(), modes.end());
    std::sort(letters.begin(), letters.end());
    return QStringLiteral("+") + letters.join(QString());
}

// " 50 " gives 50; empty text, "50a" and numbers too big for an int give none. The sign is not
// checked, so "-5" gives -5 and the range is up to the caller.
std::optional<int> parseChannelLimit(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// From 1 to 32 characters. In an IRC JOIN a comma separates keys and a space ends the parameter,
// so a key with either would be read as something else.
bool isValidChannelKey(const QString &key)
{
    if (key.isEmpty() || key.size() > 32 || key.contains(u','))
        return false;
    return std::none_of(key.begin(), key.end(), [](QChar c) { return c.isSpace(); });
}

// The prefix can hold several symbols, as in "@+", so each character is looked up alone and
// unknown ones are skipped.
QSet<IrcRole> heldRoles(QStringView prefix, const IrcModeTable &table)
{
    QSet<IrcRole> roles;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const IrcRole role = ircRoleOfPrefix(prefix.mid(i, 1), table);
        if (role != IrcRole::None)
            roles.insert(role);
    }
    return roles;
}

namespace {
// Voice is left out on purpose of the staff roles; channelStanding adds it for the topic only.
bool holdsStaffRole(const QSet<IrcRole> &roles)
{
    return roles.contains(IrcRole::Owner) || roles.contains(IrcRole::Admin) || roles.contains(IrcRole::Operator)
           || roles.contains(IrcRole::Halfop);
}
} // namespace

// No prefix means no roles. An IRC operator may moderate without any, and whoever may moderate may
// also set the topic.
ChannelStanding channelStanding(const std::optional<QString> &prefix, const IrcModeTable &table, bool ircOperator)
{
    const QSet<IrcRole> roles = prefix ? heldRoles(*prefix, table) : QSet<IrcRole>();
    ChannelStanding s;
    s.canModerate = ircOperator || holdsStaffRole(roles);
    s.canSetTopic = s.canModerate || roles.contains(IrcRole::Voice);
    return s;
}

// Looks at the channel prefix only; IRC operator status plays no part, unlike in channelStanding.
bool isStaffPrefix(const std::optional<QString> &prefix, const IrcModeTable &table)
{
    return prefix && holdsStaffRole(heldRoles(*prefix, table));
}

// Finds the spelling already used as a key: with "#Qt" stored, "#qt" returns "#Qt". A name not
// found comes back lowered, ready to be a new key.
QString channelMapKey(const QStringList &keys, const QString &name)
{
    for (const QString &k : keys)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return k;
    return name.toLower();
}

QString welcomeDismissKey(const QString &channel, const QString &text)
{
    // The control character keeps channel and text apart. A changed text gives a new key, while
    // other casing of the channel or blanks around the text do not.
    return channel.toLower() + QChar(0x0001) + text.trimmed();
}

ChannelInsights computeChannelInsights(const QList<ChatMessage> &messages, const QString &channel, const QDateTime &now)
{
    ChannelInsights out;
    QHash<QString, int> counts;
    // Nicks in order of first appearance, because a QHash has no order to rely on.
    QStringList order;
    for (const ChatMessage &m : messages) {
        if (m.channel.compare(channel, Qt::CaseInsensitive) != 0)
            continue;
        ++out.total;
        // Whole hours, truncated: 23 h 59 min counts, 24 h does not, a future stamp does.
        if (m.timestamp.msecsTo(now) / 3600000 < 24)
            ++out.lastDay;
        const QString nick = m.nick.toLower();
        // Must come before the increment, since counts[nick] creates the entry.
        if (!counts.contains(nick))
            order << nick;
        counts[nick] += 1;
    }
    for (const QString &nick : order)
        out.top.append({nick, counts.value(nick)});
    // A stable sort keeps first appearance as the tie-break: ana 2, luis 3, eva 2 becomes luis,
    // ana, eva. The cut to five has to wait until after it.
    std::stable_sort(out.top.begin(), out.top.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    if (out.top.size() > 5)
        out.top.resize(5);
    return out;
}

QStringList channelInsightsLines(const ChannelInsights &insights)
{
    QStringList lines;
    for (const auto &[nick, count] : insights.top)
        lines << QStringLiteral("• ") + nick + QStringLiteral(" — ") + QString::number(count) + QStringLiteral(" mensajes");
    return lines;
}

namespace {
// Only names starting with '#' or ':' go through channel normalization; nick and host masks are
// just trimmed.
QString whoTarget(const QString &mask)
{
    const QString t = mask.trimmed();
    return t.startsWith(u'#') || t.startsWith(u':') ? normalizeChannelName(t) : t;
}
} // namespace

// Both sides are reduced in the same way, so differences in blanks or case do not make a reply
// look foreign.
bool whoMaskMatches(const QString &asked, const QString &replied)
{
    return whoTarget(asked).compare(whoTarget(replied), Qt::CaseInsensitive) == 0;
}

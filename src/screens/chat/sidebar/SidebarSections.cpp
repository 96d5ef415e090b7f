/*
 * Turns the session's conversations, saved order, favourites, archive and unread counts into the
 * flat list of items the sidebar shows. LastActivityIndex digests messages into the newest time
 * and nick spelling per conversation, which buildSidebarItems uses for sorting and display names.
 * The builder filters, sorts, splits into sections and then emits headers, rows, buttons and gaps
 * from top to bottom. After a drop, reorderSidebar computes a new saved order, which takes effect
 * when it comes back as an input of the next build. Names are compared in lower case, and the
 * sets, maps and saved order passed in must already be lower case.
 */
#include "screens/chat/sidebar/SidebarSections.h"

#include "irc/ChatMessage.h"

#include <algorithm>

// ---- last activity ---------------------------------------------------------------------------

void LastActivityIndex::clear()
{
    m_last.clear();
    m_spelled.clear();
    m_spelledAt.clear();
    m_size = 0;
}

void LastActivityIndex::rebuild(const QList<ChatMessage> &messages)
{
    // Starting from empty keeps a second rebuild from counting the same messages twice.
    clear();
    for (const ChatMessage &m : messages)
        add(m);
}

void LastActivityIndex::rebuild(SharedRecordView messages)
{
    clear();
    for (const ChatMessage &m : messages)
        add(m);
}

void LastActivityIndex::add(const ChatMessage &message)
{
    // Counts each message added, even one that changes neither time nor spelling.
    ++m_size;
    const QString key = message.channel.toLower();
    const qint64 at = message.timestamp.toMSecsSinceEpoch();
    // Times only move forward, so messages may arrive out of order: after 5000, one stamped 3000
    // leaves 5000 in place.
    auto it = m_last.find(key);
    if (it == m_last.end())
        m_last.insert(key, at);
    else if (at > *it)
        *it = at;
    // In a private, only the other side's messages have a nick equal to the conversation's name. A
    // message from "Ana" in "ana" records "Ana"; one's own replies there are passed over.
    if (!key.startsWith(u'#') && message.nick.toLower() == key) {
        auto seen = m_spelledAt.find(key);
        // On equal times the message added later wins, hence >= here.
        if (seen == m_spelledAt.end() || at >= *seen) {
            m_spelledAt.insert(key, at);
            m_spelled.insert(key, message.nick);
        }
    }
}

// ---- order -----------------------------------------------------------------------------------

int compareSidebarOrder(const QString &a, const QString &b, const QStringList &order,
                        const QHash<QString, qint64> &lastActivity)
{
    const QString la = a.toLower();
    const QString lb = b.toLower();
    const qsizetype ia = order.indexOf(la);
    const qsizetype ib = order.indexOf(lb);
    // A negative result puts `a` first. Two saved names compare by position, and a saved name
    // precedes an unsaved one whatever their activity.
    if (ia >= 0 && ib >= 0)
        return ia < ib ? -1 : (ia > ib ? 1 : 0);
    if (ia >= 0)
        return -1;
    if (ib >= 0)
        return 1;
    // A conversation without messages counts as time 0 and so falls behind those with later
    // activity.
    const qint64 ta = lastActivity.value(la, 0);
    const qint64 tb = lastActivity.value(lb, 0);
    return ta > tb ? -1 : (ta < tb ? 1 : 0);
}

QStringList reorderSidebar(const QString &dragged, const QString &target, const QStringList &sectionNames,
                           const QStringList &previousOrder)
{
    QStringList section;
    for (const QString &n : sectionNames)
        section.append(n.toLower());
    const QString d = dragged.toLower();
    // Taken out before the target is looked up, so the index fits the shortened list. With a, b,
    // c, dropping c on a gives c, a, b, and dropping a on c gives b, a, c: the row lands above its
    // target. A target that is not found, including the dragged row itself, sends it to the end.
    section.removeAll(d);
    const qsizetype at = section.indexOf(target.toLower());
    if (at < 0)
        section.append(d);
    else
        section.insert(at, d);
    // The whole section gets saved positions, even rows that were sorted by activity until now.
    // Names from other sections follow in their former relative order.
    QStringList next = section;
    for (const QString &n : previousOrder)
        if (!section.contains(n))
            next.append(n);
    return next;
}

// ---- rows ------------------------------------------------------------------------------------

QString privateDisplayNick(const QString &conversation, const QHash<QString, QString> &userSpelling,
                           const LastActivityIndex *activity)
{
    const QString key = conversation.toLower();
    const auto it = userSpelling.constFind(key);
    if (it != userSpelling.constEnd())
        return *it;
    // The index is optional; an empty spelling means that the nick has no recorded message of its
    // own.
    if (activity) {
        const QString spelled = activity->spelledNick(key);
        if (!spelled.isEmpty())
            return spelled;
    }
    return conversation;
}

bool isSidebarRobot(const QString &nick, const QSet<QString> &customRobots)
{
    const QString lower = nick.toLower();
    if (customRobots.contains(lower))
        return true;
    // A guess from the spelling alone: "NewsBot" matches by its ending, "Radio1" by its beginning.
    return lower.endsWith(QStringLiteral("bot")) || lower.startsWith(QStringLiteral("radio"));
}

bool isOfficialChannel(const QString &name, const QString &homeChannel)
{
    const QString lower = name.toLower();
    QString bare = homeChannel.toLower();
    // Strips each leading '#', so a home channel given as "#Home" or "Home" matches both "#home"
    // and "home".
    while (bare.startsWith(u'#'))
        bare.remove(0, 1);
    return lower == u'#' + bare || lower == bare;
}

namespace {

SidebarItem headerItem(SidebarHeader header, const char *key)
{
    SidebarItem item;
    item.kind = SidebarItemKind::Header;
    item.header = header;
    item.key = QString::fromLatin1(key);
    return item;
}

SidebarItem plainItem(SidebarItemKind kind, const QString &key)
{
    SidebarItem item;
    item.kind = kind;
    item.key = key;
    return item;
}

} // namespace

QList<SidebarItem> buildSidebarItems(const SidebarInputs &in)
{
    const QString ownBare = in.sessionNick ? in.sessionNick->toLower() : QString();
    const QString current = in.current ? in.current->toLower() : QString();
    QStringList channels;
    QStringList privates;
    for (const QString &name : in.conversations) {
        if (name.startsWith(u'#')) {
            QString bare = name.toLower();
            bare.remove(u'#');
            // Hides the channel named after the user's own nick: for "Ana", "#ana" is skipped.
            // Without the sessionNick test, a channel called just "#" would equal the empty
            // ownBare and vanish.
            if (in.sessionNick && bare == ownBare)
                continue;
            channels.append(name);
        } else {
            privates.append(name);
        }
    }
    // Static so that the reference below binds to a lasting object and the activity map is not
    // copied.
    static const QHash<QString, qint64> noActivity;
    const QHash<QString, qint64> &times = in.activity ? in.activity->times() : noActivity;
    // compareSidebarOrder with the positions looked up once.
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < in.order.size(); ++i)
        if (!position.contains(in.order.at(i)))
            position.insert(in.order.at(i), i);
    auto byOrder = [&](const QString &a, const QString &b) {
        const QString la = a.toLower(), lb = b.toLower();
        const qsizetype ia = position.value(la, -1), ib = position.value(lb, -1);
        // With positions 2 and -1 the first name goes ahead; with -1 and 3 it does not. Equal
        // positions give false both ways, as the sort requires.
        if (ia >= 0 || ib >= 0)
            return ib < 0 || (ia >= 0 && ia < ib);
        return times.value(la, 0) > times.value(lb, 0);
    };
    // Stable, so names that tie, such as those without activity, keep the order of the
    // conversation map.
    std::stable_sort(channels.begin(), channels.end(), byOrder);
    std::stable_sort(privates.begin(), privates.end(), byOrder);

    QStringList favChannels, otherChannels, favPrivates, otherPrivates, archived;
    for (const QString &c : std::as_const(channels))
        (in.favourites.contains(c.toLower()) ? favChannels : otherChannels).append(c);
    for (const QString &p : std::as_const(privates)) {
        const QString k = p.toLower();
        // Archived is tested first: a private that is also a favourite appears under the archive
        // alone.
        if (in.archived.contains(k))
            archived.append(p);
        else
            (in.favourites.contains(k) ? favPrivates : otherPrivates).append(p);
    }
    QSet<QString> allNames;
    for (const QString &n : std::as_const(channels))
        allNames.insert(n.toLower());
    for (const QString &n : std::as_const(privates))
        allNames.insert(n.toLower());
    QStringList recents;
    // Recents are not sorted but keep the incoming order. Of several spellings of one name, the
    // first stays.
    for (const QString &n : in.openConversations)
        if (!allNames.contains(n.toLower()) && !recents.contains(n, Qt::CaseInsensitive))
            recents.append(n);

    QList<SidebarItem> items;
    auto row = [&](const QString &name, bool isPrivate, SidebarGroup group, qsizetype groupSize) {
        SidebarItem item;
        item.kind = SidebarItemKind::Row;
        const QString k = name.toLower();
        // The group is part of the identity: "Ana" is "r4:ana" among the privates and "r5:ana"
        // once archived, so such a move replaces the item. It also means that renumbering
        // SidebarGroup changes the keys.
        item.key = QStringLiteral("r%1:").arg(int(group)) + k;
        item.group = group;
        item.name = name;
        item.isPrivate = isPrivate;
        item.selected = !current.isEmpty() && k == current;
        item.favourite = in.favourites.contains(k);
        item.archived = group == SidebarGroup::Archived;
        item.unread = std::max(0, in.unread.value(k, 0));
        // A lone row has nothing to trade places with.
        item.draggable = groupSize >= 2 && group != SidebarGroup::Archived && group != SidebarGroup::Recents;
        if (isPrivate) {
            item.displayNick = privateDisplayNick(name, in.userSpelling, in.activity);
            item.robot = isSidebarRobot(item.displayNick, in.customRobots);
        } else {
            item.official = isOfficialChannel(name, in.homeChannel);
        }
        items.append(item);
    };
    auto gap = [&](const char *key) { items.append(plainItem(SidebarItemKind::Gap, QString::fromLatin1(key))); };

    if (!favChannels.isEmpty() || !favPrivates.isEmpty()) {
        items.append(headerItem(SidebarHeader::Favourites, "h:favoritos"));
        for (const QString &c : std::as_const(favChannels))
            row(c, false, SidebarGroup::FavouriteChannels, favChannels.size());
        for (const QString &p : std::as_const(favPrivates))
            row(p, true, SidebarGroup::FavouritePrivates, favPrivates.size());
        gap("g:favoritos");
    }
    if (!otherChannels.isEmpty()) {
        items.append(headerItem(SidebarHeader::Channels, "h:canales"));
        for (const QString &c : std::as_const(otherChannels))
            row(c, false, SidebarGroup::Channels, otherChannels.size());
        gap("g:canales");
    }
    // Tests the full channel list, so the button also appears when every channel is a favourite.
    if (!channels.isEmpty()) {
        items.append(plainItem(SidebarItemKind::CloseAllChannels, QStringLiteral("b:canales")));
        gap("g:cerrarcanales");
    }
    // Added even when there are no privates, unlike the other headers.
    items.append(headerItem(SidebarHeader::Privates, "h:privados"));
    for (const QString &p : std::as_const(otherPrivates))
        row(p, true, SidebarGroup::Privates, otherPrivates.size());
    if (!archived.isEmpty()) {
        gap("g:archivados");
        items.append(headerItem(SidebarHeader::Archived, "h:archivados"));
        for (const QString &p : std::as_const(archived))
            row(p, true, SidebarGroup::Archived, archived.size());
    }
    // Counts favourite and archived privates too, not just those under the privates header.
    if (!privates.isEmpty()) {
        gap("g:cerrarprivados");
        items.append(plainItem(SidebarItemKind::CloseAllPrivates, QStringLiteral("b:privados")));
    }
    items.append(plainItem(SidebarItemKind::VoicePanel, QStringLiteral("v:salas")));
    if (!recents.isEmpty()) {
        gap("g:recientes");
        items.append(headerItem(SidebarHeader::Recents, "h:recientes"));
        // Open conversations mix both types, so the leading '#' decides here.
        for (const QString &r : std::as_const(recents))
            row(r, !r.startsWith(u'#'), SidebarGroup::Recents, recents.size());
    }
    return items;
}

QStringList sidebarGroupNames(const QList<SidebarItem> &items, SidebarGroup group)
{
    QStringList out;
    for (const SidebarItem &item : items)
        if (item.kind == SidebarItemKind::Row && item.group == group)
            out.append(item.name);
    return out;
}

/*
 * Works out what the chat screen shows, mostly as plain functions that take their input as
 * arguments and return a result without touching a widget. Message preparation joins local lines
 * with stored history, filters, removes duplicates and sorts, while the expiry functions tell when
 * a nick-service line will next drop out of that result. Panel widths come from text measured
 * through a shared TextWidthCache, then held within bounds that follow the window width. The rest
 * covers unread counts, lag colours, quick switcher ranking, menu entries and two-line titles.
 * Only the cache and the new-messages counter keep state between calls.
 */
#include "screens/chat/ChatScreenLogic.h"

#include <QFontMetricsF>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {
// Family and other attributes come from the base font. A letterSpacing of 0 leaves the base's own
// spacing in place rather than resetting it.
QFont styled(const QFont &base, int px, bool bold, double letterSpacing = 0)
{
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}
} // namespace

namespace {
constexpr qint64 kMinuteMs = 60'000;
// Whole minutes of age, truncated; a nick-service line is kept up to 2.
bool nickServiceLineFresh(const ChatMessage &m, qint64 nowMs)
{
    // Integer division drops the part minute, so a line aged 2 min 59 s still counts as 2 and
    // stays, and one aged exactly 3 min goes. A timestamp ahead of nowMs gives a negative age and
    // counts as fresh.
    return (nowMs - m.timestamp.toMSecsSinceEpoch()) / kMinuteMs <= 2;
}

// Searches from the back, so "latest" means last in list order, not highest timestamp. Returns
// null when the store holds no such notice.
const ChatMessage *latestRegistrationNotice(const QList<const ChatMessage *> &store)
{
    for (auto it = store.crbegin(); it != store.crend(); ++it)
        if (isNickServiceMessage(**it) && isNickRegistrationNotice(**it))
            return *it;
    return nullptr;
}

// The result points into the caller's list, so it is valid only while that list is alive and
// unchanged. Channel names match without regard to case or surrounding spaces.
QList<const ChatMessage *> storePart(const QList<ChatMessage> &all, const QString &conversation)
{
    QList<const ChatMessage *> out;
    const QString key = conversation.toLower().trimmed();
    for (const ChatMessage &m : all)
        if (m.channel.toLower().trimmed() == key)
            out.append(&m);
    return out;
}

// The records are already those of one conversation, so nothing is filtered. Each pointer must be
// non-null, since the callers dereference them unchecked, and the shared records must outlive the
// result.
QList<const ChatMessage *> storePart(const SharedChatMessages &records)
{
    QList<const ChatMessage *> out;
    out.reserve(records.size());
    for (const ChatMessagePtr &m : records)
        out.append(m.get());
    return out;
}

// Finds the earliest moment at which a visible nick-service line goes stale. The latest
// registration notice is skipped because it does not age out. Empty means no line is waiting to
// expire.
std::optional<qint64> nickServiceExpiry(const QList<const ChatMessage *> &store, qint64 nowMs)
{
    const ChatMessage *notice = latestRegistrationNotice(store);
    std::optional<qint64> next;
    for (const ChatMessage *m : store) {
        if (m == notice || !isNickServiceMessage(*m) || !nickServiceLineFresh(*m, nowMs))
            continue;
        // Three minutes matches the truncated "up to 2" test: a line stamped 12:00:00 is still
        // fresh at 12:02:59 and stale at 12:03:00. Change both together, or the time returned here
        // will no longer be when the line disappears.
        const qint64 expiry = m->timestamp.toMSecsSinceEpoch() + 3 * kMinuteMs;
        if (!next || expiry < *next)
            next = expiry;
    }
    return next;
}
} // namespace

// Builds the rows of one conversation. When both sources are set, conversationRecords wins and the
// full store is not scanned. With no conversation name or no source the result is empty, even if
// local lines exist.
SharedChatMessages prepareMessages(const MessagePreparationInput &input)
{
    if (input.conversation.isEmpty() || (!input.store && !input.conversationRecords))
        return {};
    auto blocked = [&](const ChatMessage &m) { return input.isBlocked && input.isBlocked(m.nick); };
    const QList<const ChatMessage *> store = input.conversationRecords ? storePart(*input.conversationRecords)
                                                                       : storePart(*input.store, input.conversation);
    // Chosen before the block filter runs, so blocking the sender of the newest notice does not
    // bring an older, stale one back in its place.
    const ChatMessage *notice = latestRegistrationNotice(store);

    QList<const ChatMessage *> joined;
    joined.reserve(input.local.size() + store.size());
    // Nick-service lines are taken from the store alone, where the age rule below applies to them;
    // a local copy would escape that rule.
    for (const ChatMessage &m : input.local)
        if (!blocked(m) && !isNickServiceMessage(m))
            joined.append(&m);
    QHash<QString, const ChatMessage *> storeByKey;
    for (const ChatMessage *m : store) {
        if (blocked(*m))
            continue;
        if (isNickServiceMessage(*m) && m != notice && !nickServiceLineFresh(*m, input.nowMs))
            continue;
        joined.append(m);
        // If two stored records share a key, the later one replaces the earlier in this lookup.
        storeByKey.insert(m->favoriteKey(), m);
    }

    SharedChatMessages out;
    out.reserve(joined.size());
    QSet<QString> seen;
    seen.reserve(joined.size());
    // The first line with a key fixes the position and the stored record supplies the content. A
    // local line that also exists in the store thus gives one row, filled from the store.
    for (const ChatMessage *m : std::as_const(joined)) {
        const QString key = m->favoriteKey();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const ChatMessage *fromStore = storeByKey.value(key);
        // A record of the app-wide list is handed on as itself, not copied.
        out.append(shareRecord(fromStore ? *fromStore : *m));
    }
    // Local lines come first, store history after them: order by time, so
    // older history never sits below newer lines. Most lists already are.
    const auto earlier = [](const ChatMessagePtr &a, const ChatMessagePtr &b) {
        return a->timestamp.toMSecsSinceEpoch() < b->timestamp.toMSecsSinceEpoch();
    };
    // The sort must be stable: lines with the same millisecond keep their joined order, local
    // before stored.
    if (!std::is_sorted(out.cbegin(), out.cend(), earlier))
        std::stable_sort(out.begin(), out.end(), earlier);
    return out;
}

// Compares pointers first, so rows sharing the same record skip the full comparison. Different
// pointers with equal content still count as the same row.
bool sameRows(const SharedChatMessages &a, const SharedChatMessages &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i) != b.at(i) && *a.at(i) != *b.at(i))
            return false;
    return true;
}

std::optional<qint64> nextNickServiceExpiry(const QList<ChatMessage> &all, const QString &conversation, qint64 nowMs)
{
    if (conversation.isEmpty())
        return std::nullopt;
    return nickServiceExpiry(storePart(all, conversation), nowMs);
}

std::optional<qint64> nextNickServiceExpiry(const SharedChatMessages &conversationRecords, qint64 nowMs)
{
    return nickServiceExpiry(storePart(conversationRecords), nowMs);
}

// While the reader is at the bottom, the baseline follows the list length; once scrolled away it
// stays frozen and the growth is the count. Leaving at 40 rows and growing to 43 gives 3. A list
// that shrinks to the baseline or below leaves the last count as it was.
void NewMessagesCounter::update(const QString &conversationKey, int listLength)
{
    // A new conversation clears scrolledAway, so the same call goes on to take the new list's
    // length as baseline instead of counting against the old one.
    if (countedConversation != conversationKey) {
        countedConversation = conversationKey;
        scrolledAway = false;
        newMessagesBelow = 0;
    }
    if (scrolledAway) {
        if (countWhenScrolledAway < listLength)
            newMessagesBelow = listLength - countWhenScrolledAway;
    } else {
        countWhenScrolledAway = listLength;
    }
}

// Each limit belongs to the slower band: 99 is green, 100 yellow, 300 orange and 500 red. With no
// measurement yet, the text is "..." on a translucent blue.
LagLook lagLook(std::optional<int> lagMs)
{
    if (!lagMs) {
        QColor blue(0x21, 0x96, 0xF3);
        blue.setAlphaF(0.6);
        return {QStringLiteral("..."), blue};
    }
    const int ms = *lagMs;
    QColor dot = ms < 100 ? QColor(0x4C, 0xAF, 0x50)
               : ms < 300 ? QColor(0xFF, 0xEB, 0x3B)
               : ms < 500 ? QColor(0xFF, 0x98, 0x00)
                          : QColor(0xF4, 0x43, 0x36);
    return {QString::number(ms) + QStringLiteral("ms"), dot};
}

// Counts conversations, not messages: with #a at 5, #b at 0 and #c at 1, and #A open, the result
// is 1.
int otherUnreadConversations(const QHash<QString, int> &unread, const std::optional<QString> &current)
{
    const QString open = current ? current->toLower() : QString();
    int count = 0;
    for (auto it = unread.cbegin(); it != unread.cend(); ++it)
        if (it.value() > 0 && it.key().toLower() != open)
            ++count;
    return count;
}

QString badgeText(int count)
{
    if (count <= 0)
        return {};
    // 99 is still written out; "99+" starts at 100.
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

// The returned reference points into m_fonts, so use it before the next call, which may drop the
// oldest of the 8 remembered fonts. Dropping one loses no widths: the same key text is built again
// when that font returns.
const QString &TextWidthCache::fontKey(const QFont &font)
{
    for (const auto &[known, key] : m_fonts)
        if (known == font)
            return key;
    if (m_fonts.size() >= 8)
        m_fonts.removeFirst();
    m_fonts.append({font, font.family() + u'|' + QString::number(font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF())
                              + u'|' + QString::number(font.weight()) + u'|' + QString::number(font.letterSpacing())});
    return m_fonts.last().second;
}

int TextWidthCache::measure(const QString &text, const QFont &font)
{
    QHash<QString, int> &widths = m_cache[fontKey(font)];
    const auto it = widths.constFind(text);
    if (it != widths.constEnd())
        return *it;
    // Rounded up, so a width reserved from this value is not a fraction of a pixel short.
    const int width = int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
    // Clearing m_cache destroys the table that widths refers to, so this branch must look the font
    // up again before inserting. The count restarts at 0 and becomes 1 below.
    if (m_entries > maxEntries) {
        m_cache.clear();
        m_entries = 0;
        m_cache[fontKey(font)].insert(text, width);
    } else {
        widths.insert(text, width);
    }
    ++m_entries;
    return width;
}

int measureTextWidth(TextWidthCache &cache, const QString &text, const QFont &font) { return cache.measure(text, font); }

// A 1000 px window gives 280; 600 px would give 168 and is raised to 200, and 1600 px would give
// 448 and is cut to 380.
double channelPanelBound(double screenWidth) { return std::clamp(screenWidth * 0.28, 200.0, 380.0); }
double userPanelBound(double screenWidth) { return std::clamp(screenWidth * 0.3, 220.0, 420.0); }

// A width set by hand is only clamped to 150 and the bound, without measuring. Otherwise the
// widest row decides: a plain channel name 100 px wide needs 100 + 26 + 152 = 278, which fits the
// 280 bound of a 1000 px window.
double channelPanelWidthFor(TextWidthCache &cache, const QFont &base, const QStringList &names, double screenWidth,
                            bool manual, double stored, const QString &homeChannel)
{
    const double bound = channelPanelBound(screenWidth);
    if (manual)
        return std::clamp(stored, 150.0, bound);
    const QFont nameFont = styled(base, 13, true);
    const QFont small = styled(base, 9, true, 0.5);
    double widest = 0;
    for (const QString &name : names) {
        double w = cache.measure(name, nameFont);
        if (name.toLower() == homeChannel.toLower())
            w += cache.measure(QStringLiteral("Canal Oficial"), small) + 28;
        // Names without a leading # also reserve room for the PRIV label; the 26 is added in both
        // cases.
        if (!name.startsWith(u'#'))
            w += cache.measure(QStringLiteral("PRIV"), small) + 16 + 26;
        else
            w += 26;
        widest = std::max(widest, w);
    }
    // On narrow windows the bound wins over the automatic minimum.
    return std::min(std::max(widest + 152, 210.0), bound);
}

double userPanelWidthFor(TextWidthCache &cache, const QFont &base, const QStringList &nicks,
                         const std::function<QString(const QString &)> &prefixOf,
                         const std::function<bool(const QString &)> &isRobot, double screenWidth, bool manual,
                         double stored)
{
    const double bound = userPanelBound(screenWidth);
    if (manual)
        return std::clamp(stored, 150.0, bound);
    const QFont nickFont = styled(base, 12, true);
    const QFont small = styled(base, 9, true, 0.3);
    double widest = 0;
    for (const QString &nick : nicks) {
        double w = cache.measure(nick, nickFont);
        const QString prefix = prefixOf ? prefixOf(nick) : QString();
        QString role;
        // Tested from highest rank to lowest, so a nick with several prefixes reserves room for
        // one label only: "@+" is measured as "Operador".
        if (prefix.contains(u'~') || prefix.contains(u'&'))
            role = QStringLiteral("Dueño");
        else if (prefix.contains(u'@'))
            role = QStringLiteral("Operador");
        else if (prefix.contains(u'%') || prefix.contains(u'h'))
            role = QStringLiteral("Hop");
        else if (prefix.contains(u'+'))
            role = QStringLiteral("Voz");
        if (!role.isEmpty())
            w += cache.measure(role, small) + 21;
        if (isRobot && isRobot(nick))
            w += cache.measure(QStringLiteral("Robot"), small) + 21;
        widest = std::max(widest, w);
    }
    // An empty list gives 209, raised to 230, yet a 600 px window still cuts it to its bound of
    // 220, because the bound is applied last.
    return std::min(std::max(widest + 209, 230.0), bound);
}

double dragChannelPanel(double width, double dx, double screenWidth)
{
    return std::min(std::clamp(width + dx, 150.0, 400.0), std::max(150.0, channelPanelBound(screenWidth)));
}

double dragUserPanel(double width, double dx, double screenWidth)
{
    // The sign is opposite to the channel panel's: moving left, a negative dx, widens this one.
    // From 250 with dx -30 it becomes 280.
    return std::min(std::clamp(width - dx, 150.0, 520.0), std::max(150.0, userPanelBound(screenWidth)));
}

// Scores in three tiers, ignoring case and #: prefix, substring, then letters in order with gaps.
// For "#chat", "ch" gives 1000 - 4 = 996 and "at" gives 800 - 10 - 4 = 786. Shorter names score
// higher within a tier. An empty query gives every name 0.
std::optional<int> quickSwitcherScore(const QString &query, const QString &name)
{
    QString q = query.toLower();
    QString n = name.toLower();
    q.remove(u'#');
    n.remove(u'#');
    if (q.isEmpty())
        return 0;
    const int len = int(n.size());
    if (n.startsWith(q))
        return 1000 - len;
    const int at = int(n.indexOf(q));
    if (at >= 0)
        return 800 - 5 * at - len;
    int score = 0;
    int from = 0;
    int run = 0;
    // Adjacent letters build up run and earn growing bonuses, while skipped ones cost points. "ct"
    // on "chat": c gives 10 + 5, t skips two for 8, and the length takes 4, leaving 19. A letter
    // not found after the previous match rejects the name.
    for (const QChar c : std::as_const(q)) {
        const int idx = int(n.indexOf(c, from));
        if (idx < 0)
            return std::nullopt;
        const int gap = idx - from;
        run = gap == 0 ? run + 1 : 0;
        score += 10 - gap + 5 * run;
        from = idx + 1;
    }
    return score - len;
}

QStringList rankQuickSwitcher(const QString &query, const QStringList &candidates, const QHash<QString, int> &unread,
                              int limit)
{
    struct Ranked {
        QString name;
        int rank;
    };
    QList<Ranked> ranked;
    for (const QString &name : candidates) {
        const std::optional<int> score = quickSwitcherScore(query, name);
        if (!score)
            continue;
        // Scores are multiplied by 10 so the 5 for unread can only break a tie, never outrank a
        // better match. The unread map must have lower-case keys for the lookup to hit.
        ranked.append({name, *score * 10 + (unread.value(name.toLower()) > 0 ? 5 : 0)});
    }
    // Stable, so equal ranks keep the candidates' order; with an empty query that means unread
    // names first, each group in the order given.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) { return a.rank > b.rank; });
    QStringList out;
    for (const Ranked &r : std::as_const(ranked)) {
        if (out.size() >= limit)
            break;
        out.append(r.name);
    }
    return out;
}

QList<MainMenuItem> buildMainMenuItems(bool nickKnown, bool staff, bool festiveAdmin)
{
    QList<MainMenuItem> items;
    // A default-built item serves as the separator. Every group has at least one unconditional
    // entry, so no flag combination leaves two separators side by side.
    const MainMenuItem divider;
    if (nickKnown)
        items.append({QStringLiteral("profile"), QStringLiteral("Mi Perfil"), {}, QStringLiteral("account-circle")});
    items.append({QStringLiteral("voice"), QStringLiteral("Asistente de voz"), {}, QStringLiteral("microphone")});
    items.append(divider);
    items.append({QStringLiteral("cau"), QStringLiteral("Atención al usuario"), {}, QStringLiteral("support-agent")});
    items.append({QStringLiteral("services"), QStringLiteral("Servicios"), QStringLiteral("Nick, canal, IP virtual"),
                  QStringLiteral("services")});
    items.append({QStringLiteral("advanced"), QStringLiteral("Ajustes Avanzados"), {}, QStringLiteral("tune")});
    items.append({QStringLiteral("server"), QStringLiteral("Servidor / Red"), {}, QStringLiteral("dns")});
    if (staff) {
        items.append({QStringLiteral("staff_admin"), QStringLiteral("Admin Staff"), {}, QStringLiteral("shield")});
        items.append({QStringLiteral("ircop"), QStringLiteral("Menú IRCop"), {}, QStringLiteral("admin-panel")});
    }
    if (festiveAdmin)
        items.append({QStringLiteral("festive_admin"), QStringLiteral("Panel de administración"), {},
                      QStringLiteral("🎉")});
    items.append(divider);
    items.append({QStringLiteral("settings"), QStringLiteral("Ajustes Globales"), {}, QStringLiteral("settings")});
    items.append({QStringLiteral("cache"), QStringLiteral("Limpiar caché"), {}, QStringLiteral("cached")});
    items.append({QStringLiteral("export"), QStringLiteral("Exportar conversación"), {}, QStringLiteral("download")});
    items.append({QStringLiteral("credits"), QStringLiteral("Créditos y Apoyos"), {}, QStringLiteral("info")});
    items.append(divider);
    items.append({QStringLiteral("exit"), QStringLiteral("Salir"), {}, QStringLiteral("exit"), true});
    return items;
}

QString twoLineElided(const QString &text, const QFontMetrics &metrics, int width)
{
    if (width <= 0)
        return QString();
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // The longest head that fits, broken at a space when there is one.
    qsizetype fit = 0;
    while (fit < text.size() && metrics.horizontalAdvance(text.left(fit + 1)) <= width)
        ++fit;
    // Not even the first character fits, so a second line would not help and the text is elided on
    // one.
    if (fit == 0)
        return metrics.elidedText(text, Qt::ElideRight, width);
    // The search includes the character just past the head, so a word ending exactly at the edge
    // stays whole. If 12 characters of "hola mundo cruel" fit, the break falls at index 10, giving
    // "hola mundo" and "cruel". A space at index 0 is ignored, as it would leave the first line
    // empty.
    const qsizetype space = text.lastIndexOf(u' ', fit);
    const qsizetype cut = space > 0 ? space : fit;
    const QString rest = text.mid(cut).trimmed();
    return text.left(cut) + u'\n' + metrics.elidedText(rest, Qt::ElideRight, width);
}

// 600 itself already counts as wide.
bool isNarrowLayout(int screenWidth) { return screenWidth < 600; }

MenuSizing mainMenuSizing(int screenWidth)
{
    return isNarrowLayout(screenWidth) ? MenuSizing{48, 15, false} : MenuSizing{40, 13, true};
}

/*
 * Does the work behind a multiroom without any widgets: names and keys, the WHO search for people
 * to invite, and the sending of the creation lines. The search and a private creation connect to
 * the IRCService signals before they send, then end on an answer or on a ClockTimer, whichever
 * comes first. A search object is reused for one search after another, whereas a creation deletes
 * itself when it ends. ServerChannelLength listens to the connection log and keeps the server's
 * name limit, which the caller passes to multiroomChannelFor.
 */
#include "channels/Multiroom.h"

#include "commands/SlashCommands.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

// 57 characters: l, I, O, 0 and 1 are left out, and with no blank or comma in it a generated key
// passes isValidMultiroomKey.
const QString multiroomKeyAlphabet = QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");

namespace {
const QString kTag = QStringLiteral("Multisala");
// "WHO 0" ends with the mask as asked, or as the server rewrote it (InspIRCd says "*").
bool isNetworkWideMask(const QString &mask) { return mask == u"0" || mask == u"*"; }

// Whether the lower-case form of an ASCII text holds `lowerQuery`, without making that form.
bool asciiLowerContains(QStringView ascii, QStringView lowerQuery)
{
    const qsizetype n = lowerQuery.size();
    // An empty query matches at once, as j equals n before any character is compared. Only the
    // text is folded, so lowerQuery must be lower case already: "AnaBot" holds "bot" at i = 3, but
    // never "Bot".
    for (qsizetype i = 0; i + n <= ascii.size(); ++i) {
        qsizetype j = 0;
        for (; j < n; ++j) {
            char16_t c = ascii[i + j].unicode();
            if (c >= u'A' && c <= u'Z')
                c += u'a' - u'A';
            if (c != lowerQuery[j].unicode())
                break;
        }
        if (j == n)
            return true;
    }
    return false;
}
} // namespace

QString defaultMultiroomName(const QString &ownNick, const Clock &clock)
{
    // The remainder has no leading zeros: at 1700000000042 ms the nick Ana gets "#sala-ana-42".
    return QStringLiteral("#sala-") + ownNick.toLower() + QLatin1Char('-') + QString::number(clock.nowMs() % 10000);
}

QString generateMultiroomKey()
{
    QString key;
    key.reserve(kMultiroomKeyLength);
    QRandomGenerator *random = QRandomGenerator::system();
    for (int i = 0; i < kMultiroomKeyLength; ++i)
        key.append(multiroomKeyAlphabet.at(int(random->bounded(quint32(multiroomKeyAlphabet.size())))));
    return key;
}

bool isValidMultiroomKey(const QString &trimmedKey)
{
    return trimmedKey.size() <= kMultiroomKeyMax && !trimmedKey.contains(u' ') && !trimmedKey.contains(u',');
}

std::optional<QString> multiroomChannelFor(const QString &typedName, int channelLength)
{
    const QString trimmed = typedName.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Checked on the text itself: the canonical form would drop a leading blank or colon.
    for (const QChar c : trimmed)
        if (c.isSpace() || c == u',' || c == QChar(0x07) || c == QChar(0))
            return std::nullopt;
    const QString channel = SlashCommands::canonicalChannelName(trimmed);
    if (!SlashCommands::isJoinableChannelName(channel) || channel.size() > channelLength)
        return std::nullopt;
    return channel;
}

WhoRowList filterNetworkSearchRows(const WhoRowList &rows, const QString &lowerQuery, const QString &ownNick,
                                   const QStringList &invitees)
{
    // Points into `rows` and holds the lower-case nick as sort key, so a full WhoRow is copied
    // only for the rows that are returned.
    struct Kept {
        QString lower;
        QString nick;
        const WhoRow *row;
    };
    QList<Kept> kept;
    QSet<QString> seen;
    const QString own = ownNick.toLower();
    for (const WhoRow &row : rows) {
        const QStringView view = QStringView(row.nick).trimmed();
        // Most rows of a network-wide reply miss the query: an ASCII nick is
        // turned down before its lower-case copy is made.
        if (view.isEmpty() || (QtPrivate::isAscii(view) && !asciiLowerContains(view, lowerQuery)))
            continue;
        QString nick = view.toString();
        QString lower = nick.toLower();
        // The query is matched here as well because the ASCII shortcut above does not test other
        // nicks. Of two nicks that differ only in case the first row wins, and an empty own nick
        // excludes nobody.
        if (!lower.contains(lowerQuery) || seen.contains(lower) || (!own.isEmpty() && lower == own)
            || invitees.contains(nick))
            continue;
        seen.insert(lower);
        kept.append({std::move(lower), std::move(nick), &row});
    }
    // Only the first 30 are shown: a partial sort keeps a large reply cheap.
    const qsizetype n = std::min<qsizetype>(kept.size(), kMultiroomSearchLimit);
    std::partial_sort(kept.begin(), kept.begin() + n, kept.end(),
                      [](const Kept &a, const Kept &b) { return a.lower < b.lower; });
    WhoRowList out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        WhoRow row = *kept[i].row;
        row.nick = kept[i].nick;
        out.append(std::move(row));
    }
    return out;
}

// ---- CHANNELLEN ------------------------------------------------------------------------------

ServerChannelLength::ServerChannelLength(IRCService &irc, QObject *parent) : QObject(parent)
{
    connect(&irc, &IRCService::connectionLog, this, &ServerChannelLength::readIsupport);
}

void ServerChannelLength::readIsupport(const QString &line)
{
    // Every line of the session comes here: only an ISUPPORT one is split.
    if (!line.contains(u" 005 "))
        return;
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 4 || words.at(1) != u"005")
        return;
    // Word 0 is the sender, 1 the numeric and 2 our nick, so tokens start at 3 and stop at the
    // trailing text. "CHANNELLEN=64" gives 64 from position 11; a value that is empty, zero or not
    // a number falls back to 200.
    for (qsizetype i = 3; i < words.size() && !words.at(i).startsWith(u':'); ++i) {
        const QString &token = words.at(i);
        if (token.startsWith(u"CHANNELLEN=")) {
            bool ok = false;
            const int length = QStringView(token).mid(11).toInt(&ok);
            m_length = ok && length > 0 ? length : kDefaultChannelLength;
        } else if (token == u"-CHANNELLEN") {
            m_length = kDefaultChannelLength;
        }
    }
}

ServerChannelLength &serverChannelLengthProvider(AppContainer &container)
{
    return container.provide<ServerChannelLength>("serverChannelLength", [&container] {
        return std::make_unique<ServerChannelLength>(ircServiceProvider(container));
    });
}

// ---- network search --------------------------------------------------------------------------

MultiroomNetworkSearch::MultiroomNetworkSearch(IRCService &irc, Clock &clock, QObject *parent)
    : QObject(parent), m_irc(irc), m_clock(clock)
{
}

MultiroomNetworkSearch::~MultiroomNetworkSearch() { drop(); }

// The query and exclusions are stored and the listener connected before the WHO goes out, so a
// quick reply is filtered with this search's values. The number in `search` is bound to the timer
// callback, so a timeout can be matched to the search it belongs to.
bool MultiroomNetworkSearch::start(const QString &query, const QString &ownNick, const QStringList &invitees)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty() || m_searching)
        return false;
    drop();
    m_searching = true;
    m_results.clear();
    m_query = q;
    m_ownNick = ownNick;
    m_invitees = invitees;
    const quint64 search = ++m_search;
    // The session's own WHO after a join ends with its channel's mask: only "0" is ours.
    m_listener = connect(&m_irc, &IRCService::whoResultsReceived, this, [this](const QString &mask, const WhoRowList &rows) {
        if (isNetworkWideMask(mask))
            onResults(rows);
    });
    m_irc.sendRaw(QStringLiteral("WHO 0"));
    m_timer = m_clock.createTimer();
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &ClockTimer::timeout, this, [this, search] { onTimeout(search); });
    m_timer->start(kMultiroomSearchTimeoutMs);
    Q_EMIT changed();
    return true;
}

// Runs before a new search, on a reply, on a timeout and from the destructor, so it has to work
// when nothing is pending. It touches neither m_searching nor the results; onResults and onTimeout
// clear the flag themselves.
void MultiroomNetworkSearch::drop()
{
    if (m_listener) {
        disconnect(m_listener);
        m_listener = {};
    }
    if (m_timer)
        m_timer->stop();
}

void MultiroomNetworkSearch::onResults(const WhoRowList &rows)
{
    drop();
    m_results = filterNetworkSearchRows(rows, m_query, m_ownNick, m_invitees);
    m_searching = false;
    Q_EMIT changed();
}

void MultiroomNetworkSearch::onTimeout(quint64 search)
{
    // A timeout counts only for the search still waiting: one from an earlier search carries a
    // lower number, and an answered search has no listener left.
    if (search != m_search || !m_listener || !m_searching)
        return;
    drop();
    m_searching = false;
    m_results.clear();
    Q_EMIT changed();
    Q_EMIT timedOut();
}

// ---- creation --------------------------------------------------------------------------------

MultiroomCreation::MultiroomCreation(IRCService &irc, Clock &clock, MultiroomRequest request, Snack snack,
                                     QObject *parent)
    : QObject(parent), m_irc(irc), m_clock(clock), m_request(std::move(request)), m_snack(std::move(snack))
{
}

// Runs watch, join, key, +s and invitations in that order. `request.channel` must be normalised,
// as the answers are compared with it. A public room has nothing to wait for: it reports at once,
// and the returned object is already due for deletion by the event loop.
MultiroomCreation *MultiroomCreation::start(IRCService &irc, Clock &clock, const MultiroomRequest &request,
                                            const Join &join, Snack snack, QObject *parent)
{
    auto *creation = new MultiroomCreation(irc, clock, request, std::move(snack), parent);
    const QString &room = request.channel;
    // Listening before the first line: a fast server's answer must not be missed.
    if (request.isPrivate)
        creation->watch();
    join(request.name);
    if (request.isPrivate) {
        // The key counts for re-joins once the server's MODE confirms it.
        irc.setChannelKey(room, request.key);
        irc.setMode(room, QStringLiteral("+s"));
    }
    for (const QString &nick : request.invitees)
        irc.sendRaw(QStringLiteral("INVITE ") + nick + QLatin1Char(' ') + room);
    if (!request.isPrivate) {
        if (creation->m_snack)
            creation->m_snack(QStringLiteral("Multisala ") + request.name + QStringLiteral(" creada (pública)"), true, 6000);
        creation->deleteLater();
        return creation;
    }
    return creation;
}

// A user-list change prompts a look at the channel record, while a refused join, a refused channel
// change or the 10 s timer fails the wait. Signals for other channels are ignored.
void MultiroomCreation::watch()
{
    m_waiting = true;
    const QString room = m_request.channel;
    m_connections << connect(&m_irc, &IRCService::usersChanged, this, [this](const QString &c) { check(c); });
    m_connections << connect(&m_irc, &IRCService::joinRefused, this, [this, room](const QString &c, const QString &, int) {
        if (normalizeChannelName(c) == room)
            fail();
    });
    m_connections << connect(&m_irc, &IRCService::channelChangeRefused, this, [this, room](const QString &c, const QString &) {
        if (normalizeChannelName(c) == room)
            fail();
    });
    m_timer = m_clock.createTimer();
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &ClockTimer::timeout, this, &MultiroomCreation::fail);
    m_timer->start(kMultiroomPrivateWaitMs);
}

void MultiroomCreation::check(const QString &channel)
{
    if (!m_waiting || normalizeChannelName(channel) != m_request.channel)
        return;
    const IrcChannel *record = m_irc.channel(m_request.channel);
    // The room counts as private only when its record has mode k with exactly the requested key. A
    // change that arrives earlier just returns, and the wait goes on until a later one or the
    // timer.
    if (!record || !record->modes.contains(QStringLiteral("k")) || record->key != m_request.key)
        return;
    finish();
    if (m_snack)
        m_snack(QStringLiteral("Multisala ") + m_request.name + QStringLiteral(" creada (privada). Clave: ") + m_request.key,
                true, 6000);
}

void MultiroomCreation::fail()
{
    if (!m_waiting)
        return;
    finish();
    Log::warn(kTag, QStringLiteral("La multisala ") + m_request.channel + QStringLiteral(" no quedó privada"));
    if (m_snack)
        m_snack(QStringLiteral("No se pudo hacer privada la multisala ") + m_request.name, false, 4000);
}

// m_waiting goes false first, so check() and fail() report one outcome between them. deleteLater()
// leaves the object alive until the event loop runs, which lets both callers still use m_snack and
// m_request afterwards.
void MultiroomCreation::finish()
{
    m_waiting = false;
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (m_timer)
        m_timer->stop();
    deleteLater();
}

// Information replies: WHOIS into the WHOIS cache, WHO and LIST rows, and the
// IRC-operator information requests.

#include "irc/IrcChannelSession.h"

#include "core/Clock.h"
#include "irc/IrcSessionLog.h"

namespace {

// Turns information replies into stored state and notifications, with installQueries binding each
// numeric to its handler. WHOIS lines build up a record in m_whoisInProgress until 318 moves it to
// the cache; WHO and LIST rows gather in the session state until 315 or 323 hands them over.
// Operator information has one open request at a time: sendOperatorRequest opens it, server lines
// are collected meanwhile, and finishOperatorRequest closes it and announces the lines. Cache keys
// are lower-case nicks, while records in progress use the nick as the server wrote it.
constexpr qint64 kRecentPrivateMs = 30000;
// The token of our WHOX requests, so other WHOX replies are not taken for ours.
const QString kWhoxToken = QStringLiteral("152");

bool fromServer(const IrcMessage &m)
{
    // A user's source has the form nick!user@host. An empty source passes as well, so a caller
    // that needs a sender has to test for that itself.
    return !m.source.contains(u'!');
}

IrcUserInfo infoFor(const QHash<QString, IrcUserInfo> &progress, const QString &nick)
{
    const auto it = progress.constFind(nick);
    if (it != progress.constEnd())
        return *it;
    // A reply line that comes without a 311 before it still gets a record with the nick set.
    IrcUserInfo info;
    info.nick = nick;
    return info;
}

QString joinedFrom(const QStringList &params, qsizetype from)
{
    return params.mid(from).join(QLatin1Char(' ')).trimmed();
}

const QSet<QString> &operatorLineNumerics()
{
    // A numeric that is also in operatorEndNumerics adds its text first and then ends the request.
    static const QSet<QString> set{
        QStringLiteral("364"), QStringLiteral("371"), QStringLiteral("372"), QStringLiteral("373"),
        QStringLiteral("374"), QStringLiteral("375"), QStringLiteral("213"), QStringLiteral("214"),
        QStringLiteral("215"), QStringLiteral("216"), QStringLiteral("217"), QStringLiteral("218"),
        QStringLiteral("200"), QStringLiteral("201"), QStringLiteral("202"), QStringLiteral("203"),
        QStringLiteral("204"), QStringLiteral("205"), QStringLiteral("206"), QStringLiteral("208"),
        QStringLiteral("261"), QStringLiteral("006"), QStringLiteral("234"),
        // TIME, LUSERS, ADMIN and VERSION answer with these.
        QStringLiteral("391"), QStringLiteral("251"), QStringLiteral("252"), QStringLiteral("253"),
        QStringLiteral("254"), QStringLiteral("255"), QStringLiteral("265"), QStringLiteral("266"),
        QStringLiteral("256"), QStringLiteral("257"), QStringLiteral("258"), QStringLiteral("259"),
        QStringLiteral("351"),
    };
    return set;
}

const QSet<QString> &operatorEndNumerics()
{
    // The last line of TIME (391), LUSERS (266), ADMIN (259) and VERSION (351) ends them too.
    static const QSet<QString> set{
        QStringLiteral("365"), QStringLiteral("219"), QStringLiteral("262"), QStringLiteral("007"),
        QStringLiteral("376"), QStringLiteral("235"), QStringLiteral("391"), QStringLiteral("266"),
        QStringLiteral("259"), QStringLiteral("351"),
    };
    return set;
}

} // namespace

void IrcChannelHandlers::installQueries(IRCService &s)
{
    IrcDispatcher &d = s.m_dispatcher;
    auto on = [&](QStringView verb, void (*handler)(IRCService &, const IrcMessage &)) {
        d.add(verb, [&s, handler](const IrcMessage &m) { handler(s, m); });
    };
    for (QStringView n : {u"311", u"312", u"313", u"317", u"319", u"671", u"301"})
        on(n, &onWhoisReply);
    on(u"318", &onEndOfWhois);
    on(u"401", &onNoSuchNick);
    on(u"352", &onWhoReply);
    on(u"354", &onWhoxReply);
    on(u"315", &onEndOfWho);
    d.add(u"321", [&s](const IrcMessage &) { s.m_channelState->channelListRows.clear(); });
    d.add(u"322", [&s](const IrcMessage &m) {
        if (m.params.size() < 3)
            return;
        bool ok = false;
        // A count that is not a number gives 0 users; the row is kept.
        const int users = m.params[2].toInt(&ok);
        QVariantMap row;
        row.insert(QStringLiteral("channel"), m.params[1]);
        row.insert(QStringLiteral("users"), ok ? users : 0);
        row.insert(QStringLiteral("topic"), m.params.size() >= 4 ? m.params.last().trimmed() : QString());
        s.m_channelState->channelListRows.append(row);
    });
    d.add(u"323", [&s](const IrcMessage &) {
        // Delivered and dropped: a server that leaves out 321 still gets fresh rows next time.
        const IrcRowList rows = std::exchange(s.m_channelState->channelListRows, {});
        s.notifyChannelListResults(rows);
    });
    for (const QString &n : operatorLineNumerics())
        on(n, &onOperatorLine);
    for (const QString &n : operatorEndNumerics()) {
        // Numerics in both sets are left to onOperatorLine, which stores the text before it ends
        // the request; onOperatorEnd would lose that text.
        if (!operatorLineNumerics().contains(n))
            on(n, &onOperatorEnd);
    }
    on(u"NOTICE", &onOperatorNotice);
}

// ---- WHOIS -------------------------------------------------------------------

void IrcChannelHandlers::onWhoisReply(IRCService &s, const IrcMessage &m)
{
    ChannelSessionState &st = *s.m_channelState;
    const int numeric = m.numeric();
    // The least number of parameters per numeric, own nick included, so that the indexes used
    // below exist: 317 needs 4 because it reads params[3]. A shorter line is dropped whole.
    static const QHash<int, int> needs{{311, 5}, {312, 3}, {313, 3}, {317, 4}, {319, 3}, {671, 2}, {301, 3}};
    if (m.params.size() < needs.value(numeric, 2))
        return;
    const QString nick = m.params[1];
    IrcUserInfo::Changes c;
    switch (numeric) {
    case 311: {
        // 311 starts from a blank record, so fields left over from an unfinished WHOIS of the same
        // nick do not carry over.
        IrcUserInfo info;
        info.nick = nick;
        info.user = m.params[2];
        info.host = m.params[3];
        if (m.params.size() >= 6)
            info.realName = m.params.last().trimmed();
        s.m_whoisInProgress.insert(nick, info);
        // The host is passed on to each conversation that has the nick, not just to the WHOIS
        // record.
        for (auto it = s.m_channels.begin(); it != s.m_channels.end(); ++it) {
            if (!it->hasUser(nick))
                continue;
            upsertUser(s, *it, nick, info.host);
            s.notifyChannelUsersChanged(it.key());
        }
        return;
    }
    case 312:
        c.server = m.params[2];
        if (m.params.size() >= 4)
            c.serverInfo = m.params.last().trimmed();
        break;
    case 313: {
        const QString text = joinedFrom(m.params, 2);
        c.isOperator = true;
        c.operatorText = text.isEmpty() ? QStringLiteral("Operador IRC") : text;
        // A 313 about the own nick also tells the session that it has operator status.
        if (!s.m_currentNick.isEmpty() && nick.compare(s.m_currentNick, Qt::CaseInsensitive) == 0)
            s.m_isIrcOperator = true;
        break;
    }
    case 317: {
        bool ok = false;
        const int idle = m.params[2].toInt(&ok);
        // Idle time and sign-on are tested one by one, so a bad number in one does not lose the
        // other.
        if (ok)
            c.idleSeconds = idle;
        const qint64 signOn = m.params[3].toLongLong(&ok);
        if (ok)
            c.signOn = QDateTime::fromSecsSinceEpoch(signOn, Qt::UTC);
        break;
    }
    case 319:
        c.channels = m.params.last().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        break;
    case 671:
        c.isSecure = true;
        break;
    case 301: {
        c.isAway = true;
        c.awayMessage = m.params.last().trimmed();
        // Also the answer to a message sent to someone away: the cache learns it at once.
        const QString key = nick.toLower();
        // Starts from the cached record when there is one, so details from an earlier WHOIS stay
        // and just the away fields change.
        IrcUserInfo cached = s.m_whoisCache.contains(key) ? s.m_whoisCache.value(key) : infoFor({}, nick);
        cached = cached.copyWith(c);
        s.m_whoisCache.insert(key, cached);
        st.whoisFinishedAt.insert(key, s.m_clock.monotonicMs());
        s.notifyWhois(cached);
        break;
    }
    default:
        return;
    }
    // The fields set in c are merged into what was collected so far, so the lines after 311 may
    // come in a different order.
    s.m_whoisInProgress.insert(nick, infoFor(s.m_whoisInProgress, nick).copyWith(c));
}

void IrcChannelHandlers::onEndOfWhois(IRCService &s, const IrcMessage &m)
{
    if (m.params.size() < 2)
        return;
    const QString nick = m.params[1];
    // If no reply line came before it, 318 still stores and announces a record that holds just the
    // nick.
    const IrcUserInfo info = infoFor(s.m_whoisInProgress, nick);
    s.m_whoisInProgress.remove(nick);
    const QString key = nick.toLower();
    s.m_whoisCache.insert(key, info);
    s.m_channelState->whoisFinishedAt.insert(key, s.m_clock.monotonicMs());
    s.notifyWhois(info);
}

void IrcChannelHandlers::onNoSuchNick(IRCService &s, const IrcMessage &m)
{
    if (m.params.size() < 2)
        return;
    const QString nick = m.params[1];
    if (nick.startsWith(u'#'))
        return;
    const QString key = nick.toLower();
    // The blank record replaces the cached one, so old details do not remain for a nick the server
    // no longer knows.
    IrcUserInfo empty;
    empty.nick = nick;
    s.m_whoisInProgress.remove(nick);
    s.m_whoisCache.insert(key, empty);
    s.notifyWhois(empty);
    const auto sent = s.m_lastPrivateSendAt.constFind(key);
    // A message sent at 10000 and a 401 at 39999 are 29999 ms apart, so the user is reported gone;
    // at 40000 nothing is reported. The entry is removed below, so one send gives one report at
    // most.
    if (sent == s.m_lastPrivateSendAt.constEnd() || s.m_clock.nowMs() - *sent >= kRecentPrivateMs)
        return;
    s.m_lastPrivateSendAt.remove(key);
    s.postSystemMessage(key, QStringLiteral("El usuario ") + nick + QStringLiteral(" ya no está conectado"));
    s.notifyUserGone(nick);
}

// ---- WHO ---------------------------------------------------------------------

namespace {

// One string for a value that repeats from row to row (the channel, the
// server, the status), so a long reply holds and frees it once, not per row.
const QString &sharedWhoValue(QString &last, const QString &value)
{
    if (last != value)
        last = value;
    return last;
}

// The six WHO fields from `first` on (channel, user, host, server, nick,
// status), which 352 and the WHOX reply we ask for both carry in this order.
WhoRow whoRow(ChannelSessionState &st, const QStringList &params, qsizetype first, const QString &realName)
{
    // The slots of whoLastValues are fixed: 0 is the channel, 1 the server, 2 the status.
    // takeWhoRow compares against slot 0.
    return WhoRow{sharedWhoValue(st.whoLastValues[0], params[first]),
                  params[first + 1],
                  params[first + 2],
                  sharedWhoValue(st.whoLastValues[1], params[first + 3]),
                  params[first + 4],
                  sharedWhoValue(st.whoLastValues[2], params[first + 5]),
                  realName};
}

void takeWhoRow(IRCService &s, ChannelSessionState &st, const QStringList &params, qsizetype first,
                const QString &realName)
{
    // Rows come grouped by channel: the name is worked out when it changes.
    const bool newChannel = st.whoRows.isEmpty() || st.whoLastValues[0] != params[first];
    // newChannel has to be worked out before this call, because whoRow overwrites whoLastValues[0]
    // with the channel of this row.
    st.whoRows.append(whoRow(st, params, first, realName));
    if (newChannel) {
        st.whoLastChannel = normalizeChannelName(params[first]);
        // The reply's channels, in the order they first come, for its end: a
        // 20,000-row reply names a handful, so the end need not read every row.
        if (!st.whoChannelsSeen.contains(st.whoLastChannel)) {
            st.whoChannelsSeen.insert(st.whoLastChannel);
            st.whoChannels.append(st.whoLastChannel);
        }
    }
    IrcChannel *it = IrcChannelHandlers::findChannel(s, st.whoLastChannel, false);
    // The row is already kept for the results, so a channel without a record here is still listed;
    // just the user update is skipped.
    if (!it)
        return;
    const IrcModeTable &table = it->modeTable ? *it->modeTable : *IrcModeTable::fallback();
    const QString &status = params[first + 5];
    QString prefix;
    // The prefix follows the order of the table, not of the status: with symbols "@+", a status of
    // "H+@" gives "@+". A status without such a symbol passes no prefix at all instead of an empty
    // one.
    for (QChar symbol : table.prefixSymbols) {
        if (status.contains(symbol))
            prefix += symbol;
    }
    const QString &nick = params[first + 4];
    const QString &host = params[first + 2];
    if (nick.isEmpty())
        return;
    IrcChannelHandlers::upsertUser(s, *it, nick, host, prefix.isEmpty() ? std::nullopt : std::optional<QString>(prefix));
}

} // namespace

void IrcChannelHandlers::onWhoReply(IRCService &s, const IrcMessage &m)
{
    // "352 me #chan user host server nick status :hops realname"
    if (m.params.size() < 7)
        return;
    QString realName;
    if (m.params.size() >= 8) {
        const QStringView trailing = QStringView(m.params.last()).trimmed();
        // The hop count ends at the first blank: "0 Ann Lee" gives "Ann Lee". Without a blank
        // there is just the count, and the name stays empty.
        const qsizetype space = trailing.indexOf(u' ');
        if (space >= 0)
            realName = trailing.mid(space + 1).trimmed().toString();
    }
    takeWhoRow(s, *s.m_channelState, m.params, 1, realName);
}

void IrcChannelHandlers::onWhoxReply(IRCService &s, const IrcMessage &m)
{
    // "354 me 152 #chan user host server nick flags account :realname" (the fields we ask for)
    if (m.params.size() < 10 || m.params[1] != kWhoxToken)
        return;
    // The fields start one place later than in 352, behind the token, hence 2; the real name comes
    // without a hop count.
    takeWhoRow(s, *s.m_channelState, m.params, 2, m.params.last().trimmed());
}

void IrcChannelHandlers::onEndOfWho(IRCService &s, const IrcMessage &)
{
    ChannelSessionState &st = *s.m_channelState;
    // The rows are moved out before they are announced, so they can't be mixed with those of the
    // next reply.
    const WhoRowList rows = std::exchange(st.whoRows, {});
    s.notifyWhoResults(rows);
    const QStringList channels = std::exchange(st.whoChannels, {});
    st.whoChannelsSeen.clear();
    st.whoLastValues = {};
    st.whoLastChannel.clear();
    // One users-changed event per channel of the reply, not one per row.
    for (const QString &name : channels) {
        // A reply can name channels that have no record here, and those get no event.
        if (s.m_channels.contains(name))
            s.notifyChannelUsersChanged(name);
    }
}

// ---- operator information ------------------------------------------------------

void IrcChannelHandlers::onOperatorLine(IRCService &s, const IrcMessage &m)
{
    ChannelSessionState &st = *s.m_channelState;
    // These numerics also come unasked, such as the MOTD at login, and are ignored while no
    // request is open.
    if (!st.operatorRequest || !fromServer(m))
        return;
    // params[0] is the own nick and is left out: "me", "12", "users" gives "12 users".
    const QString text = joinedFrom(m.params, 1);
    if (!text.isEmpty())
        st.operatorResultLines.append(text);
    // Tested after the text is stored, as 391 is both the answer to TIME and its end.
    if (operatorEndNumerics().contains(m.verb))
        finishOperatorRequest(s, false);
}

void IrcChannelHandlers::onOperatorEnd(IRCService &s, const IrcMessage &m)
{
    if (!s.m_channelState->operatorRequest || !fromServer(m))
        return;
    finishOperatorRequest(s, false);
}

void IrcChannelHandlers::onOperatorNotice(IRCService &s, const IrcMessage &m)
{
    ChannelSessionState &st = *s.m_channelState;
    // Only a server's notices belong to the request: a user can neither add
    // lines to it nor end it.
    if (!st.operatorRequest || m.source.isEmpty() || !fromServer(m) || m.params.size() < 2)
        return;
    const QString text = m.params.last().trimmed();
    if (text.isEmpty())
        return;
    st.operatorResultLines.append(text);
    const QString lower = text.toLower();
    // The first notice with one of these words closes the request, and its own text is already
    // among the lines.
    if (lower.contains(u"completed") || lower.contains(u"error") || lower.contains(u"failed"))
        finishOperatorRequest(s, false);
}

void IrcChannelHandlers::finishOperatorRequest(IRCService &s, bool timedOut)
{
    ChannelSessionState &st = *s.m_channelState;
    if (st.operatorTimer)
        st.operatorTimer->stop();
    const QString request = st.operatorRequest.value_or(QString());
    // The request is closed and its lines are moved out before the results are announced. A
    // receiver may start a new request at once, and clearing afterwards would wipe out that new
    // one.
    st.operatorRequest.reset();
    QStringList lines = std::exchange(st.operatorResultLines, {});
    if (timedOut) {
        ircLog("⏱️", u"IRCService", QStringLiteral("Solicitud de operador sin final del servidor: ") + request);
        // After a time-out the partial lines are still delivered, with this one at the end to show
        // that the answer is incomplete.
        lines.append(QStringLiteral("⏱️ El servidor no terminó la respuesta a tiempo"));
    }
    s.notifyOperatorResults(lines);
}

void IRCService::sendOperatorRequest(const QString &line, qint64 timeoutMs)
{
    ChannelSessionState &st = *m_channelState;
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    // A request still open is overwritten without an announcement; beginOperatorRequest hands over
    // its lines before it gets here.
    st.operatorResultLines.clear();
    // Just the command word is kept, for the time-out log: "stats u" gives "STATS".
    st.operatorRequest = trimmed.section(QLatin1Char(' '), 0, 0).toUpper();
    if (!st.operatorTimer) {
        st.operatorTimer = m_clock.createTimer();
        st.operatorTimer->setSingleShot(true);
        // Connected once, when the timer is made; later requests just restart it, and a tick with
        // no request open does nothing.
        QObject::connect(st.operatorTimer.get(), &ClockTimer::timeout, this, [this] {
            if (m_channelState->operatorRequest)
                IrcChannelHandlers::finishOperatorRequest(*this, true);
        });
    }
    // State and timer are set before the line goes out, so a reply is counted however soon it
    // comes. A time-out of 0 or less becomes 1 ms.
    st.operatorTimer->start(qMax<qint64>(1, timeoutMs));
    sendRaw(trimmed);
}

bool IRCService::isOperatorRequestOpen() const
{
    return m_channelState->operatorRequest.has_value();
}

// Channel and user commands: join and part, the channel senders, ignore, WHO
// and WHOIS, the joined tests and the bounded WHOIS refresh.

#include "irc/IrcChannelSession.h"

#include "core/Clock.h"
#include "irc/IrcChannelRules.h"
#include "irc/IrcSessionLog.h"

namespace {

// Turns calls from the rest of the program into IRC lines handed to sendRaw, and keeps the local
// bookkeeping that goes with them. A join passes from joinChannel to sendJoin, which notes the
// request in m_registry, sends JOIN and arms a confirmation timer; before registration it is
// parked in the registry instead. Automatic WHOIS has two entrances, setNicksOnScreen and the
// periodic refresh, which meet in autoWhois, where mayAutoWhois filters the nicks and a quota
// bounds the traffic. IrcChannelHandlers::install creates m_channelState, so it must run before
// the methods that dereference it.
constexpr qint64 kJoinConfirmMs = 8000;
constexpr qint64 kWhoisRefreshPeriodMs = 120000;
// Gap between the WHOIS lines of one batch: a full batch of four leaves 0, 500, 1000 and 1500 ms
// after the call.
constexpr qint64 kWhoisSpacingMs = 500;
constexpr qint64 kWhoisFreshMs = 300000;
// Counted from the moment a question is scheduled, not from its answer, so a nick that never gets
// an answer is left alone for two minutes as well.
constexpr qint64 kWhoisRetryMs = 120000;
// WHOIS lines one refresh tick (or one change of the nicks on screen) may send.
constexpr int kWhoisPerTick = 4;
// Appended straight after the mask, hence the leading space.
const QString kWhoxFields = QStringLiteral(" %tcuhsnfar,152");

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Only a target that begins with '#' or ':' is normalised as a channel name; a nick or a host mask
// is trimmed and otherwise left as given.
QString channelTarget(const QString &target)
{
    const QString trimmed = target.trimmed();
    return trimmed.startsWith(u'#') || trimmed.startsWith(u':') ? normalizeChannelName(trimmed) : trimmed;
}

} // namespace

// ---- joined tests --------------------------------------------------------------

bool IRCService::isOwnNickInChannel(const QString &channel) const
{
    if (m_currentNick.isEmpty())
        return false;
    // The parameter hides the method of the same name, so the lookup needs this->.
    const IrcChannel *record = this->channel(channel);
    return record && record->hasUser(m_currentNick);
}

// Two sources count as joined: the registry's confirmed set, and our own nick in the channel's
// user list, which already holds it when a NAMES reply arrives before the join is confirmed. The
// registry is asked for the name exactly as passed, so raw input should come through isJoined.
bool IRCService::isChannelJoined(const QString &name) const
{
    return m_registry.joined().contains(name) || isOwnNickInChannel(name);
}

bool IRCService::isJoined(const QString &name) const
{
    return isChannelJoined(normalizeChannelName(name));
}

void IRCService::setCurrentChannel(const QString &name)
{
    m_currentChannel = name;
}

// Names without '#', such as the keys of private conversations, are ignored here.
void IRCService::rememberChannel(const QString &name)
{
    if (!name.startsWith(u'#'))
        return;
    m_registry.remember(name);
}

void IRCService::forgetRememberedChannel(const QString &name)
{
    m_registry.unremember(normalizeChannelName(name));
}

// ---- join and part -------------------------------------------------------------

void IRCService::joinChannel(const QString &name, const QString &key)
{
    if (name.trimmed().isEmpty())
        return;
    const QString channel = normalizeChannelName(name);
    // For a channel already joined only the current channel changes: no JOIN goes out and a key
    // passed along is not stored.
    if (isChannelJoined(channel)) {
        setCurrentChannel(channel);
        return;
    }
    // Done before the registration test, so a channel asked for while offline is remembered too.
    rememberChannel(channel);
    if (!isRegistered()) {
        // A JOIN before 001 is refused by the server: it goes out with the welcome.
        m_registry.joinAfterWelcome(channel, key);
        return;
    }
    sendJoin(channel, key);
}

void IRCService::sendJoin(const QString &name, const QString &key)
{
    const QString channel = normalizeChannelName(name);
    // Turns away an empty name and a lone "#".
    if (channel.size() < 2)
        return;
    ircLog("🚪", u"IRC", QStringLiteral("Intentando unirse al canal: ") + channel);
    ircLog("🚪", u"IRC", QStringLiteral("Estado: isRegistered=") + boolText(isRegistered())
                             + QStringLiteral(", isConnected=") + boolText(isConnected()));
    const QString trimmedKey = key.trimmed();
    // Kept for the automatic re-join after a reconnect (memory only).
    m_registry.joinAsked(channel, trimmedKey);
    // The channel becomes current on asking; onJoin sets it again when the server answers.
    m_currentChannel = channel;
    sendRaw(QStringLiteral("JOIN ") + channel + (trimmedKey.isEmpty() ? QString() : QLatin1Char(' ') + trimmedKey));
    // The key is a password of the channel: never in the log.
    ircLog("🚪", u"IRC", QStringLiteral("Comando JOIN enviado: JOIN ") + channel
                             + (trimmedKey.isEmpty() ? QString() : QStringLiteral(" ********")));

    ChannelSessionState &st = *m_channelState;
    auto timer = std::shared_ptr<ClockTimer>(m_clock.createTimer());
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &ClockTimer::timeout, this, [this, channel] {
        m_channelState->joinConfirmTimers.remove(channel);
        // Only a join that is still pending and not yet among the joined may be confirmed by
        // timeout, so a late timer leaves a channel that has dropped out of the pending set alone.
        if (!m_registry.pending().contains(channel) || m_registry.joined().contains(channel))
            return;
        ircLog("⚠️", u"IRC", QStringLiteral("JOIN pending for ") + channel + QStringLiteral(" after 8s, auto-confirming"));
        // Silence counts as success here, because a refusal would have stopped this timer in
        // notifyJoinRefused.
        m_registry.joinConfirmed(channel);
        notifyChannelUsersChanged(channel);
    });
    // A second JOIN within the eight seconds replaces the first wait; the old timer is stopped so
    // that only the newest one can confirm.
    if (auto old = st.joinConfirmTimers.value(channel))
        old->stop();
    st.joinConfirmTimers.insert(channel, timer);
    timer->start(kJoinConfirmMs);

    // The record is made before the server answers, so listeners can already show the channel. An
    // existing record keeps its key unless a new one was given.
    if (!m_channels.contains(channel)) {
        IrcChannel &record = ensureChannel(channel);
        if (!trimmedKey.isEmpty())
            record.key = trimmedKey;
        notifyChannelUsersChanged(channel);
    } else if (!trimmedKey.isEmpty()) {
        m_registry.find(channel)->key = trimmedKey;
    }
}

// Clears the local state and sends PART without waiting for the server's answer. Whether a record
// exists is read before the registry forgets the channel, since the log line reports it
// afterwards.
void IRCService::partChannel(const QString &name)
{
    const QString channel = normalizeChannelName(name);
    if (channel.isEmpty())
        return;
    const bool removed = m_channels.contains(channel);
    m_registry.forget(channel);
    // userIndex judges an index by its size alone, so one left behind could pass for that of a
    // later record with the same name and number of users.
    m_channelState->namesIndex.remove(channel);
    m_channelState->namesOpen.remove(channel);
    ircLog("🚪", u"IRC", QStringLiteral("partChannel(") + channel + QStringLiteral("): canal local eliminado=")
                             + boolText(removed));
    notifyChannelUsersChanged(channel);
    sendRaw(QStringLiteral("PART ") + channel);
    if (m_currentChannel == channel)
        m_currentChannel.clear();
    // Only the home channel is marked closed, with case ignored. onPart does the same when the
    // PART comes from the server.
    if (channel.compare(homeChannel(), Qt::CaseInsensitive) == 0)
        m_registry.markClosed(channel);
}

// ---- simple senders ------------------------------------------------------------

void IRCService::requestNames(const QString &channel)
{
    const QString name = normalizeChannelName(channel);
    ircLog("👥", u"IRCService", QStringLiteral("Solicitando lista de usuarios de ") + name);
    sendRaw(QStringLiteral("NAMES ") + name);
}

void IRCService::requestChannelList(const QString &filter)
{
    const QString f = filter.trimmed();
    sendRaw(f.isEmpty() ? QStringLiteral("LIST") : QStringLiteral("LIST ") + f);
}

// With an empty topic the line is "TOPIC #a :", which clears the topic; without the colon it would
// merely ask for the current one.
void IRCService::setTopic(const QString &channel, const QString &topic)
{
    sendRaw(QStringLiteral("TOPIC ") + normalizeChannelName(channel) + QStringLiteral(" :") + topic);
}

void IRCService::setMode(const QString &target, const QString &modes, const QString &parameters)
{
    // A channel target is normalised; the own nick (user modes) goes as it is.
    const QString trimmed = target.trimmed();
    const bool ownNick = !m_currentNick.isEmpty() && trimmed.compare(m_currentNick, Qt::CaseInsensitive) == 0;
    // A channel of another type ("&local") is no "#" channel.
    const bool otherType = !trimmed.startsWith(u'#') && isChannelName(trimmed);
    const QString to = ownNick || otherType ? trimmed : normalizeChannelName(trimmed);
    const QString params = parameters.trimmed();
    sendRaw(QStringLiteral("MODE ") + to + QLatin1Char(' ') + modes
            + (params.isEmpty() ? QString() : QLatin1Char(' ') + params));
}

void IRCService::ban(const QString &channel, const QString &mask)
{
    sendRaw(QStringLiteral("MODE ") + normalizeChannelName(channel) + QStringLiteral(" +b ") + mask.trimmed());
}

void IRCService::unban(const QString &channel, const QString &mask)
{
    sendRaw(QStringLiteral("MODE ") + normalizeChannelName(channel) + QStringLiteral(" -b ") + mask.trimmed());
}

void IRCService::kick(const QString &channel, const QString &nick, const QString &reason)
{
    // The user list follows the server's KICK line, so a refused kick changes nothing.
    const QString r = reason.trimmed();
    sendRaw(QStringLiteral("KICK ") + normalizeChannelName(channel) + QLatin1Char(' ') + nick.trimmed()
            + (r.isEmpty() ? QString() : QStringLiteral(" :") + r));
}

// The set holds lower-case nicks, so isIgnored finds them in any spelling. The SILENCE mask keeps
// the spelling given and covers every user and host of that nick.
void IRCService::ignore(const QString &nick)
{
    const QString trimmed = nick.trimmed();
    if (trimmed.isEmpty())
        return;
    m_channelState->ignoredNicks.insert(trimmed.toLower());
    // Servers only filter for us through SILENCE; without it the ignore stays local.
    if (m_channelState->silenceSupported)
        sendRaw(QStringLiteral("SILENCE +") + trimmed + QStringLiteral("!*@*"));
}

void IRCService::unignore(const QString &nick)
{
    const QString trimmed = nick.trimmed();
    if (trimmed.isEmpty())
        return;
    m_channelState->ignoredNicks.remove(trimmed.toLower());
    if (m_channelState->silenceSupported)
        sendRaw(QStringLiteral("SILENCE -") + trimmed + QStringLiteral("!*@*"));
}

bool IRCService::isIgnored(const QString &nick) const
{
    return m_channelState->ignoredNicks.contains(nick.trimmed().toLower());
}

// The nicks come back in lower case, as ignore stored them.
QSet<QString> IRCService::ignoredNicks() const
{
    return m_channelState->ignoredNicks;
}

void IRCService::sendWho(const QString &mask, Priority priority)
{
    const QString target = channelTarget(mask);
    if (target.isEmpty())
        return;
    // The extra fields go only to a '#' target, and only once 005 has announced WHOX; anything
    // else gets the plain WHO.
    const bool whox = m_channelState->whoxSupported && target.startsWith(u'#');
    sendRaw(QStringLiteral("WHO ") + target + (whox ? kWhoxFields : QString()), priority);
}

// Bypasses the filters and the quota of autoWhois and leaves no stamp in whoisRefreshAt, so a
// direct question is not held back by an automatic one.
void IRCService::sendWhois(const QString &nick, Priority priority)
{
    const QString trimmed = nick.trimmed();
    if (trimmed.isEmpty())
        return;
    sendRaw(QStringLiteral("WHOIS ") + trimmed, priority);
}

// Returns a copy whatever its age, so later changes to the cache do not reach the caller.
std::optional<IrcUserInfo> IRCService::whoisCached(const QString &nick) const
{
    const auto it = m_whoisCache.constFind(nick.trimmed().toLower());
    if (it == m_whoisCache.constEnd())
        return std::nullopt;
    return *it;
}

// ---- bounded WHOIS of the nicks on screen ---------------------------------------

void IRCService::setRobotRule(std::function<bool(const QString &nick)> isRobot)
{
    // An empty function switches the rule off, as mayAutoWhois tests it before calling.
    m_channelState->isRobot = std::move(isRobot);
}

// Replaces the whole set but asks only about newcomers: with "a" and "b" on screen and "B" and "C"
// passed in, the set becomes b and c and only "C" goes to autoWhois. Newcomers beyond its quota
// wait for the periodic refresh.
void IRCService::setNicksOnScreen(const QStringList &nicks)
{
    ChannelSessionState &st = *m_channelState;
    QSet<QString> next;
    QStringList fresh;
    for (const QString &nick : nicks) {
        const QString key = nick.trimmed().toLower();
        if (key.isEmpty() || next.contains(key))
            continue;
        next.insert(key);
        if (!st.nicksOnScreen.contains(key))
            fresh.append(nick.trimmed());
    }
    // Updated while offline too, so the refresh of the next session knows which nicks to ask
    // about.
    st.nicksOnScreen = next;
    if (isConnected() && isSocketOpen())
        IrcChannelHandlers::autoWhois(*this, fresh);
}

void IRCService::startWhoisRefresh()
{
    restartTimer(m_channelState->whoisRefreshTimer, kWhoisRefreshPeriodMs, false, [this] {
        // The repeating timer cancels itself once the connection is gone; sessionStarted arms it
        // again.
        if (!isConnected() || !isSocketOpen()) {
            cancelTimer(m_channelState->whoisRefreshTimer);
            return;
        }
        IrcChannelHandlers::runWhoisRefresh(*this);
    });
}

// Decides whether a nick deserves an automatic WHOIS. If it was asked 130 s ago and its cached
// answer finished 129 s ago, it passes the retry test (130000 is not below 120000) but is still
// fresh (129000 is not above 300000), so the result is false.
bool IrcChannelHandlers::mayAutoWhois(IRCService &s, const QString &nick)
{
    if (nick.isEmpty() || nick.compare(s.m_currentNick, Qt::CaseInsensitive) == 0)
        return false;
    if (looksLikeServerName(nick) || !isValidNickText(nick))
        return false;
    const Config &c = s.m_config;
    // The common service names are excluded even when the configuration gives others. An unset
    // configured name matches nothing, since an empty nick was turned away above.
    for (const QString &service : {c.nickServiceNick, c.chanServiceNick, c.operServiceNick, c.hostServiceNick,
                                   QStringLiteral("NickServ"), QStringLiteral("ChanServ"), QStringLiteral("OperServ"),
                                   QStringLiteral("HostServ"), QStringLiteral("MemoServ"), QStringLiteral("BotServ"),
                                   QStringLiteral("Global"), QStringLiteral("StatServ")}) {
        if (nick.compare(service, Qt::CaseInsensitive) == 0)
            return false;
    }
    const ChannelSessionState &st = *s.m_channelState;
    if (st.isRobot && st.isRobot(nick))
        return false;
    const QString key = nick.toLower();
    const qint64 now = s.m_clock.monotonicMs();
    const auto asked = st.whoisRefreshAt.constFind(key);
    if (asked != st.whoisRefreshAt.constEnd() && now - *asked < kWhoisRetryMs)
        return false;
    if (!s.m_whoisCache.contains(key))
        return true;
    const auto finished = st.whoisFinishedAt.constFind(key);
    // A cached entry without a finish time counts as stale.
    return finished == st.whoisFinishedAt.constEnd() || now - *finished > kWhoisFreshMs;
}

// Asks about the first four nicks that pass; those turned away use up no quota. The stamp is set
// before the delayed send, so another call during the delay does not schedule the same nick twice.
void IrcChannelHandlers::autoWhois(IRCService &s, const QStringList &nicks)
{
    ChannelSessionState &st = *s.m_channelState;
    int sent = 0;
    for (const QString &nick : nicks) {
        if (sent >= kWhoisPerTick)
            break;
        if (!mayAutoWhois(s, nick))
            continue;
        st.whoisRefreshAt.insert(nick.toLower(), s.m_clock.monotonicMs());
        s.m_clock.singleShot(sent * kWhoisSpacingMs, &s, [&s, nick] {
            // Tested again because up to 1.5 s have passed since the call and the connection may
            // be gone.
            if (s.isConnected() && s.isSocketOpen())
                s.sendWhois(nick, IRCService::Priority::Background);
        });
        ++sent;
    }
}

void IrcChannelHandlers::runWhoisRefresh(IRCService &s)
{
    // Never asked first, then the longest ago, so every nick on screen gets its turn.
    const ChannelSessionState &st = *s.m_channelState;
    QList<std::pair<qint64, QString>> order;
    // A missing stamp becomes -1 and sorts first: with ana asked at 5000 and zoe never, the order
    // is zoe, ana. Equal stamps are ordered by nick.
    for (const QString &key : st.nicksOnScreen)
        order.append({st.whoisRefreshAt.value(key, -1), key});
    std::sort(order.begin(), order.end());
    QStringList candidates;
    for (const auto &entry : std::as_const(order))
        candidates.append(entry.second);
    autoWhois(s, candidates);
}

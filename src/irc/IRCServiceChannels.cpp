// Channel membership, modes and topics: the handlers that keep the channel
// records in step with the server, and the system lines they post.

#include "irc/IrcChannelSession.h"

#include "core/Clock.h"
#include "irc/IrcChannelRules.h"
#include "irc/IrcSessionLog.h"
#include "core/IrcText.h"

namespace {

// Applies the server's channel lines to the channel records and tells the listeners what changed.
// IrcChannelHandlers::install creates the shared ChannelSessionState and registers the handlers,
// which typically normalise the channel name, find the record, change it and then notify. Our own
// JOIN starts a chain: 353 fills the user list, 366 ends the wait and schedules one WHO, and a
// retry timer asks for the names if 366 stays away. User lists have a lower-case index beside them
// in namesIndex, so code that changes a list must keep the index in step or drop it.
// ChannelSessionExtension ties timers and per-connection state to the session's start and stop.
constexpr qint64 kWhoAfterNamesMs = 500;
// How long an own JOIN waits for its 366 before NAMES is asked for explicitly; the timer is
// single-shot, so this happens once per join.
constexpr qint64 kNamesRetryMs = 5000;

// An empty first nick matches nothing, so a line without a source is not taken for our own while
// m_currentNick is still empty.
bool sameNick(QStringView a, QStringView b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The channel a numeric is about: the first parameter (the own nick aside)
// that is a channel name, else the one at `fallback`.
QString channelParam(const IrcMessage &m, qsizetype fallback)
{
    // Stops before the last parameter, which is usually free text: in "332 me #a :#b news" the
    // topic must not be taken for the channel.
    for (qsizetype i = 0; i + 1 < m.params.size(); ++i) {
        if (m.params[i].startsWith(u'#'))
            return m.params[i];
    }
    return m.param(fallback);
}

// Case-insensitive index of a record's users, kept beside the session so a
// large channel's NAMES, QUITs and WHO rows don't search the list linearly.
QHash<QString, QString> &userIndex(ChannelSessionState &st, const IrcChannel &rec)
{
    QHash<QString, QString> &index = st.namesIndex[rec.name];
    // Size is the only sign of a stale index. A change that keeps the length, such as a nick
    // change, goes unnoticed here, so whoever makes one has to remove the index.
    if (index.size() != rec.users.size()) {
        index.clear();
        index.reserve(rec.users.size());
        for (const QString &nick : rec.users)
            index.insert(nick.toLower(), nick);
        if (index.size() != rec.users.size())
            index.clear();   // duplicates differing in case: fall back to the list search
    }
    return index;
}

// Returns the nick in the spelling of the user list, which is also the key of hosts and prefixes,
// so callers must use the result and not their own spelling. An empty index beside a non-empty
// list means duplicates, and then the record's own search decides.
std::optional<QString> storedNick(ChannelSessionState &st, const IrcChannel &rec, const QString &nick)
{
    QHash<QString, QString> &index = userIndex(st, rec);
    if (index.isEmpty() && !rec.users.isEmpty()) {
        const qsizetype i = rec.indexOfUser(nick);
        return i < 0 ? std::nullopt : std::optional<QString>(rec.users[i]);
    }
    const auto it = index.constFind(nick.toLower());
    return it == index.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// Appends without looking for the nick, so callers ask storedNick first. An unknown host is left
// out instead of being stored as empty.
void addUser(ChannelSessionState &st, IrcChannel &rec, const QString &nick, const std::optional<QString> &host,
             const QString &prefix)
{
    QHash<QString, QString> &index = userIndex(st, rec);
    // Read before the append, because afterwards even an index in step would be one short. An
    // empty list with an empty index counts as in step, so the first user is indexed too.
    const bool indexed = index.size() == rec.users.size();
    rec.users.append(nick);
    if (host)
        rec.hosts.insert(nick, *host);
    if (!prefix.isEmpty())
        rec.prefixes.insert(nick, prefix);
    if (indexed)
        index.insert(nick.toLower(), nick);
}

// Returns false and changes nothing when the nick is not in the list.
bool removeUser(ChannelSessionState &st, IrcChannel &rec, const QString &nick)
{
    const std::optional<QString> stored = storedNick(st, rec, nick);
    if (!stored)
        return false;
    // storedNick has just brought the index up to date, so it can be read directly. As in addUser,
    // the sizes must be compared before the list changes.
    QHash<QString, QString> &index = st.namesIndex[rec.name];
    const bool indexed = index.size() == rec.users.size();
    rec.users.removeAt(rec.users.indexOf(*stored));
    rec.hosts.remove(*stored);
    rec.prefixes.remove(*stored);
    if (indexed)
        index.remove(stored->toLower());
    return true;
}

} // namespace

// The timers in the three maps are stopped and then released. The WHOIS refresh timer is stopped
// but kept, and startWhoisRefresh hands it to restartTimer in the next session.
void ChannelSessionState::clearTimers()
{
    for (const auto &t : std::as_const(whoAfterJoinTimers))
        t->stop();
    for (const auto &t : std::as_const(namesRetryTimers))
        t->stop();
    for (const auto &t : std::as_const(joinConfirmTimers))
        t->stop();
    whoAfterJoinTimers.clear();
    namesRetryTimers.clear();
    joinConfirmTimers.clear();
    if (whoisRefreshTimer)
        whoisRefreshTimer->stop();
    if (operatorTimer)
        operatorTimer->stop();
}

namespace {

// Per-connection timers of the channel handlers.
class ChannelSessionExtension final : public IrcSessionExtension
{
public:
    explicit ChannelSessionExtension(IRCService &service) : m_service(service) {}
    void sessionStarted() override { m_service.startWhoisRefresh(); }
    // The state object itself stays and only its contents are cleared, so the handlers from
    // install go on working in the next session.
    void sessionStopped() override { IrcChannelHandlers::resetSession(m_service); }

private:
    IRCService &m_service;
};

} // namespace

// Creates the state before anything is registered, because the handlers and the extension reach
// into it.
void IrcChannelHandlers::install(IRCService &s)
{
    s.m_channelState = std::make_shared<ChannelSessionState>();
    IrcDispatcher &d = s.m_dispatcher;
    // Adapts a static handler to the dispatcher. The service is captured by reference, which holds
    // because the dispatcher is a member of that same service.
    auto on = [&](QStringView verb, void (*handler)(IRCService &, const IrcMessage &)) {
        d.add(verb, [&s, handler](const IrcMessage &m) { handler(s, m); });
    };
    on(u"005", &onIsupport);
    on(u"332", &onTopicReply);
    // "331 <me> <channel> :No topic is set": the JOIN's answer said there is none.
    d.add(u"331", [&s](const IrcMessage &m) {
        if (m.params.size() >= 2 && m.params[1].startsWith(u'#'))
            s.m_channelState->topicSeen.insert(normalizeChannelName(m.params[1]));
    });
    on(u"353", &onNames);
    on(u"366", &onEndOfNames);
    on(u"NICK", &onNick);
    on(u"JOIN", &onJoin);
    on(u"PART", &onPart);
    on(u"KICK", &onKick);
    on(u"MODE", &onChannelMode);
    on(u"324", &onChannelModeIs);
    on(u"367", &onBanEntry);
    // Ban entries are applied one by one in onBanEntry, so the end of the list leaves nothing to
    // do.
    d.add(u"368", [](const IrcMessage &) {});
    on(u"404", &onCannotSend);
    for (QStringView numeric : {u"405", u"471", u"473", u"474", u"475", u"476", u"477"})
        on(numeric, &onJoinRefused);
    // These also answer other commands: they end a join only while one is pending.
    for (QStringView numeric : {u"403", u"479", u"480", u"489", u"520"})
        on(numeric, &onPendingJoinRefused);
    on(u"470", &onJoinForwarded);
    on(u"INVITE", &onInvite);
    for (QStringView verb : {u"CHGHOST", u"SETNAME", u"AWAY"})
        on(verb, &onUserChange);
    on(u"QUIT", &onQuit);
    on(u"TOPIC", &onTopic);
    installQueries(s);
    // A channel re-joined after a reconnect gets a JOIN with the key it was
    // joined with and the usual pending set and confirmation. Not through
    // joinChannel: a record left from the old connection would pass for joined.
    s.setRejoinHandler([&s](const QString &channel) {
        // The registry's keys are looked up by conversationKey. A channel without one yields an
        // empty string, which sendJoin leaves out of the line.
        s.sendJoin(channel, s.m_registry.keys().value(IRCService::conversationKey(channel)));
    });
    s.addExtension(std::make_unique<ChannelSessionExtension>(s));
}

// Clears what belongs to a single connection. ignoredNicks, nicksOnScreen and the robot rule do
// not depend on it and stay.
void IrcChannelHandlers::resetSession(IRCService &s)
{
    ChannelSessionState &st = *s.m_channelState;
    st.clearTimers();
    st.whoPendingAfterJoin.clear();
    st.namesEnded.clear();
    st.topicSeen.clear();
    st.namesOpen.clear();
    st.namesIndex.clear();
    st.whoRows.clear();
    st.whoChannels.clear();
    st.whoChannelsSeen.clear();
    st.channelListRows.clear();
    st.operatorResultLines.clear();
    st.operatorRequest.reset();
    // Without the old stamps, the first refresh after a reconnect need not wait out the two-minute
    // retry pause.
    st.whoisRefreshAt.clear();
}

// ---- helpers -------------------------------------------------------------------

void IrcChannelHandlers::postChannelLine(IRCService &s, IrcChannel &channel, const QString &nick,
                                         const QString &text, bool withId)
{
    ChatMessage line;
    line.nick = nick;
    line.channel = channel.name;
    line.message = text;
    // The cached offset: a plain local-time conversion asks the C library for
    // the time zone again (a stat of /etc/localtime) on every line.
    line.timestamp = localDateTime(s.m_clock.nowMs());
    line.isSystem = true;
    // onQuit passes false, so its lines get no local id here.
    if (withId)
        line.messageId = newLocalMessageId(s.m_clock);
    // The record and the listeners are given the same object; `line` has been moved from and must
    // not be read after this.
    const ChatMessagePtr shared = shareRecord(std::move(line));
    channel.addMessage(shared);
    s.notifyMessageListeners(*shared);
}

// Returns a pointer into the map, which holds only while the map is unchanged; handlers therefore
// look the record up again after notifying listeners. With tryCase a linear search ignoring case
// follows the exact one, so the name of the record found may differ in case from the one asked
// for.
IrcChannel *IrcChannelHandlers::findChannel(IRCService &s, const QString &name, bool tryCase)
{
    auto it = s.m_channels.find(name);
    if (it != s.m_channels.end())
        return &*it;
    if (!tryCase)
        return nullptr;
    for (auto i = s.m_channels.begin(); i != s.m_channels.end(); ++i) {
        if (i.key().compare(name, Qt::CaseInsensitive) == 0)
            return &*i;
    }
    return nullptr;
}

// Does not touch namesIndex. The list normally keeps its length, which userIndex cannot tell from
// no change, so the caller must drop the index afterwards.
void IrcChannelHandlers::moveNick(IrcChannel &channel, const QString &from, const QString &to)
{
    const qsizetype i = channel.indexOfUser(from);
    if (i < 0)
        return;
    // The old entry leaves before the clash is looked for, so going from "ana" to "Ana" does not
    // meet itself. Host and prefix are taken out under the stored spelling and put back under the
    // new nick, so channel status follows the user.
    const QString stored = channel.users.takeAt(i);
    const std::optional<QString> host =
        channel.hosts.contains(stored) ? std::optional<QString>(channel.hosts.take(stored)) : std::nullopt;
    const std::optional<QString> prefix =
        channel.prefixes.contains(stored) ? std::optional<QString>(channel.prefixes.take(stored)) : std::nullopt;
    // A nick that differs only in case replaces the old entry.
    const qsizetype clash = channel.indexOfUser(to);
    if (clash >= 0)
        channel.users.removeAt(clash);
    channel.users.append(to);
    if (host)
        channel.hosts.insert(to, *host);
    if (prefix)
        channel.prefixes.insert(to, *prefix);
}

// For a known user, nullopt means "not told" and leaves the stored value: a JOIN without a host
// does not erase the host already known.
void IrcChannelHandlers::upsertUser(IRCService &s, IrcChannel &channel, const QString &nick,
                                    const std::optional<QString> &host, const std::optional<QString> &prefix)
{
    ChannelSessionState &st = *s.m_channelState;
    if (const std::optional<QString> stored = storedNick(st, channel, nick)) {
        if (host)
            channel.hosts.insert(*stored, *host);
        if (prefix)
            channel.prefixes.insert(*stored, *prefix);
        return;
    }
    addUser(st, channel, nick, host, prefix.value_or(QString()));
}

// Returns true when the record changed, that is, for a new user or a different host. A known user
// with an empty or equal host gives false.
bool IrcChannelHandlers::noteSender(IRCService &s, IrcChannel &channel, const QString &nick, const QString &host)
{
    ChannelSessionState &st = *s.m_channelState;
    if (const std::optional<QString> stored = storedNick(st, channel, nick)) {
        if (host.isEmpty() || channel.hosts.value(*stored) == host)
            return false;
        channel.hosts.insert(*stored, host);
        return true;
    }
    addUser(st, channel, nick, host.isEmpty() ? std::nullopt : std::optional<QString>(host), QString());
    return true;
}

// Sends nothing unless the server supports metadata and registration is complete. The home channel
// is asked for one key more than the others, and it is recognised by exact comparison, without
// ignoring case.
void IrcChannelHandlers::requestJoinMetadata(IRCService &s, const QString &channel)
{
    if (!s.supportsMetadata() || !s.isRegistered())
        return;
    const QString keys = channel == s.homeChannel() ? QStringLiteral("parlavox.theme parlavox.welcome")
                                                    : QStringLiteral("parlavox.welcome");
    s.sendRaw(QStringLiteral("METADATA ") + channel + QStringLiteral(" GET ") + keys, IRCService::Priority::Background);
}

// Reached from our own JOIN and from a 366 whose list holds our nick; whichever comes first ends
// the wait begun in sendJoin. The second call finds no timer to stop.
void IrcChannelHandlers::ownJoinConfirmed(IRCService &s, const QString &channel)
{
    ChannelSessionState &st = *s.m_channelState;
    s.m_registry.joinConfirmed(channel);
    if (auto t = st.joinConfirmTimers.take(channel))
        t->stop();
}

// ---- JOIN, PART, KICK, QUIT, NICK ----------------------------------------------

void IrcChannelHandlers::onJoin(IRCService &s, const IrcMessage &m)
{
    ChannelSessionState &st = *s.m_channelState;
    const QString nick = m.sourceNick();
    const QString raw = m.param(0);
    ircLog("🚪", u"IRC", QStringLiteral("JOIN recibido: ") + nick + QStringLiteral(" se unió a ")
                             + (raw.isEmpty() ? QStringLiteral("canal desconocido") : raw));
    const QString name = normalizeChannelName(raw);
    // Tested before ensureChannel, which would otherwise make a record for a lone "#" or for
    // something that is no "#" channel.
    if (!name.startsWith(u'#') || name.size() < 2) {
        ircLog("⚠️", u"IRC", QStringLiteral("Invalid channel name in JOIN: ") + name);
        return;
    }
    if (!s.m_channels.contains(name))
        ircLog("✅", u"IRC", QStringLiteral("Canal creado: ") + name);
    IrcChannel &rec = s.ensureChannel(name);

    const bool own = sameNick(nick, s.m_currentNick);
    if (own) {
        ircLog("✅", u"IRC", QStringLiteral("¡Nos unimos exitosamente al canal: ") + name + QStringLiteral("!"));
        s.setCurrentChannel(name);
        ownJoinConfirmed(s, name);
        requestJoinMetadata(s, name);
        s.requestCatchUpHistory(name);
    }
    // The host is known only when the source has the "nick!user@host" form. With a bare nick,
    // nullopt keeps whatever host is stored.
    if (!looksLikeServerName(nick) && isValidNickText(nick))
        upsertUser(s, rec, nick, m.source.contains(u'@') ? std::optional<QString>(m.sourceHost()) : std::nullopt);
    s.notifyChannelUsersChanged(name);
    // The listeners just told may have removed the channel, so the record is looked up again and
    // `rec` is not used from here on.
    if (IrcChannel *again = findChannel(s, name, false))
        postChannelLine(s, *again, nick, QStringLiteral("→ se unió al canal"));
    if (!own)
        return;

    // The server answers the JOIN with the topic and the names: they are asked
    // only when that answer does not bring them (no-implicit-names, or nothing
    // within a few seconds); one WHO after the names (sent from 366).
    st.namesEnded.remove(name);
    // Marks of an earlier join must go, or the retry below would take the old answers for those of
    // this join and ask for nothing.
    st.topicSeen.remove(name);
    // onEndOfNames takes this mark off again, which limits the automatic WHO to one per own JOIN.
    st.whoPendingAfterJoin.insert(name);
    if (s.isCapEnabled(u"no-implicit-names")) {
        ircLog("🔍", u"DEBUG", QStringLiteral("Requesting NAMES for ") + name + QStringLiteral(" (immediate)"));
        s.sendRaw(QStringLiteral("NAMES ") + name, IRCService::Priority::Background);
    }
    auto retry = std::shared_ptr<ClockTimer>(s.m_clock.createTimer());
    retry->setSingleShot(true);
    QObject::connect(retry.get(), &ClockTimer::timeout, &s, [&s, name] {
        ChannelSessionState &state = *s.m_channelState;
        state.namesRetryTimers.remove(name);
        // A 366 in time makes both questions needless. The topic is asked for only when the names
        // failed to come and neither 332 nor 331 was seen.
        if (state.namesEnded.contains(name) || !s.m_channels.contains(name) || !s.isConnected() || !s.isSocketOpen())
            return;
        s.sendRaw(QStringLiteral("NAMES ") + name, IRCService::Priority::Background);
        if (!state.topicSeen.contains(name))
            s.sendRaw(QStringLiteral("TOPIC ") + name, IRCService::Priority::Background);
    });
    // A new JOIN within five seconds replaces the earlier join's wait, so NAMES is not asked for
    // twice.
    if (auto old = st.namesRetryTimers.value(name))
        old->stop();
    st.namesRetryTimers.insert(name, retry);
    retry->start(kNamesRetryMs);

    // Emitted last, when the record, the marks and the timer are in place, so a listener that acts
    // at once finds them complete.
    s.guardedEmit(IRCService::ListenerList{"canal unido", "❌", u"IRC"}, [&] { Q_EMIT s.ownChannelJoined(name); });
}

void IrcChannelHandlers::onPart(IRCService &s, const IrcMessage &m)
{
    ChannelSessionState &st = *s.m_channelState;
    const QString nick = m.sourceNick();
    const QString name = normalizeChannelName(m.param(0));
    IrcChannel *rec = findChannel(s, name, false);
    if (!rec)
        return;
    // The nick leaves the list before the line is posted, so listeners already read the list
    // without it.
    removeUser(st, *rec, nick);
    postChannelLine(s, *rec, nick, QStringLiteral("← dejó el canal"));
    s.notifyChannelUsersChanged(name);
    if (!sameNick(nick, s.m_currentNick))
        return;
    // Parted by the server (or a bouncer) as by the user: not re-joined, key dropped.
    s.m_registry.forget(name);
    if (name.compare(s.homeChannel(), Qt::CaseInsensitive) == 0)
        s.m_registry.markClosed(name);
    // After the registry has forgotten the channel only `name` is used, as the record behind `rec`
    // may be gone.
    st.namesIndex.remove(name);
    st.namesOpen.remove(name);
    if (s.m_currentChannel == name)
        s.m_currentChannel.clear();
    // A second notice, because the first went out before the registry forgot the channel.
    s.notifyChannelUsersChanged(name);
}

// Works in two steps: the victim leaves the record if there is one, and if the victim is us the
// channel is forgotten, even when no record was found.
void IrcChannelHandlers::onKick(IRCService &s, const IrcMessage &m)
{
    ChannelSessionState &st = *s.m_channelState;
    if (m.params.size() < 2)
        return;
    const QString name = normalizeChannelName(m.params[0]);
    const QString victim = m.params[1].trimmed();
    const QString reason = m.params.size() >= 3 ? m.params[2].trimmed() : QString();
    if (IrcChannel *rec = findChannel(s, name, false)) {
        removeUser(st, *rec, victim);
        QString text = QStringLiteral("⊘ expulsó a ") + victim;
        if (!reason.isEmpty())
            text += QStringLiteral(" — ") + reason;
        // The line carries the nick of whoever kicked and the text names the victim.
        postChannelLine(s, *rec, m.sourceNick(), text);
        s.notifyChannelUsersChanged(name);
    }
    if (!sameNick(victim, s.m_currentNick))
        return;
    s.m_registry.forget(name);
    st.namesIndex.remove(name);
    st.namesOpen.remove(name);
    s.notifyChannelUsersChanged(name);
    if (s.m_currentChannel == name)
        s.m_currentChannel.clear();
    // Comes after the channel is forgotten and no longer current, so listeners see the final
    // state.
    s.guardedEmit("KICK", [&] { Q_EMIT s.kicked(name, reason); });
    ircLog("👢", u"IRCService", QStringLiteral("Fuiste expulsado de ") + name + QStringLiteral(", canal cerrado"));
}

void IrcChannelHandlers::onQuit(IRCService &s, const IrcMessage &m)
{
    ChannelSessionState &st = *s.m_channelState;
    const QString nick = m.sourceNick();
    if (nick.isEmpty())
        return;
    // QUIT names no channel, so every record is searched. The names are collected first because
    // posting a line calls listeners, which could change m_channels in the middle of the loop.
    QStringList touched;
    for (auto it = s.m_channels.begin(); it != s.m_channels.end(); ++it) {
        if (storedNick(st, *it, nick))
            touched.append(it.key());
    }
    for (const QString &name : std::as_const(touched)) {
        if (IrcChannel *rec = findChannel(s, name, false)) {
            removeUser(st, *rec, nick);
            postChannelLine(s, *rec, nick, QStringLiteral("✕ salió del canal (desconectado)"), false);
        }
    }
    // Sent only after all the touched records have lost the nick, so a listener that compares
    // channels does not find it gone from one and present in another.
    for (const QString &name : std::as_const(touched))
        s.notifyChannelUsersChanged(name);
    s.notifyUserGone(nick);
}

// The private conversation with a peer goes where the peer goes: its record,
// its lines and the key every screen knows it by. A conversation already open
// under the new nick keeps its own record.
void IrcChannelHandlers::followPrivateConversation(IRCService &s, const QString &oldNick, const QString &newNick)
{
    const QString oldKey = oldNick.toLower();
    const QString newKey = newNick.toLower();
    // The registry does the actual move; when it reports false, nothing is announced. The '#'
    // tests keep channel keys out of this path.
    if (oldKey.startsWith(u'#') || newKey.startsWith(u'#') || !s.m_registry.rename(oldKey, newKey))
        return;
    ircLog("🔄", u"IRCService", QStringLiteral("Privado de \"") + oldNick + QStringLiteral("\" sigue a \"") + newNick
                                    + QStringLiteral("\""));
    s.guardedEmit("conversación renombrada", [&] { Q_EMIT s.conversationRenamed(oldKey, newKey); });
    // Both keys are announced, since the conversation left the old one and now lives under the new
    // one.
    s.notifyChannelUsersChanged(oldKey);
    s.notifyChannelUsersChanged(newKey);
    if (IrcChannel *again = findChannel(s, newKey, false))
        postChannelLine(s, *again, oldNick, QStringLiteral("ahora es ") + newNick);
}

void IrcChannelHandlers::onNick(IRCService &s, const IrcMessage &m)
{
    ChannelSessionState &st = *s.m_channelState;
    const QString oldNick = m.sourceNick();
    const QString newNick = m.param(0).trimmed();
    if (oldNick.isEmpty() || newNick.isEmpty())
        return;
    // Decided before m_currentNick changes; afterwards the old nick would no longer match.
    const bool own = sameNick(oldNick, s.m_currentNick);
    if (own) {
        s.m_currentNick = newNick;
        s.m_connection->setLastNick(newNick);
    }
    QStringList touched;
    for (auto it = s.m_channels.begin(); it != s.m_channels.end(); ++it) {
        if (storedNick(st, *it, oldNick))
            touched.append(it.key());
    }
    for (const QString &name : std::as_const(touched)) {
        IrcChannel *rec = findChannel(s, name, false);
        if (!rec)
            continue;
        moveNick(*rec, oldNick, newNick);
        // The index still maps the old nick while the list has the same length, so only removing
        // it makes userIndex rebuild it.
        st.namesIndex.remove(name);
        s.notifyChannelUsersChanged(name);
        if (own)
            continue;
        ircLog("🔄", u"IRCService", QStringLiteral("Nick actualizado en ") + name + QStringLiteral(": \"") + oldNick
                                        + QStringLiteral("\" -> \"") + newNick + QStringLiteral("\""));
        if (IrcChannel *again = findChannel(s, name, false))
            postChannelLine(s, *again, oldNick, QStringLiteral("ahora es ") + newNick);
    }
    if (!own)
        followPrivateConversation(s, oldNick, newNick);
    // What the WHOIS cache knew of the old nick no longer describes the new one.
    st.whoisRefreshAt.remove(oldNick.toLower());
    // The new nick takes over the place on screen. Unless it was asked about before, it has no
    // stamp and so comes first in the next refresh.
    if (st.nicksOnScreen.remove(oldNick.toLower()))
        st.nicksOnScreen.insert(newNick.toLower());
    // Told last, when the channel records already carry the new nick.
    if (own)
        s.notifyNickChanged(newNick);
}

// ---- NAMES -------------------------------------------------------------------

void IrcChannelHandlers::onNames(IRCService &s, const IrcMessage &m)
{
    ChannelSessionState &st = *s.m_channelState;
    // "353 me = #chan :names" (some servers leave out the type sign).
    if (m.params.size() < 3)
        return;
    // The fallback is the last parameter but one: index 2 in "353 me = #chan :names" and index 1
    // in "353 me #chan :names", the channel in both cases.
    const QString raw = channelParam(m, m.params.size() - 2);
    // Without a channel among the parameters the fallback may be the own nick: no channel's
    // names. "#ana" is a channel, whatever the own nick.
    if (!raw.startsWith(u'#') && !s.m_currentNick.isEmpty() && raw.compare(s.m_currentNick, Qt::CaseInsensitive) == 0)
        return;
    const QString name = normalizeChannelName(raw);
    if (name.size() < 2)
        return;
    // Case is ignored because the server may spell the channel differently from the record; from
    // here on rec.name is the key.
    IrcChannel *found = findChannel(s, name, true);
    IrcChannel &rec = found ? *found : s.ensureChannel(name);
    const IrcModeTable &table = rec.modeTable ? *rec.modeTable : *IrcModeTable::fallback();

    // The names are the trailing parameter, split on spaces.
    const QString &list = m.params.last();
    for (QStringView piece : QStringView(list).split(u' ', Qt::SkipEmptyParts)) {
        const std::optional<NamesEntry> entry = parseNamesEntry(piece, table);
        if (!entry)
            continue;
        // A large channel's names come in several 353 lines, so each line is merged into the list
        // and does not replace it.
        upsertUser(s, rec, entry->nick, entry->host,
                   entry->prefix.isEmpty() ? std::nullopt : std::optional<QString>(entry->prefix));
    }
    // Stays set until 366 arrives; isNamesReplyOpen reads it.
    st.namesOpen.insert(rec.name);
    s.notifyChannelUsersChanged(rec.name);
}

void IrcChannelHandlers::onEndOfNames(IRCService &s, const IrcMessage &m)
{
    ChannelSessionState &st = *s.m_channelState;
    const QString name = normalizeChannelName(m.param(1));
    IrcChannel *rec = findChannel(s, name, true);
    // onNames set the mark under the record's own spelling, so it must be removed under that one.
    // Without a record the normalised name has to do.
    st.namesOpen.remove(rec ? rec->name : name);
    if (!rec)
        return;
    const QString key = rec->name;
    st.namesEnded.insert(key);
    if (auto t = st.namesRetryTimers.take(key))
        t->stop();
    // Our nick in the finished list proves that we are in the channel, even if the JOIN line has
    // not confirmed it.
    if (!s.m_currentNick.isEmpty() && storedNick(st, *rec, s.m_currentNick))
        ownJoinConfirmed(s, key);
    s.notifyChannelUsersChanged(key);
    // The removal succeeds only for the first 366 after an own JOIN, so a NAMES asked for later,
    // for example through requestNames, brings no further WHO. If a WHO timer is already running
    // the mark is used up and no second timer starts.
    if (!st.whoPendingAfterJoin.remove(key) || st.whoAfterJoinTimers.contains(key))
        return;
    auto timer = std::shared_ptr<ClockTimer>(s.m_clock.createTimer());
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &ClockTimer::timeout, &s, [&s, key] {
        s.m_channelState->whoAfterJoinTimers.remove(key);
        // Half a second has passed since the 366, so the connection and the channel are tested
        // again.
        if (!s.isConnected() || !s.isSocketOpen() || !s.m_channels.contains(key))
            return;
        s.sendWho(key, IRCService::Priority::Background);
    });
    st.whoAfterJoinTimers.insert(key, timer);
    timer->start(kWhoAfterNamesMs);
}

// ---- MODE, 324, 367 ----------------------------------------------------------

void IrcChannelHandlers::onChannelMode(IRCService &s, const IrcMessage &m)
{
    if (m.params.size() < 2 || !m.params[0].startsWith(u'#'))
        return;
    const QString name = normalizeChannelName(m.params[0]);
    IrcChannel *rec = findChannel(s, name, false);
    if (!rec || m.params[1].isEmpty())
        return;
    // In "MODE #a +ov ana leo" the letters are "+ov", and ana and leo are the arguments that start
    // at index 2.
    if (applyModes(*rec, m.params[1], m.params.mid(2)))
        s.notifyChannelUsersChanged(name);
}

void IrcChannelHandlers::onChannelModeIs(IRCService &s, const IrcMessage &m)
{
    if (m.params.size() < 3)
        return;
    const QString name = normalizeChannelName(m.params[1]);
    IrcChannel *rec = findChannel(s, name, false);
    if (!rec)
        return;
    const QSet<QString> modes = rec->modes;
    const std::optional<QString> key = rec->key;
    const std::optional<int> limit = rec->userLimit;
    // 324 states the complete modes and does not mention those that were taken away, so the old
    // values have to go before the reply is applied.
    rec->modes.clear();
    rec->key.reset();
    rec->userLimit.reset();
    const bool applied = applyModes(*rec, m.params[2], m.params.mid(3));
    // The comparison with the saved values catches a reply that only takes something away: a bare
    // "+" after a limit of 50 sets nothing, yet userLimit has changed.
    if (applied || rec->modes != modes || rec->key != key || rec->userLimit != limit)
        s.notifyChannelUsersChanged(name);
}

void IrcChannelHandlers::onBanEntry(IRCService &s, const IrcMessage &m)
{
    if (m.params.size() < 3)
        return;
    const QString name = normalizeChannelName(m.params[1]);
    IrcChannel *rec = findChannel(s, name, false);
    if (!rec)
        return;
    BanEntry entry;
    entry.mask = m.params[2];
    entry.setBy = m.param(3);
    bool ok = false;
    const qint64 seconds = m.param(4).toLongLong(&ok);
    // A time that is not a number, or is below 1, leaves setAt unset; the ban itself is still
    // recorded.
    if (ok && seconds >= 1)
        entry.setAt = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    rec->upsertBan(entry);
    s.notifyChannelUsersChanged(name);
}

// ---- topics ------------------------------------------------------------------

void IrcChannelHandlers::onTopicReply(IRCService &s, const IrcMessage &m)
{
    if (m.params.size() < 2)
        return;
    const QString raw = channelParam(m, 1);
    if (!raw.startsWith(u'#'))
        return;
    const QString name = normalizeChannelName(raw);
    std::optional<QString> topic;
    // A 332 with only two parameters carries no text and leaves the topic empty. Otherwise the
    // text is stored without its IRC formatting codes.
    if (m.params.size() >= 3)
        topic = stripIrcFormatting(m.params.last());
    IrcChannel *rec = findChannel(s, name, true);
    const QString key = rec ? rec->name : name;
    // The reply may come before any record exists, so one is made here, unlike in onTopic, which
    // ignores an unknown channel.
    if (!rec)
        rec = &s.ensureChannel(name);
    // Keeps the retry timer of onJoin from asking for the topic again.
    s.m_channelState->topicSeen.insert(key);
    rec->topic = topic.value_or(QString());
    s.notifyTopicChanged(key);
}

void IrcChannelHandlers::onTopic(IRCService &s, const IrcMessage &m)
{
    if (m.params.isEmpty() || !m.params[0].startsWith(u'#'))
        return;
    const QString name = normalizeChannelName(m.params[0]);
    IrcChannel *rec = findChannel(s, name, false);
    if (!rec)
        return;
    // Both "TOPIC #a :" and a TOPIC without a second parameter clear the stored topic.
    const QString topic = m.params.size() >= 2 ? stripIrcFormatting(m.params.last()) : QString();
    rec->topic = topic;
    s.notifyTopicChanged(name);
    if (IrcChannel *again = findChannel(s, name, false))
        postChannelLine(s, *again, m.sourceNick(), QStringLiteral("Topic: ") + topic);
}

// ---- refusals and invitations ------------------------------------------------

void IrcChannelHandlers::onCannotSend(IRCService &s, const IrcMessage &m)
{
    const QString channel = m.param(1);
    const QString reason = m.params.size() >= 3 ? m.params.last().trimmed() : QString();
    ircLog("⚠️", u"IRCService", QStringLiteral("404 Cannot send to channel: ") + channel);
    if (channel.isEmpty())
        return;
    if (!channel.startsWith(u'#'))
        return;
    const QString name = normalizeChannelName(channel);
    // In a joined channel the refused line is marked as not delivered by the
    // message handlers' 404; removing a pending line here too took a second one.
    if (s.isChannelJoined(name))
        return;
    // For a channel we are not in, 404 is handled like a refused join, with the server's own text
    // if it sent one.
    s.notifyJoinRefused(name, reason.isEmpty() ? QStringLiteral("No puedes acceder a este canal") : reason, 404);
}

// Acts only on a reply addressed to our nick. A colon left in front of it is removed first, so
// ":ana" still matches "ana".
void IrcChannelHandlers::onJoinRefused(IRCService &s, const IrcMessage &m)
{
    if (m.params.size() < 2)
        return;
    QString target = m.params[0];
    target.remove(QLatin1Char(':'));
    if (!sameNick(target.trimmed(), s.m_currentNick))
        return;
    const int numeric = m.numeric();
    // The user reads the refusal in Spanish; the server's own words go to the log.
    const QString serverReason = m.params.size() >= 3 ? m.params.last().trimmed() : QString();
    if (!serverReason.isEmpty())
        ircLog("🚫", u"IRC", QStringLiteral("Motivo del servidor: ") + serverReason);
    s.notifyJoinRefused(normalizeChannelName(m.params[1]), joinRefusalText(numeric), numeric);
}

void IrcChannelHandlers::onPendingJoinRefused(IRCService &s, const IrcMessage &m)
{
    // The parameter count is tested first, because the same condition goes on to read params[1].
    if (m.params.size() < 2 || !s.m_registry.pending().contains(normalizeChannelName(m.params[1])))
        return;
    onJoinRefused(s, m);
}

void IrcChannelHandlers::onJoinForwarded(IRCService &s, const IrcMessage &m)
{
    // "470 <me> <asked> <forward> :Forwarding to another channel"
    if (m.params.size() < 3 || !sameNick(m.params[0], s.m_currentNick))
        return;
    const QString asked = normalizeChannelName(m.params[1]);
    const QString forward = normalizeChannelName(m.params[2]);
    // A forward to the same name would remove the channel only to create it again.
    if (!forward.startsWith(u'#') || forward.size() < 2 || asked == forward)
        return;
    ircLog("↪️", u"IRC", QStringLiteral("JOIN de ") + asked + QStringLiteral(" redirigido a ") + forward);
    // Read before removeChannelLocally, which may change the current channel; `remembered` is read
    // early for the same reason.
    const bool wasCurrent = s.m_currentChannel == asked;
    // We do not enter the asked channel, so its eight-second timer must not confirm it.
    if (auto t = s.m_channelState->joinConfirmTimers.take(asked))
        t->stop();
    s.m_registry.dropKey(IRCService::conversationKey(asked));
    const bool remembered = s.m_registry.remembered().contains(asked);
    s.removeChannelLocally(asked);
    if (remembered)
        s.rememberChannel(forward);
    // The server joins us to the forward target; its JOIN confirms the record.
    s.m_registry.joinAsked(forward);
    s.ensureChannel(forward);
    // The view moves to the forward only if the asked channel was the current one or there is
    // none; otherwise the user stays where they are.
    if (wasCurrent || s.m_currentChannel.isEmpty())
        s.setCurrentChannel(forward);
    s.notifyChannelUsersChanged(forward);
}

void IrcChannelHandlers::onUserChange(IRCService &s, const IrcMessage &m)
{
    const QString nick = m.sourceNick();
    if (nick.isEmpty() || looksLikeServerName(nick))
        return;
    const bool own = sameNick(nick, s.m_currentNick);
    const QString key = nick.toLower();
    // Looked up once for all three verbs. Nothing below inserts into or removes from the cache, so
    // the iterator still holds at the end. Without a cached entry, only CHGHOST has anything to
    // update.
    auto cached = s.m_whoisCache.find(key);
    if (m.verb == u"CHGHOST") {
        // "CHGHOST <new user> <new host>"
        if (m.params.size() < 2 || m.params[0].isEmpty() || m.params[1].isEmpty())
            return;
        const QString user = m.params[0];
        const QString host = m.params[1];
        for (IrcChannel &rec : s.m_channels) {
            const qsizetype i = rec.indexOfUser(nick);
            // The host is stored under the list's spelling of the nick, the key by which the other
            // helpers read it.
            if (i >= 0)
                rec.hosts.insert(rec.users[i], host);
        }
        if (own)
            s.m_ownPrefix = s.m_currentNick + u'!' + user + u'@' + host;   // what relays of our lines cost
        if (cached != s.m_whoisCache.end()) {
            cached->user = user;
            cached->host = host;
        }
    } else if (m.verb == u"SETNAME") {
        if (m.params.isEmpty())
            return;
        if (cached != s.m_whoisCache.end())
            cached->realName = m.params.last();
    } else {
        // "AWAY :text" is away, a bare "AWAY" is back.
        const QString text = m.params.isEmpty() ? QString() : m.params.last().trimmed();
        if (cached != s.m_whoisCache.end()) {
            cached->isAway = !m.params.isEmpty();
            cached->awayMessage = m.params.isEmpty() ? std::nullopt : std::optional<QString>(text);
        }
    }
    // The updated entry is announced like a WHOIS result. Lines with missing parameters returned
    // earlier and bring no notice.
    if (cached != s.m_whoisCache.end())
        s.notifyWhois(*cached);
}

void IrcChannelHandlers::onInvite(IRCService &s, const IrcMessage &m)
{
    // "INVITE <invited> <channel>": with invite-notify we also see others being invited.
    if (!sameNick(m.param(0).remove(QLatin1Char(':')).trimmed(), s.m_currentNick)) {
        ircLog("📨", u"IRC", QStringLiteral("INVITE de ") + m.sourceNick() + QStringLiteral(" a ") + m.param(0)
                                 + QStringLiteral(" (no es para nosotros)"));
        return;
    }
    QString channel = m.param(1);
    // A colon left in front of the name is removed before the test for emptiness, so a lone ":"
    // counts as no channel.
    channel.remove(QLatin1Char(':'));
    channel = channel.trimmed();
    if (channel.isEmpty())
        return;
    channel = normalizeChannelName(channel);
    const QString inviter = m.sourceNick();
    ircLog("📨", u"IRC", QStringLiteral("INVITE recibido de ") + inviter + QStringLiteral(" para ") + channel);
    // Nothing is joined here; what to do with the invitation is left to the listeners.
    s.guardedEmit("INVITE", [&] { Q_EMIT s.inviteReceived(inviter, channel); });
}

void IrcChannelHandlers::onIsupport(IRCService &s, const IrcMessage &m)
{
    ChannelSessionState &st = *s.m_channelState;
    // Skips our nick at the front and the closing text at the end, so words of that text are not
    // read as tokens.
    for (qsizetype i = 1; i + 1 < m.params.size(); ++i) {
        const QString &token = m.params[i];
        // "SILENCE" and "SILENCE=15" switch support on, "SILENCE=0" switches it off. 005 may come
        // in several lines, so a line without the token leaves the flag alone.
        if (token == u"SILENCE" || token.startsWith(u"SILENCE="))
            st.silenceSupported = token != u"SILENCE=0";
        else if (token == u"-SILENCE")
            st.silenceSupported = false;
        else if (token == u"WHOX")
            st.whoxSupported = true;
        else if (token == u"-WHOX")
            st.whoxSupported = false;
    }
}

// ---- operations of the session -----------------------------------------------

void IRCService::notifyJoinRefused(const QString &channel, const QString &reason, int numeric)
{
    ircLog("🚫", u"IRC", QStringLiteral("JOIN rechazado en ") + channel + QStringLiteral(" (código ")
                             + QString::number(numeric) + QStringLiteral("): ") + reason);
    // Stopped so that the timeout does not declare the refused channel joined; the retry timer
    // below would still ask for its names.
    if (auto t = m_channelState->joinConfirmTimers.take(channel))
        t->stop();
    if (auto t = m_channelState->namesRetryTimers.take(channel))
        t->stop();
    // With the mark left in place, a later 366 for this channel would send a WHO.
    m_channelState->whoPendingAfterJoin.remove(channel);
    m_channelState->namesOpen.remove(channel);
    // A refused channel is no longer re-joined, so its key goes too.
    m_registry.dropKey(conversationKey(channel));
    removeChannelLocally(channel);
    // Emitted last, so a listener that starts a new join from here does not have it undone by the
    // clean-up above.
    guardedEmit("JOIN fallido", [&] { Q_EMIT joinRefused(channel, reason, numeric); });
}

// True while a channel has received a 353 and the mark has not been taken off by its 366, by a
// part, kick or refusal, or by the end of the session.
bool IRCService::isNamesReplyOpen() const
{
    return !m_channelState->namesOpen.isEmpty();
}

// The receive path, the dispatch table and the handlers of registration and
// own-state replies.

#include "irc/IRCService.h"

#include "core/Clock.h"
#include "irc/IrcChannelSession.h"
#include "irc/IrcSessionLog.h"

namespace {

constexpr QStringView kTag = u"IRCService";
// Wait between the welcome and the JOIN of the home channel. joinHomeChannelIfNeeded repeats its
// checks after it, since the user may have closed the channel or the connection may have dropped
// meanwhile.
constexpr int kHomeJoinDelayMs = 300;

// Keys subscribeMetadata asks the server to announce. A key added here is subscribed to from the
// next registration on; requestMetadata can still ask for keys that are not listed.
const QStringList &metadataKeys()
{
    static const QStringList keys{
        QStringLiteral("avatar"),         QStringLiteral("display-name"),   QStringLiteral("color"),
        QStringLiteral("farola.gender"),  QStringLiteral("farola.age"),     QStringLiteral("farola.city"),
        QStringLiteral("farola.country"), QStringLiteral("farola.profile"), QStringLiteral("farola.about"),
        QStringLiteral("farola.url"),     QStringLiteral("farola.status"),  QStringLiteral("parlavox.theme"),
        QStringLiteral("parlavox.welcome"),
    };
    return keys;
}

// An empty first argument matches nothing, so two empty names do not count as the same nick.
// Otherwise the comparison ignores letter case.
bool sameNick(QStringView a, QStringView b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// Commands only a user sends: without a source there is nobody to credit them to.
bool isUserOnlyCommand(QStringView verb)
{
    static const QStringList verbs{
        QStringLiteral("PRIVMSG"), QStringLiteral("JOIN"),    QStringLiteral("PART"),    QStringLiteral("NICK"),
        QStringLiteral("KICK"),    QStringLiteral("QUIT"),    QStringLiteral("TOPIC"),   QStringLiteral("INVITE"),
        QStringLiteral("TAGMSG"),  QStringLiteral("ACCOUNT"), QStringLiteral("AWAY"),    QStringLiteral("CHGHOST"),
        QStringLiteral("SETNAME"),
    };
    return verbs.contains(verb);
}

} // namespace

// Fills the dispatch table that handleLine uses. Several subsystems add entries for the same
// verbs, so the order of the calls is part of the behaviour.
void IRCService::registerHandlers()
{
    // Captures the member pointer by value, so the stored entry stays valid after this function
    // has returned.
    auto on = [this](QStringView verb, void (IRCService::*handler)(const IrcMessage &)) {
        m_dispatcher.add(verb, [this, handler](const IrcMessage &m) { (this->*handler)(m); });
    };
    auto onAll = [this](std::initializer_list<QStringView> verbs, std::function<void(const IrcMessage &)> handler) {
        for (QStringView verb : verbs)
            m_dispatcher.add(verb, handler);
    };

    // In the order of the table; later subsystems add their commands.
    // AUTHENTICATE, like PING and PONG, is taken before the table (it may come without a source).
    m_connection->registerHandlers(m_dispatcher);
    m_dispatcher.add(u"900", [this](const IrcMessage &m) {
        if (m.params.size() >= 3)
            setAccountName(m.params[2]);
    });
    m_dispatcher.add(u"901", [this](const IrcMessage &) { setAccountName(std::nullopt); });
    // ACCOUNT lines also come for other users, so the source must be our own nick before the
    // account changes. The parameter is passed on as received, "*" included.
    m_dispatcher.add(u"ACCOUNT", [this](const IrcMessage &m) {
        if (!m.params.isEmpty() && sameNick(m_currentNick, m.sourceNick()))
            setAccountName(m.params[0]);
    });
    on(u"001", &IRCService::handleWelcome);
    on(u"005", &IRCService::handleIsupport);
    onAll({u"432", u"433", u"436", u"437"}, [this](const IrcMessage &m) { handleNickRefused(m); });
    // "461 * NICK :Not enough parameters" while registering: the nick as sent is no nick.
    m_dispatcher.add(u"461", [this](const IrcMessage &m) {
        // After registration, or for a command other than NICK, a 461 says nothing about the nick
        // in use and is left alone here.
        if (isRegistered() || m.params.size() < 2 || m.params[1].compare(u"NICK", Qt::CaseInsensitive) != 0)
            return;
        // Rewritten into the shape of a 432 so that handleNickRefused finds the nick in params[1]
        // and the reason last: "461 * NICK :Not enough parameters" becomes "432 * <current nick>
        // :Not enough parameters". It then takes the path without alternatives.
        IrcMessage refused = m;
        refused.verb = QStringLiteral("432");
        refused.params = {m.params[0], m_currentNick, m.params.size() >= 3 ? m.params.last() : QString()};
        handleNickRefused(refused);
    });
    onAll({u"464", u"465", u"ERROR"}, [this](const IrcMessage &m) { handleServerRefusal(m); });
    on(u"MODE", &IRCService::handleOwnMode);
    on(u"381", &IRCService::handleOperatorGranted);
    // A refused OPER leaves m_isIrcOperator as it is; this entry does nothing.
    m_dispatcher.add(u"491", [](const IrcMessage &) {});
    on(u"305", &IRCService::handleUnaway);
    on(u"306", &IRCService::handleNowAway);
    // Before the channel handlers: a 404 first reports the refused message.
    registerHistoryHandlers();
    registerMessageHandlers();
    registerTagHandlers();
    registerOperations();
    registerChannelScreenHandlers();   // channel screens: before the channel handlers
    IrcChannelHandlers::install(*this);
}

// ---- receive path --------------------------------------------------------------

void IRCService::processIncoming(const QString &incoming)
{
    // NUL is no character of an IRC line: it never reaches a text.
    QString cleaned;
    // The copy is made only when a NUL is present; otherwise cleaned stays null and the reference
    // below reads incoming directly.
    if (incoming.contains(QChar(0))) {
        cleaned = incoming;
        cleaned.remove(QChar(0));
    }
    const QString &text = cleaned.isNull() ? incoming : cleaned;
    // Exceptions end here and are logged, not passed to the caller. One thrown while handling a
    // piece also ends the loop, so later pieces of the same text are not handled.
    try {
        notifyConnectionLog(text);
        m_connection->noteActivity();
        // Text without a carriage return is taken as one line. Otherwise it may hold several, and
        // "A\r\n\r\nB" gives the two pieces "A" and "B", because empty pieces are skipped.
        if (!text.contains(u'\r')) {
            handleLine(text);
            return;
        }
        for (QStringView piece : QStringView(text).split(u"\r\n", Qt::SkipEmptyParts))
            handleLine(piece);
    } catch (const std::exception &e) {
        ircLog("❌", kTag, QStringLiteral("Error en _handleData: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        ircLog("❌", kTag, QStringLiteral("Error procesando datos: excepción desconocida"));
    }
}

// Takes one line from parsing to dispatch. The order matters: the source is filled in before
// handlers read it, the batch state is settled before the line is judged as replayed or live, and
// lines of a multiline batch are held back before the table sees them.
void IRCService::handleLine(QStringView line)
{
    std::optional<IrcMessage> parsed = parseIrcLine(line);
    if (!parsed)
        return;
    IrcMessage &message = *parsed;
    if (m_connection->handleBeforeTable(message))
        return;
    // A line without a source comes from the connection it arrived on: the server.
    if (message.source.isEmpty()) {
        if (isUserOnlyCommand(message.verb)) {
            ircLog("🐞", kTag, QStringLiteral("Línea ") + message.verb + QStringLiteral(" sin origen ignorada"));
            return;
        }
        // Before the welcome has given the server's name, this is the host of the connection.
        message.source = serverName();
    }
    // For a BATCH line the batch tag names the outer batch, so a nested opening or closing line is
    // judged by the batch around it.
    const bool replayed = replayBatchLine(message);
    if (message.verb == u"BATCH")
        trackBatch(message);
    // Stops replayed membership and state changes, including KICK and TOPIC, before they alter
    // current state. PRIVMSG, TAGMSG and NOTICE go on, since they are conversation. MODE is named
    // separately because it is not in the list of user-only commands: servers send it too.
    if (replayed && (message.verb == u"MODE" || (isUserOnlyCommand(message.verb) && message.verb != u"PRIVMSG" && message.verb != u"TAGMSG"))) {
        // A replayed JOIN, QUIT, NICK, MODE... happened long ago: today's lists come from NAMES and WHO.
        return;
    }
    // A replayed line may carry an old user or host, so our own prefix is learned from live lines.
    if (!replayed)
        learnOwnPrefix(message);
    // A collected line stops here; handleMultilineBatch dispatches the joined message when the
    // batch closes.
    if (collectMultilineLine(message))
        return;
    // The old values are kept and restored because dispatch can nest: the end of a multiline batch
    // dispatches a joined message from inside the BATCH line's own dispatch. The raw line is a
    // view and the message a pointer, so both are for use during the dispatch.
    const QStringView previous = std::exchange(m_currentRawLine, line);
    const IrcMessage *previousMessage = std::exchange(m_currentMessage, &message);
    const bool previousReplayed = std::exchange(m_currentLineReplayed, replayed);
    m_dispatcher.dispatch(message);
    m_currentLineReplayed = previousReplayed;
    m_currentMessage = previousMessage;
    m_currentRawLine = previous;
}

namespace {

// Batches whose lines the server replays rather than relays as they happen.
bool isReplayBatchType(QStringView type)
{
    return type == u"chathistory" || type == u"draft/chathistory-target" || type == u"znc.in/playback";
}

// Open batches kept per connection; a server that opens more is not followed further.
constexpr qsizetype kMaxOpenBatches = 64;

} // namespace

// A line without a batch tag, or with an id that is not tracked, counts as live.
bool IRCService::replayBatchLine(const IrcMessage &message) const
{
    const QString batch = message.tag(u"batch");
    return !batch.isEmpty() && m_openBatches.value(batch, false);
}

// Keeps one flag per open batch. "BATCH +abc chathistory #sala" stores "abc" as replayed, and
// "BATCH -abc" removes it. Other types are stored too, with false unless they open inside a
// replayed batch.
void IRCService::trackBatch(const IrcMessage &message)
{
    // The reference needs its sign and at least one character of id.
    if (message.params.isEmpty() || message.params[0].size() < 2)
        return;
    const QString &reference = message.params[0];
    const QString id = reference.mid(1);
    if (reference.startsWith(u'-')) {
        m_openBatches.remove(id);
        return;
    }
    // Past the limit the batch is not stored, so its lines are treated as live ones.
    if (!reference.startsWith(u'+') || m_openBatches.size() >= kMaxOpenBatches)
        return;
    // A batch inside a replayed one is replayed too (a multiline message of the history).
    m_openBatches.insert(id, isReplayBatchType(message.param(1)) || replayBatchLine(message));
}

// Learns our full nick!user@host from lines the server relays back to us, as it is the server that
// decides the user and host others see.
void IRCService::learnOwnPrefix(const IrcMessage &message)
{
    if (m_currentNick.isEmpty())
        return;
    // Accepts a source with a nick before "!" and an "@" somewhere after it. A server name has no
    // "!" and is left out.
    const qsizetype bang = message.source.indexOf(u'!');
    if (bang <= 0 || message.source.indexOf(u'@', bang) < 0)
        return;
    if (QStringView(message.source).left(bang).compare(m_currentNick, Qt::CaseInsensitive) != 0)
        return;
    if (m_ownPrefix != message.source)
        m_ownPrefix = message.source;
}

// Starts a session whose outgoing lines are handed to a sink. The values a previous session
// learned from its server are put back to their defaults, so an old nick limit, open batch or
// account does not carry over.
void IRCService::startSessionWithoutSocket(const QString &nick, std::function<bool(const QString &line)> sink)
{
    m_connection->startWithoutSocket(nick, std::move(sink));
    // The current nick may change while alternatives are tried; the requested nick stays as the
    // base they are built from.
    m_currentNick = m_requestedNick = nick.trimmed();
    m_nickRetryCount = 0;
    m_serverName.clear();
    m_nickLength = 0;
    m_chanTypes = QStringLiteral("#&");
    m_nickChangeAsked.clear();
    m_nickProblem = false;
    m_openBatches.clear();
    m_triedNicks.clear();
    m_bouncerNickRetried = false;
    setAccountName(std::nullopt);
    m_identifiedMode = false;
}

// ---- registration and own state ---------------------------------------------

QString IRCService::serverName() const
{
    // The source of the 001 comes first, then the host in use, then the last host, so there is
    // still a name when no current host is set.
    if (!m_serverName.isEmpty())
        return m_serverName;
    const QString host = m_connection->currentHost();
    return host.isEmpty() ? m_connection->lastHost() : host;
}

QString IRCService::homeChannel() const
{
    return normalizeChannelName(m_config.homeChannel);
}

// Ends registration and starts the session: the nick is settled first, then waiting callers and
// extensions are told, then metadata and joins are sent, and the home channel comes last after a
// short delay.
void IRCService::handleWelcome(const IrcMessage &message)
{
    // The first parameter is the nick the server really gave us, which may differ from the one
    // sent, for example when a server cuts it.
    QString nick = message.params.isEmpty() ? m_currentNick : message.params.first().trimmed();
    while (nick.startsWith(u':'))
        nick.remove(0, 1);
    if (isRegistered()) {
        // Only the first welcome of a connection starts the session's timers and joins.
        ircLog("⚠️", u"IRC", QStringLiteral("001 repetido ignorado (") + nick + u')');
        return;
    }
    if (!message.source.isEmpty())
        m_serverName = message.source;
    ircLog("✅", u"IRC", QStringLiteral("Welcome message received (001) - connected as ") + nick + QStringLiteral(" to ")
                             + currentHost());
    // Done before the steps below because subscribeMetadata returns without sending unless
    // isRegistered() holds.
    m_connection->markRegistered();
    // Listeners hear of the nick only when the server's differs from ours; the joins and the home
    // channel checks below then use the confirmed one.
    if (!nick.isEmpty() && nick != m_currentNick) {
        m_currentNick = nick;
        notifyNickChanged(nick);
    }
    m_connection->completeRegistration(IrcResult::success());
    for (const auto &extension : m_extensions) {
        // The try is inside the loop so that one failing extension does not keep the others, or
        // the joins below, from running.
        try {
            extension->sessionRegistered();
        } catch (...) {
            reportListenerError(ListenerList{"registro de la sesión"}, QString());
        }
    }
    subscribeMetadata();
    for (const auto &[channel, key] : m_registry.takeJoinsAfterWelcome())
        sendJoin(channel, key);

    const QString home = homeChannel();
    // The message below tests the reasons in this same order, so it names the first one that
    // applies.
    if (m_homeChannelJoined || m_registry.closed().contains(home) || m_currentNick.isEmpty()) {
        ircLog("ℹ️", u"IRC", QStringLiteral("Canal principal ") + home + QStringLiteral(" sin unión automática (")
                                 + (m_homeChannelJoined ? QStringLiteral("ya unido") : m_registry.closed().contains(home) ? QStringLiteral("cerrado por el usuario") : QStringLiteral("sin nick"))
                                 + u')');
        return;
    }
    // Set when the automatic join is planned, not when the server confirms it, and also when we
    // turn out to be in the channel already.
    m_homeChannelJoined = true;
    const IrcChannel *record = channel(home);
    if (record && record->hasUser(m_currentNick))
        return;
    m_clock.singleShot(kHomeJoinDelayMs, this, [this] { joinHomeChannelIfNeeded(); });
}

void IRCService::joinHomeChannelIfNeeded()
{
    const QString home = homeChannel();
    // The conditions are tested again because the timer fires after the welcome has been handled,
    // when the session may have changed.
    if (!isConnected() || !isSocketOpen() || m_currentNick.isEmpty() || m_registry.closed().contains(home))
        return;
    const IrcChannel *record = channel(home);
    if (record && record->hasUser(m_currentNick))
        return;
    // One JOIN of the home channel: none when the chat screen's first join
    // asked already, and marked as asked so the screen's does not repeat it.
    if (m_registry.pending().contains(home) || m_registry.joined().contains(home))
        return;
    m_registry.joinAsked(home);
    sendRaw(QStringLiteral("JOIN ") + home);
    ensureChannel(home);
}

// Sent at background priority, so it gives way to the joins and messages of the session. Does
// nothing without metadata support.
void IRCService::subscribeMetadata()
{
    if (!supportsMetadata() || !isRegistered())
        return;
    sendRaw(QStringLiteral("METADATA * SUB ") + metadataKeys().join(QLatin1Char(' ')), Priority::Background);
}

namespace {

// The numbered alternatives of the requested nick, then two with underscores.
constexpr int kNickAlternatives = 12;

QString refusalReason(const IrcMessage &message)
{
    return message.params.size() >= 3 ? message.params.last().trimmed() : QString();
}

} // namespace

// Steps 1 to 10 append the number, 11 gives "10_" and 12 gives "10__". With a limit of 9,
// "Margarita" becomes "Margarit1" at step 1 and "Margar10_" at step 11: the base is cut so that
// the suffix fits.
QString IRCService::nickAlternative(int step) const
{
    const QString suffix = step <= 10 ? QString::number(step) : QStringLiteral("10") + QString(step - 10, u'_');
    QString base = m_requestedNick;
    if (m_nickLength > 0)
        base.truncate(qMax(0, m_nickLength - int(suffix.size())));
    // A nick may not start with a digit: without a letter of the base it is no nick.
    return base.isEmpty() ? QString() : base + suffix;
}

// Has two modes. In a registered session the refusal is only reported, because the old nick still
// holds. During registration there is no valid nick yet, so another one is sent, or the session is
// refused when none is left.
void IRCService::handleNickRefused(const IrcMessage &message)
{
    const int code = message.numeric();
    // "437 <me> <nick|channel> :…": a channel that is temporarily unavailable is a join matter.
    QString refused = message.params.size() >= 3 ? message.params[1].trimmed() : QString();
    if (code == 437 && (refused.startsWith(u'#') || refused.startsWith(u'&')))
        return;
    // Without the nick in the reply it is the one we tried.
    if (refused.isEmpty() || refused == u"*")
        refused = isRegistered() && !m_nickChangeAsked.isEmpty() ? m_nickChangeAsked : m_currentNick;
    const QString reason = message.params.size() >= 3 ? refusalReason(message) : QString();
    ircLog("⚠️", kTag, QStringLiteral("Error ") + message.verb + QStringLiteral(" recibido - nick rechazado: ") + refused
                           + QStringLiteral(" (actual: ") + m_currentNick + u')');
    // This is the line as it arrived, so a 461 turned into a 432 is logged here in its original
    // form. It goes through redact first.
    ircLog("⚠️", kTag, QStringLiteral("Línea completa: ") + Log::redact(m_currentRawLine));

    if (isRegistered()) {
        // A change the user asked for was refused: the nick stays what the server confirmed.
        const QString where = m_currentChannel.isEmpty() ? homeChannel() : m_currentChannel;
        QString text;
        if (code == 433)
            text = QStringLiteral("⚠️ El nick ") + refused + QStringLiteral(" ya está en uso");
        else if (code == 432)
            text = QStringLiteral("⚠️ El servidor no acepta el nick ") + refused;
        else
            text = QStringLiteral("⚠️ El nick ") + refused + QStringLiteral(" no está disponible ahora");
        // For 433 the text already says that the nick is in use, so the server's reason is left
        // out.
        if (code != 433 && !reason.isEmpty())
            text += QStringLiteral(" (") + reason + u')';
        postSystemMessage(where, text + QStringLiteral("; sigues como ") + m_currentNick + QLatin1Char('.'));
        return;
    }
    if (m_currentNick.isEmpty())
        return;

    if (code == 432) {
        // Any longer or similar nick would be refused as well: no alternatives.
        m_nickProblem = true;
        refuseSession(QStringLiteral("El servidor rechazó el nick «") + refused + QStringLiteral("»")
                      + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason)
                      + QStringLiteral(". Elige otro nick."));
        return;
    }

    // A server that cuts nicks to its length quotes the cut nick: that is its limit.
    const QString sent = m_currentNick;
    // With "Margarita2020" sent and "Margarita20" quoted, the limit becomes 11, and the first
    // alternative is then "Margarita21". A limit already known is not replaced by this guess.
    if (m_nickLength <= 0 && refused.size() < sent.size() && !refused.isEmpty()
        && sent.startsWith(refused, Qt::CaseInsensitive))
        m_nickLength = int(refused.size());
    // Stored in lower case, so an alternative that differs from a refused nick in letter case
    // alone is not tried again.
    m_triedNicks.insert(sent.toLower());

    QString next;
    // The bouncer's user name is tried once, ahead of the numbered alternatives and without using
    // up one of their steps.
    if (!bouncerUser().isEmpty() && !m_bouncerNickRetried) {
        m_bouncerNickRetried = true;
        next = bouncerUser();
        ircLog("⚠️", kTag, QStringLiteral("Nick en uso (ZNC), usando username de ZNC: ") + sent + QStringLiteral(" -> ") + next);
    } else {
        // The counter lives in the session, so each refusal goes on from the last step. Candidates
        // that are empty or already tried are skipped within the same call.
        while (next.isEmpty() && m_nickRetryCount < kNickAlternatives) {
            const QString candidate = nickAlternative(++m_nickRetryCount);
            if (!candidate.isEmpty() && !m_triedNicks.contains(candidate.toLower()))
                next = candidate;
        }
        if (next.isEmpty()) {
            m_nickProblem = true;
            refuseSession(QStringLiteral("No hay ningún nick libre: el servidor rechazó «") + m_requestedNick
                          + QStringLiteral("» y sus alternativas") + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')')
                          + QStringLiteral(". Elige otro nick."));
            return;
        }
        ircLog("⚠️", kTag, QStringLiteral("Nick en uso, intentando alternativa ") + QString::number(m_nickRetryCount)
                               + QStringLiteral(": ") + sent + QStringLiteral(" -> ") + next);
    }
    m_triedNicks.insert(next.toLower());
    // While registering, the current nick is the one being tried, not one the server has accepted;
    // handleWelcome corrects it from the 001.
    m_currentNick = next;
    m_connection->setLastNick(next);
    sendRaw(QStringLiteral("NICK ") + next);
    notifyNickChanged(next);
}

// Wrong password and ban go through refuseSession. ERROR takes its own path: it can also arrive in
// a running session, where the text is shown in the current channel or, without one, in the home
// channel.
void IRCService::handleServerRefusal(const IrcMessage &message)
{
    const QString reason = message.verb == u"ERROR" ? message.param(0).trimmed() : refusalReason(message);
    const QString detail = reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')';
    if (message.verb == u"464") {
        refuseSession(QStringLiteral("Contraseña incorrecta: el servidor no aceptó la contraseña de acceso") + detail
                      + QStringLiteral(". Revisa el usuario y la contraseña del bouncer o del servidor."));
        return;
    }
    if (message.verb == u"465") {
        refuseSession(QStringLiteral("Tienes prohibida la entrada en este servidor") + detail + u'.');
        return;
    }
    // ERROR: the server is closing the link; it says why just before.
    const QString text = QStringLiteral("El servidor cerró la conexión") + detail + u'.';
    ircLog("❌", kTag, text);
    m_connection->completeRegistration(IrcResult::failure(text));
    if (isRegistered()) {
        const QString where = m_currentChannel.isEmpty() ? homeChannel() : m_currentChannel;
        postSystemMessage(where, QStringLiteral("❌ ") + text);
    }
    guardedEmit("error del servidor", [&] { Q_EMIT serverError(text); });
}

// Records the refusal and announces it before closing, so listeners get the reason ahead of the
// loss. The loss is handled here only when closeRefused() returns true.
void IRCService::refuseSession(const QString &error)
{
    ircLog("❌", kTag, error);
    m_connection->refuse(error);
    guardedEmit("error del servidor", [&] { Q_EMIT serverError(error); });
    if (m_connection->closeRefused())
        onConnectionLost(QStringLiteral("refused_by_server"));
}

// Channel modes arrive under the same verb; the comparison with our nick leaves them out.
void IRCService::handleOwnMode(const IrcMessage &message)
{
    if (message.params.size() < 2 || !sameNick(message.params[0], m_currentNick))
        return;
    // Joins the mode parameters into one string, so "+i" and ":-r" become "+i-r". Letters ahead of
    // a sign count as being added.
    QString modes = message.params.mid(1).join(QString());
    modes.remove(QLatin1Char(':'));
    bool adding = true;
    for (QChar c : std::as_const(modes)) {
        if (c == u'+')
            adding = true;
        else if (c == u'-')
            adding = false;
        else if (c == u'r')
            m_identifiedMode = adding;
    }
    // "+r" tells us that we are identified but not to which account, so the current nick stands in
    // when no account is known. When the mode is off, an account with a name other than the nick,
    // such as one given by 900, is kept.
    const std::optional<QString> account = m_accountName.state();
    if (m_identifiedMode && !account)
        setAccountName(m_currentNick);
    else if (!m_identifiedMode && account && *account == m_currentNick)
        setAccountName(std::nullopt);
}

void IRCService::handleIsupport(const IrcMessage &message)
{
    // "005 <nick> TOKEN... :are supported by this server"
    if (message.params.size() < 3)
        return;
    // Changes go into a copy because the table in use is shared with the channel records and is
    // const.
    IrcModeTable table = *m_modeTable;
    bool changed = false;
    // Skips our nick at the start and the closing text at the end: in "005 ana NICKLEN=30 :are
    // supported by this server" only index 1 is read.
    for (qsizetype i = 1; i + 1 < message.params.size(); ++i) {
        const QString &token = message.params[i];
        if (token == u"-PREFIX" || token == u"-CHANMODES") {
            const IrcModeTable defaults;
            // A token with a minus withdraws an earlier one, so the fields it had set return to
            // the defaults while the other group stays.
            if (token == u"-PREFIX") {
                table.prefixLetters = defaults.prefixLetters;
                table.prefixSymbols = defaults.prefixSymbols;
                table.prefixFromServer = false;
            } else {
                table.listModes = defaults.listModes;
                table.alwaysArgModes = defaults.alwaysArgModes;
                table.setArgModes = defaults.setArgModes;
                table.flagModes = defaults.flagModes;
            }
            changed = true;
        } else if (token.startsWith(u"CHANTYPES=")) {
            m_chanTypes = token.mid(10);
        } else if (token.startsWith(u"NICKLEN=")) {
            bool ok = false;
            const int length = QStringView(token).mid(8).toInt(&ok);
            // A value that is no number, or is not positive, leaves the limit already known.
            if (ok && length > 0)
                m_nickLength = length;
        } else if (token.startsWith(u"PREFIX=")) {
            if (table.parsePrefix(QStringView(token).mid(7)))
                changed = true;
            else
                ircLog("⚠️", kTag, QStringLiteral("PREFIX no válido del servidor: ") + token);
        } else if (token.startsWith(u"CHANMODES=")) {
            if (table.parseChanModes(QStringView(token).mid(10)))
                changed = true;
            else
                ircLog("⚠️", kTag, QStringLiteral("CHANMODES no válido del servidor: ") + token);
        }
    }
    // A server may repeat values it has sent before; an equal table keeps the shared pointer and
    // the records untouched.
    if (!changed || table == *m_modeTable)
        return;
    // The old table is replaced, not edited, and the known channels are moved to the new one, so
    // they read the same modes as the session.
    m_modeTable = std::make_shared<const IrcModeTable>(table);
    for (IrcChannel &record : m_channels)
        record.modeTable = m_modeTable;
}

void IRCService::handleOperatorGranted(const IrcMessage &)
{
    m_isIrcOperator = true;
    Q_EMIT operatorGranted();
}

// The away change is announced even without a WHOIS record of ourselves. The cache is updated only
// where a record exists, and none is created here.
void IRCService::handleUnaway(const IrcMessage &)
{
    notifyAwayChanged(false, std::nullopt);
    if (m_currentNick.isEmpty())
        return;
    const QString key = m_currentNick.toLower();
    if (!m_whoisCache.contains(key))
        return;
    IrcUserInfo::Changes changes;
    changes.isAway = false;
    const IrcUserInfo updated = m_whoisCache.value(key).copyWith(changes);
    m_whoisCache.insert(key, updated);
    notifyWhois(updated);
}

void IRCService::handleNowAway(const IrcMessage &message)
{
    const QString key = m_currentNick.toLower();
    std::optional<IrcUserInfo> own;
    if (!m_currentNick.isEmpty() && m_whoisCache.contains(key))
        own = m_whoisCache.value(key);
    // The reply's own text wins; without one, the message in our cached WHOIS record is kept. With
    // neither, listeners get the away state without a text.
    std::optional<QString> text;
    if (message.params.size() >= 2 && !message.params.last().trimmed().isEmpty())
        text = message.params.last().trimmed();
    else if (own)
        text = own->awayMessage;
    notifyAwayChanged(true, text);
    if (!own)
        return;
    IrcUserInfo::Changes changes;
    changes.isAway = true;
    changes.awayMessage = text;
    const IrcUserInfo updated = own->copyWith(changes);
    m_whoisCache.insert(key, updated);
    notifyWhois(updated);
}

// ---- nick and channel rules ----------------------------------------------------

std::optional<QString> IRCService::nickProblem(QStringView nick, int nickLength)
{
    // The result is the message to show the user; nullopt means that the nick passed these checks.
    if (nick.isEmpty())
        return QStringLiteral("El nick está vacío.");
    for (QChar c : nick) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return QStringLiteral("El nick «") + nick.toString() + QStringLiteral("» no puede contener espacios ni caracteres de control.");
        // These characters have a meaning of their own in IRC: the comma separates targets, "*"
        // and "?" are mask wildcards, and "!" and "@" divide nick!user@host.
        if (c == u',' || c == u'*' || c == u'?' || c == u'!' || c == u'@')
            return QStringLiteral("El nick «") + nick.toString() + QStringLiteral("» no puede contener «") + c
                   + QStringLiteral("».");
    }
    // A leading colon would start the trailing parameter of the line, and "#" or "&" would make
    // the nick look like a channel.
    if (nick.front() == u':' || nick.front() == u'#' || nick.front() == u'&')
        return QStringLiteral("El nick «") + nick.toString() + QStringLiteral("» no puede empezar por «") + nick.front()
               + QStringLiteral("».");
    // A limit of 0 means that it is not known and skips the check. With a limit of 9, "Margarita1"
    // has 10 characters and is refused.
    if (nickLength > 0 && nick.size() > nickLength)
        return QStringLiteral("El nick «") + nick.toString() + QStringLiteral("» es demasiado largo: este servidor admite ")
               + QString::number(nickLength) + QStringLiteral(" caracteres como máximo.");
    return std::nullopt;
}

bool IRCService::isChannelName(QStringView name) const
{
    // Goes by the CHANTYPES the server announced, with "#&" as the session's starting value, so
    // the answer can change once a 005 has arrived.
    return !name.isEmpty() && m_chanTypes.contains(name.front());
}

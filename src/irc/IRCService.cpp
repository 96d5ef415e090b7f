/*
 * Sets up the IRC session and carries its shared plumbing: extension calls, guarded events,
 * conversation records, the identify password and the cutting of outgoing text into lines. The
 * connection object does the wire work and calls back through the host interface, for example with
 * a dropped user line, which comes back as a system message in its conversation. Events pass
 * through guardedEmit, so an exception from a receiver ends in the log instead of in the code that
 * raised the event. Records sit under normalised keys, and new ones are made through
 * ensureChannel, which also fills in the mode table and the kept pins.
 */
#include "irc/IRCService.h"
#include "irc/Connectivity.h"
#include "irc/IrcKeepAlive.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "irc/IrcSessionLog.h"
#include "irc/OwnedTimers.h"
#include "irc/TextChunker.h"

#include <QMetaMethod>

IRCService::IRCService(Clock &clock, Config config, QObject *parent)
    : QObject(parent), m_clock(clock), m_config(std::move(config))
{
    // The nick services a password may be written to are masked in every log line.
    Log::setPasswordServiceNicks({m_config.nickServiceNick});

    // IrcConnectionHost is a private base, so the conversion has to be written here, inside the
    // class; make_unique has no access to it.
    m_connection = std::make_unique<IrcConnection>(m_clock, m_config, static_cast<IrcConnectionHost &>(*this));

    m_dispatcher.setErrorReporter([](const IrcMessage &message, const QString &error) {
        ircLog("❌", u"IRCService", QStringLiteral("Error procesando ") + message.verb + QStringLiteral(": ") + error);
    });
    registerHandlers();
    // Has to follow the creation of m_connection, because setting the source goes straight through
    // that pointer.
    listenNetworkChanges();
}

IRCService::~IRCService()
{
    // The destructor body runs before the members are destroyed, so a callback made during the
    // drop still finds the session's state in place.
    m_connection->dropSocket(false);
}

IRCService &ircServiceProvider(AppContainer &container)
{
    return container.provide<IRCService>("ircService", [&container] {
        auto service = std::make_unique<IRCService>(clockProvider(container), configProvider(container));
        // Keep-alive is installed before the container receives the service, so users of this
        // provider do not get a session without it.
        IrcKeepAlive::install(*service);
        return service;
    });
}

bool IRCService::isSocketOpen() const
{
    return m_connection->isSocketOpen();
}

const IrcChannel *IRCService::channel(const QString &key) const
{
    // The key must already be in its normalised form; an unknown one gives null and creates
    // nothing. The pointer leads into the hash, so it is good only until records are added or
    // removed.
    const auto it = m_channels.constFind(key);
    return it == m_channels.constEnd() ? nullptr : &*it;
}

// ---- timers ----------------------------------------------------------------

void IRCService::restartTimer(std::unique_ptr<ClockTimer> &timer, qint64 ms, bool singleShot,
                              std::function<void()> onTimeout)
{
    restartOwnedTimer(this, m_clock, timer, ms, singleShot, std::move(onTimeout));
}

void IRCService::cancelTimer(std::unique_ptr<ClockTimer> &timer) { cancelOwnedTimer(this, timer); }

// ---- extensions and lifecycle ---------------------------------------------

void IRCService::addExtension(std::unique_ptr<IrcSessionExtension> extension)
{
    // Takes ownership and ignores null. Extensions are called in the order they were added. Do not
    // add one from inside an extension callback: the vector being walked could reallocate.
    if (extension)
        m_extensions.push_back(std::move(extension));
}

void IRCService::onAppLifecycle(AppLifecycleState state)
{
    // The try block sits inside the loop so that one extension that throws does not keep the later
    // ones from hearing the change.
    for (const auto &extension : m_extensions) {
        try {
            extension->appLifecycleChanged(state);
        } catch (...) {
            reportListenerError(ListenerList{"ciclo de vida"}, QString());
        }
    }
}

void IRCService::listenNetworkChanges()
{
    setConnectivitySource(&systemConnectivity());
}

void IRCService::connectivityChanged(const QStringList &kinds)
{
    for (const auto &extension : m_extensions) {
        try {
            extension->networkChanged(kinds);
        } catch (...) {
            reportListenerError(ListenerList{"cambio de red"}, QString());
        }
    }
}

// ---- events ------------------------------------------------------------------

void IRCService::setIgnoreAllPrivates(bool on)
{
    m_ignoreAllPrivate = on;
    ircLog("🚫", u"IRCService", QStringLiteral("Ignorar todos los privados: ") + (on ? QStringLiteral("true") : QStringLiteral("false")));
}

void IRCService::reportListenerError(const ListenerList &list, const QString &error)
{
    const QString what = error.isEmpty() ? QStringLiteral("excepción desconocida") : error;
    // The name is null when a signal is emitted outside guardedEmit and an addListener callback
    // throws, as m_emitting then holds its default value.
    if (!list.name) {
        ircLog(list.emoji, list.tag, QStringLiteral("Error en un listener: ") + what);
        return;
    }
    ircLog(list.emoji, list.tag, QStringLiteral("Error en listener de ") + QString::fromUtf8(list.name) + QStringLiteral(": ") + what);
}

void IRCService::guardedEmit(const char *list, const std::function<void()> &raise)
{
    guardedEmit(ListenerList{list}, raise);
}

void IRCService::guardedEmit(const ListenerList &list, const std::function<void()> &raise)
{
    // Events nest: if a "mensajes" listener causes a "topic" event, m_emitting goes from mensajes
    // to topic and back to mensajes. Without the saved value, a later listener of the outer event
    // would have its error logged under the wrong name.
    const ListenerList outer = m_emitting;
    m_emitting = list;
    try {
        // An exception that gets this far ends the whole raise. Callbacks connected with
        // addListener catch their own, which is why the remaining ones still run.
        raise();
    } catch (const std::exception &e) {
        reportListenerError(list, QString::fromUtf8(e.what()));
    } catch (...) {
        reportListenerError(list, QString());
    }
    m_emitting = outer;
}

void IRCService::notifyMessageListeners(const ChatMessage &message)
{
    guardedEmit("mensajes", [&] { Q_EMIT messageReceived(message); });
}

void IRCService::notifyChannelUsersChanged(const QString &channel)
{
    guardedEmit("usuarios", [&] { Q_EMIT usersChanged(channel); });
}

void IRCService::notifyTopicChanged(const QString &channel)
{
    guardedEmit("topic", [&] { Q_EMIT topicChanged(channel); });
}

void IRCService::notifyWhois(const IrcUserInfo &info)
{
    guardedEmit("WHOIS", [&] { Q_EMIT whoisReceived(info); });
}

void IRCService::notifyWhoResults(const WhoRowList &rows)
{
    guardedEmit("WHO", [&] { Q_EMIT whoReceived(rows); });
}

void IRCService::notifyChannelListResults(const IrcRowList &rows)
{
    guardedEmit("LIST", [&] { Q_EMIT channelListReceived(rows); });
}

void IRCService::notifyOperatorResults(const QStringList &lines)
{
    guardedEmit("operador", [&] { Q_EMIT operatorResultsReceived(lines); });
}

void IRCService::notifyAwayChanged(bool away, const std::optional<QString> &message)
{
    guardedEmit("away", [&] { Q_EMIT awayChanged(away, message); });
}

void IRCService::notifyLatency(int ms)
{
    guardedEmit("latencia", [&] { Q_EMIT latencyMeasured(ms); });
}

void IRCService::notifyConnectionLog(const QString &text)
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&IRCService::connectionLog);
    // Skips the redaction work when nobody listens to the connection log.
    if (!isSignalConnected(signal))
        return;
    // What the debug window shows carries no password.
    const QString redacted = Log::redact(text);
    guardedEmit("registro de conexión", [&] { Q_EMIT connectionLog(redacted); });
}

void IRCService::notifyNickChanged(const QString &nick)
{
    guardedEmit("nick", [&] { Q_EMIT nickChanged(nick); });
}

void IRCService::notifyUserGone(const QString &nick)
{
    guardedEmit("usuario desconectado", [&] { Q_EMIT userGone(nick); });
}

// ---- records -----------------------------------------------------------------

QString IRCService::conversationKey(const QString &target)
{
    // Leading colons are left-overs of the wire form (":#x"); a nick is only lower-cased.
    QString trimmed = target.trimmed();
    // Trimming after each colon lets the loop get past blanks between them: ":: Ana" becomes ":
    // Ana", then "Ana", and the key is "ana".
    while (trimmed.startsWith(u':'))
        trimmed = trimmed.mid(1).trimmed();
    if (trimmed.startsWith(u'#'))
        return normalizeChannelName(trimmed);
    return trimmed.toLower();
}

IrcChannel &IRCService::ensureChannel(const QString &key)
{
    if (!m_registry.contains(key)) {
        IrcChannel record(key);
        record.modeTable = m_modeTable;
        m_registry.store(std::move(record));
        // A new record takes the pins its history kept (the lookup may add to the table).
        loadPinnedFromHistory(key);
    }
    // Looked up after the pins are loaded, since a growing hash can move its records. Callers
    // should likewise not hold this reference across a call that may add a conversation.
    return *m_registry.find(key);
}

void IRCService::postSystemMessage(const QString &target, const QString &text)
{
    notifyMessageListeners(ChatMessage::system(target, text, localDateTime(m_clock.nowMs())));
}

bool IRCService::deleteChannelMessage(const QString &channel, const QString &pendingId)
{
    // A private conversation keeps its nick key: never "#ana" for "ana".
    const QString key = conversationKey(channel);
    auto it = m_channels.find(key);
    if (it == m_channels.end())
        return false;
    // take() gives null when nothing was delayed. The timer is stopped before the buffer is
    // searched, so it is cancelled even when no copy turns up and the result is false.
    if (auto timer = m_delayedSendTimers.take(pendingId))
        timer->stop();
    ConversationBuffer &buffer = it->messages;
    qsizetype index = -1;
    for (qsizetype i = 0; i < buffer.size() && index < 0; ++i) {
        if (buffer[i].isPending && buffer[i].pendingId == pendingId)
            index = i;
    }
    // The argument may also be the message id of a record that is no longer pending, so the id
    // look-up is the second try.
    if (index < 0)
        index = buffer.indexOfId(pendingId);
    if (index < 0)
        return false;
    buffer.removeAt(index);
    guardedEmit("mensaje eliminado", [&] { Q_EMIT messageRemoved(key, pendingId); });
    return true;
}

bool IRCService::openConversation(const QString &key)
{
    // Must be read before ensureChannel, after which the key is present in either case.
    const bool made = !m_registry.contains(key);
    ensureChannel(key);
    return made;
}

void IRCService::removeChannelLocally(const QString &channel)
{
    const QString key = normalizeChannelName(channel);
    m_registry.forget(key);
    if (m_currentChannel == key)
        m_currentChannel.clear();
    // Raised last, so a listener that reads the current channel back no longer finds the removed
    // one there.
    notifyChannelUsersChanged(key);
}

// ---- secrets and account -----------------------------------------------------

void IRCService::setIdentifyPassword(const QString &password)
{
    // A blank password clears the stored one; nothing is sent here.
    m_restoreIdentifyPassword = password.trimmed();
}

void IRCService::identifyNick(const QString &password)
{
    const QString trimmed = password.trimmed();
    if (m_currentNick.isEmpty() || trimmed.isEmpty())
        return;
    // Stored before the encryption check, so a password held back on a plain link is still
    // available to a later connection. A blank argument returned earlier and left the stored one
    // as it was.
    m_restoreIdentifyPassword = trimmed;
    if (m_connection->isDowngraded()) {
        // Reached by falling back to the plain-text server: the password would travel in clear.
        ircLog("🔒", u"IRCService", QStringLiteral("Identificación no enviada: la conexión actual no está cifrada"));
        const QString where = m_currentChannel.isEmpty() ? homeChannel() : m_currentChannel;
        postSystemMessage(where, QStringLiteral("🔒 No se envió tu contraseña: la conexión actual no está cifrada."));
        return;
    }
    // The target is the same nick the constructor gave to Log for masking; sending passwords to
    // another nick would need that nick registered too.
    sendRaw(QStringLiteral("PRIVMSG ") + m_config.nickServiceNick + QStringLiteral(" :identify ") + trimmed);
}

void IRCService::setAccountName(const std::optional<QString> &account)
{
    std::optional<QString> next = account;
    // An empty name and "*" both mean logged out, so they are stored as no account and watchers
    // have one form to test.
    if (next && (next->isEmpty() || *next == u"*"))
        next.reset();
    m_accountName.setState(next);
}

// ---- send path ---------------------------------------------------------------

void IRCService::userLineDropped(const QString &line, const QString &conversation)
{
    // Redacted before parsing, so both the log line and the text quoted in the conversation come
    // from the masked version.
    const QString redacted = Log::redact(line);
    QString text = redacted;
    if (const auto parsed = parseIrcLine(redacted)) {
        // Only the text of a message is quoted: "PRIVMSG #sala :hola" shows "hola", while a line
        // such as "MODE #sala +m" is shown whole.
        if ((parsed->verb == u"PRIVMSG" || parsed->verb == u"NOTICE") && parsed->params.size() >= 2)
            text = parsed->params.last();
    }
    text.replace(QChar(0xE000), QLatin1Char('\n'));
    ircLog("⚠️", u"IRCService", QStringLiteral("Línea no enviada: ") + redacted);
    const QString where = !conversation.isEmpty() ? conversation : m_currentChannel;
    if (where.isEmpty())
        return;
    postSystemMessage(where, QStringLiteral("⚠️ No se envió tu mensaje: «") + text + QStringLiteral("»"));
}

bool IRCService::sendPrivmsgChunks(const QString &target, const QString &text, const QString &replyId)
{
    // Blanks and line breaks alone are no message (U+E000 would not trim away).
    if (text.trimmed().isEmpty())
        return false;
    const QString encoded = encodeLineBreaks(text);
    QString prefix;
    QString suffix;
    if (!replyId.isEmpty()) {
        // With message tags the reply id travels as a tag, which has its own size allowance and so
        // is left out of the budget below. Without them it becomes visible text and takes room
        // from the first line.
        if (messageTagsEnabled())
            prefix = QStringLiteral("@+draft/reply-msgid=") + escapeTagValue(replyId) + QLatin1Char(' ');
        else
            suffix = QStringLiteral(" [reply:") + replyId + QLatin1Char(']');
    }
    const QString ownPrefix = m_ownPrefix.isEmpty() ? m_currentNick : m_ownPrefix;
    const QString trimmedTarget = target.trimmed();
    const int budget = privmsgTextBudget(u"PRIVMSG", trimmedTarget, ownPrefix);
    // Counted in UTF-8 bytes, as the line limit is. For reply id "abc" the suffix " [reply:abc]"
    // takes 12 bytes, so a budget of 400 leaves 388. The minimum of 1 covers a suffix longer than
    // the budget.
    const int firstBudget = qMax(1, budget - int(suffix.toUtf8().size()));
    const QString key = conversationKey(trimmedTarget);

    // The first line leaves room for the reply suffix; the rest share one budget.
    QStringList chunks = chunkUtf8(encoded, firstBudget);
    if (chunks.size() > 1 && firstBudget != budget) {
        // Relies on the first chunk being an exact leading piece of the encoded text. With budgets
        // 388 and 400, 1000 ASCII characters cut right at the limit go from 388, 388, 224 to 388,
        // 400, 212.
        const QString rest = encoded.mid(chunks.first().size());
        const QString head = chunks.first();
        chunks = chunkUtf8(rest, budget);
        chunks.prepend(head);
    }
    bool ok = true;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        const QString line = prefix + QStringLiteral("PRIVMSG ") + trimmedTarget + QStringLiteral(" :") + chunks[i]
                             + (i == 0 ? suffix : QString());
        // A failed line does not stop the loop, so false can mean that part of the text did go
        // out. The key tells the connection where to report a dropped line.
        if (!trySendLine(line, Priority::User, key))
            ok = false;
    }
    return ok;
}

void IRCService::sendNoticeChunks(const QString &target, const QString &text)
{
    if (text.trimmed().isEmpty())
        return;
    const QString encoded = encodeLineBreaks(text);
    const QString ownPrefix = m_ownPrefix.isEmpty() ? m_currentNick : m_ownPrefix;
    const QString trimmedTarget = target.trimmed();
    const QString key = conversationKey(trimmedTarget);
    // Budgeted for the NOTICE verb, and with the bare nick as prefix until the server has shown
    // the full one. Unlike the PRIVMSG path, there is no reply reference and no result for the
    // caller.
    const QStringList chunks = chunkUtf8(encoded, privmsgTextBudget(u"NOTICE", trimmedTarget, ownPrefix));
    for (const QString &chunk : chunks) {
        if (!chunk.isEmpty())
            sendRaw(QStringLiteral("NOTICE ") + trimmedTarget + QStringLiteral(" :") + chunk, Priority::User, key);
    }
}

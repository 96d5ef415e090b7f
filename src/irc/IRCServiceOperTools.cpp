// IRC-operator tools: the information requests and their results callbacks,
// and the senders of the operator command forms.

#include "irc/IrcChannelSession.h"

#include "core/Clock.h"
#include "irc/IrcSessionLog.h"

namespace {

// Checks and builds operator commands, and sends them along three paths. Information requests go
// through beginOperatorRequest, which keeps one collection open at a time; the reply lines gather
// in m_channelState and come back through operatorResultsReceived to the callbacks added with
// whenOperatorResultsReady, which has to be called after the request. Direct commands go through
// sendOperatorLine, and commands for the operator service go out as a private message through
// sendToOperService. OPER, MKPASSWD and CONNECT with a password also need isLinkEncrypted.
const QString kTag = QStringLiteral("IRCService");

// One IRC word: not empty, no blank of any kind (a blank would shift the
// arguments, so "*@* 0" would become a permanent ban on everyone).
bool isOneWord(const QString &word)
{
    if (word.isEmpty())
        return false;
    for (QChar c : word)
        if (c.isSpace())
            return false;
    return true;
}

bool isOptionalWord(const QString &word)
{
    return word.isEmpty() || isOneWord(word);
}

// Free text as one line with single blanks (a typed line break would start a new command).
QString oneLine(const QString &text)
{
    // A reason of "bad", a line break and "QUIT" becomes "bad QUIT", so it stays the tail of one
    // command.
    return text.simplified();
}

} // namespace

bool IRCService::isLinkEncrypted() const
{
    // A session without a socket hands its lines to an in-process sink: no wire to read.
    if (m_connection->isWithoutSocket())
        return true;
    // A closed socket counts as not encrypted, so a password command is refused rather than judged
    // by the link that was there before.
    return isSocketOpen() && lastTls() && !isDowngraded();
}

// ---- information requests ------------------------------------------------------

void IRCService::handOverOperatorResults(quint64 request, const QStringList &lines)
{
    // The waiters of this request are moved out before a callback runs, so a callback may start a
    // request or add a waiter without disturbing the list being walked. Waiters of other requests
    // stay where they are.
    QList<OperatorResultsWaiter> due;
    for (auto it = m_operWaiters.begin(); it != m_operWaiters.end();) {
        if (it->request == request) {
            due.append(std::move(*it));
            it = m_operWaiters.erase(it);
        } else {
            ++it;
        }
    }
    for (const OperatorResultsWaiter &waiter : due) {
        // A callback that throws is logged and the remaining ones still get the lines.
        try {
            waiter.callback(lines);
        } catch (...) {
            ircLog("⚠️", kTag, QStringLiteral("Un receptor de resultados de operador falló"));
        }
    }
}

void IRCService::beginOperatorRequest(const QString &line, qint64 windowMs)
{
    // Connected once, on the first request. The handler reads m_operRequest when the signal comes,
    // so this one connection also serves later requests.
    if (!m_operRouting) {
        // Every end of a collection (end numeric, closing notice, window, time-out)
        // is a flush of the request that is pending at that moment.
        m_operRouting = QObject::connect(this, &IRCService::operatorResultsReceived, this,
                                         [this](const QStringList &lines) { handOverOperatorResults(m_operRequest, lines); });
    }
    // A request that is still open is cut short: its waiters get the lines collected so far. This
    // has to come before the number goes up and before sendOperatorRequest clears
    // operatorResultLines, or they would lose their partial answer.
    if (isOperatorRequestOpen())
        handOverOperatorResults(m_operRequest, m_channelState->operatorResultLines);
    // The number ties waiters and the window timer to one request: with request 4 open, its
    // waiters were just served under 4, and callbacks added from now on are stored under 5.
    const quint64 request = ++m_operRequest;
    if (m_operWindowTimer)
        m_operWindowTimer->stop();
    sendOperatorRequest(line);
    // Without a window the request ends by its end numeric, a closing notice, the time-out that
    // sendOperatorRequest starts, or the next request.
    if (windowMs <= 0)
        return;
    if (!m_operWindowTimer) {
        m_operWindowTimer = m_clock.createTimer();
        m_operWindowTimer->setSingleShot(true);
    }
    // The timer is reused, so the handler of the previous request has to go first, or handlers
    // would pile up.
    m_operWindowTimer->disconnect(this);
    QObject::connect(m_operWindowTimer.get(), &ClockTimer::timeout, this, [this, request] {
        // A window that runs out closes the request as complete, with the lines that came and no
        // time-out line. The number check keeps a late tick of request 4 from closing request 5.
        if (request == m_operRequest && isOperatorRequestOpen())
            IrcChannelHandlers::finishOperatorRequest(*this, false);
    });
    m_operWindowTimer->start(windowMs);
}

bool IRCService::whenOperatorResultsReady(std::function<void(const QStringList &lines)> callback)
{
    // With nothing open, the current number has had its flush already, so a callback stored under
    // it would be left waiting.
    if (!callback || !isOperatorRequestOpen())
        return false;
    m_operWaiters.append({m_operRequest, std::move(callback)});
    return true;
}

void IRCService::requestLinks() { beginOperatorRequest(QStringLiteral("LINKS"), 0); }
void IRCService::requestStats(const QString &type) { beginOperatorRequest(QStringLiteral("STATS ") + type.trimmed(), 0); }
void IRCService::requestTrace(const QString &target) { beginOperatorRequest(QStringLiteral("TRACE ") + target.trimmed(), 0); }
void IRCService::requestNetworkMap() { beginOperatorRequest(QStringLiteral("MAP"), 0); }
void IRCService::requestMotd() { beginOperatorRequest(QStringLiteral("MOTD"), 0); }
// From here on a window is passed as well. REHASH, for one, has no entry in operatorEndNumerics,
// so what arrives within the window is its answer; VERSION still ends at once when 351 comes.
void IRCService::requestServerVersion() { beginOperatorRequest(QStringLiteral("VERSION"), operatorWindowMs); }
void IRCService::requestAdminInfo() { beginOperatorRequest(QStringLiteral("ADMIN"), operatorWindowMs); }
void IRCService::requestLusers() { beginOperatorRequest(QStringLiteral("LUSERS"), operatorWindowMs); }
void IRCService::requestServerTime() { beginOperatorRequest(QStringLiteral("TIME"), operatorWindowMs); }
void IRCService::requestRehash() { beginOperatorRequest(QStringLiteral("REHASH"), operatorWindowMs); }

void IRCService::requestDie(const QString &reason)
{
    const QString r = oneLine(reason);
    // The colon makes the reason one trailing argument, blanks included: "going  down" gives "DIE
    // :going down".
    beginOperatorRequest(r.isEmpty() ? QStringLiteral("DIE") : QStringLiteral("DIE :") + r, operatorWindowMs);
}

void IRCService::requestRestart(const QString &reason)
{
    const QString r = oneLine(reason);
    beginOperatorRequest(r.isEmpty() ? QStringLiteral("RESTART") : QStringLiteral("RESTART :") + r, operatorWindowMs);
}

void IRCService::requestSquit(const QString &server, const QString &reason)
{
    const QString s = server.trimmed();
    // Nothing is sent and no request is opened for a bad server name, so a collection already
    // running goes on undisturbed.
    if (!isOneWord(s))
        return;
    const QString r = oneLine(reason);
    beginOperatorRequest(QStringLiteral("SQUIT ") + s + (r.isEmpty() ? QString() : QStringLiteral(" :") + r),
                         operatorWindowMs);
}

bool IRCService::requestConnect(const QString &server, int port, const QString &password)
{
    const QString s = server.trimmed();
    const QString p = password.trimmed();
    // Ports 0 and 65536 are refused. The password may be left out, but one with an inner blank
    // would arrive as two arguments.
    if (!isOneWord(s) || port <= 0 || port > 65535 || !isOptionalWord(p))
        return false;
    // Without a password, CONNECT may use a plain link. The check stands before
    // beginOperatorRequest, so a refusal does not cut off a request in progress.
    if (!p.isEmpty() && !isLinkEncrypted()) {
        ircLog("🔒", kTag, QStringLiteral("No se envía CONNECT con contraseña: la conexión no está cifrada"));
        return false;
    }
    beginOperatorRequest(QStringLiteral("CONNECT ") + s + u' ' + QString::number(port)
                             + (p.isEmpty() ? QString() : QStringLiteral(" ") + p),
                         connectWindowMs);
    return true;
}

// ---- senders -------------------------------------------------------------------

bool IRCService::sendOperatorLine(const QString &line)
{
    if (!isReadyToSend())
        return false;
    return trySendLine(line);
}

bool IRCService::sendOper(const QString &name, const QString &password)
{
    const QString n = name.trimmed();
    const QString p = password.trimmed();
    // OPER asks for an open socket only, not for isReadyToSend, which is why it does not go
    // through sendOperatorLine.
    if (!isOneWord(n) || !isOneWord(p) || !isSocketOpen())
        return false;
    if (!isLinkEncrypted()) {
        ircLog("🔒", kTag, QStringLiteral("No se envía OPER: la conexión no está cifrada"));
        return false;
    }
    return trySendLine(QStringLiteral("OPER ") + n + u' ' + p);
}

bool IRCService::sendMkpasswd(const QString &password)
{
    const QString p = password.trimmed();
    if (!isOneWord(p))
        return false;
    if (!isLinkEncrypted()) {
        ircLog("🔒", kTag, QStringLiteral("No se envía MKPASSWD: la conexión no está cifrada"));
        return false;
    }
    return sendOperatorLine(QStringLiteral("MKPASSWD ") + p);
}

bool IRCService::sendTsctl(const QString &command)
{
    const QString c = oneLine(command);
    // Several words are allowed here, unlike in a nick; line breaks and repeated blanks are folded
    // into single blanks.
    return !c.isEmpty() && sendOperatorLine(QStringLiteral("TSCTL ") + c);
}

bool IRCService::sendDccdeny(const QString &nick)
{
    const QString n = nick.trimmed();
    return isOneWord(n) && sendOperatorLine(QStringLiteral("DCCDENY ") + n);
}

bool IRCService::sendUndccdeny(const QString &nick)
{
    const QString n = nick.trimmed();
    return isOneWord(n) && sendOperatorLine(QStringLiteral("UNDCCDENY ") + n);
}

bool IRCService::sendSajoin(const QString &nick, const QString &channel)
{
    const QString n = nick.trimmed();
    const QString c = channel.trimmed();
    if (!isOneWord(n) || !isOneWord(c))
        return false;
    return sendOperatorLine(QStringLiteral("SAJOIN ") + n + u' ' + normalizeChannelName(c));
}

bool IRCService::sendBan(const QString &command, const QString &mask, const QString &duration, const QString &reason)
{
    const QString m = mask.trimmed();
    const QString d = duration.trimmed();
    const QString r = oneLine(reason);
    if (!isOneWord(m) || !isOptionalWord(d))
        return false;
    // Optional parts are left out whole, so no empty argument goes out: mask "*@bad", duration
    // "60" and reason "two words" give "GLINE *@bad 60 :two words"; without a duration the reason
    // follows the mask directly.
    QString line = command + u' ' + m;
    if (!d.isEmpty())
        line += u' ' + d;
    if (!r.isEmpty())
        line += QStringLiteral(" :") + r;
    return sendOperatorLine(line);
}

bool IRCService::sendShun(const QString &mask, const QString &duration, const QString &reason)
{
    return sendBan(QStringLiteral("SHUN"), mask, duration, reason);
}

bool IRCService::sendZline(const QString &mask, const QString &duration, const QString &reason)
{
    return sendBan(QStringLiteral("ZLINE"), mask, duration, reason);
}

bool IRCService::sendKline(const QString &mask, const QString &duration, const QString &reason)
{
    return sendBan(QStringLiteral("KLINE"), mask, duration, reason);
}

bool IRCService::sendGline(const QString &mask, const QString &duration, const QString &reason)
{
    return sendBan(QStringLiteral("GLINE"), mask, duration, reason);
}

bool IRCService::sendKill(const QString &nick, const QString &reason)
{
    const QString n = nick.trimmed();
    const QString r = oneLine(reason);
    if (!isOneWord(n))
        return false;
    return sendOperatorLine(QStringLiteral("KILL ") + n + (r.isEmpty() ? QString() : QStringLiteral(" :") + r));
}

bool IRCService::sendToOperService(const QString &text)
{
    // Never from the offline queue: an operator command sent minutes later,
    // after a reconnect, is not what the user confirmed.
    if (!isReadyToSend())
        return false;
    return sendPrivateMessage(m_config.operServiceNick, text);
}

bool IRCService::sendOperatorMessage(const QString &command, const QString &text)
{
    const QString t = oneLine(text);
    // The text is tested before the prefix is added, since "LOCOPS :" on its own would no longer
    // look empty.
    return !t.isEmpty() && sendToOperService(command + QStringLiteral(" :") + t);
}

bool IRCService::sendLocops(const QString &text) { return sendOperatorMessage(QStringLiteral("LOCOPS"), text); }
bool IRCService::sendAdmind(const QString &text) { return sendOperatorMessage(QStringLiteral("ADMIND"), text); }
bool IRCService::sendGlobops(const QString &text) { return sendOperatorMessage(QStringLiteral("GLOBOPS"), text); }
bool IRCService::sendWallops(const QString &text) { return sendOperatorMessage(QStringLiteral("WALLOPS"), text); }

bool IRCService::sendSaprivmsg(const QString &nick, const QString &text)
{
    const QString n = nick.trimmed();
    const QString t = oneLine(text);
    if (!isOneWord(n) || t.isEmpty())
        return false;
    return sendToOperService(QStringLiteral("SAPRIVMSG ") + n + QStringLiteral(" :") + t);
}

bool IRCService::sendSvsnick(const QString &oldNick, const QString &newNick)
{
    const QString o = oldNick.trimmed();
    const QString n = newNick.trimmed();
    if (!isOneWord(o) || !isOneWord(n))
        return false;
    return sendToOperService(QStringLiteral("SVSNICK ") + o + u' ' + n);
}

bool IRCService::sendSamode(const QString &channel, const QString &modes, const QString &target)
{
    const QString c = channel.trimmed();
    const QString m = modes.trimmed();
    const QString t = target.trimmed();
    // Modes and target are one word each: "+o" and "bob" give "SAMODE #a +o bob" for channel #a,
    // while a target of "bob ann" is refused instead of becoming two arguments.
    if (!isOneWord(c) || !isOneWord(m) || !isOptionalWord(t))
        return false;
    return sendToOperService(QStringLiteral("SAMODE ") + normalizeChannelName(c) + u' ' + m
                             + (t.isEmpty() ? QString() : QStringLiteral(" ") + t));
}

bool IRCService::sendSapart(const QString &nick, const QString &channel)
{
    const QString n = nick.trimmed();
    const QString c = channel.trimmed();
    if (!isOneWord(n) || !isOneWord(c))
        return false;
    return sendToOperService(QStringLiteral("SAPART ") + n + u' ' + normalizeChannelName(c));
}

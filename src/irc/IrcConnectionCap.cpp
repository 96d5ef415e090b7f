// Capability negotiation and SASL PLAIN.

#include "irc/IrcConnection.h"

#include "irc/IrcDispatcher.h"

#include "irc/IrcSessionLog.h"

namespace {

constexpr QStringView kTag = u"IRC";
// onSaslAbort() logs this limit as the literal "8 s", so the two change together.
constexpr int kSaslAbortMs = 8000;

// Sorted because QSet iterates in no fixed order: the same capabilities give the same log text
// each time.
QString joinedSet(const QSet<QString> &set)
{
    QStringList names(set.begin(), set.end());
    names.sort();
    return names.join(QStringLiteral(", "));
}

// "name=value" gives the name and the value; a token without '=' after its
// first character is all name, with no value.
std::pair<QString, std::optional<QString>> splitCap(const QString &token)
{
    // The search starts at index 1, so "=x" stays whole as a name. Only the first '=' found
    // splits: "a=b=c" gives "a" and "b=c". "sasl=" gives an empty value, which is not the same as
    // no value.
    const qsizetype eq = token.indexOf(QLatin1Char('='), 1);
    if (eq < 0)
        return {token, std::nullopt};
    return {token.left(eq), token.mid(eq + 1)};
}

} // namespace

// Returns an empty list when there are fewer than three parameters, so callers can loop over the
// result without checking. Values stay attached to their names ("sasl=PLAIN"); splitCap()
// separates them where that matters.
QStringList IrcConnection::parseCapList(const IrcMessage &message)
{
    // "CAP <target> <sub> [*] :<list>": the list is the last parameter.
    if (message.params.size() < 3)
        return {};
    QStringList tokens;
    for (const QString &token : message.params.last().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString t = token.trimmed();
        if (!t.isEmpty() && t != u"*")
            tokens.append(t);
    }
    return tokens;
}

void IrcConnection::sendCapEndIfNegotiating()
{
    // After registration a late ACK or NAK (cap-notify) needs no CAP END.
    if (m_capNegotiating || !m_registered)
        sendRaw(QStringLiteral("CAP END"));
    // Cleared even when nothing was sent, so a late answer leaves no negotiation open.
    m_capNegotiating = false;
}

void IrcConnection::handleCap(const IrcMessage &message)
{
    if (message.params.size() < 2)
        return;
    const QString sub = message.params[1].toUpper();
    const QStringList tokens = parseCapList(message);

    if (sub == u"LS") {
        m_capNegotiating = true;
        m_capLsReceived = true;
        cancelTimer(m_capWaitTimer);
        // In "CAP * LS * :a b" the parameters are "*", "LS", "*" and "a b": the marker is at index
        // 2 and the list follows it, hence at least four.
        const bool continuation = message.params.size() >= 4 && message.params[2] == u"*";
        ircLog("📡", kTag, QStringLiteral("CAP LS") + (continuation ? QStringLiteral(" (continuation)") : QString())
                               + QStringLiteral(": ") + QString::number(tokens.size()) + QStringLiteral(" capabilities"));
        for (const QString &token : tokens) {
            auto [name, value] = splitCap(token);
            m_offeredCaps.insert(name, value);
        }
        // The offer may span several lines, gathered in m_offeredCaps. Asking before the last one
        // would miss names still to come and send more than one request.
        if (continuation)
            return;
        QStringList request;
        for (const QString &cap : requestedCapabilities()) {
            if (m_offeredCaps.contains(cap))
                request.append(cap);
        }
        if (!m_saslPassword.isEmpty() && m_offeredCaps.contains(QStringLiteral("sasl"))) {
            const std::optional<QString> mechanisms = m_offeredCaps.value(QStringLiteral("sasl"));
            // A bare "sasl" names no mechanisms, so PLAIN is tried. With a value, PLAIN has to be
            // in it: "EXTERNAL,PLAIN" qualifies, "EXTERNAL" or an empty value does not.
            if (!mechanisms || mechanisms->split(QLatin1Char(',')).contains(QStringLiteral("PLAIN"), Qt::CaseInsensitive))
                request.append(QStringLiteral("sasl"));
        }
        if (!request.isEmpty()) {
            const QString names = request.join(QLatin1Char(' '));
            ircLog("📡", kTag, QStringLiteral("Sending CAP REQ :") + names + QStringLiteral(" (") + QString::number(request.size())
                                   + QStringLiteral(" caps)"));
            sendRaw(QStringLiteral("CAP REQ :") + names);
            // All names travel in one REQ, so one answer is awaited however many there are.
            m_capRequestsPending = 1;
        } else {
            // With nothing to request no ACK or NAK will come to close the negotiation, and the
            // server holds registration until CAP END.
            sendRaw(QStringLiteral("CAP END"));
            m_capNegotiating = false;
        }
        return;
    }

    if (sub == u"ACK") {
        for (const QString &token : tokens) {
            // A leading '-' acknowledges that a capability is now off; the set stores names
            // without the sign.
            if (token.startsWith(QLatin1Char('-')))
                m_enabledCaps.remove(token.mid(1));
            else
                m_enabledCaps.insert(token);
        }
        ircLog("✅", kTag, QStringLiteral("CAP ACK: ") + tokens.join(QStringLiteral(", ")) + QStringLiteral(" (")
                               + QString::number(m_enabledCaps.size()) + QStringLiteral(" total)"));
        // Held at zero because the requests sent on NEW are not counted, yet their answers pass
        // through here too.
        m_capRequestsPending = qMax(0, m_capRequestsPending - 1);
        // SASL has to finish before CAP END, so this branch sends none and leaves it to
        // finishSasl(). An ACK that arrives after registration starts no login.
        if (tokens.contains(QStringLiteral("sasl")) && !m_saslPassword.isEmpty() && !m_registered) {
            m_saslSucceeded = false;
            m_saslInProgress = true;
            sendRaw(QStringLiteral("AUTHENTICATE PLAIN"));
            restartTimer(m_saslAbortTimer, kSaslAbortMs, true, [this] { onSaslAbort(); });
        } else if (m_capRequestsPending == 0 && !m_saslInProgress) {
            sendCapEndIfNegotiating();
        }
        return;
    }

    if (sub == u"NAK") {
        ircLog("⚠️", kTag, QStringLiteral("CAP NAK: ") + tokens.join(QStringLiteral(", ")));
        // Example: a refused REQ of three names takes the count from 1 to 0, and the retry below
        // raises it to 3. Each single answer then lowers it by one, and CAP END waits for the last
        // of them and for any SASL exchange.
        m_capRequestsPending = qMax(0, m_capRequestsPending - 1);
        // A request is refused whole: asked once more one by one, only the refused ones are lost
        // (and SASL is not lost with them).
        if (!m_capNakRetried && !m_registered && m_capNegotiating && tokens.size() > 1) {
            m_capNakRetried = true;
            for (const QString &token : tokens) {
                sendRaw(QStringLiteral("CAP REQ :") + token);
                ++m_capRequestsPending;
            }
            return;
        }
        if (m_capRequestsPending == 0 && !m_saslInProgress)
            sendCapEndIfNegotiating();
        return;
    }

    if (sub == u"DEL") {
        for (const QString &token : tokens) {
            // The enabled and offered tables are keyed by bare name, so any "=value" is cut off
            // first.
            const QString name = splitCap(token).first;
            m_enabledCaps.remove(name);
            m_offeredCaps.remove(name);
        }
        ircLog("📡", kTag, QStringLiteral("CAP DEL: ") + tokens.join(QStringLiteral(", ")));
        return;
    }

    if (sub == u"NEW") {
        // cap-notify: what we would have asked for at connect is asked for now.
        QStringList request;
        for (const QString &token : tokens) {
            auto [name, value] = splitCap(token);
            m_offeredCaps.insert(name, value);
            // Names already enabled are not asked for again. `sasl` is not in
            // requestedCapabilities(), so this path never requests it; only the LS branch does.
            if (requestedCapabilities().contains(name) && !m_enabledCaps.contains(name))
                request.append(name);
        }
        ircLog("📡", kTag, QStringLiteral("CAP NEW: ") + tokens.join(QStringLiteral(", ")));
        if (!request.isEmpty())
            sendRaw(QStringLiteral("CAP REQ :") + request.join(QLatin1Char(' ')));
        return;
    }

    if (sub == u"END") {
        m_capNegotiating = false;
        cancelTimer(m_capWaitTimer);
        ircLog("📡", kTag, QStringLiteral("CAP END from server. Negotiated: ") + joinedSet(m_enabledCaps));
        return;
    }

    if (sub == u"REQ") {
        sendRaw(QStringLiteral("CAP ACK :") + message.params.mid(2).join(QLatin1Char(' ')));
        return;
    }
}

void IrcConnection::onCapWaitElapsed()
{
    // Once an LS has arrived, its own branch decides when negotiation ends; this only gives up on
    // a server that sent none.
    if (m_capNegotiating && !m_capLsReceived)
        m_capNegotiating = false;
}

void IrcConnection::handleAuthenticate(const IrcMessage &message)
{
    // PLAIN sends everything in its first response, so only the empty challenge "+" is answered,
    // and only while an exchange is running.
    if (!m_saslInProgress || message.param(0) != u"+")
        return;
    // The account is the nick the connect started with, not a fallback a 433 chose since.
    const QByteArray identity = (m_saslIdentity.isEmpty() ? m_host.ownNick() : m_saslIdentity).toUtf8();
    // PLAIN's layout is authorization identity, NUL, authentication identity, NUL, password; both
    // identities are the same here. With "ana" and a 7-byte password that is 3+1+3+1+7 = 15 bytes,
    // or 20 characters in base64.
    QByteArray payload = identity;
    payload.append('\0');
    payload.append(identity);
    payload.append('\0');
    payload.append(m_saslPassword.toUtf8());
    const QByteArray encoded = payload.toBase64();
    for (qsizetype at = 0; at < encoded.size(); at += saslChunkSize)
        sendRaw(QStringLiteral("AUTHENTICATE ") + QString::fromLatin1(encoded.mid(at, saslChunkSize)));
    // A payload that ends on a piece boundary (or is empty) is closed by "+".
    if (encoded.size() % saslChunkSize == 0)
        sendRaw(QStringLiteral("AUTHENTICATE +"));
}

void IrcConnection::onSaslAbort()
{
    if (m_saslInProgress) {
        ircLog("⚠️", kTag, QStringLiteral("SASL sin respuesta en 8 s: se cancela"));
        sendRaw(QStringLiteral("AUTHENTICATE *"));
    }
    // Ends the exchange at once, without waiting for the server to confirm the abort; a numeric
    // that comes later finds m_saslInProgress false and is ignored.
    finishSasl(false);
}

void IrcConnection::finishSasl(bool success)
{
    // The first result wins. Several numerics may follow one attempt, such as 908 and then 904,
    // and a second pass would send CAP END again.
    if (!m_saslInProgress)
        return;
    m_saslInProgress = false;
    m_saslSucceeded = success;
    cancelTimer(m_saslAbortTimer);
    if (!success && !m_saslLoginFailed) {
        // The registration goes on without the account: the user is told, once per connection.
        m_saslLoginFailed = true;
        ircLog("⚠️", kTag, QStringLiteral("SASL rechazado: la sesión sigue como invitado"));
        m_host.accountLoginRefused(guestNoticeText());
    }
    // Requests still unanswered end the negotiation with their answer.
    if (m_capRequestsPending > 0)
        return;
    sendRaw(QStringLiteral("CAP END"));
    m_capNegotiating = false;
}

QString IrcConnection::guestNoticeText()
{
    return QStringLiteral("No se pudo iniciar sesión con tu cuenta: estás conectado como invitado.");
}

// Hands out the notice at most once after a failed login, and nothing before one.
std::optional<QString> IrcConnection::takeGuestNotice()
{
    if (!m_saslLoginFailed || m_guestNoticeTaken)
        return std::nullopt;
    m_guestNoticeTaken = true;
    return guestNoticeText();
}

// Names wanted whenever the server offers them; their order here is their order in the REQ. They
// are compared exactly, case included, with the offered names. `sasl` is left out because it
// depends on a password and on the mechanisms offered.
const QStringList &IrcConnection::requestedCapabilities()
{
    static const QStringList caps{
        QStringLiteral("server-time"),        QStringLiteral("echo-message"),
        QStringLiteral("away-notify"),        QStringLiteral("account-notify"),
        QStringLiteral("extended-join"),      QStringLiteral("message-tags"),
        QStringLiteral("batch"),              QStringLiteral("labeled-response"),
        QStringLiteral("setname"),            QStringLiteral("chghost"),
        QStringLiteral("cap-notify"),         QStringLiteral("multi-prefix"),
        QStringLiteral("invite-notify"),      QStringLiteral("userhost-in-names"),
        QStringLiteral("draft/chathistory"),  QStringLiteral("draft/multiline"),
        QStringLiteral("draft/extended-isupport"), QStringLiteral("draft/typing"),
        QStringLiteral("draft/message-redaction"), QStringLiteral("standard-replies"),
        QStringLiteral("extended-monitor"),   QStringLiteral("account-tag"),
        QStringLiteral("no-implicit-names"),  QStringLiteral("draft/metadata-2"),
        QStringLiteral("draft/metadata"),
    };
    return caps;
}

void IrcConnection::registerHandlers(IrcDispatcher &dispatcher)
{
    dispatcher.add(u"CAP", [this](const IrcMessage &m) { handleCap(m); });
    dispatcher.add(u"903", [this](const IrcMessage &) { finishSasl(true); });
    // Each of these ends the attempt as a failure, and registration goes on as a guest.
    for (QStringView verb : {u"902", u"904", u"905", u"906", u"907", u"908"})
        dispatcher.add(verb, [this](const IrcMessage &) { finishSasl(false); });
}

// True means the message was consumed here, even an AUTHENTICATE that handleAuthenticate() chose
// to ignore.
bool IrcConnection::handleBeforeTable(const IrcMessage &message)
{
    // Keep-alive by command word only: a text that mentions PONG is a message.
    if (message.verb == u"PING") {
        answerPing(message);
        return true;
    }
    if (message.verb == u"PONG") {
        handlePong(message);
        return true;
    }
    if (message.verb == u"AUTHENTICATE") {
        handleAuthenticate(message);
        return true;
    }
    return false;
}

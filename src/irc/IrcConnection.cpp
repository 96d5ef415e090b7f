// The link: connect with retries and fail-over, the registration lines, the
// wait for 001, the send path and the end of a connection.

#include "irc/IrcConnection.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/NextSignal.h"
#include "irc/IrcLineSocket.h"
#include "irc/IrcSessionLog.h"
#include "irc/OwnedTimers.h"

namespace {

constexpr QStringView kTag = u"IRCService";
constexpr QStringView kConnectTag = u"IRCService.connect";
// A server whose opens both run to the time-out costs 8000 + 400 + 8000 ms, about 16.4 s, before
// openWithFailover moves on to the next one.
constexpr int kTriesPerServer = 2;
constexpr int kRetryDelayMs = 400;
constexpr int kOpenTimeoutMs = 8000;
constexpr int kAfterPassDelayMs = 100;
constexpr int kCapWaitMs = 500;

QString endpoint(const QString &host, int port)
{
    return host + QLatin1Char(':') + QString::number(port);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Letters of the nick in lower case, 3 to 8 of them, else "tertulia".
QString identFor(const QString &nick)
{
    // Only ASCII letters count, so digits, symbols and accented letters fall out: "Ana_99" gives
    // "ana", "Íñigo" gives "igo", and "J4" keeps one letter and becomes "tertulia".
    QString letters;
    for (QChar c : nick) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            letters.append(c.toLower());
    }
    if (letters.size() < 3)
        return QStringLiteral("tertulia");
    return letters.left(8);
}

// What every step of a connect returns once a newer connect or the user's close has overtaken it,
// or its socket was taken away.
const QString kCancelled = QStringLiteral("Conexión cancelada");

} // namespace

// Clock, config and host are kept as references, so all three must outlive the connection.
IrcConnection::IrcConnection(Clock &clock, const Config &config, IrcConnectionHost &host, QObject *parent)
    : QObject(parent), m_clock(clock), m_config(config), m_host(host)
{
    // The throttle decides when a line goes out and calls writeToWire for it. The direct way round
    // it is sendNow.
    m_throttle = std::make_unique<SendThrottle>(m_clock, [this](const QString &line) { return writeToWire(line); });
    QObject::connect(m_throttle.get(), &SendThrottle::userLineDropped, this,
                     [this](const QString &line, const QString &conversation) { m_host.userLineDropped(line, conversation); });
}

IrcConnection::~IrcConnection()
{
    // The socket is aborted rather than closed, and dropSocket cuts its signals first, so the host
    // hears of no loss during destruction.
    QObject::disconnect(m_connectivityConnection);
    if (m_socket)
        dropSocket(false);
}

bool IrcConnection::isSocketOpen() const
{
    // A test sink counts as an open socket; without this sendRaw and trySendLine would discard
    // every line of a session started by startWithoutSocket.
    if (m_testSink)
        return true;
    return m_socket && m_socket->isOpen();
}

bool IrcConnection::hasLinesWaiting() const
{
    return m_socket && m_socket->hasLinesWaiting();
}

bool IrcConnection::hasLink() const
{
    // True as soon as a socket object exists, even while it is still opening; isSocketOpen also
    // asks whether it is open.
    return m_socket || m_testSink;
}

// ---- timers ----------------------------------------------------------------

void IrcConnection::restartTimer(std::unique_ptr<ClockTimer> &timer, qint64 ms, bool singleShot,
                                 std::function<void()> onTimeout)
{
    restartOwnedTimer(this, m_clock, timer, ms, singleShot, std::move(onTimeout));
}

void IrcConnection::cancelTimer(std::unique_ptr<ClockTimer> &timer) { cancelOwnedTimer(this, timer); }

void IrcConnection::stopTimers()
{
    // The outstanding PING is forgotten along with the timers that watch it, so a later link does
    // not inherit its send time or token. The reconnect timer is left running on purpose of its
    // own: runConnect, beginUserClose and refuse cancel it.
    m_pingSentAt.reset();
    m_pingToken.clear();
    cancelTimer(m_heartbeatTimer);
    cancelTimer(m_watchdogTimer);
    cancelTimer(m_resumeProbeTimer);
    cancelTimer(m_revalidateTimer);
    cancelTimer(m_capWaitTimer);
    cancelTimer(m_saslAbortTimer);
}

// ---- the socket --------------------------------------------------------------

void IrcConnection::attachSocket(IrcLineSocket *socket)
{
    // Called only once the open has succeeded. A failed open is therefore reported through the
    // result of connectToServer and never as linkLost.
    QObject::connect(socket, &IrcLineSocket::lineReceived, this, [this](const QString &line) { m_host.lineReceived(line); });
    QObject::connect(socket, &IrcLineSocket::closed, this, [this](const QString &reason) {
        // Both endings reach the host as a loss and differ in the reason given; only a real stream
        // error is logged here.
        if (reason == IrcLineSocket::peerClosedReason()) {
            m_host.linkLost(QStringLiteral("stream_done"));
        } else {
            ircLog("❌", kTag, QStringLiteral("Stream error: ") + reason);
            m_host.linkLost(QStringLiteral("stream_error"));
        }
    });
}

void IrcConnection::dropSocket(bool graceful)
{
    // The member is cleared before the socket is closed, so code that runs during the close
    // already finds no link. Calling this with no socket does nothing.
    IrcLineSocket *socket = m_socket.data();
    m_socket = nullptr;
    if (!socket)
        return;
    // Its signals must not report a loss we are causing ourselves.
    QObject::disconnect(socket, nullptr, this, nullptr);
    if (graceful)
        socket->close();
    else
        socket->abort();
    // Deleted later because the drop may happen while one of the socket's own signals is still
    // being handled, for example when a received line leads to a close.
    socket->deleteLater();
}

// ---- connect -------------------------------------------------------------------

QCoro::Task<IrcResult> IrcConnection::connect(QString host, QString nick, int port, bool tls, QString bouncerPassword)
{
    // The arguments of a second call are ignored while a connect runs: it waits for the first host
    // and nick and receives that result.
    if (m_connectInFlight) {
        // Single flight: a second call gets the outcome of the running one.
        const std::shared_ptr<IrcCompletion> running = m_connectInFlight;
        co_return co_await IrcCompletion::wait(running);
    }
    // The connection may be destroyed during the await. The guard protects the members, while the
    // local `flight` stays alive and can still release the other callers.
    QPointer<IrcConnection> self(this);
    const auto flight = std::make_shared<IrcCompletion>();
    m_connectInFlight = flight;
    IrcResult result;
    // An exception becomes a failed result, because leaving here without completing the flight
    // would keep every waiting caller suspended.
    try {
        result = co_await runConnect(std::move(host), std::move(nick), port, tls, std::move(bouncerPassword));
    } catch (const std::exception &e) {
        result = IrcResult::failure(QStringLiteral("Error de conexión: ") + QString::fromUtf8(e.what()));
    }
    if (self) {
        if (!result.ok)
            m_connected = false;
        // Cleared before the flight completes, so a caller woken by the result can start a new
        // connect at once instead of joining the finished one.
        if (m_connectInFlight == flight)
            m_connectInFlight.reset();
    }
    flight->complete(result);
    co_return result;
}

// Clears what CAP and SASL hold for one link. The outcome flags, m_saslSucceeded and
// m_saslLoginFailed, are not part of it and are set by the callers.
void IrcConnection::resetNegotiation()
{
    m_saslInProgress = false;
    cancelTimer(m_saslAbortTimer);
    m_capNegotiating = false;
    m_offeredCaps.clear();
    m_enabledCaps.clear();
    cancelTimer(m_capWaitTimer);
    m_capLsReceived = false;
    m_capRequestsPending = 0;
    m_capNakRetried = false;
}

QCoro::Task<IrcResult> IrcConnection::runConnect(QString host, QString nick, int port, bool tls, QString bouncerPassword)
{
    QPointer<IrcConnection> self(this);
    // Each connect takes a new number and compares it after its awaits. If this one runs as 4 and
    // the user closes, beginUserClose makes it 5 and the next check gives up.
    const quint64 generation = ++m_generation;
    // `self` is tested first, since the generation can't be read from a destroyed connection.
    auto cancelled = [self, generation] { return !self || self->m_generation != generation; };

    m_closedByUser = false;
    cancelTimer(m_reconnectTimer);
    if (m_socket) {
        dropSocket(true);
        m_connected = false;
    }
    m_throttle->clear();

    // These keep what the caller asked for, whereas m_currentHost follows the fail-over to the
    // server actually tried.
    m_lastHost = host;
    m_lastPort = port;
    m_lastTls = tls;
    m_loginBouncerPassword = bouncerPassword;
    if (!m_reconnecting)
        m_reconnectAttempts = 0;   // the user's own connect starts a new chain
    m_currentHost = host;
    const QString trimmed = nick.trimmed();
    ircLog("📡", kConnectTag, QStringLiteral("Connecting to ") + endpoint(host, port) + QStringLiteral(" as ") + trimmed
                                  + QStringLiteral(" (SSL: ") + boolText(tls) + QLatin1Char(')'));
    ircLog("📡", kConnectTag, QStringLiteral("Nick antes de trim: \"") + nick + QStringLiteral("\", después: \"") + trimmed + u'"');

    m_lastNick = trimmed;
    m_saslLoginFailed = false;
    m_guestNoticeTaken = false;
    m_refusedByServer = false;
    m_bouncerUser.clear();
    m_registered = false;
    m_throttle->setRegistered(false);
    resetNegotiation();
    // A completion settles only once, so every connect needs a fresh one for its own 001.
    m_registration = std::make_shared<IrcCompletion>();
    m_lastActivity = m_clock.monotonicMs();
    m_saslSucceeded = false;
    m_downgraded = false;
    const bool bouncer = !bouncerPassword.isEmpty();
    // Asked after the old state is cleared and before any socket is opened, so a nick that can't
    // be sent costs no network traffic.
    if (const std::optional<QString> refusal = m_host.connectionStarting(trimmed, bouncer))
        co_return IrcResult::failure(*refusal);

    IrcResult opened = co_await openWithFailover(host, port, tls, bouncerPassword, cancelled);
    if (!opened.ok)
        co_return opened;

    IrcLineSocket *socket = m_socket.data();
    if (!socket)
        co_return IrcResult::failure(kCancelled);
    attachSocket(socket);

    // CAP LS goes out ahead of NICK and USER: a server that knows capabilities then holds the
    // registration open until CAP END. The 500 ms timer covers servers that do not answer.
    m_capNegotiating = true;
    m_capLsReceived = false;
    m_offeredCaps.clear();
    m_enabledCaps.clear();
    sendRaw(QStringLiteral("CAP LS 302"));
    restartTimer(m_capWaitTimer, kCapWaitMs, true, [this] { onCapWaitElapsed(); });

    if (bouncer) {
        // "ana:clave" yields the user "ana". Text without a colon leaves m_bouncerUser empty, and
        // the session's own nick is then used. PASS carries the whole text in both cases.
        const QStringList parts = bouncerPassword.split(QLatin1Char(':'));
        if (parts.size() >= 2) {
            m_bouncerUser = parts.first();
            ircLog("📡", kTag, QStringLiteral("ZNC Username extraído: ") + m_bouncerUser);
        }
        ircLog("📡", kTag, QStringLiteral("Enviando PASS (ZNC) antes de NICK: ***"));
        sendRaw(QStringLiteral("PASS ") + bouncerPassword);
        // PASS has to reach the server before NICK and USER. The pause gives control back to the
        // event loop, so a close or a newer connect may have happened by the time it ends.
        co_await m_clock.sleep(kAfterPassDelayMs);
        if (cancelled())
            co_return IrcResult::failure(kCancelled);
    }
    // sendRaw discards lines silently when the socket is closed, so without this test the connect
    // would report success with nothing registered.
    if (!isSocketOpen())
        co_return IrcResult::failure(QStringLiteral("Conexión cerrada antes del registro IRC"));

    const bool viaBouncer = !m_bouncerUser.isEmpty();
    if (viaBouncer) {
        // The host adopts the bouncer's nick before ownNick is asked below; in the other order
        // NICK, the SASL identity and the ident would come from the old nick.
        m_host.adoptBouncerNick(m_bouncerUser);
        m_lastNick = m_bouncerUser;
    }
    const QString nickToSend = m_host.ownNick();
    m_saslIdentity = m_saslAccount.isEmpty() ? nickToSend : m_saslAccount;
    ircLog("📡", kTag, QStringLiteral("Enviando NICK: \"") + nickToSend + QStringLiteral("\" (bouncer: ") + boolText(viaBouncer) + u')');
    sendRaw(QStringLiteral("NICK ") + nickToSend);
    // With no overrides the nick "Ana_99" sends "USER ana 0 * :Ana_99 - Tertulia".
    const QString ident = m_userOverride.isEmpty() ? identFor(nickToSend) : m_userOverride;
    const QString realName = m_realNameOverride.isEmpty() ? nickToSend + QStringLiteral(" - Tertulia") : m_realNameOverride;
    sendRaw(QStringLiteral("USER ") + ident + QStringLiteral(" 0 * :") + realName);
    ircLog("✅", kTag, QStringLiteral("Commands sent: NICK ") + nickToSend + QStringLiteral(", USER ") + ident
                           + QStringLiteral(" 0 * :") + realName);

    // Connected means that the registration lines were sent, not that they were accepted;
    // m_registered waits for 001. The flag is raised before the host is told, so the host already
    // sees it.
    m_connected = true;
    m_host.connectionOpened();
    co_return IrcResult::success();
}

QCoro::Task<IrcResult> IrcConnection::openWithFailover(QString host, int port, bool tls, QString bouncerPassword,
                                                       std::function<bool()> cancelled)
{
    // `cancelled` is checked after each await before any member is touched, because the connection
    // itself may be gone by then.
    IrcResult opened = co_await connectToServer(host, port, tls);
    if (cancelled())
        co_return IrcResult::failure(kCancelled);
    if (opened.ok)
        co_return opened;
    ircLog("❌", kTag, QStringLiteral("Connection failed to ") + endpoint(host, port) + QStringLiteral(": ") + opened.error);
    // An untrusted certificate ends the attempt: another server is no answer to it.
    if (m_lastOpenCertificateError)
        co_return opened;
    // Bouncer credentials go to the bouncer and nowhere else.
    if (!bouncerPassword.isEmpty()) {
        ircLog("🔒", kTag, QStringLiteral("Sin failover: las credenciales del bouncer solo se envían a ") + endpoint(host, port));
        co_return opened;
    }
    const QString first = m_config.ircHostBrezo;
    const QString second = m_config.ircHostJunco;
    // The first configured host falls back to the second, and any other host falls back to the
    // first. This step uses TLS on the configured port even when the caller asked for a plain
    // connection.
    const QString failover = host == first ? second : first;
    const int tlsPort = m_config.ircTlsPort;
    ircLog("🔄", kTag, QStringLiteral("Failover → ") + endpoint(failover, tlsPort) + QStringLiteral("..."));
    m_currentHost = failover;
    opened = co_await connectToServer(failover, tlsPort, true);
    if (cancelled())
        co_return IrcResult::failure(kCancelled);
    if (opened.ok) {
        ircLog("✅", kTag, QStringLiteral("Failover exitoso a ") + endpoint(failover, tlsPort));
        co_return opened;
    }
    if (m_lastOpenCertificateError)
        co_return opened;
    const QString plain = m_config.ircHostPlain;
    const int plainPort = m_config.ircPlainPort;
    // Bouncer logins have already returned above, so the passwords left to protect are the SASL
    // one and those the session holds.
    if (!m_saslPassword.isEmpty() || m_host.hasSessionSecrets()) {
        // Never trade TLS for a connection that would carry a password in clear.
        ircLog("🔒", kTag, QStringLiteral("Failover also failed: ") + opened.error
                               + QStringLiteral("; sin probar ") + endpoint(plain, plainPort)
                               + QStringLiteral(" porque la sesión enviaría contraseñas sin cifrar"));
        co_return IrcResult::failure(
            QStringLiteral("No se pudo conectar de forma segura (") + opened.error
            + QStringLiteral("). No se usa el servidor sin cifrar porque se enviarían tus contraseñas."));
    }
    ircLog("❌", kTag, QStringLiteral("Failover also failed: ") + opened.error + QStringLiteral(", trying ") + plain + QStringLiteral("..."));
    m_currentHost = plain;
    opened = co_await connectToServer(plain, plainPort, false);
    if (cancelled())
        co_return IrcResult::failure(kCancelled);
    // Marked only when the caller had asked for TLS; a plain connection that was requested as such
    // is no downgrade.
    if (opened.ok)
        m_downgraded = tls;
    co_return opened;
}

QCoro::Task<IrcResult> IrcConnection::connectToServer(QString host, int port, bool tls)
{
    QPointer<IrcConnection> self(this);
    // The number is read, not raised, so these tries belong to the connect that called them and
    // end together with it.
    const quint64 generation = m_generation;
    m_lastOpenCertificateError = false;
    QString lastError;
    for (int attempt = 1; attempt <= kTriesPerServer; ++attempt) {
        auto *socket = new IrcLineSocket(this);
        // Whatever socket is left is dropped before the member is overwritten; otherwise it would
        // live on as a child of this object with nothing pointing to it.
        dropSocket(false);
        m_socket = socket;
        IrcLineSocket::Options options;
        options.host = host;
        options.port = quint16(port);
        options.tls = tls;
        options.caFile = m_config.ircCaFile;
        options.openTimeoutMs = kOpenTimeoutMs;
        QPointer<IrcLineSocket> guard(socket);
        const bool ok = co_await socket->open(options);
        if (!self || m_generation != generation)
            co_return IrcResult::failure(kCancelled);
        // A drop such as releaseLink takes the socket away without changing the generation, so the
        // socket is checked separately.
        if (!guard || m_socket != socket)
            co_return IrcResult::failure(kCancelled);
        const QString where = endpoint(host, port) + QStringLiteral(" (intento ") + QString::number(attempt)
                              + QStringLiteral("/") + QString::number(kTriesPerServer) + QLatin1Char(')');
        if (ok) {
            ircLog("✅", kTag, QStringLiteral("Connection established to ") + where + QStringLiteral(" using ")
                                   + (tls ? QStringLiteral("TLS") : QStringLiteral("TCP")));
            co_return IrcResult::success();
        }
        // Both answers are read before dropSocket, which aborts the socket and schedules its
        // deletion.
        lastError = socket->errorText();
        const bool certificate = socket->certificateError();
        ircLog("❌", kTag, QStringLiteral("Connection failed to ") + where + QStringLiteral(": ") + lastError);
        dropSocket(false);
        // No second try follows an untrusted certificate, and the flag tells openWithFailover to
        // stop as well.
        if (certificate) {
            m_lastOpenCertificateError = true;
            co_return IrcResult::failure(lastError.isEmpty()
                                             ? QStringLiteral("El certificado TLS de ") + endpoint(host, port)
                                                   + QStringLiteral(" no es de confianza; no se ha enviado nada")
                                             : lastError);
        }
        // The pause stands between tries only: after the second one the failure returns at once.
        if (attempt < kTriesPerServer) {
            co_await m_clock.sleep(kRetryDelayMs);
            if (!self || m_generation != generation)
                co_return IrcResult::failure(kCancelled);
        }
    }
    if (lastError.isEmpty())
        lastError = QStringLiteral("No se pudo conectar a ") + endpoint(host, port);
    co_return IrcResult::failure(lastError);
}

void IrcConnection::startWithoutSocket(const QString &nick, std::function<bool(const QString &line)> sink)
{
    // No NICK or USER is sent and no generation is taken here. The session counts as connected
    // straight away but is not registered until markRegistered is called.
    if (m_socket)
        dropSocket(false);
    m_testSink = std::move(sink);
    m_closedByUser = false;
    m_lastNick = nick.trimmed();
    m_saslLoginFailed = false;
    m_guestNoticeTaken = false;
    m_refusedByServer = false;
    m_saslIdentity = m_lastNick;
    m_registered = false;
    m_throttle->setRegistered(false);
    resetNegotiation();
    m_registration = std::make_shared<IrcCompletion>();
    m_connected = true;
}

// ---- registration ---------------------------------------------------------------

QCoro::Task<IrcResult> IrcConnection::waitForRegistration(qint64 timeoutMs)
{
    if (m_registered)
        co_return IrcResult::success();
    // The local copy ties this wait to the connect that was current when it began, even if a newer
    // one replaces m_registration. After the await only locals are used, so the connection may be
    // gone.
    const std::shared_ptr<IrcCompletion> completion = m_registration;
    if (!completion)
        co_return IrcResult::failure(QStringLiteral("No hay ninguna conexión IRC en curso"));
    if (!completion->isDone()) {
        IrcWaker waker;
        std::unique_ptr<ClockTimer> timer = m_clock.createTimer();
        timer->setSingleShot(true);
        QObject::connect(completion.get(), &IrcCompletion::settled, &waker, &IrcWaker::fire);
        QObject::connect(timer.get(), &ClockTimer::timeout, &waker, &IrcWaker::fire);
        timer->start(timeoutMs);
        // Both the answer and the time-out can wake it in one turn: the wait resumes once.
        auto woken = nextSignal(&waker, &IrcWaker::woken);
        co_await woken;
    }
    // The completion decides, not the signal that woke the wait, so an answer arriving together
    // with the time-out wins. A time-out does not settle it: a later 001 can still complete it for
    // another caller.
    if (completion->isDone())
        co_return completion->result();
    co_return IrcResult::failure(QStringLiteral("El servidor no confirmó el registro IRC (001) a tiempo"));
}

void IrcConnection::markRegistered()
{
    // Lets the throttle work as registered but leaves the waiters alone; completeRegistration
    // wakes them.
    m_registered = true;
    m_throttle->setRegistered(true);
}

void IrcConnection::completeRegistration(const IrcResult &result)
{
    // Does nothing when no connect was started or the outcome is already known.
    if (m_registration && !m_registration->isDone())
        m_registration->complete(result);
}

// ---- loss and close ---------------------------------------------------------------

void IrcConnection::markLinkDown(const QString &reason)
{
    m_connected = false;
    m_registered = false;
    m_throttle->setRegistered(false);
    // After the user's own close the wait is not failed from here; a waiter then ends by its
    // time-out unless something else settles it.
    if (m_registration && !m_registration->isDone() && !m_closedByUser) {
        m_registration->complete(
            IrcResult::failure(QStringLiteral("Conexión cerrada antes del registro IRC (") + reason + u')'));
    }
}

void IrcConnection::releaseLink()
{
    dropSocket(false);
    m_currentHost.clear();
    m_lastActivity.reset();
    // Lines still waiting are lost with the socket; their conversations are told.
    m_throttle->clear();
}

void IrcConnection::forceReconnect(const QString &reason)
{
    // A running connect reports its own failure, and a reconnect is already the answer to the
    // loss, so neither may start another one.
    if (m_closedByUser || m_reconnecting || m_connectInFlight)
        return;
    // Dropped before the host is told, so the same loss is not reported a second time by the
    // socket's closed signal.
    dropSocket(false);
    m_host.linkLost(reason);
}

void IrcConnection::beginUserClose()
{
    m_closedByUser = true;
    ++m_generation;   // a connect still running gives up
    cancelTimer(m_reconnectTimer);
    // With this cleared, the user's next connect counts its attempts from zero in runConnect.
    m_reconnecting = false;
}

void IrcConnection::closeLink()
{
    // Also removes the test sink, so hasLink turns false for both kinds of session. The throttle's
    // queue is not cleared here, unlike in releaseLink.
    dropSocket(true);
    m_testSink = nullptr;
    m_connected = false;
    m_registered = false;
    m_throttle->setRegistered(false);
    m_currentHost.clear();
}

void IrcConnection::forgetSecrets()
{
    m_lastActivity.reset();
    m_saslPassword.clear();
    m_loginBouncerPassword.clear();
    m_downgraded = false;
}

void IrcConnection::refuse(const QString &error)
{
    // The same credentials or nick would be refused again: nothing reconnects.
    m_refusedByServer = true;
    // The refusal flag is set before the wait is settled, so a caller woken by the failure already
    // finds refusedByServer true.
    cancelTimer(m_reconnectTimer);
    completeRegistration(IrcResult::failure(error));
}

bool IrcConnection::closeRefused()
{
    if (m_testSink) {
        // QUIT bypasses the throttle because the link ends right after it, and a queued line would
        // not get its turn.
        sendNow(QStringLiteral("QUIT"), QStringLiteral("QUIT"));
        m_testSink = nullptr;
        return true;
    }
    if (!m_socket)
        return false;
    if (isSocketOpen())
        sendNow(QStringLiteral("QUIT"), QStringLiteral("QUIT"));
    dropSocket(true);
    return true;
}

// ---- send path ---------------------------------------------------------------

void IrcConnection::sendRaw(const QString &line, Priority priority, const QString &conversation)
{
    if (!isSocketOpen())
        return;
    m_throttle->send(line, priority, conversation);
}

bool IrcConnection::trySendLine(const QString &line, Priority priority, const QString &conversation)
{
    // False means that the link was closed or the write failed at once. True means written or
    // still queued, so a queued line can be lost later.
    if (!isSocketOpen())
        return false;
    m_immediateWrite.reset();
    m_throttle->send(line, priority, conversation);
    // writeToWire fills this in if the throttle writes during the call; still empty means the line
    // was queued. The exchange empties it again for the next call.
    const std::optional<bool> written = std::exchange(m_immediateWrite, std::nullopt);
    return written.value_or(true);
}

bool IrcConnection::writeToWire(const QString &line)
{
    // While the queue drains, the error log gets a fixed label in place of the line's text.
    const bool ok = sendNow(line, m_throttle->isDraining() ? QStringLiteral("(throttled)") : line);
    m_immediateWrite = ok;
    return ok;
}

bool IrcConnection::sendNow(const QString &line, const QString &label)
{
    // Logged before the write is tried, so an entry here does not prove that the line was sent.
    Log::wire(u"IRC", u"→", line);
    bool ok = false;
    if (m_testSink)
        ok = m_testSink(sanitizeOutgoingLine(line));
    else if (m_socket)
        ok = m_socket->writeLine(line);
    if (ok)
        return true;
    ircLog("❌", u"IRCService",
           QStringLiteral("Error enviando comando \"") + Log::redact(label) + QStringLiteral("\": No conectado al servidor"));
    // During a running connect this returns without dropping anything, and the connect's own
    // checks decide. Otherwise the failed write ends the link and the host hears of the loss.
    forceReconnect(QStringLiteral("send_command_failed"));
    return false;
}

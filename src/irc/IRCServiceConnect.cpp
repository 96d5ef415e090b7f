// Connect, registration wait, connection loss and the user's disconnect.

#include "irc/IRCService.h"

#include "core/Clock.h"
#include "core/NextSignal.h"
#include "irc/IrcChannelSession.h"
#include "irc/IrcLineSocket.h"
#include "irc/IrcSessionLog.h"

namespace {

constexpr QStringView kTag = u"IRCService";
constexpr QStringView kConnectTag = u"IRCService.connect";
constexpr int kTriesPerServer = 2;
constexpr int kRetryDelayMs = 400;
constexpr int kOpenTimeoutMs = 8000;
constexpr int kAfterPassDelayMs = 100;
constexpr int kCapWaitMs = 500;
constexpr int kFirstAvatarCheckMs = 10'000;
constexpr int kAvatarCheckPeriodMs = 300'000;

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
    QString letters;
    for (QChar c : nick) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            letters.append(c.toLower());
    }
    if (letters.size() < 3)
        return QStringLiteral("tertulia");
    return letters.left(8);
}

const QString kCancelled = QStringLiteral("Conexión cancelada");

} // namespace

bool IRCService::hasSecretsToSend(const QString &bouncerPassword) const
{
    return !bouncerPassword.isEmpty() || !m_saslPassword.isEmpty() || !m_restoreIdentifyPassword.isEmpty();
}

void IRCService::resetNegotiation()
{
    setAccountName(std::nullopt);
    m_identifiedMode = false;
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

void IRCService::attachSocket(IrcLineSocket *socket)
{
    QObject::connect(socket, &IrcLineSocket::lineReceived, this, &IRCService::processIncoming);
    QObject::connect(socket, &IrcLineSocket::closed, this, [this](const QString &reason) {
        if (reason == IrcLineSocket::peerClosedReason()) {
            onConnectionLost(QStringLiteral("stream_done"));
        } else {
            ircLog("❌", kTag, QStringLiteral("Stream error: ") + reason);
            onConnectionLost(QStringLiteral("stream_error"));
        }
    });
}

void IRCService::dropSocket(bool graceful)
{
    IrcLineSocket *socket = m_lineSocket.data();
    m_lineSocket = nullptr;
    if (!socket)
        return;
    // Its signals must not report a loss we are causing ourselves.
    QObject::disconnect(socket, nullptr, this, nullptr);
    if (graceful)
        socket->close();
    else
        socket->abort();
    socket->deleteLater();
}

void IRCService::stopSessionTimers()
{
    m_pingSentAt.reset();
    m_pingToken.clear();
    cancelTimer(m_heartbeatTimer);
    cancelTimer(m_watchdogTimer);
    cancelTimer(m_resumeProbeTimer);
    cancelTimer(m_revalidateTimer);
    cancelTimer(m_ephemeralSweepTimer);
    stopAvatarChecks();
    cancelTimer(m_capWaitTimer);
    cancelTimer(m_saslAbortTimer);
    for (const auto &extension : m_extensions) {
        try {
            extension->sessionStopped();
        } catch (...) {
            reportListenerError(ListenerList{"parada de la sesión"}, QString());
        }
    }
}

void IRCService::setAvatarVersionCheck(std::function<void()> check, std::function<void()> clearCounters)
{
    m_avatarVersionCheck = std::move(check);
    m_clearAvatarCheckCounters = std::move(clearCounters);
}

void IRCService::startAvatarChecks()
{
    auto check = [this] {
        if (!m_avatarVersionCheck)
            return;
        try {
            m_avatarVersionCheck();
        } catch (...) {
            reportListenerError(ListenerList{"comprobación de avatares"}, QString());
        }
    };
    // One timer field for both steps, so a loss within the first 10 s cancels the check too.
    restartTimer(m_avatarCheckTimer, kFirstAvatarCheckMs, true, [this, check] {
        restartTimer(m_avatarCheckTimer, kAvatarCheckPeriodMs, false, check);
        check();
    });
}

void IRCService::stopAvatarChecks()
{
    cancelTimer(m_avatarCheckTimer);
    if (m_clearAvatarCheckCounters)
        m_clearAvatarCheckCounters();
}

QCoro::Task<IrcResult> IRCService::connect(QString host, QString nick, int port, bool tls, QString bouncerPassword)
{
    if (m_connectInFlight) {
        // Single flight: a second call gets the outcome of the running one.
        const std::shared_ptr<IrcCompletion> running = m_connectInFlight;
        co_return co_await IrcCompletion::wait(running);
    }
    QPointer<IRCService> self(this);
    const auto flight = std::make_shared<IrcCompletion>();
    m_connectInFlight = flight;
    IrcResult result;
    try {
        result = co_await runConnect(std::move(host), std::move(nick), port, tls, std::move(bouncerPassword));
    } catch (const std::exception &e) {
        result = IrcResult::failure(QStringLiteral("Error de conexión: ") + QString::fromUtf8(e.what()));
    }
    if (self) {
        if (!result.ok)
            m_connected = false;
        if (m_connectInFlight == flight)
            m_connectInFlight.reset();
    }
    flight->complete(result);
    co_return result;
}

QCoro::Task<IrcResult> IRCService::runConnect(QString host, QString nick, int port, bool tls, QString bouncerPassword)
{
    QPointer<IRCService> self(this);
    const quint64 generation = ++m_connectGeneration;
    auto cancelled = [&] { return !self || m_connectGeneration != generation; };

    m_closedByUser = false;
    cancelTimer(m_reconnectTimer);
    if (m_lineSocket) {
        dropSocket(true);
        m_connected = false;
    }
    m_throttle->clear();

    m_lastHost = host;
    m_lastPort = port;
    m_lastTls = tls;
    m_loginBouncerPassword = bouncerPassword;
    resetHistoryBatch();
    if (!m_reconnecting)
        m_reconnectAttempts = 0;   // the user's own connect starts a new chain
    m_currentHost = host;
    const QString trimmed = nick.trimmed();
    ircLog("📡", kConnectTag, QStringLiteral("Connecting to ") + endpoint(host, port) + QStringLiteral(" as ") + trimmed
                                  + QStringLiteral(" (SSL: ") + boolText(tls) + QLatin1Char(')'));
    ircLog("📡", kConnectTag, QStringLiteral("Nick antes de trim: \"") + nick + QStringLiteral("\", después: \"") + trimmed + u'"');

    m_currentNick = trimmed;
    m_lastNick = trimmed;
    m_requestedNick = trimmed;
    m_nickRetryCount = 0;
    m_nickLength = 0;
    m_chanTypes = QStringLiteral("#&");
    m_nickChangeAsked.clear();
    m_nickProblem = false;
    m_saslLoginFailed = false;
    m_guestNoticeTaken = false;
    m_triedNicks.clear();
    m_bouncerNickRetried = false;
    m_refusedByServer = false;
    m_bouncerUser.clear();
    m_registered = false;
    m_throttle->setRegistered(false);
    resetNegotiation();
    m_registration = std::make_shared<IrcCompletion>();
    m_lastActivity = m_clock.monotonicMs();
    m_saslSucceeded = false;
    m_downgraded = false;
    m_ownPrefix.clear();
    m_serverName.clear();
    m_modeTable = IrcModeTable::fallback();
    m_isIrcOperator = false;

    if (trimmed.isEmpty())
        co_return IrcResult::failure(QStringLiteral("El nick está vacío"));
    // A nick the server cannot read would end the registration without a word.
    if (bouncerPassword.isEmpty()) {
        if (const std::optional<QString> problem = nickProblem(trimmed)) {
            m_nickProblem = true;
            ircLog("⚠️", kConnectTag, QStringLiteral("Nick no válido, no se conecta: ") + *problem);
            co_return IrcResult::failure(*problem);
        }
    }

    const bool bouncer = !bouncerPassword.isEmpty();
    IrcResult opened = co_await connectToServer(host, port, tls);
    if (cancelled())
        co_return IrcResult::failure(kCancelled);
    if (!opened.ok) {
        ircLog("❌", kTag, QStringLiteral("Connection failed to ") + endpoint(host, port) + QStringLiteral(": ") + opened.error);
        // An untrusted certificate ends the attempt: another server is no answer to it.
        if (m_lastOpenCertificateError)
            co_return opened;
        // Bouncer credentials go to the bouncer and nowhere else.
        if (bouncer) {
            ircLog("🔒", kTag, QStringLiteral("Sin failover: las credenciales del bouncer solo se envían a ") + endpoint(host, port));
            co_return opened;
        }
        const QString first = m_config.ircHostBrezo;
        const QString second = m_config.ircHostJunco;
        const QString failover = host == first ? second : first;
        const int tlsPort = m_config.ircTlsPort;
        ircLog("🔄", kTag, QStringLiteral("Failover → ") + endpoint(failover, tlsPort) + QStringLiteral("..."));
        m_currentHost = failover;
        opened = co_await connectToServer(failover, tlsPort, true);
        if (cancelled())
            co_return IrcResult::failure(kCancelled);
        if (opened.ok) {
            ircLog("✅", kTag, QStringLiteral("Failover exitoso a ") + endpoint(failover, tlsPort));
        } else {
            if (m_lastOpenCertificateError)
                co_return opened;
            const QString plain = m_config.ircHostPlain;
            const int plainPort = m_config.ircPlainPort;
            if (hasSecretsToSend(bouncerPassword)) {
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
            if (!opened.ok)
                co_return opened;
            m_downgraded = tls;
        }
    }

    IrcLineSocket *socket = m_lineSocket.data();
    if (!socket)
        co_return IrcResult::failure(kCancelled);
    attachSocket(socket);

    m_capNegotiating = true;
    m_capLsReceived = false;
    m_offeredCaps.clear();
    m_enabledCaps.clear();
    sendRaw(QStringLiteral("CAP LS 302"));
    restartTimer(m_capWaitTimer, kCapWaitMs, true, [this] { onCapWaitElapsed(); });

    if (bouncer) {
        const QStringList parts = bouncerPassword.split(QLatin1Char(':'));
        if (parts.size() >= 2) {
            m_bouncerUser = parts.first();
            ircLog("📡", kTag, QStringLiteral("ZNC Username extraído: ") + m_bouncerUser);
        }
        ircLog("📡", kTag, QStringLiteral("Enviando PASS (ZNC) antes de NICK: ***"));
        sendRaw(QStringLiteral("PASS ") + bouncerPassword);
        co_await m_clock.sleep(kAfterPassDelayMs);
        if (cancelled())
            co_return IrcResult::failure(kCancelled);
    }
    if (!isSocketOpen())
        co_return IrcResult::failure(QStringLiteral("Conexión cerrada antes del registro IRC"));

    const bool viaBouncer = !m_bouncerUser.isEmpty();
    if (viaBouncer) {
        m_currentNick = m_bouncerUser;
        m_lastNick = m_bouncerUser;
    }
    const QString nickToSend = m_currentNick;
    m_saslIdentity = m_saslAccount.isEmpty() ? nickToSend : m_saslAccount;
    ircLog("📡", kTag, QStringLiteral("Enviando NICK: \"") + nickToSend + QStringLiteral("\" (bouncer: ") + boolText(viaBouncer) + u')');
    sendRaw(QStringLiteral("NICK ") + nickToSend);
    const QString ident = m_userOverride.isEmpty() ? identFor(m_currentNick) : m_userOverride;
    const QString realName = m_realNameOverride.isEmpty() ? m_currentNick + QStringLiteral(" - Tertulia") : m_realNameOverride;
    sendRaw(QStringLiteral("USER ") + ident + QStringLiteral(" 0 * :") + realName);
    ircLog("✅", kTag, QStringLiteral("Commands sent: NICK ") + nickToSend + QStringLiteral(", USER ") + ident
                           + QStringLiteral(" 0 * :") + realName);

    m_connected = true;
    for (const auto &extension : m_extensions) {
        try {
            extension->sessionStarted();
        } catch (...) {
            reportListenerError(ListenerList{"inicio de la sesión"}, QString());
        }
    }
    startAvatarChecks();
    guardedEmit("conexión", [&] { Q_EMIT connected(); });
    co_return IrcResult::success();
}

QCoro::Task<IrcResult> IRCService::connectToServer(QString host, int port, bool tls)
{
    QPointer<IRCService> self(this);
    const quint64 generation = m_connectGeneration;
    m_lastOpenCertificateError = false;
    QString lastError;
    for (int attempt = 1; attempt <= kTriesPerServer; ++attempt) {
        auto *socket = new IrcLineSocket(this);
        dropSocket(false);
        m_lineSocket = socket;
        IrcLineSocket::Options options;
        options.host = host;
        options.port = quint16(port);
        options.tls = tls;
        options.caFile = m_config.ircCaFile;
        options.openTimeoutMs = kOpenTimeoutMs;
        QPointer<IrcLineSocket> guard(socket);
        const bool ok = co_await socket->open(options);
        if (!self || m_connectGeneration != generation)
            co_return IrcResult::failure(kCancelled);
        if (!guard || m_lineSocket != socket)
            co_return IrcResult::failure(kCancelled);
        const QString where = endpoint(host, port) + QStringLiteral(" (intento ") + QString::number(attempt)
                              + QStringLiteral("/") + QString::number(kTriesPerServer) + QLatin1Char(')');
        if (ok) {
            ircLog("✅", kTag, QStringLiteral("Connection established to ") + where + QStringLiteral(" using ")
                                   + (tls ? QStringLiteral("TLS") : QStringLiteral("TCP")));
            co_return IrcResult::success();
        }
        lastError = socket->errorText();
        const bool certificate = socket->certificateError();
        ircLog("❌", kTag, QStringLiteral("Connection failed to ") + where + QStringLiteral(": ") + lastError);
        dropSocket(false);
        if (certificate) {
            m_lastOpenCertificateError = true;
            co_return IrcResult::failure(lastError.isEmpty()
                                             ? QStringLiteral("El certificado TLS de ") + endpoint(host, port)
                                                   + QStringLiteral(" no es de confianza; no se ha enviado nada")
                                             : lastError);
        }
        if (attempt < kTriesPerServer) {
            co_await m_clock.sleep(kRetryDelayMs);
            if (!self || m_connectGeneration != generation)
                co_return IrcResult::failure(kCancelled);
        }
    }
    if (lastError.isEmpty())
        lastError = QStringLiteral("No se pudo conectar a ") + endpoint(host, port);
    co_return IrcResult::failure(lastError);
}

QCoro::Task<IrcResult> IRCService::waitForRegistration(qint64 timeoutMs)
{
    if (m_registered)
        co_return IrcResult::success();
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
    if (completion->isDone())
        co_return completion->result();
    co_return IrcResult::failure(QStringLiteral("El servidor no confirmó el registro IRC (001) a tiempo"));
}

void IRCService::onConnectionLost(const QString &reason)
{
    stopSessionTimers();
    resetHistoryBatch();
    m_connected = false;
    m_registered = false;
    m_throttle->setRegistered(false);
    if (m_registration && !m_registration->isDone() && !m_closedByUser) {
        m_registration->complete(
            IrcResult::failure(QStringLiteral("Conexión cerrada antes del registro IRC (") + reason + u')'));
    }
    notifyLatency(0);
    rememberNewestServerLines();
    // Nothing heard with a server time yet: what was said privately from now on is missed.
    if (!m_newestLineAt.isValid() && !m_closedByUser)
        m_newestLineAt = localDateTime(m_clock.nowMs());
    m_registry.connectionLost();
    m_currentChannel.clear();
    dropSocket(false);
    m_currentHost.clear();
    m_lastActivity.reset();
    // Lines still waiting are lost with the socket; their conversations are told.
    m_throttle->clear();
    guardedEmit("desconexión", [&] { Q_EMIT disconnected(); });
    if (!m_closedByUser) {
        for (const auto &extension : m_extensions) {
            try {
                extension->connectionLost(reason);
            } catch (...) {
                reportListenerError(ListenerList{"pérdida de la conexión"}, QString());
            }
        }
    }
}

void IRCService::rememberNewestServerLines()
{
    for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it) {
        const bool isChannel = it.key().startsWith(u'#');
        QDateTime newest = isChannel ? m_newestServerLine.value(it.key()) : QDateTime();
        for (const ChatMessage &m : it->messages.toList()) {
            // Server lines only: local lines carry the local clock.
            if (m.messageId && !m.messageId->isEmpty() && !m.messageId->startsWith(u"msg_")
                && (!newest.isValid() || m.timestamp > newest))
                newest = m.timestamp;
        }
        if (!newest.isValid())
            continue;
        if (isChannel)
            m_newestServerLine.insert(it.key(), newest);
        if (!m_newestLineAt.isValid() || newest > m_newestLineAt)
            m_newestLineAt = newest;
    }
}

void IRCService::forceReconnect(const QString &reason)
{
    if (m_closedByUser || m_reconnecting || m_connectInFlight)
        return;
    dropSocket(false);
    onConnectionLost(reason);
}

void IRCService::disconnectFromServer(const QString &reason)
{
    m_closedByUser = true;
    ++m_connectGeneration;   // a connect still running gives up
    cancelTimer(m_reconnectTimer);
    m_reconnecting = false;

    if (m_lineSocket || m_testSink) {
        if (isSocketOpen())
            sendRaw(QStringLiteral("QUIT :") + reason);
        for (const auto &timer : std::as_const(m_delayedSendTimers))
            timer->stop();
        m_delayedSendTimers.clear();
        m_lastPrivateSendAt.clear();
        dropSocket(true);
        m_testSink = nullptr;
        m_connected = false;
        m_registered = false;
        m_throttle->setRegistered(false);
        m_currentHost.clear();
    }
    m_throttle->clear();

    m_registry.clear();
    m_currentChannel.clear();

    stopSessionTimers();
    m_homeChannelJoined = false;
    m_currentNick.clear();
    m_requestedNick.clear();
    m_nickRetryCount = 0;
    m_lastActivity.reset();
    m_whoisCache.clear();
    m_whoisInProgress.clear();
    m_channelState->whoisFinishedAt.clear();
    m_autoNoticeSentAt.clear();
    m_avatarTriggerAt.clear();
    // The user logged out: no password outlives the session, and no account is shown.
    m_saslPassword.clear();
    m_restoreIdentifyPassword.clear();
    m_loginBouncerPassword.clear();
    m_afterReconnectTimers.clear();
    m_newestServerLine.clear();
    m_historyCatchUp.clear();
    m_newestLineAt = QDateTime();
    m_privateCatchUpFrom = QDateTime();
    m_privateCatchUpAsked.clear();
    setAccountName(std::nullopt);
    m_downgraded = false;

    const QHash<QString, QHash<QString, QString>> metadata = std::exchange(m_metadata, {});
    for (const auto &timer : std::as_const(m_metadataRetryTimers))
        timer->stop();
    m_metadataRetryTimers.clear();
    for (auto target = metadata.constBegin(); target != metadata.constEnd(); ++target) {
        for (auto key = target->constBegin(); key != target->constEnd(); ++key) {
            const QString t = target.key();
            const QString k = key.key();
            guardedEmit("metadata", [&] { Q_EMIT metadataChanged(t, k, std::nullopt); });
        }
    }
}

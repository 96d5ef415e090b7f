/*
 * Keeps one IRC session alive: it sends timed PINGs, watches for silence, reconnects with growing
 * delays and then restores nick and channels. The IrcKeepAlive hooks at the end pass session, app
 * and network events to the service. Heartbeat, watchdog and resume probe share m_pingSentAt and
 * m_lastActivity, both compared with the monotonic clock. A lost connection goes through
 * scheduleReconnect to reconnect, which either ends in afterReconnect or schedules the next
 * attempt. The flags m_closedByUser and m_reconnecting stop these paths from overlapping or from
 * undoing the user's own disconnect.
 */
#include "irc/IRCService.h"
#include "irc/IrcKeepAlive.h"
#include "irc/IrcSessionLog.h"

#include "core/Clock.h"

#include <QPointer>

#include <algorithm>

namespace {

const QStringView kTag = u"IRCService";

constexpr qint64 kHeartbeatMs = 20'000;
constexpr qint64 kRecentPingMs = 5'000;
constexpr qint64 kWatchdogMs = 15'000;
// Two heartbeats, 40 s. The watchdog applies it only while no activity has been recorded yet;
// after that kSilenceMs, 75 s, decides.
constexpr qint64 kDeadPingMs = 2 * kHeartbeatMs;
constexpr qint64 kSilenceMs = 75'000;
constexpr int kMaxReconnectAttempts = 15;
constexpr qint64 kRevalidateDebounceMs = 2'000;
constexpr qint64 kStaleMs = 90'000;
constexpr qint64 kProbeAfterMs = 30'000;
constexpr qint64 kProbeAnswerMs = 5'000;
constexpr qint64 kIdentifyAfterMs = 2'500;
constexpr qint64 kFirstRejoinMs = 3'200;
constexpr qint64 kRejoinStepMs = 450;
constexpr qint64 kFlushAfterMs = 6'200;

QString boolWord(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString kindsText(const QStringList &kinds)
{
    return u'[' + kinds.join(QStringLiteral(", ")) + u']';
}

} // namespace

// ---- keep-alive PING and watchdog ------------------------------------------------

void IRCService::startHeartbeat()
{
    // Cancelled before the first PING, so a second call cannot leave the old timer running beside
    // the new one.
    cancelTimer(m_heartbeatTimer);
    auto ping = [this] {
        // The wall clock only makes the token. Ages are measured with monotonicMs, so a change of
        // the system time cannot make a PING look old. The mark is set before the line is sent.
        const QString token = QString::number(m_clock.nowMs());
        markPingSent(token);
        sendRaw(QStringLiteral("PING ") + token);
    };
    if (m_connected && isSocketOpen())
        ping();
    // The timer stops itself once the connection is gone, and a later registration starts it
    // again. A resume probe shares the ping mark: one sent 3 s before a tick and still unanswered
    // makes that tick pass, one sent 8 s before does not.
    restartTimer(m_heartbeatTimer, kHeartbeatMs, false, [this, ping] {
        if (!m_connected || !isSocketOpen()) {
            cancelTimer(m_heartbeatTimer);
            return;
        }
        // A PING still waiting for its PONG is not repeated at once.
        if (m_pingSentAt && m_clock.monotonicMs() - *m_pingSentAt <= kRecentPingMs)
            return;
        ping();
    });
}

void IRCService::startHeartbeatWatchdog()
{
    // Checked every 15 s, so silence beyond 75 s is noticed up to about 15 s late. While the
    // session is not connected the tick does nothing but keeps running, so it takes effect again
    // without a restart.
    restartTimer(m_watchdogTimer, kWatchdogMs, false, [this] {
        if (!m_connected || !isSocketOpen())
            return;
        // The last activity counts first; the PING time stands in only while nothing has been
        // recorded. With neither there is nothing to measure from.
        const std::optional<qint64> reference = m_lastActivity ? m_lastActivity : m_pingSentAt;
        if (!reference)
            return;
        const qint64 now = m_clock.monotonicMs();
        if (m_pingSentAt && !m_lastActivity && now - *m_pingSentAt > kDeadPingMs) {
            ircLog("💔", kTag, QStringLiteral("Socket posiblemente muerto (PING sin respuesta hace ")
                                   + QString::number((now - *m_pingSentAt) / 1000) + QStringLiteral("s)."));
            forceReconnect(QStringLiteral("heartbeat_dead_socket"));
            return;
        }
        if (now - *reference > kSilenceMs) {
            ircLog("💔", kTag, QStringLiteral("Heartbeat vencido (") + QString::number((now - *reference) / 1000)
                                   + QStringLiteral("s sin actividad)."));
            forceReconnect(QStringLiteral("heartbeat_timeout"));
        }
    });
}

// ---- reconnect ------------------------------------------------------------------

void IRCService::scheduleReconnect(const QString &reason)
{
    // Tested ahead of everything else, so a refusal by the server gets its own log line and no
    // timer is started.
    if (m_refusedByServer) {
        ircLog("🔒", kTag, QStringLiteral("Sin reconexión: el servidor rechazó este acceso (") + reason + u')');
        return;
    }
    if (m_closedByUser || m_reconnecting || m_lastHost.isEmpty() || m_lastPort <= 0 || m_lastNick.isEmpty())
        return;
    cancelTimer(m_reconnectTimer);
    const int n = m_reconnectAttempts;
    // m_reconnectAttempts counts attempts already started, since reconnect raises it and this
    // method does not. With 15 behind it, a sixteenth is not scheduled and disconnected() tells
    // the listeners that the retries are over.
    if (n + 1 > kMaxReconnectAttempts) {
        ircLog("❌", kTag, QStringLiteral("Reconexión abandonada tras ") + QString::number(n) + QStringLiteral(" intentos"));
        guardedEmit("desconexión", [&] { Q_EMIT disconnected(); });
        return;
    }
    // Doubles per attempt and stays within 2 to 30 s: n = 0, 1, 2, 3, 4 gives 2, 2, 4, 8, 16, and
    // from n = 5 on 32 is cut to 30. Capping n at 5 also keeps the shift small.
    const qint64 delay = n == 0 ? 2 : std::clamp<qint64>(qint64(1) << std::min(n, 5), 2, 30);
    ircLog("🔄", kTag, QStringLiteral("Programando reconexión #") + QString::number(n + 1) + QStringLiteral(" en ")
                           + QString::number(delay) + QStringLiteral("s (motivo: ") + reason + u')');
    restartTimer(m_reconnectTimer, delay * 1000, true, [this, reason] { reconnect(reason); });
}

// Runs one attempt from dropping the socket to a finished registration. The reason is taken by
// value because the coroutine outlives the timer callback that started it.
QCoro::Task<> IRCService::reconnect(QString reason)
{
    // The conditions of scheduleReconnect are tested again, because the user may have closed the
    // session or another attempt may have begun during the delay.
    if (m_closedByUser || m_reconnecting || m_lastHost.isEmpty() || m_lastPort <= 0 || m_lastNick.isEmpty())
        co_return;
    // The service can be destroyed while the coroutine is suspended, so self is tested after each
    // co_await before a member is touched.
    QPointer<IRCService> self(this);
    m_reconnecting = true;
    ++m_reconnectAttempts;
    ircLog("🔄", kTag, QStringLiteral("Intentando reconectar (#") + QString::number(m_reconnectAttempts)
                           + QStringLiteral(") a ") + m_lastHost + u':' + QString::number(m_lastPort)
                           + QStringLiteral(" como ") + m_lastNick + QStringLiteral(" (motivo: ") + reason + u')');
    // The old socket and its state go before connect starts, so nothing of the former session
    // counts as current. The channels to rejoin are read later from the registry's remembered
    // list.
    dropSocket(false);
    m_connected = false;
    m_registered = false;
    m_currentHost.clear();
    m_registry.clearMembership();

    // The login's own bouncer credentials, so a bouncer session comes back too.
    IrcResult result = co_await connect(m_lastHost, m_lastNick, m_lastPort, m_lastTls, m_loginBouncerPassword);
    if (!self)
        co_return;
    // An open socket is not enough: the attempt succeeds only when registration completes too, and
    // result then carries the outcome of that second step.
    if (result.ok && !m_closedByUser) {
        result = co_await waitForRegistration();
        if (!self)
            co_return;
    }
    // A disconnect by the user during the wait wins even over a successful result: no restore and
    // no further retry.
    if (m_closedByUser) {
        m_reconnecting = false;
        co_return;
    }
    if (result.ok) {
        m_reconnectAttempts = 0;
        m_reconnecting = false;
        afterReconnect();
        co_return;
    }
    // Must be cleared before scheduleReconnect, which returns at once while m_reconnecting is set
    // and would end the chain of retries.
    m_reconnecting = false;
    ircLog("❌", kTag, QStringLiteral("Falló la reconexión: ") + result.error);
    scheduleReconnect(QStringLiteral("retry_after_failure"));
}

// Restores the session in timed steps: identify at 2.5 s, the first channel at 3.2 s, one more
// each 450 ms, then the offline flush. Timers left from an earlier restore are stopped first, so
// two restores never mix.
void IRCService::afterReconnect()
{
    for (const auto &timer : std::as_const(m_afterReconnectTimers))
        timer->stop();
    m_afterReconnectTimers.clear();
    auto later = [this](qint64 ms, std::function<void()> fn) {
        std::shared_ptr<ClockTimer> timer = m_clock.createTimer();
        timer->setSingleShot(true);
        // With this as the context object, Qt drops the callback if the service is destroyed
        // before the timer fires.
        QObject::connect(timer.get(), &ClockTimer::timeout, this, std::move(fn));
        timer->start(ms);
        m_afterReconnectTimers.push_back(std::move(timer));
    };
    // The generation is fixed now and compared when a step fires, so a step planned for this
    // connection does nothing on a later one.
    const quint64 generation = m_connectGeneration;
    auto stillHere = [this, generation] { return m_connected && isSocketOpen() && m_connectGeneration == generation; };

    if (!m_restoreIdentifyPassword.isEmpty()) {
        later(kIdentifyAfterMs, [this, stillHere] {
            if (!stillHere() || m_restoreIdentifyPassword.isEmpty())
                return;
            // Qt does not support exceptions leaving a slot, so a failure is logged here and the
            // remaining steps still run.
            try {
                identifyNick(m_restoreIdentifyPassword);
            } catch (const std::exception &e) {
                ircLog("⚠️", kTag, QStringLiteral("Restaurar NickServ falló: ") + QString::fromUtf8(e.what()));
            }
        });
    }
    requestPrivateCatchUp();
    const QStringList channels = m_registry.remembered();
    // Rebuilt from scratch: only remembered channels with an entry in m_newestServerLine are
    // marked, as the others have no known line to catch up from.
    m_historyCatchUp.clear();
    for (const QString &channel : channels) {
        if (m_newestServerLine.contains(channel))
            m_historyCatchUp.insert(channel);
    }
    for (qsizetype j = 0; j < channels.size(); ++j) {
        const QString channel = channels[j];
        later(kFirstRejoinMs + kRejoinStepMs * j, [this, stillHere, channel] {
            if (!stillHere())
                return;
            ircLog("🚪", kTag, QStringLiteral("Restaurando canal tras reconexión: ") + channel);
            try {
                // An installed handler takes over the whole rejoin. Otherwise a plain JOIN goes
                // out at background priority, with the channel key appended only if one is stored.
                if (m_rejoinHandler) {
                    m_rejoinHandler(channel);
                } else {
                    const QString key = m_registry.keys().value(conversationKey(channel));
                    sendRaw(QStringLiteral("JOIN ") + channel + (key.isEmpty() ? QString() : u' ' + key),
                            Priority::Background);
                }
            } catch (const std::exception &e) {
                ircLog("⚠️", kTag, QStringLiteral("Restaurar canal ") + channel + QStringLiteral(" falló: ")
                                       + QString::fromUtf8(e.what()));
            }
        });
    }
    // Grows with the number of channels, so it falls 3450 ms after the last rejoin: with three
    // channels the last is at 4100 ms and the flush at 7550 ms.
    later(kFlushAfterMs + kRejoinStepMs * channels.size(), [this] {
        if (m_offlineFlushHandler)
            m_offlineFlushHandler();
    });
}

// ---- revalidation ---------------------------------------------------------------

void IRCService::revalidateConnection(const QString &reason)
{
    if (m_closedByUser)
        return;
    // Bursts of resume and network events give one check.
    restartTimer(m_revalidateTimer, kRevalidateDebounceMs, true, [this, reason] {
        // An attempt already under way will settle the state by itself; forcing another would
        // disturb it.
        if (m_connectInFlight || m_reconnecting) {
            ircLog("⏭️", kTag, QStringLiteral("Revalidación tras ") + reason + QStringLiteral(" omitida: conexión en curso."));
            return;
        }
        try {
            const std::optional<qint64> reference = m_lastActivity ? m_lastActivity : m_pingSentAt;
            const qint64 now = m_clock.monotonicMs();
            // No reference at all counts as stale. That also protects the later test, where the
            // short-circuit on stale keeps an empty reference from being dereferenced.
            const bool stale = !reference || now - *reference > kStaleMs;
            const bool open = isSocketOpen();
            if (!m_connected || !open) {
                ircLog("🔄", kTag, QStringLiteral("Revalidando conexión tras ") + reason + QStringLiteral(": isConnected=")
                                       + boolWord(m_connected) + QStringLiteral(", active=") + boolWord(open)
                                       + QStringLiteral(", stale=") + boolWord(stale));
                forceReconnect(QStringLiteral("resume:") + reason);
                return;
            }
            // Activity 12 s ago needs no probe, 45 s ago gets one, and 120 s ago gets one with a
            // log line. Even a stale connection is probed first rather than dropped.
            if (stale || now - *reference >= kProbeAfterMs) {
                if (stale)
                    ircLog("🔄", kTag, QStringLiteral("Conexión posiblemente dormida tras ") + reason + QStringLiteral("; enviando sonda."));
                sendResumeProbe(reason);
                return;
            }
            ircLog("🔄", kTag, QStringLiteral("Actividad reciente tras ") + reason + QStringLiteral("; sin sonda."));
        } catch (const std::exception &e) {
            ircLog("⚠️", kTag, QStringLiteral("Revalidación tras ") + reason + QStringLiteral(" falló: ") + QString::fromUtf8(e.what()));
        }
    });
}

void IRCService::sendResumeProbe(const QString &reason)
{
    if (m_closedByUser)
        return;
    // Remembered before the PING goes out, so that only activity after this point can count as the
    // answer.
    const std::optional<qint64> before = m_lastActivity;
    cancelTimer(m_resumeProbeTimer);
    const QString token = QString::number(m_clock.nowMs());
    markPingSent(token);
    // A line that cannot be sent already proves the connection unusable, so the 5 s wait is
    // skipped.
    if (!trySendLine(QStringLiteral("PING ") + token)) {
        forceReconnect(QStringLiteral("resume_probe_send_failed:") + reason);
        return;
    }
    restartTimer(m_resumeProbeTimer, kProbeAnswerMs, true, [this, before, reason] {
        // Any newer activity counts, not just the PONG with this token. If the connection has gone
        // down meanwhile, the probe leaves the matter alone.
        const bool answered = m_lastActivity && (!before || *m_lastActivity > *before);
        if (answered || !m_connected || !isSocketOpen())
            return;
        ircLog("💔", kTag, QStringLiteral("Sin respuesta tras revalidación ") + reason + QStringLiteral("; forzando reconexión."));
        forceReconnect(QStringLiteral("resume_probe_timeout:") + reason);
    });
}

void IRCService::onNetworkChange(const QStringList &kinds)
{
    const std::optional<QStringList> previous = m_lastConnectivity;
    // Stored before the early returns, so "none" is remembered as well: going from wifi to none
    // and back to wifi differs from the previous value at the last step and triggers a check. The
    // first report only sets the baseline.
    m_lastConnectivity = kinds;
    if (!previous)
        return;
    if (kinds == QStringList{QStringLiteral("none")})
        return;
    if (kinds == *previous)
        return;
    ircLog("📶", kTag, QStringLiteral("Cambio de red: ") + kindsText(*previous) + QStringLiteral(" -> ") + kindsText(kinds)
                           + QStringLiteral("; revalidando conexión."));
    revalidateConnection(QStringLiteral("network_change"));
}

// ---- the extension ----------------------------------------------------------------

void IrcKeepAlive::sessionStarted()
{
    // The server's own PINGs are answered from the start; ours wait for 001.
    m_service.startHeartbeatWatchdog();
}

void IrcKeepAlive::sessionRegistered()
{
    m_service.startHeartbeat();
}

void IrcKeepAlive::connectionLost(const QString &reason)
{
    m_service.scheduleReconnect(reason);
}

void IrcKeepAlive::appLifecycleChanged(AppLifecycleState state)
{
    if (state == AppLifecycleState::Resumed)
        m_service.revalidateConnection(QStringLiteral("app_resumed"));
}

void IrcKeepAlive::networkChanged(const QStringList &kinds)
{
    m_service.onNetworkChange(kinds);
}

// The service receives ownership of the extension, which is built with a reference back to that
// same service.
void IrcKeepAlive::install(IRCService &service)
{
    service.addExtension(std::make_unique<IrcKeepAlive>(service));
}

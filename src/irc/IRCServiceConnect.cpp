// The session's side of connect, connection loss and the user's disconnect:
// what it forgets, restores and tells its listeners. The link itself is the
// connection's.

#include "irc/IRCService.h"

#include "core/Clock.h"
#include "irc/IrcChannelSession.h"
#include "irc/IrcSessionLog.h"

namespace {

constexpr QStringView kConnectTag = u"IRCService.connect";
constexpr int kFirstAvatarCheckMs = 10'000;
constexpr int kAvatarCheckPeriodMs = 300'000;

} // namespace

void IRCService::stopSessionTimers()
{
    m_connection->stopTimers();
    cancelTimer(m_ephemeralSweepTimer);
    stopAvatarChecks();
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
    return m_connection->connect(std::move(host), std::move(nick), port, tls, std::move(bouncerPassword));
}

std::optional<QString> IRCService::connectionStarting(const QString &nick, bool viaBouncer)
{
    resetHistoryBatch();
    m_currentNick = nick;
    m_requestedNick = nick;
    m_nickRetryCount = 0;
    m_nickLength = 0;
    m_chanTypes = QStringLiteral("#&");
    m_nickChangeAsked.clear();
    m_nickProblem = false;
    m_triedNicks.clear();
    m_bouncerNickRetried = false;
    setAccountName(std::nullopt);
    m_identifiedMode = false;
    m_ownPrefix.clear();
    m_serverName.clear();
    m_modeTable = IrcModeTable::fallback();
    m_isIrcOperator = false;

    if (nick.isEmpty())
        return QStringLiteral("El nick está vacío");
    // A nick the server cannot read would end the registration without a word.
    if (!viaBouncer) {
        if (const std::optional<QString> problem = nickProblem(nick)) {
            m_nickProblem = true;
            ircLog("⚠️", kConnectTag, QStringLiteral("Nick no válido, no se conecta: ") + *problem);
            return problem;
        }
    }
    return std::nullopt;
}

void IRCService::connectionOpened()
{
    for (const auto &extension : m_extensions) {
        try {
            extension->sessionStarted();
        } catch (...) {
            reportListenerError(ListenerList{"inicio de la sesión"}, QString());
        }
    }
    startAvatarChecks();
    guardedEmit("conexión", [&] { Q_EMIT connected(); });
}

void IRCService::accountLoginRefused(const QString &text)
{
    guardedEmit("inicio de sesión fallido", [&] { Q_EMIT accountLoginFailed(text); });
}

void IRCService::reconnectStarting() { m_registry.clearMembership(); }

void IRCService::reconnectAbandoned()
{
    guardedEmit("desconexión", [&] { Q_EMIT disconnected(); });
}

void IRCService::onConnectionLost(const QString &reason)
{
    stopSessionTimers();
    resetHistoryBatch();
    m_connection->markLinkDown(reason);
    notifyLatency(0);
    rememberNewestServerLines();
    // Nothing heard with a server time yet: what was said privately from now on is missed.
    if (!m_newestLineAt.isValid() && !m_connection->closedByUser())
        m_newestLineAt = localDateTime(m_clock.nowMs());
    m_registry.connectionLost();
    m_currentChannel.clear();
    m_connection->releaseLink();
    guardedEmit("desconexión", [&] { Q_EMIT disconnected(); });
    if (!m_connection->closedByUser()) {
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

void IRCService::disconnectFromServer(const QString &reason)
{
    m_connection->beginUserClose();
    if (m_connection->hasLink()) {
        // The QUIT first, then what was held back for later is dropped with the link.
        if (isSocketOpen())
            sendRaw(QStringLiteral("QUIT :") + reason);
        for (const auto &timer : std::as_const(m_delayedSendTimers))
            timer->stop();
        m_delayedSendTimers.clear();
        m_lastPrivateSendAt.clear();
        m_connection->closeLink();
    }
    m_connection->throttle().clear();

    m_registry.clear();
    m_currentChannel.clear();

    stopSessionTimers();
    m_homeChannelJoined = false;
    m_currentNick.clear();
    m_requestedNick.clear();
    m_nickRetryCount = 0;
    m_whoisCache.clear();
    m_whoisInProgress.clear();
    m_channelState->whoisFinishedAt.clear();
    m_autoNoticeSentAt.clear();
    m_avatarTriggerAt.clear();
    // The user logged out: no password outlives the session, and no account is shown.
    m_connection->forgetSecrets();
    m_restoreIdentifyPassword.clear();
    m_afterReconnectTimers.clear();
    m_newestServerLine.clear();
    m_historyCatchUp.clear();
    m_newestLineAt = QDateTime();
    m_privateCatchUpFrom = QDateTime();
    m_privateCatchUpAsked.clear();
    setAccountName(std::nullopt);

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

#pragma once

#include "core/Config.h"
#include "irc/IrcCompletion.h"
#include "irc/IrcMessage.h"
#include "irc/SendThrottle.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class ConnectivitySource;
class IrcDispatcher;
class IrcLineSocket;

// What the connection asks of the session above it. The connection keeps the
// link; who we are on it and what a loss means for the conversations is the
// session's.
class IrcConnectionHost
{
public:
    virtual ~IrcConnectionHost() = default;
    // A connect begins: the session forgets the last connection's state and
    // says why `nick` cannot be sent (none when it can). `viaBouncer`: the
    // bouncer decides the nick.
    virtual std::optional<QString> connectionStarting(const QString &nick, bool viaBouncer) = 0;
    // The nick the registration sends now, and the nick a bouncer login takes.
    virtual QString ownNick() const = 0;
    virtual void adoptBouncerNick(const QString &user) = 0;
    // Passwords of the session (nick service) that must never travel in clear.
    virtual bool hasSessionSecrets() const = 0;
    // NICK and USER are out: the session runs.
    virtual void connectionOpened() = 0;
    virtual void lineReceived(const QString &text) = 0;
    // The link went away without the user asking (socket closed, keep-alive, failed write).
    virtual void linkLost(const QString &reason) = 0;
    virtual void userLineDropped(const QString &line, const QString &conversation) = 0;
    virtual void pongLatency(int ms) = 0;
    // SASL was refused or not answered on this connection.
    virtual void accountLoginRefused(const QString &text) = 0;
    // An automatic reconnect opens a new link: the session forgets its joins.
    virtual void reconnectStarting() = 0;
    // It registered: the session restores what it had (identify, channels, queue).
    virtual void reconnected() = 0;
    // The reconnects gave up.
    virtual void reconnectAbandoned() = 0;
    // A connectivity report ("wifi", "ethernet", "none"...).
    virtual void connectivityChanged(const QStringList &kinds) = 0;
};

// The link to the IRC server: the line socket (two tries per server, then
// fail-over), the send throttle, CAP negotiation, SASL PLAIN, the
// registration lines and their wait for 001, the keep-alive PING with its
// watchdog, revalidation after a resume or a network change, and the
// back-off of reconnects.
class IrcConnection final : public QObject
{
    Q_OBJECT
public:
    using Priority = SendThrottle::Priority;

    IrcConnection(Clock &clock, const Config &config, IrcConnectionHost &host, QObject *parent = nullptr);
    ~IrcConnection() override;

    // CAP, SASL numerics into the session's table.
    void registerHandlers(IrcDispatcher &dispatcher);
    // PING, PONG and AUTHENTICATE, taken before the table (they may come without a source).
    bool handleBeforeTable(const IrcMessage &message);

    // ---- state
    bool isConnected() const { return m_connected; }
    bool isRegistered() const { return m_registered; }
    bool isSocketOpen() const;
    bool hasLink() const;
    bool hasLinesWaiting() const;
    bool isWithoutSocket() const { return bool(m_testSink); }
    bool isConnectInFlight() const { return m_connectInFlight != nullptr; }
    quint64 generation() const { return m_generation; }
    QString currentHost() const { return m_currentHost; }
    QString lastHost() const { return m_lastHost; }
    int lastPort() const { return m_lastPort; }
    bool lastTls() const { return m_lastTls; }
    QString lastNick() const { return m_lastNick; }
    void setLastNick(const QString &nick) { m_lastNick = nick; }
    QString bouncerUser() const { return m_bouncerUser; }
    bool isDowngraded() const { return m_downgraded; }
    bool lastOpenCertificateError() const { return m_lastOpenCertificateError; }
    bool closedByUser() const { return m_closedByUser; }
    bool isReconnecting() const { return m_reconnecting; }
    bool refusedByServer() const { return m_refusedByServer; }
    int reconnectAttempts() const { return m_reconnectAttempts; }
    const std::shared_ptr<IrcCompletion> &registration() const { return m_registration; }

    bool capNegotiating() const { return m_capNegotiating; }
    bool capLsReceived() const { return m_capLsReceived; }
    bool isCapEnabled(const QString &name) const { return m_enabledCaps.contains(name); }
    const QSet<QString> &enabledCaps() const { return m_enabledCaps; }
    const QHash<QString, std::optional<QString>> &offeredCaps() const { return m_offeredCaps; }
    bool saslInProgress() const { return m_saslInProgress; }
    bool saslSucceeded() const { return m_saslSucceeded; }
    bool saslLoginFailed() const { return m_saslLoginFailed; }
    bool hasSaslPassword() const { return !m_saslPassword.isEmpty(); }
    std::optional<QString> takeGuestNotice();
    static QString guestNoticeText();
    static constexpr int saslChunkSize = 400;
    // The requested capabilities, in order; "sasl" follows when a SASL password is set.
    static const QStringList &requestedCapabilities();

    std::optional<qint64> pingSentAt() const { return m_pingSentAt; }
    QString pingToken() const { return m_pingToken; }
    void markPingSent(const QString &token);
    std::optional<qint64> lastActivity() const { return m_lastActivity; }
    void noteActivity();
    std::optional<QStringList> lastConnectivity() const { return m_lastConnectivity; }

    // ---- account and identity of the registration
    void setSaslPassword(const QString &password) { m_saslPassword = password.trimmed(); }
    void setSaslAccount(const QString &account) { m_saslAccount = account.trimmed(); }
    void setRegistrationIdentity(const QString &user, const QString &realName)
    {
        m_userOverride = user.trimmed();
        m_realNameOverride = realName.trimmed();
    }

    // ---- connect and registration
    // Single flight: a second call while one runs gets the outcome of the first.
    QCoro::Task<IrcResult> connect(QString host, QString nick, int port, bool tls, QString bouncerPassword);
    QCoro::Task<IrcResult> connectToServer(QString host, int port, bool tls);
    QCoro::Task<IrcResult> waitForRegistration(qint64 timeoutMs);
    // 001: the registration is confirmed (the wait ends with completeRegistration).
    void markRegistered();
    void completeRegistration(const IrcResult &result);
    // The session without a socket of tests and benchmarks.
    void startWithoutSocket(const QString &nick, std::function<bool(const QString &line)> sink);

    // ---- loss and close
    // The link is down: flags, the send queue's registration and the wait for 001.
    void markLinkDown(const QString &reason);
    // The socket goes, with what was still queued for it.
    void releaseLink();
    void forceReconnect(const QString &reason);
    // The user's disconnect: nothing reconnects; a connect still running gives up.
    void beginUserClose();
    // The socket closed gracefully (after the QUIT), the flags down.
    void closeLink();
    // The user logged out: no password or credential outlives the session.
    void forgetSecrets();
    // The server refused this login: no reconnect, the wait for 001 fails.
    void refuse(const QString &error);
    // QUIT and close after a refusal; true when there was a link to end.
    bool closeRefused();
    void dropSocket(bool graceful);
    void stopTimers();

    // ---- send path
    void sendRaw(const QString &line, Priority priority = Priority::User, const QString &conversation = QString());
    bool trySendLine(const QString &line, Priority priority = Priority::User, const QString &conversation = QString());
    bool sendNow(const QString &line, const QString &label);
    SendThrottle &throttle() { return *m_throttle; }

    // ---- keep-alive, reconnect and revalidation
    void startHeartbeat();
    void startHeartbeatWatchdog();
    void scheduleReconnect(const QString &reason);
    // With the last login's host, nick and bouncer credentials.
    QCoro::Task<> reconnect(QString reason);
    bool reconnectNow();
    void revalidateConnection(const QString &reason);
    void sendResumeProbe(const QString &reason);
    void onNetworkChange(const QStringList &kinds);
    void setConnectivitySource(ConnectivitySource *source);

private:
    QCoro::Task<IrcResult> runConnect(QString host, QString nick, int port, bool tls, QString bouncerPassword);
    QCoro::Task<IrcResult> openWithFailover(QString host, int port, bool tls, QString bouncerPassword,
                                            std::function<bool()> cancelled);
    void resetNegotiation();
    void attachSocket(IrcLineSocket *socket);
    bool writeToWire(const QString &line);

    void answerPing(const IrcMessage &message);
    void handlePong(const IrcMessage &message);
    void handleCap(const IrcMessage &message);
    static QStringList parseCapList(const IrcMessage &message);
    void handleAuthenticate(const IrcMessage &message);
    void finishSasl(bool success);
    void onCapWaitElapsed();
    void onSaslAbort();
    void sendCapEndIfNegotiating();

    void restartTimer(std::unique_ptr<ClockTimer> &timer, qint64 ms, bool singleShot, std::function<void()> onTimeout);
    void cancelTimer(std::unique_ptr<ClockTimer> &timer);

    Clock &m_clock;
    const Config &m_config;
    IrcConnectionHost &m_host;

    // the link
    QPointer<IrcLineSocket> m_socket;
    std::function<bool(const QString &)> m_testSink;
    std::unique_ptr<SendThrottle> m_throttle;
    std::optional<bool> m_immediateWrite;
    std::shared_ptr<IrcCompletion> m_connectInFlight;
    std::shared_ptr<IrcCompletion> m_registration;
    quint64 m_generation = 0;
    QString m_currentHost;
    QString m_lastHost;
    int m_lastPort = 0;
    bool m_lastTls = false;
    QString m_lastNick;
    QString m_loginBouncerPassword;   // this login's "user:password", for automatic reconnects only
    QString m_bouncerUser;
    bool m_downgraded = false;
    bool m_lastOpenCertificateError = false;

    // flags
    bool m_connected = false;
    bool m_registered = false;
    bool m_closedByUser = false;
    bool m_reconnecting = false;
    int m_reconnectAttempts = 0;
    bool m_refusedByServer = false;   // the server refused this login: no reconnect

    // capabilities and SASL
    bool m_capNegotiating = false;
    bool m_capLsReceived = false;
    int m_capRequestsPending = 0;    // CAP REQ lines not yet answered by ACK or NAK
    bool m_capNakRetried = false;
    QHash<QString, std::optional<QString>> m_offeredCaps;
    QSet<QString> m_enabledCaps;
    QString m_saslPassword;
    QString m_saslIdentity;          // fixed when the connect sends its NICK
    QString m_saslAccount;
    bool m_saslInProgress = false;
    bool m_saslSucceeded = false;
    bool m_saslLoginFailed = false;
    bool m_guestNoticeTaken = false;
    QString m_userOverride;
    QString m_realNameOverride;

    // keep-alive
    std::optional<qint64> m_pingSentAt;
    QString m_pingToken;
    std::optional<qint64> m_lastActivity;
    std::optional<QStringList> m_lastConnectivity;
    QMetaObject::Connection m_connectivityConnection;

    // timers (none until started)
    std::unique_ptr<ClockTimer> m_heartbeatTimer;
    std::unique_ptr<ClockTimer> m_watchdogTimer;
    std::unique_ptr<ClockTimer> m_reconnectTimer;
    std::unique_ptr<ClockTimer> m_resumeProbeTimer;
    std::unique_ptr<ClockTimer> m_revalidateTimer;
    std::unique_ptr<ClockTimer> m_capWaitTimer;
    std::unique_ptr<ClockTimer> m_saslAbortTimer;
};

#pragma once

#include "core/Config.h"
#include "core/StateNotifier.h"
#include "irc/ChatMessage.h"
#include "irc/IrcChannelRegistry.h"
#include "irc/IrcCompletion.h"
#include "irc/IrcConnection.h"
#include "irc/IrcDispatcher.h"
#include "irc/IrcMessage.h"
#include "irc/IrcRecords.h"
#include "irc/IrcTextFilters.h"
#include "irc/OfflineQueue.h"
#include "irc/RateStamps.h"
#include "irc/SendThrottle.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppContainer;
class Clock;
class ClockTimer;
class ConnectivitySource;

// The application's lifecycle as the root window reports it.
enum class AppLifecycleState { Resumed, Inactive, Paused, Detached };

using IrcTagMap = QMap<QString, QString>;
using IrcRowList = QList<QVariantMap>;
using ChatMessageList = QList<ChatMessage>;

// Per-connection behaviour that other parts of the session plug in:
// keep-alive and reconnect, sweeps, refreshes, avatar checks.
class IrcSessionExtension
{
public:
    virtual ~IrcSessionExtension() = default;
    // End of a successful connect: start per-connection timers.
    virtual void sessionStarted() {}
    // The server welcomed us (001).
    virtual void sessionRegistered() {}
    // Connection lost or closed by the user: stop them (and their counters).
    virtual void sessionStopped() {}
    // After a loss the user did not ask for (schedule the reconnect here).
    virtual void connectionLost(const QString &reason) { Q_UNUSED(reason); }
    virtual void appLifecycleChanged(AppLifecycleState state) { Q_UNUSED(state); }
    // A connectivity report: kinds such as "wifi", "ethernet", "none".
    virtual void networkChanged(const QStringList &kinds) { Q_UNUSED(kinds); }
};

// The one IRC session of the application, the face the rest of the system
// talks to: it holds the connection (socket, send queue, CAP, SASL,
// registration, keep-alive) and forwards to it, and keeps the session flags,
// the channel records and the event lists (one Qt signal each) through which
// the rest of the system learns of events. Handlers of incoming commands live
// in the dispatcher table; each subsystem of the session adds its own, and
// features above the session add theirs through dispatcher().
class IRCService : public QObject, private IrcConnectionHost
{
    Q_OBJECT
public:
    IRCService(Clock &clock, Config config, QObject *parent = nullptr);
    ~IRCService() override;

    using QObject::connect;

    // ---- state read across the system
    bool isConnected() const { return m_connection->isConnected(); }
    bool isRegistered() const { return m_connection->isRegistered(); }
    bool isSocketOpen() const;
    // A burst of lines is being worked through, a share per turn of the event
    // loop: screens may put off what they redo on each change until it ends.
    bool hasLinesWaiting() const { return m_connection->hasLinesWaiting(); }
    QString currentNick() const { return m_currentNick; }
    QString currentHost() const { return m_connection->currentHost(); }
    // The server's own name: the source of 001, else the host connected to.
    QString serverName() const;
    QString currentChannel() const { return m_currentChannel; }
    const QHash<QString, IrcChannel> &channels() const { return m_channels; }
    // The conversation records and the channel sets beside them, changed only
    // through the registry's commands.
    const IrcChannelRegistry &channelRegistry() const { return m_registry; }
    IrcChannelRegistry &channelRegistry() { return m_registry; }
    const IrcChannel *channel(const QString &key) const;
    std::optional<QString> accountName() const { return m_accountName.state(); }
    // Screens watch the account through this notifier.
    const StateNotifier<std::optional<QString>> &accountNameNotifier() const { return m_accountName; }
    bool isCapEnabled(QStringView name) const { return m_connection->isCapEnabled(name.toString()); }
    bool messageTagsEnabled() const { return isCapEnabled(u"message-tags"); }
    bool supportsMetadata() const { return isCapEnabled(u"draft/metadata-2") || isCapEnabled(u"draft/metadata"); }
    const QSet<QString> &enabledCaps() const { return m_connection->enabledCaps(); }
    const QHash<QString, std::optional<QString>> &offeredCaps() const { return m_connection->offeredCaps(); }
    const IrcModeTable &modeTable() const { return *m_modeTable; }
    const Config &config() const { return m_config; }
    Clock &clock() const { return m_clock; }

    QString requestedNick() const { return m_requestedNick; }
    // Why the server would refuse this nick, in Spanish; none for a nick it
    // can take. `nickLength` is the server's NICKLEN (0 while unknown).
    static std::optional<QString> nickProblem(QStringView nick, int nickLength = 0);
    int nickLength() const { return m_nickLength; }
    // A channel name by the server's CHANTYPES ("#&" until the server says).
    bool isChannelName(QStringView name) const;
    int nickRetryCount() const { return m_nickRetryCount; }
    QString bouncerUser() const { return m_connection->bouncerUser(); }
    QString lastHost() const { return m_connection->lastHost(); }
    int lastPort() const { return m_connection->lastPort(); }
    bool lastTls() const { return m_connection->lastTls(); }
    QString lastNick() const { return m_connection->lastNick(); }
    // The own "nick!user@host" once the server has shown it, else "".
    QString ownPrefix() const { return m_ownPrefix; }
    bool closedByUser() const { return m_connection->closedByUser(); }
    bool isReconnecting() const { return m_connection->isReconnecting(); }
    // The server refused the login (nick, password, ban): automatic reconnects stay off.
    bool refusedByServer() const { return m_connection->refusedByServer(); }
    int reconnectAttempts() const { return m_connection->reconnectAttempts(); }
    bool capNegotiating() const { return m_connection->capNegotiating(); }
    bool capLsReceived() const { return m_connection->capLsReceived(); }
    bool saslInProgress() const { return m_connection->saslInProgress(); }
    bool saslSucceeded() const { return m_connection->saslSucceeded(); }
    bool homeChannelJoined() const { return m_homeChannelJoined; }
    bool ignoreAllPrivate() const { return m_ignoreAllPrivate; }
    void setIgnoreAllPrivates(bool on);
    bool identifiedMode() const { return m_identifiedMode; }
    bool isIrcOperator() const { return m_isIrcOperator; }
    bool hasSaslPassword() const { return m_connection->hasSaslPassword(); }
    // SASL was tried on this connection and refused: the session goes on as a guest.
    bool saslLoginFailed() const { return m_connection->saslLoginFailed(); }
    // The guest notice of this connection, handed out once (none when SASL did not fail).
    std::optional<QString> takeGuestNotice() { return m_connection->takeGuestNotice(); }
    static QString guestNoticeText() { return IrcConnection::guestNoticeText(); }
    bool hasIdentifyPassword() const { return !m_restoreIdentifyPassword.isEmpty(); }
    // The connection in use was reached by falling back to the plain-text server.
    bool isDowngraded() const { return m_connection->isDowngraded(); }
    std::optional<qint64> pingSentAt() const { return m_connection->pingSentAt(); }
    QString pingToken() const { return m_connection->pingToken(); }
    // The keep-alive PING just sent: its token and time, for the lag of the matching PONG.
    void markPingSent(const QString &token) { m_connection->markPingSent(token); }
    // Monotonic milliseconds of the last inbound line (or matching PONG).
    std::optional<qint64> lastActivity() const { return m_connection->lastActivity(); }

    const QStringList &rememberedChannels() const { return m_registry.remembered(); }
    const QSet<QString> &joinedChannels() const { return m_registry.joined(); }
    const QSet<QString> &pendingJoins() const { return m_registry.pending(); }
    const QSet<QString> &closedChannels() const { return m_registry.closed(); }
    const QHash<QString, IrcUserInfo> &whoisCache() const { return m_whoisCache; }
    const QHash<QString, IrcUserInfo> &whoisInProgress() const { return m_whoisInProgress; }
    // Senders whose rate-limit stamps (avatar refreshes, +P answers) the session still holds.
    qsizetype senderStampCount() const { return m_autoNoticeSentAt.size() + m_avatarTriggerAt.size(); }
    const QHash<QString, qint64> &lastPrivateSendAt() const { return m_lastPrivateSendAt; }
    const QHash<QString, QHash<QString, QString>> &metadata() const { return m_metadata; }
    std::optional<QStringList> lastConnectivity() const { return m_connection->lastConnectivity(); }

    // ---- connect, registration, disconnect
    // Opens the session (two tries per server, then fail-over) and sends the
    // registration lines; a second call while one runs awaits the first.
    // `bouncerPassword` is "user:password".
    QCoro::Task<IrcResult> connect(QString host, QString nick, int port, bool tls, QString bouncerPassword = QString());
    QCoro::Task<IrcResult> connectToServer(QString host, int port, bool tls)
    {
        return m_connection->connectToServer(std::move(host), port, tls);
    }
    // At once when registered; else when 001 arrives, the time runs out or the connection drops.
    QCoro::Task<IrcResult> waitForRegistration(qint64 timeoutMs = 30000)
    {
        return m_connection->waitForRegistration(timeoutMs);
    }
    void onConnectionLost(const QString &reason);
    // The user's disconnect (IRCService.disconnect; named apart from QObject::disconnect).
    void disconnectFromServer(const QString &reason = QStringLiteral("Goodbye"));
    // Drops the socket and runs the connection loss (which schedules a reconnect).
    void forceReconnect(const QString &reason) { m_connection->forceReconnect(reason); }
    bool isConnectInFlight() const { return m_connection->isConnectInFlight(); }
    // Avatar-version checks of a session: one 10 s after connect, then every
    // 300 s until the connection ends. The users' side plugs in the check and
    // the counters it keeps, cleared when the checks stop.
    void setAvatarVersionCheck(std::function<void()> check, std::function<void()> clearCounters = {});
    void startAvatarChecks();

    // ---- send path
    using Priority = SendThrottle::Priority;
    // Fire and forget; dropped without an open socket. `conversation` is where
    // a user line that cannot be sent is reported.
    void sendRaw(const QString &line, Priority priority = Priority::User, const QString &conversation = QString())
    {
        m_connection->sendRaw(line, priority, conversation);
    }
    // False without an open socket or when an immediate write failed; true when written or queued.
    bool trySendLine(const QString &line, Priority priority = Priority::User, const QString &conversation = QString())
    {
        return m_connection->trySendLine(line, priority, conversation);
    }
    bool sendNow(const QString &line, const QString &label) { return m_connection->sendNow(line, label); }
    // Splits the text into PRIVMSG lines that still fit after the server's relay
    // prefix; true only when every line went out or was queued.
    bool sendPrivmsgChunks(const QString &target, const QString &text, const QString &replyId = QString());
    void sendNoticeChunks(const QString &target, const QString &text);
    const SendThrottle &sendThrottle() const { return m_connection->throttle(); }

    // ---- account and secrets
    // trimmed; empty stores none
    void setSaslPassword(const QString &password) { m_connection->setSaslPassword(password); }
    // The SASL account when it is not the nick the connect starts with ("" for that nick).
    void setSaslAccount(const QString &account) { m_connection->setSaslAccount(account); }
    // The USER name and real name of the next connects ("" for the ones made from the nick).
    void setRegistrationIdentity(const QString &user, const QString &realName)
    {
        m_connection->setRegistrationIdentity(user, realName);
    }
    // The last connect ended at a server certificate the client does not trust (nothing was sent).
    bool lastConnectCertificateError() const { return m_connection->lastOpenCertificateError(); }
    void setIdentifyPassword(const QString &password);  // trimmed; re-sent after a reconnect
    // Identifies to the nick service: "PRIVMSG <service> :identify <password>".
    void identifyNick(const QString &password);
    void setAccountName(const std::optional<QString> &account);

    // ---- records
    // A local notice in a conversation (nick "System"), handed to the message listeners only.
    void postSystemMessage(const QString &target, const QString &text);
    bool deleteChannelMessage(const QString &channel, const QString &pendingId);
    void removeChannelLocally(const QString &channel);
    // The record under the key, made (with the server's mode table and the
    // pins its history kept) when missing; true when it was made.
    bool openConversation(const QString &key);
    // Key of a conversation: a normalised channel, or the trimmed lower-case nick.
    static QString conversationKey(const QString &target);

    // ---- messages in and out
    // Ready to send: an open socket, registered, no reconnect running.
    bool isReadyToSend() const;
    bool isServiceOrBotNick(QStringView nick) const;
    bool isRobotSender(const QString &nick, const QString &host) const;
    // The privacy gate, asked before every typing notice: while it says no,
    // none leaves the client. Without a gate typing notices are allowed.
    void setTypingSendGate(std::function<bool()> allowed) { m_typingAllowed = std::move(allowed); }
    bool typingNoticesAllowed() const { return !m_typingAllowed || m_typingAllowed(); }
    QString defaultAwayMessage() const { return m_defaultAwayMessage; }
    void setDefaultAwayMessage(const QString &text) { m_defaultAwayMessage = text; }
    // The store plugs in where messages and pins are saved and pins loaded.
    void setHistoryHooks(std::shared_ptr<IrcHistoryHooks> hooks) { m_historyHooks = std::move(hooks); }
    // A history batch being collected keeps incoming messages here until it ends.
    void setHistoryBatchCollecting(bool on) { m_historyBatchCollecting = on; }
    bool historyBatchCollecting() const { return m_historyBatchCollecting; }
    const ChatMessageList &deferredBatchMessages() const { return m_deferredBatchMessages; }
    // A pending NickServ STATUS query: `done` gets the level once the answer arrives.
    void expectNickStatus(const QString &nick, std::function<void(int level)> done);

    // conversation buffers and local echo
    bool confirmPendingEcho(const QString &target, const QString &text, const QString &msgid = QString());
    void echoOwnMessage(const OfflineQueuedMessage &entry);
    std::optional<ChatMessage> findChannelMessageById(const QString &channel, const QString &id) const;
    // Threads: the buffered replies (by "+draft/reply-msgid") to a message of a conversation, oldest first.
    int countReplies(const QString &conversation, const QString &messageId) const;
    QList<ChatMessage> repliesTo(const QString &conversation, const QString &messageId) const;
    // A pending copy still held back: by its delay timer or an offline-queue entry.
    bool isHeldBack(const QString &pendingId) const;
    // Deletes a held-back message before it goes: its copy, timer, held send and queue entry.
    bool deletePendingMessage(const QString &conversation, const QString &pendingId);
    // A reaction chosen on a shown message: finds it in its conversation's
    // buffer (by id; else, not for system lines, same nick and text under
    // 5 s away), gives it a local id when it has none, and hands the buffer's
    // id to `toggle`. False when there is no such record or message.
    using ReactionToggle = std::function<void(const QString &conversation, const QString &messageId, const QString &emoji)>;
    bool reactToMessage(const ChatMessage &message, const QString &emoji, const ReactionToggle &toggle);
    // The own reaction on a record: added when absent, removed when present;
    // the other clients hear of it (a tag line, else a CTCP ACTION) while
    // connected under a known nick. False without such a conversation or record.
    bool toggleReaction(const QString &target, const QString &msgid, const QString &emoji);
    // Adds or removes the own name on the emoji of the record at `index`;
    // true when it was added. A record without id gets `msgid` (or a local one).
    bool applyOwnReaction(const QString &key, qsizetype index, const QString &emoji, const QString &msgid);
    void sendReactionTag(const QString &target, const QString &emoji, const QString &msgid);
    void sendUnreactTag(const QString &target, const QString &emoji, const QString &msgid);
    // The conversation a target names: the key itself when one exists, else its normal form.
    QString conversationKeyFor(const QString &target) const;
    // Shortcode names (":thumbsup:") become their emoji; the emoji tables live above the session.
    void setReactionEmojiNormalizer(std::function<QString(const QString &)> normalize)
    {
        m_reactionEmoji = std::move(normalize);
    }
    QString reactionEmoji(const QString &token) const;
    bool hasMessageWithId(const QString &key, const QString &id) const;
    // Marks the newest unconfirmed own message of a conversation as not
    // delivered (removed, with a system line quoting it); false when none.
    bool markNewestOwnMessageUndelivered(const QString &target, const QString &reason);

    // offline queue
    const OfflineQueue &offlineQueue() const { return m_offlineQueue; }
    void queueOfflineMessage(bool isChannel, const QString &text, const QString &target, bool isNotice = false,
                             const QString &replyTo = QString());
    void flushOfflineQueue();
    void flushOfflineQueueSafe();
    void sendPrivateNotice(const QString &nick, const QString &text);

    // senders
    bool sendMessage(const QString &target, const QString &text, const QString &replyTo = QString());
    bool sendPrivateMessage(const QString &nick, const QString &text);
    void sendPrivmsgLine(const QString &target, const QString &text);
    void sendNotice(const QString &target, const QString &text);
    void sendAction(const QString &target, const QString &text);
    void sendPrivateAction(const QString &nick, const QString &text);
    void sendActionToAllChannels(const QString &text);
    // A long action in pieces that fit, each wrapped as an action.
    void sendActionChunks(const QString &target, const QString &text);
    bool sendWhisper(const QString &channel, const QString &nick, const QString &text);
    void setAway(const std::optional<QString> &message);
    void clearAway();
    void sendTypingActive(const QString &target);
    void sendTypingDone(const QString &target);
    // Client tags in the given order; false without message-tags or an open socket.
    bool sendTagmsg(const QString &target, const QList<std::pair<QString, QString>> &tags);
    bool sendTagmsgTo(const QString &target, const QList<std::pair<QString, QString>> &tags);
    bool hasMessageTags() const;
    void changeNick(const QString &nick);
    // False (nothing written) over a link that is not encrypted end to end.
    bool sendOper(const QString &name, const QString &password);
    void dropUnconfirmedMessage(const QString &channel, const QString &text);

    // message operations carried by client tags (the receiving side)
    bool applyIncomingEdit(const QString &key, const QString &sender, const QString &msgid, const QString &text,
                           const QString &senderAccount = QString());
    bool pinMessage(const QString &key, const QString &msgid, bool announce = true, const QString &pinnedBy = QString());
    bool unpinMessage(const QString &key, const QString &msgid, bool announce = true);
    // Pins the buffered lines from index `from` on whose ids are pinned.
    int reapplyPins(const QString &key, qsizetype from = 0);
    // The pins the history kept for a conversation, read once per key and
    // only once the host is known (until then every call tries again).
    void loadPinnedFromHistory(const QString &key);
    // A pinned or unpinned record into the history (nothing without a host).
    void savePinnedToHistory(const ChatMessage &record);
    const QHash<QString, QSet<QString>> &pinnedIdsByChannel() const { return m_pinnedIdsByChannel; }
    const QHash<QString, ChatMessage> &pinnedById() const { return m_pinnedById; }
    void addIncomingReaction(const QString &key, const QString &msgid, const QString &emoji, const QString &nick);
    void removeIncomingReaction(const QString &key, const QString &msgid, const QString &emoji, const QString &nick);

    // readiness and echo waits
    QCoro::Task<bool> waitUntilReady();
    QCoro::Task<bool> ensureJoinedChannel(QString target);
    QCoro::Task<bool> waitForEcho(QString key, QString text);
    QCoro::Task<bool> sendMessageTimed(QString channel, QString text);
    QCoro::Task<bool> sendPrivateMessageTimed(QString nick, QString text);

    void notifyTyping(const QString &conversation, const QString &nick, bool active);
    void notifyPeerCtcp(const QString &sender, const QString &conversation, const QString &command, const QString &text);
    void notifyAvatarChanged(const QString &nick);

    // ---- event helpers: each raises one event list, whatever a receiver throws
    void notifyMessageListeners(const ChatMessage &message);
    void notifyChannelUsersChanged(const QString &channel);
    void notifyTopicChanged(const QString &channel);
    void notifyWhois(const IrcUserInfo &info);
    void notifyWhoResults(const WhoRowList &rows);
    void notifyChannelListResults(const IrcRowList &rows);
    void notifyOperatorResults(const QStringList &lines);
    void notifyAwayChanged(bool away, const std::optional<QString> &message);
    void notifyLatency(int ms);
    void notifyConnectionLog(const QString &text);
    void notifyNickChanged(const QString &nick);
    void notifyUserGone(const QString &nick);

    // Connects a callback to one event list so that an exception it throws is
    // logged and the other callbacks of the same event still run.
    template <typename Signal, typename Fn>
    QMetaObject::Connection addListener(Signal signal, const QObject *context, Fn fn)
    {
        return QObject::connect(this, signal, context, [this, fn = std::move(fn)](const auto &...args) {
            try {
                fn(args...);
            } catch (const std::exception &e) {
                reportListenerError(m_emitting, QString::fromUtf8(e.what()));
            } catch (...) {
                reportListenerError(m_emitting, QString());
            }
        });
    }

    // ---- incoming lines
    // What the socket delivers (as a rule one line). Never throws.
    void processIncoming(const QString &text);
    void handleLine(QStringView line);
    // The table of incoming commands: subsystems above the session register
    // their handlers and filters here.
    IrcDispatcher &dispatcher() { return m_dispatcher; }
    // Chat text filters of features above the session; each lives as long as `owner`.
    void addTextFilter(QObject *owner, IrcTextFilter *filter) { m_textFilters.add(owner, filter); }
    // The conversation a TAGMSG from another client belongs to: its channel,
    // or the sender for one sent to us; none for own lines and lines to others.
    std::optional<QString> clientTagConversation(const IrcMessage &line) const;

    // A session without a socket, for tests and benchmarks: lines go to `sink`,
    // incoming lines are fed through processIncoming().
    void startSessionWithoutSocket(const QString &nick, std::function<bool(const QString &line)> sink);

    // ---- history batches and metadata
    // After an automatic reconnect: the lines said in the channel while we were away, once.
    void requestCatchUpHistory(const QString &channel);
    // "CHATHISTORY BEFORE <target> msgid=…|timestamp=… 50", or LATEST with "*" when no reference.
    void requestHistoryBefore(const QString &target, const QString &reference = QString());
    void handleBatch(const QStringList &params);
    void finishHistoryBatch();
    // True for a line of the open chathistory batch (its "batch" tag): it waits for the batch's end.
    bool belongsToHistoryBatch(const IrcMessage &message) const;
    // The line being handled was replayed by the server (inside a history or
    // playback batch): it changes no member list and starts nothing.
    bool isReplayedLine() const { return m_currentLineReplayed; }
    void resetHistoryBatch();
    // Pinned records a conversation's history file kept, applied to its buffer.
    void adoptPinnedFromHistory(const QString &key, const QList<ChatMessage> &pinned);
    QString historyBatchTarget() const { return m_historyBatchTarget; }
    void applyMetadataChange(const QString &target, const QString &key, const std::optional<QString> &value);
    void requestMetadata(const QString &target, const QStringList &keys);
    void setMetadata(const QString &target, const QString &key, const std::optional<QString> &value);
    void requestMetadataList(const QString &target);
    void syncMetadataWhenReady(const QString &target);

    // ---- own public profile (IRCServiceProfiles.cpp)
    // "METADATA * SET <key> :<value>" (line feeds as spaces); no or an empty
    // value removes the key. Nothing without the metadata capability.
    void setOwnMetadata(const QString &key, const std::optional<QString> &value);
    // Background WHOIS for a few of `nicks` under the session's own bounds
    // (no robots, services or own nick; fresh answers kept).
    void requestBoundedWhois(const QStringList &nicks);

    // ---- login (IRCServiceLogin.cpp)
    // Why a login step failed, as the session saw it.
    enum class LoginErrorKind { None, Unreachable, Timeout, Tls, Nick, Other };
    struct LoginStep {
        LoginErrorKind kind = LoginErrorKind::None;
        QString error;
        bool ok() const { return kind == LoginErrorKind::None; }
    };
    // connect() and waitForRegistration() with the kind of their failure.
    QCoro::Task<LoginStep> openForLogin(QString host, QString nick, int port, bool tls, QString bouncerPassword);
    QCoro::Task<LoginStep> waitForLoginRegistration(qint64 timeoutMs);
    // The channels rejoined after a reconnect; a given password becomes the identify password.
    void setAutojoin(const QStringList &channels, const std::optional<QString> &password = std::nullopt);
    static QStringList normaliseAutojoinChannels(const QStringList &channels);
    // The nick service's STATUS level, or none 10 s after asking; completes exactly once.
    QCoro::Task<std::optional<int>> queryNickStatus(QString nick);
    // The user's retry while nothing is connected or connecting: reconnect now, back-off restarted.
    bool reconnectNow();
    // Channels kept over a server switch, joined at the reconnect's re-join pace.
    void joinKeptChannels(const QStringList &channels);

    // ---- keep-alive, reconnect and revalidation (installed by IrcKeepAlive)
    void startHeartbeat() { m_connection->startHeartbeat(); }
    void startHeartbeatWatchdog() { m_connection->startHeartbeatWatchdog(); }
    void scheduleReconnect(const QString &reason) { m_connection->scheduleReconnect(reason); }
    QCoro::Task<> reconnect(QString reason) { return m_connection->reconnect(std::move(reason)); }
    void afterReconnect();
    void revalidateConnection(const QString &reason) { m_connection->revalidateConnection(reason); }
    void sendResumeProbe(const QString &reason) { m_connection->sendResumeProbe(reason); }
    void onNetworkChange(const QStringList &kinds) { m_connection->onNetworkChange(kinds); }
    // Where network changes are heard (the platform's by default; a fake in
    // tests). An unavailable source is logged once and leaves revalidation
    // on network changes out.
    void setConnectivitySource(ConnectivitySource *source) { m_connection->setConnectivitySource(source); }
    // Keys of keyed channels, so an automatic re-join gets back in.
    const QHash<QString, QString> &channelKeys() const { return m_registry.keys(); }
    // Later parts of the session plug in how a remembered channel is re-joined
    // and how the offline queue is flushed after a reconnect.
    void setRejoinHandler(std::function<void(const QString &channel)> handler) { m_rejoinHandler = std::move(handler); }
    void setOfflineFlushHandler(std::function<void()> handler) { m_offlineFlushHandler = std::move(handler); }

    // ---- channels, membership and channel commands
    bool isOwnNickInChannel(const QString &channel) const;
    // The name as stored (normalised); true when the JOIN was confirmed or the own nick is listed.
    bool isChannelJoined(const QString &name) const;
    bool isJoined(const QString &name) const;
    void joinChannel(const QString &name, const QString &key = QString());
    void sendJoin(const QString &name, const QString &key = QString());
    void partChannel(const QString &name);
    void setCurrentChannel(const QString &name);
    void rememberChannel(const QString &name);
    void forgetRememberedChannel(const QString &name);
    void requestNames(const QString &channel);
    void requestChannelList(const QString &filter = QString());
    void setTopic(const QString &channel, const QString &topic);
    void setMode(const QString &target, const QString &modes, const QString &parameters = QString());
    void ban(const QString &channel, const QString &mask);
    void unban(const QString &channel, const QString &mask);
    // The user list changes when the server's KICK line arrives.
    void kick(const QString &channel, const QString &nick, const QString &reason = QString());
    void ignore(const QString &nick);
    void unignore(const QString &nick);
    bool isIgnored(const QString &nick) const;
    QSet<QString> ignoredNicks() const;
    void sendWho(const QString &mask, Priority priority = Priority::User);
    void sendWhois(const QString &nick, Priority priority = Priority::User);
    std::optional<IrcUserInfo> whoisCached(const QString &nick) const;
    // Nicks the screens show: the only ones WHOIS is asked for without the user asking.
    void setNicksOnScreen(const QStringList &nicks);
    // Nicks that are robots (the users' robot rule) are never sent WHOIS.
    void setRobotRule(std::function<bool(const QString &nick)> isRobot);
    void startWhoisRefresh();
    void notifyJoinRefused(const QString &channel, const QString &reason, int numeric);
    // Operator information: opens the collection, then sends `line`; the
    // collection ends at its end numeric or after `timeoutMs`.
    void sendOperatorRequest(const QString &line, qint64 timeoutMs = 15000);
    bool isOperatorRequestOpen() const;
    // A NAMES reply has begun (353) and not ended (366) for some channel.
    bool isNamesReplyOpen() const;

    // ---- slash-command requests (IRCServiceOperInfo.cpp)
    // One raw line the user asked for (the /raw and /invite commands).
    void sendRawCommand(const QString &line);
    // Server information: each opens the operator results collection and
    // sends its request.
    void requestLinks();
    void requestStats(const QString &type);
    void requestTrace(const QString &target);
    void requestNetworkMap();
    void requestMotd();
    void requestServerVersion();
    void requestAdminInfo();
    void requestLusers();
    void requestServerTime();
    void requestRehash();

    // ---- lifecycle
    void onAppLifecycle(AppLifecycleState state);
    void addExtension(std::unique_ptr<IrcSessionExtension> extension);

    static constexpr int saslChunkSize = IrcConnection::saslChunkSize;
    // The requested capabilities, in order; "sasl" follows when a SASL password is set.
    static const QStringList &requestedCapabilities() { return IrcConnection::requestedCapabilities(); }

    // The event list being raised, so a listener's error names it in the log;
    // feature handlers raise their own lists the same way.
    struct ListenerList {
        const char *name = nullptr;
        const char *emoji = "⚠️";
        const char16_t *tag = u"IRCService";
    };
    void guardedEmit(const ListenerList &list, const std::function<void()> &raise);

Q_SIGNALS:
    // The event lists, in their order.
    void messageReceived(const ChatMessage &message);
    void reactionReceived(const QString &target, const QString &messageId, const QString &emoji, const QString &nick,
                          bool added);
    void messageRemoved(const QString &channel, const QString &messageId);
    void usersChanged(const QString &channel);
    void topicChanged(const QString &channel);
    void connected();
    void disconnected();
    void whoisReceived(const IrcUserInfo &info);
    void userGone(const QString &nick);
    void nickChanged(const QString &nick);
    void kicked(const QString &channel, const QString &text);
    // The server refused the login or closed the link, in Spanish with its reason.
    void serverError(const QString &text);
    // The account login (SASL) failed on this connection; the session is a guest's.
    void accountLoginFailed(const QString &text);
    void joinRefused(const QString &channel, const QString &reason, int numeric);
    void inviteReceived(const QString &inviter, const QString &room);
    void operatorGranted();
    void latencyMeasured(int ms);
    void connectionLog(const QString &line);
    // Our own JOIN confirmed by the server, the names and topic asked for.
    void ownChannelJoined(const QString &channel);
    void awayChanged(bool away, const std::optional<QString> &message);
    void typingReceived(const QString &nick, const QString &target, bool active);
    void avatarChanged(const QString &nick);
    // A CTCP from someone else that passed the session's rules (ignore lists,
    // whispers, own lines): "PING" (request or reply, not shown) or "ACTION"
    // (said live, before it is shown), with its text; `conversation` is the
    // conversation it belongs to.
    void peerCtcpReceived(const QString &sender, const QString &conversation, const QString &command, const QString &text);
    void channelListReceived(const IrcRowList &rows);
    void whoReceived(const WhoRowList &rows);
    void operatorResultsReceived(const QStringList &lines);
    void metadataChanged(const QString &target, const QString &key, const std::optional<QString> &value);
    void historyBatchReceived(const QString &target, const ChatMessageList &messages);
    // A peer's NICK carried its private conversation to the new nick's key.
    void conversationRenamed(const QString &oldKey, const QString &newKey);

private:
    // what the connection asks of the session
    std::optional<QString> connectionStarting(const QString &nick, bool viaBouncer) override;
    QString ownNick() const override { return m_currentNick; }
    void adoptBouncerNick(const QString &user) override { m_currentNick = user; }
    bool hasSessionSecrets() const override { return !m_restoreIdentifyPassword.isEmpty(); }
    void connectionOpened() override;
    void lineReceived(const QString &text) override { processIncoming(text); }
    void linkLost(const QString &reason) override { onConnectionLost(reason); }
    void userLineDropped(const QString &line, const QString &conversation) override;
    void pongLatency(int ms) override { notifyLatency(ms); }
    void accountLoginRefused(const QString &text) override;
    void reconnectStarting() override;
    void reconnected() override { afterReconnect(); }
    void reconnectAbandoned() override;
    void connectivityChanged(const QStringList &kinds) override;
    void stopSessionTimers();

    // dispatch pieces
    void registerHandlers();
    void learnOwnPrefix(const IrcMessage &message);

    // registration and own state
    void handleWelcome(const IrcMessage &message);
    void handleNickRefused(const IrcMessage &message);
    void handleServerRefusal(const IrcMessage &message);
    // Ends a connection the server refused (nick, password, ban): QUIT, closed, no reconnect.
    void refuseSession(const QString &error);
    QString nickAlternative(int step) const;
    void handleOwnMode(const IrcMessage &message);
    void handleIsupport(const IrcMessage &message);
    void handleOperatorGranted(const IrcMessage &message);
    void handleUnaway(const IrcMessage &message);
    void handleNowAway(const IrcMessage &message);
    void joinHomeChannelIfNeeded();
    void subscribeMetadata();
    QString homeChannel() const;
    void listenNetworkChanges();

    // timers of the session
    void restartTimer(std::unique_ptr<ClockTimer> &timer, qint64 ms, bool singleShot, std::function<void()> onTimeout);
    void cancelTimer(std::unique_ptr<ClockTimer> &timer);

    void reportListenerError(const ListenerList &list, const QString &error);
    void guardedEmit(const char *list, const std::function<void()> &raise);
    ListenerList m_emitting;

    Clock &m_clock;
    Config m_config;
    IrcDispatcher m_dispatcher;
    IrcTextFilters m_textFilters;
    std::vector<std::unique_ptr<IrcSessionExtension>> m_extensions;
    // the link: socket, send queue, CAP, SASL, registration, keep-alive
    std::unique_ptr<IrcConnection> m_connection;

    // identity
    QString m_serverName;
    QString m_currentNick;
    QString m_requestedNick;
    int m_nickRetryCount = 0;
    int m_nickLength = 0;            // the server's NICKLEN, 0 while unknown
    QString m_chanTypes = QStringLiteral("#&");
    QString m_nickChangeAsked;       // the nick of the last NICK sent after registration
    bool m_nickProblem = false;      // this login ended at a nick the server cannot take
    QSet<QString> m_triedNicks;      // lower case, this registration
    bool m_bouncerNickRetried = false;
    QString m_currentChannel;
    IrcChannelRegistry m_registry{this};
    // The registry's records, whose contents the handlers edit; records come and go through m_registry.
    QHash<QString, IrcChannel> &m_channels = m_registry.m_records;
    QString m_restoreIdentifyPassword;
    QString m_ownPrefix;

    // session flags
    bool m_homeChannelJoined = false;
    bool m_ignoreAllPrivate = false;
    bool m_identifiedMode = false;
    bool m_isIrcOperator = false;

    // account
    StateNotifier<std::optional<QString>> m_accountName;
    std::shared_ptr<const IrcModeTable> m_modeTable = IrcModeTable::fallback();

    // timers (none until started)
    std::unique_ptr<ClockTimer> m_ephemeralSweepTimer;
    std::unique_ptr<ClockTimer> m_avatarCheckTimer;
    std::unique_ptr<ClockTimer> m_offlineFlushTimer;
    QHash<QString, std::shared_ptr<ClockTimer>> m_delayedSendTimers;

    // stores of other parts of the session
    QHash<QString, IrcUserInfo> m_whoisCache;
    QHash<QString, IrcUserInfo> m_whoisInProgress;
    QHash<QString, qint64> m_lastPrivateSendAt;
    QHash<QString, QHash<QString, QString>> m_metadata;

    const IrcMessage *m_currentMessage = nullptr;   // the line being dispatched
    QStringView m_currentRawLine;                   // the text of that line, without CR LF

    // channels, queries and channel commands
    friend class IrcChannelHandlers;
    std::shared_ptr<struct ChannelSessionState> m_channelState;

    // messages in and out
    void registerMessageHandlers();
    void registerTagHandlers();
    void handlePrivmsg(const IrcMessage &message);
    void handleNotice(const IrcMessage &message);
    void handleTagmsg(const IrcMessage &message);
    bool completeNickStatus(const QString &text);
    void handleOwnEcho(const IrcMessage &message, const QString &key, const QString &text, const QString &wire,
                       bool isAction, const QString &suffixReply);
    // Drops what a split echo of this pending message collected so far.
    void forgetEchoAssembly(const QString &pendingId);
    void addIncomingMessage(ChatMessage message, const QString &account);
    IrcChannel &ensureConversation(const QString &key);
    // The record under the key, created (with the server's mode table) when missing.
    IrcChannel &ensureChannel(const QString &key);
    bool isMemberOf(const QString &key, const QString &nick) const;
    bool avatarTriggerAllowed(const QString &nick);
    ChatMessage ownCopy(const QString &key, const QString &text, bool isAction = false) const;
    QString maskedForConversation(const QString &target, const QString &text) const;
    void addOwnCopy(const QString &key, const ChatMessage &message);
    void armOfflineRetry();
    bool restoreAfterReconnectPending() const;
    void dropQueuedCopy(const OfflineQueuedMessage &entry, const QString &why);
    void updateMessage(const QString &key, qsizetype index, const ChatMessage &message);

    std::function<bool()> m_typingAllowed;
    QString m_defaultAwayMessage;
    std::shared_ptr<IrcHistoryHooks> m_historyHooks;
    bool m_historyBatchCollecting = false;
    ChatMessageList m_deferredBatchMessages;
    QHash<QString, std::function<void(int)>> m_nickStatusQueries;
    QHash<QString, quint64> m_nickStatusTokens;   // lower-case nick -> the request holding the entry
    OfflineQueue m_offlineQueue;
    RateStamps m_autoNoticeSentAt{5 * 60 * 1000};   // the +P answer goes to one nick at most this often
    RateStamps m_avatarTriggerAt{60 * 1000};         // one avatar refresh per nick in this time, whatever it sends
    // Own messages split over several lines: pending id -> the echoed part so far.
    QHash<QString, QString> m_echoAssembly;
    QHash<QString, QString> m_echoFirstMsgid;
    QHash<QString, ChatMessage> m_pinnedById;
    QHash<QString, QSet<QString>> m_pinnedIdsByChannel;
    std::function<QString(const QString &)> m_reactionEmoji;
    QSet<QString> m_pinsLoaded;


    // history batches and metadata
    void registerHistoryHandlers();
    // draft/multiline: the lines of an open batch, shown as one message when it closes.
    struct MultilineBatch {
        IrcMessage opening;
        QList<IrcMessage> lines;
        qsizetype bytes = 0;
        bool truncated = false;
    };
    bool handleMultilineBatch(const IrcMessage &message);
    void rememberNewestServerLines();
    QHash<QString, QDateTime> m_newestServerLine;   // channel -> newest server line seen
    QSet<QString> m_historyCatchUp;                  // channels re-joined after a reconnect
    bool collectMultilineLine(const IrcMessage &message);
    QHash<QString, MultilineBatch> m_multilineBatches;
    // Open batches of this connection: id -> replayed (history, playback).
    QHash<QString, bool> m_openBatches;
    bool m_currentLineReplayed = false;
    bool replayBatchLine(const IrcMessage &message) const;
    void trackBatch(const IrcMessage &message);
    // Private conversations caught up after a reconnect.
    void requestPrivateCatchUp();
    void onHistoryTarget(const IrcMessage &message);
    QDateTime m_newestLineAt;              // newest server time of a received line
    QDateTime m_privateCatchUpFrom;        // the reference of the running catch-up
    QSet<QString> m_privateCatchUpAsked;   // lower-case nicks asked in it
    QString m_historyBatchId;
    QString m_historyBatchTarget;
    QHash<QString, std::shared_ptr<ClockTimer>> m_metadataRetryTimers;   // lower-case target

    // keep-alive and reconnect
    std::function<void(const QString &)> m_rejoinHandler;
    std::function<void()> m_offlineFlushHandler;
    std::vector<std::shared_ptr<ClockTimer>> m_afterReconnectTimers;

    // avatar-version checks
    void stopAvatarChecks();
    std::function<void()> m_avatarVersionCheck;
    std::function<void()> m_clearAvatarCheckCounters;

    // ---- message operations: edits, read marks, temporary messages, delayed sends
public:
    // Own records only; a held message changes what will go out, a sent one is
    // edited by tag (a local "msg_" id is edited here only).
    bool editMessage(const QString &channel, const QString &msgid, const QString &newText);
    // Local only: nothing is sent for read marks.
    bool markMessageRead(const QString &channel, const QString &msgid, const QString &nick);
    bool setMessageExpiry(const QString &channel, const QString &msgid, qint64 durationMs);
    void startEphemeralSweep();
    void sweepExpiredMessages();
    bool removeExpiredMessage(const QString &key, const QString &msgid);
    // Ids removed as expired in this run, so a replay does not bring them back.
    bool wasRemovedAsExpired(const QString &msgid) const { return m_expiredIds.contains(msgid); }
    void markRemovedAsExpired(const QString &msgid) { m_expiredIds.insert(msgid); }
    // Runs with every sweep (the app-wide list plugs its own sweep in here).
    void setExpirySweepHook(std::function<void(qint64 nowMs)> hook) { m_expirySweepHook = std::move(hook); }
    // The newest held message of the conversation, or the one with `pendingId`.
    bool sendPendingPrivateNow(const QString &nick, const QString &pendingId = QString());
    bool sendPendingChannelNow(const QString &channel, const QString &pendingId = QString());
    // Seconds an own message waits before it goes out (0: at once).
    void setMessageSendDelayProvider(std::function<int()> seconds) { m_messageSendDelay = std::move(seconds); }
    bool hasDelayedSend(const QString &pendingId) const { return m_delayedSendTimers.contains(pendingId); }

private:
    struct HeldSend {
        QString key;
        QString target;   // as the line goes out: normalised channel or the nick as given
        QString text;     // unmasked
        QString replyTo;
    };
    void registerOperations();
    // The buffered record with this id in the conversation under `key` (its index in `index`), or null.
    const ChatMessage *recordById(const QString &key, const QString &msgid, qsizetype &index) const;
    // True when the message was held back by the send delay.
    bool holdOwnMessage(const QString &key, const QString &target, const QString &text, const QString &replyTo);
    void armDelayedSend(const QString &pendingId, qint64 ms);
    bool releaseHeldMessage(const QString &pendingId);
    bool sendHeldNow(const QString &key, const QString &pendingId);
    ChatMessageList dropExpiredFromBatch(ChatMessageList batch) const;
    std::function<int()> m_messageSendDelay;
    QHash<QString, HeldSend> m_heldSends;                 // pending id -> what goes out
    QHash<QString, QHash<QString, qint64>> m_expiringIds; // conversation key -> id -> expiry (ms)
    QSet<QString> m_expiredIds;
    std::function<void(qint64)> m_expirySweepHook;
    // ---- channel screens (IRCServiceChannelScreens.cpp)
public:
    // "MODE <channel>": the server answers with 324.
    void requestChannelModes(const QString &channel);
    void setChannelModeFlag(const QString &channel, QChar letter, bool on);
    // At least 1 sets the limit, anything else removes it; the record changes with the server's MODE.
    void setChannelLimit(const QString &channel, std::optional<int> limit);
    // A non-empty key sets it; none removes the one the record knows. The
    // record changes with the server's MODE, which also makes the key one of
    // channelKeys() for re-joins.
    void setChannelKey(const QString &channel, const std::optional<QString> &key);
    void notifyChannelChangeRefused(const QString &channel, const QString &text);

Q_SIGNALS:
    // The rows of a complete WHO reply with the mask its end (315) names.
    void whoResultsReceived(const QString &mask, const WhoRowList &rows);
    // The server refused a change of the channel (482, 467, 472, 525, 696).
    void channelChangeRefused(const QString &channel, const QString &text);

private:
    void registerChannelScreenHandlers();
    QHash<QString, QString> m_keysAsked;   // channel -> key of a +k not yet confirmed
    QString m_lastModeChannel;             // of the last MODE sent here (472 names no channel)

    // ---- operator tools (IRCServiceOperTools.cpp)
public:
    // TLS from the client to the server (or bouncer) in use, not downgraded.
    bool isLinkEncrypted() const;
    // Timed requests: their window's end is their normal end.
    void requestDie(const QString &reason = QString());
    void requestRestart(const QString &reason = QString());
    void requestSquit(const QString &server, const QString &reason = QString());
    // False (nothing written) for a password over a plain link or a bad argument.
    bool requestConnect(const QString &server, int port, const QString &password = QString());
    static constexpr qint64 operatorWindowMs = 3000;
    static constexpr qint64 connectWindowMs = 5000;
    // The results of the request just made go to `callback` once; it is then
    // removed. A request replaced by a newer one hands over what it had.
    // False (nothing kept) when no request is open.
    bool whenOperatorResultsReady(std::function<void(const QStringList &lines)> callback);
    int operatorResultsCallbackCount() const { return int(m_operWaiters.size()); }
    // Raw senders: false (nothing written) without a ready session, for a
    // blank inside a one-word argument or a password over a plain link.
    bool sendMkpasswd(const QString &password);
    bool sendTsctl(const QString &command);
    bool sendDccdeny(const QString &nick);
    bool sendUndccdeny(const QString &nick);
    bool sendSajoin(const QString &nick, const QString &channel);
    bool sendShun(const QString &mask, const QString &duration = QString(), const QString &reason = QString());
    bool sendZline(const QString &mask, const QString &duration = QString(), const QString &reason = QString());
    bool sendKline(const QString &mask, const QString &duration = QString(), const QString &reason = QString());
    bool sendGline(const QString &mask, const QString &duration = QString(), const QString &reason = QString());
    bool sendKill(const QString &nick, const QString &reason = QString());
    // To the operator service, only while the session is ready (never queued).
    bool sendLocops(const QString &text);
    bool sendAdmind(const QString &text);
    bool sendGlobops(const QString &text);
    bool sendWallops(const QString &text);
    bool sendSaprivmsg(const QString &nick, const QString &text);
    bool sendSvsnick(const QString &oldNick, const QString &newNick);
    bool sendSamode(const QString &channel, const QString &modes, const QString &target = QString());
    bool sendSapart(const QString &nick, const QString &channel);

private:
    void beginOperatorRequest(const QString &line, qint64 windowMs);
    void handOverOperatorResults(quint64 request, const QStringList &lines);
    bool sendOperatorLine(const QString &line);
    bool sendToOperService(const QString &text);
    bool sendOperatorMessage(const QString &command, const QString &text);
    bool sendBan(const QString &command, const QString &mask, const QString &duration, const QString &reason);
    struct OperatorResultsWaiter {
        quint64 request = 0;
        std::function<void(const QStringList &)> callback;
    };
    QList<OperatorResultsWaiter> m_operWaiters;
    quint64 m_operRequest = 0;
    std::unique_ptr<ClockTimer> m_operWindowTimer;
    QMetaObject::Connection m_operRouting;
};

IRCService &ircServiceProvider(AppContainer &container);

using MetadataMap = QHash<QString, QHash<QString, QString>>;

// The screens' view of the metadata the session holds, by lower-case target.
class MetadataNotifier final : public StateNotifier<MetadataMap>
{
public:
    explicit MetadataNotifier(IRCService &service);
    ~MetadataNotifier() override;
    void onMetadataChanged(const QString &target, const QString &key, const std::optional<QString> &value);

private:
    QMetaObject::Connection m_connection;
};

MetadataNotifier &metadataNotifierProvider(AppContainer &container);

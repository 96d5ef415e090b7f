// What the login screen asks of the session: a connect and a registration
// wait that say why they failed, the channels a reconnect rejoins, the nick
// service's STATUS query, the user's own retry and what a reconnect
// restores.
#include "irc/IRCService.h"

#include "core/Clock.h"
#include "core/NextSignal.h"
#include "irc/IrcRecords.h"
#include "irc/IrcSessionLog.h"

#include <QPointer>

namespace {
constexpr QStringView kTag = u"IRCService";
constexpr qint64 kNickStatusTimeoutMs = 10'000;
constexpr qint64 kIdentifyAfterMs = 2'500;
constexpr qint64 kFirstRejoinMs = 3'200;
constexpr qint64 kRejoinStepMs = 450;
constexpr qint64 kFlushAfterMs = 6'200;
} // namespace

// Connects and turns a failure into a kind the login screen can tell apart. The arguments are
// taken by value because the coroutine keeps them across its suspension.
QCoro::Task<IRCService::LoginStep> IRCService::openForLogin(QString host, QString nick, int port, bool tls,
                                                           QString bouncerPassword)
{
    QPointer<IRCService> self(this);
    // The connection goes first when the session is destroyed: its end is the session's.
    QPointer<IrcConnection> link(m_connection.get());
    const IrcResult result = co_await connect(std::move(host), std::move(nick), port, tls, std::move(bouncerPassword));
    if (result.ok)
        co_return LoginStep{};
    // A session destroyed meanwhile ends the attempt; its members are gone.
    if (!self || !link)
        co_return LoginStep{LoginErrorKind::Other, result.error};
    // Tested before the certificate, so a problem with the nick is reported as such and not as a
    // failure of the connection.
    if (m_nickProblem)
        co_return LoginStep{LoginErrorKind::Nick, result.error};
    // The socket layer knows an untrusted peer; every other failure to open is "unreachable".
    const LoginErrorKind kind = lastConnectCertificateError() ? LoginErrorKind::Tls : LoginErrorKind::Unreachable;
    co_return LoginStep{kind, result.error};
}

// Waits for registration and classifies the end: Unreachable if there was no registration to wait
// for, Timeout if it is still open, Nick or Other if it finished with a failure.
QCoro::Task<IRCService::LoginStep> IRCService::waitForLoginRegistration(qint64 timeoutMs)
{
    // Taken before the wait, so its state can be read afterwards even if the connection has moved
    // on to another registration. The shared pointer keeps it alive.
    const std::shared_ptr<IrcCompletion> completion = m_connection->registration();
    QPointer<IrcConnection> link(m_connection.get());
    const IrcResult result = co_await waitForRegistration(timeoutMs);
    if (result.ok)
        co_return LoginStep{};
    // Must come before m_nickProblem is read below: without the connection the session's members
    // may be gone as well.
    if (!link)
        co_return LoginStep{LoginErrorKind::Other, result.error};
    if (!completion)
        co_return LoginStep{LoginErrorKind::Unreachable, result.error};
    // Still open when the wait ended: no 001 in time.
    if (!completion->isDone())
        co_return LoginStep{LoginErrorKind::Timeout, result.error};
    co_return LoginStep{m_nickProblem ? LoginErrorKind::Nick : LoginErrorKind::Other, result.error};
}

// Keeps the order of first appearance and drops blanks, names without a leading # and duplicates.
// For example " #qt", "chat", "" and "#qt " leave a single entry, since both forms of #qt trim to
// the same text.
QStringList IRCService::normaliseAutojoinChannels(const QStringList &channels)
{
    QStringList out;
    for (const QString &entry : channels) {
        const QString trimmed = entry.trimmed();
        if (trimmed.isEmpty() || !trimmed.startsWith(u'#'))
            continue;
        const QString name = normalizeChannelName(trimmed);
        if (!name.isEmpty() && !out.contains(name))
            out.append(name);
    }
    return out;
}

void IRCService::setAutojoin(const QStringList &channels, const std::optional<QString> &password)
{
    // A missing or blank password leaves the stored one as it is. Trimming serves only this test;
    // the password is passed on unchanged.
    if (password && !password->trimmed().isEmpty())
        setIdentifyPassword(*password);
    m_registry.setRemembered(normaliseAutojoinChannels(channels));
    ircLog("🔍", u"AUTOJOIN", QStringLiteral("Canales recordados: ") + m_registry.remembered().join(QStringLiteral(", ")));
}

// Asks the nick service for a STATUS level and returns it, or nullopt when no answer comes within
// 10 s.
QCoro::Task<std::optional<int>> IRCService::queryNickStatus(QString nick)
{
    struct Pending {
        std::optional<int> level;
        bool done = false;
        IrcWaker waker;
    };
    // Shared by the coroutine, the reply callback and the time-out, so it lives until the last of
    // them lets go. Whichever of reply and time-out comes first sets done, and the other then does
    // nothing.
    auto pending = std::make_shared<Pending>();
    const QString key = nick.trimmed().toLower();
    // A newer request for the same nick takes the entry; this one then ends at its own time-out.
    const quint64 token = m_nickStatusTokens.value(key) + 1;
    m_nickStatusTokens.insert(key, token);
    // Registered before the query is sent, so even a very quick reply finds its callback.
    expectNickStatus(nick, [pending](int level) {
        if (pending->done)
            return;
        pending->done = true;
        pending->level = level;
        pending->waker.fire();
    });
    sendRaw(QStringLiteral("PRIVMSG ") + m_config.nickServiceNick + QStringLiteral(" :STATUS ") + nick,
            Priority::Background);
    QPointer<IRCService> self(this);
    m_clock.singleShot(kNickStatusTimeoutMs, &pending->waker, [self, pending, key, token] {
        if (pending->done)
            return;
        // Removes the entry only if it still belongs to this request. If "Bot" and then "bot" are
        // queried, both use the key "bot" with tokens 1 and 2; the first time-out sees 2 and
        // leaves the newer entry in place.
        if (self && self->m_nickStatusTokens.value(key) == token)
            self->m_nickStatusQueries.remove(key);
        pending->done = true;
        pending->waker.fire();
    });
    // A reply that came before this point has already fired the waker, and waiting for that signal
    // now would miss it. After the wait only pending is read, so the session itself may be gone.
    if (!pending->done) {
        auto woken = nextSignal(&pending->waker, &IrcWaker::woken);
        co_await woken;
    }
    co_return pending->level;
}

bool IRCService::reconnectNow()
{
    return m_connection->reconnectNow();
}

// Joins the given channels in steps, at 3200, 3650 and 4100 ms for three of them. These timers are
// not kept for cancelling; the checks inside each callback make an outdated one do nothing.
void IRCService::joinKeptChannels(const QStringList &channels)
{
    constexpr qint64 kFirstJoinMs = 3'200;
    constexpr qint64 kJoinStepMs = 450;
    const quint64 generation = m_connection->generation();
    QPointer<IRCService> self(this);
    const QStringList names = normaliseAutojoinChannels(channels);
    for (qsizetype j = 0; j < names.size(); ++j) {
        const QString channel = names[j];
        m_clock.singleShot(kFirstJoinMs + kJoinStepMs * j, this, [self, generation, channel] {
            if (!self || self->m_connection->generation() != generation || !self->isConnected() || !self->isSocketOpen())
                return;
            // The channel may have been joined or requested some other way during the delay, and a
            // second JOIN would be pointless.
            if (self->m_registry.joined().contains(channel) || self->m_registry.pending().contains(channel))
                return;
            ircLog("🚪", kTag, QStringLiteral("Entrando en canal conservado: ") + channel);
            if (self->m_rejoinHandler)
                self->m_rejoinHandler(channel);
            else
                self->sendRaw(QStringLiteral("JOIN ") + channel, Priority::Background);
        });
    }
}

// Each step is a single-shot timer kept in m_afterReconnectTimers, so a new reconnect can stop
// what the last one left behind. Nothing is sent to a channel directly from this call.
void IRCService::afterReconnect()
{
    for (const auto &timer : std::as_const(m_afterReconnectTimers))
        timer->stop();
    m_afterReconnectTimers.clear();
    auto later = [this](qint64 ms, std::function<void()> fn) {
        std::shared_ptr<ClockTimer> timer = m_clock.createTimer();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &ClockTimer::timeout, this, std::move(fn));
        timer->start(ms);
        m_afterReconnectTimers.push_back(std::move(timer));
    };
    const quint64 generation = m_connection->generation();
    // Evaluated when a timer fires, not when it is planned: the link must be up and still be the
    // one this restore was started for.
    auto stillHere = [this, generation] { return isConnected() && isSocketOpen() && m_connection->generation() == generation; };

    if (!m_restoreIdentifyPassword.isEmpty()) {
        later(kIdentifyAfterMs, [this, stillHere] {
            // The password is read again from the member, so clearing it during the 2.5 s cancels
            // the identify. The step comes 700 ms before the first rejoin.
            if (!stillHere() || m_restoreIdentifyPassword.isEmpty())
                return;
            try {
                identifyNick(m_restoreIdentifyPassword);
            } catch (const std::exception &e) {
                ircLog("⚠️", kTag, QStringLiteral("Restaurar NickServ falló: ") + QString::fromUtf8(e.what()));
            }
        });
    }
    requestPrivateCatchUp();
    const QStringList channels = m_registry.remembered();
    m_historyCatchUp.clear();
    for (const QString &channel : channels) {
        if (m_newestServerLine.contains(channel))
            m_historyCatchUp.insert(channel);
    }
    for (qsizetype j = 0; j < channels.size(); ++j) {
        const QString channel = channels[j];
        // Spacing the rejoins by 450 ms avoids sending all JOINs in one burst after registration.
        later(kFirstRejoinMs + kRejoinStepMs * j, [this, stillHere, channel] {
            if (!stillHere())
                return;
            ircLog("🚪", kTag, QStringLiteral("Restaurando canal tras reconexión: ") + channel);
            // A failure is caught per channel, so one that cannot be restored does not hold up the
            // others.
            try {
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
    // Each channel adds 450 ms, so the flush keeps its distance from the last rejoin; with no
    // channels it runs at 6200 ms.
    later(kFlushAfterMs + kRejoinStepMs * channels.size(), [this] {
        if (m_offlineFlushHandler)
            m_offlineFlushHandler();
    });
}

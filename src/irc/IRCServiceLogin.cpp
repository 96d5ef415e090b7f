// What the login screen asks of the session: a connect and a registration
// wait that say why they failed, the channels a reconnect rejoins, the nick
// service's STATUS query and the user's own retry.
#include "irc/IRCService.h"

#include "core/Clock.h"
#include "core/NextSignal.h"
#include "irc/IrcRecords.h"
#include "irc/IrcSessionLog.h"

#include <QPointer>

namespace {
constexpr QStringView kTag = u"IRCService";
constexpr qint64 kNickStatusTimeoutMs = 10'000;
} // namespace

QCoro::Task<IRCService::LoginStep> IRCService::openForLogin(QString host, QString nick, int port, bool tls,
                                                           QString bouncerPassword)
{
    QPointer<IRCService> self(this);
    const IrcResult result = co_await connect(std::move(host), std::move(nick), port, tls, std::move(bouncerPassword));
    if (result.ok)
        co_return LoginStep{};
    // A session destroyed meanwhile ends the attempt; its members are gone.
    if (!self)
        co_return LoginStep{LoginErrorKind::Other, result.error};
    if (m_nickProblem)
        co_return LoginStep{LoginErrorKind::Nick, result.error};
    // The socket layer knows an untrusted peer; every other failure to open is "unreachable".
    const LoginErrorKind kind = m_lastOpenCertificateError ? LoginErrorKind::Tls : LoginErrorKind::Unreachable;
    co_return LoginStep{kind, result.error};
}

QCoro::Task<IRCService::LoginStep> IRCService::waitForLoginRegistration(qint64 timeoutMs)
{
    const std::shared_ptr<IrcCompletion> completion = m_registration;
    const IrcResult result = co_await waitForRegistration(timeoutMs);
    if (result.ok)
        co_return LoginStep{};
    if (!completion)
        co_return LoginStep{LoginErrorKind::Unreachable, result.error};
    // Still open when the wait ended: no 001 in time.
    if (!completion->isDone())
        co_return LoginStep{LoginErrorKind::Timeout, result.error};
    co_return LoginStep{m_nickProblem ? LoginErrorKind::Nick : LoginErrorKind::Other, result.error};
}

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
    if (password && !password->trimmed().isEmpty())
        setIdentifyPassword(*password);
    m_registry.setRemembered(normaliseAutojoinChannels(channels));
    ircLog("🔍", u"AUTOJOIN", QStringLiteral("Canales recordados: ") + m_registry.remembered().join(QStringLiteral(", ")));
}

QCoro::Task<std::optional<int>> IRCService::queryNickStatus(QString nick)
{
    struct Pending {
        std::optional<int> level;
        bool done = false;
        IrcWaker waker;
    };
    auto pending = std::make_shared<Pending>();
    const QString key = nick.trimmed().toLower();
    // A newer request for the same nick takes the entry; this one then ends at its own time-out.
    const quint64 token = m_nickStatusTokens.value(key) + 1;
    m_nickStatusTokens.insert(key, token);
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
        if (self && self->m_nickStatusTokens.value(key) == token)
            self->m_nickStatusQueries.remove(key);
        pending->done = true;
        pending->waker.fire();
    });
    if (!pending->done) {
        auto woken = nextSignal(&pending->waker, &IrcWaker::woken);
        co_await woken;
    }
    co_return pending->level;
}

bool IRCService::reconnectNow()
{
    if (m_connected || m_connectInFlight || m_reconnecting || m_closedByUser)
        return false;
    ircLog("🔄", kTag, QStringLiteral("Reconexión pedida por el usuario"));
    cancelTimer(m_reconnectTimer);
    m_reconnectAttempts = 0;
    reconnect(QStringLiteral("user_retry"));
    return true;
}

void IRCService::joinKeptChannels(const QStringList &channels)
{
    constexpr qint64 kFirstJoinMs = 3'200;
    constexpr qint64 kJoinStepMs = 450;
    const quint64 generation = m_connectGeneration;
    QPointer<IRCService> self(this);
    const QStringList names = normaliseAutojoinChannels(channels);
    for (qsizetype j = 0; j < names.size(); ++j) {
        const QString channel = names[j];
        m_clock.singleShot(kFirstJoinMs + kJoinStepMs * j, this, [self, generation, channel] {
            if (!self || self->m_connectGeneration != generation || !self->m_connected || !self->isSocketOpen())
                return;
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

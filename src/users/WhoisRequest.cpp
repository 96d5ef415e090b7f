/*
 * Runs one WHOIS lookup to a single end: a record, from the cache or the session, or a timeout.
 * Setting m_ended makes the first outcome win. The request deletes itself after emitting ended(),
 * so callers must not keep its pointer beyond that.
 */
#include "users/WhoisRequest.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "irc/IRCService.h"
#include "users/RobotRule.h"

bool isOfficialNetworkBot(const RobotRule &rule, const QString &conversation, const IrcUserInfo &record)
{
    // Nick, conversation and host must all match; the nick alone is not enough.
    return record.nick.toLower() == u"parlavox" && conversation.toLower() == u"#parlavox"
           && rule.isRobotHost(record.host.value_or(QString()));
}

WhoisRequest *WhoisRequest::start(IRCService &irc, Clock &clock, const QString &nick, std::unique_ptr<WhoisRequestHost> host,
                                  QObject *context)
{
    auto *request = new WhoisRequest(irc, clock, nick.trimmed(), std::move(host), context);
    request->run();
    return request;
}

// A null host is replaced by a plain WhoisRequestHost, so later calls need no null check.
WhoisRequest::WhoisRequest(IRCService &irc, Clock &clock, const QString &nick, std::unique_ptr<WhoisRequestHost> host,
                           QObject *context)
    : QObject(context), m_irc(irc), m_clock(clock), m_nick(nick),
      m_host(host ? std::move(host) : std::make_unique<WhoisRequestHost>())
{
}

WhoisRequest::~WhoisRequest()
{
    QObject::disconnect(m_listener);
}

QString WhoisRequest::timeoutText(const QString &nick)
{
    return QStringLiteral("No se recibió respuesta WHOIS para ") + nick + QStringLiteral(". Intenta de nuevo.");
}

void WhoisRequest::run()
{
    Log::info(u"WHOIS", QStringLiteral("🔍 [WHOIS] Solicitando información de: ") + m_nick);
    m_pending = true;
    // Clearing m_pending stops a later second close, but the lookup goes on and its answer can
    // still open. The QPointer covers a callback that comes after the request is gone.
    m_closeProgress = m_host->showProgress(m_nick, [self = QPointer(this)] {
        if (self)
            self->m_pending = false;
    });
    m_timer = m_clock.createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &ClockTimer::timeout, this, &WhoisRequest::onTimeout);
    m_timer->start(timeoutMs);
    // The timer and listener must exist before the cache is read, since finish stops one and
    // disconnects the other.
    m_listener = connect(&m_irc, &IRCService::whoisReceived, this, &WhoisRequest::onRecord);
    if (const auto cached = m_irc.whoisCached(m_nick))
        finish(*cached);
}

void WhoisRequest::onRecord(const IrcUserInfo &record)
{
    if (m_ended)
        return;
    Log::info(u"WHOIS", QStringLiteral("🔍 [WHOIS] Información recibida para: ") + record.nick
                            + QStringLiteral(" (buscando: ") + m_nick + u')');
    if (record.nick.toLower() != m_nick.toLower())
        return;
    // An away line (301) reports the record while the reply is still open.
    const auto &open = m_irc.whoisInProgress();
    // Returning here leaves the request waiting for a later report or the timeout.
    for (auto it = open.cbegin(); it != open.cend(); ++it)
        if (it.key().compare(m_nick, Qt::CaseInsensitive) == 0)
            return;
    finish(record);
}

void WhoisRequest::onTimeout()
{
    if (m_ended)
        return;
    m_ended = true;
    QObject::disconnect(m_listener);
    // If the screen is gone the toast is skipped, but ended() is still emitted.
    if (m_host->screenShown()) {
        closeProgress();
        m_host->showToast(timeoutText(m_nick), 3000);
    }
    Q_EMIT ended();
    deleteLater();
}

void WhoisRequest::finish(const std::optional<IrcUserInfo> &record)
{
    m_ended = true;
    QObject::disconnect(m_listener);
    m_timer->stop();
    if (!m_host->screenShown()) {
        Q_EMIT ended();
        deleteLater();
        return;
    }
    closeProgress();
    // Copied because the dialog opens after a delay, when the caller's record may be gone. The
    // screen is checked again then, as it can close meanwhile.
    const IrcUserInfo answer = *record;
    m_clock.singleShot(openDelayMs, this, [this, answer] {
        if (m_host->screenShown())
            m_host->openDialog(answer);
        Q_EMIT ended();
        deleteLater();
    });
}

void WhoisRequest::closeProgress()
{
    if (m_pending && m_closeProgress)
        m_closeProgress();
    m_pending = false;
}

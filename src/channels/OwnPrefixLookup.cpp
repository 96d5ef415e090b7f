/*
 * Finds the user's own prefix in a channel, first in the stored channel record and then by asking
 * the server. lookupOwnChannelPrefix() is the entry point; when the record has no prefix it starts
 * an OwnPrefixLookup and suspends until that object finishes by reply or timeout. A prefix
 * obtained this way is written back to the session, so the record can answer next time.
 */
#include "channels/OwnPrefixLookup.h"

#include "channels/ChannelRules.h"
#include "core/Clock.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

OwnPrefixLookup::OwnPrefixLookup(IRCService &irc, QString ownNick, QString mask, QObject *parent)
    : QObject(parent), m_irc(irc), m_nick(std::move(ownNick)), m_mask(std::move(mask))
{
}

OwnPrefixLookup::~OwnPrefixLookup() { removeListener(); }

void OwnPrefixLookup::start()
{
    // Listener and timer are set up before the request goes out, so even a reply delivered during
    // sendWho() is caught.
    m_listener = m_irc.addListener(&IRCService::whoResultsReceived, this,
                                   [this](const QString &mask, const WhoRowList &rows) { onUserList(mask, rows); });
    m_timer = m_irc.clock().createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &ClockTimer::timeout, this, &OwnPrefixLookup::onTimeout);
    m_timer->start(timeoutMs);
    m_irc.sendWho(m_mask);
}

void OwnPrefixLookup::onUserList(const QString &mask, const WhoRowList &rows)
{
    // Another WHO's reply (the session's own after a join, a "WHO 0" search) is not ours.
    if (m_done || !whoMaskMatches(m_mask, mask))
        return;
    // Stays empty when the nick is not listed or its status gives no symbol. Both still finish the
    // lookup at once, without waiting for the timeout.
    std::optional<QString> found;
    for (const WhoRow &row : rows) {
        if (row.nick.isEmpty() || row.nick.compare(m_nick, Qt::CaseInsensitive) != 0)
            continue;
        const QString symbol = prefixFromStatus(row.status, m_irc.modeTable());
        if (!symbol.isEmpty())
            found = symbol;
        break;
    }
    finish(found);
}

void OwnPrefixLookup::onTimeout() { finish(std::nullopt); }

void OwnPrefixLookup::removeListener()
{
    if (m_listener)
        disconnect(m_listener);
    m_listener = {};
}

// The first outcome wins and later calls return early. The result is stored before the signal,
// because the waiting coroutine reads prefix() as soon as it resumes.
void OwnPrefixLookup::finish(std::optional<QString> prefix)
{
    if (m_done)
        return;
    m_done = true;
    m_prefix = std::move(prefix);
    removeListener();
    if (m_timer)
        m_timer->stop();
    Q_EMIT finished();
}

QCoro::Task<OwnPrefixResult> lookupOwnChannelPrefix(IRCService &irc, ChannelStatesNotifier &states,
                                                    std::optional<QString> ownNick, QString conversation)
{
    const QHash<QString, IrcChannel> &map = states.state();
    const QString key = channelMapKey(map.keys(), conversation.toLower());
    const auto record = map.constFind(key);
    if (record == map.constEnd() || !ownNick || ownNick->isEmpty())
        co_return OwnPrefixResult{};
    const qsizetype index = record->indexOfUser(*ownNick);
    if (index < 0)
        co_return OwnPrefixResult{};
    // Nick and mode table are copied because the map and its iterator may no longer be valid after
    // the suspension below.
    const QString storedNick = record->users[index];
    const std::shared_ptr<const IrcModeTable> table = record->modeTable;
    std::optional<QString> prefix = record->prefixOf(storedNick);
    // An empty prefix counts as unknown, so it also leads to a WHO.
    if (prefix && prefix->isEmpty())
        prefix.reset();
    if (!prefix) {
        QPointer<IRCService> session(&irc);
        auto lookup = std::make_unique<OwnPrefixLookup>(irc, *ownNick, conversation);
        lookup->start();
        // If the lookup has already finished, its signal has fired and awaiting it would never
        // resume.
        if (!lookup->isDone())
            co_await qCoro(lookup.get(), &OwnPrefixLookup::finished);
        prefix = lookup->prefix();
        // The session may have ended or the channel may have been left during the wait, so both
        // are checked again. Listeners are notified only if the store reports success.
        if (prefix && session) {
            // The prefix found goes into the session's record of the channel.
            if (session->channels().contains(key)
                && session->channelRegistry().storeUserPrefix(key, storedNick, *prefix))
                session->notifyChannelUsersChanged(key);
        }
    }
    co_return OwnPrefixResult{prefix, isStaffPrefix(prefix, *table)};
}

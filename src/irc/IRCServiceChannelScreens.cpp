// What the channel screens need of the session: the MODE senders of the
// modes screen, the WHO result with the mask it answers, the refusals of a
// channel change, and the keys the server confirmed.

#include "irc/IrcChannelSession.h"

#include "irc/IrcSessionLog.h"

namespace {

QString modeLine(const QString &channel) { return QStringLiteral("MODE ") + normalizeChannelName(channel); }

// Whether a server MODE line sets (+k) or clears (-k) the channel key.
struct KeyChange {
    bool seen = false;
    bool added = false;
};

KeyChange keyChangeOf(QStringView modes)
{
    KeyChange change;
    bool adding = true;
    for (const QChar c : modes) {
        if (c == u'+' || c == u'-') {
            adding = c == u'+';
            continue;
        }
        if (c == u'k') {
            change.seen = true;
            change.added = adding;
        }
    }
    return change;
}

} // namespace

void IRCService::requestChannelModes(const QString &channel) { sendRaw(modeLine(channel)); }

void IRCService::setChannelModeFlag(const QString &channel, QChar letter, bool on)
{
    m_lastModeChannel = normalizeChannelName(channel);
    sendRaw(modeLine(channel) + (on ? QStringLiteral(" +") : QStringLiteral(" -")) + letter);
}

void IRCService::setChannelLimit(const QString &channel, std::optional<int> limit)
{
    // The record follows the server's MODE line, not the request: a refused
    // change must not show a limit that is not in force.
    m_lastModeChannel = normalizeChannelName(channel);
    if (limit && *limit >= 1)
        sendRaw(modeLine(channel) + QStringLiteral(" +l ") + QString::number(*limit));
    else
        sendRaw(modeLine(channel) + QStringLiteral(" -l"));
}

void IRCService::setChannelKey(const QString &channel, const std::optional<QString> &key)
{
    const QString name = normalizeChannelName(channel);
    m_lastModeChannel = name;
    if (key && !key->isEmpty()) {
        m_keysAsked.insert(name, *key);
        sendRaw(modeLine(channel) + QStringLiteral(" +k ") + *key);
        return;
    }
    const IrcChannel *rec = this->channel(name);
    const QString known = rec && rec->key ? *rec->key : QString();
    m_keysAsked.remove(name);
    sendRaw(modeLine(channel) + (known.isEmpty() ? QStringLiteral(" -k") : QStringLiteral(" -k ") + known));
}

void IRCService::notifyChannelChangeRefused(const QString &channel, const QString &text)
{
    guardedEmit("cambio de canal rechazado", [&] { Q_EMIT channelChangeRefused(channel, text); });
}

void IRCService::registerChannelScreenHandlers()
{
    // Before the channel handlers: the end of a WHO hands its rows to them.
    m_dispatcher.add(u"315", [this](const IrcMessage &m) {
        if (!m_channelState)
            return;
        const QString mask = m.param(1);
        const WhoRowList rows = m_channelState->whoRows;
        guardedEmit("WHO", [&] { Q_EMIT whoResultsReceived(mask, rows); });
    });
    // A change of a channel the server refused: a line in that channel and the event.
    for (QStringView numeric : {u"482", u"467", u"472", u"525", u"696"}) {
        m_dispatcher.add(numeric, [this](const IrcMessage &m) {
            QString channel;
            for (qsizetype i = 1; i < m.params.size() - 1; ++i)
                if (m.params[i].startsWith(u'#')) {
                    channel = normalizeChannelName(m.params[i]);
                    break;
                }
            if (channel.isEmpty())
                channel = m_lastModeChannel;   // 472 names the letter, not the channel
            if (channel.isEmpty())
                return;
            QString text = m.params.size() >= 2 ? m.params.last().trimmed() : QString();
            if (m.numeric() == 472 && m.params.size() >= 3)
                text = m.params[1] + QLatin1Char(' ') + text;
            if (text.isEmpty())
                text = QStringLiteral("El servidor rechazó el cambio");
            m_keysAsked.remove(channel);
            ircLog("🚫", u"IRC", QStringLiteral("Cambio rechazado en ") + channel + QStringLiteral(": ") + text);
            postSystemMessage(channel, text);
            notifyChannelChangeRefused(channel, text);
        });
    }
    // A key asked for here counts for re-joins once the server confirms it.
    m_dispatcher.add(u"MODE", [this](const IrcMessage &m) {
        if (m.params.size() < 2 || !m.params[0].startsWith(u'#') || m.source.isEmpty())
            return;
        const QString name = normalizeChannelName(m.params[0]);
        const KeyChange change = keyChangeOf(m.params[1]);
        if (!change.seen)
            return;
        if (change.added) {
            if (const auto asked = m_keysAsked.constFind(name); asked != m_keysAsked.constEnd())
                m_registry.setKey(name, *asked);
        } else {
            m_registry.dropKey(name);
        }
        m_keysAsked.remove(name);
    });
}

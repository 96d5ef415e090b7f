#include "irc/IRCService.h"
#include "irc/IrcChannelSession.h"

void IRCService::setOwnMetadata(const QString &key, const std::optional<QString> &value)
{
    if (!supportsMetadata())
        return;
    QString text = value.value_or(QString());
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    if (text.isEmpty())
        sendRaw(QStringLiteral("METADATA * SET ") + key);
    else
        sendRaw(QStringLiteral("METADATA * SET ") + key + QStringLiteral(" :") + text);
}

void IRCService::requestBoundedWhois(const QStringList &nicks)
{
    if (m_connected && isSocketOpen())
        IrcChannelHandlers::autoWhois(*this, nicks);
}

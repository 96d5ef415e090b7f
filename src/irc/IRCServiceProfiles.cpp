#include "irc/IRCService.h"
#include "irc/IrcChannelSession.h"

void IRCService::setOwnMetadata(const QString &key, const std::optional<QString> &value)
{
    // "*" is the own nick; line feeds become spaces, an empty value removes the key.
    setMetadata(QStringLiteral("*"), key, value);
}

void IRCService::requestBoundedWhois(const QStringList &nicks)
{
    if (isConnected() && isSocketOpen())
        IrcChannelHandlers::autoWhois(*this, nicks);
}

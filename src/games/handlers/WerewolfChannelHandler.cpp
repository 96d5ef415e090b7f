/*
 * Watches the session's own joins for the game channel and passes each reported one on as a
 * signal. The single handler is a child of the service, so of() can find it again by type.
 */
#include "games/handlers/WerewolfChannelHandler.h"

#include "irc/OwnJoinWatch.h"

WerewolfChannelHandler &WerewolfChannelHandler::of(IRCService &service)
{
    if (auto *existing = service.findChild<WerewolfChannelHandler *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new WerewolfChannelHandler(service);
}

WerewolfChannelHandler::WerewolfChannelHandler(IRCService &service) : QObject(&service)
{
    watchOwnJoins(service, *this,
                  OwnJoinWatch{{QStringLiteral("#werewolf")}, "🐺", QStringLiteral("Detectado canal de juego Werewolf: "), {"canal #werewolf", "❌", u"IRC"}},
                  [this](const QString &channel) { Q_EMIT werewolfChannelJoined(channel); });
}

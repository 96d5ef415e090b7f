#include "games/handlers/WerewolfChannelHandler.h"

#include "core/Clock.h"
#include "irc/IrcSessionLog.h"

WerewolfChannelHandler &WerewolfChannelHandler::of(IRCService &service)
{
    if (auto *existing = service.findChild<WerewolfChannelHandler *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new WerewolfChannelHandler(service);
}

WerewolfChannelHandler::WerewolfChannelHandler(IRCService &service) : QObject(&service), m_service(service)
{
    connect(&service, &IRCService::ownChannelJoined, this, &WerewolfChannelHandler::onJoined);
}

void WerewolfChannelHandler::onJoined(const QString &channel)
{
    if (channel.toLower() != u"#werewolf")
        return;
    ircLog("🐺", u"IRC", QStringLiteral("Detectado canal de juego Werewolf: ") + channel);
    m_service.clock().singleShot(signalDelayMs, this, [this, channel] {
        m_service.guardedEmit(IRCService::ListenerList{"canal #werewolf", "❌", u"IRC"},
                              [&] { Q_EMIT werewolfChannelJoined(channel); });
    });
}

#include "assistant/handlers/HelpChannelHandler.h"

#include "core/Clock.h"
#include "irc/IrcSessionLog.h"

HelpChannelHandler &HelpChannelHandler::of(IRCService &service)
{
    if (auto *existing = service.findChild<HelpChannelHandler *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new HelpChannelHandler(service);
}

HelpChannelHandler::HelpChannelHandler(IRCService &service) : QObject(&service), m_service(service)
{
    connect(&service, &IRCService::ownChannelJoined, this, &HelpChannelHandler::onJoined);
}

void HelpChannelHandler::onJoined(const QString &channel)
{
    const QString lower = channel.toLower();
    if (lower != u"#ayuda" && lower != u"#cau")
        return;
    ircLog("🤖", u"IRC", QStringLiteral("Detectado canal de ayuda: ") + channel);
    m_service.clock().singleShot(signalDelayMs, this, [this, channel] {
        m_service.guardedEmit(IRCService::ListenerList{"canal de ayuda", "❌", u"IRC"},
                              [&] { Q_EMIT helpChannelJoined(channel); });
    });
}

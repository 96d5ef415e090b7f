/*
 * Turns the session's own joins of #ayuda and #cau into helpChannelJoined.
 */
#include "assistant/handlers/HelpChannelHandler.h"

#include "irc/OwnJoinWatch.h"

HelpChannelHandler &HelpChannelHandler::of(IRCService &service)
{
    // The service's direct children act as the registry: a second call finds the first handler
    // instead of watching the joins twice.
    if (auto *existing = service.findChild<HelpChannelHandler *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new HelpChannelHandler(service);
}

HelpChannelHandler::HelpChannelHandler(IRCService &service) : QObject(&service)
{
    watchOwnJoins(service, *this,
                  OwnJoinWatch{{QStringLiteral("#ayuda"), QStringLiteral("#cau")}, "🤖", QStringLiteral("Detectado canal de ayuda: "), {"canal de ayuda", "❌", u"IRC"}},
                  [this](const QString &channel) { Q_EMIT helpChannelJoined(channel); });
}

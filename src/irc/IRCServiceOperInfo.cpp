#include "irc/IRCService.h"

void IRCService::sendRawCommand(const QString &line)
{
    sendRaw(line);
}

void IRCService::requestLinks() { sendOperatorRequest(QStringLiteral("LINKS")); }
void IRCService::requestStats(const QString &type) { sendOperatorRequest(QStringLiteral("STATS ") + type); }
void IRCService::requestTrace(const QString &target) { sendOperatorRequest(QStringLiteral("TRACE ") + target); }
void IRCService::requestNetworkMap() { sendOperatorRequest(QStringLiteral("MAP")); }
void IRCService::requestMotd() { sendOperatorRequest(QStringLiteral("MOTD")); }
void IRCService::requestServerVersion() { sendOperatorRequest(QStringLiteral("VERSION")); }
void IRCService::requestAdminInfo() { sendOperatorRequest(QStringLiteral("ADMIN")); }
void IRCService::requestLusers() { sendOperatorRequest(QStringLiteral("LUSERS")); }
void IRCService::requestServerTime() { sendOperatorRequest(QStringLiteral("TIME")); }
void IRCService::requestRehash() { sendOperatorRequest(QStringLiteral("REHASH")); }

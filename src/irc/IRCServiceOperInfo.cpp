#include "irc/IRCService.h"

void IRCService::sendRawCommand(const QString &line)
{
    sendRaw(line);
}

// The information requests are in IRCServiceOperTools.cpp, with the operator tools.

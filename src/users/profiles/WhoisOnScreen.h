#pragma once

#include "irc/IrcRecords.h"

#include <QString>

class ScreenHost;
class WhoisRequest;

// The chat screen's WHOIS: the caller has sent "WHOIS <nick>"; this waits
// for the answer with its progress card and opens the dialog.
WhoisRequest *requestWhoisAndShow(ScreenHost &screen, const QString &nick);
void openWhoisDialog(ScreenHost &screen, const IrcUserInfo &record);
// The own sheet's "Whois" row (the sheet is already closed).
void showOwnWhois(ScreenHost &screen, const QString &nick);
// The official robot of #parlavox: its nick, its channel on screen, the robot host.
bool isOfficialNetworkBot(ScreenHost &screen, const IrcUserInfo &record);

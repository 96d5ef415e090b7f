#pragma once

#include "irc/IrcRecords.h"

#include <QString>

class ChatScreen;
class WhoisRequest;

// The chat screen's WHOIS: the caller has sent "WHOIS <nick>"; this waits
// for the answer with its progress card and opens the dialog.
WhoisRequest *requestWhoisAndShow(ChatScreen &screen, const QString &nick);
void openWhoisDialog(ChatScreen &screen, const IrcUserInfo &record);
// The own sheet's "Whois" row (the sheet is already closed).
void showOwnWhois(ChatScreen &screen, const QString &nick);
// The official robot of #parlavox: its nick, its channel on screen, the robot host.
bool isOfficialNetworkBot(ChatScreen &screen, const IrcUserInfo &record);

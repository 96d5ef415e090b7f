#pragma once

#include "irc/IrcRecords.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Pure rules the channel handlers share: mode changes over the server's mode
// table, the entries of a NAMES reply, server names, join refusal texts.

// Applies a MODE change ("+ov-k", its arguments) to the record, reading which
// letters are roles, lists, arguments or flags from the record's mode table.
// Prefix letters keep every role a user holds (highest first), so taking one
// role back leaves the others. True when anything changed.
bool applyModes(IrcChannel &channel, QStringView modeText, const QStringList &arguments);

// One entry of a NAMES reply: "@+nick" or, with userhost-in-names,
// "@nick!user@host" (an IPv6 host keeps its colons).
struct NamesEntry {
    QString nick;
    QString prefix;                 // the role symbols the entry carried, highest first ("" when none)
    std::optional<QString> host;    // only with userhost-in-names
};
// nullopt for entries that are no nick (empty, a channel, invalid characters).
std::optional<NamesEntry> parseNamesEntry(QStringView entry, const IrcModeTable &table);

// The nick characters NAMES accepts: a letter or one of []\`_^{|}- first,
// then also digits.
bool isValidNickText(QStringView nick);

// A source that is a server, not a user: it holds dots and has three or more
// parts, or ends like a host name (".org", ".es", ...).
bool looksLikeServerName(QStringView name);

// The role symbols of `held` plus `symbol`, highest first (no repeats).
QString addPrefixSymbol(QStringView held, QChar symbol, const IrcModeTable &table);
QString removePrefixSymbol(QStringView held, QChar symbol);

// The text shown when the server refuses a JOIN with this numeric.
QString joinRefusalText(int numeric);

#pragma once

#include "irc/ChatMessage.h"
#include "irc/ConversationBuffer.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

// Channel roles, lowest first so they compare by rank.
enum class IrcRole { None, Voice, Halfop, Operator, Admin, Owner };

// What the server told us about its channel modes (ISUPPORT PREFIX and
// CHANMODES). The mode letters q, a, o, h, v carry the roles whatever symbol
// the server shows for them; without a PREFIX token the usual "(qaohv)~&@%+"
// holds.
struct IrcModeTable {
    enum class Argument { None, Always, WhenSet, List, Prefix };

    QString prefixLetters = QStringLiteral("qaohv");   // highest rank first
    QString prefixSymbols = QStringLiteral("~&@%+");   // same order as the letters
    QString listModes = QStringLiteral("beI");         // CHANMODES type A
    QString alwaysArgModes = QStringLiteral("k");      // type B
    QString setArgModes = QStringLiteral("fjlL");      // type C: argument only when set
    QString flagModes;                                 // type D
    bool prefixFromServer = false;

    bool operator==(const IrcModeTable &) const = default;

    // "(qaohv)~&@%+"; false (table unchanged) when malformed.
    bool parsePrefix(QStringView value);
    // "beI,k,l,imnpst"; false (table unchanged) when malformed.
    bool parseChanModes(QStringView value);

    bool isPrefixSymbol(QChar symbol) const { return prefixSymbols.contains(symbol); }
    QChar symbolForLetter(QChar letter) const;   // null QChar when not a prefix mode
    QChar letterForSymbol(QChar symbol) const;
    // 0 for the highest prefix, larger for lower ones; -1 when not a prefix.
    int rankOfSymbol(QChar symbol) const { return int(prefixSymbols.indexOf(symbol)); }
    // The highest-ranked prefix symbol among `symbols` (multi-prefix), "" when none.
    QString highestPrefix(QStringView symbols) const;
    Argument argumentOf(QChar letter) const;
    // Whether this mode letter consumes an argument in a MODE change.
    bool takesArgument(QChar letter, bool adding) const;

    static std::shared_ptr<const IrcModeTable> fallback();
};

// The one role test of the system: the role a prefix text gives on a server
// with this mode table (its first prefix symbol counts).
IrcRole ircRoleOfPrefix(QStringView prefix, const IrcModeTable &table);
QString ircRoleName(IrcRole role);   // "owner", "admin", "operator", "halfop", "voice", ""

// The first prefix of the table, highest first, that occurs anywhere in a
// WHO status such as "H*@+"; "" when none.
QString prefixFromStatus(QStringView status, const IrcModeTable &table = *IrcModeTable::fallback());

struct BanEntry {
    QString mask;
    QString setBy;                      // "" when absent
    std::optional<QDateTime> setAt;     // from seconds since the epoch; none when absent or below 1

    bool operator==(const BanEntry &) const = default;
};

// One conversation of the session: a joined channel or a private conversation.
struct IrcChannel {
    QString name;                       // normalised: "#lower" or a lower-case nick
    ConversationBuffer messages;        // oldest first, at most `maxMessages`
    QStringList users;                  // bare nicks, unique ignoring case, in order of arrival
    QHash<QString, QString> hosts;      // nick -> host
    QHash<QString, QString> prefixes;   // nick -> prefix symbol(s) as the server shows them
    std::optional<QString> topic;
    QStringList pinnedMessageIds;
    QSet<QString> modes;                // mode letters set on the channel
    std::optional<QString> key;
    std::optional<int> userLimit;
    QList<BanEntry> banList;
    // The server's mode table this record's prefixes are read with.
    std::shared_ptr<const IrcModeTable> modeTable = IrcModeTable::fallback();

    static constexpr qsizetype maxMessages = 1000;

    IrcChannel() = default;
    explicit IrcChannel(QString channelName) : name(std::move(channelName)) {}
    bool operator==(const IrcChannel &) const = default;

    // Independent copy for screens (message records are shared values).
    IrcChannel copy() const { return *this; }

    // Under the exact spelling first, then ignoring case.
    std::optional<QString> prefixOf(QStringView nick) const;
    IrcRole roleOf(QStringView nick) const;
    bool hasUser(QStringView nick) const { return indexOfUser(nick) >= 0; }
    qsizetype indexOfUser(QStringView nick) const;   // ignoring case, -1 when absent
    // Adds the nick when absent (as given); host and prefix go under the stored spelling.
    void upsertUser(const QString &nick, const std::optional<QString> &host = std::nullopt,
                    const std::optional<QString> &prefix = std::nullopt);
    void removeUser(QStringView nick);
    void upsertBan(const BanEntry &entry);
    // Skips a record whose message id is already buffered; keeps the newest 1000.
    // False when a record with its message id is already held.
    bool addMessage(const ChatMessage &message);
    bool addMessage(ChatMessagePtr message);
};

// One row of a WHO reply (352, or the WHOX 354 we ask for). Plain strings:
// a 20,000-row reply must be cheap to build, hand round and free.
struct WhoRow {
    QString channel;
    QString username;
    QString host;
    QString server;
    QString nick;
    QString status;   // "H", "G@", ... as the server sends it
    QString realName;

    bool operator==(const WhoRow &) const = default;
};
Q_DECLARE_TYPEINFO(WhoRow, Q_RELOCATABLE_TYPE);
using WhoRowList = QList<WhoRow>;

// WHOIS data of one nick. Immutable: copyWith never clears a field.
struct IrcUserInfo {
    QString nick;
    std::optional<QString> user;
    std::optional<QString> host;
    std::optional<QString> realName;
    std::optional<QString> server;
    std::optional<QString> serverInfo;
    std::optional<int> idleSeconds;
    std::optional<QDateTime> signOn;
    QStringList channels;
    bool isAway = false;
    std::optional<QString> awayMessage;
    bool isOperator = false;
    std::optional<QString> operatorText;
    bool isSecure = false;

    bool operator==(const IrcUserInfo &) const = default;

    struct Changes {
        std::optional<QString> server;
        std::optional<QString> serverInfo;
        std::optional<int> idleSeconds;
        std::optional<QDateTime> signOn;
        std::optional<QStringList> channels;
        std::optional<bool> isAway;
        std::optional<QString> awayMessage;
        std::optional<bool> isOperator;
        std::optional<QString> operatorText;
        std::optional<bool> isSecure;
    };
    IrcUserInfo copyWith(const Changes &changes) const;
};

// Any user-typed channel name in its key form: "  :##Canal" -> "#canal".
QString normalizeChannelName(QStringView name);
std::optional<QString> normalizeOrNone(const std::optional<QString> &name);

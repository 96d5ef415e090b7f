#pragma once

// Internal to the session: what the channel, query and command handlers keep
// between lines. Not for use outside src/irc.

#include "irc/IRCService.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class ClockTimer;

struct ChannelSessionState {
    // One WHO after each own join, at most one pending per channel.
    QHash<QString, std::shared_ptr<ClockTimer>> whoAfterJoinTimers;
    // Channels whose own join still waits for its WHO (sent once per join).
    QSet<QString> whoPendingAfterJoin;
    // The single NAMES/TOPIC retry per own join when no end of names came.
    QHash<QString, std::shared_ptr<ClockTimer>> namesRetryTimers;
    // Channels that saw an end of names since the own join.
    QSet<QString> namesEnded;
    QSet<QString> topicSeen;   // channels whose topic (332 or 331) came since the own join
    // Channels whose NAMES reply is still arriving.
    QSet<QString> namesOpen;
    // The 8 s confirmation of JOIN lines sent.
    QHash<QString, std::shared_ptr<ClockTimer>> joinConfirmTimers;

    // Case-insensitive user index of a channel while its NAMES burst runs:
    // lower-case nick -> stored spelling. Valid while its size matches the user list.
    QHash<QString, QHash<QString, QString>> namesIndex;

    QSet<QString> ignoredNicks;            // lower case
    QHash<QString, qint64> whoisRefreshAt; // lower-case nick -> monotonic ms of the last automatic WHOIS
    QHash<QString, qint64> whoisFinishedAt; // lower-case nick -> monotonic ms of the last finished reply
    QSet<QString> nicksOnScreen;           // lower case, as the screens report them
    std::function<bool(const QString &nick)> isRobot;
    std::unique_ptr<ClockTimer> whoisRefreshTimer;

    WhoRowList whoRows;
    QStringList whoChannels;        // normalized, first-come order, once each
    QSet<QString> whoChannelsSeen;
    std::array<QString, 3> whoLastValues; // the last row's channel, server, status
    QString whoLastChannel;               // the last row's channel, normalized
    IrcRowList channelListRows;

    QStringList operatorResultLines;
    std::optional<QString> operatorRequest;
    std::unique_ptr<ClockTimer> operatorTimer;

    // From ISUPPORT: SILENCE (with its list size) and WHOX.
    bool silenceSupported = false;
    bool whoxSupported = false;

    void clearTimers();
};

// The handlers and helpers of channels, queries and channel commands. A
// friend of IRCService, so it reaches the session's fields directly.
class IrcChannelHandlers
{
public:
    static void install(IRCService &service);

    // channels and membership
    static void onJoin(IRCService &s, const IrcMessage &m);
    static void onPart(IRCService &s, const IrcMessage &m);
    static void onKick(IRCService &s, const IrcMessage &m);
    static void onQuit(IRCService &s, const IrcMessage &m);
    static void onNick(IRCService &s, const IrcMessage &m);
    static void followPrivateConversation(IRCService &s, const QString &oldNick, const QString &newNick);
    // CHGHOST, SETNAME and AWAY (chghost, setname, away-notify): the user's records follow.
    static void onUserChange(IRCService &s, const IrcMessage &m);
    static void onNames(IRCService &s, const IrcMessage &m);
    static void onEndOfNames(IRCService &s, const IrcMessage &m);
    static void onChannelMode(IRCService &s, const IrcMessage &m);
    static void onChannelModeIs(IRCService &s, const IrcMessage &m);
    static void onBanEntry(IRCService &s, const IrcMessage &m);
    static void onTopicReply(IRCService &s, const IrcMessage &m);
    static void onTopic(IRCService &s, const IrcMessage &m);
    static void onCannotSend(IRCService &s, const IrcMessage &m);
    static void onJoinRefused(IRCService &s, const IrcMessage &m);
    static void onPendingJoinRefused(IRCService &s, const IrcMessage &m);
    static void onJoinForwarded(IRCService &s, const IrcMessage &m);
    static void onInvite(IRCService &s, const IrcMessage &m);
    static void onIsupport(IRCService &s, const IrcMessage &m);

    // queries
    static void installQueries(IRCService &s);
    static void onWhoisReply(IRCService &s, const IrcMessage &m);
    static void onEndOfWhois(IRCService &s, const IrcMessage &m);
    static void onNoSuchNick(IRCService &s, const IrcMessage &m);
    static void onWhoReply(IRCService &s, const IrcMessage &m);
    static void onWhoxReply(IRCService &s, const IrcMessage &m);
    static void onEndOfWho(IRCService &s, const IrcMessage &m);
    static void onOperatorLine(IRCService &s, const IrcMessage &m);
    static void onOperatorEnd(IRCService &s, const IrcMessage &m);
    static void onOperatorNotice(IRCService &s, const IrcMessage &m);
    static void finishOperatorRequest(IRCService &s, bool timedOut);

    // helpers
    static void postChannelLine(IRCService &s, IrcChannel &channel, const QString &nick, const QString &text,
                                bool withId = true);
    static IrcChannel *findChannel(IRCService &s, const QString &name, bool tryCase);
    static void moveNick(IrcChannel &channel, const QString &from, const QString &to);
    // Adds the nick, or updates the host and prefix given, through the
    // channel's user index (a large channel's rows don't search its list).
    static void upsertUser(IRCService &s, IrcChannel &channel, const QString &nick,
                           const std::optional<QString> &host, const std::optional<QString> &prefix = std::nullopt);
    // A channel line's sender, added or its host updated through the user
    // index; true when the user list or a host changed.
    static bool noteSender(IRCService &s, IrcChannel &channel, const QString &nick, const QString &host);
    static void ownJoinConfirmed(IRCService &s, const QString &channel);
    static void requestJoinMetadata(IRCService &s, const QString &channel);
    static bool mayAutoWhois(IRCService &s, const QString &nick);
    static void autoWhois(IRCService &s, const QStringList &nicks);
    static void runWhoisRefresh(IRCService &s);
    static void resetSession(IRCService &s);
};

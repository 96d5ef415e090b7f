#pragma once

#include "commands/CommandArguments.h"
#include "commands/CommandHost.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class AppContainer;
class ChannelStatesNotifier;
class Clock;
class CommandAliasesNotifier;
class IRCService;
class OpenConversationsNotifier;
class UnreadCountsNotifier;

// The app-wide pieces the commands work on.
struct CommandServices {
    IRCService &irc;
    Clock &clock;
    CommandAliasesNotifier &aliases;
    ChannelStatesNotifier &channelStates;
    OpenConversationsNotifier &openConversations;
    UnreadCountsNotifier &unreadCounts;
    // The app-wide message list (MessagesNotifier's state).
    std::function<SharedRecordView()> appMessages;

    static CommandServices fromContainer(AppContainer &container);
};

// What joinChannelFromUi did with a text.
enum class JoinOutcome { Ignored, Refused, Selected, Joined };

// The chat screen's slash commands and its channel join routine. It lives
// as long as the screen's state; destroying it cancels its delayed refreshes.
class SlashCommands : public QObject
{
public:
    static constexpr int maxAliasDepth = 10;
    static constexpr int restoredMessageLimit = 200;

    SlashCommands(CommandHost &host, CommandServices services, QObject *parent = nullptr);

    // One line that begins with "/"; `depth` counts the alias expansions behind it.
    void handleSlashCommand(const QString &line, int depth = 0);
    void handleAliasCommand(const QString &word, const QStringList &args);
    void expandAlias(const QString &templateText, const QStringList &args, int depth);

    // Joins or selects a channel from whatever the user typed or tapped.
    JoinOutcome joinChannelFromUi(const QString &channel, const std::optional<QString> &key = std::nullopt);
    void restoreCachedChannelMessages(const QString &channel);
    // The screen's first join; later calls do nothing.
    void joinPendingChannelOnce(const QString &conversation);
    bool joinedPendingChannel() const { return m_pendingJoinDone; }

    // The canonical channel name of a typed text ("" when empty), and
    // whether it is a name a JOIN can carry.
    static QString canonicalChannelName(const QString &text);
    static bool isJoinableChannelName(const QString &canonical);

private:
    void toast(const QString &text, int seconds) { m_host.showTopToast(text, seconds); }
    bool needsConnection(int seconds = 4);
    std::optional<QString> currentChannel() const;
    bool staff();
    void later(qint64 ms, std::function<void()> work);
    // A nick and a channel: the second argument, else the current conversation;
    // false when either cannot be used.
    // The first argument as a nick: the usage without arguments, the nick error when unusable.
    std::optional<QString> nickArgument(const CommandLine &cmd, const QString &usage);
    bool nickAndChannel(const CommandLine &cmd, QString &nick, QString &channel) const;
    // The current channel for a moderation word: its usage without
    // arguments, the channel error outside a channel.
    std::optional<QString> moderatedChannel(const CommandLine &cmd, const QString &usage, int usageSeconds);
    void openPrivate(const QString &nick, const QString &text);
    void showTopic(const QString &channel);
    void leaveChannel(const QString &name);
    bool runUserCommand(const CommandLine &cmd, const QString &line);
    bool runConversationCommand(const CommandLine &cmd, const QString &line);
    bool runChannelCommand(const CommandLine &cmd);
    // Moderation, oper login and server information.
    bool runModerationCommand(const CommandLine &cmd);
    bool runOperLogin(const CommandLine &cmd);
    bool runServerInfoCommand(const CommandLine &cmd);

    CommandHost &m_host;
    CommandServices m_services;
    bool m_pendingJoinDone = false;
};

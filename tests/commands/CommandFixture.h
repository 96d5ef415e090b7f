/*
 * Commands under test run against real notifiers, while the screen side is replaced by an object
 * that answers queries from plain fields and writes requests down as strings. A typed line goes
 * through SlashCommands, which either calls back into that host or queues IRC lines on the
 * session. Tests then compare the host's lists and the session's sent lines. Time is virtual in
 * the full fixture, so queued lines leave when a test advances the clock. Set the host's fields
 * before running a line, because its answers are read from them at the moment of the call.
 */
#pragma once

// A socketless session, the notifiers the commands touch, and a chat screen
// stand-in that records what the commands asked of it.

#include "../irc/SocketlessSession.h"

#include "commands/CommandAliases.h"
#include "commands/CommandHost.h"
#include "commands/SlashCommands.h"
#include "core/Preferences.h"
#include "irc/SessionNotifiers.h"
#include "store/ConversationNotifiers.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class RecordingHost : public CommandHost
{
public:
    struct Toast {
        QString text;
        int seconds;
    };
    bool mounted = true;
    std::optional<QString> current;
    QString nick = QStringLiteral("me");
    QStringList order;
    bool staffAnswer = false;
    QSet<QString> robots;
    QList<Toast> toasts;
    // One log in call order, with entries written as "name:arguments", so a test can compare the
    // whole list. Toasts, rebuilds and field clears are kept apart and leave no entry here.
    QStringList calls;
    QHash<QString, QList<ChatMessage>> restored;
    int rebuilds = 0;
    int fieldClears = 0;
    std::function<int()> sentCount;   // lines written so far, read when a results listener is added

    bool isMounted() const override { return mounted; }
    std::optional<QString> currentConversation() const override { return current; }
    void setCurrentConversation(const std::optional<QString> &c) override { current = c; }
    QString sessionNick() const override { return nick; }
    QStringList conversationOrder() const override { return order; }
    void rebuild() override { ++rebuilds; }
    void clearJoinChannelField() override { ++fieldClears; }
    bool hasRestoredMessages(const QString &key) const override { return restored.contains(key); }
    void setRestoredMessages(const QString &key, const QList<ChatMessage> &m) override { restored.insert(key, m); }
    void showTopToast(const QString &text, int seconds) override { toasts.append({text, seconds}); }
    void showIrcOpDeniedSnack() override { calls.append(QStringLiteral("denied")); }
    void sendComposerText(const QString &text) override { calls.append(QStringLiteral("composer:") + text); }
    void disconnectAndLogout(const QString &reason) override { calls.append(QStringLiteral("logout:") + reason); }
    void showCommandHelp(bool staff) override { calls.append(QStringLiteral("help:%1").arg(staff)); }
    void showAliasList() override { calls.append(QStringLiteral("aliases")); }
    // The question itself is logged, so a test also sees that a command asked. The answer is
    // staffAnswer whatever the nick.
    bool isStaffNick(const QString &n) override
    {
        calls.append(QStringLiteral("staff?") + n);
        return staffAnswer;
    }
    void appendStaffAudit(const QString &action, const QString &target, const std::optional<QString> &detail) override
    {
        // The three-value arg() fills the places in one pass, so a percent sign in a target or
        // reason stays as typed. A missing detail is written as "-": a kick of bob without a
        // reason gives "audit:kick|bob|-".
        calls.append(QStringLiteral("audit:%1|%2|%3").arg(action, target, detail.value_or(QStringLiteral("-"))));
    }
    void showIrcOpResultsWhenReady(const QString &title) override
    {
        // The number after the @ shows whether the listener was added before or after the command
        // wrote its line: "@0" means nothing had been sent yet. It is -1 when sentCount is not
        // set.
        calls.append(QStringLiteral("results:%1@%2").arg(title).arg(sentCount ? sentCount() : -1));
    }
    // Only the asked nick is lower-cased, so names put in robots must already be lower case.
    bool isRobotNick(const QString &n) override { return robots.contains(n.toLower()); }
    void requestWhoisAndShow(const QString &n) override { calls.append(QStringLiteral("whois:") + n); }
    void showWhoResultsWhenReady(const QString &mask) override { calls.append(QStringLiteral("who:") + mask); }
    void showChannelListWhenReady(const std::optional<QString> &p) override
    {
        calls.append(QStringLiteral("list:") + p.value_or(QStringLiteral("-")));
    }
    void showChannelUsersDialog(const QString &c) override { calls.append(QStringLiteral("users:") + c); }
    void handleGameCommand(const QString &c, const QStringList &w) override
    {
        calls.append(QStringLiteral("game:%1|%2").arg(c, w.join(u',')));
    }
    void challengeTicTacToe(const QString &n) override { calls.append(QStringLiteral("ttt:") + n); }
    void toggleChannelTranslation(const QStringList &a) override { calls.append(QStringLiteral("traducir:") + a.join(u',')); }
    void showTranslatorStatus() override { calls.append(QStringLiteral("tradstatus")); }
    void translationTest(const QStringList &a) override { calls.append(QStringLiteral("tradtest:") + a.join(u',')); }
    void clearTranslationCache() override { calls.append(QStringLiteral("tradeclear")); }
    void translateAndSend(const QString &line) override { calls.append(QStringLiteral("t:") + line); }
    void summarizeChannel() override { calls.append(QStringLiteral("resumen")); }

    // Gives an empty string when there was no toast, so comparing with "" checks for silence.
    QString lastToast() const { return toasts.isEmpty() ? QString() : toasts.last().text; }
};

// The notifiers the commands work on, over one session and one store.
struct CommandNotifiers {
    std::unique_ptr<ChannelStatesNotifier> channelStates;
    std::unique_ptr<OpenConversationsNotifier> openConversations;
    UnreadCountsNotifier unread;
    std::unique_ptr<CommandAliasesNotifier> aliases;
    QList<ChatMessage> appMessages;
    SharedChatMessages appShared;

    // The notifiers are made first because the services take them dereferenced. They stay owned by
    // this struct, and the lambda keeps its address, so the struct must stay in place and outlive
    // the returned commands.
    std::unique_ptr<SlashCommands> createCommands(CommandHost &host, IRCService &irc, Clock &clock,
                                                  Preferences &preferences)
    {
        channelStates = std::make_unique<ChannelStatesNotifier>(irc);
        openConversations = std::make_unique<OpenConversationsNotifier>(preferences);
        aliases = std::make_unique<CommandAliasesNotifier>(preferences);
        return std::make_unique<SlashCommands>(
            host, CommandServices{irc, clock, *aliases, *channelStates, *openConversations, unread,
                                  [this]() {
                                      // The list is built anew on each request, so a test may
                                      // change appMessages between two commands. It is a member
                                      // and not a local, so the records are still there after the
                                      // lambda returns.
                                      appShared.clear();
                                      // as_const keeps the loop from detaching the Qt list.
                                      for (const ChatMessage &m : std::as_const(appMessages))
                                          appShared.append(shareRecord(m));
                                      return SharedRecordView(appShared);
                                  }});
    }
};

// commands is declared last and so destroyed first, while the host, preferences and session it was
// built over still exist.
struct CommandFixture : CommandNotifiers {
    QTemporaryDir dir;
    SocketlessSession session;
    std::unique_ptr<Preferences> preferences;
    RecordingHost host;
    std::unique_ptr<SlashCommands> commands;

    // A registered session as "me" in #c (with bob) and #d, #c selected;
    // `connected` false leaves the session unopened.
    explicit CommandFixture(bool connected = true, std::unique_ptr<Preferences> prefs = {})
    {
        session.config.homeChannel = QStringLiteral("#parlavox");
        session.create();
        // A caller may hand in its own store. Otherwise the file lies in the temporary directory,
        // so each fixture starts with no saved aliases.
        preferences = prefs ? std::move(prefs)
                            : std::make_unique<Preferences>(dir.filePath(QStringLiteral("tertulia.ini")));
        if (connected) {
            session.start(QStringLiteral("me"));
            // With message-tags a whisper carries its channel context.
            session.feed(QStringLiteral(":irc.test CAP * ACK :message-tags"));
            session.feed(QStringLiteral(":irc.test 001 me :Bienvenido"));
            session.service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
            for (const QString &c : {QStringLiteral("#c"), QStringLiteral("#d")}) {
                // The server's echo of the join, then the names list and its end, as a real server
                // would send them. The @ makes "me" a channel operator, and bob is a plain member.
                session.feed(QStringLiteral(":me!u@h JOIN %1").arg(c));
                session.feed(QStringLiteral(":irc.test 353 me = %1 :@me bob").arg(c));
                session.feed(QStringLiteral(":irc.test 366 me %1 :End").arg(c));
            }
            // Lets whatever the login and joins scheduled within this time run now and not during
            // a test's first command.
            session.clock.advance(5000);
        }
        commands = createCommands(host, *session.service, session.clock, *preferences);
        host.current = QStringLiteral("#c");
        host.order = {QStringLiteral("#c"), QStringLiteral("#d")};
        host.sentCount = [this] { return int(session.sent.size()); };
        // Cleared last, so tests can compare the whole sent list with just the lines of their own
        // commands.
        session.sent.clear();
    }

    IRCService &irc() { return *session.service; }
    // Runs a line and lets the send queue drain.
    void run(const QString &line)
    {
        // Toasts and host calls can already be read after this call. Lines for the server wait in
        // the queue until the clock moves.
        commands->handleSlashCommand(line);
        session.clock.advance(10000);
    }
};

// Joining a channel from the screen while the app-wide message list is full:
// the canonical name, the session's join, the notifiers and the restored
// messages (the newest 200 of the channel, oldest first).

#include "commands/CommandAliases.h"
#include "commands/SlashCommands.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "store/ConversationNotifiers.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class BenchHost final : public CommandHost
{
public:
    std::optional<QString> current;
    QHash<QString, QList<ChatMessage>> restored;
    bool isMounted() const override { return true; }
    std::optional<QString> currentConversation() const override { return current; }
    void setCurrentConversation(const std::optional<QString> &c) override { current = c; }
    QString sessionNick() const override { return QStringLiteral("me"); }
    QStringList conversationOrder() const override { return {}; }
    bool hasRestoredMessages(const QString &key) const override { return restored.contains(key); }
    void setRestoredMessages(const QString &key, const QList<ChatMessage> &m) override { restored.insert(key, m); }
    void showTopToast(const QString &, int) override {}
    void showIrcOpDeniedSnack() override {}
    void sendComposerText(const QString &) override {}
    void disconnectAndLogout(const QString &) override {}
    void showCommandHelp(bool) override {}
    void showAliasList() override {}
};

void BM_JoinWithFullMessageList(benchmark::State &state)
{
    VirtualClock clock;
    Config config;
    IRCService service(clock, config);
    service.startSessionWithoutSocket(QStringLiteral("me"), [](const QString &) { return true; });
    service.channelRegistry().markClosed(QStringLiteral("#parlavox"));
    service.processIncoming(QStringLiteral(":irc.test 001 me :Bienvenido"));
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.ini")));
    ChannelStatesNotifier states(service);
    OpenConversationsNotifier open(prefs);
    UnreadCountsNotifier unread;
    CommandAliasesNotifier aliases(prefs);
    // 2000 messages over 10 channels, 300 of them in the channel joined.
    SharedChatMessages messages;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    for (int i = 0; i < 2000; ++i) {
        ChatMessage m;
        m.channel = i % 20 < 3 ? QStringLiteral("#Foo") : QStringLiteral("#otro%1").arg(i % 9);
        m.nick = QStringLiteral("ana");
        m.message = QStringLiteral("mensaje %1").arg(i);
        m.timestamp = start.addSecs((i * 7919) % 2000);
        messages.append(shareRecord(std::move(m)));
    }
    BenchHost host;
    SlashCommands commands(host, CommandServices{service, clock, aliases, states, open, unread,
                                                 [&]() { return SharedRecordView(messages); }});
    for (auto _ : state) {
        commands.joinChannelFromUi(QStringLiteral("#FOO"));
        state.PauseTiming();
        benchmark::DoNotOptimize(host.restored.value(QStringLiteral("#foo")).size());
        host.restored.clear();
        service.removeChannelLocally(QStringLiteral("#foo"));
        clock.advance(2500);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JoinWithFullMessageList)->Unit(benchmark::kMicrosecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_JoinWithFullMessageList", {bench::realTime(2, "ms")}},
});

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

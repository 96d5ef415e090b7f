// The whole window, every subsystem wired as the app starts them: what a
// turn of lines for other conversations costs with all listeners attached.

#include "app/ChatApp.h"
#include "core/AppContainer.h"
#include "core/ui/Navigator.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardPaths>

namespace {

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void BM_AppThousandLinesElsewhere(benchmark::State &state)
{
    AppContainer container;
    ChatApp window(container);
    window.resize(1400, 800);
    window.show();
    IRCService &irc = ircServiceProvider(container);
    irc.startSessionWithoutSocket(QStringLiteral("yo"), [](const QString &) { return true; });
    irc.processIncoming(QStringLiteral(":srv 001 yo :hola"));
    sessionNickProvider(container).setState(QStringLiteral("yo"));
    auto join = [&](const QString &name) {
        irc.processIncoming(QStringLiteral(":yo!u@h JOIN ") + name);
        irc.processIncoming(QStringLiteral(":srv 353 yo = %1 :@yo ana bea carla").arg(name));
        irc.processIncoming(QStringLiteral(":srv 366 yo %1 :End").arg(name));
    };
    join(QStringLiteral("#aqui"));
    for (int c = 0; c < 10; ++c)
        join(QStringLiteral("#otro%1").arg(c));
    channelStatesProvider(container).refresh();
    currentConversationProvider(container).setState(QStringLiteral("#aqui"));
    auto *screen = new ChatScreen(container);
    window.navigator().replaceAll(screen);
    screen->state().skipInitialJoin();
    for (int i = 0; i < 20; ++i)
        settle();
    for (int c = 0; c < 10; ++c)
        irc.processIncoming(QStringLiteral(":ana!u@h PRIVMSG #otro%1 :hola").arg(c));
    settle();
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines << QStringLiteral(":ana!u@h PRIVMSG #otro%1 :línea %2").arg(i % 10).arg(i);
    for (auto _ : state) {
        for (const QString &line : lines)
            irc.processIncoming(line);
        settle();
    }
}
BENCHMARK(BM_AppThousandLinesElsewhere)->Unit(benchmark::kMillisecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    // The chat screen's turn of 1000 lines for other conversations, in the whole window.
    {"BM_AppThousandLinesElsewhere", {bench::realTime(10, "ms")}},
});

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

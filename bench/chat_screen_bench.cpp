// The chat screen's hot paths: list preparation, a conversation switch with
// a big channel, a burst of lines for other conversations, creation to the
// first frame, and memory over create/destroy cycles.
//
// BM_SwitchInTheWindow is the switch as a user feels it: the whole window
// (every subsystem wired as at start-up), 50 channels joined, the two
// switched between with 300 lines of history and 211 and 60 members, a click
// on the sidebar row, until the message list's new rows are painted. Its
// figure is what bench/switch_probe.cpp measures on screen minus the X
// server's part.
#include "app/ChatApp.h"
#include "core/AppContainer.h"
#include "core/ui/Navigator.h"
#include "core/Clock.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "composer/ChatCentreColumn.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenLogic.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ChatScreenWidgets.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "screens/chat/sidebar/ConversationSidebar.h"
#include "screens/chat/sidebar/SidebarList.h"
#include "store/MessagesNotifier.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

constexpr qint64 kStart = 1'767'225'600'000LL;

struct Session {
    AppContainer container;
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    IRCService &irc = ircServiceProvider(container);
    Session()
    {
        irc.startSessionWithoutSocket(QStringLiteral("yo"), [](const QString &) { return true; });
        irc.processIncoming(QStringLiteral(":srv 001 yo :hola"));
        sessionNickProvider(container).setState(QStringLiteral("yo"));
    }
    void channel(const QString &name, int users)
    {
        irc.processIncoming(QStringLiteral(":yo!u@h JOIN ") + name);
        QStringList nicks;
        for (int i = 0; i < users; ++i) {
            nicks << QStringLiteral("%1usuario%2").arg(i % 10 == 0 ? QStringLiteral("@") : QString()).arg(i);
            if (nicks.size() == 40 || i == users - 1) {
                irc.processIncoming(QStringLiteral(":srv 353 yo = %1 :%2").arg(name, nicks.join(u' ')));
                nicks.clear();
            }
        }
        irc.processIncoming(QStringLiteral(":srv 366 yo %1 :End").arg(name));
        channelStatesProvider(container).refresh();
    }
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

void BM_Preparation2000(benchmark::State &state)
{
    QList<ChatMessage> all;
    for (int i = 0; i < 2000; ++i) {
        ChatMessage m;
        m.channel = QStringLiteral("#sala%1").arg(i % 20);
        m.nick = QStringLiteral("nick%1").arg(i % 37);
        m.message = QStringLiteral("mensaje número %1 con algo de texto").arg(i);
        m.timestamp = QDateTime::fromMSecsSinceEpoch(kStart + i * 1000, Qt::UTC);
        all.append(m);
    }
    QList<ChatMessage> local;
    for (int i = 0; i < 50; ++i)
        local.append(all.at(i * 20));
    for (auto _ : state) {
        MessagePreparationInput in;
        in.conversation = QStringLiteral("#sala0");
        in.store = &all;
        in.local = local;
        in.nowMs = kStart + 3'000'000;
        in.isBlocked = [](const QString &n) { return n == u"nick5"; };
        benchmark::DoNotOptimize(prepareMessages(in));
    }
}
BENCHMARK(BM_Preparation2000)->Unit(benchmark::kMicrosecond);

// The chat screen alone (stand-ins for the app's parts, no lines): its own
// share of a switch. What the window does is BM_SwitchInTheWindow.
void BM_SwitchTo1000Nicks(benchmark::State &state)
{
    Session s;
    s.channel(QStringLiteral("#grande"), 1000);
    s.channel(QStringLiteral("#chico"), 3);
    ChatScreen screen(s.container);
    screen.resize(1400, 800);
    screen.state().skipInitialJoin();
    screen.show();
    settle();
    bool big = false;
    for (auto _ : state) {
        big = !big;
        currentConversationProvider(s.container).setState(big ? QStringLiteral("#grande") : QStringLiteral("#chico"));
        settle();
    }
}
BENCHMARK(BM_SwitchTo1000Nicks)->Unit(benchmark::kMillisecond);

// Lines as the peer bench's flood sends them: colours, bold, addresses,
// emoji (a ZWJ sequence among them), actions and mentions.
QString floodLine(int i, const QString &channel)
{
    static const QStringList texts = {
        QStringLiteral("Aceptar reconocer partir donde formar producir considerar esperar domingo entrar animado playa días México?"),
        QStringLiteral("minuto pan existir realizar aceite… \x02" "negrita\x02 y \x03" "04,01color\x03 😀"),
        QStringLiteral("¿entender barrio yo cuando? mira https://pastebin.example/abc%1 👨‍👩‍👧"),
        QStringLiteral("\x01" "ACTION baila en la playa 🎉🎉\x01"),
        QStringLiteral("familia muy realizar canal entrenador increíble perder niño servidor junio traer servir permitir "
                       "pueblo mañana gracias Valencia hora ajo amigo! ❤️"),
        QStringLiteral("buenas ñandú no hola normal patata salir Chile pantalla ayer río México aparecer seguir necesitar "
                       "hora fútbol tomate hablar tener enero venga qué bajo fácil cumplir intentar pagar jaja 👍🏽"),
    };
    QString text = texts.at(i % texts.size());
    if (text.contains(u"%1"))
        text = text.arg(i);
    return QStringLiteral(":nick%1!u@h PRIVMSG %2 :%3").arg(i % 37).arg(channel, text);
}

struct PaintWatch : QObject {
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void BM_SwitchInTheWindow(benchmark::State &state)
{
    // History from an earlier run would lengthen the conversations (test
    // mode: this bench's own folder).
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    AppContainer container;
    ChatApp window(container);
    window.resize(1280, 800);
    window.show();
    IRCService &irc = ircServiceProvider(container);
    irc.startSessionWithoutSocket(QStringLiteral("yo"), [](const QString &) { return true; });
    irc.processIncoming(QStringLiteral(":srv 001 yo :hola"));
    sessionNickProvider(container).setState(QStringLiteral("yo"));
    // Nicks of one length in both channels keep the user list, and so the
    // message list, at one width; others give each channel its own width.
    const bool otherWidth = state.range(0) != 0;
    auto join = [&](const QString &name, int users, int nickBase) {
        irc.processIncoming(QStringLiteral(":yo!u@h JOIN ") + name);
        QStringList nicks{QStringLiteral("@yo")};
        for (int i = 0; i < users; ++i) {
            nicks << QStringLiteral("%1nick%2").arg(i % 15 == 0 ? QStringLiteral("@") : i % 7 == 0 ? QStringLiteral("+") : QString()).arg(i + nickBase);
            if (nicks.size() == 40 || i == users - 1) {
                irc.processIncoming(QStringLiteral(":srv 353 yo = %1 :%2").arg(name, nicks.join(u' ')));
                nicks.clear();
            }
        }
        irc.processIncoming(QStringLiteral(":srv 366 yo %1 :End").arg(name));
    };
    const QString big = QStringLiteral("#load1");
    const QString small = QStringLiteral("#load2");
    join(big, 211, 1000);
    join(small, 60, otherWidth ? 0 : 1000);
    for (int c = 3; c <= 50; ++c)
        join(QStringLiteral("#load%1").arg(c), 20, 1000);
    channelStatesProvider(container).refresh();
    currentConversationProvider(container).setState(big);
    auto *screen = new ChatScreen(container);
    window.navigator().replaceAll(screen);
    screen->state().skipInitialJoin();
    for (int i = 0; i < 20; ++i)
        settle();
    for (int i = 0; i < 300; ++i) {
        irc.processIncoming(floodLine(i, big));
        irc.processIncoming(floodLine(i + 1, small));
    }
    for (int i = 0; i < 20; ++i)
        settle();

    SidebarListView *sidebar = window.findChild<SidebarListView *>();
    MessageListView *list = window.findChild<MessageListView *>();
    if (!sidebar || !list) {
        state.SkipWithError("no sidebar or message list in the window");
        return;
    }
    PaintWatch watch;
    list->viewport()->installEventFilter(&watch);
    auto rowCentre = [sidebar](const QString &channel) {
        const int row = sidebar->sidebarModel().rowOfName(channel, SidebarGroup::Channels);
        return row < 0 ? QPoint() : sidebar->rowRect(row).center();
    };
    bool toSmall = true;
    const quint64 layoutsBefore = list->rowDelegate().layoutCount();
    int switches = 0;
    for (auto _ : state) {
        const QString target = toSmall ? small : big;
        toSmall = !toSmall;
        state.PauseTiming();
        const QPoint at = rowCentre(target);
        if (at.isNull()) {
            state.SkipWithError("channel row not in the sidebar");
            return;
        }
        settle();
        watch.painted = false;
        state.ResumeTiming();
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, at);
        // Up to the frame that shows the new conversation's rows.
        while (!watch.painted || currentConversationProvider(container).state() != target)
            QCoreApplication::processEvents();
        ++switches;
    }
    // Rows laid out per switch: the rows of a conversation shown lately keep theirs.
    state.counters["rowLayoutsPerSwitch"] = double(list->rowDelegate().layoutCount() - layoutsBefore) / std::max(1, switches);
}
BENCHMARK(BM_SwitchInTheWindow)->ArgName("otherWidth")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The lines arrive as text from the socket: they are built before the clock runs.
QStringList linesElsewhere()
{
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines << QStringLiteral(":ana!u@h PRIVMSG #otro%1 :línea %2").arg(i % 10).arg(i);
    return lines;
}

void BM_ThousandLinesElsewhere(benchmark::State &state)
{
    Session s;
    // The centre column and the sidebar the app shows, not their stand-ins.
    installChatCentreColumn(s.container);
    installConversationSidebar(s.container);
    s.channel(QStringLiteral("#aqui"), 5);
    for (int c = 0; c < 10; ++c)
        s.channel(QStringLiteral("#otro%1").arg(c), 5);
    currentConversationProvider(s.container).setState(QStringLiteral("#aqui"));
    ChatScreen screen(s.container);
    screen.resize(1400, 800);
    screen.state().skipInitialJoin();
    screen.show();
    // The first line of each conversation reads its history file once; a
    // turn of a running session does not.
    for (int c = 0; c < 10; ++c)
        s.irc.processIncoming(QStringLiteral(":ana!u@h PRIVMSG #otro%1 :hola").arg(c));
    settle();
    int repaints = 0;
    int turns = 0;
    const QStringList lines = linesElsewhere();
    for (auto _ : state) {
        const int before = screen.topBar()->refreshCount();
        for (const QString &line : lines)
            s.irc.processIncoming(line);
        settle();
        repaints += screen.topBar()->refreshCount() - before;
        ++turns;
    }
    state.counters["topBarRepaintsPerTurn"] = double(repaints) / std::max(1, turns);
}
BENCHMARK(BM_ThousandLinesElsewhere)->Unit(benchmark::kMillisecond);

// The same lines with no screen open: what the session and the store cost alone.
void BM_ThousandLinesNoScreen(benchmark::State &state)
{
    Session s;
    messagesNotifierProvider(s.container);
    for (int c = 0; c < 10; ++c)
        s.channel(QStringLiteral("#otro%1").arg(c), 5);
    for (int c = 0; c < 10; ++c)
        s.irc.processIncoming(QStringLiteral(":ana!u@h PRIVMSG #otro%1 :hola").arg(c));
    settle();
    const QStringList lines = linesElsewhere();
    for (auto _ : state) {
        for (const QString &line : lines)
            s.irc.processIncoming(line);
        settle();
    }
}
BENCHMARK(BM_ThousandLinesNoScreen)->Unit(benchmark::kMillisecond);

void BM_CreationToFirstFrame(benchmark::State &state)
{
    Session s;
    s.channel(QStringLiteral("#sala"), 50);
    currentConversationProvider(s.container).setState(QStringLiteral("#sala"));
    for (auto _ : state) {
        auto screen = std::make_unique<ChatScreen>(s.container);
        bool shown = false;
        QObject::connect(screen.get(), &ChatScreen::firstFrameShown, [&shown] { shown = true; });
        screen->resize(1400, 800);
        screen->show();
        while (!shown)
            QCoreApplication::processEvents();
        state.PauseTiming();
        screen.reset();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreationToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_FiftyCreateDestroyCycles(benchmark::State &state)
{
    Session s;
    s.channel(QStringLiteral("#sala"), 100);
    currentConversationProvider(s.container).setState(QStringLiteral("#sala"));
    // One cycle first, so lazily made app-wide objects are not counted.
    {
        ChatScreen warm(s.container);
        warm.show();
        settle();
    }
    settle();
    long growth = 0;
    for (auto _ : state) {
        const long before = residentKb();
        for (int i = 0; i < 50; ++i) {
            auto screen = std::make_unique<ChatScreen>(s.container);
            screen->show();
            settle();
            screen.reset();
            settle();
        }
        growth = residentKb() - before;
    }
    state.counters["rssGrowthKb"] = double(growth);
}
BENCHMARK(BM_FiftyCreateDestroyCycles)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_Preparation2000", {bench::realTime(2, "ms")}},
    {"BM_SwitchTo1000Nicks", {bench::realTime(16, "ms")}},
    // Click to the painted frame; the real window's figure comes from bench/switch_probe.
    {"BM_SwitchInTheWindow", {bench::realTime(16, "ms")}},
    {"BM_ThousandLinesElsewhere",
     {bench::realTime(10, "ms"), bench::counterAtMost("topBarRepaintsPerTurn", 1, "repintados").about("barra superior por turno")}},
    {"BM_CreationToFirstFrame", {bench::realTime(100, "ms")}},
    {"BM_FiftyCreateDestroyCycles", {bench::counterAtMost("rssGrowthKb", 0, "kB").about("crecimiento de la memoria residente")}},
});

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

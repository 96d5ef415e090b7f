// The conversation sidebar: a build over 300 conversations (100 channels,
// 200 privates) and 2000 app-wide messages, one unread change, and one tick
// of 300 pulsing badges.
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/sidebar/ConversationSidebar.h"
#include "store/ConversationNotifiers.h"
#include "store/MessagesNotifier.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPaintEvent>
#include <QRegion>
#include <QStandardPaths>

#include <memory>

namespace {

// Measures the conversation sidebar inside a whole ChatScreen: a full rebuild, a single unread
// change and a pulse tick. The benchmarks share one Fixture, which feeds raw IRC lines to a
// session without a socket, fills the app-wide list and then shows the screen. Each benchmark
// changes a provider or the model and calls rebuildNow() or pulseTick() directly. What one leaves
// behind, such as unread counts or a shortened list, is still there for the next, so each sets the
// state it measures.
constexpr qint64 kStart = 1'767'225'600'000LL;

struct Fixture {
    AppContainer container;
    // Put in the container before the next member asks for the IRC service, which works from a
    // clock. Members are initialised in the order they are declared.
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    IRCService &irc = ircServiceProvider(container);
    // Declared after the container it is built from, so it is destroyed first.
    std::unique_ptr<ChatScreen> screen;
    // Not owned: it points into the screen's widget tree and is valid only while the screen lives.
    ConversationSidebar *sidebar = nullptr;
    QStringList privates;

    Fixture()
    {
        installConversationSidebar(container);
        irc.startSessionWithoutSocket(QStringLiteral("yo"), [](const QString &) { return true; });
        irc.processIncoming(QStringLiteral(":srv 001 yo :hola"));
        sessionNickProvider(container).setState(QStringLiteral("yo"));
        for (int i = 0; i < 100; ++i) {
            const QString c = QStringLiteral("#canal%1").arg(i);
            irc.processIncoming(QStringLiteral(":yo!u@h JOIN ") + c);
            // Channel 5 lists usuario5 and usuario105, so each of the 200 private nicks is a
            // member of exactly one channel.
            irc.processIncoming(QStringLiteral(":srv 353 yo = %1 :yo usuario%2 usuario%3").arg(c).arg(i).arg(i + 100));
            irc.processIncoming(QStringLiteral(":srv 366 yo %1 :End").arg(c));
        }
        for (int i = 0; i < 200; ++i) {
            privates << QStringLiteral("usuario%1").arg(i);
            irc.processIncoming(QStringLiteral(":usuario%1!u@h PRIVMSG yo :hola").arg(i));
        }
        QList<ChatMessage> messages;
        for (int i = 0; i < 2000; ++i) {
            ChatMessage m;
            // Every third message is private: i = 3 goes to usuario3, i = 4 to #canal4. As 3 and
            // 200 share no factor, the 667 private messages reach all 200 privates, three or four
            // times each.
            m.channel = i % 3 == 0 ? privates.at(i % 200) : QStringLiteral("#canal%1").arg(i % 100);
            m.nick = i % 3 == 0 ? privates.at(i % 200) : QStringLiteral("usuario%1").arg(i % 100);
            m.message = QStringLiteral("mensaje %1").arg(i);
            // One second apart, so no two conversations tie on their last activity.
            m.timestamp = QDateTime::fromMSecsSinceEpoch(kStart + i * 1000, Qt::UTC);
            m.messageId = QStringLiteral("m%1").arg(i);
            messages << m;
        }
        messagesNotifierProvider(container).setMessages(messages);
        channelStatesProvider(container).refresh();
        screen = std::make_unique<ChatScreen>(container);
        screen->state().skipInitialJoin();
        screen->resize(1200, 900);
        screen->show();
        // Handling one round of events can post further layout and paint events, hence several
        // passes.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        sidebar = screen->findChild<ConversationSidebar *>();
        sidebar->rebuildNow();
    }
};

// Made on first use and destroyed before the application: its screen's
// widgets must not outlive QApplication.
std::unique_ptr<Fixture> &fixtureSlot()
{
    static std::unique_ptr<Fixture> f;
    return f;
}

// Creates widgets on the first call, so it may only be called once QApplication exists.
Fixture &fixture()
{
    if (!fixtureSlot())
        fixtureSlot() = std::make_unique<Fixture>();
    return *fixtureSlot();
}

// Every row built again from nothing: the last activity rescanned over the
// 2000 messages, the sections derived and laid into an empty model.
void BM_BuildFromScratch(benchmark::State &state)
{
    Fixture &f = fixture();
    MessagesNotifier &messages = messagesNotifierProvider(f.container);
    const QList<ChatMessage> full = messages.state().toList();
    // Drops the oldest message: the list alternates between 1999 and 2000 entries, starting with
    // the shorter.
    const QList<ChatMessage> shorter = full.mid(1);
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        f.sidebar->model().setItems({});
        // A list of another length: the activity index is rebuilt too.
        messages.setMessages((flip = !flip) ? shorter : full);
        state.ResumeTiming();
        f.sidebar->rebuildNow();
    }
    state.counters["rows"] = double(f.sidebar->items().size());
}
BENCHMARK(BM_BuildFromScratch)->Unit(benchmark::kMillisecond);

// One conversation's unread count changes: one row announced.
void BM_OneUnreadChange(benchmark::State &state)
{
    Fixture &f = fixture();
    UnreadCountsNotifier &unread = unreadCountsProvider(f.container);
    int n = 0;
    int changed = 0;
    for (auto _ : state) {
        // Replaces the whole map with one entry whose count grows each time, so the value always
        // differs from the one before.
        unread.setState({{f.privates.at(7), ++n}});
        // Discards changes counted earlier, so the figure read after rebuildNow() belongs to this
        // rebuild alone.
        f.sidebar->model().takeChangedCount();
        f.sidebar->rebuildNow();
        changed = f.sidebar->model().takeChangedCount();
    }
    state.counters["rowsChanged"] = changed;
}
BENCHMARK(BM_OneUnreadChange)->Unit(benchmark::kMicrosecond);

// What the list's viewport repainted, all ticks together.
struct PaintedRegion final : QObject {
    // A union: a pixel repainted on ten ticks counts once.
    QRegion region;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        // Lets the paint event go on to the viewport; true would swallow it and nothing would be
        // drawn.
        return false;
    }
};

// 300 rows pulsing: one tick and the repaint it asks for.
void BM_PulseTick300(benchmark::State &state)
{
    Fixture &f = fixture();
    QHash<QString, int> all;
    for (const QString &p : f.privates)
        all.insert(p, 3);
    for (int i = 0; i < 100; ++i)
        all.insert(QStringLiteral("#canal%1").arg(i), 5);
    unreadCountsProvider(f.container).setState(all);
    f.sidebar->rebuildNow();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // Read after the new badges have been painted, so that first drawing stays out of the figure.
    const int paintsBefore = f.sidebar->delegate().rowPaints();
    PaintedRegion painted;
    f.sidebar->list()->viewport()->installEventFilter(&painted);
    for (auto _ : state) {
        f.sidebar->pulseTick();
        QCoreApplication::processEvents();
    }
    f.sidebar->list()->viewport()->removeEventFilter(&painted);
    state.counters["pulsing"] = double(all.size());
    // The sum over all iterations, not a figure per tick.
    state.counters["rowsRedrawn"] = double(f.sidebar->delegate().rowPaints() - paintsBefore);
    // Nothing scrolls, so every tick's badges are the ones on screen now.
    const auto area = [](const QRegion &region) {
        qint64 pixels = 0;
        // The rectangles of a QRegion don't overlap, so their areas can be added: 10 x 4 and 5 x 2
        // give 50.
        for (const QRect &r : region)
            pixels += qint64(r.width()) * r.height();
        return double(pixels);
    };
    state.counters["pixels_repainted"] = area(painted.region);
    // Subtracting the badges leaves only what was repainted needlessly; 0 means each repaint
    // stayed within them.
    state.counters["pixels_outside_badges"] = area(painted.region.subtracted(f.sidebar->pulseRegion()));
}
BENCHMARK(BM_PulseTick300)->Unit(benchmark::kMicrosecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_BuildFromScratch", {bench::realTime(5, "ms")}},
    {"BM_OneUnreadChange", {bench::realTime(1, "ms")}},
    {"BM_PulseTick300",
     {bench::realTime(2, "ms"), bench::counterAtMost("pixels_outside_badges", 0, "píxeles").about("repintados fuera de las insignias")}},
});

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    // Sends Qt's standard locations to test directories before anything asks for them, keeping the
    // run off the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    const int rc = runBenchmarks(argc, argv);
    // The slot is a function static, which would otherwise live past the end of main and so past
    // app. If no benchmark made the fixture, this does nothing.
    fixtureSlot().reset();
    return rc;
}

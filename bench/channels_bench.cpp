// The channel browser and the /list dialog with a LIST of 10,000 channels:
// the rows shown after the 323, a search keystroke (filter and sort), and
// the /list dialog opened with them. Each step ends with what the event
// loop then paints. Target: 16 ms per step, 100 ms to open.
#include "channels/ChannelBrowser.h"
#include "channels/ChannelResultDialogs.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenProviders.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QStandardPaths>

#include <memory>

namespace {

constexpr int kChannels = 10000;

QString topicOf(int i)
{
    static const QStringList words{QStringLiteral("Música"), QStringLiteral("charla"), QStringLiteral("cine"),
                                   QStringLiteral("deportes"), QStringLiteral("juegos"), QStringLiteral("ayuda")};
    return words[i % words.size()] + QStringLiteral(" y más temas del canal número ") + QString::number(i);
}

struct Session {
    AppContainer container;
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    IRCService &irc = ircServiceProvider(container);
    QStringList lines;
    Session()
    {
        irc.startSessionWithoutSocket(QStringLiteral("yo"), [](const QString &) { return true; });
        irc.processIncoming(QStringLiteral(":srv 001 yo :hola"));
        for (int i = 0; i < kChannels; ++i)
            lines << QStringLiteral(":srv 322 yo #canal%1 %2 :%3").arg(i).arg((i * 7919) % 500).arg(topicOf(i));
    }
    void feedRows()
    {
        irc.processIncoming(QStringLiteral(":srv 321 yo Channel :Users Name"));
        for (const QString &l : std::as_const(lines))
            irc.processIncoming(l);
    }
};

void settle()
{
    for (int i = 0; i < 2; ++i)
        QCoreApplication::processEvents();
}

// What the event loop does next: the layouts and the repaint of what changed.
void drawChanges(QWidget *w)
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(w, QEvent::UpdateRequest);
}

// A shown browser holding the whole list.
std::unique_ptr<ChannelBrowser> loadedBrowser(Session &s)
{
    auto browser = std::make_unique<ChannelBrowser>(s.container);
    browser->resize(1000, 700);
    browser->show();
    s.feedRows();
    s.irc.processIncoming(QStringLiteral(":srv 323 yo :End of /LIST"));
    settle();
    return browser;
}

void BM_BrowserShowsTheList(benchmark::State &state)
{
    Session s;
    for (auto _ : state) {
        state.PauseTiming();
        auto browser = std::make_unique<ChannelBrowser>(s.container);
        browser->resize(1000, 700);
        browser->show();
        settle();
        s.feedRows();
        state.ResumeTiming();
        s.irc.processIncoming(QStringLiteral(":srv 323 yo :End of /LIST"));
        drawChanges(browser.get());
        state.PauseTiming();
        browser.reset();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BrowserShowsTheList)->Unit(benchmark::kMillisecond);

void BM_BrowserSearchKeystroke(benchmark::State &state)
{
    Session s;
    auto browser = loadedBrowser(s);
    const QStringList typed{QStringLiteral("m"), QStringLiteral("mú"), QStringLiteral("mús"), QStringLiteral("mú"),
                            QStringLiteral("m"), QString(), QStringLiteral("9"), QStringLiteral("99"), QString()};
    qsizetype i = 0;
    for (auto _ : state) {
        browser->searchField()->setText(typed[i++ % typed.size()]);
        drawChanges(browser.get());
    }
}
BENCHMARK(BM_BrowserSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_BrowserSortTap(benchmark::State &state)
{
    Session s;
    auto browser = loadedBrowser(s);
    const ChannelSortType order[] = {ChannelSortType::name, ChannelSortType::topic, ChannelSortType::users};
    int i = 0;
    for (auto _ : state) {
        browser->state().selectSort(order[i++ % 3]);
        drawChanges(browser.get());
    }
}
BENCHMARK(BM_BrowserSortTap)->Unit(benchmark::kMillisecond);

// The rows taken from a complete reply by the state alone (listable test,
// lower-casing once, the first sort).
void BM_StateTakesTheList(benchmark::State &state)
{
    IrcRowList rows;
    for (int i = 0; i < kChannels; ++i)
        rows << QVariantMap{{QStringLiteral("channel"), QStringLiteral("#canal%1").arg(i)},
                            {QStringLiteral("users"), (i * 7919) % 500},
                            {QStringLiteral("topic"), topicOf(i)}};
    Session s;
    ChannelBrowserState browser(s.irc);
    for (auto _ : state)
        browser.onChannelList(rows);
}
BENCHMARK(BM_StateTakesTheList)->Unit(benchmark::kMillisecond);

// The same keystrokes on the state alone: what the filter and the sort cost
// without the view.
void BM_StateSearchKeystroke(benchmark::State &state)
{
    Session s;
    ChannelBrowserState browser(s.irc);
    browser.requestList();
    s.feedRows();
    s.irc.processIncoming(QStringLiteral(":srv 323 yo :End of /LIST"));
    const QStringList typed{QStringLiteral("m"), QStringLiteral("mú"), QStringLiteral("mús"), QString(), QStringLiteral("9")};
    qsizetype i = 0;
    for (auto _ : state)
        browser.setSearchText(typed[i++ % typed.size()]);
}
BENCHMARK(BM_StateSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_ListDialogOpens(benchmark::State &state)
{
    IrcRowList rows;
    for (int i = 0; i < kChannels; ++i)
        rows << QVariantMap{{QStringLiteral("channel"), QStringLiteral("#canal%1").arg(i)},
                            {QStringLiteral("users"), i % 500},
                            {QStringLiteral("topic"), topicOf(i)}};
    for (auto _ : state) {
        auto dialog = std::make_unique<ChannelListDialog>(rows, std::nullopt, AppTheme(), nullptr);
        dialog->show();
        drawChanges(dialog.get());
        state.PauseTiming();
        dialog.reset();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListDialogOpens)->Unit(benchmark::kMillisecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_BrowserShowsTheList", {bench::realTime(16, "ms")}},
    {"BM_BrowserSearchKeystroke", {bench::realTime(16, "ms")}},
    {"BM_BrowserSortTap", {bench::realTime(16, "ms")}},
    // The state's share alone (BM_State*) is a part of the steps above.
    {"BM_ListDialogOpens", {bench::realTime(100, "ms")}},
});

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

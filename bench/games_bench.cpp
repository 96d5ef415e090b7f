// Channel games: encoding the largest trivia state into its client tag (the
// size against the 4094-byte limit is reported), and one 1 s tick of the
// active game panel inside a window (what it repaints outside the panel is
// counted).

#include <QByteArray>

#include "BenchSupport.h"

#include "core/Clock.h"
#include "games/GameSessionService.h"
#include "games/GameViews.h"
#include "games/TriviaGame.h"
#include "irc/IrcMessage.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPaintEvent>
#include <QVBoxLayout>

namespace {

QJsonObject largestTriviaPayload()
{
    const TriviaQuestion *longest = &triviaQuestionBank().first();
    for (const TriviaQuestion &q : triviaQuestionBank())
        if ((q.text + q.options.join(QString())).toUtf8().size()
            > (longest->text + longest->options.join(QString())).toUtf8().size())
            longest = &q;
    QJsonObject scores;
    for (int i = 0; i < 30; ++i)
        scores.insert(QStringLiteral("ñ%1").arg(i, 2, 10, QLatin1Char('0')).leftJustified(30, u'x'), 30);
    const QJsonObject st{{QStringLiteral("round"), 30},
                         {QStringLiteral("rounds"), 30},
                         {QStringLiteral("q"), longest->text},
                         {QStringLiteral("o"), QJsonArray::fromStringList(longest->options)},
                         {QStringLiteral("dl"), 1'767'225'600'000.0},
                         {QStringLiteral("res"), QJsonObject{{QStringLiteral("c"), 3}, {QStringLiteral("w"), scores.keys().first()}}},
                         {QStringLiteral("sc"), scores},
                         {QStringLiteral("end"), true}};
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("zzzzzz")},
                       {QStringLiteral("h"), QString(30, u'h')},
                       {QStringLiteral("k"), QStringLiteral("trivia")},
                       {QStringLiteral("st"), st}};
}

void BM_LargestTriviaStateTag(benchmark::State &state)
{
    const QJsonObject payload = largestTriviaPayload();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray tags = (QStringLiteral("@+data=") + escapeTagValue(gameDataValue(QStringLiteral("g"), payload)) + u' ').toUtf8();
        bytes = tags.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["tagBytes"] = double(bytes);
    state.counters["limit"] = 4094;
    if (bytes > 4094)
        state.SkipWithError("the largest trivia state does not fit the client-tag limit");
}
BENCHMARK(BM_LargestTriviaStateTag);

// Counts paint events on every widget of the window, split by inside/outside the panel.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget *panel) : m_panel(panel) {}
    long inside = 0;
    long outside = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && (w == m_panel || m_panel->isAncestorOf(w)))
                ++inside;
            else
                ++outside;
        }
        return false;
    }

private:
    QWidget *m_panel;
};

template <typename Receive>
void runTick(benchmark::State &state, Receive receive)
{
    VirtualClock clock;
    GameSessionService service(clock);
    service.attachTransport([](const QString &, const QString &) {}, [] { return QStringLiteral("yo"); },
                            [](const QString &) { return std::nullopt; });
    receive(service, clock);
    QWidget window;
    window.resize(1000, 700);
    auto *column = new QVBoxLayout(&window);
    auto *panel = new ActiveGamePanel(service, QStringLiteral("#juegos"), gameColours(window.palette()), &window);
    column->addWidget(panel);
    for (int i = 0; i < 20; ++i)
        column->addWidget(new QLabel(QStringLiteral("línea %1 de la conversación").arg(i), &window));
    window.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    PaintCounter counter(panel);
    qApp->installEventFilter(&counter);
    long ticks = 0;
    for (auto _ : state) {
        // A state arrives every 30 s, as a host republishes, so the game stays visible.
        if (++ticks % 30 == 0) {
            state.PauseTiming();
            receive(service, clock);
            QApplication::processEvents();
            state.ResumeTiming();
        }
        clock.advance(ActiveGamePanel::tickMs);
        QApplication::processEvents();
    }
    qApp->removeEventFilter(&counter);
    state.counters["outsidePaintsPerTick"] = double(counter.outside) / double(state.iterations());
    state.counters["panelPaintsPerTick"] = double(counter.inside) / double(state.iterations());
}

void receiveState(GameSessionService &service, const QString &kind, const QJsonObject &st)
{
    const QJsonObject p{{QStringLiteral("id"), QStringLiteral("abc123")}, {QStringLiteral("k"), kind}, {QStringLiteral("st"), st}};
    service.onClientTags(QStringLiteral("#juegos"), QStringLiteral("ana"),
                         {{QStringLiteral("+parlavox/game"), QString::fromUtf8(QJsonDocument(p).toJson(QJsonDocument::Compact))}});
}

void BM_PanelTickTrivia(benchmark::State &state)
{
    runTick(state, [](GameSessionService &service, VirtualClock &clock) {
        const TriviaQuestion &q = triviaQuestionBank().first();
        QJsonObject scores;
        for (int i = 0; i < 10; ++i)
            scores.insert(QStringLiteral("jugador%1").arg(i), i);
        // A deadline far ahead keeps the round open for every tick.
        receiveState(service, QStringLiteral("trivia"),
                     {{QStringLiteral("round"), 3}, {QStringLiteral("rounds"), 10}, {QStringLiteral("q"), q.text},
                      {QStringLiteral("o"), QJsonArray::fromStringList(q.options)},
                      {QStringLiteral("dl"), double(clock.nowMs() + 3'600'000'000LL)}, {QStringLiteral("sc"), scores}});
    });
}
BENCHMARK(BM_PanelTickTrivia)->Unit(benchmark::kMicrosecond);

void BM_PanelTickHangman(benchmark::State &state)
{
    runTick(state, [](GameSessionService &service, VirtualClock &) {
        receiveState(service, QStringLiteral("hang"),
                     {{QStringLiteral("m"), QStringLiteral("M_NT_ÑA")}, {QStringLiteral("hits"), QStringLiteral("mntña")},
                      {QStringLiteral("mi"), 1}, {QStringLiteral("l"), 5}, {QStringLiteral("ml"), 6},
                      {QStringLiteral("last"), QStringLiteral("x")}});
    });
}
BENCHMARK(BM_PanelTickHangman)->Unit(benchmark::kMicrosecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_LargestTriviaStateTag", {bench::counterAtMost("tagBytes", 4094, "bytes").about("etiqueta escapada")}},
    {"BM_PanelTickTrivia", {bench::realTime(1, "ms"), bench::counterAtMost("outsidePaintsPerTick", 0, "repintados").about("fuera del panel por tick")}},
    {"BM_PanelTickHangman", {bench::realTime(1, "ms"), bench::counterAtMost("outsidePaintsPerTick", 0, "repintados").about("fuera del panel por tick")}},
});

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

// The user list of a 10,000-nick channel: the first build, one join, part or
// mode change applied to the model, and a filter keystroke.

#include "channels/UserListModel.h"
#include "channels/UserListRules.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

namespace {
IrcChannel bigChannel(int users)
{
    IrcChannel ch(QStringLiteral("#grande"));
    static const char *const prefixes[] = {"", "", "", "", "+", "@", "%", "~"};
    for (int i = 0; i < users; ++i) {
        const char *p = prefixes[i % 8];
        ch.upsertUser(QStringLiteral("nick%1").arg(i), QStringLiteral("user%1@host%2.example.net").arg(i).arg(i % 97),
                      *p ? std::optional<QString>(QString::fromLatin1(p)) : std::nullopt);
    }
    return ch;
}

UserListInputs inputsFor(const IrcChannel &ch, const QString &search = QString())
{
    UserListInputs in;
    in.conversation = ch.name;
    in.record = &ch;
    in.isRobot = [](const IrcChannel &, const QString &) { return false; };
    in.search = search;
    return in;
}
} // namespace

static void BM_FirstBuild(benchmark::State &state)
{
    const IrcChannel ch = bigChannel(10000);
    for (auto _ : state) {
        UserListModel model;
        model.update(inputsFor(ch));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_FirstBuild)->Unit(benchmark::kMillisecond);

// Timed: the model taking the changed record (the record's own change, a
// scan of its nick list, is the session's and stays outside).
static void BM_JoinPartMode(benchmark::State &state)
{
    IrcChannel ch = bigChannel(10000);
    UserListModel model;
    model.update(inputsFor(ch));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    int step = 0;
    for (auto _ : state) {
        switch (step++ % 3) {
        case 0: ch.upsertUser(QStringLiteral("recien"), QStringLiteral("nuevo@host.example.net")); break;
        case 1: ch.prefixes.insert(QStringLiteral("recien"), QStringLiteral("@")); break;
        default: ch.removeUser(u"recien"); break;
        }
        QElapsedTimer t;
        t.start();
        model.update(inputsFor(ch));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    if (!resets.isEmpty())
        state.SkipWithError("model reset");
}
BENCHMARK(BM_JoinPartMode)->UseManualTime()->Unit(benchmark::kMillisecond);

// The share of the ranking and grouping alone in a change.
static void BM_BuildItemsOnly(benchmark::State &state)
{
    const IrcChannel ch = bigChannel(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildUserListItems(inputsFor(ch)));
}
BENCHMARK(BM_BuildItemsOnly)->Unit(benchmark::kMillisecond);

static void BM_FilterKeystroke(benchmark::State &state)
{
    const IrcChannel ch = bigChannel(10000);
    UserListModel model;
    model.update(inputsFor(ch));
    int step = 0;
    for (auto _ : state)
        model.update(inputsFor(ch, step++ % 2 ? QStringLiteral("nick12") : QStringLiteral("nick1")));
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_FirstBuild", {bench::realTime(50, "ms")}},
    {"BM_JoinPartMode", {bench::realTime(2, "ms")}},
    {"BM_FilterKeystroke", {bench::realTime(16, "ms")}},
});

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

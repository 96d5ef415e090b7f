// What a history flush costs the UI thread: before, the whole conversation
// file (500 records) was serialised and written there; now the UI thread
// hands a snapshot to the writer thread and each line goes to the journal.
// Target: no UI-thread stall over 50 ms. The writer threads' own cost is one
// record's stored text per journal line and per record of each rewritten
// file: in a 20k-line flood over 50 conversations about 45,000 of them,
// which once took half a second of the flood's CPU (over 10 µs each).

#include "core/Clock.h"
#include "store/ChatHistoryStore.h"
#include "store/RecordFile.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const qint64 kStart = 1'767'225'600'000LL;
const QString kServer = QStringLiteral("irc.parlavox.net");

ChatMessage lineFor(const QString &channel, int i)
{
    ChatMessage m;
    m.nick = QStringLiteral("usuario%1").arg(i % 37);
    m.channel = channel;
    m.message = QStringLiteral("Mensaje número %1 de la inundación, con algo de texto para que pese lo que pesa una línea real 😀").arg(i);
    m.timestamp = QDateTime::fromMSecsSinceEpoch(kStart + i, Qt::UTC);
    m.messageId = QStringLiteral("id-%1").arg(i);
    return m;
}

void label(benchmark::State &state, double worstMs, double meanMs)
{
    state.counters["worst_ms"] = worstMs;
    state.counters["mean_ms"] = meanMs;
}

// The old way, for comparison: serialise and write the whole file on the caller's thread.
void BM_WholeFileOnCallerThread_Before(benchmark::State &state)
{
    QTemporaryDir dir;
    QList<ChatMessage> list;
    for (int i = 0; i < ChatHistoryStore::maxRecords; ++i)
        list.append(lineFor(QStringLiteral("#sala"), i));
    const QString path = dir.filePath(historyFileName(historyKey(kServer, QStringLiteral("#sala"))));
    double worst = 0, total = 0;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        RecordFile::write(path, chatMessagesToJsonText(list), nullptr);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        worst = std::max(worst, ms);
        total += ms;
        ++n;
    }
    state.counters["worst_ms"] = worst;
    state.counters["mean_ms"] = total / std::max(1, n);
    state.SetLabel("before: what the UI thread paid per flush of a 500-record conversation");
}

// One line arrives in a full conversation and its flush starts: the UI
// thread's whole share (the append with its journal line, the snapshot and
// the hand-over). The writer's work is waited for outside the timing.
void BM_FlushUiThreadPart(benchmark::State &state)
{
    QTemporaryDir dir;
    VirtualClock clock(kStart);
    ChatHistoryStore store(clock, dir.path());
    const int conversations = int(state.range(0));
    QStringList channels;
    for (int c = 0; c < conversations; ++c)
        channels << QStringLiteral("#sala%1").arg(c);
    int i = 0;
    for (; i < ChatHistoryStore::maxRecords; ++i)
        for (const QString &ch : channels)
            store.append(lineFor(ch, i), kServer);
    store.flushDirty();
    double worst = 0, total = 0;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (const QString &ch : channels)
            store.append(lineFor(ch, i), kServer);
        clock.advance(ChatHistoryStore::flushMaxWaitMs);   // the flush timer: snapshot and hand-over
        const double ms = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        ++i;
        worst = std::max(worst, ms);
        total += ms;
        ++n;
        store.waitForWrites();
    }
    label(state, worst, total / std::max(1, n));
}

// A flood: lines arrive one by one while flushes run; the slowest single
// append (which pays for the copy of a list the writer still holds).
void BM_AppendDuringFlood(benchmark::State &state)
{
    QTemporaryDir dir;
    VirtualClock clock(kStart);
    ChatHistoryStore store(clock, dir.path());
    int i = 0;
    for (; i < ChatHistoryStore::maxRecords; ++i)
        store.append(lineFor(QStringLiteral("#sala"), i), kServer);
    double worst = 0, total = 0;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        store.append(lineFor(QStringLiteral("#sala"), i), kServer);
        if (i % 50 == 0)
            clock.advance(ChatHistoryStore::flushMaxWaitMs);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        ++i;
        worst = std::max(worst, ms);
        total += ms;
        ++n;
        if (i % 500 == 0) {
            state.PauseTiming();
            store.waitForWrites();
            state.ResumeTiming();
        }
    }
    label(state, worst, total / std::max(1, n));
}

// The stored text of one record, as the journal and the files write it:
// an ordinary line, and one with a reply, a pin and reactions.
void BM_RecordStoredText(benchmark::State &state)
{
    QList<ChatMessage> records;
    for (int i = 0; i < 500; ++i) {
        ChatMessage m = lineFor(QStringLiteral("#sala"), i);
        if (state.range(0) == 1) {
            m.replyToMessageId = QStringLiteral("id-%1").arg(i - 1);
            m.isPinned = true;
            m.pinnedAt = m.timestamp;
            m.pinnedBy = QStringLiteral("bea");
            m.reactions.insert(QStringLiteral("👍"), 2);
            m.reactionUsers.insert(QStringLiteral("👍"), {QStringLiteral("ana"), QStringLiteral("bea")});
        }
        records.append(m);
    }
    qsizetype bytes = 0;
    for (auto _ : state)
        for (const ChatMessage &m : records)
            bytes += m.toJsonText().size();
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * records.size());
    state.SetLabel(state.range(0) == 1 ? "con respuesta, fijado y reacciones" : "línea corriente");
}

// A conversation file's whole text, as each rewrite after a burst makes it:
// after a flood every one of the 50 files is rewritten from its 500
// records, once per burst of late lines, so this is what a burst costs the
// writer thread beyond the journal (the 3 s settle window allows 150 ms).
void BM_ConversationFileText(benchmark::State &state)
{
    SharedChatMessages records;
    for (int i = 0; i < ChatHistoryStore::maxRecords; ++i)
        records.append(shareRecord(lineFor(QStringLiteral("#sala"), i)));
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes += chatMessagesToJsonText(records).size();
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * records.size());
    state.SetLabel("500 registros, un archivo entero");
}

} // namespace

BENCHMARK(BM_ConversationFileText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordStoredText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeFileOnCallerThread_Before)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_FlushUiThreadPart)->Arg(1)->Arg(50)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_AppendDuringFlood)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20000);

// The target each figure is judged against; the rest print "sin objetivo".
// The stored text per record and the UI thread's mean share were asked for
// no figure: they print beside none.
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_FlushUiThreadPart", {bench::counterAtMost("worst_ms", 50, "ms").about("peor parada del hilo de la interfaz")}},
    {"BM_AppendDuringFlood", {bench::counterAtMost("worst_ms", 50, "ms").about("peor parada del hilo de la interfaz")}},
});

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

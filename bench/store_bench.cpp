// The message store: reading 50 full history files at start, saving the full
// app-wide list, and a 500-message history batch from the server merged into
// its conversation and the app-wide list.

#include "core/Clock.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "store/ChatHistory.h"
#include "store/ChatHistoryStore.h"
#include "store/ConversationNotifiers.h"
#include "store/MessagesNotifier.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

namespace {

constexpr int kFiles = 50;
constexpr int kRecords = 500;
constexpr int kListSize = 2000;
constexpr int kBatch = 500;
const qint64 kStart = 1'767'225'600'000LL;
const QString kServer = QStringLiteral("irc.parlavox.net");

ChatMessage record(const QString &channel, int i)
{
    ChatMessage m;
    m.nick = QStringLiteral("nick%1").arg(i % 40);
    m.channel = channel;
    m.message = QStringLiteral("mensaje número %1 con algo de texto para que pese como uno de verdad").arg(i);
    m.timestamp = QDateTime::fromMSecsSinceEpoch(kStart + i * 1000LL, Qt::UTC);
    m.messageId = QStringLiteral("srv%1x%2").arg(i).arg(channel.size());
    return m;
}

bool waitLoaded(Preferences &prefs)
{
    prefs.startLoading();
    QElapsedTimer t;
    t.start();
    while (!prefs.isLoaded() && t.elapsed() < 5000)
        QCoreApplication::processEvents();
    return prefs.isLoaded();
}

void BM_LoadFiftyHistoryFiles(benchmark::State &state)
{
    QTemporaryDir dir;
    VirtualClock clock;
    QStringList keys;
    {
        ChatHistoryStore writer(clock, dir.path());
        for (int f = 0; f < kFiles; ++f) {
            const QString channel = QStringLiteral("#sala%1").arg(f);
            keys << historyKey(kServer, channel);
            for (int i = 0; i < kRecords; ++i)
                writer.append(record(channel, i), kServer);
        }
        writer.flushDirty();
    }
    for (auto _ : state) {
        ChatHistoryStore store(clock, dir.path());
        qsizetype total = 0;
        for (const QString &key : std::as_const(keys))
            total += store.load(key).size();
        if (total != qsizetype(kFiles) * kRecords) {
            state.SkipWithError("not every record was read");
            break;
        }
        benchmark::DoNotOptimize(total);
    }
}

struct ListRig {
    QTemporaryDir dir;
    VirtualClock clock;
    Config config;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<IRCService> service;
    std::unique_ptr<ChatHistoryStore> store;
    std::unique_ptr<ChatHistory> history;
    std::unique_ptr<ChatHistoryEnabledNotifier> enabled;
    HistoryRequestsNotifier requests;
    std::unique_ptr<MessagesNotifier> notifier;

    ListRig()
    {
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("tertulia.ini")));
        waitLoaded(*prefs);
        service = std::make_unique<IRCService>(clock, config);
        service->startSessionWithoutSocket(QStringLiteral("ana"), [](const QString &) { return true; });
        store = std::make_unique<ChatHistoryStore>(clock, dir.filePath(QStringLiteral("chat_history")));
        history = std::make_unique<ChatHistory>(*store, config);
        service->setHistoryHooks(std::make_shared<ChatHistoryHooks>(*history, *service));
        enabled = std::make_unique<ChatHistoryEnabledNotifier>(*prefs);
        notifier = std::make_unique<MessagesNotifier>(*service, *prefs, *history, *enabled, requests, clock);
        QCoreApplication::processEvents();
    }
};

// One record changed each time, as in a busy channel; only the list's own
// file is written, the preference file is left alone. Arg 0: the event loop's
// share; arg 1: until the file is on disk.
void BM_SaveAppWideList(benchmark::State &state)
{
    ListRig rig;
    QList<ChatMessage> list;
    for (int i = 0; i < kListSize; ++i)
        list << record(QStringLiteral("#sala%1").arg(i % 20), i);
    rig.notifier->setMessages(list);
    rig.prefs->setString(QStringLiteral("otra"), QStringLiteral("preferencia"));
    // The preference file is written on its own thread: on disk before its time is taken.
    if (!rig.prefs->waitForFlush()) {
        state.SkipWithError("the preference file was not written");
        return;
    }
    const QString ini = rig.dir.filePath(QStringLiteral("tertulia.ini"));
    const QDateTime iniBefore = QFileInfo(ini).lastModified();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        list.last().message = QStringLiteral("cambio %1").arg(++n);
        rig.notifier->setMessages(list);
        state.ResumeTiming();
        rig.notifier->flushPendingSave();
        if (state.range(0) != 0)
            rig.notifier->waitForWrites();   // the whole save, writer thread included
    }
    rig.notifier->waitForWrites();
    const QFileInfo saved(rig.notifier->listPath());
    if (saved.size() < kListSize * 50)
        state.SkipWithError("the list was not saved");
    if (QFileInfo(ini).lastModified() != iniBefore)
        state.SkipWithError("the preference file was rewritten");
    state.counters["bytes_per_save"] = double(saved.size());
    state.counters["preference_file_bytes"] = double(QFileInfo(ini).size());
}

// A 100 MB history file at start: set aside by its size, never read.
void BM_LoadOversizedHistoryFile(benchmark::State &state)
{
    QTemporaryDir dir;
    VirtualClock clock;
    const QString key = historyKey(kServer, QStringLiteral("#enorme"));
    for (auto _ : state) {
        state.PauseTiming();
        {
            QFile f(dir.filePath(historyFileName(key)));
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(100 * 1024 * 1024, ' '));
        }
        ChatHistoryStore store(clock, dir.path());
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.load(key));
    }
}

void BM_HistoryBatchMerge(benchmark::State &state)
{
    QStringList lines;
    lines << QStringLiteral(":irc.test BATCH +hist chathistory #sala");
    for (int i = 0; i < kBatch; ++i) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(kStart - (kBatch - i) * 1000LL, Qt::UTC);
        lines << QStringLiteral("@batch=hist;msgid=old%1;time=%2 :nick%3!u@h PRIVMSG #sala :mensaje antiguo número %1 con algo de texto")
                     .arg(i)
                     .arg(at.toString(Qt::ISODateWithMs))
                     .arg(i % 40);
    }
    lines << QStringLiteral(":irc.test BATCH -hist");
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<ListRig>();
        rig->service->processIncoming(QStringLiteral(":irc.test CAP * ACK :draft/chathistory batch message-tags server-time"));
        rig->service->processIncoming(QStringLiteral(":irc.test 001 ana :hola"));
        rig->service->openConversation(QStringLiteral("#sala"));
        QList<ChatMessage> live;
        for (int i = 0; i < 1500; ++i)
            live << record(QStringLiteral("#sala%1").arg(i % 20), i);
        rig->notifier->setMessages(live);
        state.ResumeTiming();
        for (const QString &line : std::as_const(lines))
            rig->service->processIncoming(line);
        state.PauseTiming();
        const bool merged = rig->notifier->state().size() == 1500 + kBatch;
        rig.reset();
        state.ResumeTiming();
        if (!merged) {
            state.SkipWithError("the batch did not reach the app-wide list");
            break;
        }
    }
}

// A flood as the peer bench sends it: lines with ids, colours, links and
// emoji over 50 channels, each line a record of its own text.
QString floodLine(int i)
{
    return QStringLiteral("@msgid=fl%1abcdef;time=2026-01-01T10:00:%2.000Z :nick%3!u%3@host%3.example PRIVMSG #canal%4 "
                          ":\u000304hola\u0003 número %1, mira https://ejemplo.test/p/%1 😀👍🏽 y dime qué tal va todo")
        .arg(i)
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 97)
        .arg(i % 50);
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap held per message once a flood is in: the session's buffers, the
// app-wide list and the history cache (with its journal written out).
void BM_FloodHeldBytes(benchmark::State &state)
{
    const int lines = int(state.range(0));
    QStringList flood;
    flood.reserve(lines);
    for (int i = 0; i < lines; ++i)
        flood << floodLine(i);
    double perMessage = 0;
    double trimMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<ListRig>();
        rig->service->processIncoming(QStringLiteral(":irc.test CAP * ACK :message-tags server-time"));
        rig->service->processIncoming(QStringLiteral(":irc.test 001 ana :hola"));
        for (int c = 0; c < 50; ++c)
            rig->service->processIncoming(QStringLiteral(":ana!a@h JOIN #canal%1").arg(c));
        rig->store->flushDirty();
        rig->store->waitForWrites();
        malloc_trim(0);
        const size_t before = heapInUse();
        state.ResumeTiming();
        for (const QString &line : std::as_const(flood))
            rig->service->processIncoming(line);
        state.PauseTiming();
        rig->store->flushDirty();
        rig->store->waitForWrites();
        // What the client's idle trim costs the UI thread after such a flood.
        QElapsedTimer trim;
        trim.start();
        malloc_trim(0);
        trimMs = trim.nsecsElapsed() / 1e6;
        const size_t after = heapInUse();
        perMessage = double(after > before ? after - before : 0) / lines;
        const bool all = !rig->notifier->state().isEmpty()
                         && rig->notifier->state().last().messageId == QStringLiteral("fl%1abcdef").arg(lines - 1);
        rig.reset();
        state.ResumeTiming();
        if (!all) {
            state.SkipWithError("the flood did not reach the app-wide list");
            break;
        }
    }
    state.counters["bytes_per_message"] = perMessage;
    state.counters["trim_ms"] = trimMs;
}

// Heap per record as the session keeps it: 50 channels of flood lines, each
// record held once, by its conversation's buffer (the other holders share it).
void BM_RecordBytes(benchmark::State &state)
{
    const int lines = 50 * int(ConversationBuffer::defaultLimit);
    QStringList flood;
    flood.reserve(lines);
    for (int i = 0; i < lines; ++i)
        flood << floodLine(i);
    double perRecord = 0;
    for (auto _ : state) {
        state.PauseTiming();
        VirtualClock clock;
        Config config;
        auto service = std::make_unique<IRCService>(clock, config);
        service->startSessionWithoutSocket(QStringLiteral("ana"), [](const QString &) { return true; });
        service->processIncoming(QStringLiteral(":irc.test CAP * ACK :message-tags server-time"));
        service->processIncoming(QStringLiteral(":irc.test 001 ana :hola"));
        for (int c = 0; c < 50; ++c)
            service->processIncoming(QStringLiteral(":ana!a@h JOIN #canal%1").arg(c));
        malloc_trim(0);
        const size_t before = heapInUse();
        state.ResumeTiming();
        for (const QString &line : std::as_const(flood))
            service->processIncoming(line);
        state.PauseTiming();
        malloc_trim(0);
        const size_t after = heapInUse();
        qsizetype held = 0;
        for (int c = 0; c < 50; ++c)
            held += service->channel(QStringLiteral("#canal%1").arg(c))->messages.size();
        perRecord = held > 0 ? double(after > before ? after - before : 0) / double(held) : 0;
        service.reset();
        state.ResumeTiming();
        if (held != lines) {
            state.SkipWithError("the buffers did not hold every line");
            break;
        }
    }
    state.counters["bytes_per_record"] = perRecord;
    state.counters["record_struct_bytes"] = double(sizeof(ChatMessage));
}

// Lines over 50 channels, the first kListSize of them already in the list.
QList<ChatMessage> fillAppWideList(ListRig &rig)
{
    QList<ChatMessage> lines;
    for (int i = 0; i < 4 * kListSize; ++i)
        lines << record(QStringLiteral("#sala%1").arg(i % 50), i);
    for (int i = 0; i < kListSize; ++i)
        rig.notifier->addMessage(lines.at(i));
    return lines;
}

// One arriving line through the app-wide list (duplicate look-up, append,
// trim) and the open conversation's records read back from its index, as the
// chat screen does for each change of the list.
void BM_AppWideListLine(benchmark::State &state)
{
    ListRig rig;
    const QList<ChatMessage> lines = fillAppWideList(rig);
    qsizetype next = kListSize;
    for (auto _ : state) {
        rig.notifier->addMessage(lines.at(next % lines.size()));
        benchmark::DoNotOptimize(rig.notifier->conversation(QStringLiteral("#Sala7")));
        ++next;   // ids come round only after the list has dropped them: each is a new line
    }
    state.SetItemsProcessed(state.iterations());
}

// The same line with the conversation found by walking the whole list, as
// each change of the list did before it kept an index (for comparison).
void BM_AppWideListLineWalk(benchmark::State &state)
{
    ListRig rig;
    const QList<ChatMessage> lines = fillAppWideList(rig);
    qsizetype next = kListSize;
    const QString key = QStringLiteral("#Sala7").toLower().trimmed();
    for (auto _ : state) {
        rig.notifier->addMessage(lines.at(next % lines.size()));
        QList<const ChatMessage *> part;
        for (const ChatMessage &m : rig.notifier->state())
            if (m.channel.toLower().trimmed() == key)
                part.append(&m);
        benchmark::DoNotOptimize(part);
        ++next;
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_FloodHeldBytes)->Unit(benchmark::kMillisecond)->Arg(20000)->Arg(100000)->Iterations(1);
BENCHMARK(BM_RecordBytes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppWideListLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppWideListLineWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadFiftyHistoryFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAppWideList)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);
BENCHMARK(BM_LoadOversizedHistoryFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HistoryBatchMerge)->Unit(benchmark::kMillisecond)->Iterations(30);

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_LoadFiftyHistoryFiles", {bench::realTime(200, "ms")}},
    {"BM_SaveAppWideList", {bench::realTime(30, "ms")}},
    // A 100 MB history file set aside within a start-up of a second.
    {"BM_LoadOversizedHistoryFile", {bench::realTime(1000, "ms")}},
    {"BM_HistoryBatchMerge", {bench::realTime(5, "ms")}},
    // The whole client's share per message held in the peers' flood is 500 bytes (HexChat 350-500).
    {"BM_FloodHeldBytes", {bench::counterAtMost("bytes_per_message", 500, "bytes").about("por mensaje guardado"),
                           // The idle trim runs on the UI thread: under the 50 ms stall.
                           bench::counterAtMost("trim_ms", 50, "ms").about("recorte tras la inundación")}},
    // A flood line of about 80 characters with its id, held by its buffer:
    // at 20k lines every record is held, so it must fit the 500 bytes per message.
    {"BM_RecordBytes", {bench::counterAtMost("bytes_per_record", 500, "bytes").about("por registro guardado")}},
    // The app-wide list's index was asked for without a figure; the walk is the old way, for comparison.
});

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

// The message search over 50 conversations × 1000 messages: a keystroke from
// its key event to the repainted list, with the stored search over the same
// conversations' history files (cached after the first read), and the
// longest event-loop turn of a stored search over files not read yet.

#include "core/Clock.h"
#include "screens/chat/actions/MessageSearch.h"
#include "store/ChatHistoryStore.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

constexpr int kConversations = 50;
constexpr int kPerConversation = 1000;
const QString kServer = QStringLiteral("irc.red.test");
const QDateTime kBase(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);

QString conversationName(int c) { return c % 5 == 0 ? QStringLiteral("amigo%1").arg(c) : QStringLiteral("#sala%1").arg(c); }

QList<ChatMessage> corpus()
{
    static const QStringList words{QStringLiteral("hola"), QStringLiteral("ayuda"), QStringLiteral("música"),
                                   QStringLiteral("partido"), QStringLiteral("película"), QStringLiteral("mañana")};
    QList<ChatMessage> out;
    out.reserve(kConversations * kPerConversation);
    for (int c = 0; c < kConversations; ++c)
        for (int i = 0; i < kPerConversation; ++i) {
            ChatMessage m;
            m.channel = conversationName(c);
            m.nick = QStringLiteral("nick%1").arg(i % 40);
            m.message = QStringLiteral("mensaje %1 sobre %2 y algo más de texto").arg(i).arg(words[(i + c) % words.size()]);
            m.timestamp = kBase.addSecs(qint64(c) * kPerConversation + i);
            m.messageId = QStringLiteral("m%1-%2").arg(c).arg(i);
            out << m;
        }
    return out;
}

// The conversations' history files, written once.
struct StoredFiles {
    QTemporaryDir dir;
    VirtualClock clock;
    StoredFiles(const QList<ChatMessage> &messages)
    {
        ChatHistoryStore writer(clock, dir.path());
        for (const ChatMessage &m : messages)
            writer.append(m, kServer);
        writer.flushDirty();
    }
};

StoredSearch storedOver(ChatHistoryStore &store)
{
    return StoredSearch(
        [&store] {
            QStringList targets;
            for (const QString &key : store.keysForServer(kServer))
                targets << key.mid(kServer.size() + 1);
            return targets;
        },
        [&store](const QString &conversation, const HistoryQuery &q, int limit) {
            HistoryQuery one = q;
            one.target = conversation;
            return store.query(limit, kServer, one);
        });
}

void type(QLineEdit *field, const QString &text)
{
    // The key event that makes the text, as the field receives it.
    field->setText(text.chopped(1));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.right(1));
    QApplication::sendEvent(field, &key);
}

void BM_SearchKeystroke(benchmark::State &state)
{
    const QList<ChatMessage> messages = corpus();
    StoredFiles files(messages);
    ChatHistoryStore store(files.clock, files.dir.path());
    MessageSearchDialog dialog(messages, kServer, storedOver(store), {});
    dialog.resize(700, 600);
    dialog.show();
    QCoreApplication::processEvents();
    const QStringList queries{QStringLiteral("mensaje 12"), QStringLiteral("mensaje 123"), QStringLiteral("ayuda"),
                              QStringLiteral("música")};
    int n = 0;
    double storedMs = 0;
    for (auto _ : state) {
        const QString q = queries[n++ % queries.size()];
        QElapsedTimer t;
        t.start();
        type(dialog.queryField(), q);
        dialog.resultList()->viewport()->repaint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // The stored steps of this keystroke (files cached after the first
        // read) finish before the next one; reported beside, not timed.
        state.PauseTiming();
        while (dialog.storedSearchRunning())
            QCoreApplication::processEvents();
        storedMs = std::max(storedMs, double(t.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
    }
    state.counters["results"] = double(dialog.results().size());
    state.counters["stored_done_ms_max"] = storedMs;
}
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every turn of one stored search over 50 files never read before; the
// counter is the longest.
void BM_ColdStoredSearchTurns(benchmark::State &state)
{
    const QList<ChatMessage> messages = corpus();
    StoredFiles files(messages);
    double longest = 0, longestCpu = 0;
    int turns = 0;
    for (auto _ : state) {
        ChatHistoryStore store(files.clock, files.dir.path());
        MessageSearchDialog dialog({}, kServer, storedOver(store), {});
        dialog.show();
        // The window's first exposure and paint are not the search's.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        dialog.repaint();
        dialog.queryField()->setText(QStringLiteral("ayuda"));
        for (int guard = 0; guard < 10000 && dialog.storedSearchRunning(); ++guard) {
            QElapsedTimer t;
            t.start();
            const double cpu0 = threadCpuMs();
            QCoreApplication::processEvents();
            longest = std::max(longest, double(t.nsecsElapsed()) / 1e6);
            longestCpu = std::max(longestCpu, threadCpuMs() - cpu0);
            ++turns;
        }
        if (dialog.storedSearchRunning() || dialog.storedCount() == 0)
            state.SkipWithError("the stored search never answered");
    }
    state.counters["longest_turn_ms"] = longest;
    state.counters["longest_turn_cpu_ms"] = longestCpu;
    state.counters["turns"] = double(turns) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_ColdStoredSearchTurns)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_SearchKeystroke", {bench::realTime(50, "ms")}},
    {"BM_ColdStoredSearchTurns", {bench::counterAtMost("longest_turn_ms", 16, "ms").about("turno más largo")}},
});

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

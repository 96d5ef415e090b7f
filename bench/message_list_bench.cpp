// The message list: layout of 2000 messages, opening 10,000 to the first
// painted frame, a 1000-message append burst, and frame times while
// scrolling 100,000 mixed rows 40 px a frame (stretches at the top, middle and
// bottom), plain and with action bars, thread summaries and reply contexts
// in each row format; and laying out 1000 rows full of emoji against the
// same rows without them.

#include "core/Clock.h"
#include "core/SharedTicker.h"
#include "rendering/Graphemes.h"
#include "screens/chat/messagelist/MessageListLayout.h"
#include "screens/chat/messagelist/MessageListModel.h"
#include "screens/chat/messagelist/MessageRowDelegate.h"
#include "screens/chat/messagelist/MessageListSeams.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "settings/ThemePalette.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <malloc.h>
#include <memory>

namespace {

// Every row with its bar; its controls do nothing.
struct BenchRowActions final : MessageRowActions {
    void contextMenu(const ChatMessage &, bool, std::optional<QPoint>) override {}
    void barAction(MessageBarAction, const ChatMessage &, bool, QPoint) override {}
};

// Rows by id, every third id with two replies; it sends nothing.
class BenchSession final : public MessageSession
{
public:
    explicit BenchSession(QHash<QString, ChatMessage> byId) : m_byId(std::move(byId)) {}
    std::optional<ChatMessage> findMessage(const QString &, const QString &id) const override
    {
        const auto it = m_byId.constFind(id);
        return it == m_byId.constEnd() ? std::nullopt : std::optional<ChatMessage>(*it);
    }
    QList<ChatMessage> repliesTo(const QString &, const QString &) const override { return {}; }
    int countReplies(const ChatMessage &m) const override { return m.messageId && m.messageId->size() % 3 == 0 ? 2 : 0; }
    bool isHeldBack(const ChatMessage &) const override { return false; }
    bool sendMessage(const QString &, const QString &, const QString &) override { return false; }
    bool editMessage(const QString &, const QString &, const QString &) override { return false; }
    bool setMessageExpiry(const QString &, const QString &, qint64) override { return false; }
    bool pinMessage(const ChatMessage &, bool) override { return false; }
    bool markRead(const QString &, const QString &, const QString &) override { return false; }
    bool sendPendingNow(const QString &, const QString &) override { return false; }
    bool deletePending(const QString &, const QString &) override { return false; }

private:
    QHash<QString, ChatMessage> m_byId;
};

const QDateTime kBase(QDate(2026, 4, 1), QTime(9, 0), Qt::LocalTime);

QList<ChatMessage> fixture(int count, int from = 0)
{
    static const QStringList nicks = {QStringLiteral("ana"), QStringLiteral("bea"), QStringLiteral("eva"),
                                      QStringLiteral("luz")};
    QList<ChatMessage> out;
    out.reserve(count);
    for (int i = from; i < from + count; ++i) {
        ChatMessage m;
        m.nick = nicks.at(i % 4);
        m.channel = QStringLiteral("#sala");
        if (i % 7 == 0)
            m.message = QStringLiteral("👍🎉🔥");
        else if (i % 5 == 0)
            m.message = QStringLiteral("Un mensaje largo que ocupa varias líneas en la lista, con un enlace "
                                       "https://ejemplo.org/%1 y algo más de texto para que envuelva.").arg(i);
        else
            m.message = QStringLiteral("mensaje %1").arg(i);
        if (i % 31 == 0) {
            m.isSystem = true;
            m.nick = kSystemNick;
            m.message = m.nick + QStringLiteral(" se unió al canal");
        }
        m.timestamp = kBase.addSecs(i * 20);
        m.messageId = QStringLiteral("b%1").arg(i);
        out << m;
    }
    return out;
}

MessageListContext context()
{
    MessageListContext c;
    c.theme = *findBuiltInTheme(ThemeNames::oscuro);
    c.conversation = QStringLiteral("#sala");
    c.ownNick = QStringLiteral("yo");
    return c;
}

[[gnu::noinline]] void settle(MessageListView &view)
{
    for (int i = 0; i < 4; ++i) {
        view.doItemsLayout();
        QCoreApplication::processEvents();
    }
}

void BM_LayoutMessageList(benchmark::State &state)
{
    const QList<ChatMessage> list = fixture(2000);
    for (auto _ : state)
        benchmark::DoNotOptimize(layoutMessageList(list, true, true));
}
BENCHMARK(BM_LayoutMessageList)->Unit(benchmark::kMicrosecond);

void BM_OpenToFirstFrame(benchmark::State &state)
{
    const QList<ChatMessage> list = fixture(int(state.range(0)));
    VirtualClock clock;
    SharedTicker ticker(clock, 66);
    for (auto _ : state) {
        MessageListView view(&ticker);
        view.setContext(context());
        view.resize(480, 800);
        view.show();
        QElapsedTimer timer;
        timer.start();
        view.openConversation(list);
        view.doItemsLayout();
        view.viewport()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.counters["rows_laid_out"] = double(view.rowDelegate().layoutCount());
    }
}
BENCHMARK(BM_OpenToFirstFrame)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AppendBurst(benchmark::State &state)
{
    VirtualClock clock;
    SharedTicker ticker(clock, 66);
    for (auto _ : state) {
        state.PauseTiming();
        MessageListView view(&ticker);
        view.setContext(context());
        view.resize(480, 800);
        QList<ChatMessage> list = fixture(10000);
        view.openConversation(list);
        view.show();
        settle(view);
        const quint64 before = view.rowDelegate().layoutCount();
        list += fixture(1000, 10000);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = threadCpuMs();
        view.setMessages(list);
        const double a = timer.nsecsElapsed() / 1e6;
        const double cpuA = threadCpuMs();
        view.doItemsLayout();
        const double b = timer.nsecsElapsed() / 1e6;
        const double cpuB = threadCpuMs();
        view.viewport()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        const double cpu1 = threadCpuMs();
        state.counters["model_ms"] = a;
        state.counters["cpu_ms"] = cpu1 - cpu0;
        state.counters["layout_ms"] = b - a;
        // The same three steps in CPU time (the machine is shared).
        state.counters["model_cpu_ms"] = cpuA - cpu0;
        state.counters["layout_cpu_ms"] = cpuB - cpuA;
        state.counters["paint_cpu_ms"] = cpu1 - cpuB;
        const double laidOut = double(view.rowDelegate().layoutCount() - before);
        state.counters["rows_laid_out"] = laidOut;
        // Rows on screen after the burst; any other row laid out was off screen.
        const QRect shown = view.viewport()->rect();
        const int top = view.rowAt(shown.topLeft()), bottom = view.rowAt(shown.bottomLeft());
        const double onScreen = top >= 0 && bottom >= top ? double(bottom - top + 1) : 0;
        state.counters["offscreen_rows_laid_out"] = std::max(0.0, laidOut - onScreen);
    }
}
BENCHMARK(BM_AppendBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

const MessageFormat kFormats[] = {MessageFormat::compact, MessageFormat::plain, MessageFormat::bubble};

void BM_ScrollFrames(benchmark::State &state)
{
    VirtualClock clock;
    SharedTicker ticker(clock, 66);
    MessageListView view(&ticker);
    QList<ChatMessage> rows = fixture(int(state.range(0)));
    // The second argument: every row with its action bar, every third with a
    // thread summary and every fourth with the reply context of the row before.
    if (state.range(1)) {
        for (int i = 4; i < rows.size(); i += 4)
            rows[i].replyToMessageId = rows[i - 1].messageId;
        QHash<QString, ChatMessage> byId;
        for (const ChatMessage &m : std::as_const(rows))
            byId.insert(*m.messageId, m);
        MessageListSeams seams;
        seams.rowActions = std::make_shared<BenchRowActions>();
        seams.session = std::make_shared<BenchSession>(std::move(byId));
        view.setSeams(std::move(seams));
    }
    // The third argument: the channel's row format (compact, plain, bubble).
    MessageListContext c = context();
    c.display.channelFormat = kFormats[state.range(2)];
    view.setContext(c);
    view.resize(480, 800);
    view.openConversation(rows);
    view.show();
    settle(view);
    QScrollBar *bar = view.verticalScrollBar();
    for (auto _ : state) {
        // 40 px a frame, in three stretches of 600 frames: from the top, the
        // middle and near the bottom of the range. "full" repaints the whole
        // viewport each frame; "loop" lets the event loop paint what the
        // scroll left to paint (the strip scrolled in), as on screen.
        for (const bool full : {true, false}) {
            std::vector<double> frames, cpuFrames;
            for (const double start : {0.0, 0.5, 0.97}) {
                bar->setValue(int(bar->maximum() * start));
                settle(view);
                view.viewport()->repaint();
                for (int s = 0; s < 600; ++s) {
                    QElapsedTimer timer;
                    timer.start();
                    const double cpu0 = threadCpuMs();
                    bar->setValue(bar->value() + 40);
                    QCoreApplication::processEvents(); // a pending relayout and paint, as the event loop would
                    if (full)
                        view.viewport()->repaint();
                    frames.push_back(timer.nsecsElapsed() / 1e6);
                    cpuFrames.push_back(threadCpuMs() - cpu0);
                }
            }
            std::sort(frames.begin(), frames.end());
            std::sort(cpuFrames.begin(), cpuFrames.end());
            const std::string tag = full ? "full_" : "loop_";
            state.counters[tag + "p50_ms"] = frames[frames.size() / 2];
            state.counters[tag + "p99_ms"] = frames[frames.size() * 99 / 100];
            state.counters[tag + "max_ms"] = frames.back();
            // The same frames in CPU time (the machine is shared).
            state.counters[tag + "cpu_p50_ms"] = cpuFrames[cpuFrames.size() / 2];
            state.counters[tag + "cpu_p99_ms"] = cpuFrames[cpuFrames.size() * 99 / 100];
        }
        state.counters["layouts_cached"] = double(view.rowDelegate().cachedLayouts());
    }
    state.counters["model_bytes_per_row"] = double(MessageListModel::bytesPerRow());
    state.counters["layout_bytes_struct"] = double(sizeof(RowPaint));
}
BENCHMARK(BM_ScrollFrames)
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 1, 1})
    ->Args({100000, 1, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);


size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap the model holds per row beside the shared records it is given: the
// open conversation's rows, and the rows it parks for a conversation left.
void BM_ModelHeldBytes(benchmark::State &state)
{
    const int rows = 2000;
    SharedChatMessages open, other;
    for (const ChatMessage &m : fixture(rows))
        open.append(shareRecord(m));
    for (const ChatMessage &m : fixture(10, rows))
        other.append(shareRecord(m));
    double perRow = 0, perParked = 0;
    for (auto _ : state) {
        auto model = std::make_unique<MessageListModel>();
        malloc_trim(0);
        const size_t before = heapInUse();
        model->resetMessages(open);
        const size_t opened = heapInUse();
        // Leaving it parks its newest rows; the list it opens is tiny.
        model->resetMessages(other);
        const size_t parked = heapInUse();
        perRow = double(opened > before ? opened - before : 0) / rows;
        perParked = double(parked > before ? parked - before : 0) / double(MessageListModel::kParkedPerConversation);
        benchmark::DoNotOptimize(model->rowCount());
    }
    state.counters["bytes_per_row"] = perRow;
    state.counters["bytes_per_parked_row"] = perParked;
}
BENCHMARK(BM_ModelHeldBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Rows full of emoji of every kind (known and joined sequences, skin tones,
// selectors, flags, keycaps, inside bold and colour runs), and the same rows
// with their emoji taken out.
QList<ChatMessage> emojiRows(int count, bool withEmoji)
{
    static const QStringList lines = {
        QStringLiteral("hola 👍🏽 qué tal 👨‍👩‍👧‍👦 ❤️ vamos 🇪🇸 🎉 paso 1️⃣ y fin 🙌🏻 🧑‍🤝‍🧑 😀 jaja %1"),
        QStringLiteral("\x02mirad 🔥🔥 esto\x02 👩🏿‍🚀 🚀 ya llega 🇯🇵 🇦🇷 ❤️‍🔥 💯 🫶🏼 genial %1"),
        QStringLiteral("\x03" "04rojo 🌹 y \x03" "12azul 💙 🐳 🌊 hoy #️⃣ 🏴󠁧󠁢󠁳󠁣󠁴󠁿 ✌️ ☀️ 🌈 mensaje %1"),
        QStringLiteral("mira https://ejemplo.org/%1 👀 🤔 🙈 🙉 🙊 🧑🏽‍💻 😂😂 ⭐ 🎶"),
    };
    QList<ChatMessage> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        ChatMessage m;
        m.nick = i % 3 == 0 ? QStringLiteral("ana") : QStringLiteral("bea");
        m.channel = QStringLiteral("#sala");
        QString text = lines.at(i % lines.size()).arg(i);
        if (!withEmoji) {
            QString plain;
            for (const EmojiTextPiece &piece : splitEmojiText(text))
                if (!piece.emoji)
                    plain += piece.text;
            text = plain;
        }
        m.message = text;
        m.timestamp = kBase.addSecs(i * 20);
        m.messageId = QStringLiteral("e%1").arg(i);
        out << m;
    }
    return out;
}

// CPU milliseconds to lay out every row of the model once (fresh layouts).
double layOutAll(MessageRowDelegate &delegate, const MessageListModel &model, int width)
{
    delegate.setRowWidth(width);
    const double start = threadCpuMs();
    for (int row = 0; row < model.rowCount(); ++row)
        benchmark::DoNotOptimize(delegate.rowPaint(row).height);
    return threadCpuMs() - start;
}

void BM_EmojiRowsLayout(benchmark::State &state)
{
    MessageListModel emojiModel, plainModel;
    emojiModel.resetMessages(emojiRows(1000, true));
    plainModel.resetMessages(emojiRows(1000, false));
    MessageRowDelegate emojiRows(emojiModel), plainRows(plainModel);
    emojiRows.setContext(context());
    plainRows.setContext(context());
    // Each width lays every row out again; the pictures stay made.
    int width = 600;
    layOutAll(emojiRows, emojiModel, width);
    layOutAll(plainRows, plainModel, width);
    double emojiMs = 0, plainMs = 0;
    for (auto _ : state) {
        ++width;
        const double e = layOutAll(emojiRows, emojiModel, width);
        const double p = layOutAll(plainRows, plainModel, width);
        emojiMs += e;
        plainMs += p;
        state.SetIterationTime((e + p) / 1e3);
    }
    const double n = double(state.iterations());
    state.counters["emoji_ms"] = emojiMs / n;
    state.counters["plain_ms"] = plainMs / n;
    state.counters["emoji_ratio"] = plainMs > 0 ? emojiMs / plainMs : 0;
}
BENCHMARK(BM_EmojiRowsLayout)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_LayoutMessageList", {bench::realTime(1, "ms")}},
    {"BM_OpenToFirstFrame", {bench::realTime(100, "ms")}},
    {"BM_AppendBurst",
     {bench::realTime(16, "ms"), bench::counterAtMost("offscreen_rows_laid_out", 0, "filas").about("fuera de la pantalla maquetadas")}},
    // Beside the shared record a row holds its pointer, key, layout and
    // revision; the parked rows were asked for no figure.
    {"BM_ModelHeldBytes", {bench::counterAtMost("bytes_per_row", 64, "bytes").about("modelo por fila, aparte del registro")}},
    {"BM_EmojiRowsLayout",
     {bench::counterAtMost("emoji_ratio", 1.2, "x").about("1000 filas con emoji / las mismas sin emoji")}},
    {"BM_ScrollFrames",
     {bench::counterAtMost("full_p99_ms", 16, "ms").about("p99 por fotograma, repintado entero"),
      bench::counterAtMost("loop_p99_ms", 16, "ms").about("p99 por fotograma, con el bucle"),
      bench::counterAtMost("model_bytes_per_row", 64, "bytes").about("modelo por fila")}},
});

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

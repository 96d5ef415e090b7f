// Conversation export: 10,000 messages written as text, as an HTML page and
// encrypted, each to a new file in a temporary folder (target: under 200 ms
// each).

#include <QByteArray>

#include "BenchSupport.h"

#include "assistant/ExportService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

namespace {

QList<ChatMessage> conversation(int count)
{
    QList<ChatMessage> out;
    out.reserve(count);
    const qint64 start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC).toMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        ChatMessage m;
        m.nick = QStringLiteral("usuario%1").arg(i % 40);
        m.channel = QStringLiteral("#General");
        m.message = QStringLiteral("Mensaje %1 con <etiquetas> & acentos: ¿qué tal, niño? https://ejemplo.org/%1").arg(i);
        m.timestamp = QDateTime::fromMSecsSinceEpoch(start + i * 1000LL, Qt::UTC);
        out.append(m);
    }
    return out;
}

template <typename Export>
void runExport(benchmark::State &state, Export exportOnce)
{
    const QList<ChatMessage> messages = conversation(10'000);
    QTemporaryDir dir;
    qint64 at = 0;
    // A new second for each file: no file is ever replaced.
    ExportService service(dir.path(), [&at] { return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL + (at++) * 1000, Qt::UTC); });
    qint64 bytes = 0;
    for (auto _ : state) {
        // From the ask to the file on disk, the writer's thread included.
        const std::optional<QString> path = QCoro::waitFor(exportOnce(service, messages));
        if (!path) {
            state.SkipWithError("export failed");
            break;
        }
        state.PauseTiming();
        // The service answers the file's name inside its folder.
        const QString file = QDir(dir.path()).filePath(QFileInfo(*path).fileName());
        bytes = QFileInfo(file).size();
        QFile::remove(file);
        state.ResumeTiming();
    }
    state.counters["fileBytes"] = double(bytes);
}

void BM_ExportText(benchmark::State &state)
{
    runExport(state, [](ExportService &s, const QList<ChatMessage> &m) { return s.exportToText(m, QStringLiteral("#General")); });
}
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond);

void BM_ExportHtml(benchmark::State &state)
{
    runExport(state, [](ExportService &s, const QList<ChatMessage> &m) { return s.exportToHtml(m, QStringLiteral("#General")); });
}
BENCHMARK(BM_ExportHtml)->Unit(benchmark::kMillisecond);

void BM_ExportEncrypted(benchmark::State &state)
{
    runExport(state, [](ExportService &s, const QList<ChatMessage> &m) {
        return s.exportEncrypted(QStringLiteral("#General"), QStringLiteral("clave segura 123"), m);
    });
}
BENCHMARK(BM_ExportEncrypted)->Unit(benchmark::kMillisecond);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_ExportText", {bench::realTime(200, "ms")}},
    {"BM_ExportHtml", {bench::realTime(200, "ms")}},
    {"BM_ExportEncrypted", {bench::realTime(200, "ms")}},
});

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

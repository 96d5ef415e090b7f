// The login's channel picker over a 5,000-row directory: one keystroke of
// the search (filter, model reset, list relaid) and the directory's
// conversion (rows read, topics cleaned, sorted). Targets: under 16 ms per
// keystroke, under 20 ms for the conversion.
#include "screens/login/LoginChannelPicker.h"
#include "screens/login/PopularChannels.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>

namespace {
QJsonArray directory(int count)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        QJsonObject row;
        row.insert(QStringLiteral("name"), QStringLiteral("#canal%1").arg(i));
        row.insert(QStringLiteral("users"), (i * 7919) % 500);
        row.insert(QStringLiteral("topic"), QStringLiteral("<b>Tema %1</b> de m&uacute;sica &amp; charla &lt;libre&gt; con un texto algo más largo de lo normal").arg(i));
        rows.append(row);
    }
    return rows;
}

void BM_PickerKeystroke(benchmark::State &state)
{
    const QList<PopularChannel> rows = *sortPopularChannels(directory(5000));
    QWidget window;
    window.resize(900, 800);
    LoginChannelPickerDialog dialog(rows, builtInThemeList().first(), &window);
    dialog.show();
    QCoreApplication::processEvents();
    const QStringList queries = {QStringLiteral("c"), QStringLiteral("ca"), QStringLiteral("can"), QStringLiteral("canal4"),
                                 QStringLiteral("canal49"), QStringLiteral("músi"), QStringLiteral("")};
    int i = 0;
    for (auto _ : state) {
        dialog.searchField()->setText(queries.at(i++ % queries.size()));
        dialog.list()->repaint();
    }
}
BENCHMARK(BM_PickerKeystroke)->Unit(benchmark::kMillisecond);

void BM_SortAndCleanDirectory(benchmark::State &state)
{
    const QJsonArray rows = directory(5000);
    for (auto _ : state) {
        auto out = sortPopularChannels(rows);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SortAndCleanDirectory)->Unit(benchmark::kMillisecond);
} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_PickerKeystroke", {bench::realTime(16, "ms")}},
    {"BM_SortAndCleanDirectory", {bench::realTime(20, "ms")}},
});

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

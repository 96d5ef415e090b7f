// Switching the theme while the root window shows a list of 10,000 rows:
// the time from the pick to the end of the window's repaint.
#include "app/ChatApp.h"
#include "core/AppContainer.h"
#include "core/Preferences.h"
#include "settings/SeasonalTheme.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemeToolkit.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

namespace {

constexpr int kRows = 10000;

// A row painted like a chat line: colours read from the palette when painting.
class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The height is a constant and does not depend on the theme, so a switch repaints rows without
    // moving them.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {400, 28}; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The palette comes with the option on each paint and nothing is kept between paints, so a
        // new theme reaches the rows through a repaint alone.
        const QPalette &pal = option.palette;
        if (index.row() % 2)
            painter->fillRect(option.rect, pal.color(QPalette::Base));
        painter->setPen(pal.color(QPalette::Link));
        painter->drawText(option.rect.adjusted(8, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("nick%1").arg(index.row() % 40));
        painter->setPen(pal.color(QPalette::WindowText));
        painter->drawText(option.rect.adjusted(90, 0, 0, 0), Qt::AlignVCenter, index.data().toString());
    }
};

// Builds the window once, outside the timed loop. The providers go into the container first, the
// preferences are awaited, and only then is ChatApp constructed on them. Members are destroyed in
// reverse order, so the window and its list go before the model and the container they use.
struct Scene {
    Scene()
    {
        container.set<Preferences>("preferences",
                                   std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
        container.set<ChannelMetadataSource>("channelMetadataSource", std::make_unique<ChannelMetadataStore>());
        container.set<PlatformAppearance>("platformAppearance", std::make_unique<FixedPlatformAppearance>(false));
        QCoro::waitFor(preferencesProvider(container).ensureLoaded());
        window = std::make_unique<ChatApp>(container);
        window->resize(1200, 780);
        QStringList lines;
        lines.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            lines << QStringLiteral("Mensaje número %1 de la conversación, con algo de texto para pintar").arg(i);
        model.setStringList(lines);
        list = new QListView;
        // One row is measured and its size reused, so a layout does not call sizeHint 10,000
        // times.
        list->setModel(&model);
        list->setUniformItemSizes(true);
        list->setItemDelegate(new RowDelegate(list));
        window->stack()->addWidget(list);
        window->stack()->setCurrentWidget(list);
        window->show();
        // The first layout and paint are done here, so that the first timed switch does not pay
        // for them.
        QApplication::processEvents();
        window->repaint();
    }

    QTemporaryDir dir;
    AppContainer container;
    QStringListModel model;
    std::unique_ptr<ChatApp> window;
    // Not owned here: addWidget gives the list to the stack, and it is deleted with the window.
    QListView *list = nullptr;
};

void BM_SwitchThemeAndRepaint(benchmark::State &state)
{
    Scene scene;
    ThemeNotifier &theme = themeProvider(scene.container);
    const QList<AppTheme> themes = {*findBuiltInTheme(QStringLiteral("Claro")),
                                    *findBuiltInTheme(QStringLiteral("Oscuro")),
                                    *findBuiltInTheme(QStringLiteral("Semana Santa Sevilla")),
                                    *findBuiltInTheme(QStringLiteral("Verde"))};
    int next = 0;
    qint64 worstNs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The index runs 0, 1, 2, 3, 0 and so on, so neighbouring iterations pick different
        // themes; 40 iterations use each one ten times.
        theme.setTheme(themes.at(next++ % themes.size()));
        // Pending events are handled first; repaint() then paints before it returns, so the
        // elapsed time includes the drawing itself.
        QApplication::processEvents();
        scene.window->repaint();
        const qint64 ns = timer.nsecsElapsed();
        worstNs = std::max(worstNs, ns);
        // Manual time is given in seconds: 12,000,000 ns becomes 0.012.
        state.SetIterationTime(double(ns) / 1e9);
    }
    state.counters["worst_ms"] = double(worstNs) / 1e6;
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_SwitchThemeAndRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_SwitchThemeAndRepaint", {bench::realTime(150, "ms")}},
});

int main(int argc, char **argv)
{
    // Must run before QApplication, which picks its platform plugin while it is constructed.
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

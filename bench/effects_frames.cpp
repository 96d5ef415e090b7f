// The falling field over a list of messages in a real window (run it under
// Xvfb: xvfb-run -a env QT_QPA_PLATFORM=xcb bench/effects_frames): gaps
// between the field's frames over 5 s, median and 95th percentile.

#include "core/Clock.h"
#include "effects/ParticlePainters.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
class FrameRecorder final : public QObject
{
public:
    std::vector<qint64> stamps;
    QElapsedTimer timer;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            stamps.push_back(timer.nsecsElapsed());
        return false;
    }
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    SystemClock clock;
    QListWidget list;
    for (int i = 0; i < 400; ++i)
        list.addItem(QStringLiteral("<nick%1> una línea de la conversación número %1 con algo de texto").arg(i));
    list.resize(1280, 800);
    auto *field = new EmojiParticleBurst(clock, {"❄️", "⛄", "🎄", "🎁", "⭐", "🔔"}, [] { return false; },
                                         FallingEmojiPainter::defaultCount, FallingEmojiPainter::defaultOpacity,
                                         list.viewport());
    field->resize(list.viewport()->size());
    FrameRecorder recorder;
    field->installEventFilter(&recorder);
    list.show();
    QTimer::singleShot(500, [&] {
        recorder.stamps.clear();
        recorder.timer.start();
    });
    QTimer::singleShot(5500, &app, &QCoreApplication::quit);
    app.exec();
    std::vector<double> gaps;
    for (size_t i = 1; i < recorder.stamps.size(); ++i)
        gaps.push_back(double(recorder.stamps[i] - recorder.stamps[i - 1]) / 1e6);
    const bench::Target target = bench::figureAtMost(17, "ms", "mediana del hueco entre fotogramas");
    if (gaps.empty()) {
        std::printf("no frames\n");
        bench::printTarget(stdout, target, 0, false);
        return 1;
    }
    std::sort(gaps.begin(), gaps.end());
    std::printf("frames %zu  median gap %.2f ms  p95 %.2f ms  max %.2f ms\n", gaps.size() + 1, gaps[gaps.size() / 2],
                gaps[gaps.size() * 95 / 100], gaps.back());
    bench::printTarget(stdout, target, gaps[gaps.size() / 2]);
    return 0;
}

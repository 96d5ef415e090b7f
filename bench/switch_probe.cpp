// switch_probe: what a user feels when switching conversations, in any X11
// client. It clicks rows of a running client's conversation list with XTest
// and polls the screen over the message area until its pixels change; the
// time from the click to the first changed pixel is one switch.
//
//   switch_probe --rows X,Y[;X,Y...] --region X,Y,W,H [--window WID]
//                [--count N] [--settle MS] [--timeout MS] [--label TEXT]
//                [--json FILE] [--target MS]
//
// Coordinates are relative to --window (default $BENCH_WID, else the root
// window). The rows are clicked in turn, so two rows of two joined
// conversations with different lines on screen give N switches back and
// forth. Before each click the region must stay unchanged for --settle ms
// (default 300), so a late repaint of the previous switch is not taken for
// this one. A click that changes nothing within --timeout ms (default 2000)
// is reported and left out of the figures.
//
// As a probe of the peer bench (shared/bench/peers/bench.py: window 1280x800,
// after the flood, every conversation with lines), on one command line each:
//   bench.py tertulia --display :74 --runs 1 --messages 20000 --pool 200
//     --post 'build/release/bench/switch_probe --rows "76,157;76,201"
//             --region 360,130,520,480 --count 40 --label tertulia'
//   bench.py hexchat --display :74 --runs 1 --messages 20000 --pool 200
//     --post 'build/release/bench/switch_probe --rows "80,100;80,126"
//             --region 380,90,600,560 --count 40 --label hexchat'
// Those rows are the first two channel rows of each client's list there
// (Tertulia's sidebar, HexChat's channel tree); more rows, each clicked once
// ("76,245;76,289;76,333;76,377;76,421;76,465" with --count 5), time first
// visits. Find the rows of another layout with a screen grab
// (DISPLAY=:74 import -window root shot.png); the region should lie inside
// the message list only (no clock, no animation).
#include "Targets.h"
#include "XScreenProbe.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using xprobe::Point;

struct Options : xprobe::CommonOptions {
    std::vector<Point> rows;
    int count = 20;
    int settleMs = 300;
};

[[noreturn]] void usage(const std::string &why) { xprobe::usage("switch_probe", why.c_str()); }

Options parse(int argc, char **argv)
{
    Options o;
    o.targetMs = 16;
    xprobe::parseOptions("switch_probe", argc, argv, o, [&o](const std::string &a, const xprobe::OptionValue &value) {
        if (a == "--rows") {
            const auto rows = xprobe::parsePoints(value());
            if (!rows)
                usage("--rows wants X,Y;X,Y");
            o.rows = *rows;
        } else if (a == "--count")
            o.count = std::atoi(value().c_str());
        else if (a == "--settle")
            o.settleMs = std::atoi(value().c_str());
        else
            return false;
        return true;
    });
    if (o.rows.size() < 2)
        usage("--rows needs at least two rows");
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    const Options o = parse(argc, argv);
    xprobe::Screen screen("switch_probe");
    const Point corner = screen.toRoot(o.window, Point{o.region.x, o.region.y});
    auto grabber = std::make_unique<xprobe::Grabber>(screen, xprobe::Rect{corner.x, corner.y, o.region.w, o.region.h});

    std::vector<double> samples;
    int missed = 0;
    // One click on the first row first: the probe starts from a known conversation.
    for (int i = 0; i <= o.count; ++i) {
        const Point row = screen.toRoot(o.window, o.rows[size_t(i) % o.rows.size()]);
        screen.moveTo(row);
        const std::vector<char> before = xprobe::settled(*grabber, o.settleMs, o.timeoutMs);
        screen.press();
        const auto took = xprobe::untilChanged(*grabber, before, xprobe::Clock::now(), o.timeoutMs);
        if (i == 0)
            continue;
        if (!took) {
            ++missed;
            std::fprintf(stderr, "switch_probe: switch %d to row %zu changed nothing in %d ms\n", i,
                         size_t(i) % o.rows.size(), o.timeoutMs);
            continue;
        }
        samples.push_back(*took);
    }

    grabber.reset(); // before the display closes
    const xprobe::Figures f = xprobe::figuresOf(samples, o.targetMs);
    std::printf("%s: %zu switches (%d changed nothing), click to changed pixel: "
                "min %.1f ms, median %.1f ms, p90 %.1f ms, max %.1f ms\n",
                o.label.c_str(), f.count, missed, f.best, f.median, f.p90, f.worst);
    bench::printTarget(stdout, bench::figureAtMost(o.targetMs, "ms", "mediana, del clic al píxel cambiado"), f.median,
                       f.count > 0);
    if (!o.json.empty())
        xprobe::appendJson(o.json, o.label, f,
                           "\"switches\":" + std::to_string(f.count) + ",\"missed\":" + std::to_string(missed), samples);
    return f.count ? 0 : 1;
}

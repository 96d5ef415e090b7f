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
#include "XScreenProbe.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using xprobe::Point;

struct Options {
    std::vector<Point> rows;
    xprobe::Rect region;
    Window window = 0;
    int count = 20;
    int settleMs = 300;
    int timeoutMs = 2000;
    double targetMs = 16;
    std::string label = "cliente";
    std::string json;
};

[[noreturn]] void usage(const std::string &why) { xprobe::usage("switch_probe", why.c_str()); }

Options parse(int argc, char **argv)
{
    Options o;
    if (const char *wid = std::getenv("BENCH_WID"))
        o.window = Window(std::strtoul(wid, nullptr, 0));
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage("missing value for " + a);
            return argv[++i];
        };
        if (a == "--rows") {
            const auto rows = xprobe::parsePoints(value());
            if (!rows)
                usage("--rows wants X,Y;X,Y");
            o.rows = *rows;
        } else if (a == "--region") {
            const auto region = xprobe::parseRect(value());
            if (!region)
                usage("--region wants X,Y,W,H");
            o.region = *region;
        } else if (a == "--window")
            o.window = Window(std::strtoul(value().c_str(), nullptr, 0));
        else if (a == "--count")
            o.count = std::atoi(value().c_str());
        else if (a == "--settle")
            o.settleMs = std::atoi(value().c_str());
        else if (a == "--timeout")
            o.timeoutMs = std::atoi(value().c_str());
        else if (a == "--target")
            o.targetMs = std::atof(value().c_str());
        else if (a == "--label")
            o.label = value();
        else if (a == "--json")
            o.json = value();
        else
            usage("unknown argument " + a);
    }
    if (o.rows.size() < 2)
        usage("--rows needs at least two rows");
    if (o.region.w <= 0)
        usage("--region needs a width and a height");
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
    std::printf("  objetivo: ≤ %g ms (mediana) · medido %.1f ms · %s\n", o.targetMs, f.median,
                f.count && f.median <= o.targetMs ? "cumplido" : "missed");
    if (!o.json.empty())
        xprobe::appendJson(o.json, o.label, f,
                           "\"switches\":" + std::to_string(f.count) + ",\"missed\":" + std::to_string(missed), samples);
    return f.count ? 0 : 1;
}

// key_probe: what a user feels when typing, in any X11 client, while it is
// busy (a flood, a switch). It clicks a client's text field once to focus
// it, then types at a steady pace with XTest and polls the screen over the
// field until its pixels change; the time from the key to the first changed
// pixel is one keystroke.
//
//   key_probe --focus X,Y --region X,Y,W,H [--window WID] [--duration S]
//             [--interval MS] [--word N] [--timeout MS] [--target MS]
//             [--label TEXT] [--json FILE]
//
// Coordinates are relative to --window (default $BENCH_WID, else the root
// window). It types N letters (default 12), then as many BackSpaces, over
// and over for --duration seconds (default 20), one key every --interval ms
// (default 100) or as soon as the last key showed if it showed later, so
// every key changes the field and nothing is ever sent. A key that changes
// nothing within --timeout ms (default 2000) counts as missed. The region
// should hold the field's text only: no typing notice, no clock.
//
// As the peer bench's --during probe (shared/bench/peers/bench.py, window
// 1280x800; it starts half a second before the flood), on one line each:
//   bench.py tertulia --display :81 --runs 2 --messages 100000 --pool 200
//     --during 'build/release/bench/key_probe --focus 620,759
//               --region 370,745,480,28 --duration 15 --label tertulia'
//   bench.py hexchat --display :81 --runs 2 --messages 100000 --pool 200
//     --during 'build/release/bench/key_probe --focus 600,782
//               --region 210,772,600,20 --duration 15 --label hexchat'
// Those are the composer of Tertulia's chat screen and HexChat's input box.
// With the client started through bench/tertulia-stallwatch.sh, the same
// probe between two `kill -USR1 $BENCH_PID` also has the UI thread's stalls
// (see bench/stall_watch/StallWatchPlugin.cpp).
// Find the field of another layout with a screen grab
// (DISPLAY=:81 import -window root shot.png).
#include "Targets.h"
#include "XScreenProbe.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using xprobe::Clock;
using xprobe::Point;

struct Options : xprobe::CommonOptions {
    Point focus;
    bool hasFocus = false;
    double durationS = 20;
    int intervalMs = 100;
    int word = 12;
};

[[noreturn]] void usage(const std::string &why) { xprobe::usage("key_probe", why.c_str()); }

Options parse(int argc, char **argv)
{
    Options o;
    o.targetMs = 50;
    xprobe::parseOptions("key_probe", argc, argv, o, [&o](const std::string &a, const xprobe::OptionValue &value) {
        if (a == "--focus") {
            const auto p = xprobe::parsePoint(value());
            if (!p)
                usage("--focus wants X,Y");
            o.focus = *p;
            o.hasFocus = true;
        } else if (a == "--duration")
            o.durationS = std::atof(value().c_str());
        else if (a == "--interval")
            o.intervalMs = std::atoi(value().c_str());
        else if (a == "--word")
            o.word = std::atoi(value().c_str());
        else
            return false;
        return true;
    });
    if (!o.hasFocus)
        usage("--focus names the point of the text field to click");
    if (o.word < 1 || o.word > 26 || o.intervalMs < 1 || o.durationS <= 0)
        usage("--word is 1 to 26 letters, --interval and --duration above 0");
    return o;
}

// Key k of the endless sequence: `word` letters, then as many BackSpaces.
unsigned long keyAt(size_t k, int word)
{
    const size_t step = k % size_t(2 * word);
    return step < size_t(word) ? XK_a + step : XK_BackSpace;
}

} // namespace

int main(int argc, char **argv)
{
    const Options o = parse(argc, argv);
    xprobe::Screen screen("key_probe");
    const Point corner = screen.toRoot(o.window, Point{o.region.x, o.region.y});
    auto grabber = std::make_unique<xprobe::Grabber>(screen, xprobe::Rect{corner.x, corner.y, o.region.w, o.region.h});

    screen.click(screen.toRoot(o.window, o.focus));
    xprobe::settled(*grabber, 300, 400);

    struct Slow {
        double atS;
        double ms;
    };
    std::vector<double> samples;
    std::vector<Slow> slow;
    size_t missed = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds((long long)(o.durationS * 1000));
    auto next = start;
    for (size_t k = 0; Clock::now() < end; ++k) {
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(o.intervalMs);
        const std::vector<char> before = grabber->grab();
        const auto sent = Clock::now();
        if (!screen.tap(keyAt(k, o.word)))
            usage("the keyboard map has no key for a letter or BackSpace");
        const auto took = xprobe::untilChanged(*grabber, before, sent, o.timeoutMs);
        const double atS = xprobe::ms(sent - start) / 1000;
        if (!took) {
            ++missed;
            slow.push_back({atS, double(o.timeoutMs)});
            std::fprintf(stderr, "key_probe: key %zu at +%.2f s changed nothing in %d ms\n", k, atS, o.timeoutMs);
            continue;
        }
        samples.push_back(*took);
        if (*took > o.targetMs)
            slow.push_back({atS, *took});
        // A late key does not make the next ones bunch up behind it.
        if (Clock::now() > next)
            next = Clock::now();
    }
    // What is left in the field stays there: a user would clear it too.
    grabber.reset(); // before the display closes

    const xprobe::Figures f = xprobe::figuresOf(samples, o.targetMs);
    const size_t over = f.over + missed;
    std::printf("%s: %zu keys (%zu changed nothing), key to changed pixel: "
                "min %.1f ms, median %.1f ms, p90 %.1f ms, max %.1f ms, over %g ms: %zu\n",
                o.label.c_str(), f.count + missed, missed, f.best, f.median, f.p90, f.worst, o.targetMs, over);
    for (const Slow &s : slow)
        std::printf("  lenta: +%.2f s  %.1f ms\n", s.atS, s.ms);
    // A key that changed nothing counts as its whole timeout.
    bench::printTarget(stdout, bench::figureAtMost(o.targetMs, "ms", "peor tecla, de la tecla al píxel cambiado"),
                       missed ? std::max(double(o.timeoutMs), f.worst) : f.worst, f.count + missed > 0);
    if (!o.json.empty()) {
        std::string extra = "\"keys\":" + std::to_string(f.count + missed) + ",\"missed\":" + std::to_string(missed)
                            + ",\"slow_at_s\":[";
        for (size_t i = 0; i < slow.size(); ++i) {
            if (i)
                extra += ',';
            extra += std::to_string(slow[i].atS);
        }
        extra += "]";
        xprobe::appendJson(o.json, o.label, f, extra, samples);
    }
    return f.count ? 0 : 1;
}

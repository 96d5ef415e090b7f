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
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Point {
    int x = 0;
    int y = 0;
};

struct Options {
    std::vector<Point> rows;
    int rx = 0, ry = 0, rw = 0, rh = 0;
    Window window = 0;
    int count = 20;
    int settleMs = 300;
    int timeoutMs = 2000;
    double targetMs = 16;
    std::string label = "cliente";
    std::string json;
};

[[noreturn]] void usage(const char *why)
{
    std::fprintf(stderr, "switch_probe: %s\n(see the opening comment of bench/switch_probe.cpp)\n", why);
    std::exit(2);
}

std::vector<Point> parseRows(const std::string &text)
{
    std::vector<Point> rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        Point p;
        if (std::sscanf(text.substr(start, end - start).c_str(), "%d,%d", &p.x, &p.y) != 2)
            usage("--rows wants X,Y;X,Y");
        rows.push_back(p);
        start = end + 1;
    }
    return rows;
}

Options parse(int argc, char **argv)
{
    Options o;
    if (const char *wid = std::getenv("BENCH_WID"))
        o.window = Window(std::strtoul(wid, nullptr, 0));
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(("missing value for " + a).c_str());
            return argv[++i];
        };
        if (a == "--rows")
            o.rows = parseRows(value());
        else if (a == "--region") {
            if (std::sscanf(value().c_str(), "%d,%d,%d,%d", &o.rx, &o.ry, &o.rw, &o.rh) != 4)
                usage("--region wants X,Y,W,H");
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
            usage(("unknown argument " + a).c_str());
    }
    if (o.rows.size() < 2)
        usage("--rows needs at least two rows");
    if (o.rw <= 0 || o.rh <= 0)
        usage("--region needs a width and a height");
    return o;
}

// The region read straight from the screen (the root window) through shared
// memory: what is shown, whatever draws it.
class Grabber {
public:
    Grabber(Display *d, int x, int y, int w, int h)
        : m_display(d), m_x(x), m_y(y)
    {
        const int screen = DefaultScreen(d);
        m_image = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, nullptr, &m_shm, w, h);
        if (!m_image)
            usage("XShmCreateImage failed");
        m_shm.shmid = shmget(IPC_PRIVATE, size_t(m_image->bytes_per_line) * h, IPC_CREAT | 0600);
        m_shm.shmaddr = m_image->data = static_cast<char *>(shmat(m_shm.shmid, nullptr, 0));
        m_shm.readOnly = False;
        XShmAttach(d, &m_shm);
        XSync(d, False);
        shmctl(m_shm.shmid, IPC_RMID, nullptr);
        m_bytes = size_t(m_image->bytes_per_line) * h;
    }
    ~Grabber()
    {
        XShmDetach(m_display, &m_shm);
        XDestroyImage(m_image);
        shmdt(m_shm.shmaddr);
    }
    std::vector<char> grab()
    {
        XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, m_x, m_y, AllPlanes);
        return std::vector<char>(m_image->data, m_image->data + m_bytes);
    }
    bool differs(const std::vector<char> &from)
    {
        XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, m_x, m_y, AllPlanes);
        return std::memcmp(from.data(), m_image->data, m_bytes) != 0;
    }

private:
    Display *m_display;
    int m_x, m_y;
    XImage *m_image = nullptr;
    XShmSegmentInfo m_shm{};
    size_t m_bytes = 0;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> sorted, double p)
{
    if (sorted.empty())
        return 0;
    const double pos = p * double(sorted.size() - 1);
    const size_t lo = size_t(pos);
    const size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (pos - double(lo));
}

// Waits until the region has stayed the same for settleMs; returns it.
std::vector<char> settled(Grabber &g, int settleMs, int timeoutMs)
{
    std::vector<char> last = g.grab();
    auto since = Clock::now();
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs * 5);
    while (Clock::now() - since < std::chrono::milliseconds(settleMs) && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<char> now = g.grab();
        if (now != last) {
            last = std::move(now);
            since = Clock::now();
        }
    }
    return last;
}

} // namespace

int main(int argc, char **argv)
{
    const Options o = parse(argc, argv);
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        usage("cannot open the display (DISPLAY)");
    int ev, err, major, minor;
    if (!XTestQueryExtension(d, &ev, &err, &major, &minor))
        usage("the X server has no XTEST");
    if (!XShmQueryExtension(d))
        usage("the X server has no MIT-SHM");
    const Window root = DefaultRootWindow(d);
    auto toRoot = [&](int x, int y) {
        if (!o.window)
            return Point{x, y};
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(d, o.window, root, x, y, &rx, &ry, &child);
        return Point{rx, ry};
    };
    const Point region = toRoot(o.rx, o.ry);
    auto grabberOwner = std::make_unique<Grabber>(d, region.x, region.y, o.rw, o.rh);
    Grabber &grabber = *grabberOwner;

    std::vector<double> samples;
    int missed = 0;
    // One click on the first row first: the probe starts from a known conversation.
    for (int i = 0; i <= o.count; ++i) {
        const Point row = toRoot(o.rows[size_t(i) % o.rows.size()].x, o.rows[size_t(i) % o.rows.size()].y);
        XTestFakeMotionEvent(d, -1, row.x, row.y, CurrentTime);
        XSync(d, False);
        const std::vector<char> before = settled(grabber, o.settleMs, o.timeoutMs);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XFlush(d);
        const auto t0 = Clock::now();
        bool changed = false;
        while (Clock::now() - t0 < std::chrono::milliseconds(o.timeoutMs)) {
            if (grabber.differs(before)) {
                changed = true;
                break;
            }
            // Each grab is a copy in the X server, which also draws the client.
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        const double took = ms(Clock::now() - t0);
        if (i == 0)
            continue;
        if (!changed) {
            ++missed;
            std::fprintf(stderr, "switch_probe: switch %d to row %zu changed nothing in %d ms\n", i,
                         size_t(i) % o.rows.size(), o.timeoutMs);
            continue;
        }
        samples.push_back(took);
    }

    grabberOwner.reset(); // before the display closes
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const double median = percentile(sorted, 0.5);
    const double p90 = percentile(sorted, 0.9);
    const double worst = sorted.empty() ? 0 : sorted.back();
    const double best = sorted.empty() ? 0 : sorted.front();
    std::printf("%s: %zu switches (%d changed nothing), click to changed pixel: "
                "min %.1f ms, median %.1f ms, p90 %.1f ms, max %.1f ms\n",
                o.label.c_str(), samples.size(), missed, best, median, p90, worst);
    std::printf("  objetivo: ≤ %g ms (mediana) · medido %.1f ms · %s\n", o.targetMs, median,
                !sorted.empty() && median <= o.targetMs ? "cumplido" : "missed");
    if (!o.json.empty()) {
        std::ofstream out(o.json, std::ios::app);
        out << "{\"label\":\"" << o.label << "\",\"switches\":" << samples.size() << ",\"missed\":" << missed
            << ",\"min_ms\":" << best << ",\"median_ms\":" << median << ",\"p90_ms\":" << p90
            << ",\"max_ms\":" << worst << ",\"samples_ms\":[";
        for (size_t i = 0; i < samples.size(); ++i)
            out << (i ? "," : "") << samples[i];
        out << "]}\n";
    }
    XCloseDisplay(d);
    return sorted.empty() ? 1 : 0;
}

/*
 * Turns synthetic pointer and key input into measured delays by watching a rectangle of the root
 * window for its first changed byte. Screen owns the X connection and sends the input; a Grabber
 * borrows that connection, so it has to be destroyed before its Screen. The baseline for
 * untilChanged must come from the same Grabber, by grab or settled, before the input is sent. The
 * delays it returns are then summarised by figuresOf and stored by appendJson. Bad options and
 * failed set-up end the process through usage instead of returning an error.
 */
#include "XScreenProbe.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace xprobe {

void usage(const char *tool, const char *why)
{
    std::fprintf(stderr, "%s: %s\n(see the opening comment of bench/%s.cpp)\n", tool, why, tool);
    std::exit(2);
}

std::optional<Point> parsePoint(const std::string &text)
{
    Point p;
    char tail = 0;
    // The trailing %c catches leftovers: "3,4" converts two fields and passes, "3,4x" converts
    // three and is refused.
    if (std::sscanf(text.c_str(), "%d,%d%c", &p.x, &p.y, &tail) != 2)
        return std::nullopt;
    return p;
}

std::optional<std::vector<Point>> parsePoints(const std::string &text)
{
    std::vector<Point> points;
    size_t start = 0;
    // For "1,2;3,4" the pieces start at 0 and 4, and start = 8 ends the loop. Empty text gives an
    // empty list and one final ";" is accepted, but an empty piece between two separators fails
    // the whole text.
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::optional<Point> p = parsePoint(text.substr(start, end - start));
        if (!p)
            return std::nullopt;
        points.push_back(*p);
        start = end + 1;
    }
    return points;
}

std::optional<Rect> parseRect(const std::string &text)
{
    Rect r;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &r.x, &r.y, &r.w, &r.h, &tail) != 4 || r.w <= 0 || r.h <= 0)
        return std::nullopt;
    return r;
}

void parseOptions(const char *tool, int argc, char **argv, CommonOptions &common, const OwnOption &own)
{
    // Read before the arguments so that --window overrides it. Base 0 accepts both decimal and
    // 0x-prefixed ids.
    if (const char *wid = std::getenv("BENCH_WID"))
        common.window = Window(std::strtoul(wid, nullptr, 0));
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Calling this advances i past the value, so an option handler, `own` included, must call
        // it once per value it takes; a second call would swallow the next argument.
        const OptionValue value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(tool, ("missing value for " + a).c_str());
            return argv[++i];
        };
        if (a == "--region") {
            const auto r = parseRect(value());
            if (!r)
                usage(tool, "--region wants X,Y,W,H");
            common.region = *r;
        } else if (a == "--window")
            common.window = Window(std::strtoul(value().c_str(), nullptr, 0));
        else if (a == "--timeout")
            common.timeoutMs = std::atoi(value().c_str());
        else if (a == "--target")
            common.targetMs = std::atof(value().c_str());
        else if (a == "--label")
            common.label = value();
        else if (a == "--json")
            common.json = value();
        else if (!own(a, value))
            usage(tool, ("unknown argument " + a).c_str());
    }
    // parseRect refuses sizes of zero or less, so a width still at zero here means the region was
    // never given.
    if (common.region.w <= 0)
        usage(tool, "--region needs a width and a height");
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

Screen::Screen(const char *tool) : m_tool(tool)
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        usage(tool, "cannot open the display (DISPLAY)");
    int ev, err, major, minor;
    if (!XTestQueryExtension(m_display, &ev, &err, &major, &minor))
        usage(tool, "the X server has no XTEST");
    if (!XShmQueryExtension(m_display))
        usage(tool, "the X server has no MIT-SHM");
}

Screen::~Screen() { XCloseDisplay(m_display); }

Point Screen::toRoot(Window window, Point p) const
{
    if (!window)
        return p;
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), p.x, p.y, &rx, &ry, &child);
    return Point{rx, ry};
}

void Screen::moveTo(Point root)
{
    // Screen -1 means the one the pointer is already on. XSync waits until the server has handled
    // the motion, so a press that follows lands at the new position.
    XTestFakeMotionEvent(m_display, -1, root.x, root.y, CurrentTime);
    XSync(m_display, False);
}

void Screen::click(Point root)
{
    moveTo(root);
    press();
}

void Screen::press()
{
    // Only flushed: the call returns without waiting for the server to handle the events.
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XFlush(m_display);
}

bool Screen::tap(unsigned long keysym)
{
    // Only the key itself is pressed, with no modifiers, so the key syms for "a" and "A" on one
    // key produce the same tap.
    const KeyCode code = XKeysymToKeycode(m_display, KeySym(keysym));
    if (!code)
        return false;
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    XFlush(m_display);
    return true;
}

Grabber::Grabber(Screen &screen, Rect r) : m_display(screen.display()), m_x(r.x), m_y(r.y)
{
    Display *d = m_display;
    const int s = DefaultScreen(d);
    m_image = XShmCreateImage(d, DefaultVisual(d, s), DefaultDepth(d, s), ZPixmap, nullptr, &m_shm, r.w, r.h);
    if (!m_image)
        usage("probe", "XShmCreateImage failed");
    // bytes_per_line includes any row padding, so the size comes from it and not from the width.
    m_bytes = size_t(m_image->bytes_per_line) * size_t(r.h);
    m_shm.shmid = shmget(IPC_PRIVATE, m_bytes, IPC_CREAT | 0600);
    m_shm.shmaddr = m_image->data = static_cast<char *>(shmat(m_shm.shmid, nullptr, 0));
    m_shm.readOnly = False;
    XShmAttach(d, &m_shm);
    // The server must have attached before the segment is marked for removal. Once marked, it
    // lives until the last detach, so it does not outlast the process and the server's attachment.
    XSync(d, False);
    shmctl(m_shm.shmid, IPC_RMID, nullptr);
}

Grabber::~Grabber()
{
    XShmDetach(m_display, &m_shm);
    XDestroyImage(m_image);
    shmdt(m_shm.shmaddr);
}

std::vector<char> Grabber::grab()
{
    XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, m_x, m_y, AllPlanes);
    return std::vector<char>(m_image->data, m_image->data + m_bytes);
}

// Compares m_bytes without checking the length of `from`, which must therefore be a grab of the
// same size. It reads the shared image in place, sparing the copy that grab makes.
bool Grabber::differs(const std::vector<char> &from)
{
    XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, m_x, m_y, AllPlanes);
    return std::memcmp(from.data(), m_image->data, m_bytes) != 0;
}

std::vector<char> settled(Grabber &g, int settleMs, int timeoutMs)
{
    std::vector<char> last = g.grab();
    auto since = Clock::now();
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs * 5);
    // Each change restarts the quiet period. A region that never rests, such as one with an
    // animation, still returns its latest grab at the deadline: 10 s for a timeoutMs of 2000.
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

std::optional<double> untilChanged(Grabber &g, const std::vector<char> &before, Clock::time_point since,
                                   int timeoutMs)
{
    while (Clock::now() - since < std::chrono::milliseconds(timeoutMs)) {
        // The clock is read after the grab, so the delay includes the grab that found the change
        // and may slightly exceed timeoutMs.
        if (g.differs(before))
            return ms(Clock::now() - since);
        // Each grab is a copy in the X server, which also draws the client.
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return std::nullopt;
}

namespace {

// Interpolates between neighbours, and needs ascending input. For 10, 20, 30, 40 and p = 0.9, pos
// is 2.7, giving 30 + 10 × 0.7 = 37. The clamp on hi covers a single sample and p = 1.
double percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    const double pos = p * double(sorted.size() - 1);
    const size_t lo = size_t(pos);
    const size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (pos - double(lo));
}

} // namespace

Figures figuresOf(std::vector<double> samples, double targetMs)
{
    std::sort(samples.begin(), samples.end());
    Figures f;
    f.count = samples.size();
    if (samples.empty())
        return f;
    f.best = samples.front();
    f.worst = samples.back();
    f.median = percentile(samples, 0.5);
    f.p90 = percentile(samples, 0.9);
    // A sample equal to the target is not over it: 10, 16, 16, 20 against 16 counts one.
    f.over = size_t(samples.end() - std::upper_bound(samples.begin(), samples.end(), targetMs));
    return f;
}

void appendJson(const std::string &path, const std::string &label, const Figures &f, const std::string &extra,
                const std::vector<double> &samples)
{
    // Append mode keeps the lines of earlier runs, and the samples are written in the order they
    // were passed, not sorted.
    std::ofstream out(path, std::ios::app);
    out << "{\"label\":\"" << label << "\",\"count\":" << f.count << ",\"min_ms\":" << f.best
        << ",\"median_ms\":" << f.median << ",\"p90_ms\":" << f.p90 << ",\"max_ms\":" << f.worst
        << ",\"over_target\":" << f.over << (extra.empty() ? "" : ",") << extra << ",\"samples_ms\":[";
    for (size_t i = 0; i < samples.size(); ++i)
        out << (i ? "," : "") << samples[i];
    out << "]}\n";
}

} // namespace xprobe

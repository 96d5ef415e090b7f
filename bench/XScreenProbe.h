#pragma once

// What the input-to-pixel probes share (switch_probe, key_probe): a display
// with XTEST and MIT-SHM, synthetic input, a region of the screen read
// through shared memory, the wait for its first changed pixel, and the
// figures printed beside their target.

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace xprobe {

using Clock = std::chrono::steady_clock;

struct Point {
    int x = 0;
    int y = 0;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Prints why and the probe's usage pointer, then exits with 2.
[[noreturn]] void usage(const char *tool, const char *why);

// What both probes take: --region X,Y,W,H (required), --window WID (default
// $BENCH_WID, else the root window), --timeout MS, --target MS, --label TEXT
// and --json FILE.
struct CommonOptions {
    Rect region;
    Window window = 0;
    int timeoutMs = 2000;
    double targetMs = 0;
    std::string label = "cliente";
    std::string json;
};

// The option's value; a missing one is a usage error.
using OptionValue = std::function<std::string()>;
// A probe's own option: false when it is not one of them.
using OwnOption = std::function<bool(const std::string &name, const OptionValue &value)>;

// Reads argv into `common` (its fields hold the probe's defaults) and hands
// every other option to `own`; an unknown one is a usage error.
void parseOptions(const char *tool, int argc, char **argv, CommonOptions &common, const OwnOption &own);

// "X,Y" and "X,Y;X,Y;...", "X,Y,W,H"; nullopt when the text is not one.
std::optional<Point> parsePoint(const std::string &text);
std::optional<std::vector<Point>> parsePoints(const std::string &text);
std::optional<Rect> parseRect(const std::string &text);

double ms(Clock::duration d);

// The display, checked for the extensions the probes need.
class Screen {
public:
    explicit Screen(const char *tool);
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    Display *display() const { return m_display; }
    // A point of `window` (0: the root) in root coordinates.
    Point toRoot(Window window, Point p) const;
    void moveTo(Point root);
    void click(Point root);
    // Button 1 pressed and released where the pointer is.
    void press();
    // Press and release of one key sym; false when the keyboard has no key for it.
    bool tap(unsigned long keysym);

private:
    const char *m_tool;
    Display *m_display = nullptr;
};

// A region read straight from the screen (the root window) through shared
// memory: what is shown, whatever draws it.
class Grabber {
public:
    Grabber(Screen &screen, Rect rootRegion);
    ~Grabber();
    Grabber(const Grabber &) = delete;
    Grabber &operator=(const Grabber &) = delete;

    std::vector<char> grab();
    bool differs(const std::vector<char> &from);

private:
    Display *m_display;
    int m_x, m_y;
    XImage *m_image = nullptr;
    XShmSegmentInfo m_shm{};
    size_t m_bytes = 0;
};

// The region once it has stayed the same for settleMs (at most 5 x timeoutMs).
std::vector<char> settled(Grabber &g, int settleMs, int timeoutMs);

// Milliseconds from `since` to the first grab that differs from `before`;
// nullopt when nothing changed within timeoutMs.
std::optional<double> untilChanged(Grabber &g, const std::vector<char> &before, Clock::time_point since,
                                   int timeoutMs);

struct Figures {
    size_t count = 0;
    double best = 0, median = 0, p90 = 0, worst = 0;
    size_t over = 0; // samples over the target
};

Figures figuresOf(std::vector<double> samples, double targetMs);

// One JSON object per line appended to `path`: the label, the figures, the
// extra fields (already JSON text, "key":value,...) and every sample.
void appendJson(const std::string &path, const std::string &label, const Figures &f, const std::string &extra,
                const std::vector<double> &samples);

} // namespace xprobe

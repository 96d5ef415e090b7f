#pragma once

// Targets: each figure is printed beside the target its work was asked to
// meet, with "missed" when it misses, in one line that the Google Benchmark
// programs (BenchSupport.h) and the probes measured outside them
// (switch_probe, key_probe, stall_watch) share.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

// A target names what it reads (real or CPU time per iteration, a counter,
// or a probe's own figure), its bound and its unit.
namespace bench {

enum class Reading { RealTime, CpuTime, Counter, PerItem };

struct Target {
    Reading reading = Reading::RealTime;
    std::string counter; // for Reading::Counter and Reading::PerItem
    double limit = 0;
    bool atLeast = false; // a floor (rates) rather than a ceiling
    std::string unit;     // as printed; times: "ns", "µs", "ms", "s"
    double scale = 1;     // counter value × scale = figure in `unit`
    std::string what;     // what is read, when the reading alone does not say

    Target about(const char *text) const
    {
        Target t = *this;
        t.what = text;
        return t;
    }
};

// Median real time per iteration at most `limit` (`unit`: ns, µs, ms, s).
inline Target realTime(double limit, const char *unit) { return {Reading::RealTime, {}, limit, false, unit, 1, {}}; }
inline Target cpuTime(double limit, const char *unit) { return {Reading::CpuTime, {}, limit, false, unit, 1, {}}; }
// Time per item, from the items the benchmark says it processed.
inline Target perItem(double limit, const char *unit, const char *what)
{
    return {Reading::PerItem, "items_per_second", limit, false, unit, 1, what};
}
inline Target counterAtMost(const char *counter, double limit, const char *unit, double scale = 1)
{
    return {Reading::Counter, counter, limit, false, unit, scale, {}};
}
// A figure a probe measured itself, `what` saying which.
inline Target figureAtMost(double limit, const char *unit, const char *what)
{
    return {Reading::Counter, {}, limit, false, unit, 1, what};
}
inline Target counterAtLeast(const char *counter, double limit, const char *unit, double scale = 1)
{
    return {Reading::Counter, counter, limit, true, unit, scale, {}};
}

inline std::string formatFigure(double v)
{
    char buf[64];
    const double a = std::fabs(v);
    if (a < 1e9 && v == std::floor(v)) // counts: rows, rebuilds, bytes
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else if (a != 0 && a < 0.01)
        std::snprintf(buf, sizeof buf, "%.2g", v);
    else if (a < 10)
        std::snprintf(buf, sizeof buf, "%.2f", v);
    else if (a < 100)
        std::snprintf(buf, sizeof buf, "%.1f", v);
    else
        std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

inline std::string formatLimit(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

inline double secondsPerUnit(const std::string &unit)
{
    if (unit == "ns")
        return 1e-9;
    if (unit == "µs" || unit == "us")
        return 1e-6;
    if (unit == "ms")
        return 1e-3;
    return 1;
}

inline bool met(const Target &t, double figure) { return t.atLeast ? figure >= t.limit : figure <= t.limit; }

// One line: "  objetivo: ≤ 16 ms (tiempo real) · medido 9.10 ms · cumplido".
inline std::string targetLine(const Target &t, double figure, bool measured = true)
{
    std::string what = t.what;
    if (what.empty())
        what = t.reading == Reading::RealTime ? "tiempo real" : t.reading == Reading::CpuTime ? "tiempo de CPU" : t.counter;
    std::string line = "  objetivo: " + std::string(t.atLeast ? "≥ " : "≤ ") + formatLimit(t.limit) + " " + t.unit + " (" + what + ")";
    if (!measured)
        return line + " · sin medida · missed";
    // A time far under a target reads better in a smaller unit.
    std::string unit = t.unit;
    double shown = figure;
    static const char *const times[] = {"s", "ms", "µs", "ns"};
    const bool isTime = t.reading != Reading::Counter && std::find(std::begin(times), std::end(times), t.unit) != std::end(times);
    for (size_t i = 0; isTime && i + 1 < std::size(times); ++i) {
        if (unit == times[i] && shown != 0 && std::fabs(shown) < 0.1) {
            shown *= 1000;
            unit = times[i + 1];
        }
    }
    return line + " · medido " + formatFigure(shown) + " " + unit + " · " + (met(t, figure) ? "cumplido" : "missed");
}

// For figures measured outside Google Benchmark (a whole-window probe);
// `measured` false when the probe got no figure at all.
inline bool printTarget(std::FILE *out, const Target &t, double figure, bool measured = true)
{
    std::fprintf(out, "%s\n", targetLine(t, figure, measured).c_str());
    return measured && met(t, figure);
}

} // namespace bench

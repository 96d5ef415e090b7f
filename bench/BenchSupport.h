#pragma once

// What every benchmark program's main() does around its own set-up.

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

// CPU time of the calling thread in milliseconds: on a shared, loaded machine
// the wall clock of a manually timed region counts other processes' turns.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Widget benchmarks draw off screen unless a platform is asked for.
inline void useOffscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Targets: each benchmark's figure is printed beside the target its work was
// asked to meet, with "missed" when it misses. A target names what it reads
// (real or CPU time per iteration, or a counter), its bound and its unit.
// Under --benchmark_repetitions only the median aggregate is judged.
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
inline Target counterAtLeast(const char *counter, double limit, const char *unit, double scale = 1)
{
    return {Reading::Counter, counter, limit, true, unit, scale, {}};
}

// Benchmark name (as printed, without repetition or aggregate suffix) or its
// leading part up to a "/"; the longest matching name wins.
using TargetTable = std::map<std::string, std::vector<Target>>;

inline TargetTable &targetTable()
{
    static TargetTable table;
    return table;
}

// Used at namespace scope: `static const bool targetsSet = bench::targets({...});`
inline bool targets(std::initializer_list<std::pair<const std::string, std::vector<Target>>> entries)
{
    for (const auto &e : entries)
        targetTable()[e.first] = e.second;
    return true;
}

inline std::string formatFigure(double v)
{
    char buf[64];
    const double a = std::fabs(v);
    if (a != 0 && a < 0.01)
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

// For figures measured outside Google Benchmark (a whole-window probe).
inline bool printTarget(std::FILE *out, const Target &t, double figure)
{
    std::fprintf(out, "%s\n", targetLine(t, figure).c_str());
    return met(t, figure);
}

// Google Benchmark's console output, each run followed by its target lines.
class TargetReporter : public benchmark::ConsoleReporter
{
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            benchmark::ConsoleReporter::ReportRuns({run});
            const bool judged = run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : run.repetitions <= 1;
            if (judged)
                judge(run);
        }
    }

    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        std::ostream &out = GetOutputStream();
        out << "Objetivos: " << met_ << " cumplidos, " << missed_.size() << " missed, " << untargeted_.size()
            << " sin objetivo\n";
        for (const std::string &name : missed_)
            out << "  missed: " << name << "\n";
        for (const std::string &name : untargeted_)
            out << "  sin objetivo: " << name << "\n";
    }

private:
    static const std::vector<Target> *targetsFor(const std::string &name)
    {
        const std::vector<Target> *best = nullptr;
        size_t bestLength = 0;
        for (const auto &[key, list] : targetTable()) {
            const bool matches = name == key || (name.size() > key.size() && name.compare(0, key.size(), key) == 0 && name[key.size()] == '/');
            if (matches && key.size() >= bestLength) {
                best = &list;
                bestLength = key.size();
            }
        }
        return best;
    }

    void judge(const Run &run)
    {
        std::ostream &out = GetOutputStream();
        const std::string name = run.run_name.str();
        const std::vector<Target> *list = targetsFor(name);
        if (!list || list->empty()) {
            out << "  objetivo: sin objetivo\n";
            untargeted_.push_back(name);
            return;
        }
        bool allMet = true;
        for (const Target &t : *list) {
            double figure = 0;
            bool measured = !run.error_occurred;
            if (t.reading == Reading::Counter || t.reading == Reading::PerItem) {
                const auto it = run.counters.find(t.counter);
                measured = measured && it != run.counters.end() && (t.reading == Reading::Counter || double(it->second) > 0);
                if (measured)
                    figure = t.reading == Reading::Counter ? double(it->second) * t.scale
                                                            : 1.0 / double(it->second) / secondsPerUnit(t.unit);
            } else {
                const double inRunUnit = t.reading == Reading::RealTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
                figure = inRunUnit / benchmark::GetTimeUnitMultiplier(run.time_unit) / secondsPerUnit(t.unit);
            }
            out << targetLine(t, figure, measured) << "\n";
            allMet = allMet && measured && met(t, figure);
        }
        if (allMet)
            ++met_;
        else
            missed_.push_back(name);
    }

    int met_ = 0;
    std::vector<std::string> missed_;
    std::vector<std::string> untargeted_;
};

} // namespace bench

// Runs the benchmarks the command line selects; an argument the library does
// not know is an error. `prepare` runs once after the arguments are read and
// before any timing. Each figure is printed beside its target (see above).
inline int runBenchmarks(int &argc, char **argv, const std::function<void()> &prepare = {})
{
    // Another output format asked for keeps the library's own reporter; the
    // console keeps the library's colour and table choices.
    bool console = true;
    bool tabular = false;
    bool colour = isatty(STDOUT_FILENO) != 0;
    const auto yes = [](const char *v) {
        return !std::strcmp(v, "true") || !std::strcmp(v, "yes") || !std::strcmp(v, "1") || !std::strcmp(v, "on");
    };
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0)
            console = std::strcmp(argv[i] + 19, "console") == 0;
        else if (std::strncmp(argv[i], "--benchmark_counters_tabular=", 29) == 0)
            tabular = yes(argv[i] + 29);
        else if (std::strncmp(argv[i], "--benchmark_color=", 18) == 0 && std::strcmp(argv[i] + 18, "auto") != 0)
            colour = yes(argv[i] + 18);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (prepare)
        prepare();
    if (console) {
        bench::TargetReporter reporter(benchmark::ConsoleReporter::OutputOptions(
            (colour ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None)
            | (tabular ? benchmark::ConsoleReporter::OO_Tabular : benchmark::ConsoleReporter::OO_None)));
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}

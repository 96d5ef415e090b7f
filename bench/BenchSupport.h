#pragma once

// What every benchmark program's main() does around its own set-up.

#include <benchmark/benchmark.h>

#include "Targets.h"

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

namespace bench {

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

// Google Benchmark's console output, each run followed by its target lines.
// Under --benchmark_repetitions only the median aggregate is judged.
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

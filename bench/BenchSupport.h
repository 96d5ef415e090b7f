#pragma once

// What every benchmark program's main() does around its own set-up.

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <functional>

#include <time.h>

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

// Runs the benchmarks the command line selects; an argument the library does
// not know is an error. `prepare` runs once after the arguments are read and
// before any timing.
inline int runBenchmarks(int &argc, char **argv, const std::function<void()> &prepare = {})
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

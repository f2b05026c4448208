#pragma once
// The main of a benchmark program that needs nothing but a Qt core
// application around Google Benchmark's own run.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace frondel::bench {

inline int runWithCoreApplication(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace frondel::bench

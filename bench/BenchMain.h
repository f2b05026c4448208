#pragma once
// The main of a benchmark program that needs nothing but a Qt core
// application around Google Benchmark's own run (see BenchHarness.h).
#include "BenchHarness.h"

#include <QCoreApplication>

namespace frondel::bench {

inline int runWithCoreApplication(int argc, char **argv)
{
    usePrivateSettings();
    QCoreApplication app(argc, argv);
    return run(argc, argv);
}

} // namespace frondel::bench

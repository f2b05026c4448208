#pragma once
// What every benchmark program shares: its main, the measures it states for
// `make bench-report`, the checks that make a wrong run fail, and a private
// settings folder.
//
// A program defines its benchmarks with Google Benchmark as usual, states
// its measures with measure() (what is timed, the baseline it is compared
// with in the same run, the goal) and ends in run():
//
//   int main(int argc, char **argv)
//   {
//       QCoreApplication app(argc, argv);
//       bench::measure("Batch import of 200 clips", "BM_StoreBatchOf200", "BM_OneFileImporter200Times",
//                      bench::Goal::within(1.0));
//       return bench::run(argc, argv);
//   }
//
// run() prints Google Benchmark's usual table, then one line per measure
// whose runs took place:
//
//   frondel-measure {"measure": "…", "unit": "ms", "ours": 812.4, "baseline": 1904.1, "goal": {…}}
//
// (bench/README.md describes the line; bench/report.py reads it).
// It answers 1 when any benchmark stopped with an error (see expect()), so
// a run that timed the wrong thing fails loudly instead of printing a time.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace frondel::bench {

// What `ours` must satisfy. Lower is better for every measure: a ratio goal
// holds when ours ≤ ratio × baseline, a limit goal when ours ≤ limit (in
// the measure's unit; the baseline is still shown beside it).
struct Goal
{
    enum class Kind { Ratio, Limit };
    Kind kind = Kind::Ratio;
    double value = 1.0;

    static Goal within(double ratio) { return {Kind::Ratio, ratio}; }
    static Goal atMost(double limit) { return {Kind::Limit, limit}; }
};

namespace detail {

// A value of a run: "Name" is the run's real time per iteration in ms,
// "Name#counter" one of its user counters.
struct Source
{
    std::string run;
    std::string counter;

    static Source parse(const std::string &text)
    {
        const auto hash = text.find('#');
        if (hash == std::string::npos)
            return {text, {}};
        return {text.substr(0, hash), text.substr(hash + 1)};
    }
};

struct Measure
{
    std::string name;
    Source ours;
    Source baseline;
    Goal goal;
    std::string unit; // empty: ms, a time
};

struct Value
{
    double value = 0;
    std::string unit;
};

inline std::vector<Measure> &measures()
{
    static std::vector<Measure> all;
    return all;
}

// Google Benchmark's console table, keeping each run's figures for the
// measures and noting whether any run ended in an error.
class Recorder final : public benchmark::ConsoleReporter
{
public:
    bool failed = false;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred) {
                failed = true;
                continue;
            }
            // With --benchmark_repetitions the median stands for the run.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // Registered as BENCHMARK(frondel::Name): the name without its
            // namespace.
            std::string name = run.run_name.function_name;
            if (const auto scope = name.rfind("::"); scope != std::string::npos)
                name = name.substr(scope + 2);
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            Kept &kept = m_runs[name];
            if (run.run_type == Run::RT_Aggregate)
                kept.isMedian = true;
            else if (kept.isMedian)
                continue;
            // Times in ms whatever unit each benchmark prints, so a measure
            // may compare runs printed in different units.
            kept.time = {run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit), "ms"};
            kept.counters.clear();
            for (const auto &[name, counter] : run.counters)
                kept.counters[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The value `source` names, or nothing when its run did not take place.
    bool find(const Source &source, Value *out) const
    {
        const auto run = m_runs.find(source.run);
        if (run == m_runs.end())
            return false;
        if (source.counter.empty()) {
            *out = run->second.time;
            return true;
        }
        const auto counter = run->second.counters.find(source.counter);
        if (counter == run->second.counters.end())
            return false;
        *out = {counter->second, {}};
        return true;
    }

private:
    struct Kept
    {
        Value time;
        std::map<std::string, double> counters;
        bool isMedian = false;
    };
    std::map<std::string, Kept> m_runs;
};

} // namespace detail

// States a measure for the report: `ours` against `baseline`, both names of
// runs of this program as registered, with their arguments but without
// what Google Benchmark appends ("Name", "Name/40", "Name/cached",
// "Name/binary:1" for a named argument, "Name#counter" for a user
// counter). `unit` names a counter's unit ("MB"); times are in ms.
// Call before run().
inline void measure(const char *name, const char *ours, const char *baseline, Goal goal, const char *unit = "")
{
    detail::measures().push_back(
        {name, detail::Source::parse(ours), detail::Source::parse(baseline), goal, unit});
}

// Stops the benchmark with `message` unless `done` holds: for the check of
// what a benchmark did (clips selected, imported, listed) before it reports.
// A stopped benchmark makes run() answer 1.
inline bool expect(benchmark::State &state, bool done, const QString &message)
{
    if (!done)
        state.SkipWithError(message.toLocal8Bit().constData());
    return done;
}

// Points the user's settings, data and runtime folders (XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_RUNTIME_DIR) into a temporary folder for the life of
// the program, so a store that remembers its libraries or moves files to
// the trash never touches the real user's, and Qt makes no runtime folder
// of its own in the temporary folder when the session has none. The cache folder stays the user's: the cached
// benchmark library lives there. Call first in main, before Qt reads them.
inline void usePrivateSettings()
{
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/frondel-bench-home-XXXXXX"));
    const QByteArray path = QFile::encodeName(home.path());
    QDir().mkpath(home.path() + QStringLiteral("/config"));
    QDir().mkpath(home.path() + QStringLiteral("/data"));
    ::setenv("XDG_CONFIG_HOME", (path + "/config").constData(), 1);
    ::setenv("XDG_DATA_HOME", (path + "/data").constData(), 1);
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = home.path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
    }
}

// Runs the benchmarks the command line selects and prints the measures.
// Answers 1 when any benchmark stopped with an error or an argument was not
// understood. The application object must exist.
inline int run(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    detail::Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    for (const detail::Measure &m : detail::measures()) {
        detail::Value ours, baseline;
        if (!recorder.find(m.ours, &ours) || !recorder.find(m.baseline, &baseline))
            continue;
        const std::string unit = m.unit.empty() ? ours.unit : m.unit;
        QJsonObject goal;
        goal.insert(m.goal.kind == Goal::Kind::Ratio ? QStringLiteral("ratio") : QStringLiteral("limit"),
                    m.goal.value);
        const QJsonObject line{{QStringLiteral("measure"), QString::fromStdString(m.name)},
                               {QStringLiteral("unit"), QString::fromStdString(unit)},
                               {QStringLiteral("ours"), ours.value},
                               {QStringLiteral("baseline"), baseline.value},
                               {QStringLiteral("goal"), goal}};
        std::printf("frondel-measure %s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    }
    std::fflush(stdout);
    if (recorder.failed) {
        std::fprintf(stderr, "a benchmark stopped with an error: its figures are not valid\n");
        return 1;
    }
    return 0;
}

} // namespace frondel::bench

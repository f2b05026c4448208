// The fuzzy word index built from every search document of the cached
// synthetic 100,000-clip library (bench/SyntheticLibrary.h):
//   - the memory the index adds: live heap bytes (glibc's count of bytes in
//     use) and resident memory, measured after the documents it was built
//     from are freed, so only the index is left;
//   - the time to build it;
//   - a copy of it (what a reload takes) with one clip updated in the copy.
//
// The library is made once and kept in
// ${XDG_CACHE_HOME:-~/.cache}/frondel/bench/library-100k, outside the clone.
//
//   cmake --build <dir> --target FuzzyIndexMemoryBench && <dir>/bin/FuzzyIndexMemoryBench
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Query/ClipQuery.h"
#include "Search/FuzzyIndex.h"
#include "../BenchMain.h"
#include "../ProcessProbes.h"
#include "../SyntheticLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace frondel;

namespace {

QList<ClipDocument> readDocuments()
{
    const QString path = QDir(synthetic::cachedLibrary()).filePath(QStringLiteral("library.db"));
    const std::shared_ptr<AppDatabase> db = AppDatabase::open(path);
    return db->read([](Connection &c) { return ClipQuery::semanticDocuments(std::nullopt, c); });
}

double heapMB()
{
    malloc_trim(0);
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

void Memory_IndexBuiltFromTheLibrary(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const double heapBefore = heapMB();
        const double residentBefore = bench::residentMB();
        state.ResumeTiming();
        FuzzyIndex index;
        {
            const QList<ClipDocument> documents = readDocuments();
            index = FuzzyIndex::build(documents);
        }
        state.PauseTiming();
        state.counters["heap_MB"] = heapMB() - heapBefore;
        state.counters["rss_MB"] = bench::residentMB() - residentBefore;
        state.counters["clips"] = double(index.clipCount());
        state.ResumeTiming();
        benchmark::DoNotOptimize(index);
    }
}

void Part_Build(benchmark::State &state)
{
    const QList<ClipDocument> documents = readDocuments();
    for (auto _ : state) {
        const FuzzyIndex index = FuzzyIndex::build(documents);
        benchmark::DoNotOptimize(index);
    }
}

void Part_CopyAndUpdateOneClip(benchmark::State &state)
{
    const QList<ClipDocument> documents = readDocuments();
    const FuzzyIndex index = FuzzyIndex::build(documents);
    SemanticDocument changed = documents.first().document;
    changed.name = QStringLiteral("a changed name");
    for (auto _ : state) {
        FuzzyIndex copy = index;
        copy.update(documents.first().id, changed);
        benchmark::DoNotOptimize(copy);
    }
}

} // namespace

BENCHMARK(Memory_IndexBuiltFromTheLibrary)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Part_Build)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Part_CopyAndUpdateOneClip)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    // A reload copies the index and updates what changed: a small part of
    // building it anew.
    frondel::bench::measure("Fuzzy index: copy with one clip updated", "Part_CopyAndUpdateOneClip", "Part_Build",
                            frondel::bench::Goal::within(0.1));
    return frondel::bench::runWithCoreApplication(argc, argv);
}

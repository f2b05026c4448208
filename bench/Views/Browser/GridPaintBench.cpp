// How long the clip grid takes to draw at 100,000 clips, on the offscreen
// platform (the same raster painting a desktop window uses, without the
// compositor).
//
// - FullFrame: the whole viewport of a 1500 × 940 window repainted in the
//   middle of the list, every thumbnail already scaled (a repaint after a
//   selection change, say).
// - ScrollFrame/<px>: one scroll step and the paint that follows. The
//   viewport's pixels move and only the strip that came into view is
//   painted; new rows bring pictures that must be scaled first, since the
//   thumbnails cycle through more pictures than the scaled-picture cache
//   holds.
// - ColdFrame: the whole viewport with nothing scaled yet (the first frame
//   after opening a window or jumping far).
// - RepublishOneEdit, RepublishOneRemoved, SelectAllAndClear: the model's
//   share of a reload after one edit, after one clip left (or came back),
//   and of selecting every clip and clearing again.
//
// Every clip has a decoded 800 × 450 thumbnail in the cache (pictures are
// shared between clips, 256 distinct ones, see ClipRows.h), so no file is
// read while timing. The grid's draws and the republish are measured
// against a limit of one frame at 60 Hz, beside the full frame.
#include "Views/Browser/ClipCardDelegate.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"
#include "../../BenchHarness.h"
#include "ClipRows.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <memory>

namespace frondel {
namespace {

using bench::kClips;

struct Grid
{
    EntryList entries; // the list as first shown
    std::unique_ptr<ThumbnailCache> cache;
    std::unique_ptr<ClipGridModel> model;
    std::unique_ptr<ClipGridView> view;
};

Grid &grid()
{
    static Grid *const g = [] {
        auto *made = new Grid;
        made->cache = bench::unboundedThumbnailCache();
        made->model = std::make_unique<ClipGridModel>(*made->cache);
        made->model->setLibraryRoot(QStringLiteral("/bench/library"));

        ClipCardCatalog catalog;
        for (qint64 t = 1; t <= 6; ++t) {
            FieldOption tag;
            tag.id = t;
            tag.fieldId = 1;
            tag.name = QStringList{"harbour", "boats", "gulls", "dawn", "pier", "b-roll"}[int(t - 1)];
            tag.colorHex = t % 2 ? QStringLiteral("#3A7BD5") : QString();
            catalog.tagsByID.insert(t, tag);
        }
        Field rating;
        rating.id = 2;
        rating.name = QStringLiteral("Rating");
        rating.type = FieldType::Scale;
        catalog.fields = {rating};
        catalog.primaryScaleField = rating;
        made->model->setCatalog(catalog);
        made->model->setShownColumns({1, 2}, true);

        made->entries = bench::makeEntries(QStringLiteral("Boats leave the harbour while gulls circle over the pier"));
        const EntryList &entries = made->entries;
        QHash<QString, QList<qint64>> tags;
        QHash<QString, qint64> ratings;
        for (int i = 0; i < entries.size(); ++i) {
            const QString &id = entries[i].id();
            tags.insert(id, {1 + i % 6, 1 + (i + 2) % 6, 1 + (i + 4) % 6});
            ratings.insert(id, i % 6);
        }
        bench::fillThumbnails(*made->cache, *made->model, entries);
        made->model->setItemValues(tags, {}, ratings);
        made->model->resetEntries(entries);

        made->view = std::make_unique<ClipGridView>();
        made->view->setModel(made->model.get());
        bench::showAtBenchSize(*made->view);
        return made;
    }();
    return *g;
}

void scrollToMiddle(Grid &g)
{
    g.view->scrollToItem(bench::clipId(kClips / 2));
    QApplication::processEvents();
}

void FullFrame(benchmark::State &state)
{
    Grid &g = grid();
    scrollToMiddle(g);
    QImage target(g.view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    g.view->viewport()->render(&target); // scales the visible pictures once
    for (auto _ : state) {
        g.view->viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["columns"] = g.view->columnCount();
}

void ScrollFrame(benchmark::State &state)
{
    Grid &g = grid();
    scrollToMiddle(g);
    // Down for 200 rows' worth, then back up.
    bench::scrollSteps(state, *g.view, int(state.range(0)), 200 * 300);
}

void ColdFrame(benchmark::State &state)
{
    Grid &g = grid();
    scrollToMiddle(g);
    QImage target(g.view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        g.view->cardDelegate()->dropScaledPictures();
        g.view->viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The store republishes the whole list after an edit: one clip differs.
void RepublishOneEdit(benchmark::State &state)
{
    Grid &g = grid();
    g.model->resetEntries(g.entries);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EntryList entries = bench::withOneEdit(g.entries, ++round);
        state.ResumeTiming();
        g.model->updateEntries(std::move(entries));
    }
    bench::expect(state, g.model->entries().size() == kClips, QStringLiteral("the grid lost rows"));
}

// One clip leaves the list, then comes back: a removal and an insertion.
void RepublishOneRemoved(benchmark::State &state)
{
    Grid &g = grid();
    EntryList shorter = g.entries;
    shorter.removeAt(kClips / 2);
    shorter.indexRows();
    g.model->resetEntries(g.entries);
    bool removed = false;
    bool rowsRight = true;
    for (auto _ : state) {
        removed = !removed;
        g.model->updateEntries(removed ? shorter : g.entries);
        rowsRight = rowsRight && g.model->rowCount() == (removed ? kClips - 1 : kClips);
    }
    bench::expect(state, rowsRight, QStringLiteral("the grid showed a wrong number of rows after a republish"));
    g.model->resetEntries(g.entries);
}

// Select all and clear again: every row's selection flips twice.
void SelectAllAndClear(benchmark::State &state)
{
    Grid &g = grid();
    QSet<QString> all;
    for (const LibraryEntry &e : g.model->entries())
        all.insert(e.id());
    for (auto _ : state) {
        g.model->setSelectedItemIDs(all);
        g.model->setSelectedItemIDs({});
    }
}

} // namespace
} // namespace frondel

BENCHMARK(frondel::RepublishOneEdit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::RepublishOneRemoved)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::SelectAllAndClear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::FullFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::ScrollFrame)->Arg(40)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::ColdFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    frondel::bench::prepareViewBench();
    QApplication app(argc, argv);
    using frondel::bench::Goal;
    using frondel::bench::measure;
    // One frame at 60 Hz is the limit of a draw and of the model's share of
    // a republish.
    measure("Grid: one 40 px scroll step", "ScrollFrame/40", "FullFrame", Goal::atMost(16.7));
    measure("Grid: full frame, pictures scaled", "FullFrame", "ColdFrame", Goal::atMost(16.7));
    measure("Grid: republish after one edit", "RepublishOneEdit", "FullFrame", Goal::atMost(16.7));
    frondel::grid(); // built before timing starts
    return frondel::bench::run(argc, argv);
}

// How long the clip grid takes to draw at 100,000 clips, on the offscreen
// platform (the same raster painting a desktop window uses, without the
// compositor).
//
// - FullFrame: the whole viewport of a 1500 × 940 window repainted in the
//   middle of the list after the clip in its middle was selected or
//   unselected, every thumbnail already scaled.
// - ScrollFrame/<px>: one scroll step and the paint that follows. The
//   viewport's pixels move and only the strip that came into view is
//   painted; new rows bring pictures that must be scaled first, since the
//   thumbnails cycle through more pictures than the scaled-picture cache
//   holds.
// - ColdFrame: the whole viewport with nothing scaled yet (the first frame
//   after opening a window or jumping far).
// - RepublishOneEdit, RepublishOneRemoved, SelectAllAndClear: the model's
//   share of a reload after one edit, after one clip left (or came back),
//   and of selecting every clip and clearing again. RepublishOneTagged: the
//   model's share of the maps republished after one clip was tagged.
//
// - BareFullFrame, BareScrollFrame/<px>, BareRepublishOneEdit: the same over
//   a bare QListView of the same 100,000 clips laid out as the same grid
//   (wrapping cells of the card's size), its model answering a title and
//   description worked out ahead and the pictures scaled ahead, painted by
//   Qt's own delegate; a republish there is a model reset with the edited
//   list. What Qt's own list view costs over the same rows.
//
// Every clip has a decoded 800 × 450 thumbnail in the cache (pictures are
// shared between clips, 256 distinct ones, see ClipRows.h), so no file is
// read while timing. A frame of the grid must take at most 8 ms and at most
// twice the bare view's; the model's share of a republish at most one frame
// at 60 Hz. Each case checks what it drew: the middle clips in view, the
// view moved by every step, every row still there after a republish.
#include "Views/Browser/ClipCardDelegate.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"
#include "../../BenchHarness.h"
#include "ClipRows.h"

#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <cstdlib>
#include <functional>
#include <memory>

namespace frondel {
namespace {

using bench::kClips;

// Qt's own list model over the same clips: texts worked out and pictures
// scaled ahead, so a paint asks it for nothing but stored values.
class BareModel final : public QAbstractListModel
{
public:
    BareModel(const EntryList &entries, const QList<QPixmap> &pictures) : m_pictures(pictures) { reset(entries); }

    // Takes a new list as a plain model does: a reset.
    void reset(const EntryList &entries)
    {
        beginResetModel();
        m_texts.clear();
        m_texts.reserve(entries.size());
        for (const LibraryEntry &e : entries) {
            const QString title = e.clip.name.isEmpty() ? e.clip.filename : e.clip.name;
            m_texts.append(e.clip.description.isEmpty() ? title : title + QLatin1Char('\n') + e.clip.description);
        }
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_texts.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return m_texts.at(index.row());
        if (role == Qt::DecorationRole)
            return m_pictures.at(index.row() % m_pictures.size());
        return {};
    }

private:
    QList<QPixmap> m_pictures;
    QList<QString> m_texts;
};

struct Grid
{
    EntryList entries; // the list as first shown
    QHash<QString, QList<qint64>> tags; // and its maps
    QHash<QString, qint64> ratings;
    std::unique_ptr<ThumbnailCache> cache;
    std::unique_ptr<ClipGridModel> model;
    std::unique_ptr<ClipGridView> view;
    std::unique_ptr<BareModel> bare;
    std::unique_ptr<QListView> bareView;
};

// The bare view: cells of the grid's card size, wrapping left to right.
void makeBareView(Grid &g)
{
    const int cell = int(ClipGridView::cellSizeFor(g.view->viewport()->width(), g.view->columnCount()));
    const QSize picture(cell, cell * 9 / 16);
    QList<QPixmap> pictures;
    for (int p = 0; p < bench::kPictures; ++p) {
        const QImage image = g.model->data(g.model->index(p), ClipGridModel::ThumbnailRole).value<QImage>();
        pictures.append(QPixmap::fromImage(image.scaled(picture, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
    }
    g.bare = std::make_unique<BareModel>(g.entries, pictures);
    g.bareView = std::make_unique<QListView>();
    QListView &v = *g.bareView;
    v.setViewMode(QListView::ListMode);
    v.setFlow(QListView::LeftToRight);
    v.setWrapping(true);
    v.setResizeMode(QListView::Adjust);
    v.setUniformItemSizes(true);
    v.setWordWrap(true);
    v.setSpacing(0);
    v.setGridSize(QSize(cell + int(ClipGridView::kSpacing), cell + int(ClipGridView::kSpacing)));
    v.setIconSize(picture);
    v.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    v.setModel(g.bare.get());
    bench::showAtBenchSize(v);
}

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
        QHash<QString, QList<qint64>> &tags = made->tags;
        QHash<QString, qint64> &ratings = made->ratings;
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
        makeBareView(*made);
        return made;
    }();
    return *g;
}

void scrollToMiddle(Grid &g)
{
    g.view->scrollToItem(bench::clipId(kClips / 2));
    QApplication::processEvents();
}

void scrollBareToMiddle(Grid &g)
{
    g.bareView->scrollTo(g.bare->index(kClips / 2), QAbstractItemView::PositionAtCenter);
    QApplication::processEvents();
}

// Whether the clip `row` lies within a few rows of the list's middle.
bool nearTheMiddle(int row, int columns)
{
    return row >= 0 && std::abs(row - kClips / 2) <= 8 * columns;
}

// A whole repaint of `view`'s viewport per iteration, after `change` (a
// clip in view selected or no longer selected).
void fullFrames(benchmark::State &state, QAbstractScrollArea &view, const std::function<void(bool)> &change)
{
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&target); // scales the visible pictures once
    bool selected = false;
    for (auto _ : state) {
        selected = !selected;
        change(selected);
        view.viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    change(false);
}

// Scroll steps of `step` px, down for 200 rows' worth and back up; every
// step must move the view.
void scrollFrames(benchmark::State &state, QAbstractScrollArea &view, int step)
{
    QScrollBar *bar = view.verticalScrollBar();
    int moves = 0, last = bar->value();
    const auto counting = QObject::connect(bar, &QScrollBar::valueChanged, &view, [&](int value) {
        moves += value != last;
        last = value;
    });
    bench::scrollSteps(state, view, step, 200 * 300);
    QObject::disconnect(counting);
    bench::expect(state, moves == state.iterations(),
                  QStringLiteral("%1 of %2 steps moved the view").arg(moves).arg(state.iterations()));
}

void FullFrame(benchmark::State &state)
{
    Grid &g = grid();
    scrollToMiddle(g);
    const QString shown = g.view->itemAt(g.view->viewport()->rect().center());
    if (!bench::expect(state, nearTheMiddle(shown.toInt(), g.view->columnCount()),
                       QStringLiteral("the grid shows clip \"%1\" in its middle").arg(shown)))
        return;
    fullFrames(state, *g.view, [&](bool selected) {
        g.model->setSelectedItemIDs(selected ? QSet<QString>{shown} : QSet<QString>{});
    });
    state.counters["columns"] = g.view->columnCount();
}

void BareFullFrame(benchmark::State &state)
{
    Grid &g = grid();
    scrollBareToMiddle(g);
    const QModelIndex shown = g.bareView->indexAt(g.bareView->viewport()->rect().center());
    if (!bench::expect(state, nearTheMiddle(shown.row(), g.view->columnCount()),
                       QStringLiteral("the bare view shows row %1 in its middle").arg(shown.row())))
        return;
    fullFrames(state, *g.bareView, [&](bool selected) {
        g.bareView->selectionModel()->select(shown,
                                             selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    });
}

void ScrollFrame(benchmark::State &state)
{
    Grid &g = grid();
    scrollToMiddle(g);
    scrollFrames(state, *g.view, int(state.range(0)));
}

void BareScrollFrame(benchmark::State &state)
{
    Grid &g = grid();
    scrollBareToMiddle(g);
    scrollFrames(state, *g.bareView, int(state.range(0)));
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
    bench::expect(state,
                  g.model->entries().size() == kClips && g.model->rowCount() == kClips
                      && g.model->entries()[kClips / 2].clip.description.startsWith(QStringLiteral("edit ")),
                  QStringLiteral("the grid shows %1 rows, the edited one %2")
                      .arg(g.model->rowCount())
                      .arg(g.model->entries()[kClips / 2].clip.description));
}

// The bare model handed the edited list: a reset and the view's relayout.
void BareRepublishOneEdit(benchmark::State &state)
{
    Grid &g = grid();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const EntryList entries = bench::withOneEdit(g.entries, ++round);
        state.ResumeTiming();
        g.bare->reset(entries);
        QApplication::processEvents();
    }
    bench::expect(state, g.bare->rowCount() == kClips, QStringLiteral("the bare view lost rows"));
    g.bare->reset(g.entries);
    QApplication::processEvents();
}

// One clip tagged: the store republishes the list's maps with that clip's
// tags changed, the list itself the same.
void RepublishOneTagged(benchmark::State &state)
{
    Grid &g = grid();
    const QString edited = bench::clipId(kClips / 2);
    const auto pillsOfEdited = [&]() {
        return g.model->data(g.model->index(kClips / 2), ClipGridModel::PillsRole).value<QList<TagPill>>().size();
    };
    int round = 0;
    qsizetype pills = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QHash<QString, QList<qint64>> tags = g.tags;
        ++round;
        QList<qint64> tagged;
        for (qint64 t = 1; t <= 1 + round % 6; ++t)
            tagged.append(t);
        tags.insert(edited, tagged);
        state.ResumeTiming();
        g.model->setItemValues(std::move(tags), {}, g.ratings);
        state.PauseTiming();
        pills = pillsOfEdited();
        state.ResumeTiming();
    }
    bench::expect(state, pills == 1 + round % 6,
                  QStringLiteral("the tagged clip shows %1 tags, not %2").arg(pills).arg(1 + round % 6));
    g.model->setItemValues(g.tags, {}, g.ratings);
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
BENCHMARK(frondel::BareRepublishOneEdit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::RepublishOneTagged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::RepublishOneRemoved)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::SelectAllAndClear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::FullFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::BareFullFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::ScrollFrame)->Arg(40)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::BareScrollFrame)->Arg(40)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::ColdFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    frondel::bench::prepareViewBench();
    QApplication app(argc, argv);
    using frondel::bench::Goal;
    using frondel::bench::measure;
    // A frame of the grid: at most 8 ms, and at most twice Qt's own list
    // view over the same rows. The model's share of a republish: at most one
    // frame at 60 Hz.
    measure("Grid: one 40 px scroll step, against a bare QListView", "ScrollFrame/40", "BareScrollFrame/40",
            Goal::within(2.0));
    measure("Grid: one 40 px scroll step, in ms", "ScrollFrame/40", "BareScrollFrame/40", Goal::atMost(8));
    measure("Grid: full frame, pictures scaled, against a bare QListView", "FullFrame", "BareFullFrame",
            Goal::within(2.0));
    measure("Grid: full frame, pictures scaled, in ms", "FullFrame", "BareFullFrame", Goal::atMost(8));
    measure("Grid: republish after one edit, against a bare QListView's reset", "RepublishOneEdit",
            "BareRepublishOneEdit", Goal::atMost(16.7));
    measure("Grid: republish after one clip tagged, against a bare QListView's reset", "RepublishOneTagged",
            "BareRepublishOneEdit", Goal::atMost(16.7));
    frondel::grid(); // built before timing starts
    return frondel::bench::run(argc, argv);
}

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
// shared between clips, 256 distinct ones), so no file is read while timing.
#include "Models/LibraryEntry.h"
#include "Support/ThumbnailCache.h"
#include "Views/Browser/ClipCardDelegate.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <memory>

namespace frondel {
namespace {

constexpr int kClips = 100000;
constexpr int kPictures = 256;

struct Grid
{
    QList<LibraryEntry> entries; // the list as first shown
    std::unique_ptr<ThumbnailCache> cache;
    std::unique_ptr<ClipGridModel> model;
    std::unique_ptr<ClipGridView> view;
};

QList<LibraryEntry> makeEntries()
{
    QList<LibraryEntry> entries;
    entries.reserve(kClips);
    for (int i = 0; i < kClips; ++i) {
        LibraryEntry e;
        e.clip.id = QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
        e.clip.filename = QStringLiteral("Clip %1.mov").arg(i);
        e.clip.name = i % 3 == 0 ? QString() : QStringLiteral("Harbour at dawn, take %1").arg(i);
        e.clip.fileHash = QStringLiteral("hash%1").arg(i);
        e.clip.width = 1920;
        e.clip.height = 1080;
        e.clip.durationSeconds = 12.5 + i % 90;
        e.clip.audioChannels = i % 4 == 0 ? 1 : 2;
        e.clip.isHDR = i % 5 == 0;
        e.clip.description = i % 2 ? QStringLiteral("Boats leave the harbour while gulls circle over the pier") : QString();
        e.clip.status = i % 7 == 0 ? QStringLiteral("new") : QStringLiteral("ready");
        if (i % 11 == 0)
            e.clip.aiState = QStringLiteral("queued");
        if (i % 6 == 0) {
            Highlight h;
            h.id = e.clip.id + QStringLiteral("-h");
            h.clipId = e.clip.id;
            h.inSeconds = 2;
            h.outSeconds = 6;
            e.highlights.append(h);
        }
        entries.append(std::move(e));
    }
    return entries;
}

Grid &grid()
{
    static Grid *const g = [] {
        auto *made = new Grid;
        // A budget large enough for every clip: the pictures are shared, so
        // the real memory is kPictures images.
        made->cache = std::make_unique<ThumbnailCache>(qint64(1) << 50);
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

        made->entries = makeEntries();
        const QList<LibraryEntry> &entries = made->entries;
        QHash<QString, QList<qint64>> tags;
        QHash<QString, qint64> ratings;
        QList<QImage> pictures;
        for (int p = 0; p < kPictures; ++p) {
            QImage picture(800, 450, QImage::Format_RGB32);
            QPainter painter(&picture);
            painter.fillRect(picture.rect(), QColor::fromHsv((p * 37) % 360, 160, 200));
            painter.fillRect(QRect(100 + p, 80, 300, 200), QColor::fromHsv((p * 71) % 360, 200, 120));
            pictures.append(picture);
        }
        for (int i = 0; i < entries.size(); ++i) {
            const QString &id = entries[i].id();
            tags.insert(id, {1 + i % 6, 1 + (i + 2) % 6, 1 + (i + 4) % 6});
            ratings.insert(id, i % 6);
            made->cache->insert(pictures[i % kPictures], made->model->thumbnailPath(id));
        }
        made->model->setItemValues(tags, {}, ratings);
        made->model->resetEntries(QList<LibraryEntry>(entries.cbegin(), entries.cend()));

        made->view = std::make_unique<ClipGridView>();
        made->view->setModel(made->model.get());
        made->view->resize(1500, 940);
        made->view->show();
        QApplication::processEvents();
        return made;
    }();
    return *g;
}

void scrollToMiddle(Grid &g)
{
    g.view->scrollToItem(QStringLiteral("%1").arg(kClips / 2, 8, 10, QLatin1Char('0')));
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
    QScrollBar *bar = g.view->verticalScrollBar();
    const int step = int(state.range(0));
    int direction = 1;
    const int start = bar->value();
    for (auto _ : state) {
        // Down for 200 rows' worth, then back up, so new rows keep coming.
        if (bar->value() + step * direction > start + 200 * 300 || bar->value() + step * direction < start)
            direction = -direction;
        bar->setValue(bar->value() + step * direction);
        QApplication::processEvents(); // the exposed strip is painted here
    }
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
    const QList<LibraryEntry> &base = g.entries;
    g.model->resetEntries(QList<LibraryEntry>(base.cbegin(), base.cend()));
    int round = 0;
    for (auto _ : state) {
        // The store hands over a list of its own each time.
        state.PauseTiming();
        QList<LibraryEntry> entries(base.cbegin(), base.cend());
        entries[kClips / 2].clip.description = QStringLiteral("edit %1").arg(++round);
        state.ResumeTiming();
        g.model->updateEntries(std::move(entries));
    }
}

// One clip leaves the list, then comes back: a removal and an insertion.
void RepublishOneRemoved(benchmark::State &state)
{
    Grid &g = grid();
    const QList<LibraryEntry> &full = g.entries;
    QList<LibraryEntry> shorter = full;
    shorter.removeAt(kClips / 2);
    g.model->resetEntries(QList<LibraryEntry>(full.cbegin(), full.cend()));
    bool removed = false;
    for (auto _ : state) {
        state.PauseTiming();
        const QList<LibraryEntry> &source = removed ? full : shorter;
        QList<LibraryEntry> entries(source.cbegin(), source.cend());
        removed = !removed;
        state.ResumeTiming();
        g.model->updateEntries(std::move(entries));
    }
    g.model->resetEntries(QList<LibraryEntry>(full.cbegin(), full.cend()));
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    frondel::grid(); // built before timing starts
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#pragma once
// The rows the grid and table benchmarks draw: 100,000 clip entries made in
// memory (no library), 256 distinct 800 × 450 thumbnails shared between
// them and put in a cache before anything is timed, and the scroll step
// both benchmarks time.
#include "Browser/BrowserState.h"
#include "Models/LibraryEntry.h"
#include "Query/EntryList.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Store/LibraryStore.h"
#include "Support/ThumbnailCache.h"
#include "Views/Browser/ClipGridModel.h"

#include "../../BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTimeZone>
#include <memory>

namespace frondel::bench {

inline constexpr int kClips = 100000;
inline constexpr int kPictures = 256;

// The id of the clip in `row` of the list as made.
inline QString clipId(int row) { return QStringLiteral("%1").arg(row, 8, 10, QLatin1Char('0')); }

// Clips of mixed kinds: some unnamed, some without description, mono and
// HDR ones, queued for tagging, with a highlight. `description` is what
// every other clip says.
inline EntryList makeEntries(const QString &description)
{
    EntryList entries;
    entries.reserve(kClips);
    for (int i = 0; i < kClips; ++i) {
        LibraryEntry e;
        e.clip.id = clipId(i);
        e.clip.filename = QStringLiteral("Clip %1.mov").arg(i);
        e.clip.name = i % 3 == 0 ? QString() : QStringLiteral("Harbour at dawn, take %1").arg(i);
        e.clip.fileHash = QStringLiteral("hash%1").arg(i);
        e.clip.width = 1920;
        e.clip.height = 1080;
        e.clip.durationSeconds = 12.5 + i % 90;
        e.clip.fileSize = 1'000'000 + i * 1234;
        e.clip.importedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i, QTimeZone::utc());
        e.clip.audioChannels = i % 4 == 0 ? 1 : 2;
        e.clip.isHDR = i % 5 == 0;
        e.clip.description = i % 2 ? description : QString();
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
    entries.indexRows();
    return entries;
}

// Every clip's thumbnail in `cache`, under the path `rows` asks for.
inline void fillThumbnails(ThumbnailCache &cache, const ClipGridModel &rows, const EntryList &entries)
{
    QList<QImage> pictures;
    for (int p = 0; p < kPictures; ++p) {
        QImage picture(800, 450, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor::fromHsv((p * 37) % 360, 160, 200));
        painter.fillRect(QRect(100 + p, 80, 300, 200), QColor::fromHsv((p * 71) % 360, 200, 120));
        pictures.append(picture);
    }
    for (int i = 0; i < entries.size(); ++i)
        cache.insert(pictures[i % kPictures], rows.thumbnailPath(entries[i].id()));
}

// A cache large enough for every clip: the pictures are shared, so the
// real memory is kPictures images.
inline std::unique_ptr<ThumbnailCache> unboundedThumbnailCache()
{
    return std::make_unique<ThumbnailCache>(qint64(1) << 50);
}

// The list the store hands over after one edit: the same shared entries
// but the middle clip's, which is new, indexed where it is made (as the
// store does off the GUI thread).
inline EntryList withOneEdit(const EntryList &base, int round)
{
    EntryList edited = base;
    LibraryEntry entry = base[kClips / 2];
    entry.clip.description = QStringLiteral("edit %1").arg(round);
    edited.replace(kClips / 2, std::move(entry));
    edited.indexRows();
    return edited;
}

// What a view of the clip list stands on: a store and a browser state with
// no library open (the table mirrors the browser's selection), a cache for
// every thumbnail and the grid model over it.
struct BrowserRows
{
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<BrowserState> browser;
    std::unique_ptr<ThumbnailCache> cache;
    std::unique_ptr<ClipGridModel> rows;

    void makeRows()
    {
        LibraryStore::Options options;
        options.embedder = std::make_unique<HashEmbedder>();
        store = std::make_unique<LibraryStore>(std::move(options));
        browser = std::make_unique<BrowserState>(*store, std::nullopt);
        cache = unboundedThumbnailCache();
        rows = std::make_unique<ClipGridModel>(*cache);
        rows->setLibraryRoot(QStringLiteral("/bench/library"));
    }
};

// First in main, before the QApplication: private settings, and the
// offscreen platform unless QT_QPA_PLATFORM names another.
inline void prepareViewBench()
{
    usePrivateSettings();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Shows `window` at the size the benchmarks draw (1500 × 940).
inline void showAtBenchSize(QWidget &window)
{
    window.resize(1500, 940);
    window.show();
    QApplication::processEvents();
}

// One scroll step of `step` px per iteration and the paint that follows,
// down for `span` px from where the view stands, then back up, so new
// rows keep coming into view.
inline void scrollSteps(benchmark::State &state, QAbstractScrollArea &view, int step, int span)
{
    QScrollBar *bar = view.verticalScrollBar();
    const int start = bar->value();
    int direction = 1;
    for (auto _ : state) {
        if (bar->value() + step * direction > start + span || bar->value() + step * direction < start)
            direction = -direction;
        bar->setValue(bar->value() + step * direction);
        QApplication::processEvents(); // the exposed strip is painted here
    }
}

} // namespace frondel::bench

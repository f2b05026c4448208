// One draft edit in the bulk edit sheet over 10,000 clips: the change notes
// and their count (BulkChanges, which reads the clips' tags and values for
// what the draft touches) and the drafted target the property panel shows,
// against one plain read of the same clips' tag ids and stored values in
// the same run. The panel itself reads the store only when its revision
// changes, so a draft edit costs it the drafted target alone.
//
// The clips are rows written straight into a fresh library (no media):
// every clip has a Places tag, half a second one, and a rating.
//
//   cmake --build <dir> --target BulkEditBench && <dir>/bin/BulkEditBench
#include "Search/Embedding/HashEmbedder.h"
#include "Library/Library.h"
#include "Database/AppDatabase.h"
#include "Store/BulkChanges.h"
#include "Store/LibraryStore.h"
#include "Store/PropertyDraft.h"
#include "Store/PropertyTargets.h"
#include "Support/Scheduler.h"
#include "../BenchHarness.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

using namespace frondel;

namespace {

constexpr int kClips = 10000;

struct World
{
    QTemporaryDir dir;
    std::unique_ptr<LibraryStore> store;
    QSet<QString> ids;
    QList<LibraryEntry> entries;
    qint64 places = 0, rating = 0, beach = 0, city = 0;
};

World *g_world = nullptr;

World &world()
{
    if (g_world)
        return *g_world;
    g_world = new World;
    World &w = *g_world;
    qputenv("HOME", w.dir.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", w.dir.filePath(QStringLiteral("home/.config")).toUtf8());
    const QString root = w.dir.filePath(QStringLiteral("library"));
    Library library = Library::openOrCreate(root);
    library.database()->write([&](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO field (name, type, sortIndex) VALUES ('Places', 'multiSelect', 1)"));
        w.places = c.lastInsertRowId();
        c.execute(QStringLiteral("INSERT INTO field (name, type, sortIndex) VALUES ('Score', 'scale', 2)"));
        w.rating = c.lastInsertRowId();
        c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (?, 'Beach')"), w.places);
        w.beach = c.lastInsertRowId();
        c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (?, 'City')"), w.places);
        w.city = c.lastInsertRowId();
        for (int i = 0; i < kClips; ++i) {
            MediaItem clip;
            clip.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            clip.filename = QStringLiteral("clip-%1.mov").arg(i);
            clip.relativePath = QStringLiteral("2024/01/") + clip.id + QStringLiteral(".mov");
            clip.fileHash = QStringLiteral("hash-") + clip.id;
            clip.fileSize = 1000;
            clip.importedAt = QDateTime::fromSecsSinceEpoch(1700000000 + i, QTimeZone::utc());
            clip.name = QStringLiteral("clip %1").arg(i);
            clip.description = QString(QLatin1String(""));
            clip.insert(c);
            c.execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES (?, ?)"), clip.id,
                      w.beach);
            if (i % 2)
                c.execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES (?, ?)"), clip.id,
                          w.city);
            c.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, intValue) VALUES (?, ?, ?)"),
                      clip.id, w.rating, qint64(1 + i % 5));
            w.ids.insert(clip.id);
        }
    });
    LibraryStore::Options options;
    options.embedder = std::make_unique<HashEmbedder>();
    w.store = std::make_unique<LibraryStore>(std::move(options));
    w.store->open(root);
    w.entries = w.store->resolveEntries(w.ids);
    return w;
}

void BM_ReadTagsAndValues(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.store->tagIDs(w.ids));
        benchmark::DoNotOptimize(w.store->fieldValues(w.ids));
    }
}

void BM_DraftEdit(benchmark::State &state)
{
    World &w = world();
    PropertyDraft draft(w.ids, std::nullopt);
    // The panel's base target, read once per store revision.
    const PropertyTarget base = PropertyTargets::fromClips(w.ids, w.store->tagIDs(w.ids),
                                                           w.store->fieldValues(w.ids), w.store->scalarFields());
    bool add = true;
    for (auto _ : state) {
        // One edit: the city tag goes on or off every clip, and a score is set.
        draft.setAddedTagIDs(add ? QSet<qint64>{w.city} : QSet<qint64>{});
        draft.setScalars({{w.rating, PropertyDraft::ScalarEdit::set(PropertyValue::integer(add ? 4 : 2))}});
        add = !add;
        const BulkChanges changes(draft, w.entries, *w.store);
        benchmark::DoNotOptimize(changes.count());
        const PropertyTarget shown = PropertyTargets::drafted(base, *w.store, draft, changes.changeNotes());
        benchmark::DoNotOptimize(shown.assignedTagIDs.size());
    }
}

BENCHMARK(BM_ReadTagsAndValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DraftEdit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench::usePrivateSettings();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);
    bench::measure("Bulk edit: one draft edit over 10,000 clips", "BM_DraftEdit", "BM_ReadTagsAndValues",
                   bench::Goal::within(1.0));
    const int status = bench::run(argc, argv);
    delete g_world;
    Scheduler::install(nullptr);
    return status;
}

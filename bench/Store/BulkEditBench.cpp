// One draft edit in the bulk edit sheet over 10,000 clips: the change notes
// and their count (BulkChanges, from the clips' tags and values the sheet
// reads once per republish of the store) and the drafted target the
// property panel shows,
// against one read of the same clips' tag links and stored values through
// the bare sqlite3 API in the same run (statements compiled ahead, the
// selection's ids in a temporary table, every column touched). The panel
// itself reads the store only when its revision changes, so a draft edit
// costs it the drafted target alone. Every edit is checked before it
// reports: its notes, and the drafted target showing the tag on every clip
// (or on some) and the drafted score; the bare read must see every link and
// value.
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
#include "../BareSqlite.h"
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
    QString databasePath;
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
    w.databasePath = library.databasePath();
    return w;
}

// The selection's tag links and values read bare; the rows read.
class BareRead
{
public:
    explicit BareRead(const World &w)
    {
        m_db = bench::openBareSqlite(w.databasePath, *w.store->library()->database(), false);
        sqlite3_exec(m_db, "CREATE TEMP TABLE selection (id TEXT PRIMARY KEY) WITHOUT ROWID", nullptr, nullptr,
                     nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db, "INSERT INTO selection VALUES (?)", -1, &insert, nullptr);
        for (const QString &id : w.ids) {
            const QByteArray utf8 = id.toUtf8();
            sqlite3_bind_text(insert, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db,
                           "SELECT o.mediaItemId, o.optionId FROM selection s\n"
                           "JOIN mediaFieldOption o ON o.mediaItemId = s.id",
                           -1, &m_tags, nullptr);
        sqlite3_prepare_v2(m_db,
                           "SELECT v.mediaItemId, v.fieldId, v.boolValue, v.intValue, v.textValue FROM selection s\n"
                           "JOIN mediaFieldValue v ON v.mediaItemId = s.id",
                           -1, &m_values, nullptr);
    }
    ~BareRead()
    {
        sqlite3_finalize(m_tags);
        sqlite3_finalize(m_values);
        sqlite3_close_v2(m_db);
    }

    qint64 run()
    {
        qint64 rows = 0, checksum = 0;
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        for (sqlite3_stmt *s : {m_tags, m_values}) {
            const int columns = sqlite3_column_count(s);
            while (sqlite3_step(s) == SQLITE_ROW) {
                ++rows;
                checksum += sqlite3_column_bytes(s, 0);
                for (int c = 1; c < columns; ++c)
                    checksum += sqlite3_column_type(s, c) == SQLITE_TEXT ? sqlite3_column_bytes(s, c)
                                                                         : sqlite3_column_int64(s, c);
            }
            sqlite3_reset(s);
        }
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(checksum);
        return rows;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_tags = nullptr;
    sqlite3_stmt *m_values = nullptr;
};

void BM_BareReadTagsAndValues(benchmark::State &state)
{
    World &w = world();
    BareRead read(w);
    // A Beach link on every clip, a City link on half, a score on every clip.
    const qint64 expected = kClips + kClips / 2 + kClips;
    for (auto _ : state) {
        const qint64 rows = read.run();
        if (!bench::expect(state, rows == expected,
                           QStringLiteral("the bare read saw %1 rows, %2 expected").arg(rows).arg(expected)))
            return;
    }
}

void BM_DraftEdit(benchmark::State &state)
{
    World &w = world();
    PropertyDraft draft(w.ids, std::nullopt);
    BulkChanges::Source clips; // as the sheet keeps it
    // The panel's base target, read once per store revision.
    const PropertyTarget base = PropertyTargets::fromClips(w.ids, w.store->tagIDs(w.ids),
                                                           w.store->fieldValues(w.ids), w.store->scalarFields());
    bool add = true;
    for (auto _ : state) {
        // One edit: the city tag goes on or off every clip, and a score is set.
        draft.setAddedTagIDs(add ? QSet<qint64>{w.city} : QSet<qint64>{});
        draft.setScalars({{w.rating, PropertyDraft::ScalarEdit::set(PropertyValue::integer(add ? 4 : 2))}});
        add = !add;
        const BulkChanges changes(draft, w.entries, *w.store, clips);
        benchmark::DoNotOptimize(changes.count());
        const PropertyTarget shown = PropertyTargets::drafted(base, *w.store, draft, changes.changeNotes());
        benchmark::DoNotOptimize(shown.assignedTagIDs.size());
        // Added, the city tag shows on every clip; left out, on half of them.
        const bool added = !add;
        const qint64 score = added ? 4 : 2;
        if (!bench::expect(state,
                           changes.count() == (added ? 2 : 1) && shown.count == kClips
                               && shown.assignedTagIDs.contains(w.city) == added
                               && shown.partialTagIDs.contains(w.city) == !added
                               && shown.scalars.value(w.rating) == PropertyValue::integer(score),
                           QStringLiteral("the draft edit shows %1 notes over %2 clips").arg(changes.count()).arg(shown.count)))
            return;
    }
}

BENCHMARK(BM_BareReadTagsAndValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DraftEdit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench::usePrivateSettings();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ManualScheduler scheduler;
    Scheduler::install(&scheduler);
    bench::measure("Bulk edit: one draft edit over 10,000 clips, against a bare read of their tags and values",
                   "BM_DraftEdit", "BM_BareReadTagsAndValues", bench::Goal::within(1.5));
    const int status = bench::run(argc, argv);
    delete g_world;
    Scheduler::install(nullptr);
    return status;
}

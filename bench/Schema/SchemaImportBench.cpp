// Preview and apply of an edited properties file (10 merges, 10 deletes and
// renames of every property and of 20 tags) on a synthetic library of
// 100,000 clips with 20 properties, 200 tags and 3 tags per clip, against
// the same merges, deletes and renames run as plain SQL statements through
// the bare sqlite3 API (a connection of its own, foreign keys on as the
// pool has them) in the same run. Before each write is rolled back, the
// same check runs in its transaction: the merged and deleted tags gone with
// their links, every clip of a merged tag on the tag it went into, every
// property and the 20 tags under their new names. So every iteration starts
// from the same library. The window waits on the preview and the apply; the
// goal is within 2x of the bare statements.
//
//
// BM_PreviewLargeFile: the preview's work on a big hand-made file (what the
// sheet waits for off the GUI thread): one property gains N new tags named
// "t000001"… (200,000 tags make a 3.7 MB file); the file is read from disk,
// parsed and checked against a library of 20 properties and 200 tags, at
// N = 25,000, 50,000, 100,000 and 200,000. The "per_tag" counter is the
// time per tag: it must stay flat as N doubles (the check is linear in the
// file). Beside it, in the same run, Qt's own JSON reader parses the same
// content: a floor no check can go below, shown for scale. Both check what
// they read (every new tag listed, every property found).
//
//   cmake --build <dir> --target SchemaImportBench && <dir>/bin/SchemaImportBench
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Schema/PropertySchemaDocument.h"
#include "Schema/PropertySchemaImport.h"
#include "../BareSqlite.h"
#include "../BenchMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <functional>
#include <optional>
#include <random>

using namespace frondel;

namespace {

constexpr int kClips = 100000;
constexpr int kFields = 20;
constexpr int kTags = 200;

struct Rollback
{
};

struct Fixture
{
    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<AppDatabase> db;
    QString databasePath;
    QByteArray file; // the edited properties file
    QList<std::pair<qint64, qint64>> merges; // (merged, surviving)
    QList<qint64> deletes;
    QList<std::pair<qint64, QString>> fieldNames, tagNames; // as the file renames them
    // Counts each edited library must show, and what they must be.
    QList<std::pair<QString, qint64>> checks;
};

Fixture *g_fixture = nullptr;

Fixture &fixture()
{
    if (g_fixture)
        return *g_fixture;
    g_fixture = new Fixture;
    Fixture &f = *g_fixture;
    f.dir = std::make_unique<QTemporaryDir>();
    const Library library = Library::openOrCreate(f.dir->path());
    f.db = library.database();
    f.databasePath = library.databasePath();
    std::mt19937_64 rng(7);
    QList<qint64> tagIds;
    f.db->write([&](Connection &c) {
        c.execute(QStringLiteral("DELETE FROM field"));
        QList<qint64> selects;
        for (int i = 0; i < kFields; ++i) {
            const char *type = i < 12 ? (i < 10 ? "multiSelect" : "singleSelect") : (i < 15 ? "boolean" : i < 18 ? "text" : "scale");
            c.execute(QStringLiteral("INSERT INTO field (name, type, sortIndex) VALUES (?, ?, ?)"),
                      QStringLiteral("Property %1").arg(i), QString::fromLatin1(type), i);
            if (i < 12)
                selects << c.lastInsertRowId();
        }
        for (int i = 0; i < kTags; ++i) {
            c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (?, ?)"), selects[i % 12],
                      QStringLiteral("tag %1").arg(i));
            tagIds << c.lastInsertRowId();
        }
        Statement clip = c.prepare(QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, "
                                                  "importedAt) VALUES (?, ?, ?, ?, 1, '2024-01-01 00:00:00.000')"));
        Statement link = c.prepare(QStringLiteral("INSERT OR IGNORE INTO mediaFieldOption VALUES (?, ?)"));
        for (int i = 0; i < kClips; ++i) {
            const QString id = QStringLiteral("CLIP-%1").arg(i, 6, 10, QLatin1Char('0'));
            clip.reset();
            clip.bindAll(id, id, id, id);
            clip.run();
            for (int t = 0; t < 3; ++t) {
                link.reset();
                link.bindAll(id, tagIds[int(rng() % kTags)]);
                link.run();
            }
        }
    });

    PropertySchemaDocument doc = f.db->read([](Connection &c) { return PropertySchemaDocument::exportFrom(c); });
    for (auto &p : doc.properties) {
        p.name += QStringLiteral(" (renamed)");
        f.fieldNames.append({*p.id, p.name});
    }
    // Merge and delete tags of the first property, rename some others.
    auto &first = doc.properties[0].options;
    for (int i = 0; i < 10; ++i) {
        const auto merged = first.takeLast();
        f.merges.append({*merged.id, *first.first().id});
        doc.optionMigrations.insert(*merged.id, {PropertySchemaDocument::OptionAction::Kind::Merge, *first.first().id});
    }
    for (int i = 0; i < 10; ++i) {
        auto &options = doc.properties[1 + i].options;
        const auto deleted = options.takeLast();
        f.deletes.append(*deleted.id);
        doc.optionMigrations.insert(*deleted.id, {PropertySchemaDocument::OptionAction::Kind::Delete, 0});
        options[0].name += QStringLiteral(" (renamed)");
        options[1].name += QStringLiteral(" (renamed)");
        f.tagNames.append({*options[0].id, options[0].name});
        f.tagNames.append({*options[1].id, options[1].name});
    }
    QStringList gone, into;
    for (const auto &[merged, survivor] : std::as_const(f.merges)) {
        gone << QString::number(merged);
        into << QString::number(survivor);
    }
    for (const qint64 id : std::as_const(f.deletes))
        gone << QString::number(id);
    const QString goneList = gone.join(QLatin1Char(','));
    const QString survivor = into.first(); // every merge goes into the first tag
    const qint64 onSurvivor = *f.db->read([&](Connection &c) {
        return c.scalarInt(QStringLiteral("SELECT COUNT(DISTINCT mediaItemId) FROM mediaFieldOption WHERE optionId IN (%1)")
                               .arg(survivor + QLatin1Char(',') + QStringList(gone.mid(0, f.merges.size())).join(',')));
    });
    f.checks = {
        {QStringLiteral("SELECT COUNT(*) FROM fieldOption WHERE id IN (%1)").arg(goneList), 0},
        {QStringLiteral("SELECT COUNT(*) FROM mediaFieldOption WHERE optionId IN (%1)").arg(goneList), 0},
        {QStringLiteral("SELECT COUNT(*) FROM mediaFieldOption WHERE optionId = %1").arg(survivor), onSurvivor},
        {QStringLiteral("SELECT COUNT(*) FROM field WHERE name LIKE '%(renamed)'"), kFields},
        {QStringLiteral("SELECT COUNT(*) FROM fieldOption WHERE name LIKE '%(renamed)'"), qint64(f.tagNames.size())},
    };
    QString text = doc.jsonc(QStringLiteral("Bench"), QDateTime::currentDateTimeUtc());
    QStringList entries;
    for (auto it = doc.optionMigrations.cbegin(); it != doc.optionMigrations.cend(); ++it) {
        entries << (it->kind == PropertySchemaDocument::OptionAction::Kind::Merge
                        ? QStringLiteral("\"%1\": { \"action\": \"merge\", \"into\": %2 }").arg(it.key()).arg(it->into)
                        : QStringLiteral("\"%1\": { \"action\": \"delete\" }").arg(it.key()));
    }
    text.replace(QStringLiteral("\"options\": {}"), QStringLiteral("\"options\": {%1}").arg(entries.join(QLatin1Char(','))));
    f.file = text.toUtf8();
    return f;
}

// The first of the fixture's checks that `count` (a statement's one number)
// finds wrong, as a message; empty when the edit is whole.
QString failedCheck(const Fixture &f, const std::function<qint64(const QString &sql)> &count)
{
    for (const auto &[sql, expected] : f.checks) {
        const qint64 found = count(sql);
        if (found != expected)
            return QStringLiteral("%1 gives %2, %3 expected").arg(sql).arg(found).arg(expected);
    }
    return {};
}

void BM_PreviewAndApply(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        const PropertySchemaDocument doc = PropertySchemaDocument::parse(f.file);
        const auto summary = f.db->read([&](Connection &c) { return PropertySchemaImport::resolve(doc, c).summary; });
        benchmark::DoNotOptimize(summary.lostAssignments);
        QString wrong;
        try {
            f.db->write([&](Connection &c) {
                PropertySchemaImport::apply(doc, c);
                state.PauseTiming();
                wrong = failedCheck(f, [&](const QString &sql) { return c.scalarInt(sql).value_or(-1); });
                state.ResumeTiming();
                throw Rollback{};
            });
        } catch (const Rollback &) {
        }
        if (!bench::expect(state, wrong.isEmpty(), wrong))
            return;
    }
}
BENCHMARK(BM_PreviewAndApply)->Unit(benchmark::kMillisecond)->Iterations(10);

// The statements a person would run for the same edit in the sqlite3 tool.
void BM_BareMergesAndDeletes(benchmark::State &state)
{
    Fixture &f = fixture();
    sqlite3 *db = bench::openBareSqlite(f.databasePath, *f.db, false);
    if (!bench::expect(state, db, QStringLiteral("the bare connection did not open")))
        return;
    const auto run = [db](const char *sql, qint64 a, const QString &text = {}, std::optional<qint64> b = {}) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        const QByteArray utf8 = text.toUtf8();
        int at = 1;
        if (!text.isNull())
            sqlite3_bind_text(s, at++, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, at++, a);
        if (b)
            sqlite3_bind_int64(s, at, *b);
        const int status = sqlite3_step(s);
        sqlite3_finalize(s);
        return status == SQLITE_DONE;
    };
    const auto count = [db](const QString &sql) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr);
        const qint64 n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    };
    for (auto _ : state) {
        bool ran = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (const auto &[merged, into] : std::as_const(f.merges)) {
            ran = run("INSERT OR IGNORE INTO mediaFieldOption (mediaItemId, optionId)\n"
                      "SELECT mediaItemId, ? FROM mediaFieldOption WHERE optionId = ?",
                      into, {}, merged)
                && run("DELETE FROM fieldOption WHERE id = ?", merged) && ran;
        }
        for (const qint64 id : std::as_const(f.deletes))
            ran = run("DELETE FROM fieldOption WHERE id = ?", id) && ran;
        for (const auto &[id, name] : std::as_const(f.fieldNames))
            ran = run("UPDATE field SET name = ? WHERE id = ?", id, name) && ran;
        for (const auto &[id, name] : std::as_const(f.tagNames))
            ran = run("UPDATE fieldOption SET name = ? WHERE id = ?", id, name) && ran;
        state.PauseTiming();
        const QString wrong = ran ? failedCheck(f, count) : QStringLiteral("a statement failed");
        state.ResumeTiming();
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!bench::expect(state, wrong.isEmpty(), wrong))
            break;
    }
    sqlite3_close_v2(db);
}
BENCHMARK(BM_BareMergesAndDeletes)->Unit(benchmark::kMillisecond)->Iterations(10);

// The library's export with `tags` new tags added to its first property,
// written the compact way a person or an agent adds them.
QByteArray largeFile(int tags)
{
    static std::map<int, QByteArray> made;
    if (auto it = made.find(tags); it != made.end())
        return it->second;
    Fixture &f = fixture();
    PropertySchemaDocument doc = f.db->read([](Connection &c) { return PropertySchemaDocument::exportFrom(c); });
    QString text = doc.jsonc(QStringLiteral("Bench"), QDateTime::currentDateTimeUtc());
    QString added;
    added.reserve(qsizetype(tags) * 20);
    for (int i = 1; i <= tags; ++i)
        added += QStringLiteral("{\"name\":\"t%1\"},").arg(i, 6, 10, QLatin1Char('0'));
    // Into the first property's options, before its first tag.
    const qsizetype at = text.indexOf(QStringLiteral("\"options\": ["));
    if (at < 0)
        std::abort();
    text.insert(at + qsizetype(std::strlen("\"options\": [")), added);
    return made[tags] = text.toUtf8();
}

// largeFile(tags) written into the fixture's folder; its path.
QString largeFilePath(int tags)
{
    const QString path = fixture().dir->filePath(QStringLiteral("properties-%1.jsonc").arg(tags));
    if (!QFile::exists(path)) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(largeFile(tags)) != largeFile(tags).size()) {
            std::fprintf(stderr, "can't write %s\n", qPrintable(path));
            std::abort();
        }
    }
    return path;
}

void BM_PreviewLargeFile(benchmark::State &state)
{
    const int tags = int(state.range(0));
    const QString path = largeFilePath(tags);
    Fixture &f = fixture();
    for (auto _ : state) {
        const PropertySchemaDocument doc = PropertySchemaDocument::parse(PropertySchemaDocument::readFile(path));
        const auto summary = f.db->read([&](Connection &c) { return PropertySchemaImport::resolve(doc, c).summary; });
        qsizetype added = 0;
        for (const auto &p : summary.properties)
            added += std::count_if(p.options.cbegin(), p.options.cend(), [](const PropertySchemaImport::OptionChange &o) {
                return o.kind == PropertySchemaImport::OptionChange::Kind::Added;
            });
        if (!bench::expect(state, added == tags && summary.properties.size() == kFields,
                           QStringLiteral("%1 new tags and %2 properties listed, %3 and %4 expected")
                               .arg(added)
                               .arg(summary.properties.size())
                               .arg(tags)
                               .arg(kFields)))
            return;
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
    // Seconds per tag, shown in the time unit's scale by the reporter.
    state.counters["per_tag"] =
        benchmark::Counter(double(tags), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PreviewLargeFile)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3);

// `jsonc` without its line comments: plain JSON (the export writes no
// trailing commas, and no "//" inside the strings of these files).
QByteArray withoutComments(const QByteArray &jsonc)
{
    QByteArray out;
    out.reserve(jsonc.size());
    bool inString = false;
    for (qsizetype i = 0; i < jsonc.size(); ++i) {
        const char ch = jsonc.at(i);
        if (inString) {
            out += ch;
            if (ch == '\\' && i + 1 < jsonc.size())
                out += jsonc.at(++i);
            else if (ch == '"')
                inString = false;
        } else if (ch == '/' && i + 1 < jsonc.size() && jsonc.at(i + 1) == '/') {
            while (i < jsonc.size() && jsonc.at(i) != '\n')
                ++i;
            out += '\n';
        } else {
            inString = ch == '"';
            out += ch;
        }
    }
    return out;
}

// The floor: Qt's JSON reader over the same content as plain JSON.
void BM_QtJsonParseOfTheSameFile(benchmark::State &state)
{
    const int tags = int(state.range(0));
    const QByteArray file = withoutComments(largeFile(tags));
    for (auto _ : state) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file, &error);
        const qsizetype options =
            document.object().value(QStringLiteral("properties")).toArray().at(0).toObject().value(QStringLiteral("options")).toArray().size();
        if (!bench::expect(state, error.error == QJsonParseError::NoError && options >= tags,
                           QStringLiteral("%1 at %2, %3 tags").arg(error.errorString()).arg(error.offset).arg(options)))
            return;
    }
    state.counters["MB"] = double(file.size()) / 1e6;
}
BENCHMARK(BM_QtJsonParseOfTheSameFile)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    bench::measure("Preview and apply of an edited properties file, against the same edit as bare SQL",
                   "BM_PreviewAndApply", "BM_BareMergesAndDeletes", bench::Goal::within(2.0));
    // Linear: a tag costs about the same in a file four times as long.
    // From 50,000 tags on: at 25,000 the check fits the heap the process
    // already has. What still grows is the first touch of fresh memory
    // (the summary of 200,000 tags is tens of MB, taken from and given back
    // to the system on every run, and a page fault is dear on a virtual
    // machine); with glibc told to keep its heap
    // (GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4294967295:glibc.malloc.trim_threshold=4294967295)
    // the time per tag is flat from 25,000 to 200,000. Hence 2x, not 1x.
    bench::measure("Properties file check, time per tag at 200,000 tags against 50,000",
                   "BM_PreviewLargeFile/200000#per_tag", "BM_PreviewLargeFile/50000#per_tag", bench::Goal::within(2.0),
                   "s");
    return bench::runWithCoreApplication(argc, argv);
}

#pragma once
// The synthetic large library the benchmarks share: 100,000 clips (20
// properties, 200 tags, three tags per clip, highlights on a third of the
// clips, descriptions drawn from a 20,000-word vocabulary, one clip in ten
// about a walk along the shore at dusk), written straight into a library
// database with a fixed seed, so every run measures the same rows.
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Media/FileTransfer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <random>

namespace frondel::synthetic {

inline constexpr int kClips = 100000;

// The clips of the library the benchmarks use: kClips, or as many as
// FRONDEL_BENCH_CLIPS says (10000 for the figures of a smaller library).
inline int clipCount()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("FRONDEL_BENCH_CLIPS", &ok);
    return ok && count > 0 ? count : kClips;
}
inline constexpr int kSelectFields = 12;
inline constexpr int kBoolFields = 3;
inline constexpr int kTextFields = 3;
inline constexpr int kScaleFields = 2;
inline constexpr int kTags = 200;
inline constexpr int kVocabulary = 20000;

inline QString uuidText(std::mt19937_64 &rng)
{
    const quint64 a = rng(), b = rng();
    return QStringLiteral("%1-%2-4%3-8%4-%5")
        .arg(a >> 32, 8, 16, QLatin1Char('0'))
        .arg((a >> 16) & 0xffff, 4, 16, QLatin1Char('0'))
        .arg(a & 0xfff, 3, 16, QLatin1Char('0'))
        .arg(b >> 52, 3, 16, QLatin1Char('0'))
        .arg(b & 0xffffffffffffULL, 12, 16, QLatin1Char('0'))
        .toUpper();
}

inline QStringList vocabulary(std::mt19937_64 &rng)
{
    static const char *const syllables[] = {"ba", "ro", "ki", "sun", "set", "dra", "mo", "lin", "ta", "ve",
                                            "shor", "el", "pa", "ne", "gol", "den", "ri", "ver", "ca", "sto"};
    QStringList words;
    for (int i = 0; i < kVocabulary; ++i) {
        QString word;
        for (int parts = 2 + int(rng() % 3); parts > 0; --parts)
            word += QLatin1String(syllables[rng() % std::size(syllables)]);
        words.append(word);
    }
    return words;
}

inline void populate(AppDatabase &db)
{
    std::mt19937_64 rng(20240601);
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };
    const QStringList words = vocabulary(rng);
    auto phrase = [&](int n) {
        QStringList parts;
        for (int i = 0; i < n; ++i)
            parts.append(words[int(rng() % words.size())]);
        return parts.join(QLatin1Char(' '));
    };
    db.write([&](Connection &c) {
        c.execute(QStringLiteral("DELETE FROM field"));
        QList<qint64> selectFields, boolFields, textFields, scaleFields, tagIds;
        const auto addField = [&](const QString &name, const char *type, int sortIndex) {
            c.execute(QStringLiteral("INSERT INTO field (name, type, sortIndex, description) VALUES (?, ?, ?, '')"), name,
                      QString::fromLatin1(type), sortIndex);
            return c.lastInsertRowId();
        };
        int sortIndex = 0;
        for (int i = 0; i < kSelectFields; ++i)
            selectFields.append(addField(QStringLiteral("Select %1").arg(i), i < 10 ? "multiSelect" : "singleSelect",
                                         sortIndex++));
        for (int i = 0; i < kBoolFields; ++i)
            boolFields.append(addField(QStringLiteral("Yes/no %1").arg(i), "boolean", sortIndex++));
        for (int i = 0; i < kTextFields; ++i)
            textFields.append(addField(QStringLiteral("Text %1").arg(i), "text", sortIndex++));
        for (int i = 0; i < kScaleFields; ++i)
            scaleFields.append(addField(QStringLiteral("Scale %1").arg(i), "scale", sortIndex++));
        for (int i = 0; i < kTags; ++i) {
            c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (?, ?)"),
                      selectFields[i % kSelectFields], QStringLiteral("tag %1").arg(i));
            tagIds.append(c.lastInsertRowId());
        }

        Statement clip = c.prepare(QStringLiteral(
            "INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, width, height, durationSeconds, "
            "capturedAt, importedAt, videoCodec, frameRate, description, name, status) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        Statement link = c.prepare(QStringLiteral("INSERT OR IGNORE INTO mediaFieldOption VALUES (?, ?)"));
        Statement value = c.prepare(QStringLiteral(
            "INSERT INTO mediaFieldValue (mediaItemId, fieldId, boolValue, textValue, intValue) VALUES (?, ?, ?, ?, ?)"));
        Statement highlight = c.prepare(QStringLiteral(
            "INSERT INTO highlight (id, clipId, name, inSeconds, outSeconds, sortIndex, createdAt) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)"));
        static const char *kStatuses[] = {"ready", "ready", "ready", "ready", "ready", "ready",
                                          "new",   "draft", "draft", "archive"};
        const QDateTime start = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        const int clips = clipCount();
        for (int i = 0; i < clips; ++i) {
            const QString id = uuidText(rng);
            const QDateTime imported = start.addSecs(qint64(i) * 600 + qint64(rng() % 600));
            const QString description = i % 10 == 0
                                            ? QStringLiteral("Walking along the shore at dusk, ") + phrase(4)
                                            : (chance(60) ? phrase(8) : QString(QLatin1String("")));
            clip.reset();
            clip.bindAll(id, QStringLiteral("IMG_%1.MOV").arg(i, 6, 10, QLatin1Char('0')), id + QStringLiteral(".mov"),
                         QStringLiteral("%1").arg(rng(), 16, 16, QLatin1Char('0')), qint64(rng() % 4000000000LL),
                         qint64(1920), qint64(1080), std::optional<double>(1.0 + double(rng() % 60000) / 100.0),
                         chance(70) ? std::optional<QDateTime>(imported.addDays(-qint64(rng() % 400))) : std::nullopt,
                         imported, QStringLiteral("HEVC"), 30.0, description,
                         chance(70) ? phrase(2) : QString(QLatin1String("")),
                         QString::fromLatin1(kStatuses[rng() % 10]));
            clip.run();
            for (int t = 0; t < 3; ++t) {
                link.reset();
                link.bindAll(id, tagIds[int(rng() % kTags)]);
                link.run();
            }
            const auto addValue = [&](qint64 field, std::optional<bool> b, std::optional<QString> t,
                                      std::optional<qint64> n) {
                value.reset();
                value.bindAll(id, field, b, t, n);
                value.run();
            };
            for (const qint64 f : boolFields)
                if (chance(50))
                    addValue(f, chance(50), std::nullopt, std::nullopt);
            for (const qint64 f : textFields)
                if (chance(30))
                    addValue(f, std::nullopt, phrase(2), std::nullopt);
            for (const qint64 f : scaleFields)
                if (chance(60))
                    addValue(f, std::nullopt, std::nullopt, qint64(1 + rng() % 5));
            if (i % 3 == 0) {
                const int count = 1 + int(rng() % 3);
                for (int h = 0; h < count; ++h) {
                    highlight.reset();
                    highlight.bindAll(uuidText(rng), id, chance(50) ? phrase(2) : QString(QLatin1String("")),
                                      double(h * 3), double(h * 3 + 2), qint64(h), imported);
                    highlight.run();
                }
            }
        }
    });
}

// The library folder holding the synthetic library, made once (the first
// benchmark that asks pays for it) and kept in
// ${XDG_CACHE_HOME:-~/.cache}/frondel/bench/library-100k (library-<clips>
// for another size), outside the clone. A folder without its completion
// marker (a run cut short) is made again.
inline QString cachedLibrary()
{
    const QString cache = qEnvironmentVariableIsSet("XDG_CACHE_HOME") ? qEnvironmentVariable("XDG_CACHE_HOME")
                                                                       : QDir::homePath() + QStringLiteral("/.cache");
    const int clips = clipCount();
    const QString path = cache
        + (clips == kClips ? QStringLiteral("/frondel/bench/library-100k")
                           : QStringLiteral("/frondel/bench/library-%1").arg(clips));
    const QString done = path + QStringLiteral("/.complete");
    if (QFileInfo::exists(done))
        return path;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    std::fprintf(stderr, "Making the %d-clip library once in %s …\n", clips, qPrintable(path));
    populate(*Library::openOrCreate(path).database());
    QFile marker(done);
    marker.open(QIODevice::WriteOnly);
    return path;
}

// A copy of the cached library's database and settings in `folder`, on
// disk before it opens, as a library at rest is: a copy left to the system
// would be written back by the first sync of the database file, the first
// checkpoint's, and an edit that waits on that sync would stall for it. The
// cached library is shared and never written. False when a copy failed.
inline bool copyCachedLibrary(const QString &folder)
{
    const QString from = cachedLibrary();
    for (const QString &name : {QStringLiteral("library.db"), QStringLiteral("library.db-wal"),
                                QStringLiteral("settings.jsonc")}) {
        const QString source = QDir(from).filePath(name);
        if (!QFileInfo::exists(source))
            continue;
        try {
            files::copyFile(source, QDir(folder).filePath(name), files::Durability::Synced);
        } catch (...) {
            return false;
        }
    }
    QDir(folder).mkpath(QStringLiteral("originals"));
    QDir(folder).mkpath(QStringLiteral("thumbnails"));
    return true;
}

// A new temporary folder holding such a copy (removed with it), or none
// when it could not be made (the reason is printed).
inline std::unique_ptr<QTemporaryDir> copyOfCachedLibrary()
{
    auto folder = std::make_unique<QTemporaryDir>();
    if (folder->isValid() && copyCachedLibrary(folder->path()))
        return folder;
    std::fprintf(stderr, "couldn't copy the cached library\n");
    return nullptr;
}

} // namespace frondel::synthetic

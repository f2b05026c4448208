/*
 * Checks highlights as database records and as values: storing, ordering, updating and deletion
 * along with their clip, the file name suggested for an export, and the entry that pairs a
 * highlight with its clip. The two helpers build records in memory with fresh ids; nothing reaches
 * the database until a test inserts it.
 */
#include "Models/Highlight.h"

#include "Database/DatabaseError.h"
#include "Models/FileNames.h"
#include "Models/HighlightEntry.h"
#include "Models/RecordSchema.h"
#include "Models/Uuid.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace frondel;

namespace {

// Each call makes a new id, so two clips with the same names are still different records.
MediaItem clipNamed(const QString &name, const QString &filename)
{
    MediaItem m;
    m.id = makeRecordId();
    m.name = name;
    m.filename = filename;
    m.relativePath = filename;
    m.fileHash = QStringLiteral("h");
    m.importedAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    return m;
}

// The fixed time carries 789 milliseconds, so the whole-record comparisons after a read also show
// that fractions of a second are kept.
Highlight highlightOf(const MediaItem &clip, const QString &name, double in, double out, qint64 sortIndex)
{
    return {makeRecordId(), clip.id, name, in, out, sortIndex,
            QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6, 789), QTimeZone::utc())};
}

} // namespace

TEST(HighlightRecord, RoundTripsAndListsAClipsHighlightsInOrder)
{
    auto db = test::openRecordDatabase();
    const MediaItem clip = clipNamed(QString(), QStringLiteral("a.mov"));
    Highlight second = highlightOf(clip, QStringLiteral("Jump"), 1.25, 3.5, 2);
    const Highlight first = highlightOf(clip, QString(), 0.0, 0.5, 1);
    // The clip goes in first because the highlights refer to its id. The second highlight is
    // inserted before the first, so the expected order cannot come from insertion.
    db->write([&](Connection &c) {
        clip.insert(c);
        second.insert(c);
        first.insert(c);
    });
    db->read([&](Connection &c) {
        EXPECT_EQ(Highlight::fetchForClip(c, clip.id), (QList<Highlight>{first, second}));
        // Qt compares a null and an empty QString as equal, so the unnamed highlight passes
        // whichever of the two is read back.
        EXPECT_EQ(Highlight::fetchOne(c, first.id)->name, QString(""));
    });
    second.outSeconds = 4.0;
    second.name = QStringLiteral("Big jump");
    db->write([&](Connection &c) { second.update(c); });
    db->read([&](Connection &c) { EXPECT_EQ(Highlight::fetchOne(c, second.id), second); });

    // Deleting the clip deletes its highlights.
    db->write([&](Connection &c) { clip.remove(c); });
    db->read([&](Connection &c) { EXPECT_TRUE(Highlight::fetchAll(c).isEmpty()); });
    // Updating a row that is gone must throw rather than quietly change nothing.
    EXPECT_THROW(db->write([&](Connection &c) { second.update(c); }), DatabaseError);
}

TEST(HighlightRecord, ExportFilename)
{
    // The highlight's own name wins, then the clip's name, then the stem of its file; the last two
    // get the " – highlight" suffix. The extension is taken from the file, so "trip.final" with
    // IMG_0001.mp4 loses ".final" and ends in ".mp4". A file without an extension adds no dot.
    const struct
    {
        const char *highlightName;
        const char *clipName;
        const char *filename;
        const char *expected;
    } cases[] = {
        {"Jump", "", "IMG_0001.MOV", "Jump.MOV"},
        {"", "Beach day", "IMG_0001.MOV", "Beach day \u2013 highlight.MOV"},
        {"", "", "IMG_0001.MOV", "IMG_0001 \u2013 highlight.MOV"},
        {"", "trip.final", "IMG_0001.mp4", "trip \u2013 highlight.mp4"},
        {"", "", "noextension", "noextension \u2013 highlight"},
        {"Take.2", "", "a.mov", "Take.2.mov"}, // the name is kept whole
        {"a/b", "", "a.mov", "a/b.mov"},       // display value: unchanged
    };
    for (const auto &row : cases) {
        const MediaItem clip = clipNamed(QString::fromUtf8(row.clipName), QString::fromUtf8(row.filename));
        Highlight h = highlightOf(clip, QString::fromUtf8(row.highlightName), 0, 1, 0);
        EXPECT_EQ(h.exportFilename(clip), QString::fromUtf8(row.expected)) << row.expected;
    }
}

TEST(HighlightEntry, EqualityCoversHighlightAndClipIdentityIsTheHighlight)
{
    const MediaItem clip = clipNamed(QStringLiteral("c"), QStringLiteral("c.mov"));
    const Highlight h = highlightOf(clip, QStringLiteral("x"), 0, 1, 0);
    HighlightEntry a{h, clip};
    HighlightEntry b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Only the clip half changes, which must break equality while the id stays that of the
    // highlight.
    b.clip.description = QStringLiteral("changed");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
}

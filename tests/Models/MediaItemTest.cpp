/*
 * Pins how a clip record is stored, read back and turned into display text. The storage tests open
 * a database of their own, write through db->write and check through db->read, mostly by comparing
 * whole records. The display tests need no database: they set a few fields on a default MediaItem
 * and compare what one method returns with a table of cases. fullClip and bareClip supply the two
 * extremes, a record with its optional columns filled except sourceItemId and one with just the
 * columns that the schema requires.
 */
#include "Models/MediaItem.h"

#include "Models/ClipStatus.h"

#include "Database/DatabaseError.h"
#include "Models/RecordSchema.h"
#include "Models/Uuid.h"

#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace frondel;

namespace {

// The time parts default to midnight, so utc(2023, 1, 1) is 00:00:00.000 on that day. Precision
// stops at milliseconds, which is also what the stored text keeps, so a date can come back equal.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

// Each call makes a new id, so two results differ; copy one result when equal records are needed.
// sourceItemId stays empty because it has to name another stored clip.
MediaItem fullClip()
{
    MediaItem m;
    m.id = makeRecordId();
    m.filename = QStringLiteral("IMG_0001.MOV");
    m.relativePath = QStringLiteral("2024/IMG_0001.MOV");
    m.fileHash = QStringLiteral("abc123");
    m.fileSize = 5'000'000'000LL; // beyond 32 bits
    m.width = 3840;
    m.height = 2160;
    m.durationSeconds = 12.345678;
    m.capturedAt = utc(2024, 5, 6, 7, 8, 9, 123);
    // Five milliseconds needs zero padding in the stored text: written as .5 instead of .005 it
    // would read back as 500 ms and break the comparison.
    m.importedAt = utc(2024, 6, 1, 12, 0, 0, 5);
    m.description = QStringLiteral("Waves at dusk\nsecond line");
    m.name = QStringLiteral("Beach day");
    m.cameraMake = QStringLiteral("Apple");
    m.cameraModel = QStringLiteral("iPhone 15 Pro");
    m.lensModel = QStringLiteral("Main Camera");
    m.videoCodec = QStringLiteral("HEVC");
    m.frameRate = 29.97;
    m.isHDR = true;
    m.audioChannels = 2;
    // A set false, not an absent value: it must come back as false and not as null.
    m.audioSpatial = false;
    m.status = QStringLiteral("ready");
    m.aiState = QStringLiteral("queued");
    m.aiError = QStringLiteral("answer: timed out");
    return m;
}

// The optional fields stay empty, so this record shows whether null survives storage and whether
// an update clears old values.
MediaItem bareClip()
{
    MediaItem m;
    m.id = makeRecordId();
    m.filename = QStringLiteral("a.mp4");
    m.relativePath = QStringLiteral("a.mp4");
    m.fileHash = QStringLiteral("h");
    m.fileSize = 0;
    m.importedAt = utc(2023, 1, 1);
    return m;
}

} // namespace

TEST(MediaItemRecord, RoundTripsEveryColumnIncludingNulls)
{
    auto db = test::openRecordDatabase();
    MediaItem source = fullClip();
    MediaItem split = bareClip();
    // sourceItemId references another mediaItem row, which is why source is inserted before split.
    split.sourceItemId = source.id;
    db->write([&](Connection &c) {
        source.insert(c);
        split.insert(c);
    });
    db->read([&](Connection &c) {
        EXPECT_EQ(MediaItem::fetchOne(c, source.id), source);
        const auto bare = MediaItem::fetchOne(c, split.id);
        ASSERT_TRUE(bare);
        EXPECT_EQ(*bare, split);
        // These are optionals, so each term asks whether a value is present. An isHDR read back as
        // false instead of null would fail here too.
        EXPECT_FALSE(bare->width || bare->height || bare->durationSeconds || bare->capturedAt || bare->cameraMake
                     || bare->frameRate || bare->isHDR || bare->audioChannels || bare->audioSpatial || bare->aiState
                     || bare->aiError);
        EXPECT_EQ(MediaItem::fetchAll(c).size(), 2);
        EXPECT_EQ(MediaItem::fetch(c, QStringLiteral("WHERE fileHash = ?"), QStringLiteral("abc123")).size(), 1);
        // Stored forms: dates as UTC text with milliseconds, flags as 0/1.
        EXPECT_EQ(c.scalarText(QStringLiteral("SELECT capturedAt FROM mediaItem WHERE id = ?"), source.id),
                  QStringLiteral("2024-05-06 07:08:09.123"));
        EXPECT_EQ(c.scalarInt(QStringLiteral("SELECT isHDR FROM mediaItem WHERE id = ?"), source.id), 1);
    });
}

TEST(MediaItemRecord, UpdateWritesEveryColumnAndFailsForAMissingRow)
{
    auto db = test::openRecordDatabase();
    MediaItem m = fullClip();
    db->write([&](Connection &c) { m.insert(c); });

    // The changed record keeps the stored id but has empty optional fields, so the update must
    // write null over the old values. One that skipped empty fields would leave width at 3840 and
    // fail the comparison.
    MediaItem changed = bareClip();
    changed.id = m.id;
    changed.status = QStringLiteral("someFutureStatus"); // not a raw value: kept as text
    db->write([&](Connection &c) { changed.update(c); });
    db->read([&](Connection &c) { EXPECT_EQ(MediaItem::fetchOne(c, m.id), changed); });
    // The model holds status as plain text, so an unknown one survives storage, while conversion
    // to ClipStatus gives an empty result.
    EXPECT_FALSE(fromRaw<ClipStatus>(changed.status));

    MediaItem ghost = bareClip();
    // A try block instead of EXPECT_THROW, because the kind and the text of the error are checked
    // as well. FAIL leaves the test at once if nothing is thrown.
    try {
        db->write([&](Connection &c) { ghost.update(c); });
        FAIL() << "update of a missing row succeeded";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::RecordNotFound);
        EXPECT_TRUE(e.description().contains(ghost.id));
    }

    // Removing an absent row is reported by a false result, unlike update, which throws.
    db->write([&](Connection &c) {
        EXPECT_TRUE(changed.remove(c));
        EXPECT_FALSE(changed.remove(c));
    });
}

TEST(MediaItemRecord, ADamagedRowFailsTheWholeRead)
{
    // SQLite keeps these values although they don't suit the column: 'large' can't become an
    // integer and stays text, and a blob such as x'41' is not converted to text. The mismatch
    // therefore surfaces on reading, not on writing.
    const struct
    {
        const char *sql;
        const char *column;
    } cases[] = {
        {"UPDATE mediaItem SET fileSize = 'large'", "fileSize"},
        {"UPDATE mediaItem SET importedAt = 'yesterday'", "importedAt"},
        {"UPDATE mediaItem SET width = x'00'", "width"},
        {"UPDATE mediaItem SET name = x'41'", "name"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.sql);
        // A new database for each case keeps earlier damage out, so the column named in the error
        // can only come from this row's statement.
        auto db = test::openRecordDatabase();
        db->write([&](Connection &c) {
            bareClip().insert(c);
            c.execute(QString::fromLatin1(row.sql));
        });
        try {
            db->read([](Connection &c) { MediaItem::fetchAll(c); });
            FAIL() << "read succeeded";
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.description().contains(QLatin1String(row.column))) << e.description().toStdString();
        }
    }
}

TEST(MediaItemRecord, Orientation)
{
    // Both sides must be present and positive. The pair -5 and -5 shows that this is checked
    // before equality, as it would otherwise count as Square.
    const struct
    {
        std::optional<qint64> width, height;
        std::optional<MediaItem::Orientation> expected;
    } cases[] = {
        {1920, 1080, MediaItem::Orientation::Landscape}, {1080, 1920, MediaItem::Orientation::Portrait},
        {1080, 1080, MediaItem::Orientation::Square},    {0, 1080, std::nullopt},
        {1920, std::nullopt, std::nullopt},              {-5, -5, std::nullopt},
    };
    for (const auto &row : cases) {
        MediaItem m;
        m.width = row.width;
        m.height = row.height;
        EXPECT_EQ(m.orientation(), row.expected) << row.width.value_or(-1) << "x" << row.height.value_or(-1);
    }
    EXPECT_EQ(fromRaw<MediaItem::Orientation>(QStringLiteral("square")), MediaItem::Orientation::Square);
    EXPECT_FALSE(fromRaw<MediaItem::Orientation>(QStringLiteral("Square")));
}

TEST(MediaItemRecord, AudioDisplayName)
{
    // The spatial flag matters for two channels only in these cases: one channel with the flag set
    // is still Mono. Counts without a name of their own fall back to the number, even -3, while 0
    // gives no text.
    const struct
    {
        std::optional<qint64> channels;
        std::optional<bool> spatial;
        std::optional<QString> expected;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {0, std::nullopt, std::nullopt},
        {1, true, QStringLiteral("Mono")},
        {2, std::nullopt, QStringLiteral("Stereo")},
        {2, false, QStringLiteral("Stereo")},
        {2, true, QStringLiteral("Spatial")},
        {5, std::nullopt, QStringLiteral("5-channel")},
        {6, std::nullopt, QStringLiteral("5.1")},
        {8, std::nullopt, QStringLiteral("7.1")},
        {-3, std::nullopt, QStringLiteral("-3-channel")},
    };
    for (const auto &row : cases) {
        MediaItem m;
        m.audioChannels = row.channels;
        m.audioSpatial = row.spatial;
        EXPECT_EQ(m.audioDisplayName(), row.expected) << row.channels.value_or(999);
    }
}

TEST(MediaItemRecord, FormattedFrameRate)
{
    // The rate is rounded to two decimals first, and the decimals are dropped when the result is
    // whole: 59.999 becomes 60.00 and shows as 60, while 12.5 shows as 12.50. The test for a
    // positive rate looks at the unrounded value, so 0.004 still gives "0 fps". A finite but huge
    // rate such as 1e300 gives no text.
    const struct
    {
        std::optional<double> rate;
        std::optional<QString> expected;
    } cases[] = {
        {29.97, QStringLiteral("29.97 fps")},
        {23.976, QStringLiteral("23.98 fps")},
        {12.5, QStringLiteral("12.50 fps")},
        {25, QStringLiteral("25 fps")},
        {59.999, QStringLiteral("60 fps")},
        {0.004, QStringLiteral("0 fps")},
        {0.005, QStringLiteral("0.01 fps")}, // halves away from zero
        {0, std::nullopt},
        {-24, std::nullopt},
        {std::nullopt, std::nullopt},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {1e300, std::nullopt},
    };
    for (const auto &row : cases) {
        MediaItem m;
        m.frameRate = row.rate;
        EXPECT_EQ(m.formattedFrameRate(), row.expected) << row.rate.value_or(-1);
    }
}

TEST(MediaItemRecord, CameraDisplayName)
{
    // The make is left out when the model already carries it, whatever the case of the letters:
    // SONY with "Sony ILCE-7M4" gives the model alone. If one of the two is missing, the other
    // stands by itself.
    const struct
    {
        std::optional<QString> make, model, expected;
    } cases[] = {
        {QStringLiteral("Apple"), QStringLiteral("iPhone 15 Pro"), QStringLiteral("Apple iPhone 15 Pro")},
        {QStringLiteral("Canon"), QStringLiteral("Canon EOS R5"), QStringLiteral("Canon EOS R5")},
        {QStringLiteral("SONY"), QStringLiteral("Sony ILCE-7M4"), QStringLiteral("Sony ILCE-7M4")},
        {std::nullopt, QStringLiteral("X100V"), QStringLiteral("X100V")},
        {QStringLiteral("DJI"), std::nullopt, QStringLiteral("DJI")},
        {QStringLiteral(""), QStringLiteral("Model"), QStringLiteral("Model")}, // empty make is "contained"
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &row : cases) {
        MediaItem m;
        m.cameraMake = row.make;
        m.cameraModel = row.model;
        EXPECT_EQ(m.cameraDisplayName(), row.expected);
    }
}

TEST(MediaItemRecord, DisplayAndExportNames)
{
    MediaItem m;
    m.filename = QStringLiteral("IMG_0042.MOV");
    EXPECT_EQ(m.displayName(), QStringLiteral("IMG_0042.MOV"));
    EXPECT_EQ(m.exportFilename(), QStringLiteral("IMG_0042.MOV"));
    // A set name replaces the file name for display. On export it replaces just the base, and the
    // suffix still comes from filename: Beach plus .MOV.
    m.name = QStringLiteral("Beach");
    EXPECT_EQ(m.displayName(), QStringLiteral("Beach"));
    EXPECT_EQ(m.exportFilename(), QStringLiteral("Beach.MOV"));
    // Without a suffix to copy, no trailing dot is added.
    m.filename = QStringLiteral("noext");
    EXPECT_EQ(m.exportFilename(), QStringLiteral("Beach"));
}

TEST(MediaItemRecord, EqualityCoversEveryFieldIdentityOnlyTheId)
{
    const MediaItem a = fullClip();
    MediaItem b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.aiError = std::nullopt;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id, b.id);
    b = a;
    // In May Berlin is two hours ahead of UTC, so 07:08:09 becomes 09:08:09 there. Equal records
    // must also hash alike, or a QHash could hold the same clip twice.
    b.capturedAt = a.capturedAt->toTimeZone(QTimeZone("Europe/Berlin")); // same instant
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}

TEST(RecordIds, AreUpperCaseUuids)
{
    const QString id = makeRecordId();
    // 32 hexadecimal digits and four hyphens, without braces.
    EXPECT_EQ(id.size(), 36);
    // The id column compares text byte by byte, so the same UUID in lower case would be a
    // different key.
    EXPECT_EQ(id, id.toUpper());
    EXPECT_NE(id, makeRecordId());
}

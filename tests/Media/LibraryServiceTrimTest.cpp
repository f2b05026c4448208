// Trimming and splitting real clips through LibraryService.
#include "Media/LibraryService.h"

#include "Database/DatabaseError.h"
#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Harness/TrimFixtures.h"
#include "Media/ClipExporter.h"
#include "Models/Field.h"
#include "Models/FieldOption.h"
#include "Models/Uuid.h"
#include "Support/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace frondel;
using namespace frondel::test;

namespace {

// Fixture that gives each test its own library and service. The movie is made once for the suite
// and copied for each clip, so a test may cut, overwrite or delete its clip's file without
// touching the shared source.
class LibraryServiceTrimTest : public ::testing::Test
{
protected:
    // Runs once before the first test. The later checks rely on the movie being 4 seconds at 24
    // frames per second with frames numbered 0 to 95, so that a cut at 1.0 s falls on frame 24.
    static void SetUpTestSuite()
    {
        s_source = new QString(makeTempDir(QStringLiteral("trim-source")) + QStringLiteral("/counting.mp4"));
        ASSERT_TRUE(makeCountingClip(*s_source));
    }
    static void TearDownTestSuite() { delete s_source; }

    void SetUp() override
    {
        // The library has to exist before the service that is built on it. The members are
        // declared in the same order, so the service is destroyed before the library.
        m_library.emplace(Library::openOrCreate(makeTempDir(QStringLiteral("library"))));
        m_service.emplace(*m_library);
    }

    // A 4-second clip "Beach" (file clip.mp4) stored at
    // originals/2024/03/<id>.mp4, as the importer leaves it.
    MediaItem addClip(std::optional<double> duration = 4.0, const QString &name = QStringLiteral("Beach"))
    {
        MediaItem clip;
        clip.id = makeRecordId();
        clip.filename = QStringLiteral("clip.mp4");
        clip.relativePath = QStringLiteral("2024/03/") + clip.id + QStringLiteral(".mp4");
        // The hash is built from the id and not from the bytes, so clips copied from the same
        // movie still have different hashes, and a trim that hashes the new file is sure to change
        // the value.
        clip.fileHash = QStringLiteral("hash-") + clip.id;
        clip.fileSize = 1;
        // Goes into the row only. The file always runs 4 seconds, so passing nullopt gives a clip
        // whose length the service cannot learn from the database.
        clip.durationSeconds = duration;
        clip.capturedAt = QDateTime(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc());
        clip.importedAt = QDateTime::currentDateTimeUtc();
        clip.name = name;
        // A split is expected to clear this state on both halves, which could not be seen if it
        // started out unset.
        clip.aiState = QStringLiteral("queued");
        const QString path = m_library->originalsPath() + QLatin1Char('/') + clip.relativePath;
        QDir().mkpath(QFileInfo(path).path());
        // EXPECT and not ASSERT, because ASSERT macros return without a value and cannot be used
        // in a function that returns a MediaItem.
        EXPECT_TRUE(QFile::copy(*s_source, path));
        m_library->database()->write([&](Connection &c) { clip.insert(c); });
        return clip;
    }

    // Inserts a highlight with times in seconds on the clip's own timeline. A null name becomes an
    // empty one before the insert, and render() shows an empty name as "new" unless it is given
    // another for that id.
    Highlight addHighlight(const QString &clipId, double in, double out, const QString &name = {})
    {
        Highlight h;
        h.id = makeRecordId();
        h.clipId = clipId;
        h.name = name.isNull() ? QString(QLatin1String("")) : name;
        h.inSeconds = in;
        h.outSeconds = out;
        // The counter runs through the whole test and not per clip, so a clip added later gets
        // highlights that do not start at 0. Compare such highlights through the returned value
        // and not with a fixed index.
        h.sortIndex = m_sortIndex++;
        h.createdAt = QDateTime::currentDateTimeUtc();
        m_library->database()->write([&](Connection &c) { h.insert(c); });
        return h;
    }

    // "<name or id> <in>-<out> #<sortIndex>" per highlight, times to 0.01 s.
    static QStringList render(const QList<Highlight> &highlights, const QHash<QString, QString> &names = {})
    {
        // Rounding to two decimals keeps the comparisons free of floating-point noise: 1.1 - 1.0
        // is not exactly 0.1 but still prints as 0.10.
        QStringList out;
        for (const Highlight &h : highlights)
            out << QStringLiteral("%1 %2-%3 #%4")
                       .arg(names.value(h.id, h.name.isEmpty() ? QStringLiteral("new") : h.name))
                       .arg(h.inSeconds, 0, 'f', 2)
                       .arg(h.outSeconds, 0, 'f', 2)
                       .arg(h.sortIndex);
        return out;
    }

    // Reads the rows back in sortIndex order, so the result can be compared line by line with the
    // list a trim returns.
    QList<Highlight> storedHighlights(const QString &clipId)
    {
        return m_library->database()->read([&](Connection &c) {
            return Highlight::fetch(c, QStringLiteral("WHERE clipId = ? ORDER BY sortIndex"), clipId);
        });
    }
    MediaItem stored(const QString &id) { return m_service->fetchClip(id); }
    // Follows the relativePath of the row it is given, so pass the row as stored after a trim, not
    // the one from before it.
    QString pathOf(const MediaItem &clip) { return m_library->originalsPath() + QLatin1Char('/') + clip.relativePath; }
    QString thumbnailOf(const QString &id) { return m_library->thumbnailPath(id); }
    // Files of the library this process still holds open after they were
    // removed: the replaced footage is let go once the shared pool is done.
    QStringList heldRemovedFiles()
    {
        workPool().waitForDone();
        QStringList held;
        // The targets of open files are resolved paths. If the temporary folder is reached through
        // a symbolic link, the unresolved root would match none of them and the check would pass
        // without testing anything.
        const QString root = QFileInfo(m_library->rootPath()).canonicalFilePath();
        for (const QString &target : test::openFiles()) {
            // Linux adds this suffix to the link of an open descriptor once its file has been
            // unlinked.
            if (target.startsWith(root) && target.endsWith(QLatin1String(" (deleted)")))
                held << target;
        }
        return held;
    }
    // Hidden entries are included so that a working file left beside the clip shows up too.
    // Sorting by name makes two listings comparable.
    QStringList folderEntries(const MediaItem &clip)
    {
        return QDir(QFileInfo(pathOf(clip)).path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    // Tests check at their end that this folder is empty, which shows that no working files were
    // left behind after success or failure. It is declared first, so it is destroyed after the
    // service and the library.
    ScopedTempFolder temp;
    std::optional<Library> m_library;
    std::optional<LibraryService> m_service;
    qint64 m_sortIndex = 0;
    static QString *s_source;
};
QString *LibraryServiceTrimTest::s_source = nullptr;

TEST_F(LibraryServiceTrimTest, TrimCutsTheFileAndMovesHighlightsOntoTheNewTimeline)
{
    const MediaItem clip = addClip();
    addHighlight(clip.id, 0.2, 0.8, QStringLiteral("before"));
    addHighlight(clip.id, 0.5, 1.05, QStringLiteral("ends-0.05-in"));
    addHighlight(clip.id, 0.5, 1.1, QStringLiteral("ends-0.1-in"));
    addHighlight(clip.id, 1.5, 2.5, QStringLiteral("inside"));
    addHighlight(clip.id, 2.5, 3.9, QStringLiteral("past-end"));

    const LibraryService::Trim trim = m_service->trimClip(clip.id, 1.0, 3.0);

    // The survivors are renumbered from 0 without gaps: "inside" goes from index 3 to 1.
    EXPECT_EQ(test::lines(render(trim.highlights)), test::lines({QStringLiteral("ends-0.1-in 0.00-0.10 #0"),
                                                       QStringLiteral("inside 0.50-1.50 #1"),
                                                       QStringLiteral("past-end 1.50-2.00 #2")}));
    // Removed highlights come back with their old times and indexes, as they were before the trim.
    EXPECT_EQ(test::lines(render(trim.removedHighlights)),
              test::lines({QStringLiteral("before 0.20-0.80 #0"), QStringLiteral("ends-0.05-in 0.50-1.05 #1")}));
    EXPECT_EQ(test::lines(render(storedHighlights(clip.id))), test::lines(render(trim.highlights)));

    const MediaItem after = stored(clip.id);
    // The returned clip has to equal the committed row, so a caller can use it without fetching
    // again.
    EXPECT_EQ(after, trim.clip);
    ASSERT_TRUE(after.durationSeconds);
    // The length may be off by one frame, since a cut can only fall between frames.
    EXPECT_NEAR(*after.durationSeconds, 2.0, 1.0 / 24);
    EXPECT_EQ(after.status, QStringLiteral("draft"));
    EXPECT_NE(after.fileHash, clip.fileHash);
    // Decodes the new file and reads the numbers of the frames that are shown. 1.0 s is frame 24
    // and 3.0 s is frame 72, which is the first one left out, so the last is 71.
    const QList<int> frames = shownFrames(pathOf(after));
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.first(), 24);
    EXPECT_EQ(frames.last(), 71);
    // addClip() writes no thumbnail, so this one was made by the trim.
    EXPECT_TRUE(QFileInfo::exists(thumbnailOf(clip.id)));
    // The replaced original is removed on the shared pool after the trim
    // returns.
    EXPECT_TRUE(test::waitUntil([&] { return folderEntries(after) == QStringList{QFileInfo(pathOf(after)).fileName()}; }))
        << test::lines(folderEntries(after));
    EXPECT_TRUE(heldRemovedFiles().isEmpty()) << test::lines(heldRemovedFiles());
    EXPECT_TRUE(temp.entries().isEmpty()) << test::lines(temp.entries());
}

// Runs each pair of bounds against a fresh clip. Bounds outside the clip are clamped, so -1 to 2
// keeps 2 seconds and 2 to 10 keeps 4 - 2 = 2 seconds. Bounds that leave almost nothing out, such
// as 0.005 to 3.995, count as the whole clip and change nothing.
TEST_F(LibraryServiceTrimTest, TrimBoundsAndRefusals)
{
    struct Case
    {
        const char *what;
        std::optional<double> duration;
        double from, to;
        double expectedDuration; // 0: refused; -1: unchanged
    };
    // NaN makes every ordered comparison false, so a length check written the wrong way round
    // would let it through. It has to be refused like a range that is too short.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"whole clip", 4.0, 0.005, 3.995, -1},
        {"negative lower bound starts at 0", 4.0, -1, 2, 2},
        {"upper bound past the duration", 4.0, 2, 10, 2},
        {"less than half a second", 4.0, 1, 1.4, 0},
        {"NaN upper bound", 4.0, 1, nan, 0},
        {"no duration: any half second", std::nullopt, 0, 1.5, 1.5},
        {"no duration: never the whole clip", std::nullopt, 0, std::numeric_limits<double>::infinity(), 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const MediaItem clip = addClip(c.duration);
        // Lies inside the clip and is compared in the unchanged case, where it must keep its times
        // and index.
        const Highlight h = addHighlight(clip.id, 0.6, 1.2);
        const QByteArray before = readAll(pathOf(clip));
        // 1 to 1.4 keeps 0.4 s, under the half second minimum. The refusal must also leave the row
        // as it was.
        if (c.expectedDuration == 0) {
            try {
                m_service->trimClip(clip.id, c.from, c.to);
                ADD_FAILURE() << "trimmed";
            } catch (const LibraryServiceError &e) {
                EXPECT_EQ(e.kind(), LibraryServiceError::Kind::TrimTooShort);
                EXPECT_EQ(e.message(), QStringLiteral("A trim has to keep at least half a second of the clip."));
            }
            EXPECT_EQ(stored(clip.id), clip);
            continue;
        }
        const LibraryService::Trim trim = m_service->trimClip(clip.id, c.from, c.to);
        // Keeping the whole clip succeeds without rewriting anything: the bytes and the row stay
        // the same and no thumbnail is made. With no duration in the row this shortcut is not
        // taken, so 0 to infinity cuts the file and yields its real 4 seconds.
        if (c.expectedDuration < 0) {
            EXPECT_EQ(trim.clip, clip);
            EXPECT_EQ(render(trim.highlights), render({h}));
            EXPECT_EQ(readAll(pathOf(clip)), before);
            EXPECT_EQ(stored(clip.id), clip);
            EXPECT_FALSE(QFileInfo::exists(thumbnailOf(clip.id)));
            continue;
        }
        ASSERT_TRUE(trim.clip.durationSeconds);
        EXPECT_NEAR(*trim.clip.durationSeconds, c.expectedDuration, 1.0 / 24);
    }
    EXPECT_TRUE(temp.entries().isEmpty()) << test::lines(temp.entries());
}

// Cuts at 1.5 s, which is frame 36. A highlight that ends at the cut stays with the first clip and
// one that starts there moves to the second at 0. The crossing one, 1.2-3.5, would leave a head of
// 0.3 s, which is dropped, and a tail of 2.0 s, which goes to the second clip.
TEST_F(LibraryServiceTrimTest, SplitMakesASecondClipBesideTheFirst)
{
    const MediaItem clip = addClip();
    // Gives the clip a chosen option and a text value, which live in two different tables, so the
    // split has to copy both. A field is inserted before anything refers to it, because its id is
    // filled in by the insert.
    const qint64 field = m_library->database()->write([&](Connection &c) {
        Field f;
        f.name = QStringLiteral("Mood");
        f.type = FieldType::MultiSelect;
        f.insert(c);
        FieldOption o;
        o.fieldId = *f.id;
        o.name = QStringLiteral("calm");
        o.insert(c);
        c.execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES (?, ?)"), clip.id, *o.id);
        Field note;
        note.name = QStringLiteral("Note");
        note.type = FieldType::Text;
        note.insert(c);
        c.execute(QStringLiteral("INSERT INTO mediaFieldValue (mediaItemId, fieldId, textValue) VALUES (?, ?, ?)"),
                  clip.id, *note.id, QStringLiteral("waves"));
        return *f.id;
    });
    Q_UNUSED(field);
    addHighlight(clip.id, 0.5, 1.5, QStringLiteral("ends-at-cut"));
    addHighlight(clip.id, 1.5, 2.5, QStringLiteral("starts-at-cut"));
    const Highlight crossing = addHighlight(clip.id, 1.2, 3.5, QStringLiteral("crossing"));

    const LibraryService::Split split = m_service->splitClip(clip.id, 1.5);

    const MediaItem first = stored(clip.id);
    const MediaItem second = stored(split.second.id);
    EXPECT_EQ(first, split.first);
    EXPECT_EQ(second, split.second);
    // Counts highlights that the cut passes through. The two that only touch it are not included.
    EXPECT_EQ(split.splitHighlights, 1);
    EXPECT_EQ(second.name, QStringLiteral("Beach 2"));
    EXPECT_EQ(second.filename, QStringLiteral("clip 2.mp4"));
    // The second file goes into the folder of the first but is named after its own new id, so the
    // two cannot collide.
    EXPECT_EQ(second.relativePath, QStringLiteral("2024/03/") + second.id + QStringLiteral(".mp4"));
    EXPECT_EQ(second.sourceItemId, std::optional<QString>(clip.id));
    // The second half starts 1.5 s later in real time as well: 10:00:00 becomes 10:00:01.500.
    EXPECT_EQ(second.capturedAt, std::optional<QDateTime>(clip.capturedAt->addMSecs(1500)));
    EXPECT_EQ(first.aiState, std::nullopt);
    EXPECT_EQ(second.aiState, std::nullopt);
    EXPECT_EQ(first.status, QStringLiteral("draft"));
    EXPECT_EQ(second.status, QStringLiteral("draft"));
    EXPECT_NEAR(first.durationSeconds.value_or(0), 1.5, 1.0 / 24);
    EXPECT_NEAR(second.durationSeconds.value_or(0), 2.5, 1.0 / 24);
    // Frames 0-35 and 36-95 make up all 96, so no frame is lost or shown in both clips at the cut.
    EXPECT_EQ(shownFrames(pathOf(first)).value(0), 0);
    EXPECT_EQ(shownFrames(pathOf(first)).last(), 35);
    EXPECT_EQ(shownFrames(pathOf(second)).value(0), 36);
    EXPECT_EQ(shownFrames(pathOf(second)).last(), 95);

    // Tags and values copied.
    const auto copied = m_library->database()->read([&](Connection &c) {
        // The two subqueries always give one row, so a single step is enough. Both placeholders
        // take the id of the second clip.
        Statement s = c.prepare(QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM mediaFieldOption WHERE mediaItemId = ?), (SELECT textValue FROM "
            "mediaFieldValue WHERE mediaItemId = ?)"));
        s.bindAll(second.id, second.id);
        s.step();
        return std::make_pair(s.int64(0), s.text(1));
    });
    EXPECT_EQ(copied.first, 1);
    EXPECT_EQ(copied.second, QStringLiteral("waves"));

    EXPECT_EQ(test::lines(render(storedHighlights(first.id))), test::lines({QStringLiteral("ends-at-cut 0.50-1.50 #0")}));
    const QList<Highlight> moved = storedHighlights(second.id);
    // Indexes start from 0 again in the second clip, where these highlights had 1 and 2 before.
    EXPECT_EQ(test::lines(render(moved)),
              test::lines({QStringLiteral("starts-at-cut 0.00-1.00 #0"), QStringLiteral("crossing 0.00-2.00 #1")}));
    ASSERT_EQ(moved.size(), 2);
    EXPECT_NE(moved[1].id, crossing.id); // the head (0.3 s) was too short; the tail is new
    EXPECT_TRUE(QFileInfo::exists(thumbnailOf(first.id)));
    EXPECT_TRUE(QFileInfo::exists(thumbnailOf(second.id)));
    EXPECT_TRUE(heldRemovedFiles().isEmpty()) << test::lines(heldRemovedFiles());
    EXPECT_TRUE(temp.entries().isEmpty()) << test::lines(temp.entries());
}

// The half second minimum is inclusive on both sides: 0.5 and 3.5 are accepted, while 0.49 and
// 3.51 each leave a part of 0.49 s. Unlike a trim, a split of a clip without a stored duration is
// refused, even though the file itself runs 4 seconds.
TEST_F(LibraryServiceTrimTest, SplitLimits)
{
    const struct
    {
        const char *what;
        std::optional<double> duration;
        double at;
        bool accepted;
    } cases[] = {
        {"exactly half a second in", 4.0, 0.5, true},
        {"exactly half a second before the end", 4.0, 3.5, true},
        {"too close to the start", 4.0, 0.49, false},
        {"too close to the end", 4.0, 3.51, false},
        {"no duration", std::nullopt, 2.0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const MediaItem clip = addClip(c.duration, QString(QLatin1String("")));
        const QStringList entries = folderEntries(clip);
        if (c.accepted) {
            const LibraryService::Split split = m_service->splitClip(clip.id, c.at);
            // Qt treats a null string as equal to an empty one, so this accepts either, but not a
            // name of " 2".
            EXPECT_EQ(split.second.name, QString()); // an empty name stays empty
            continue;
        }
        try {
            m_service->splitClip(clip.id, c.at);
            ADD_FAILURE() << "split";
        } catch (const LibraryServiceError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("A split has to leave at least half a second on each side."));
        }
        // A refused split must not leave a second file in the folder.
        EXPECT_EQ(folderEntries(clip), entries);
    }
}

// Tries a trim and a split on three clips whose file cannot be used, and expects the same message
// from both and an unchanged row.
TEST_F(LibraryServiceTrimTest, FailuresChangeNothing)
{
    // Unreadable source, missing file, a path leaving originals/.
    const MediaItem unreadable = addClip();
    ASSERT_TRUE(writeFile(pathOf(unreadable), QByteArray(2048, 'x')));
    const MediaItem missing = addClip();
    QFile::remove(pathOf(missing));
    MediaItem outside = addClip();
    m_library->database()->write([&](Connection &c) {
        // Written straight to the table because addClip() only makes paths inside originals/. Two
        // steps up from there lead out of the library folder.
        c.execute(QStringLiteral("UPDATE mediaItem SET relativePath = '../../escape.mp4' WHERE id = ?"), outside.id);
    });
    // Read again so that the later comparison is made with the changed path and not with the one
    // from addClip().
    outside = stored(outside.id);

    const struct
    {
        const char *what;
        MediaItem clip;
        QString message;
    } cases[] = {
        {"unreadable", unreadable, ClipExporter::cannotPassThroughMessage()},
        {"missing", missing, QStringLiteral("The clip's file is missing: ") + pathOf(missing)},
        {"outside", outside, QStringLiteral("The clip's stored path is not inside the library: ../../escape.mp4")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both operations run on the same clip, so the second also shows that the first failure
        // left the clip in the same condition.
        for (int split = 0; split < 2; ++split) {
            try {
                if (split)
                    m_service->splitClip(c.clip.id, 2);
                else
                    m_service->trimClip(c.clip.id, 1, 2);
                ADD_FAILURE() << "went through";
            } catch (const Error &e) {
                EXPECT_EQ(e.description(), c.message);
            }
            EXPECT_EQ(stored(c.clip.id), c.clip);
        }
    }
    EXPECT_TRUE(temp.entries().isEmpty()) << test::lines(temp.entries());
}

// A trigger makes the database refuse the row change, so the operation fails at its write. A trim
// updates the existing row and a split inserts one, hence a different trigger for each. Afterwards
// the bytes, the folder, the row and the highlights must match what was recorded before.
TEST_F(LibraryServiceTrimTest, AFailedCommitPutsThePreviousFileBack)
{
    const struct
    {
        const char *what;
        const char *trigger;
        bool split;
    } cases[] = {
        {"trim", "CREATE TRIGGER refuse BEFORE UPDATE ON mediaItem BEGIN SELECT RAISE(ABORT, 'refused'); END", false},
        {"split", "CREATE TRIGGER refuse BEFORE INSERT ON mediaItem BEGIN SELECT RAISE(ABORT, 'refused'); END", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const MediaItem clip = addClip();
        const Highlight h = addHighlight(clip.id, 1.2, 3.0);
        const QByteArray before = readAll(pathOf(clip));
        const QStringList entries = folderEntries(clip);
        // Created only after addClip(), whose own insert the split trigger would refuse.
        m_library->database()->write([&](Connection &db) { db.execute(QString::fromLatin1(c.trigger)); });
        // The casts give both branches of the conditional the same type, void, since a Split and a
        // Trim have no common one.
        EXPECT_THROW(c.split ? (void)m_service->splitClip(clip.id, 2) : (void)m_service->trimClip(clip.id, 1, 3),
                     DatabaseError);
        // Both rounds use the same trigger name, so it has to be gone before the next one is
        // created.
        m_library->database()->write([&](Connection &db) { db.execute(QStringLiteral("DROP TRIGGER refuse")); });
        EXPECT_EQ(readAll(pathOf(clip)), before);
        EXPECT_EQ(folderEntries(clip), entries);
        EXPECT_EQ(stored(clip.id), clip);
        EXPECT_EQ(render(storedHighlights(clip.id)), render({h}));
        EXPECT_TRUE(temp.entries().isEmpty()) << test::lines(temp.entries());
        const int clips = m_library->database()->read(
            [](Connection &db) { return int(MediaItem::fetchAll(db).size()); });
        EXPECT_EQ(clips, 1); // a failed split adds no second clip
        // Removes the row so that the next round again expects exactly one clip.
        m_library->database()->write([&](Connection &db) { MediaItem::deleteOne(db, clip.id); });
    }
}

} // namespace

/*
 * Drives LibraryService against a real library in a temporary folder and checks both sides of its
 * work, the files on disk and the rows in the database. The fixture's helpers write rows and files
 * directly, past the service, so a test sets its starting state exactly. The test then calls the
 * service and reads the result back through row(), a plain query or the file system. Refusals
 * arrive as LibraryServiceError, which serviceFailure turns into a kind that can be compared. Work
 * that needs no open library, such as choosing a free name, is called on the class itself.
 */
#include "Media/LibraryService.h"

#include "Harness/TestEnvironment.h"
#include "Media/ContentHash.h"
#include "Support/FileSystemError.h"
#include "Harness/MediaFixtures.h"
#include "Models/Field.h"
#include "Models/MediaFieldValue.h"
#include "Models/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace frondel;
using namespace frondel::test;

namespace {

class LibraryServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The library has to be open before the service, which is built from it. gtest makes a new
        // fixture object for every TEST_F, so this runs once per test.
        m_library.emplace(Library::openOrCreate(makeTempDir(QStringLiteral("library"))));
        m_service.emplace(*m_library);
    }

    // A clip row with a stored file "originals/2024/03/<id>.<extension>".
    MediaItem addClip(const QString &extension = QStringLiteral("mov"), const QByteArray &content = "movie",
                      const QString &status = QStringLiteral("new"))
    {
        MediaItem clip;
        clip.id = makeRecordId();
        clip.filename = QStringLiteral("clip.") + extension;
        clip.relativePath = QStringLiteral("2024/03/") + clip.id + QLatin1Char('.') + extension;
        // A made-up hash: the id keeps it different for each clip, even when two clips have the
        // same content, and nothing has to be read to get it.
        clip.fileHash = QStringLiteral("hash-") + clip.id;
        clip.fileSize = content.size();
        clip.importedAt = QDateTime::currentDateTimeUtc();
        clip.status = status;
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so does not
        // compile in a function that returns one.
        EXPECT_TRUE(writeFile(m_library->originalsPath() + QLatin1Char('/') + clip.relativePath, content));
        m_library->database()->write([&](Connection &c) { clip.insert(c); });
        return clip;
    }

    // Adds a highlight that lasts one second, so in = 5 gives 5 to 6. The sort index is passed
    // separately, which lets a test give two highlights the same index and different start times.
    Highlight addHighlight(const QString &clipId, qint64 sortIndex, double in)
    {
        Highlight h;
        h.id = makeRecordId();
        h.clipId = clipId;
        h.inSeconds = in;
        h.outSeconds = in + 1;
        h.sortIndex = sortIndex;
        h.createdAt = QDateTime::currentDateTimeUtc();
        m_library->database()->write([&](Connection &c) { h.insert(c); });
        return h;
    }

    qint64 addField(const QString &name, FieldType type)
    {
        Field f;
        f.name = name;
        f.type = type;
        m_library->database()->write([&](Connection &c) { f.insert(c); });
        // The id is not set above: insert has to fill it in on f, which the lambda therefore
        // captures by reference.
        return *f.id;
    }

    // The order of these calls matters to tests that compare option ids, since each id is handed
    // out by its insert.
    qint64 addTag(qint64 fieldId, const QString &name)
    {
        FieldOption o;
        o.fieldId = fieldId;
        o.name = name;
        m_library->database()->write([&](Connection &c) { o.insert(c); });
        return *o.id;
    }

    // Goes through the service, so an id without a row throws LibraryServiceError here instead of
    // giving an empty item.
    MediaItem row(const QString &id) const { return m_service->fetchClip(id); }

    std::optional<Library> m_library;
    // Declared after the library it is built from, so it is also destroyed before it.
    std::optional<LibraryService> m_service;
};

// Runs fn and gives the kind of the LibraryServiceError it threw, or nullopt when it returned
// normally. Other exceptions pass through and fail the test. The message is written only on a
// service error, so after a success it still holds whatever it held before.
template <typename Fn>
std::optional<LibraryServiceError::Kind> serviceFailure(Fn &&fn, QString *message = nullptr)
{
    try {
        fn();
        return std::nullopt;
    } catch (const LibraryServiceError &e) {
        if (message)
            *message = e.message();
        return e.kind();
    }
}

} // namespace

TEST_F(LibraryServiceTest, FetchesClipsAndLocatesTheirFiles)
{
    const MediaItem clip = addClip();
    EXPECT_EQ(m_service->fetchClip(clip.id), clip);
    EXPECT_EQ(m_service->existingFile(clip), m_library->originalsPath() + QLatin1Char('/') + clip.relativePath);

    QString message;
    EXPECT_EQ(serviceFailure([&] { m_service->fetchClip(QStringLiteral("NOPE")); }, &message),
              LibraryServiceError::Kind::NoSuchClip);
    EXPECT_EQ(message, QStringLiteral("No clip with id NOPE."));

    // Only this copy is changed, not the stored row: existingFile goes by the path in the item it
    // is given.
    MediaItem gone = clip;
    gone.relativePath = QStringLiteral("2024/03/missing.mov");
    EXPECT_EQ(serviceFailure([&] { m_service->existingFile(gone); }, &message), LibraryServiceError::Kind::FileMissing);
    EXPECT_EQ(message, QStringLiteral("The clip's file is missing: ") + m_library->originalsPath()
                  + QStringLiteral("/2024/03/missing.mov"));
}

TEST_F(LibraryServiceTest, RefusesStoredPathsThatLeaveTheOriginalsFolder)
{
    // A file beside the library that a crafted row could name.
    const QString outside = QFileInfo(m_library->rootPath()).path() + QStringLiteral("/secret.mov");
    ASSERT_TRUE(writeFile(outside, QByteArrayLiteral("secret")));
    // The accepted spellings below all lead to this file, so they succeed only if it exists;
    // without it they would fail as missing.
    ASSERT_TRUE(writeFile(m_library->originalsPath() + QStringLiteral("/2024/03/ok.mov"), QByteArrayLiteral("ok")));
    const QString newFile = makeTempDir(QStringLiteral("export")) + QStringLiteral("/new.mov");
    ASSERT_TRUE(writeFile(newFile, QByteArrayLiteral("new")));

    const QString libraryName = QFileInfo(m_library->rootPath()).fileName();
    // Paths count from the originals folder. "../../secret.mov" climbs out of originals and then
    // out of the library, and so reaches the file beside it; the next two rows reach the same file
    // by detours, one of them through the library's own name. "2024/x" does not exist, so its row
    // passes only when the dots are resolved in the text of the path and not by the file system.
    // ".." and the empty path name folders, not a file inside originals.
    const QList<QPair<QString, bool>> cases{
        {QStringLiteral("2024/03/ok.mov"), true},
        {QStringLiteral("2024/./03//ok.mov"), true},
        {QStringLiteral("2024/x/../03/ok.mov"), true},
        {QStringLiteral("../../secret.mov"), false},
        {QStringLiteral("2024/../../../secret.mov"), false},
        {QStringLiteral("../../") + libraryName + QStringLiteral("/../secret.mov"), false},
        {outside, false},
        {QStringLiteral(".."), false},
        {QString(), false},
    };
    for (const auto &[relativePath, inside] : cases) {
        MediaItem clip;
        clip.id = makeRecordId();
        clip.relativePath = relativePath;
        clip.filename = QStringLiteral("x.mov");
        const auto failure = serviceFailure([&] { m_service->existingFile(clip); });
        EXPECT_EQ(failure.has_value(), !inside) << relativePath.toStdString();
        if (!inside) {
            EXPECT_EQ(failure, LibraryServiceError::Kind::OutsideLibrary) << relativePath.toStdString();
            // The path has to be refused before the new file is touched: all six refused rows hand
            // in the same newFile, and its bytes are checked after the loop.
            EXPECT_EQ(serviceFailure([&] { m_service->replaceFile(clip, newFile); }),
                      LibraryServiceError::Kind::OutsideLibrary);
        }
    }
    EXPECT_EQ(readAll(outside), QByteArrayLiteral("secret"));
    EXPECT_EQ(readAll(newFile), QByteArrayLiteral("new"));
}

TEST_F(LibraryServiceTest, ReplacesTheStoredFileInPlaceOrUnderTheNewExtension)
{
    const QString exports = makeTempDir(QStringLiteral("export"));
    const MediaItem upper = addClip(QStringLiteral("MOV"), "old upper");
    ASSERT_TRUE(writeFile(exports + QStringLiteral("/trim.mov"), QByteArrayLiteral("new upper")));
    // The extensions differ only in case, MOV against mov, so the stored name stays as it is,
    // capitals included, and the returned clip equals the one passed in.
    const auto same = m_service->replaceFile(upper, exports + QStringLiteral("/trim.mov"));
    EXPECT_EQ(same.clip, upper);
    EXPECT_EQ(same.path, m_library->originalsPath() + QLatin1Char('/') + upper.relativePath);
    EXPECT_EQ(readAll(same.path), QByteArrayLiteral("new upper"));
    // The new file is moved into the library, not copied.
    EXPECT_FALSE(QFileInfo::exists(exports + QStringLiteral("/trim.mov")));

    const MediaItem m4v = addClip(QStringLiteral("m4v"), "old m4v");
    ASSERT_TRUE(writeFile(exports + QStringLiteral("/trim.mp4"), QByteArrayLiteral("new mp4")));
    // From m4v to mp4 the extension really changes, so the stored path and the visible filename
    // both take the new one, and the file under the old path has to go. Left there, it would be a
    // second file for the same clip.
    const auto other = m_service->replaceFile(m4v, exports + QStringLiteral("/trim.mp4"));
    EXPECT_EQ(other.clip.relativePath, QStringLiteral("2024/03/") + m4v.id + QStringLiteral(".mp4"));
    EXPECT_EQ(other.clip.filename, QStringLiteral("clip.mp4"));
    EXPECT_EQ(other.path, m_library->originalsPath() + QLatin1Char('/') + other.clip.relativePath);
    EXPECT_EQ(readAll(other.path), QByteArrayLiteral("new mp4"));
    EXPECT_FALSE(QFileInfo::exists(m_library->originalsPath() + QLatin1Char('/') + m4v.relativePath));
    // The database is the caller's to write.
    EXPECT_EQ(row(m4v.id).relativePath, m4v.relativePath);
}

TEST_F(LibraryServiceTest, ReplacesFromATemporaryFolderOnAnotherFileSystem)
{
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        GTEST_SKIP() << "no writable /dev/shm";
    const QString folder = QStringLiteral("/dev/shm/Frondel-trim-") + makeRecordId();
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/clip.mov"), QByteArray(2 << 20, 'n')));
    const MediaItem clip = addClip(QStringLiteral("mov"), "old");
    // The new file is on another file system than the library, so it cannot simply be renamed into
    // place and its bytes have to be copied.
    const auto result = m_service->replaceFile(clip, folder + QStringLiteral("/clip.mov"));
    EXPECT_EQ(readAll(result.path), QByteArray(2 << 20, 'n'));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/clip.mov")));
    // A failed EXPECT does not end the test, so this still clears the shared folder when one of
    // the checks above fails.
    QDir(folder).removeRecursively();
    // No temporary copy was left beside the stored file.
    EXPECT_EQ(QDir(QFileInfo(result.path).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(LibraryServiceTest, DropsRenderFoldersOfRealHighlightIdsOnly)
{
    const MediaItem clip = addClip();
    const Highlight kept = addHighlight(clip.id, 0, 0);
    const Highlight dropped = addHighlight(clip.id, 1, 2);
    const QString renders = m_library->rendersPath();
    ASSERT_TRUE(writeFile(renders + QLatin1Char('/') + kept.id + QStringLiteral("/render.json"), "{}"));
    ASSERT_TRUE(writeFile(renders + QLatin1Char('/') + dropped.id + QStringLiteral("/render.json"), "{}"));
    // A second file beside render.json: the folder has to go with everything in it.
    ASSERT_TRUE(writeFile(renders + QLatin1Char('/') + dropped.id + QStringLiteral("/clip.mov"), "x"));

    // A render folder that is a link to somewhere else: the link goes, the
    // target stays.
    const QString elsewhere = makeTempDir(QStringLiteral("elsewhere"));
    ASSERT_TRUE(writeFile(elsewhere + QStringLiteral("/precious.mov"), "keep"));
    Highlight linked = dropped;
    linked.id = makeRecordId();
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                        QFile::encodeName(renders + QLatin1Char('/') + linked.id).constData()),
              0);

    // Joined to the renders folder, this id would lead to the originals folder, and dropping it
    // would delete the stored clips. The empty id would name the renders folder itself and take
    // the kept highlight's render with it.
    Highlight hostile = dropped;
    hostile.id = QStringLiteral("../originals");
    Highlight empty = dropped;
    empty.id = QString();
    // The refused ids stand before the linked one, so passing over them must not end the work on
    // the rest of the list. The last highlight has a valid id but no folder, which must not be an
    // error.
    m_service->dropRenders({dropped, hostile, empty, linked,
                            [&] { Highlight never = dropped; never.id = makeRecordId(); return never; }()});

    EXPECT_FALSE(QFileInfo::exists(renders + QLatin1Char('/') + dropped.id));
    EXPECT_TRUE(QFileInfo::exists(renders + QLatin1Char('/') + kept.id + QStringLiteral("/render.json")));
    EXPECT_TRUE(QFileInfo::exists(m_library->originalsPath() + QLatin1Char('/') + clip.relativePath));
    // isSymLink looks at the link itself, where exists would follow it to its target.
    EXPECT_FALSE(QFileInfo(renders + QLatin1Char('/') + linked.id).isSymLink());
    EXPECT_EQ(readAll(elsewhere + QStringLiteral("/precious.mov")), QByteArrayLiteral("keep"));
}

TEST_F(LibraryServiceTest, ReadsHighlightsWithTheirClipsAndTagsByName)
{
    const MediaItem a = addClip();
    const MediaItem b = addClip();
    // Inserted out of order on purpose of the check: the expected order is a1early (index 0, at 1
    // s), a1late (index 0, at 5 s), a2 (index 1, at 0 s). The sort index therefore decides first
    // and the start time only breaks ties.
    const Highlight a2 = addHighlight(a.id, 1, 0);
    const Highlight a1late = addHighlight(a.id, 0, 5);
    const Highlight a1early = addHighlight(a.id, 0, 1);
    const Highlight b1 = addHighlight(b.id, 0, 0);

    // Writes each entry as the first eight characters of both ids, "highlight@clip", so one string
    // comparison covers the order and the pairing with the right clip.
    const auto text = [](const QList<HighlightEntry> &entries) {
        QStringList parts;
        for (const HighlightEntry &e : entries)
            parts << e.highlight.id.left(8) + QLatin1Char('@') + e.clip.id.left(8);
        return parts.join(u' ').toStdString();
    };
    const auto tag = [](const Highlight &h, const MediaItem &c) { return h.id.left(8) + QLatin1Char('@') + c.id.left(8); };
    QStringList expectedA{tag(a1early, a), tag(a1late, a), tag(a2, a)};
    // Without a clip given, highlights are grouped by clip id. Ids are made at run time, so either
    // clip may come first and the expected list has to be put together to match.
    QStringList all = a.id < b.id ? expectedA + QStringList{tag(b1, b)} : QStringList{tag(b1, b)} + expectedA;
    EXPECT_EQ(text(m_service->highlights(a.id)), expectedA.join(u' ').toStdString());
    EXPECT_EQ(text(m_service->highlights(std::nullopt)), all.join(u' ').toStdString());
    // An unknown clip gives an empty list here, whereas fetchClip throws for it.
    EXPECT_TRUE(m_service->highlights(QStringLiteral("NOPE")).isEmpty());

    const qint64 field = addField(QStringLiteral("Mood"), FieldType::MultiSelect);
    addTag(field, QStringLiteral("calm"));
    addTag(field, QStringLiteral("Bright"));
    addTag(field, QStringLiteral("angry"));
    QStringList names;
    for (const FieldOption &o : m_service->tags())
        names << o.name;
    // Capitals sort before small letters, so the order is Bright, angry, calm, which is neither
    // the order of insertion nor the alphabetical one without case. Only positions are compared,
    // so other tags in the list do not disturb the check.
    EXPECT_TRUE(names.indexOf(QStringLiteral("Bright")) < names.indexOf(QStringLiteral("angry")));
    EXPECT_TRUE(names.indexOf(QStringLiteral("angry")) < names.indexOf(QStringLiteral("calm")));
}

TEST_F(LibraryServiceTest, SetsDescriptionsAndTouchesOnlyTheClipsItChanged)
{
    const MediaItem fresh = addClip();
    MediaItem same = addClip();
    same.description = QStringLiteral("Sunset");
    // Gives this clip the same text in advance, so that the call below finds nothing to change in
    // it.
    m_library->database()->write([&](Connection &c) { same.update(c); });
    const MediaItem ready = addClip(QStringLiteral("mov"), "movie", QStringLiteral("ready"));

    // A changed clip goes from "new" to "draft", but "ready" stays "ready". The clip that already
    // has the text keeps "new", which shows that it was not touched, and the unknown id is passed
    // over without an error.
    m_service->setDescription(QStringLiteral("Sunset"), {fresh.id, same.id, ready.id, QStringLiteral("NOPE")});
    EXPECT_EQ(row(fresh.id).description, QStringLiteral("Sunset"));
    EXPECT_EQ(row(fresh.id).status, QStringLiteral("draft"));
    EXPECT_EQ(row(same.id).status, QStringLiteral("new"));
    EXPECT_EQ(row(ready.id).description, QStringLiteral("Sunset"));
    EXPECT_EQ(row(ready.id).status, QStringLiteral("ready"));
}

TEST_F(LibraryServiceTest, AppliesDefaultTagsValuesAndDescription)
{
    const MediaItem a = addClip();
    const MediaItem b = addClip();
    const qint64 mood = addField(QStringLiteral("Mood"), FieldType::MultiSelect);
    const qint64 place = addField(QStringLiteral("Place"), FieldType::SingleSelect);
    const qint64 rated = addField(QStringLiteral("Checked"), FieldType::Boolean);
    const qint64 note = addField(QStringLiteral("Note"), FieldType::Text);
    const qint64 calm = addTag(mood, QStringLiteral("calm"));
    const qint64 beach = addTag(place, QStringLiteral("beach"));
    const qint64 city = addTag(place, QStringLiteral("city"));
    const qint64 deleted = addTag(mood, QStringLiteral("gone"));
    // The deleted tag's id stays in the defaults below, as with defaults saved before a tag was
    // removed. It has to be ignored, not fail the whole call.
    m_library->database()->write([&](Connection &c) { FieldOption::deleteOne(c, deleted); });
    // An existing value is replaced.
    m_library->database()->write([&](Connection &c) {
        MediaFieldValue{a.id, note, std::nullopt, QStringLiteral("old"), std::nullopt}.insert(c);
    });

    // A blank description alone does nothing at all.
    m_service->applyDefaults(ClipDefaults{{}, {}, QStringLiteral("  \n ")}, {a.id, b.id});
    EXPECT_EQ(row(a.id), a);

    ClipDefaults defaults;
    // city is listed before beach although it was added later, so a rule by place in the list and
    // a rule by id would keep different tags.
    defaults.tagIDs = {calm, city, beach, deleted};
    defaults.values = {{rated, PropertyValue::boolean(true)}, {note, PropertyValue::text(QStringLiteral("new"))}};
    m_service->applyDefaults(defaults, {a.id, b.id});
    for (const MediaItem &clip : {a, b}) {
        // Tags and values do not touch the clip.
        EXPECT_EQ(row(clip.id).status, QStringLiteral("new"));
        const QList<qint64> tags = m_library->database()->read([&](Connection &c) {
            QList<qint64> ids;
            c.forEach(QStringLiteral("SELECT optionId FROM mediaFieldOption WHERE mediaItemId = ? ORDER BY optionId"),
                      [&](const Statement &s) { ids << s.int64(0); }, clip.id);
            return ids;
        });
        // Of the two single-choice tags the higher id stays.
        EXPECT_EQ(tags, (QList<qint64>{calm, std::max(beach, city)}));
        // Ordered by field id, the Boolean value comes first because its field was added before
        // the text field.
        const auto values = m_library->database()->read([&](Connection &c) {
            return MediaFieldValue::fetch(c, QStringLiteral("WHERE mediaItemId = ? ORDER BY fieldId"), clip.id);
        });
        // Two rows and not three: the new note takes the place of the old one. ASSERT, because the
        // lines below index into the list.
        ASSERT_EQ(values.size(), 2);
        EXPECT_EQ(values[0].boolValue, true);
        // A value fills only the column of its own type and leaves the others empty.
        EXPECT_FALSE(values[0].textValue || values[0].intValue);
        EXPECT_EQ(values[1].textValue, QStringLiteral("new"));
        EXPECT_FALSE(values[1].boolValue || values[1].intValue);
    }

    // "  Holiday \n" is stored as "Holiday". Only this clip is named, so b keeps its "new" status,
    // while a becomes a draft through its description.
    m_service->applyDefaults(ClipDefaults{{}, {}, QStringLiteral("  Holiday \n")}, {a.id});
    EXPECT_EQ(row(a.id).description, QStringLiteral("Holiday"));
    EXPECT_EQ(row(a.id).status, QStringLiteral("draft"));
    EXPECT_EQ(row(b.id).status, QStringLiteral("new"));
}

TEST_F(LibraryServiceTest, DescribesAReplacedFileKeepingWhatCannotBeRead)
{
    const QString dir = makeTempDir(QStringLiteral("described"));
    ASSERT_TRUE(makeClip(dir + QStringLiteral("/short.mp4"), 1.0, 320, 240, true));
    // These values disagree with the file on purpose: 1920 by 1080, HEVC and 10 seconds against a
    // clip of 320 by 240 that lasts one second. Whatever is still the old value afterwards was
    // kept and not read.
    MediaItem clip = addClip();
    clip.name = QStringLiteral("Named");
    clip.width = 1920;
    clip.height = 1080;
    clip.videoCodec = QStringLiteral("HEVC");
    clip.durationSeconds = 10.0;
    clip.cameraMake = QStringLiteral("Acme");

    // The last argument is a fallback duration. This file can be read, so its own length of about
    // 1 second wins over the 3.0.
    const MediaItem fresh = LibraryService::described(clip, dir + QStringLiteral("/short.mp4"), 3.0);
    EXPECT_EQ(fresh.width, 320);
    EXPECT_EQ(fresh.height, 240);
    EXPECT_EQ(fresh.videoCodec, QStringLiteral("H.264"));
    EXPECT_NEAR(*fresh.durationSeconds, 1.0, 0.05);
    EXPECT_EQ(fresh.fileHash, contentHash(dir + QStringLiteral("/short.mp4")));
    EXPECT_EQ(fresh.fileSize, QFileInfo(dir + QStringLiteral("/short.mp4")).size());
    EXPECT_EQ(fresh.audioChannels, 1);
    // What belongs to the clip and not to the new file's content, such as its id and name, is
    // carried over.
    EXPECT_EQ(fresh.name, clip.name);
    EXPECT_EQ(fresh.cameraMake, clip.cameraMake);
    EXPECT_EQ(fresh.id, clip.id);

    // With no readable file only the duration changes, to the fallback of 3.0. The rest, old hash
    // and size included, stays as it was, and nothing is thrown.
    const MediaItem unreadable = LibraryService::described(clip, dir + QStringLiteral("/missing.mp4"), 3.0);
    MediaItem expected = clip;
    expected.durationSeconds = 3.0;
    EXPECT_EQ(unreadable, expected);
}

TEST_F(LibraryServiceTest, ExpandsFoldersIntoRegularFilesWithoutFollowingLinkedFolders)
{
    const QString root = makeTempDir(QStringLiteral("drop"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/b.mov"), "b"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/a.mp4"), "a"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/.hidden.mov"), "h"));
    // An ordinary name inside a hidden folder: the folder has to be skipped as a whole, not just
    // files whose own name starts with a dot.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/.cache/inside.mov"), "h"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/sub/deep/c.mov"), "c"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/sub/d.mov"), "d"));
    // Opening a pipe for reading waits until someone writes to it, so it has to be told apart by
    // its type and not by its extension.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/pipe.mov")).constData(), 0600), 0);
    // A link back to the top (a loop) and a link to a file.
    ASSERT_EQ(::symlink(QFile::encodeName(root).constData(), QFile::encodeName(root + QStringLiteral("/sub/loop")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(root + QStringLiteral("/a.mp4")).constData(),
                        QFile::encodeName(root + QStringLiteral("/sub/link.mp4")).constData()),
              0);
    // A link whose target does not exist has no regular file behind it and must not be listed.
    ASSERT_EQ(::symlink("/nowhere", QFile::encodeName(root + QStringLiteral("/dangling.mov")).constData()), 0);
    const QString single = makeTempDir(QStringLiteral("single")) + QStringLiteral("/one.mov");
    ASSERT_TRUE(writeFile(single, "1"));

    // The pipe is also named directly, so the check on file type must hold for the arguments and
    // not just for what is found in folders. The missing path is dropped without an error.
    const QStringList result = LibraryService::expandDirectories(
        {single, root + QStringLiteral("/missing"), root, root + QStringLiteral("/pipe.mov")});
    QStringList relative;
    for (const QString &path : result)
        relative << (path == single ? QStringLiteral("<single>") : QDir(root).relativeFilePath(path));
    // Results follow the order of the arguments. Within a folder, its own files come first, by
    // name, and then those of its subfolders, so sub/d.mov stands before sub/deep/c.mov. The link
    // to a file is kept under its own path, not its target's.
    EXPECT_EQ(relative.join(u' ').toStdString(), "<single> a.mp4 b.mov sub/d.mov sub/link.mp4 sub/deep/c.mov");
}

TEST_F(LibraryServiceTest, ChoosesFreeNamesInAFolder)
{
    const QString dir = makeTempDir(QStringLiteral("names"));
    EXPECT_EQ(LibraryService::uniqueDestination(QStringLiteral("clip.mov"), dir), dir + QStringLiteral("/clip.mov"));
    ASSERT_TRUE(writeFile(dir + QStringLiteral("/clip.mov"), "1"));
    // With "clip.mov" and "clip 2.mov" both taken, the search has to go on to 3.
    ASSERT_TRUE(writeFile(dir + QStringLiteral("/clip 2.mov"), "2"));
    ASSERT_TRUE(writeFile(dir + QStringLiteral("/notes"), "n"));
    ASSERT_EQ(::symlink("/nowhere", QFile::encodeName(dir + QStringLiteral("/link.mov")).constData()), 0);
    EXPECT_EQ(LibraryService::uniqueDestination(QStringLiteral("clip.mov"), dir), dir + QStringLiteral("/clip 3.mov"));
    EXPECT_EQ(LibraryService::uniqueDestination(QStringLiteral("notes"), dir), dir + QStringLiteral("/notes 2"));
    // A dangling link is taken: writing there would follow it.
    EXPECT_EQ(LibraryService::uniqueDestination(QStringLiteral("link.mov"), dir), dir + QStringLiteral("/link 2.mov"));
    // A name cannot leave the folder.
    EXPECT_EQ(QFileInfo(LibraryService::uniqueDestination(QStringLiteral("../evil.mov"), dir)).path(), dir);

    // The number goes before the last extension only, so "a.b.mp4" with 10 becomes "a.b 10.mp4"; a
    // name without an extension gets it at the end.
    const QList<std::tuple<QString, qint64, QString>> numbered{
        {QStringLiteral("clip.mov"), 2, QStringLiteral("clip 2.mov")},
        {QStringLiteral("notes"), 2, QStringLiteral("notes 2")},
        {QStringLiteral("a.b.mp4"), 10, QStringLiteral("a.b 10.mp4")},
    };
    for (const auto &[name, n, expected] : numbered)
        EXPECT_EQ(LibraryService::numbered(name, n), expected);
}

TEST_F(LibraryServiceTest, DiscardsOnlyItsOwnTemporaryWorkFolders)
{
    const QString temp = QDir::tempPath();
    const QString own = temp + QStringLiteral("/Frondel-trim-") + makeRecordId();
    ASSERT_TRUE(writeFile(own + QStringLiteral("/clip.mov"), "x"));
    // The caller passes the file, and the folder around it is what gets removed.
    LibraryService::discard(own + QStringLiteral("/clip.mov"));
    EXPECT_FALSE(QFileInfo::exists(own));

    // Folders it did not make stay, whatever the caller hands in.
    const QString notOurs = makeTempDir(QStringLiteral("user-folder"));
    // Each folder misses one condition: notOurs has another name, nested has the right name but
    // does not lie directly in the temporary folder, and badName has the right place and prefix
    // but no record id at the end.
    const QString nested = makeTempDir(QStringLiteral("nested")) + QStringLiteral("/Frondel-trim-") + makeRecordId();
    const QString badName = temp + QStringLiteral("/Frondel-trim-not-a-uuid-") + QString::number(::getpid());
    const QString linked = temp + QStringLiteral("/Frondel-audio-") + makeRecordId();
    for (const QString &folder : {notOurs, nested, badName})
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/clip.mov"), "keep"));
    // Right name and right place, but a link: discarding through it could empty the folder it
    // points to.
    ASSERT_EQ(::symlink(QFile::encodeName(notOurs).constData(), QFile::encodeName(linked).constData()), 0);

    for (const QString &folder : {notOurs, nested, badName, linked})
        LibraryService::discard(folder + QStringLiteral("/clip.mov"));
    // The folder around this file is the root of the file system, and the one around the next
    // argument is the parent of the temporary folder. Neither may be removed.
    LibraryService::discard(QStringLiteral("/clip.mov"));
    LibraryService::discard(temp);
    // Reading through the linked path proves that the link and the file behind it are both still
    // there.
    for (const QString &folder : {notOurs, nested, badName, linked})
        EXPECT_EQ(readAll(folder + QStringLiteral("/clip.mov")), QByteArrayLiteral("keep")) << folder.toStdString();
    EXPECT_TRUE(QFileInfo(temp).isDir());
    // These two lie directly in the temporary folder, and discard has just refused them, so the
    // test removes them itself. Removing the link leaves its target alone.
    QDir(badName).removeRecursively();
    QFile::remove(linked);
}

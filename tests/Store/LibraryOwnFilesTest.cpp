// The files the app writes in a library folder (a clip's thumbnail, the
// settings, the guide, a render's description) are the library's own
// entries. A library folder is shared, synced and downloaded, so any of
// those names may come as a link to a file elsewhere, or as a second name
// of a file elsewhere: writing the library's file never changes that file.
#include "Store/LibraryStoreEditFixture.h"

#include "Harness/MediaFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Library/LibraryGuide.h"
#include "Library/LibraryPaths.h"
#include "Library/LibrarySettings.h"
#include "Media/EditJournal.h"
#include "Media/MediaImporter.h"
#include "Media/MediaError.h"
#include "Media/ThumbnailWriter.h"
#include "Models/MediaItem.h"
#include "Store/HighlightRender.h"
#include "Support/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace frondel;
using namespace frondel::test;

namespace {

struct OwnFileWriter
{
    const char *name;
    // The file, relative to the library folder.
    QString relative;
    // What the file held before: something the writer reads as its own.
    QByteArray before;
    // Writes the file as the app does.
    std::function<void(const QString &root)> write;
    // Whether `bytes` are what the writer writes (not `before`).
    std::function<bool(const QByteArray &bytes)> isNew;
    // Whether a link at the name, wherever it leads, stays (nothing is read
    // through it nor written) rather than giving way to a file of the
    // library's own.
    bool keepsLinks = false;
};

const QString kClipId = QStringLiteral("7A3C1F52-9D4B-4E8A-B1C6-2F0D8E5A9B13");
const QString kHighlightId = QStringLiteral("C81E4D0A-3B7F-4A52-9E16-D4F2A7B05C88");

QList<OwnFileWriter> ownFileWriters()
{
    const QString guideBegin = QString::fromUtf16(LibraryGuide::kBeginMarker);
    const QString guideEnd = QString::fromUtf16(LibraryGuide::kEndMarker);
    return {
        {"thumbnail", QStringLiteral("thumbnails/") + kClipId + QStringLiteral(".jpg"), "an older picture",
         [](const QString &root) {
             QImage image(32, 24, QImage::Format_RGB32);
             image.fill(Qt::green);
             ThumbnailWriter::writeJPEG(image, root + QStringLiteral("/thumbnails/") + kClipId + QStringLiteral(".jpg"),
                                        0.85, LibraryPaths(root));
         },
         [](const QByteArray &bytes) { return bytes.startsWith("\xFF\xD8"); }},
        {"settings", QStringLiteral("settings.jsonc"), R"({"geminiModel": "theirs"})",
         [](const QString &root) {
             LibrarySettings::merge({{QStringLiteral("libraryDescription"), QJsonValue(QStringLiteral("Fresh"))}}, root);
         },
         [](const QByteArray &bytes) { return bytes.contains("Fresh") && bytes.contains("theirs"); },
         // A link at the name is never read: it reads as a file that cannot
         // be read, which a merge never replaces.
         true},
        {"guide", QStringLiteral("CLAUDE.md"),
         (QStringLiteral("# Their notes\n\n") + guideBegin + QStringLiteral("\nan old guide\n") + guideEnd
          + QStringLiteral("\n"))
             .toUtf8(),
         [](const QString &root) { LibraryGuide::install(root, QStringLiteral("/opt/frondel/frondel-cli")); },
         [](const QByteArray &bytes) { return bytes.contains("/opt/frondel/frondel-cli") && bytes.contains("Their notes"); },
         true},
        {"render description", QStringLiteral("renders/") + kHighlightId + QStringLiteral("/render.json"),
         R"({"inSeconds":0,"outSeconds":1,"fileHash":"old","mono":false,"filename":"Old.mov"})",
         [](const QString &root) {
             const HighlightRender record{0.5, 1.5, QStringLiteral("h"), false, QStringLiteral("Cut.mov")};
             ASSERT_TRUE(record.write(LibraryPaths(root), root + QStringLiteral("/renders/") + kHighlightId));
         },
         [](const QByteArray &bytes) { return bytes.contains("Cut.mov"); }},
    };
}

bool isLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

TEST(LibraryOwnFiles, AreWrittenAsTheLibrarysEntryAndNeverThroughToAFileElsewhere)
{
    // How the library's name of the file stands before the write.
    enum class Entry { Plain, LinkOutside, LinkToNothingOutside, LinkInside, HardLinkOutside };
    const struct
    {
        const char *layout;
        Entry entry;
    } layouts[] = {
        {"a plain file", Entry::Plain},
        {"a link to a file outside the library", Entry::LinkOutside},
        {"a link to a missing file outside the library", Entry::LinkToNothingOutside},
        {"a link to a file inside the library", Entry::LinkInside},
        {"a second name of a file outside the library", Entry::HardLinkOutside},
    };

    for (const OwnFileWriter &writer : ownFileWriters()) {
        for (const auto &layout : layouts) {
            SCOPED_TRACE(std::string(writer.name) + " at " + layout.layout);
            const QString root = makeTempDir(QStringLiteral("library"));
            ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/thumbnails")));
            const QString elsewhere = makeTempDir(QStringLiteral("elsewhere"));
            const QString outside = elsewhere + QStringLiteral("/theirs");
            const QString inside = root + QStringLiteral("/kept/mine");
            const QString entry = root + QLatin1Char('/') + writer.relative;
            ASSERT_TRUE(QDir().mkpath(QFileInfo(entry).absolutePath()));
            ASSERT_TRUE(writeFile(outside, writer.before));
            ASSERT_TRUE(writeFile(inside, writer.before));
            switch (layout.entry) {
            case Entry::Plain:
                ASSERT_TRUE(writeFile(entry, writer.before));
                break;
            case Entry::LinkOutside:
                ASSERT_TRUE(QFile::link(outside, entry));
                break;
            case Entry::LinkToNothingOutside:
                ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/none"), entry));
                break;
            case Entry::LinkInside:
                ASSERT_TRUE(QFile::link(inside, entry));
                break;
            case Entry::HardLinkOutside:
                ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(entry).constData()), 0);
                break;
            }
            const QStringList namesBefore = filesUnder(root);

            writer.write(root);

            EXPECT_EQ(readAll(outside), writer.before) << "the file outside keeps its bytes";
            EXPECT_EQ(readAll(inside), writer.before) << "another file of the library keeps its bytes";
            EXPECT_EQ(lines(filesUnder(elsewhere)), "theirs") << "nothing appears outside";
            EXPECT_EQ(lines(filesUnder(root)), lines(namesBefore)) << "the library keeps its names, and no temporary";
            const bool isALink = layout.entry == Entry::LinkOutside || layout.entry == Entry::LinkToNothingOutside
                || layout.entry == Entry::LinkInside;
            if (isALink && writer.keepsLinks) {
                EXPECT_TRUE(isLink(entry)) << "the link stays";
            } else {
                EXPECT_FALSE(isLink(entry)) << "the library's entry is a file of its own";
                EXPECT_TRUE(writer.isNew(readAll(entry))) << readAll(entry).toStdString();
                struct stat st;
                ASSERT_EQ(::stat(QFile::encodeName(entry).constData(), &st), 0);
                EXPECT_EQ(st.st_nlink, 1u);
            }
        }
    }
}

TEST(LibraryOwnFiles, GoIntoAFolderLinkedOutsideOnlyWhereTheLibraryKeepsItsOwnFolderThere)
{
    const auto writeThumbnail = [](const QString &root) {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::green);
        try {
            ThumbnailWriter::writeJPEG(image, root + QStringLiteral("/thumbnails/") + kClipId + QStringLiteral(".jpg"),
                                       0.85, LibraryPaths(root));
            return true;
        } catch (const MediaError &) {
            return false;
        }
    };
    const auto writeRender = [](const QString &root) {
        const HighlightRender record{0.5, 1.5, QStringLiteral("h"), false, QStringLiteral("Cut.mov")};
        return record.write(LibraryPaths(root), root + QStringLiteral("/renders/") + kHighlightId);
    };
    const struct
    {
        const char *layout;
        // The library's name that links to `target`, relative to its folder.
        QString linked;
        // Where the link leads: "elsewhere" (a folder outside), or "parent"
        // (the folder holding the library).
        const char *target;
        std::function<bool(const QString &root)> write;
        bool written;
        // What the folder outside holds afterwards.
        QStringList outside;
    } cases[] = {
        {"thumbnails moved to another drive and linked back", QStringLiteral("thumbnails"), "elsewhere", writeThumbnail,
         true, {kClipId + QStringLiteral(".jpg")}},
        {"thumbnails linked to the folder holding the library", QStringLiteral("thumbnails"), "parent", writeThumbnail,
         false, {QStringLiteral("library/settings.jsonc")}},
        {"a render's folder linked to a folder outside", QStringLiteral("renders/") + kHighlightId, "elsewhere",
         writeRender, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout);
        const QString parent = makeTempDir(QStringLiteral("parent"));
        const QString root = parent + QStringLiteral("/library");
        const QString elsewhere = makeTempDir(QStringLiteral("elsewhere"));
        ASSERT_TRUE(writeFile(root + QStringLiteral("/settings.jsonc"), "{}"));
        const QString link = root + QLatin1Char('/') + c.linked;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
        const QString target = QLatin1String(c.target) == QLatin1String("parent") ? parent : elsewhere;
        ASSERT_TRUE(QFile::link(target, link));

        EXPECT_EQ(c.write(root), c.written);
        EXPECT_EQ(lines(filesUnder(target)), lines(c.outside));
    }
}

// A library folder is outside input, file by file: what stands at the name
// of one of the library's own files may be a link to another of its files,
// a FIFO with no writer, a link to a device, a folder or a huge sparse file.
// Opening the library and editing its clips end in bounded time, change
// nothing but what stands at that name, and the library still opens.
namespace frondel::test {
namespace {

// What stands at a name: "file", "link", "fifo", "folder", "device" or
// "nothing".
std::string kindAt(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "nothing";
    if (S_ISLNK(st.st_mode))
        return "link";
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISDIR(st.st_mode))
        return "folder";
    return S_ISREG(st.st_mode) ? "file" : "device";
}

// Watches a step that must end: when it has not ended after `seconds`, the
// FIFOs it may wait on are opened for writing and closed at once, which
// lets a reader held in open(2) go, and the step counts as hung. So a
// fault fails the test instead of holding the test binary for good.
class HangWatch
{
public:
    HangWatch(QStringList fifos, int seconds) : m_fifos(std::move(fifos))
    {
        m_thread = std::thread([this, seconds] {
            std::unique_lock lock(m_mutex);
            if (m_ended.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; }))
                return;
            m_hung = true;
            while (!m_done) {
                for (const QString &fifo : m_fifos) {
                    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0)
                        ::close(fd);
                }
                m_ended.wait_for(lock, std::chrono::milliseconds(100));
            }
        });
    }
    ~HangWatch() { end(); }
    // The step ended; true when it did so within the time given.
    bool end()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return !m_hung;
    }

private:
    QStringList m_fifos;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::atomic_bool m_hung{false};
    std::thread m_thread;
};

constexpr int kPatienceSeconds = 10;

class LibraryOddFilesTest : public LibraryStoreEditFixture
{
protected:
    void TearDown() override
    {
        workPool().waitForDone();
        QCoreApplication::sendPostedEvents();
        LibraryStoreEditFixture::TearDown();
    }

    // A new library holding `count` imported clips of a second; their rows,
    // as the import wrote them.
    static QList<MediaItem> libraryWithClips(const QString &root, int count)
    {
        const Library library = Library::openOrCreate(root);
        const QString card = makeTempDir(QStringLiteral("card"));
        for (int i = 0; i < count; ++i) {
            const QString source = card + QStringLiteral("/C%1.mp4").arg(i);
            EXPECT_TRUE(makeClip(source, 1.0, 160 + 16 * i, 120, false, 10));
            const auto outcome = MediaImporter(library, {}).importFile(source, false);
            EXPECT_EQ(outcome.kind, MediaImporter::ImportOutcome::Kind::Imported) << outcome.message().toStdString();
        }
        return library.database()->read([](Connection &c) { return MediaItem::fetchAll(c); });
    }

    // Opens `root` as the app does and lets the open's work end; false when
    // that took longer than the watch allows (the FIFOs were then forced).
    bool openWatched(const QString &root, const QStringList &fifos)
    {
        makeStore();
        addBrowser(QStringLiteral("window"));
        HangWatch watch(fifos, kPatienceSeconds);
        store->open(root);
        QCoreApplication::processEvents();
        workPool().waitForDone();
        QCoreApplication::processEvents();
        workPool().waitForDone();
        return watch.end();
    }

    static qsizetype clipsIn(const QString &root)
    {
        const Library library = Library::openOrCreate(root);
        return library.database()->read([](Connection &c) { return MediaItem::fetchAll(c); }).size();
    }
};

// With a clip's thumbnail a link to another file of the library, a trim or
// split of that clip drew its new thumbnail through the link: linked to
// library.db, every row was replaced by a JPEG. The new thumbnail takes the
// link's place; what the link led to keeps every byte.
TEST_F(LibraryOddFilesTest, ATrimOrSplitReplacesALinkedThumbnailAndNeverWritesThroughIt)
{
    const struct {
        const char *linkedTo; // relative to the library folder
        bool split;
    } cases[] = {
        {"library.db", false},
        {"library.db", true},
        {"settings.jsonc", false},
        {"second clip's original", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.split ? "split" : "trim") + " with the thumbnail linked to " + c.linkedTo);
        const QString root = makeTempDir(QStringLiteral("library"));
        const QList<MediaItem> clips = libraryWithClips(root, 2);
        ASSERT_EQ(clips.size(), 2);
        ASSERT_TRUE(writeFile(root + QStringLiteral("/settings.jsonc"), "{\"geminiModel\": \"kept\"}\n"));
        const QString linkedTo = QLatin1String(c.linkedTo) == QLatin1String("second clip's original")
            ? root + QStringLiteral("/originals/") + clips.at(1).relativePath
            : root + QLatin1Char('/') + QLatin1String(c.linkedTo);
        const QByteArray linkedBytes = readAll(linkedTo);
        const QString thumbnail = root + QStringLiteral("/thumbnails/") + clips.at(0).id + QStringLiteral(".jpg");
        ASSERT_TRUE(QFile::remove(thumbnail));
        ASSERT_TRUE(QFile::link(QDir(root + QStringLiteral("/thumbnails")).relativeFilePath(linkedTo), thumbnail));

        ASSERT_TRUE(openWatched(root, {}));
        std::optional<bool> outcome;
        if (c.split)
            store->splitClip(clips.at(0), 0.5, {}, [&](std::optional<MediaItem> second) { outcome = second.has_value(); });
        else
            store->trimClip(clips.at(0), 0.0, 0.5, {}, [&](bool ok) { outcome = ok; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 120000));
        EXPECT_TRUE(*outcome);
        workPool().waitForDone();
        store->close();
        store.reset();

        EXPECT_EQ(kindAt(thumbnail), "file");
        EXPECT_TRUE(readAll(thumbnail).startsWith("\xFF\xD8")) << "the clip's own new thumbnail";
        if (QLatin1String(c.linkedTo) == QLatin1String("library.db")) {
            EXPECT_TRUE(readAll(linkedTo).startsWith("SQLite format 3")) << "the index is still a database";
            EXPECT_EQ(clipsIn(root), c.split ? 3 : 2) << "every row is still there";
        } else {
            EXPECT_EQ(readAll(linkedTo), linkedBytes);
        }
    }
}

// settings.jsonc is read at every open, on the GUI thread. Whatever stands
// at its name, the open ends, the library opens with default settings, and
// what stands there is left as it was (a merge never replaces a file it
// could not read).
TEST_F(LibraryOddFilesTest, AnOddSettingsFileNeitherHoldsTheOpenNorIsReplaced)
{
    const struct {
        const char *kind;
        std::string kindAfter;
    } cases[] = {
        {"fifo", "fifo"},
        {"link to a device", "link"},
        {"link to another file of the library", "link"},
        {"folder", "folder"},
        {"huge sparse file", "file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const QString root = makeLibrary();
        const QString settings = root + QStringLiteral("/settings.jsonc");
        const QString other = root + QStringLiteral("/notes.jsonc");
        ASSERT_TRUE(writeFile(other, "{\"geminiModel\": \"not the settings\"}\n"));
        const QByteArray otherBytes = readAll(other);
        const std::string kind = c.kind;
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
        } else if (kind == "link to a device") {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), settings));
        } else if (kind == "link to another file of the library") {
            ASSERT_TRUE(QFile::link(QStringLiteral("notes.jsonc"), settings));
        } else if (kind == "folder") {
            ASSERT_TRUE(QDir().mkpath(settings));
        } else {
            QFile file(settings);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(qint64(1) << 30));
        }
        const qint64 sizeBefore = QFileInfo(settings).size();

        ASSERT_TRUE(openWatched(root, {settings})) << "the open waited on the settings file";
        ASSERT_NE(store->library(), nullptr);
        EXPECT_EQ(LibrarySettings::read(root).state, LibrarySettings::FileState::Unreadable);
        EXPECT_EQ(LibrarySettings::load(root).geminiModel(), QString::fromUtf8(LibrarySettings::kDefaultGeminiModel));
        store->setLibraryDescription(QStringLiteral("Mountain trails"));
        store->close();

        EXPECT_EQ(kindAt(settings), c.kindAfter);
        EXPECT_EQ(QFileInfo(settings).size(), sizeBefore);
        EXPECT_EQ(readAll(other), otherBytes);
        EXPECT_EQ(lines(filesUnder(root).filter(QStringLiteral("settings.jsonc."))), "") << "no temporary is left";
    }
}

// A committed trim whose record names a target that has become a FIFO: the
// open finished the edit by renaming the new file over the target, holding
// the target open first, and waited in open(2) for a writer that never
// came; with that library reopened at launch, every launch hung. The record
// is set aside with its files as they are, and the library opens.
TEST_F(LibraryOddFilesTest, ACommittedEditWhoseTargetIsAFifoIsSetAsideAndTheOpenEnds)
{
    const QString root = makeTempDir(QStringLiteral("library"));
    const QList<MediaItem> clips = libraryWithClips(root, 1);
    ASSERT_EQ(clips.size(), 1);
    const MediaItem &clip = clips.at(0);
    const QString originals = root + QStringLiteral("/originals/");
    const QString folder = QFileInfo(clip.relativePath).path();
    const QString stem = QFileInfo(clip.relativePath).completeBaseName();
    const QString target = folder + QLatin1Char('/') + stem + QStringLiteral(".mkv");
    const QString id = makeRecordId();
    const QString temporary = folder + QStringLiteral("/.") + stem + QStringLiteral(".mkv.edit-") + id;
    // The edit's new file holds the bytes the committed row describes; the
    // row already names the target, as after the commit.
    ASSERT_TRUE(QFile::copy(originals + clip.relativePath, originals + temporary));
    ASSERT_EQ(::mkfifo(QFile::encodeName(originals + target).constData(), 0600), 0);
    {
        const Library library = Library::openOrCreate(root);
        library.database()->write([&](Connection &c) {
            c.execute(QStringLiteral("UPDATE mediaItem SET relativePath = ? WHERE id = ?"), target, clip.id);
        });
    }
    const QString plan = QStringLiteral(R"({"kind":"trim","clipId":"%1","placements":[{"temporary":"%2",)"
                                        R"("target":"%3"}],"replaced":"%4","thumbnails":["%1"]})")
                             .arg(clip.id, temporary, target, clip.relativePath);
    const QString outcome = QStringLiteral(R"({"relativePath":"%1","fileHash":"%2","fileSize":"%3"})")
                                .arg(target, clip.fileHash, QString::number(clip.fileSize));
    const QString record = root + QLatin1Char('/') + QLatin1String(EditJournal::kJournalPrefix) + id;
    ASSERT_TRUE(writeFile(record, (plan + QLatin1Char('\n') + outcome + QLatin1Char('\n')).toUtf8()));
    const QByteArray recordBytes = readAll(record);
    const QByteArray footage = readAll(originals + temporary);

    ASSERT_TRUE(openWatched(root, {originals + target})) << "the open waited on the edit's target";
    ASSERT_NE(store->library(), nullptr);
    EXPECT_EQ(store->clipCount(), 1);
    store->close();

    EXPECT_EQ(readAll(record), recordBytes) << "the record is set aside as it is";
    EXPECT_EQ(kindAt(originals + target), "fifo");
    EXPECT_EQ(readAll(originals + temporary), footage) << "the edit's new file is kept";
    EXPECT_EQ(readAll(originals + clip.relativePath), footage) << "and so is the clip's old file";
}

} // namespace
} // namespace frondel::test

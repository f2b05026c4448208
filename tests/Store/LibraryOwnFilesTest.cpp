// The files the app writes in a library folder (a clip's thumbnail, the
// settings, the guide, a render's description) are the library's own
// entries. A library folder is shared, synced and downloaded, so any of
// those names may come as a link to a file elsewhere, or as a second name
// of a file elsewhere: writing the library's file never changes that file.
#include "Harness/TestEnvironment.h"
#include "Library/LibraryGuide.h"
#include "Library/LibraryPaths.h"
#include "Library/LibrarySettings.h"
#include "Media/MediaError.h"
#include "Media/ThumbnailWriter.h"
#include "Store/HighlightRender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>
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
    // Whether a link at the name that leads to a file outside the library,
    // or to nothing, stays (nothing is written) rather than giving way to a
    // file of the library's own.
    bool keepsLinkToAFileOutside = false;
    bool keepsLinkToNothing = false;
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
         // A link to nothing reads as a file that cannot be read, which a
         // merge never replaces.
         false, true},
        {"guide", QStringLiteral("CLAUDE.md"),
         (QStringLiteral("# Their notes\n\n") + guideBegin + QStringLiteral("\nan old guide\n") + guideEnd
          + QStringLiteral("\n"))
             .toUtf8(),
         [](const QString &root) { LibraryGuide::install(root, QStringLiteral("/opt/frondel/frondel-cli")); },
         [](const QByteArray &bytes) { return bytes.contains("/opt/frondel/frondel-cli") && bytes.contains("Their notes"); },
         true, true},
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
            EXPECT_EQ(lines(filesUnder(elsewhere)), "theirs") << "nothing appears outside";
            EXPECT_EQ(lines(filesUnder(root)), lines(namesBefore)) << "the library keeps its names, and no temporary";
            const bool keepsLink = (layout.entry == Entry::LinkOutside && writer.keepsLinkToAFileOutside)
                || (layout.entry == Entry::LinkToNothingOutside && writer.keepsLinkToNothing);
            if (keepsLink) {
                EXPECT_TRUE(isLink(entry)) << "the link stays";
            } else if (layout.entry == Entry::LinkInside) {
                EXPECT_TRUE(isLink(entry)) << "a link between the library's own files stays";
                EXPECT_TRUE(writer.isNew(readAll(inside))) << "and what it leads to is written";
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

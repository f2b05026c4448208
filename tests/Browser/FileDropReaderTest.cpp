// Files dropped on a browser: which reach the import.
#include "Harness/TestEnvironment.h"
#include "Browser/FileDropReader.h"
#include "Support/PasteboardTypes.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

namespace frondel {
namespace {

using test::makeTempDir;
using test::waitUntil;
using test::writeFile;

class FileDropReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = makeTempDir(QStringLiteral("drop"));
        root = base + QStringLiteral("/Clips");
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/originals/2024/01")));
        ASSERT_TRUE(writeFile(libraryFile(), "in library"));
    }

    QString libraryFile() const { return root + QStringLiteral("/originals/2024/01/a.mov"); }

    static std::unique_ptr<QMimeData> drag(const QStringList &paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls.append(p.contains(QLatin1String("://")) ? QUrl(p) : QUrl::fromLocalFile(p));
        data->setUrls(urls);
        return data;
    }

    // Runs a whole drop. When accepted, waits for the files; a drop that
    // should deliver nothing gets a short grace period instead.
    struct Outcome
    {
        bool accepted = false;
        std::optional<QStringList> files;
        int calls = 0;
    };
    Outcome drop(const QMimeData &data, const std::optional<QString> &libraryRoot, bool expectFiles = true)
    {
        Outcome outcome;
        QObject context;
        outcome.accepted = FileDropReader::take(data, libraryRoot, &context, [&](const QStringList &files) {
            outcome.files = files;
            ++outcome.calls;
        });
        if (outcome.accepted)
            waitUntil([&] { return outcome.files.has_value(); }, expectFiles ? 10000 : 300);
        return outcome;
    }

    QString base;
    QString root;
};

TEST_F(FileDropReaderTest, MixedDropReachesImportWithExactlyTheOutsideFiles)
{
    const QString outside = base + QStringLiteral("/outside.mov");
    ASSERT_TRUE(writeFile(outside, "x"));
    // A link outside the library that points to a library original.
    const QString link = base + QStringLiteral("/link-to-original.mov");
    ASSERT_TRUE(QFile::link(libraryFile(), link));
    // A folder with two files, a hidden file and a link into the library.
    const QString folder = base + QStringLiteral("/Shoot");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/day2")));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/b.mov"), "b"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/day2/c.mp4"), "c"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/.hidden.mov"), "h"));
    ASSERT_TRUE(QFile::link(libraryFile(), folder + QStringLiteral("/again.mov")));
    // A sibling whose name only begins with the library's name.
    const QString sibling = base + QStringLiteral("/Clips 2/d.mov");
    ASSERT_TRUE(writeFile(sibling, "d"));

    const auto data = drag({libraryFile(), outside, link, folder, root, sibling});
    const Outcome outcome = drop(*data, root);

    EXPECT_TRUE(outcome.accepted);
    ASSERT_TRUE(outcome.files);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(*outcome.files, (QStringList{outside, folder + QStringLiteral("/b.mov"),
                                           folder + QStringLiteral("/day2/c.mp4"), sibling}));
}

TEST_F(FileDropReaderTest, LibraryRootReachedThroughALinkStillCountsAsInside)
{
    const QString linkedRoot = base + QStringLiteral("/shortcut");
    ASSERT_TRUE(QFile::link(root, linkedRoot));
    // The root given through the link, the file given by its real path, and
    // the reverse.
    EXPECT_TRUE(FileDropReader::isInsideLibrary(libraryFile(), FileDropReader::resolvedRoot(linkedRoot)));
    EXPECT_TRUE(FileDropReader::isInsideLibrary(linkedRoot + QStringLiteral("/originals/2024/01/a.mov"),
                                                FileDropReader::resolvedRoot(root)));
    EXPECT_FALSE(FileDropReader::isInsideLibrary(libraryFile(), FileDropReader::resolvedRoot(std::nullopt)));
}

TEST_F(FileDropReaderTest, DropIsRefusedWhenNothingRemains)
{
    const QString outside = base + QStringLiteral("/outside.mov");
    ASSERT_TRUE(writeFile(outside, "x"));
    const QString emptyFolder = base + QStringLiteral("/empty");
    ASSERT_TRUE(QDir().mkpath(emptyFolder));

    // Clips dragged out of this application carry their originals' URLs too.
    auto clips = drag({outside});
    clips->setData(PasteboardTypes::kItemIds, R"(["A"])");
    EXPECT_FALSE(FileDropReader::accepts(*clips));
    EXPECT_FALSE(drop(*clips, root).accepted);

    // Only library files, or no file URLs at all: refused, nothing imported.
    const auto inside = drag({libraryFile(), root});
    EXPECT_TRUE(FileDropReader::accepts(*inside));
    EXPECT_FALSE(drop(*inside, root).accepted);
    const auto web = drag({QStringLiteral("https://example.com/a.mov")});
    EXPECT_FALSE(FileDropReader::accepts(*web));
    EXPECT_FALSE(drop(*web, root).accepted);

    // An empty folder passes the synchronous check but yields no files, so
    // the import is never asked.
    const Outcome empty = drop(*drag({emptyFolder}), root, false);
    EXPECT_TRUE(empty.accepted);
    EXPECT_EQ(empty.calls, 0);
}

TEST_F(FileDropReaderTest, WithoutLibraryNothingIsLeftOutForLyingInsideIt)
{
    const Outcome outcome = drop(*drag({libraryFile()}), std::nullopt);
    EXPECT_TRUE(outcome.accepted);
    ASSERT_TRUE(outcome.files);
    EXPECT_EQ(*outcome.files, QStringList{libraryFile()});
}

TEST_F(FileDropReaderTest, ResultIsDroppedWhenTheContextDies)
{
    auto context = std::make_unique<QObject>();
    bool called = false;
    FileDropReader::expand({libraryFile()}, QString(), context.get(), [&](const QStringList &) { called = true; });
    context.reset();
    QObject probe;
    bool probed = false;
    FileDropReader::expand({}, QString(), &probe, [&](const QStringList &) { probed = true; });
    ASSERT_TRUE(waitUntil([&] { return probed; }));
    waitUntil([&] { return called; }, 200);
    EXPECT_FALSE(called);
}

} // namespace
} // namespace frondel

// Whether a path is the library's own to delete or rewrite, for libraries
// laid out the way people lay them out: folders moved to another drive and
// linked back, one library's originals linked into another, a link that
// points back up.
#include "Library/LibraryPaths.h"

#include "Harness/TestEnvironment.h"
#include "Library/Library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace frondel;
using namespace frondel::test;

namespace {

using Folder = LibraryPaths::Folder;
using Standing = LibraryPaths::Standing;

const char *name(Standing standing)
{
    switch (standing) {
    case Standing::Missing:
        return "missing";
    case Standing::Inside:
        return "inside";
    case Standing::Linked:
        return "linked";
    case Standing::Shared:
        return "shared";
    case Standing::Unsound:
        return "unsound";
    }
    return "?";
}

// "originals=… thumbnails=… renders=… removed-images=…"
std::string standings(const LibraryPaths &paths)
{
    QStringList parts;
    for (const Folder folder : {Folder::Originals, Folder::Thumbnails, Folder::Renders, Folder::RemovedImages})
        parts << QStringLiteral("%1=%2").arg(QLatin1String(LibraryPaths::folderName(folder)),
                                             QLatin1String(name(paths.standing(folder))));
    return parts.join(QLatin1Char(' ')).toStdString();
}

// Replaces the library's own folder `folder` by a link to `target`.
void linkFolder(const QString &root, const char *folder, const QString &target)
{
    const QString path = root + QLatin1Char('/') + QLatin1String(folder);
    // A link is removed as a link; what it leads to stays.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    else
        QDir(path).removeRecursively();
    ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
}

QString real(const QString &path) { return QFileInfo(path).canonicalFilePath(); }

} // namespace

TEST(LibraryPaths, EachOwnFolderStandsByWhereItsLinkLeads)
{
    const QString drive = makeTempDir(QStringLiteral("drive"));
    const QString other = makeTempDir(QStringLiteral("other-library"));
    Library::openOrCreate(other);
    QDir(drive).mkpath(QStringLiteral("footage"));
    QDir(drive).mkpath(QStringLiteral("moved/originals"));

    const struct
    {
        const char *layout;
        std::function<void(const QString &root)> arrange;
        std::string expected;
    } cases[] = {
        {"as made", [](const QString &) {},
         "originals=inside thumbnails=inside renders=missing removed-images=missing"},
        {"originals moved to a drive",
         [&](const QString &root) { linkFolder(root, "originals", drive + QStringLiteral("/footage")); },
         "originals=linked thumbnails=inside renders=missing removed-images=missing"},
        {"renders pointing back up",
         [](const QString &root) { linkFolder(root, "renders", QStringLiteral("..")); },
         "originals=inside thumbnails=inside renders=unsound removed-images=missing"},
        {"renders pointing at the library itself",
         [](const QString &root) { linkFolder(root, "renders", QStringLiteral(".")); },
         "originals=inside thumbnails=inside renders=unsound removed-images=missing"},
        {"renders pointing into originals",
         [](const QString &root) { linkFolder(root, "renders", root + QStringLiteral("/originals")); },
         "originals=unsound thumbnails=inside renders=unsound removed-images=missing"},
        {"renders is a file",
         [](const QString &root) { ASSERT_TRUE(writeFile(root + QStringLiteral("/renders"), "x")); },
         "originals=inside thumbnails=inside renders=unsound removed-images=missing"},
        {"renders links to nothing",
         [&](const QString &root) { linkFolder(root, "renders", drive + QStringLiteral("/gone")); },
         "originals=inside thumbnails=inside renders=missing removed-images=missing"},
        {"originals are another library's",
         [&](const QString &root) { linkFolder(root, "originals", other + QStringLiteral("/originals")); },
         "originals=shared thumbnails=inside renders=missing removed-images=missing"},
        // Another library moved its originals to a drive; this one links to
        // that library's link: the chain still shows whose they are.
        {"originals link to another library's link",
         [&](const QString &root) {
             const QString moved = makeTempDir(QStringLiteral("moved-library"));
             Library::openOrCreate(moved);
             linkFolder(moved, "originals", drive + QStringLiteral("/moved/originals"));
             linkFolder(root, "originals", moved + QStringLiteral("/originals"));
         },
         "originals=shared thumbnails=inside renders=missing removed-images=missing"},
        {"thumbnails are another library",
         [&](const QString &root) { linkFolder(root, "thumbnails", other); },
         "originals=inside thumbnails=shared renders=missing removed-images=missing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout);
        const QString root = makeTempDir(QStringLiteral("library"));
        Library::openOrCreate(root);
        c.arrange(root);
        EXPECT_EQ(standings(LibraryPaths(root)), c.expected);
    }
}

TEST(LibraryPaths, DeletesOnlyBelowItsOwnFoldersAndNeverThroughAFurtherLink)
{
    const QString drive = makeTempDir(QStringLiteral("drive"));
    const QString elsewhere = makeTempDir(QStringLiteral("elsewhere"));
    ASSERT_TRUE(writeFile(elsewhere + QStringLiteral("/movie.mov"), "someone's"));
    // The library is reached through a link, and its originals/ live on a
    // drive: both are resolved once.
    const QString made = makeTempDir(QStringLiteral("library"));
    Library::openOrCreate(made);
    QDir(drive).mkpath(QStringLiteral("footage/2024/05"));
    linkFolder(made, "originals", drive + QStringLiteral("/footage"));
    const QString root = makeTempDir(QStringLiteral("links")) + QStringLiteral("/Library");
    ASSERT_TRUE(QFile::link(made, root));
    QDir(made).mkpath(QStringLiteral("thumbnails/sub"));
    ASSERT_TRUE(QFile::link(elsewhere, made + QStringLiteral("/thumbnails/away")));
    ASSERT_TRUE(QFile::link(elsewhere, drive + QStringLiteral("/footage/2024/06")));

    const LibraryPaths paths(root);
    EXPECT_EQ(paths.realRoot(), real(made));
    const QString footage = real(drive) + QStringLiteral("/footage");
    const struct
    {
        QString path;
        std::optional<QString> expected;
    } cases[] = {
        {root + QStringLiteral("/originals/2024/05/A.mov"), footage + QStringLiteral("/2024/05/A.mov")},
        {made + QStringLiteral("/originals/2024/05/A.mov"), footage + QStringLiteral("/2024/05/A.mov")},
        {root + QStringLiteral("/thumbnails/A.jpg"), real(made) + QStringLiteral("/thumbnails/A.jpg")},
        {root + QStringLiteral("/thumbnails/sub/A.jpg"), real(made) + QStringLiteral("/thumbnails/sub/A.jpg")},
        // A link is removed as a link: the library's entry, not its target.
        {root + QStringLiteral("/thumbnails/away"), real(made) + QStringLiteral("/thumbnails/away")},
        {root + QStringLiteral("/originals/2024/06"), footage + QStringLiteral("/2024/06")},
        // Never through a further link below an own folder.
        {root + QStringLiteral("/thumbnails/away/movie.mov"), std::nullopt},
        {root + QStringLiteral("/originals/2024/06/movie.mov"), std::nullopt},
        // Never an own folder, the library, or anything outside it.
        {root + QStringLiteral("/originals"), std::nullopt},
        {root + QStringLiteral("/originals/"), std::nullopt},
        {root, std::nullopt},
        {root + QStringLiteral("/originals/../../elsewhere/movie.mov"), std::nullopt},
        {elsewhere + QStringLiteral("/movie.mov"), std::nullopt},
        {drive + QStringLiteral("/footage/2024/05/A.mov"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(paths.deletable(c.path), c.expected) << c.path.toStdString();

    // Nothing in an own folder that resolves above the library, or into
    // another library.
    const QString other = makeTempDir(QStringLiteral("other-library"));
    Library::openOrCreate(other);
    linkFolder(made, "renders", QStringLiteral(".."));
    linkFolder(made, "originals", other + QStringLiteral("/originals"));
    const LibraryPaths relinked(root);
    EXPECT_EQ(relinked.deletable(root + QStringLiteral("/renders/") + QFileInfo(made).fileName()), std::nullopt);
    EXPECT_EQ(relinked.deletable(root + QStringLiteral("/originals/2024/05/A.mov")), std::nullopt);
    // Another library's originals are written like ours (an edit renames its
    // new file over the clip's), never cleaned.
    EXPECT_EQ(relinked.deletable(root + QStringLiteral("/originals/A.mov")), std::nullopt);
    EXPECT_EQ(relinked.replaceable(root + QStringLiteral("/originals/A.mov")),
              real(other + QStringLiteral("/originals")) + QStringLiteral("/A.mov"));
    EXPECT_EQ(relinked.replaceable(root + QStringLiteral("/renders/") + QFileInfo(made).fileName()), std::nullopt);
    EXPECT_EQ(relinked.deletable(root + QStringLiteral("/thumbnails/A.jpg")),
              real(made) + QStringLiteral("/thumbnails/A.jpg"));
}

TEST(LibraryPaths, RewritesOnlyFilesWhoseRealLocationIsTheLibrarys)
{
    const QString drive = makeTempDir(QStringLiteral("drive"));
    const QString outside = makeTempDir(QStringLiteral("outside")) + QStringLiteral("/holiday.mov");
    ASSERT_TRUE(writeFile(outside, "someone's"));
    const QString root = makeTempDir(QStringLiteral("library"));
    Library::openOrCreate(root);
    QDir(drive).mkpath(QStringLiteral("footage/2024"));
    linkFolder(root, "originals", drive + QStringLiteral("/footage"));
    ASSERT_TRUE(writeFile(drive + QStringLiteral("/footage/2024/A.mov"), "ours"));
    ASSERT_TRUE(QFile::link(outside, drive + QStringLiteral("/footage/2024/B.mov")));
    ASSERT_TRUE(QFile::link(QStringLiteral("A.mov"), drive + QStringLiteral("/footage/2024/C.mov")));
    // A file a backup tool gave a second name outside.
    ASSERT_TRUE(writeFile(drive + QStringLiteral("/footage/2024/E.mov"), "ours, and the backup's"));
    ASSERT_EQ(::link(QFile::encodeName(drive + QStringLiteral("/footage/2024/E.mov")).constData(),
                     QFile::encodeName(outside + QStringLiteral(".backup")).constData()),
              0);
    ASSERT_TRUE(writeFile(root + QStringLiteral("/settings.jsonc"), "{}"));

    const LibraryPaths paths(root);
    const struct
    {
        const char *path;
        bool rewritable;
        bool inPlace;
    } cases[] = {
        {"/originals/2024/A.mov", true, true},   // through the linked originals/
        {"/originals/2024/C.mov", true, false},  // a link to a file of the library: the name is replaced
        {"/originals/2024/E.mov", true, false},  // ours, but its bytes have another name
        {"/originals/2024/B.mov", false, false}, // a link to a file elsewhere
        {"/originals/2024/D.mov", false, false}, // missing
        {"/settings.jsonc", true, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(paths.mayRewrite(root + QLatin1String(c.path)), c.rewritable) << c.path;
        EXPECT_EQ(paths.mayRewriteInPlace(root + QLatin1String(c.path)), c.inPlace) << c.path;
    }
    EXPECT_FALSE(paths.mayRewrite(outside));
}

// A file the library writes whole goes to the name itself, whatever stands
// there: a link is replaced as a link (never followed, even to another file
// of the library), and anything else but a file is refused.
TEST(LibraryPaths, AWholeWriteReplacesTheNameItselfAndNeverFollowsALinkThere)
{
    const QString root = makeTempDir(QStringLiteral("library"));
    Library::openOrCreate(root);
    const QString outside = makeTempDir(QStringLiteral("outside")) + QStringLiteral("/theirs.jpg");
    ASSERT_TRUE(writeFile(outside, "theirs"));
    const QString thumbnails = root + QStringLiteral("/thumbnails/");
    ASSERT_TRUE(writeFile(thumbnails + QStringLiteral("file.jpg"), "a thumbnail"));
    ASSERT_TRUE(QFile::link(QStringLiteral("../library.db"), thumbnails + QStringLiteral("database.jpg")));
    ASSERT_TRUE(QFile::link(QStringLiteral("file.jpg"), thumbnails + QStringLiteral("sibling.jpg")));
    ASSERT_TRUE(QFile::link(outside, thumbnails + QStringLiteral("outside.jpg")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), thumbnails + QStringLiteral("device.jpg")));
    ASSERT_TRUE(QFile::link(QStringLiteral("none.jpg"), thumbnails + QStringLiteral("dangling.jpg")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(thumbnails + QStringLiteral("fifo.jpg")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(thumbnails + QStringLiteral("folder.jpg")));

    const LibraryPaths paths(root);
    const struct
    {
        const char *name;
        const char *answer; // "file", "link" (replaced as a link) or "none"
    } cases[] = {
        {"file.jpg", "file"},      {"missing.jpg", "file"}, {"database.jpg", "link"},
        {"sibling.jpg", "link"},   {"outside.jpg", "link"}, {"device.jpg", "link"},
        {"dangling.jpg", "link"},  {"fifo.jpg", "none"},    {"folder.jpg", "none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<LibraryPaths::WriteTarget> target = paths.writeTarget(thumbnails + QLatin1String(c.name));
        const QString answer = !target ? QStringLiteral("none")
            : target->replacesLink    ? QStringLiteral("link")
                                      : QStringLiteral("file");
        EXPECT_EQ(answer, QLatin1String(c.answer));
        if (target)
            EXPECT_EQ(target->location, real(root) + QStringLiteral("/thumbnails/") + QLatin1String(c.name));
    }
}

// Where the file choosers start: in the folder last used for their kind of
// file, else the user's videos folder, else home; never wherever the
// application happened to be started from.
#include "Harness/AppLaunch.h"
#include "Harness/AppTestFixture.h"

#include "Support/Panels.h"
#include "Views/App/ExportPanel.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace frondel::test {
namespace {

class ChooserStartFolderTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        const QString path = makeLibrary();
        {
            const Library library = Library::openOrCreate(path);
            clip = addClipTo(library, QStringLiteral("Harbour"), QStringLiteral("harbour.mov"));
        }
        window = launch(*windows, *store, path);
        videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    }
    void TearDown() override
    {
        // The export job runs to its end before the store goes.
        waitUntil([this] { return !store->importProgress(); }, 30000);
        QDir(videos).removeRecursively();
        AppFixture::TearDown();
    }

    // "Export to Folder…" as the clip's menu runs it; answers with `folder`
    // (empty: cancelled) and returns where the panel started.
    QString exportTo(const QString &folder)
    {
        panels.answers.push_back(folder.isEmpty() ? QStringList() : QStringList{folder});
        ExportPanel::present(*store, {clip}, window);
        settle();
        // The job's record lingers a moment; the next export waits for the
        // slot it holds.
        if (!folder.isEmpty())
            EXPECT_TRUE(waitUntil([this] { return !store->importProgress(); }, 30000));
        return panels.asked.back().directory;
    }

    QString clip;
    BrowserWindow *window = nullptr;
    QString videos;
};

TEST_F(ChooserStartFolderTest, ExportToFolderStartsInTheLastExportFolder)
{
    ASSERT_FALSE(QFileInfo::exists(videos));
    EXPECT_EQ(exportTo({}), QDir::homePath()) << "no videos folder: home";
    ASSERT_TRUE(QDir().mkpath(videos));
    EXPECT_EQ(exportTo({}), videos) << "a cancel remembers nothing";

    const QString first = makeTempDir(QStringLiteral("exports-a"));
    const QString second = makeTempDir(QStringLiteral("exports-b"));
    EXPECT_EQ(exportTo(first), videos);
    EXPECT_EQ(exportTo(second), first);
    EXPECT_EQ(exportTo({}), second);
    ASSERT_TRUE(QDir(second).removeRecursively());
    EXPECT_EQ(exportTo({}), videos) << "a folder that is gone is not offered";
}

TEST_F(ChooserStartFolderTest, ImportPropertiesStartsWhereExportPropertiesWrote)
{
    ASSERT_TRUE(QDir().mkpath(videos));
    const QString shelf = makeTempDir(QStringLiteral("shelf"));
    const QString written = shelf + QStringLiteral("/Frondel Properties");

    // Export Properties…, then Import Properties…, as the properties menu
    // runs them.
    panels.saveAnswers.push_back(written);
    store->exportPropertySchema(window);
    ASSERT_EQ(panels.askedToSave.size(), 1u);
    EXPECT_EQ(panels.askedToSave.back().directory, videos);
    ASSERT_TRUE(QFileInfo::exists(written + QStringLiteral("/properties.jsonc")));

    store->chooseAndPreviewPropertySchemaImport(window);
    ASSERT_EQ(panels.asked.size(), 1u);
    EXPECT_EQ(panels.asked.back().directory, written);

    // The next export starts beside what it wrote, not inside it.
    store->exportPropertySchema(window);
    EXPECT_EQ(panels.askedToSave.back().directory, shelf);

    // A properties file imported from elsewhere moves both.
    const QString elsewhere = makeTempDir(QStringLiteral("received"));
    ASSERT_TRUE(QFile::copy(written + QStringLiteral("/properties.jsonc"), elsewhere + QStringLiteral("/properties.jsonc")));
    panels.answers.push_back({elsewhere + QStringLiteral("/properties.jsonc")});
    store->chooseAndPreviewPropertySchemaImport(window);
    settle();
    store->chooseAndPreviewPropertySchemaImport(window);
    EXPECT_EQ(panels.asked.back().directory, elsewhere);
    store->exportPropertySchema(window);
    EXPECT_EQ(panels.askedToSave.back().directory, QFileInfo(elsewhere).absolutePath());
}

} // namespace
} // namespace frondel::test

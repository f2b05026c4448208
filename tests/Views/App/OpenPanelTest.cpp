// The library open panel: what a picked folder is, and what is done with it.
#include "Harness/AppTestFixture.h"

#include "Views/App/LibraryOpenPanel.h"

#include <QFileInfo>

namespace frondel::test {
namespace {

using LibraryOpenPanel::FolderKind;

// Each test queues its answers in panels or alerts before the call and reads the store straight
// after it, without settle(), so present() and open() have to finish their work before they
// return.
class OpenPanelTest : public AppFixture
{
};

TEST_F(OpenPanelTest, ClassifiesPickedPaths)
{
    const QString library = makeLibrary();
    writeFile(library + QStringLiteral("/notes.txt"), "other files do not matter");
    const QString empty = makeTempDir(QStringLiteral("empty"));
    const QString hiddenOnly = makeTempDir(QStringLiteral("hidden"));
    // A name that starts with a dot is hidden on Unix, so a folder holding just this one still has
    // to count as empty.
    writeFile(hiddenOnly + QStringLiteral("/.directory"), "[Desktop Entry]");
    const QString visible = makeTempDir(QStringLiteral("visible"));
    writeFile(visible + QStringLiteral("/clip.mov"), "x");
    const QString file = visible + QStringLiteral("/clip.mov");
    // library.db decides even when it is a stray file in a folder of clips.
    const QString bareDatabase = makeTempDir(QStringLiteral("bare"));
    // The file has zero bytes: classify() goes by the presence of library.db and not by its
    // content, so FolderKind::Library doesn't promise that the folder will open.
    writeFile(bareDatabase + QStringLiteral("/library.db"), "");

    const struct
    {
        // Streamed into a failed check, so the message names the row that broke.
        QString path;
        FolderKind kind;
        const char *what;
    } cases[] = {
        {library, FolderKind::Library, "library with other files"},
        {bareDatabase, FolderKind::Library, "folder holding library.db"},
        {empty, FolderKind::Empty, "empty folder"},
        {hiddenOnly, FolderKind::Empty, "only hidden files"},
        {visible, FolderKind::NotLibrary, "visible files, no library.db"},
        {file, FolderKind::NotLibrary, "a file"},
        {empty + QStringLiteral("/gone"), FolderKind::NotLibrary, "nothing there"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LibraryOpenPanel::classify(c.path), c.kind) << c.what;
}

TEST_F(OpenPanelTest, ThePanelAsksForOneExistingFolder)
{
    // No answer is queued here, and the panel takes that as a cancel.
    LibraryOpenPanel::present(*store, nullptr);

    // Has to stop the test on a mismatch, since front() on an empty list is undefined.
    ASSERT_EQ(panels.asked.size(), 1u);
    const Panels::OpenPanel &asked = panels.asked.front();
    EXPECT_TRUE(asked.canChooseDirectories);
    EXPECT_FALSE(asked.canChooseFiles);
    EXPECT_FALSE(asked.canCreateDirectories);
    EXPECT_FALSE(asked.allowsMultipleSelection);
    EXPECT_EQ(asked.prompt, QStringLiteral("Open"));
    EXPECT_EQ(asked.message, QStringLiteral(u"Choose a library folder \u2014 the one that holds library.db."));
    // Cancelled: nothing happens.
    EXPECT_FALSE(store->hasLibrary());
    EXPECT_FALSE(store->presentedError().has_value());
}

TEST_F(OpenPanelTest, ALibraryFolderOpens)
{
    const QString library = makeLibrary();
    // One answer is a list of paths; this one holds a single pick.
    panels.answers.push_back({library});

    LibraryOpenPanel::present(*store, nullptr);

    ASSERT_TRUE(store->hasLibrary());
    EXPECT_EQ(store->library()->rootPath(), library);
    EXPECT_FALSE(store->presentedError().has_value());
}

TEST_F(OpenPanelTest, AnythingElseIsRefusedAndNothingIsCreated)
{
    const QString visible = makeTempDir(QStringLiteral("visible"));
    writeFile(visible + QStringLiteral("/clip.mov"), "x");
    const QString empty = makeTempDir(QStringLiteral("empty"));
    const QString refusal =
        QStringLiteral(u"That folder isn't a library | Pick the folder that holds library.db, or make a new library "
                       u"with File \u203a New Library.");

    // A folder of clips, a clip itself and a path that doesn't exist are all
    // FolderKind::NotLibrary, so one refusal text serves the three.
    for (const QString &path : {visible, visible + QStringLiteral("/clip.mov"), visible + QStringLiteral("/gone")}) {
        // Without this reset, the error left by the round before would satisfy the checks even if
        // this pick reported nothing.
        store->setPresentedError(std::nullopt);
        panels.answers.push_back({path});
        LibraryOpenPanel::present(*store, nullptr);

        ASSERT_TRUE(store->presentedError().has_value()) << path.toStdString();
        // Title and message are joined so that one comparison covers both.
        EXPECT_EQ(store->presentedError()->title + QStringLiteral(" | ") + store->presentedError()->message, refusal);
        EXPECT_FALSE(store->hasLibrary());
    }
    EXPECT_FALSE(QFileInfo::exists(visible + QStringLiteral("/library.db")));
    EXPECT_FALSE(QFileInfo::exists(empty + QStringLiteral("/library.db")));
    // Picking a missing path must not create it.
    EXPECT_FALSE(QFileInfo::exists(visible + QStringLiteral("/gone")));
}

TEST_F(OpenPanelTest, AnEmptyFolderIsOfferedToTheNewLibrarySheet)
{
    const QString empty = makeTempDir(QStringLiteral("Shoots"));
    writeFile(empty + QStringLiteral("/.hidden"), "x");
    // The alert quotes the last part of the path, so the expected name is read back from the path
    // made above.
    const QString name = QFileInfo(empty).fileName();

    // An answer is the index of a button in the order the alert lists them: 0 is Create Library
    // Here, 1 is Cancel.
    alerts.answers.push_back(1); // Cancel
    LibraryOpenPanel::open(empty, *store, nullptr);
    // Comparing the whole list also proves that exactly one alert was shown. Each entry reads
    // title, message, then buttons, split by bars.
    ASSERT_EQ(alerts.summaries(), QStringList{QStringLiteral(u"That folder isn't a library yet. | \u201C") + name
                                              + QStringLiteral(u"\u201D is empty. Create a library there? | Create "
                                                               u"Library Here, Cancel")});
    EXPECT_FALSE(store->newLibraryRequest());

    alerts.answers.push_back(0); // Create Library Here
    // The cancelled round left no request, so the one found next can only come from this answer.
    LibraryOpenPanel::open(empty, *store, nullptr);
    ASSERT_TRUE(store->newLibraryRequest());
    EXPECT_EQ(store->newLibraryRequest()->folder, empty);
    // Accepting the offer just files a request that carries the folder; no library is opened and
    // no library.db is written at this point.
    EXPECT_FALSE(store->hasLibrary());
    EXPECT_FALSE(store->presentedError());
    EXPECT_FALSE(QFileInfo::exists(empty + QStringLiteral("/library.db")));
}

TEST_F(OpenPanelTest, ALibraryThatFailsToOpenIsReportedAndThePreviousOneIsClosed)
{
    // A library has to be open first, or hasLibrary() being false at the end would say nothing
    // about the previous one being closed.
    store->open(makeLibrary());
    const QString broken = makeTempDir(QStringLiteral("broken"));
    // The name alone makes this folder a library to classify(), so the failure comes from opening
    // it, and the title differs from the refusal for a folder that isn't a library.
    writeFile(broken + QStringLiteral("/library.db"), "this is not a database, only text that fills a page");

    LibraryOpenPanel::open(broken, *store, nullptr);

    EXPECT_FALSE(store->hasLibrary());
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Couldn't Open Library"));
    EXPECT_FALSE(store->presentedError()->message.isEmpty());
}

} // namespace
} // namespace frondel::test

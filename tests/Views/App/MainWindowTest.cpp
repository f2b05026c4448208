// The main browser window: its columns, title and title item, the progress
// bar of the long job and the list of failed imports.
#include "Harness/AppLaunch.h"
#include "Harness/AppTestFixture.h"

#include "Browser/BrowserState.h"
#include "Views/App/ColumnSplitter.h"
#include "Views/App/ImportFailuresView.h"
#include "Views/App/ImportProgressBar.h"
#include "Views/App/LibraryTitle.h"
#include "Views/App/MainView.h"
#include "Views/App/RootView.h"
#include "Views/Inspector/InspectorView.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace frondel::test {
namespace {

using Progress = LibraryStore::ImportProgress;
using Kind = LibraryStore::ImportProgress::Kind;

// Checks the browser window from the outside: tests change the store or a window's browser state,
// let events run, and read the columns, titles, progress bar, sheets and recorded alerts. Long
// jobs are not really run; the test takes the store's job slot and sets the progress or the
// failures by hand, then ends the job. Several tests open two windows on one store, because
// progress and failures appear on both while a deletion question belongs to one.
class MainWindowTest : public AppFixture
{
protected:
    static MainView *mainView(BrowserWindow *window) { return window->rootView()->mainView(); }

    // The row id is read inside the same write, on the same connection, because SQLite keeps the
    // last insert id per connection. The row goes in behind the store's back, so a test must call
    // reloadCatalog() before the store's catalog can show it.
    qint64 insert(const QString &sql)
    {
        return store->library()->database()->write([&](Connection &c) {
            c.execute(sql);
            return c.lastInsertRowId();
        });
    }
};

TEST_F(MainWindowTest, ThreeColumnsWithASidebarThatOpensAt230AndAFixedInspector)
{
    store->open(makeLibrary());
    BrowserWindow *window = openWindow();
    MainView *view = mainView(window);
    ASSERT_NE(view, nullptr);
    // The splitter gets its sizes once the window has been laid out, so the width is waited for.
    // value(0) gives 0 for an empty list instead of reading out of range.
    ASSERT_TRUE(waitUntil([view]() { return view->columns()->sizes().value(0) == 230; }, 2000));

    EXPECT_EQ(view->inspector()->width(), 300);
    EXPECT_EQ(view->sidebar()->minimumWidth(), 220);
    EXPECT_EQ(view->sidebar()->maximumWidth(), 320);
    // A collapsible splitter child can be dragged down to nothing in spite of its minimum width,
    // so the 220 bound holds only if collapsing is off.
    for (int i = 0; i < view->columns()->count(); ++i)
        EXPECT_FALSE(view->columns()->isCollapsible(i));

    window->resize(1100, 700);
    settle();
    // Both side columns keep their widths when the window is resized, which leaves the middle
    // column to take up the whole change.
    EXPECT_EQ(view->inspector()->width(), 300);
    EXPECT_EQ(view->columns()->sizes().value(0), 230);

    // The sidebar cannot be dragged past its bounds.
    view->columns()->setSizes({500, 300, 300});
    // 500 was asked for; the sidebar's maximum width of 320 must win. The next pair asks for 100
    // and must be held at the minimum of 220.
    EXPECT_LE(view->sidebar()->width(), 320);
    view->columns()->setSizes({100, 700, 300});
    EXPECT_GE(view->sidebar()->width(), 220);
}

TEST_F(MainWindowTest, TitleAndTitleItemNameTheLibraryAndTheChosenRow)
{
    const QString home = QDir::homePath();
    // The library lies under the home folder so that the title item's path can be checked in its
    // short form, starting with "~".
    const QString library = home + QStringLiteral("/Movies/Frondel Trips");
    // Created on disk without the store, so the window can first be seen with no library open.
    Library::openOrCreate(library);
    BrowserWindow *window = openWindow();
    LibraryTitle *title = window->libraryTitle();

    // No library: "Frondel", no title item, no represented folder.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Frondel"));
    EXPECT_TRUE(window->titleBar()->isHidden());
    EXPECT_TRUE(window->windowFilePath().isEmpty());

    store->open(library);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Frondel Trips"));
    EXPECT_EQ(window->windowFilePath(), library);
    EXPECT_FALSE(window->titleBar()->isHidden());
    EXPECT_EQ(title->name(), QStringLiteral("Frondel Trips"));
    EXPECT_EQ(title->pathText(), QStringLiteral("~/Movies/Frondel Trips"));
    // A freshly opened library has no pick in its title; one appears when a row such as In
    // Progress is chosen.
    EXPECT_EQ(title->pick(), std::nullopt);

    window->browser().setSidebarSelection(SidebarSelection::shelf(Shelf::InProgress));
    EXPECT_EQ(title->pick(), QStringLiteral("In Progress"));

    title->revealFolder();
    // Compared with a whole list, so a second reveal or another folder would fail as well.
    EXPECT_EQ(desktop.revealed, QStringList{library});

    store->close();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Frondel"));
    EXPECT_TRUE(window->titleBar()->isHidden());
    EXPECT_TRUE(window->windowFilePath().isEmpty());
}

TEST_F(MainWindowTest, TheLibraryPathTakesNoFocusWhenTheWindowGetsItBack)
{
    const QString library = makeLibrary();
    BrowserWindow *window = launch(*windows, *store, library);
    window->resize(1200, 800);
    activate(window);
    if (QWidget *focused = window->focusWidget())
        focused->clearFocus();

    // A confirmation box comes and goes; the window is active again with
    // no widget of its own holding the focus.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Move to Trash?"), QString(), QMessageBox::Ok, window);
    box.setWindowModality(Qt::WindowModal);
    // exec() blocks until the box closes, so the accept has to be queued before it and runs inside
    // the box's own event loop. With the box as context, the timer is dropped if the box goes away
    // first.
    QTimer::singleShot(0, &box, [&box]() { box.accept(); });
    box.exec();
    activate(window);
    settle();

    auto *path = window->libraryTitle()->findChild<QPushButton *>();
    ASSERT_TRUE(path && path->isVisible());
    EXPECT_FALSE(path->hasFocus());
    // What a person sees: no focus frame (the highlight colour) around it.
    const QImage picture = path->grab().toImage();
    const QColor highlight = path->palette().color(QPalette::Highlight);
    int framed = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor p = picture.pixelColor(x, y);
            // Adds up the differences in red, green and blue and counts the pixel when the sum is
            // below 60. A pixel off by 10, 20 and 20 gives 50 and counts as highlight; one off by
            // 20 in each gives 60 and does not. The tolerance catches a frame whose edges are
            // blended with the background.
            framed += std::abs(p.red() - highlight.red()) + std::abs(p.green() - highlight.green())
                    + std::abs(p.blue() - highlight.blue()) < 60;
        }
    }
    EXPECT_EQ(framed, 0);
}

TEST_F(MainWindowTest, TheTitleItemShowsTheChosenRowsNameWhole)
{
    const QString library = QDir::homePath() + QStringLiteral("/Movies/Frondel Summer Trips");
    Library::openOrCreate(library);
    BrowserWindow *window = launch(*windows, *store, library);
    const std::optional<SavedView> view = store->createView(QStringLiteral("Portrait beach"), ActiveFilters{});
    // Both the view and its id are optional, and the id is dereferenced on the next line.
    ASSERT_TRUE(view && view->id);
    window->browser().setSidebarSelection(SidebarSelection::view(*view->id));
    settle();
    LibraryTitle *title = window->libraryTitle();
    ASSERT_EQ(title->pick(), QStringLiteral("Portrait beach"));
    auto *firstLine = title->findChild<QLabel *>();
    ASSERT_NE(firstLine, nullptr);
    // The whole line fits in the item's widest, so all of it shows.
    ASSERT_LT(firstLine->sizeHint().width(), 360);
    // sizeHint() is the width the label needs for its text, so a narrower label would cut the
    // name. The check before makes sure the name can fit within 360 at all; otherwise this one
    // could not hold together with the limit on the whole item.
    EXPECT_GE(firstLine->width(), firstLine->sizeHint().width());
    EXPECT_LE(title->width(), 360);
}

TEST_F(MainWindowTest, TheChosenRowsTitle)
{
    store->open(makeLibrary());
    const qint64 field = insert(QStringLiteral("INSERT INTO field (name, type, sortIndex) VALUES ('Mood', 'singleSelect', 1)"));
    const qint64 scale = insert(QStringLiteral("INSERT INTO field (name, type, sortIndex) VALUES ('Stars', 'scale', 2)"));
    // The option refers to its field by id, so the field has to be inserted first.
    const qint64 tag =
        insert(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (%1, 'Calm')").arg(field));
    const qint64 view = insert(QStringLiteral(
        "INSERT INTO savedView (name, createdAt) VALUES ('Best of', '2024-01-01 00:00:00.000')"));
    // Loads the rows inserted above into the store. Without it the view count below would not be 1
    // and the names could not be found.
    store->reloadCatalog();
    ASSERT_FALSE(store->presentedError().has_value()) << store->presentedError()->message.toStdString();
    ASSERT_EQ(store->savedViews().size(), 1);

    const struct
    {
        SidebarSelection row;
        const char *title;
    } cases[] = {
        {SidebarSelection::shelf(Shelf::All), "All Clips"},
        {SidebarSelection::shelf(Shelf::InProgress), "In Progress"},
        {SidebarSelection::shelf(Shelf::Archive), "Archive"},
        {SidebarSelection::view(view), "Best of"},
        {SidebarSelection::view(view + 100), "View"},
        {SidebarSelection::tag(tag), "Calm"},
        {SidebarSelection::tag(tag + 100), "Tag"},
        {SidebarSelection::boolValue(field, true), "Mood: Yes"},
        {SidebarSelection::boolValue(field + 100, false), "Property: No"},
        {SidebarSelection::scaleAtLeast(scale, 4), "Stars \u2265 4"},
        {SidebarSelection::scaleAtLeast(scale + 100, 3), "Rating \u2265 3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LibraryTitle::titleForSelection(c.row, *store), QString::fromUtf8(c.title)) << c.title;
    // The whole-library shelf is the one row tried here without a pick; the title item then shows
    // the library's name alone.
    EXPECT_EQ(LibraryTitle::titlePick(SidebarSelection::shelf(Shelf::Library), *store), std::nullopt);
}

TEST_F(MainWindowTest, TheProgressBarShowsOnEveryWindowAndItsCancelCancelsTheJob)
{
    store->open(makeLibrary());
    BrowserWindow *first = openWindow();
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();
    BrowserWindow *second = windows->browserWindows().last();
    // Holds the store's job slot as a running job would, without any work being done. The handle
    // is kept to ask later whether the job was cancelled and to give the slot back.
    std::shared_ptr<void> job = LibraryStoreTestAccess::takeJobSlot(*store);

    LibraryStoreTestAccess::setImportProgress(*store, Progress{Kind::Importing, 3, 10, 0, 0, false});
    for (BrowserWindow *window : {first, second}) {
        ASSERT_TRUE(mainView(window)->isProgressShown());
        EXPECT_TRUE(mainView(window)->progressBar()->isVisible());
        EXPECT_EQ(mainView(window)->progressBar()->text(), QStringLiteral("Importing 3/10"));
    }

    // Cancel is pressed in the second window although the job was not started from there: the bars
    // of all windows stand for the same job.
    QPushButton *cancel = mainView(second)->progressBar()->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(LibraryStoreTestAccess::isCancelled(job));

    // Without progress isProgressShown() turns false at once, while the bar widget stays until its
    // animation ends. That is why the first is checked directly and the second is waited for.
    LibraryStoreTestAccess::setImportProgress(*store, std::nullopt);
    EXPECT_FALSE(mainView(first)->isProgressShown());
    // It moves down and fades out, then it is gone.
    EXPECT_TRUE(waitUntil([&]() { return mainView(first)->progressBar()->isHidden(); }, 3000));
    LibraryStoreTestAccess::endJob(*store, job);
}

TEST_F(MainWindowTest, TheMoveToTrashQuestionNamesTheCountAndOnlyConfirmingMovesTheClips)
{
    EXPECT_EQ(MainView::deletionTitle(1), QStringLiteral("Move this clip to the Trash?"));
    EXPECT_EQ(MainView::deletionTitle(3), QStringLiteral("Move 3 clips to the Trash?"));

    store->open(makeLibrary());
    const QString a = addClip(QStringLiteral("A"), QStringLiteral("a.mov"));
    const QString b = addClip(QStringLiteral("B"), QStringLiteral("b.mov"));
    const QString kept = addClip(QStringLiteral("C"), QStringLiteral("c.mov"));
    // The record is copied while the clip exists. After the deletion the store has no entry for
    // it, and its path is still needed to see that the original is gone.
    const MediaItem clipA = store->entry(a)->clip;
    BrowserWindow *window = openWindow();
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();

    // Queued before the request, because the alert takes its answer when it is shown. The number
    // is an index into the buttons, "Move to Trash, Cancel".
    alerts.answers.push_back(0); // Move to Trash
    // Setting the request on one window's browser state is enough to raise the question; the ids
    // are the two clips to move, and the third must survive.
    window->browser().setPendingDeletion(BrowserState::PendingDeletion{{a, b}});
    settle();

    ASSERT_EQ(alerts.shown.size(), 1u); // on this window only
    EXPECT_EQ(alerts.windows.front(), window);
    EXPECT_EQ(alerts.summaries().first(),
              QStringLiteral("Move 2 clips to the Trash? | The originals go to the Trash; the clips, with their "
                             "tags, highlights and descriptions, are removed from the library. | Move to Trash, "
                             "Cancel"));
    EXPECT_EQ(alerts.shown.front().buttons.at(0).role, Alerts::Role::Destructive);
    EXPECT_FALSE(store->entry(a).has_value());
    EXPECT_FALSE(store->entry(b).has_value());
    EXPECT_FALSE(QFileInfo::exists(originalPath(clipA)));
    EXPECT_TRUE(store->entry(kept).has_value());
    // The request must be cleared once it is answered, or the state would still ask for clips that
    // no longer exist.
    EXPECT_FALSE(window->browser().pendingDeletion().has_value());
}

TEST_F(MainWindowTest, ProgressBarForms)
{
    // The form follows from three values. The cancelled flag wins even at 5 of 5; otherwise done
    // equal to total means finished, also at 0 of 0, and anything less is running. Finished counts
    // leave out what did not go through: an import of 10 with 2 duplicates and 1 skipped reads 10
    // - 2 - 1 = 7, and an export of 5 with 2 failures reads 3 of 5.
    const struct
    {
        Progress progress;
        ImportProgressBar::Form form;
        const char *text;
    } cases[] = {
        {{Kind::Importing, 3, 10, 0, 0, false}, ImportProgressBar::Form::Running, "Importing 3/10"},
        {{Kind::RebuildingMetadata, 1, 4, 0, 0, false}, ImportProgressBar::Form::Running, "Rebuilding metadata 1/4"},
        {{Kind::Exporting, 0, 2, 0, 0, false}, ImportProgressBar::Form::Running, "Exporting 0/2"},
        {{Kind::MergingAudio, 1, 2, 0, 0, false}, ImportProgressBar::Form::Running, "Merging audio 1/2"},
        {{Kind::Importing, 10, 10, 2, 1, false}, ImportProgressBar::Form::Finished, "Imported 7 \u00b7 2 dup \u00b7 1 skipped"},
        {{Kind::Importing, 0, 0, 0, 0, false}, ImportProgressBar::Form::Finished, "Imported 0 \u00b7 0 dup \u00b7 0 skipped"},
        {{Kind::RebuildingMetadata, 4, 4, 0, 0, false}, ImportProgressBar::Form::Finished, "Rebuilt metadata for 4 items"},
        {{Kind::Exporting, 5, 5, 0, 2, false}, ImportProgressBar::Form::Finished, "Exported 3 of 5 items"},
        {{Kind::MergingAudio, 5, 5, 0, 2, false}, ImportProgressBar::Form::Finished, "Merged audio for 3 of 5 clips"},
        {{Kind::Importing, 3, 10, 0, 0, true}, ImportProgressBar::Form::Cancelled, "Cancelled at 3/10"},
        {{Kind::Exporting, 5, 5, 0, 0, true}, ImportProgressBar::Form::Cancelled, "Cancelled at 5/5"},
    };
    ImportProgressBar bar;
    QPushButton *cancel = bar.findChild<QPushButton *>();
    for (const auto &c : cases) {
        EXPECT_EQ(ImportProgressBar::formOf(c.progress), c.form) << c.text;
        bar.setProgress(c.progress);
        EXPECT_EQ(bar.text(), QString::fromUtf8(c.text));
        // Only a running job offers Cancel.
        EXPECT_EQ(!cancel->isHidden(), c.form == ImportProgressBar::Form::Running) << c.text;
    }
}

TEST_F(MainWindowTest, TheFailuresListOpensOnEveryWindowAndClosingItOnOneClosesItOnAll)
{
    store->open(makeLibrary());
    BrowserWindow *first = openWindow();
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();
    BrowserWindow *second = windows->browserWindows().last();

    LibraryStoreTestAccess::setImportFailures(
        *store, {LibraryStore::ImportFailure::make(QStringLiteral("a.mov"), QStringLiteral("Not a video.")),
                 LibraryStore::ImportFailure::make(QStringLiteral("b.mov"), QStringLiteral("Unreadable."))});
    settle();
    // One list in the store, one sheet per window: each window must show its own sheet with both
    // failures.
    for (BrowserWindow *window : {first, second}) {
        ImportFailuresView *sheet = mainView(window)->failuresSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->title(), QStringLiteral("2 files failed to import"));
        EXPECT_EQ(sheet->failures().size(), 2);
    }

    // Accepting one sheet must close the other too. The sheets are fetched again afterwards, since
    // a pointer kept from before may no longer be valid.
    mainView(first)->failuresSheet()->accept();
    settle();
    EXPECT_EQ(mainView(first)->failuresSheet(), nullptr);
    EXPECT_EQ(mainView(second)->failuresSheet(), nullptr);

    // The next import's failures open it again.
    LibraryStoreTestAccess::setImportFailures(
        *store, {LibraryStore::ImportFailure::make(QStringLiteral("c.mov"), QStringLiteral("Gone."))});
    settle();
    // The list was closed by hand earlier, and that must not keep new failures from showing. A
    // single failure also checks the singular title.
    ASSERT_NE(mainView(second)->failuresSheet(), nullptr);
    EXPECT_EQ(mainView(second)->failuresSheet()->title(), QStringLiteral("1 file failed to import"));
}

} // namespace
} // namespace frondel::test

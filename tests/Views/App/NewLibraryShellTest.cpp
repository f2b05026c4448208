// The shell's ways to the New Library sheet: File > New Library…, the
// welcome screen, the open panel's offer for an empty folder, and the one
// sheet per request over the active window.
#include "Harness/AppTestFixture.h"

#include "Views/App/AppMenus.h"
#include "Views/App/NewLibraryPresenter.h"
#include "Views/App/RootView.h"
#include "Views/App/SheetShade.h"
#include "Views/App/WelcomeView.h"
#include "Views/Sheets/NewLibrarySheet.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace frondel::test {
namespace {

using Command = AppMenus::Command;

class NewLibraryShellTest : public AppFixture
{
protected:
    QList<NewLibrarySheet *> sheets() const
    {
        QList<NewLibrarySheet *> all;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *sheet = qobject_cast<NewLibrarySheet *>(w); sheet && sheet->isVisible())
                all << sheet;
        }
        return all;
    }
};

TEST_F(NewLibraryShellTest, MenuItemFollowsTheJobSlotAndAsksOnce)
{
    BrowserWindow *window = openWindow();
    QAction *item = window->menus()->action(Command::NewLibrary);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), QStringLiteral(u"New Library\u2026"));
    EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    EXPECT_TRUE(item->isEnabled()); // no library needed

    store->open(makeLibrary());
    auto job = LibraryStoreTestAccess::takeJobSlot(*store);
    LibraryStoreTestAccess::setImportProgress(*store, LibraryStore::ImportProgress{});
    settle();
    EXPECT_FALSE(item->isEnabled());
    LibraryStoreTestAccess::endJob(*store, job);
    settle();
    EXPECT_TRUE(item->isEnabled());

    item->trigger();
    settle();
    ASSERT_TRUE(store->newLibraryRequest());
    ASSERT_EQ(sheets().size(), 1);
    NewLibrarySheet *sheet = sheets().first();
    EXPECT_EQ(sheet->request(), *store->newLibraryRequest());
    EXPECT_TRUE(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);

    // Closing the sheet, however, clears the request.
    sheet->reject();
    settle();
    EXPECT_FALSE(store->newLibraryRequest());
    EXPECT_TRUE(sheets().isEmpty());
}

TEST_F(NewLibraryShellTest, OneSheetOverTheActiveWindowWithTwoWindowsOpen)
{
    store->open(makeLibrary());
    BrowserWindow *first = openWindow();
    windows->openBrowserWindow(BrowserRequest::newWindow());
    settle();
    ASSERT_EQ(windows->browserWindows().size(), 2);

    const QString folder = makeTempDir(QStringLiteral("empty"));
    store->setNewLibraryRequest(LibraryStore::NewLibraryRequest{QUuid::createUuid(), folder});
    settle();
    ASSERT_EQ(sheets().size(), 1);
    NewLibrarySheet *sheet = sheets().first();
    EXPECT_EQ(sheet->parentWidget(), windows->windowForAlerts());
    EXPECT_EQ(sheet->model().folder(), folder);
    Q_UNUSED(first)

    // The same request again shows nothing new; a newer one replaces it.
    store->setNewLibraryRequest(store->newLibraryRequest());
    settle();
    EXPECT_EQ(sheets().size(), 1);
    store->setNewLibraryRequest(LibraryStore::NewLibraryRequest{QUuid::createUuid(), std::nullopt});
    settle();
    ASSERT_EQ(sheets().size(), 1);
    EXPECT_FALSE(sheets().first()->model().folder());
    EXPECT_TRUE(store->newLibraryRequest()); // the replaced sheet left it alone
}

TEST_F(NewLibraryShellTest, WelcomeButtonAndTheOfferForAnEmptyFolder)
{
    BrowserWindow *window = openWindow();
    WelcomeView *welcome = window->rootView()->welcomeView();
    welcome->newLibraryButton()->click();
    settle();
    ASSERT_TRUE(store->newLibraryRequest());
    ASSERT_EQ(sheets().size(), 1);
    sheets().first()->reject();
    settle();

    const QString empty = makeTempDir(QStringLiteral("Shoots"));
    alerts.answers.push_back(0); // Create Library Here
    EXPECT_TRUE(welcome->dropPaths({empty}));
    settle();
    ASSERT_EQ(sheets().size(), 1);
    EXPECT_EQ(sheets().first()->model().folder(), empty);
    EXPECT_TRUE(sheets().first()->model().canCreate());
}

// The welcome content is covered by the sheet; the window behind it is
// shaded for as long as a sheet or an alert waits over it, so it never reads
// as an emptied window, and only a window-modal dialog shades its window.
TEST_F(NewLibraryShellTest, TheWindowIsShadedBehindASheetUntilTheSheetCloses)
{
    BrowserWindow *window = openWindow();
    WelcomeView *welcome = window->rootView()->welcomeView();
    ASSERT_FALSE(SheetShade::shadeOf(window));

    welcome->newLibraryButton()->click();
    settle();
    ASSERT_EQ(sheets().size(), 1);
    QWidget *shade = SheetShade::shadeOf(window);
    ASSERT_TRUE(shade);
    EXPECT_TRUE(shade->isVisible());
    EXPECT_EQ(shade->geometry(), window->rect());
    EXPECT_TRUE(shade->testAttribute(Qt::WA_TransparentForMouseEvents));

    // It follows the window's size, and a second sheet keeps it up until
    // both are gone.
    window->resize(window->size() + QSize(40, 30));
    settle();
    EXPECT_EQ(shade->geometry(), window->rect());
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Alert"), QStringLiteral("Text"),
                                  QMessageBox::Ok, window);
    alert->setWindowModality(Qt::WindowModal);
    alert->show();
    settle();
    sheets().first()->reject();
    settle();
    EXPECT_TRUE(SheetShade::shadeOf(window));
    delete alert;
    settle();
    EXPECT_FALSE(SheetShade::shadeOf(window));

    // An application-modal dialog is no sheet.
    QMessageBox modal(QMessageBox::Warning, QStringLiteral("Alert"), QStringLiteral("Text"), QMessageBox::Ok, window);
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    settle();
    EXPECT_FALSE(SheetShade::shadeOf(window));
    modal.hide();
}

} // namespace
} // namespace frondel::test

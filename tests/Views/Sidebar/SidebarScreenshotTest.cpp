// Pictures of the sidebar's menus, naming dialogs, a drop highlight and the
// view drop sheet over real clips, for a person to look at. Skipped unless
// FRONDEL_SCREENSHOT_DIR names a folder; run under a real display with
// FRONDEL_SCREENSHOT_DIR=/tmp/shots FRONDEL_TEST_PLATFORM=xcb xvfb-run -a
// build/bin/views_tests --gtest_filter='SidebarScreenshot*'
#include "Harness/AppTestFixture.h"
#include "Browser/BrowserState.h"
#include "Views/App/BrowserWindow.h"
#include "Views/App/MainView.h"
#include "Views/App/RootView.h"
#include "Views/Sheets/ViewDropSheet.h"
#include "Views/Sidebar/NewTagSheet.h"
#include "Views/Sidebar/SidebarDialogs.h"
#include "Views/Sidebar/SidebarModel.h"
#include "Views/Sidebar/SidebarNameDialog.h"
#include "Views/Sidebar/SidebarView.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>

namespace frondel::test {
namespace {

// Fills a small library through the store, opens a browser window on it and saves PNG grabs of the
// sidebar's states one after another. The data comes first because the window, menus and dialogs
// all draw on it; the tag ids, the saved view and the browser's selection are then reused from
// step to step. Each state is dismissed or replaced before the next is pictured. The checks cover
// only that things exist and that pictures were saved, leaving their look to the viewer.
class SidebarScreenshot : public AppFixture
{
};

TEST_F(SidebarScreenshot, MenusDialogsDropAndSheet)
{
    const QString shots = qEnvironmentVariable("FRONDEL_SCREENSHOT_DIR");
    // An unset variable and an empty one both skip the test.
    if (shots.isEmpty())
        GTEST_SKIP() << "FRONDEL_SCREENSHOT_DIR is not set";
    // Saving a picture does not create folders, so the path is made first; mkpath() also succeeds
    // when it already exists.
    QDir().mkpath(shots);

    store->open(makeLibrary());
    for (const char *name : {"harbour", "market", "ridge"})
        addClip(QString::fromLatin1(name), QString::fromLatin1(name) + ".mp4");
    store->reload();
    store->createField("Places", FieldType::MultiSelect, QString(), ScaleSymbol::Star, FieldAIMode::Ai, false);
    // The id is read as that of the last field, so this must happen before the next createField()
    // call.
    const qint64 places = *store->fields().last().id;
    store->createField("Shot", FieldType::SingleSelect, QString(), ScaleSymbol::Star, FieldAIMode::Ai, false);
    const qint64 shot = *store->fields().last().id;
    store->createField("Mood", FieldType::MultiSelect, QString(), ScaleSymbol::Star, FieldAIMode::Ai, false);
    store->createField("Rating", FieldType::Scale, QString(), ScaleSymbol::Star, FieldAIMode::Ai, false);
    for (const char *tag : {"Harbour", "Market", "Ridge"})
        store->createTag(tag, places);
    for (const char *tag : {"Close", "Wide"})
        store->createTag(tag, shot);
    // Keeps only the Places tags, leaving out Close and Wide. Later steps take the first as
    // Harbour and at(1) as Market, which holds in creation order and in alphabetical order alike.
    QList<qint64> placeIDs;
    for (const FieldOption &tag : store->tags()) {
        if (tag.fieldId == places)
            placeIDs << *tag.id;
    }
    store->setColor(QStringLiteral("#34C759"), {placeIDs.first()});
    store->setColor(QStringLiteral("#007AFF"), {placeIDs.last()});
    // Both conditions must hold: the Harbour tag and a fuzzy match for "boats" in the prose.
    const std::optional<SavedView> view = store->createView(
        "Harbour close-ups", ActiveFilters{FilterNode::group(
                                 FilterNode::GroupOp::All,
                                 {FilterNode::tags(places, FilterNode::TagMode::AnyOf, {placeIDs.first()}),
                                  FilterNode::text(FilterNode::TextTarget::prose(), FilterNode::TextMode::Fuzzy,
                                                   QStringLiteral("boats"))})});
    ASSERT_TRUE(view);

    BrowserWindow *window = windows->openFirstBrowserWindow();
    ASSERT_TRUE(window);
    window->resize(1100, 700);
    window->show();
    // qWait() keeps the event loop running, so the window can lay out and paint before it is used.
    QTest::qWait(300);
    MainView *main = window->rootView()->mainView();
    ASSERT_TRUE(main);
    auto *sidebar = qobject_cast<SidebarView *>(main->sidebar());
    ASSERT_TRUE(sidebar);
    BrowserState &browser = window->browser();

    // A drop highlight on a tag row.
    const QModelIndex market = sidebar->model().indexOf(SidebarSelection::tag(placeIDs.at(1)));
    // Set directly on the model, so no drag has to be simulated. It is cleared after the grab to
    // keep the highlight out of later pictures.
    sidebar->model().setDropTarget(market);
    QTest::qWait(200);
    EXPECT_TRUE(sidebar->grab().save(shots + "/sidebar-drop.png"));
    sidebar->model().setDropTarget({});

    // Menus.
    browser.selectAll();
    // Saves the row's menu and, if a submenu is named by its visible text, that one too:
    // "menu-tag" with "Color" gives menu-tag.png and menu-tag-Color.png. A failed ASSERT in here
    // leaves only the lambda, so the remaining pictures are still tried.
    const auto shootMenu = [&](const QModelIndex &index, const QString &name, const QString &submenu = {}) {
        QMenu menu(sidebar);
        ASSERT_TRUE(sidebar->buildContextMenu(menu, index));
        // popup() returns at once, where exec() would block until the menu closed and leave no
        // chance to grab it.
        menu.popup(sidebar->mapToGlobal(QPoint(120, 120)));
        QTest::qWait(200);
        EXPECT_TRUE(menu.grab().save(shots + "/" + name + ".png"));
        if (!submenu.isEmpty()) {
            for (QAction *action : menu.actions()) {
                // Plain actions have no menu, so the pointer is tested along with the text.
                if (action->text() == submenu && action->menu()) {
                    action->menu()->popup(sidebar->mapToGlobal(QPoint(300, 120)));
                    QTest::qWait(200);
                    EXPECT_TRUE(action->menu()->grab().save(shots + "/" + name + "-" + submenu + ".png"));
                    action->menu()->close();
                }
            }
        }
        menu.close();
    };
    shootMenu(market, "menu-tag", "Color");
    shootMenu(market, "menu-tag-move", "Move to Property");
    // The heading is reached as the parent of one of its tag rows.
    shootMenu(sidebar->model().indexOf(SidebarSelection::tag(placeIDs.first())).parent(), "menu-heading");
    shootMenu(sidebar->model().indexOf(SidebarSelection::view(*view->id)), "menu-view");

    // Dialogs.
    sidebar->dialogs().renameTag(store->tagsByID().value(placeIDs.at(1)));
    QTest::qWait(300);
    // Both name dialogs are reached through nameDialog(), so this one is saved before
    // newCategory() is called.
    EXPECT_TRUE(sidebar->dialogs().nameDialog()->grab().save(shots + "/rename-tag.png"));
    sidebar->dialogs().newCategory(store->tagsByID().value(placeIDs.at(1)));
    QTest::qWait(300);
    EXPECT_TRUE(sidebar->dialogs().nameDialog()->grab().save(shots + "/new-property.png"));
    sidebar->dialogs().newTag(places);
    sidebar->dialogs().newTagSheet()->nameField()->setText("Lighthouse");
    QTest::qWait(300);
    EXPECT_TRUE(sidebar->dialogs().newTagSheet()->grab().save(shots + "/new-tag.png"));
    // Cancels the sheet, so it is out of the way when the whole window is grabbed.
    sidebar->dialogs().newTagSheet()->reject();
    EXPECT_TRUE(window->grab().save(shots + "/window.png"));

    // The view drop sheet.
    LibraryStore::ViewDropRequest request;
    request.itemIDs = browser.selectedItemIDs();
    request.viewId = *view->id;
    // Fills the same pending request that a drop on a view row sets, which brings up the sheet
    // without a drag. The clips are those chosen by selectAll() before the menus.
    browser.setPendingViewDrop(request);
    QTest::qWait(300);
    ASSERT_TRUE(main->viewDropSheet());
    EXPECT_TRUE(main->viewDropSheet()->grab().save(shots + "/view-drop-sheet.png"));
    main->viewDropSheet()->reject();
}

} // namespace
} // namespace frondel::test

// The sidebar over the browser-state fixture library: its rows, counts and
// choosing rows.
#include "Harness/BrowserStateFixture.h"
#include "Harness/ClipCountsWait.h"
#include "Support/AppDefaults.h"
#include "Support/WindowOpener.h"
#include "Views/Sidebar/SidebarLibraryCard.h"
#include "Views/Sidebar/SidebarModel.h"
#include "Views/Sidebar/SidebarView.h"

#include <QTest>
#include <QTreeView>

namespace frondel {
namespace {

using test::waitUntil;
using Kind = SidebarModel::RowKind;

// One line per entry, so a failed comparison reads as two outlines.
class SidebarViewTest : public test::BrowserStateFixture
{
protected:
    // Every row as "title [count]" with two spaces per level, in order;
    // counts shown as "(n)" for pills.
    static QStringList outline(const SidebarModel &model, const QModelIndex &parent = {}, int depth = 0)
    {
        QStringList lines;
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex index = model.index(r, 0, parent);
            QString line = QString(depth * 2, QLatin1Char(' ')) + index.data().toString();
            const QVariant count = index.data(SidebarModel::CountRole);
            if (count.isValid()) {
                const bool pill = SidebarModel::CountStyle(index.data(SidebarModel::CountStyleRole).toInt())
                    == SidebarModel::CountStyle::Pill;
                line += pill ? QStringLiteral(" (%1)").arg(count.toInt()) : QStringLiteral(" %1").arg(count.toInt());
            }
            lines << line << outline(model, index, depth + 1);
        }
        return lines;
    }

    // What the store does after a write: catalog, clip counts, the
    // browser's counts.
    // The store's clip counts (the described count decides the tagging
    // hint) and the window's sidebar counts, both read off the GUI thread.
    void refresh(BrowserState &browser)
    {
        store->reloadCatalog();
        store->reloadClipCounts();
        browser.reloadCounts();
        waitForCounts(browser);
        ASSERT_TRUE(test::waitForClipCounts(*store));
    }

    static QPoint centerOf(const QTreeView &list, const QModelIndex &index)
    {
        return list.visualRect(index).center();
    }
};

TEST_F(SidebarViewTest, RowsAndCountsFollowTheLibrary)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    SidebarView sidebar(*store, browser);

    // Archived E counts in All Clips and Archive only; In Progress is the
    // new D plus the draft C; the text property Notes has no group.
    EXPECT_EQ(test::lines(outline(sidebar.model())), test::lines({
                                                         QStringLiteral("All Clips 6"),
                                                         QStringLiteral("In Progress (2)"),
                                                         QStringLiteral("Archive 1"),
                                                         QStringLiteral("Views"),
                                                         QStringLiteral("  Beach clips"),
                                                         QStringLiteral("Properties"),
                                                         QStringLiteral("  Places"),
                                                         QStringLiteral("    Beach 2"),
                                                         QStringLiteral("    City 1"),
                                                         QStringLiteral("    Mountain 1"),
                                                         QStringLiteral("    People 1"),
                                                         QStringLiteral("  Drone"),
                                                         QStringLiteral("    Yes 2"),
                                                         QStringLiteral("    No 2"),
                                                         QStringLiteral("  Rating"),
                                                         QStringLiteral("    ★★★★★ 1"),
                                                         QStringLiteral("    ★★★★ & up 2"),
                                                         QStringLiteral("    ★★★ & up 3"),
                                                     }));
    EXPECT_EQ(sidebar.libraryCard().count(), 3);

    // Row values.
    const SidebarModel &model = sidebar.model();
    EXPECT_EQ(model.selection(model.indexOf(SidebarSelection::tag(beach))), SidebarSelection::tag(beach));
    EXPECT_TRUE(model.indexOf(SidebarSelection::boolValue(drone, false)).isValid());
    EXPECT_TRUE(model.indexOf(SidebarSelection::scaleAtLeast(rating, 3)).isValid());
    EXPECT_TRUE(model.indexOf(SidebarSelection::view(beachView)).isValid());

    // Nothing new or draft: no pill at all; counts update in place.
    execute(QStringLiteral("UPDATE mediaItem SET status = 'ready' WHERE id IN ('C', 'D')"));
    refresh(browser);
    const QModelIndex inProgress = model.indexOf(SidebarSelection::shelf(Shelf::InProgress));
    EXPECT_FALSE(inProgress.data(SidebarModel::CountRole).isValid());
    EXPECT_EQ(sidebar.libraryCard().count(), 5);
}

TEST_F(SidebarViewTest, HintsForEmptySectionsAndUntaggedLibraries)
{
    openFixtureLibrary();
    execute(QStringLiteral("DELETE FROM savedView"));
    execute(QStringLiteral("DELETE FROM mediaFieldOption"));
    execute(QStringLiteral("UPDATE mediaItem SET description = ''"));
    BrowserState &browser = addBrowser();
    refresh(browser);
    SidebarView sidebar(*store, browser);
    const QStringList rows = outline(sidebar.model());
    EXPECT_TRUE(rows.contains(QStringLiteral("  Save a filter as a view and it lives here.")));
    EXPECT_EQ(rows.last(), QStringLiteral("  Counts fill as clips are tagged."));

    // One tagged clip removes the hint.
    execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES ('A', %1)").arg(beach));
    browser.reloadCounts();
    waitForCounts(browser);
    EXPECT_FALSE(outline(sidebar.model()).contains(QStringLiteral("  Counts fill as clips are tagged.")));

    // Without properties: the hint whose link opens Settings on its tab.
    struct RecordingOpener final : WindowOpener
    {
        int settings = 0;
        void openBrowserWindow(const BrowserRequest &) override {}
        void openPageWindow(const PageRequest &) override {}
        void openSettings() override { ++settings; }
    } opener;
    WindowOpener::install(&opener);
    for (const char *table : {"mediaFieldValue", "mediaFieldOption", "fieldOption", "field"})
        execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
    refresh(browser);
    const SidebarModel &model = sidebar.model();
    const QModelIndex properties = model.index(4, 0);
    ASSERT_EQ(model.rowCount(properties), 1);
    const QModelIndex hint = model.index(0, 0, properties);
    EXPECT_EQ(hint.data().toString(), QStringLiteral("Properties shape how the AI tags."));
    sidebar.resize(260, 600);
    sidebar.show();
    QTest::mouseClick(sidebar.list().viewport(), Qt::LeftButton, {}, centerOf(sidebar.list(), hint));
    EXPECT_EQ(opener.settings, 1);
    EXPECT_EQ(AppDefaults::string(QString::fromLatin1(SidebarView::kSettingsTabKey)), QStringLiteral("properties"));
    WindowOpener::install(nullptr);
}

TEST_F(SidebarViewTest, ChoosingRowsShowsThePendingRowFirstAndTheCardForTheLibrary)
{
    openFixtureLibrary();
    BrowserState &browser = addBrowser();
    SidebarView sidebar(*store, browser);
    sidebar.resize(260, 700);
    sidebar.show();
    QTreeView &list = sidebar.list();
    const SidebarModel &model = sidebar.model();

    // The Library shelf is current: the card is selected, no list row is.
    EXPECT_TRUE(sidebar.libraryCard().isSelected());
    EXPECT_TRUE(list.selectionModel()->selectedIndexes().isEmpty());

    // A click highlights the row at once, before the switch.
    const QModelIndex beachRow = model.indexOf(SidebarSelection::tag(beach));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centerOf(list, beachRow));
    EXPECT_EQ(browser.pendingSidebarSelection(), SidebarSelection::tag(beach));
    EXPECT_EQ(browser.sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
    EXPECT_EQ(list.selectionModel()->selectedIndexes(), QModelIndexList{beachRow});
    EXPECT_FALSE(sidebar.libraryCard().isSelected());
    ASSERT_TRUE(waitUntil([&] { return browser.sidebarSelection() == SidebarSelection::tag(beach); }));
    EXPECT_EQ(listed(browser), QStringLiteral("C A"));

    // Sections, headings and hints cannot be chosen.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centerOf(list, model.index(3, 0)));
    const QModelIndex placesGroup = model.indexOf(SidebarSelection::tag(beach)).parent();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centerOf(list, placesGroup));
    EXPECT_FALSE(browser.pendingSidebarSelection().has_value());
    EXPECT_EQ(browser.sidebarSelection(), SidebarSelection::tag(beach));

    // A row chosen elsewhere (the card) clears the list's selection.
    QTest::mouseClick(&sidebar.libraryCard(), Qt::LeftButton);
    EXPECT_TRUE(sidebar.libraryCard().isSelected());
    EXPECT_TRUE(list.selectionModel()->selectedIndexes().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return browser.sidebarSelection() == SidebarSelection::shelf(Shelf::Library); }));

    // A collapsed group stays collapsed across a catalog reload.
    list.collapse(placesGroup);
    EXPECT_EQ(sidebar.collapsedFields(), QSet<qint64>{places});
    refresh(browser);
    const QModelIndex placesAgain = model.indexOf(SidebarSelection::tag(beach)).parent();
    EXPECT_FALSE(list.isExpanded(placesAgain));
    EXPECT_TRUE(list.isExpanded(model.indexOf(SidebarSelection::boolValue(drone, true)).parent()));
}

} // namespace
} // namespace frondel

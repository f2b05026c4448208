// One selection, three places: what the user selects with clicks and keys
// in the grid or the table is exactly what the browser holds (clips, anchor,
// lead), what the grid paints as selected, and what the table shows, also
// when the table is shown again after the selection changed while it was
// hidden.
#include "Harness/BrowserStateFixture.h"

#include "Views/Browser/BrowserClipArea.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Browser/ClipTableModel.h"
#include "Views/Browser/ClipTableView.h"

#include <QHeaderView>
#include <QTest>

using namespace frondel;
using namespace frondel::test;

namespace {

class ClipSelectionTest : public BrowserStateFixture
{
protected:
    void TearDown() override
    {
        area.reset();
        BrowserStateFixture::TearDown();
    }

    // A new window on the All shelf, oldest import first: A B C D E F.
    BrowserState &openArea(BrowserLayout layout)
    {
        area.reset();
        if (!store || !store->hasLibrary())
            openFixtureLibrary();
        BrowserState &browser = addBrowser(BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
        browser.setSortOrder(sortBy(ClipSortKey::Kind::Imported, true));
        browser.setLayout(layout);
        waitForReload(browser);
        area = std::make_unique<BrowserClipArea>(*store, browser);
        area->resize(1500, 700);
        area->show();
        QCoreApplication::processEvents();
        return browser;
    }

    // The clips the grid paints as selected, in list order.
    QString gridSelected() const
    {
        QStringList ids;
        const ClipGridModel &model = *area->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            if (index.data(ClipGridModel::IsSelectedRole).toBool())
                ids << index.data(ClipGridModel::IdRole).toString();
        }
        return ids.join(QLatin1Char(' '));
    }

    // The rows the table shows as selected (whole rows only), in row order,
    // and its current row.
    QString tableSelected() const
    {
        QStringList ids;
        for (const QModelIndex &index : area->table()->selectionModel()->selectedRows())
            ids << area->tableModel()->idAt(index.row());
        ids.sort();
        return ids.join(QLatin1Char(' '));
    }
    QString tableCurrent() const
    {
        const QModelIndex current = area->table()->currentIndex();
        return current.isValid() ? area->tableModel()->idAt(current.row()) : QString();
    }
    // Only whole rows: a partly selected row would show as selected cells.
    int tableSelectedCells() const { return int(area->table()->selectionModel()->selectedIndexes().size()); }

    QPoint rowPoint(const QString &clip) const
    {
        ClipTableView &table = *area->table();
        const int row = *area->tableModel()->rowOf(clip);
        return QPoint(table.columnViewportPosition(area->tableModel()->columnOf(QStringLiteral("name"))) + 20,
                      table.rowViewportPosition(row) + 10);
    }

    std::unique_ptr<BrowserClipArea> area;
};

// A step of what the user does: in the grid, clicks reach the browser as
// the grid's mouse hands them on and keys are pressed on the grid; in the
// table, both are the table's own.
struct Step
{
    enum Kind { Click, ShiftClick, CommandClick, Key } kind;
    QString clip; // clicks
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = {};
};
Step click(const char *clip) { return {Step::Click, QString::fromLatin1(clip)}; }
Step shiftClick(const char *clip) { return {Step::ShiftClick, QString::fromLatin1(clip)}; }
Step commandClick(const char *clip) { return {Step::CommandClick, QString::fromLatin1(clip)}; }
Step key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { return {Step::Key, QString(), key, modifiers}; }

struct SelectionCase
{
    const char *name;
    BrowserLayout layout; // where the steps are taken
    QList<Step> steps;
    const char *selected; // the clips, sorted
    const char *anchor;   // "" for none
    const char *lead;     // "" for none
};

} // namespace

TEST_F(ClipSelectionTest, EveryViewShowsExactlyTheBrowsersSelection)
{
    const QList<SelectionCase> cases{
        {"select all in the grid", BrowserLayout::Grid, {key(Qt::Key_A, Qt::ControlModifier)}, "A B C D E F", "A", "F"},
        {"select all keeps the anchor of a click",
         BrowserLayout::Grid,
         {click("C"), key(Qt::Key_A, Qt::ControlModifier)},
         "A B C D E F",
         "C",
         "F"},
        {"a shift-click range", BrowserLayout::Grid, {click("B"), shiftClick("E")}, "B C D E", "B", "E"},
        {"a range shrunk by a second shift-click",
         BrowserLayout::Grid,
         {click("E"), shiftClick("A"), shiftClick("D")},
         "D E",
         "E",
         "D"},
        {"select all, then one deselected",
         BrowserLayout::Grid,
         {key(Qt::Key_A, Qt::ControlModifier), commandClick("D")},
         "A B C E F",
         "D",
         "F"},
        {"a range, then its lead deselected",
         BrowserLayout::Grid,
         {click("B"), shiftClick("D"), commandClick("D")},
         "B C",
         "D",
         ""},
        {"select all, then cleared", BrowserLayout::Grid, {key(Qt::Key_A, Qt::ControlModifier), key(Qt::Key_Escape)}, "",
         "", ""},
        {"select all in the table after a click",
         BrowserLayout::Table,
         {click("B"), key(Qt::Key_A, Qt::ControlModifier)},
         "A B C D E F",
         "A",
         "B"},
        {"select all in the table from the first row",
         BrowserLayout::Table,
         {click("A"), key(Qt::Key_A, Qt::ControlModifier)},
         "A B C D E F",
         "B",
         "A"}, // the rows in order but for the lead, which comes last
        {"a shift-click range over every row in the table, upwards",
         BrowserLayout::Table,
         {click("F"), shiftClick("A")},
         "A B C D E F",
         "F",
         "A"},
        {"a shift-click range in the table", BrowserLayout::Table, {click("B"), shiftClick("E")}, "B C D E", "B", "E"},
        {"a range in the table, then one deselected",
         BrowserLayout::Table,
         {click("B"), shiftClick("E"), commandClick("C")},
         "B D E",
         "B",
         "E"}, // the table hands its rows on: the last selected one leads
    };
    for (const SelectionCase &c : cases) {
        SCOPED_TRACE(c.name);
        BrowserState &browser = openArea(c.layout);
        const bool inTable = c.layout == BrowserLayout::Table;
        QWidget *keys = inTable ? static_cast<QWidget *>(area->table()) : area->grid();
        for (const Step &step : c.steps) {
            if (step.kind == Step::Key) {
                QTest::keyClick(keys, step.key, step.modifiers);
                continue;
            }
            const Qt::KeyboardModifiers modifiers = step.kind == Step::ShiftClick     ? Qt::ShiftModifier
                                                    : step.kind == Step::CommandClick ? Qt::ControlModifier
                                                                                      : Qt::NoModifier;
            if (inTable) {
                QTest::mouseClick(area->table()->viewport(), Qt::LeftButton, modifiers, rowPoint(step.clip));
            } else {
                BrowserState::ClickModifiers clickModifiers;
                if (step.kind == Step::ShiftClick)
                    clickModifiers = LibraryStore::ClickModifier::Shift;
                else if (step.kind == Step::CommandClick)
                    clickModifiers = LibraryStore::ClickModifier::Command;
                browser.click(step.clip, clickModifiers);
            }
        }
        QCoreApplication::processEvents();

        EXPECT_EQ(sorted(browser.selectedItemIDs()), QLatin1String(c.selected));
        EXPECT_EQ(browser.selectionAnchorID().value_or(QString()), QLatin1String(c.anchor));
        EXPECT_EQ(browser.leadSelectionID().value_or(QString()), QLatin1String(c.lead));
        EXPECT_EQ(gridSelected(), QLatin1String(c.selected));

        // The other layout, and back: the table shows the selection when
        // it is shown again, and the browser's is left as it was.
        browser.setLayout(inTable ? BrowserLayout::Grid : BrowserLayout::Table);
        QCoreApplication::processEvents();
        browser.setLayout(BrowserLayout::Table);
        QCoreApplication::processEvents();
        ASSERT_TRUE(area->table()->isVisible());
        EXPECT_EQ(tableSelected(), QLatin1String(c.selected));
        EXPECT_EQ(tableSelectedCells(),
                  int(browser.selectedItemIDs().size()) * area->tableModel()->columnCount());
        if (*c.lead) {
            EXPECT_EQ(tableCurrent(), QLatin1String(c.lead));
        }
        EXPECT_EQ(sorted(browser.selectedItemIDs()), QLatin1String(c.selected));
        EXPECT_EQ(browser.leadSelectionID().value_or(QString()), QLatin1String(c.lead));
    }
}

// Select all in the table, from a selection of scattered rows: the browser
// takes every clip in one change, never the empty selection the table
// passes through, and shares the list's own set.
TEST_F(ClipSelectionTest, TheTablesSelectAllReachesTheBrowserInOneChange)
{
    BrowserState &browser = openArea(BrowserLayout::Table);
    ClipTableView &table = *area->table();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(QStringLiteral("B")));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(QStringLiteral("D")));
    ASSERT_EQ(sorted(browser.selectedItemIDs()), QLatin1String("B D"));

    QStringList seen;
    QObject watching;
    QObject::connect(&browser, &BrowserState::selectedItemIDsChanged, &watching,
                     [&]() { seen << sorted(browser.selectedItemIDs()); });
    QTest::keyClick(&table, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::processEvents();

    EXPECT_EQ(seen, QStringList{QStringLiteral("A B C D E F")});
    EXPECT_TRUE(browser.selectsEveryListedClip());
    EXPECT_EQ(browser.leadSelectionID().value_or(QString()), QLatin1String("D"));
    EXPECT_EQ(tableSelected(), QLatin1String("A B C D E F"));
    EXPECT_EQ(tableSelectedCells(), 6 * area->tableModel()->columnCount());
    EXPECT_EQ(gridSelected(), QLatin1String("A B C D E F"));
}

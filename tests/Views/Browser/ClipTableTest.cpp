// The clip table over a real store on the fixture library: its cells, its
// columns following the properties and the column state, sorting through
// the browser, the header menu, the selection and keys, the context menu
// and the skeleton's geometry.
#include "Harness/BrowserStateFixture.h"
#include "Views/Editor/MediaWindowController.h"

#include "Browser/TableColumnState.h"
#include "Support/Alerts.h"
#include "Support/AppEvents.h"
#include "Support/Desktop.h"
#include "Views/Browser/BrowserClipArea.h"
#include "Views/Browser/ClipContextMenu.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Browser/ClipTableModel.h"
#include "Views/Browser/ClipTableView.h"
#include "Views/Browser/GhostClips.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace frondel;
using namespace frondel::test;

namespace {

// Takes the place of the real desktop and turns each call into one string, the verb, a space and
// the path. Both kinds of call share one list, so a single comparison checks what was asked for
// and in which order.
class RecordingDesktop final : public Desktop
{
public:
    void revealInFileManager(const QString &path) override { calls << QStringLiteral("reveal ") + path; }
    void open(const QString &path) override { calls << QStringLiteral("open ") + path; }
    QStringList calls;
};

// Answers an alert at once with a preset value, so code that asks the user runs straight through
// in a test with no dialog waiting for a click.
class RecordingAlerts final : public Alerts
{
public:
    // The answer is read at the moment of the call, so a test sets it before it triggers the
    // action that asks. The alert is stored first, which lets a test check title and message even
    // for a cancelled question.
    int run(const Alert &alert, QObject *) override
    {
        shown.append(alert);
        return answer;
    }
    QList<Alert> shown;
    // The default of -1 stands for a cancelled question: with it the context menu's reset leaves
    // the clips as they were.
    int answer = -1;
};

class ClipTableTest : public BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        // Both recorders are handed over by address and are members of this fixture, so TearDown
        // has to take them out again before the fixture is destroyed.
        Desktop::install(&desktop);
        Alerts::install(&alerts);
    }
    void TearDown() override
    {
        // The area was built on the store and one of its browsers, so it goes first, while both
        // still exist. The recorders are removed after it, and the base class cleans up last.
        area.reset();
        Alerts::install(nullptr);
        Desktop::install(nullptr);
        BrowserStateFixture::TearDown();
    }

    // The All shelf in table layout, oldest import first: A B C D E F.
    BrowserState &openTable()
    {
        // Sort order and layout are set before the wait, so the area is built over a list that is
        // already loaded in its final order. Events are not processed after show(), unlike a test
        // that needs the window settled first.
        openFixtureLibrary();
        BrowserState &browser = addBrowser(BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
        browser.setSortOrder(sortBy(ClipSortKey::Kind::Imported, true));
        browser.setLayout(BrowserLayout::Table);
        waitForReload(browser);
        area = std::make_unique<BrowserClipArea>(*store, browser);
        area->resize(1500, 700);
        area->show();
        return browser;
    }
    ClipTableModel &model() const { return *area->tableModel(); }
    ClipTableView &table() const { return *area->table(); }
    // Reads the model's cell as text, not the painted pixels, and finds row and column by id, so
    // the cases hold whatever the order of rows or columns. The clip must be listed, because the
    // result of rowOf() is dereferenced directly.
    QString cell(const QString &clip, const QString &column) const
    {
        return model().cell(*model().rowOf(clip), model().columnOf(column)).describe();
    }
    // Property columns are addressed by an id made from the property's number, not by title. That
    // keeps a property titled "Description" apart from the built-in description column.
    QString field(qint64 id) const { return TableColumnState::fieldColumnID(id); }
    QPoint rowPoint(const QString &clip) const
    {
        // The point is in viewport coordinates, 20 pixels into the Name column and 10 below the
        // row's top edge, so mouse events must be sent to the table's viewport and not to the
        // table. It is worked out anew on each call, since sorting, scrolling and moved columns
        // all shift it.
        const int row = *model().rowOf(clip);
        return QPoint(table().columnViewportPosition(model().columnOf(QStringLiteral("name"))) + 20,
                      table().rowViewportPosition(row) + 10);
    }
    // The menu's items: "title" with "[x]" when checked and "(off)" when
    // disabled, "-" for a separator.
    static QString render(const QMenu &menu)
    {
        // The check mark comes before the disabled mark, so an item that is both reads "Name [x]
        // (off)". Joining everything with "|" lets one string comparison cover titles, states and
        // order.
        QStringList items;
        for (const QAction *action : menu.actions()) {
            if (action->isSeparator()) {
                items << QStringLiteral("-");
                continue;
            }
            items << action->text() + (action->isChecked() ? QStringLiteral(" [x]") : QString())
                         + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        }
        return items.join(QLatin1Char('|'));
    }
    // Compares the whole title, count and ellipsis included, and returns the first match or null.
    // Look the action up again after the menu is refilled, because filling replaces the earlier
    // items.
    static QAction *action(const QMenu &menu, const QString &title)
    {
        for (QAction *a : menu.actions()) {
            if (a->text() == title)
                return a;
        }
        return nullptr;
    }

    RecordingDesktop desktop;
    RecordingAlerts alerts;
    // Null until openTable() has run; model(), table() and the helpers built on them need it set.
    std::unique_ptr<BrowserClipArea> area;
};

} // namespace

// Checks the text of the cells first, then the flags that text can't show, then how cells answer
// changed data and a changed column state.
TEST_F(ClipTableTest, CellsShowEachColumnsValueOrADash)
{
    BrowserState &browser = openTable();
    ASSERT_EQ(area->tableModel()->rowCount(), 6);
    EXPECT_TRUE(area->table()->isVisible()) << "the table layout shows the table";
    const QString dash = QStringLiteral("\u2013");
    struct Case
    {
        const char *clip;
        QString column;
        QString expected;
    };
    const Case cases[] = {
        {"A", QStringLiteral("name"), QStringLiteral("Sunset beach walk")},
        {"F", QStringLiteral("name"), QStringLiteral("forest.mov")}, // no name: the file name
        {"A", QStringLiteral("description"), QStringLiteral("warm evening light on the sand")},
        {"B", QStringLiteral("description"), dash},
        {"C", QStringLiteral("status"), QStringLiteral("draft")},
        {"E", QStringLiteral("status"), QStringLiteral("archive")},
        {"A", QStringLiteral("aiStatus"), dash},
        {"A", QStringLiteral("duration"), QStringLiteral("0:30")},
        {"F", QStringLiteral("duration"), dash},
        {"B", QStringLiteral("dimensions"), QStringLiteral("3840 \u00d7 2160")},
        {"F", QStringLiteral("dimensions"), dash},
        {"C", field(places), QStringLiteral("Beach, People")}, // two tags of one property
        {"F", field(places), dash},
        {"A", field(drone), QStringLiteral("Yes")},
        {"B", field(drone), QStringLiteral("No")},
        {"C", field(drone), dash},
        {"A", field(rating), QStringLiteral("5\u00d7star")},
        {"F", field(rating), dash},
        {"A", field(notes), QStringLiteral("golden")},
        {"C", field(notes), dash},
        {"A", QStringLiteral("created"), QStringLiteral("May 3, 2023")},
        {"D", QStringLiteral("created"), QStringLiteral("Jan 1, 2024")}, // no capture date: imported
        {"D", QStringLiteral("imported"), QStringLiteral("Jan 1, 2024")},
        {"A", QStringLiteral("size"), QStringLiteral("300 bytes")},
    };
    // The expected dates and sizes are written in US English, so the locale is fixed before the
    // first cell is read; otherwise the result would depend on the machine running the test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Case &c : cases)
        EXPECT_EQ(cell(QString::fromLatin1(c.clip), c.column), c.expected) << c.clip << " " << c.column.toStdString();

    // Tertiary dashes for missing values, a plain one for a missing duration.
    EXPECT_TRUE(model().cell(*model().rowOf(QStringLiteral("B")), model().columnOf(QStringLiteral("description"))).tertiary);
    // Both missing values read as the same dash through describe(), so the difference in style has
    // to be checked on the cell itself.
    EXPECT_FALSE(model().cell(*model().rowOf(QStringLiteral("F")), model().columnOf(QStringLiteral("duration"))).tertiary);
    // F has no name and shows its file name, which is shortened in the middle so that the start
    // and the extension both stay readable.
    EXPECT_EQ(model().cell(*model().rowOf(QStringLiteral("F")), model().columnOf(QStringLiteral("name"))).elide,
              Qt::ElideMiddle);

    // A scale shown as numbers, and an unknown status.
    execute(QStringLiteral("UPDATE field SET scaleSymbol = 'number' WHERE id = %1").arg(rating));
    // These statements write to the database directly, so the store is told to read the properties
    // and the clips again, and the browser's list is awaited before any cell is compared. B's
    // rating of 3 on a scale of 5 then reads "3/5", and A's status, which matches no known one,
    // falls back to "new".
    execute(QStringLiteral("UPDATE mediaItem SET status = 'lost' WHERE id = 'A'"));
    store->reloadCatalog();
    store->reload();
    waitForReload(browser);
    EXPECT_EQ(cell(QStringLiteral("B"), field(rating)), QStringLiteral("3/5"));
    EXPECT_EQ(cell(QStringLiteral("A"), QStringLiteral("status")), QStringLiteral("new"));

    // Wrapping one column reaches its cells at once.
    browser.tableColumns().setWraps(QStringLiteral("description"), true);
    EXPECT_TRUE(model().cell(0, model().columnOf(QStringLiteral("description"))).wraps);
    EXPECT_FALSE(model().cell(0, model().columnOf(QStringLiteral("name"))).wraps);
}

TEST_F(ClipTableTest, ColumnsFollowThePropertiesAndAnEditRepublishesWithoutAReset)
{
    BrowserState &browser = openTable();
    // The spies are attached after the table has been filled, so the reset and data signals of
    // opening don't count.
    QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model(), &QAbstractItemModel::dataChanged);
    // Reads the model's columns on each call, so the same lambda gives the column order before and
    // after a property is added or deleted.
    const auto ids = [this]() {
        QStringList list;
        for (const ClipTableModel::Column &column : model().columns())
            list << column.id;
        return list.join(QLatin1Char(' '));
    };
    const QString before = ids();
    EXPECT_TRUE(before.contains(QStringLiteral("dimensions %1 %2 %3 %4 created").arg(field(places), field(drone),
                                                                                        field(rating), field(notes))))
        << before.toStdString();

    store->setStatus(ClipStatus::Ready, {QStringLiteral("C")});
    waitForReload(browser);
    EXPECT_EQ(resets.count(), 0);
    // Only a lower bound is checked: how many ranges the change is announced in is left open, as
    // long as it comes as changed data and not as a reset.
    ASSERT_GE(changes.count(), 1);
    EXPECT_EQ(cell(QStringLiteral("C"), QStringLiteral("status")), QStringLiteral("ready"));

    store->createField(QStringLiteral("Description"), FieldType::Text, QString(), ScaleSymbol::Star, FieldAIMode::Ai,
                       false);
    const QString after = ids();
    // Four properties come from the fixture and the new one makes five; the built-in columns have
    // no "field-" in their ids.
    ASSERT_EQ(after.count(QStringLiteral("field-")), 5) << after.toStdString();
    // With n columns, size is at n - 1, imported at n - 2 and created at n - 3, so the newest
    // property is at n - 4. The position matters because the built-in description column has the
    // same title.
    const int added = int(model().columns().size()) - 4; // before created, imported, size
    EXPECT_EQ(model().headerData(added, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Description"));
    EXPECT_EQ(resets.count(), 0) << "a new property adds a column, rows stay";

    // Deleting a property removes its column.
    store->deleteField(store->fields().value(1)); // Drone
    EXPECT_FALSE(ids().contains(field(drone)));
    (void)browser;
}

TEST_F(ClipTableTest, HeaderClicksSortTheBrowserAndItsOrderMovesTheIndicator)
{
    BrowserState &browser = openTable();
    QHeaderView *header = table().horizontalHeader();
    // Header signals and the sort indicator speak of logical columns, which don't change when a
    // section is moved on screen. No property is added or removed in this test, so the two indices
    // stay valid throughout.
    const int name = model().columnOf(QStringLiteral("name"));
    const int size = model().columnOf(QStringLiteral("size"));
    EXPECT_EQ(header->sortIndicatorSection(), model().columnOf(QStringLiteral("imported")));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // The signal is emitted directly, which tests the sorting without depending on where the
    // header is drawn. A first click on a column sorts ascending, and a second on the same column
    // turns the order round.
    emit header->sectionClicked(name);
    EXPECT_EQ(browser.sortOrder(), sortBy(ClipSortKey::Kind::Name, true));
    // The sort order changes at once, but the rows follow only with the reload, so they are read
    // after the wait. The later clicks check just the order and the indicator and need none.
    waitForReload(browser);
    QStringList rows;
    for (int row = 0; row < model().rowCount(); ++row)
        rows << model().idAt(row);
    EXPECT_EQ(rows.join(QLatin1Char(' ')), listed(browser)) << "the table shows the browser's order";
    EXPECT_EQ(model().idAt(0), QStringLiteral("C")) << "Beach volleyball first";
    emit header->sectionClicked(name);
    EXPECT_EQ(browser.sortOrder(), sortBy(ClipSortKey::Kind::Name, false));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    emit header->sectionClicked(size);
    EXPECT_EQ(browser.sortOrder(), sortBy(ClipSortKey::Kind::Size, true));
    EXPECT_EQ(header->sortIndicatorSection(), size);

    // A header without a key changes nothing; relevance or primary scale
    // leave no column marked.
    emit header->sectionClicked(model().columnOf(QStringLiteral("status")));
    EXPECT_EQ(browser.sortOrder(), sortBy(ClipSortKey::Kind::Size, true));
    EXPECT_EQ(header->sortIndicatorSection(), size);
    browser.setSortOrder(sortBy(ClipSortKey::Kind::PrimaryScale, false));
    EXPECT_EQ(header->sortIndicatorSection(), -1);
    // A sort on a property maps back to that property's own column, so the indicator returns after
    // the -1 of an order that has no column.
    browser.setSortOrder(sortBy(ClipSortKey::boolean(drone), false));
    EXPECT_EQ(header->sortIndicatorSection(), model().columnOf(field(drone)));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(ClipTableTest, ColumnStateAppliesByIdAndTheTablesChangesGoBack)
{
    BrowserState &browser = openTable();
    TableColumnState &columns = browser.tableColumns();
    QHeaderView *header = table().horizontalHeader();
    EXPECT_TRUE(columns.isLoaded()) << "the table loads the row's columns";
    EXPECT_TRUE(columns.knownIDs().contains(field(notes)));

    // The calls pass ids and the checks translate them to the model's current indices, as the
    // header knows columns only by number.
    columns.setVisible({QStringLiteral("size"), field(drone)}, false);
    EXPECT_TRUE(table().isColumnHidden(model().columnOf(QStringLiteral("size"))));
    EXPECT_TRUE(table().isColumnHidden(model().columnOf(field(drone))));
    columns.setVisible({QStringLiteral("name")}, false);
    EXPECT_FALSE(table().isColumnHidden(model().columnOf(QStringLiteral("name")))) << "Name always shows";

    TableColumnCustomization custom = columns.customization();
    // Two ids are enough: the listed columns take the first places. Size is still hidden from the
    // step above, yet its visual index is 0, because the header counts hidden sections too.
    custom.order = {QStringLiteral("size"), QStringLiteral("name")};
    custom.widths.insert(QStringLiteral("name"), 333);
    columns.set(custom);
    columns.raiseMenuRevision();
    EXPECT_EQ(header->visualIndex(model().columnOf(QStringLiteral("size"))), 0);
    EXPECT_EQ(header->visualIndex(model().columnOf(QStringLiteral("name"))), 1);
    EXPECT_EQ(header->sectionSize(model().columnOf(QStringLiteral("name"))), 333);

    // The user's resize and move in the table reach the state, and its save.
    header->resizeSection(model().columnOf(QStringLiteral("description")), 150);
    EXPECT_EQ(columns.customization().widths.value(QStringLiteral("description")), 150);
    // moveSection() takes visual positions while columnOf() gives a logical index, hence the
    // conversion. Target 0 is the far left, so duration becomes the first id in the saved order.
    header->moveSection(header->visualIndex(model().columnOf(QStringLiteral("duration"))), 0);
    EXPECT_EQ(columns.customization().order.value(0), QStringLiteral("duration"));
    // The save is delayed, and the test's scheduler is moved forward by exactly that delay instead
    // of waiting in real time. Before this step the change exists only in the column state.
    scheduler.advance(TableColumnState::kSaveDelay);
    const std::optional<QString> stored = store->prefs().view(Shelf::All).columns;
    ASSERT_TRUE(stored.has_value());
    // Parsing the stored text must give back an equal customization, so order, widths and hidden
    // columns all have to survive the round trip.
    EXPECT_EQ(TableColumnCustomization::fromJsonText(*stored), columns.customization());
    EXPECT_FALSE(stored->contains(QStringLiteral("saveState")));
}

TEST_F(ClipTableTest, TheHeaderMenuListsColumnsByIdAndActsOnTheColumnState)
{
    BrowserState &browser = openTable();
    TableColumnState &columns = browser.tableColumns();
    QMenu menu;
    // The second argument is the column whose header was clicked. It decides whether the menu
    // begins with the wrap item and its separator; -1 stands for no column.
    table().fillHeaderMenu(menu, model().columnOf(QStringLiteral("description")));
    // Name is checked but disabled because it can't be hidden. The property columns form a group
    // of their own after the two items that act on all of them.
    EXPECT_EQ(render(menu),
              QStringLiteral("Wrap Text|-|Name [x] (off)|Status [x]|AI status [x]|Description [x]|Duration [x]|"
                             "Dimensions [x]|Created [x]|Imported [x]|Size [x]|-|All Properties [x]|No Properties|-|"
                             "Places [x]|Drone [x]|Rating [x]|Notes [x]|-|Reset"));
    action(menu, QStringLiteral("Wrap Text"))->trigger();
    EXPECT_TRUE(columns.wrapped().contains(QStringLiteral("description")));

    // A yes/no column offers no wrapping; "All Properties" marked hides all.
    table().fillHeaderMenu(menu, model().columnOf(field(drone)));
    EXPECT_TRUE(render(menu).startsWith(QStringLiteral("Name [x] (off)")));
    // The item works as a toggle: all four properties are shown, so triggering it hides them.
    // Showing Drone alone then leaves one of four, a state in which neither "All" nor "No" is
    // marked, and triggering it again shows all four.
    action(menu, QStringLiteral("All Properties"))->trigger();
    for (const qint64 id : {places, drone, rating, notes})
        EXPECT_FALSE(columns.customization().isShown(field(id)));
    table().fillHeaderMenu(menu, -1);
    EXPECT_TRUE(render(menu).contains(QStringLiteral("All Properties|No Properties [x]")));
    action(menu, QStringLiteral("Drone"))->trigger();
    table().fillHeaderMenu(menu, -1);
    EXPECT_TRUE(render(menu).contains(QStringLiteral("All Properties|No Properties|")));
    action(menu, QStringLiteral("All Properties"))->trigger();
    EXPECT_TRUE(columns.customization().isShown(field(notes)));
    // Reset also drops the wrapping of the description column that was switched on at the start of
    // the test.
    action(menu, QStringLiteral("Reset"))->trigger();
    EXPECT_TRUE(columns.wrapped().isEmpty());

    // A property named "Description" is its own column: its header offers
    // the wrap of its own id.
    store->createField(QStringLiteral("Description"), FieldType::Text, QString(), ScaleSymbol::Star, FieldAIMode::Ai,
                       false);
    // The new property is appended, so it is the last one, and the store has already given it the
    // id that its column is named after.
    const qint64 newField = *store->fields().last().id;
    table().fillHeaderMenu(menu, model().columnOf(field(newField)));
    action(menu, QStringLiteral("Wrap Text"))->trigger();
    EXPECT_TRUE(columns.wrapped().contains(field(newField)));
    EXPECT_FALSE(columns.wrapped().contains(QStringLiteral("description")));
    EXPECT_FALSE(render(menu).contains(QStringLiteral("Thumbnail")));
}

TEST_F(ClipTableTest, ClicksKeysAndDoubleClicksGoToTheBrowser)
{
    BrowserState &browser = openTable();
    QWidget *viewport = table().viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowPoint(QStringLiteral("B")));
    EXPECT_EQ(sorted(browser.selectedItemIDs()), QStringLiteral("B"));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowPoint(QStringLiteral("D")));
    EXPECT_EQ(sorted(browser.selectedItemIDs()), QStringLiteral("B C D"));
    EXPECT_EQ(browser.selectionAnchorID(), QStringLiteral("B"));
    EXPECT_EQ(browser.leadSelectionID(), QStringLiteral("D"));
    // Shift with Down extends from the lead, not the anchor: the range B to D grows by the row
    // below D, and B stays the anchor.
    QTest::keyClick(&table(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(sorted(browser.selectedItemIDs()), QStringLiteral("B C D E"));
    EXPECT_EQ(browser.selectionAnchorID(), QStringLiteral("B"));
    EXPECT_EQ(browser.leadSelectionID(), QStringLiteral("E"));

    // A right press never selects.
    QTest::mousePress(viewport, Qt::RightButton, {}, rowPoint(QStringLiteral("A")));
    QTest::mouseRelease(viewport, Qt::RightButton, {}, rowPoint(QStringLiteral("A")));
    EXPECT_EQ(sorted(browser.selectedItemIDs()), QStringLiteral("B C D E"));

    // The browser's selection is mirrored as row ranges.
    browser.select({QStringLiteral("A"), QStringLiteral("F"), QStringLiteral("B")});
    // A and B are neighbouring rows and form one range, F is a second one, hence 2 and not 3. The
    // last clip passed to select() is the lead, so B becomes the current row although F lies
    // further down.
    EXPECT_EQ(table().selectionModel()->selection().size(), 2);
    EXPECT_EQ(model().idAt(table().currentIndex().row()), QStringLiteral("B"));

    QTest::keyClick(&table(), Qt::Key_Space);
    EXPECT_EQ(browser.previewItemID(), QStringLiteral("B"));
    // The quick preview window opens on it, for this browser.
    EXPECT_TRUE(MediaWindowController::quickView().isVisible());
    EXPECT_EQ(MediaWindowController::quickView().browser(), &browser);
    // The quick preview is one shared window that outlasts this test's table, so it is closed
    // before the next keys are sent.
    MediaWindowController::quickView().close();
    // Delete only asks: the browser holds the clips as a pending deletion until it is confirmed,
    // and so the same clips can be used further on.
    QTest::keyClick(&table(), Qt::Key_Delete);
    ASSERT_TRUE(browser.pendingDeletion().has_value());
    EXPECT_EQ(sorted(browser.pendingDeletion()->ids), QStringLiteral("A B F"));

    // Nothing selected: both keys pass on.
    browser.setPreviewItemID(std::nullopt);
    browser.setPendingDeletion(std::nullopt);
    browser.clearSelection();
    // The events are built by hand because keyClick() doesn't tell whether a key was taken. A key
    // event starts out accepted and is offered to the parent widgets in turn, so false at the end
    // means that neither the table nor a parent used it.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(&table(), &space);
    EXPECT_FALSE(space.isAccepted());
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(&table(), &del);
    EXPECT_FALSE(del.isAccepted());
    EXPECT_FALSE(browser.previewItemID().has_value());
    EXPECT_FALSE(browser.pendingDeletion().has_value());

    // The signal comes from an object shared by the whole application, so the spy starts just
    // before the double click. A count of 1 also shows that the single clicks within a double
    // click open nothing.
    QSignalSpy opened(&AppEvents::shared(), &AppEvents::openPageWindow);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowPoint(QStringLiteral("C")));
    ASSERT_EQ(opened.count(), 1);
    const PageRequest request = opened.first().first().value<PageRequest>();
    EXPECT_EQ(request.id, QStringLiteral("C"));
    EXPECT_FALSE(request.edit);
}

TEST_F(ClipTableTest, TheContextMenuActsOnItsTargetsWithoutSelecting)
{
    BrowserState &browser = openTable();
    browser.select({QStringLiteral("A"), QStringLiteral("C")});
    // C is part of the selection of A and C, so the menu acts on both, which is why its titles say
    // "2 Clips". The entry is a copy taken now and keeps its values through the later reloads.
    const LibraryEntry c = browser.entries({QStringLiteral("C")}).first();
    QMenu menu;
    ClipContextMenu::build(menu, browser, c, nullptr);
    EXPECT_EQ(sorted(browser.selectedItemIDs()), QStringLiteral("A C")) << "opening never selects";
    EXPECT_TRUE(render(menu).startsWith(QStringLiteral("Mark as Ready|Reset 2 Clips\u2026|-|Open|")))
        << render(menu).toStdString();

    // Reset asks first; cancelling changes nothing.
    action(menu, QStringLiteral("Reset 2 Clips\u2026"))->trigger();
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().title, QStringLiteral("Reset 2 clips?"));
    EXPECT_TRUE(alerts.shown.first().message.contains(QStringLiteral("puts the clips back")));
    EXPECT_EQ(cell(QStringLiteral("A"), QStringLiteral("name")), QStringLiteral("Sunset beach walk"));
    // With this answer the clips are reset but their status is not: A loses its name and falls
    // back to its file name "a.mov", while C is still a draft.
    alerts.answer = 1; // Reset, Keep Status
    action(menu, QStringLiteral("Reset 2 Clips\u2026"))->trigger();
    waitForReload(browser);
    EXPECT_EQ(cell(QStringLiteral("A"), QStringLiteral("name")), QStringLiteral("a.mov"));
    EXPECT_EQ(cell(QStringLiteral("C"), QStringLiteral("status")), QStringLiteral("draft"));

    // The original is shown where it lies; a missing one shows the nearest
    // folder of its path that exists.
    const QString original = libraryPath + QStringLiteral("/originals/2024/01/C.mov");
    ClipContextMenu::build(menu, browser, c, nullptr);
    // At this point the folders 2024/01 don't exist, so the search climbs from C.mov up to
    // "originals". The same menu is used again once the file has been created, which shows that
    // the path is looked up when the item is triggered and not when the menu is built.
    action(menu, QStringLiteral("Show in File Manager"))->trigger();
    QDir().mkpath(QFileInfo(original).path());
    QFile file(original);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    action(menu, QStringLiteral("Show in File Manager"))->trigger();
    action(menu, QStringLiteral("Open in Default App"))->trigger();
    EXPECT_EQ(desktop.calls, (QStringList{QStringLiteral("reveal ") + libraryPath + QStringLiteral("/originals"),
                                          QStringLiteral("reveal ") + original, QStringLiteral("open ") + original}));
    action(menu, QStringLiteral("Move 2 Clips to Trash\u2026"))->trigger();
    ASSERT_TRUE(browser.pendingDeletion().has_value());
    EXPECT_EQ(sorted(browser.pendingDeletion()->ids), QStringLiteral("A C"));

    // A clip whose stored path leaves the library is never opened or shown.
    execute(QStringLiteral("UPDATE mediaItem SET relativePath = '../../../etc/passwd' WHERE id = 'C'"));
    // The path was changed in the database only, so the store reads it again and the menu is built
    // from a freshly fetched entry; the copy in c still holds the old path. The recorded calls are
    // cleared so that the empty list speaks for these two actions alone.
    store->reload();
    waitForReload(browser);
    desktop.calls.clear();
    ClipContextMenu::build(menu, browser, browser.entries({QStringLiteral("C")}).first(), nullptr);
    action(menu, QStringLiteral("Show in File Manager"))->trigger();
    action(menu, QStringLiteral("Open in Default App"))->trigger();
    EXPECT_TRUE(desktop.calls.isEmpty());
}

TEST_F(ClipTableTest, TheAreaSwitchesLayoutsAndShowsTheSkeletonWhileARowIsPending)
{
    BrowserState &browser = openTable();
    QStackedWidget *stack = area->findChild<QStackedWidget *>();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->currentWidget(), area->table());
    // Attached while the table is showing, so the switch to the grid counts as 1 and entering the
    // saved view, which goes back to the table, as 2.
    QSignalSpy layouts(&browser, &BrowserState::layoutChanged);
    browser.setLayout(BrowserLayout::Grid);
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(stack->currentWidget(), static_cast<QWidget *>(area->grid()));

    // The saved view opens in table layout: the skeleton shows that layout
    // until the row is entered.
    browser.choose(SidebarSelection::view(beachView));
    // choose() leaves the row pending at first, and the skeleton covers the whole area for that
    // time. It has to be checked before the wait below, since the skeleton goes as soon as the row
    // is entered.
    ASSERT_TRUE(area->ghosts()->isVisible());
    EXPECT_EQ(area->ghosts()->browserLayout(), BrowserLayout::Table);
    EXPECT_EQ(area->ghosts()->geometry(), area->rect());
    ASSERT_TRUE(waitUntil([&]() { return !browser.pendingSidebarSelection().has_value(); }));
    EXPECT_FALSE(area->ghosts()->isVisible());
    EXPECT_EQ(stack->currentWidget(), area->table());
    EXPECT_EQ(layouts.count(), 2);
}

// Two libraries, a column save pending in the first when the second opens:
// nothing of it reaches the second library, and the table takes the second
// library's own columns.
TEST_F(ClipTableTest, ALibrarySwitchWithAColumnSavePendingTakesTheNextLibrarysColumns)
{
    BrowserState &browser = openTable();
    // Hiding the columns schedules a save, and the scheduler isn't moved before the next library
    // opens, so the save is still waiting at the switch.
    browser.tableColumns().setVisible({field(notes), QStringLiteral("size")}, false);
    EXPECT_TRUE(table().isColumnHidden(model().columnOf(QStringLiteral("size"))));

    const QString second = writeFixtureLibrary();
    store->open(second);
    // Twice the delay is enough for a save left over from the first library to have fired, so a
    // missing value afterwards means it was dropped or never aimed at this library.
    scheduler.advance(TableColumnState::kSaveDelay * 2);
    EXPECT_FALSE(store->prefs().view(Shelf::All).columns.has_value()) << "the first library's columns stayed there";
    QFile settings(second + QStringLiteral("/settings.jsonc"));
    // The second library may have no settings file yet, in which case there is nothing to look
    // through.
    if (settings.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(settings.readAll().contains("hidden"));
    }

    // The window is back on the Library shelf; the All shelf's state waits
    // for the next use and then takes the second library's look.
    browser.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    EXPECT_TRUE(browser.tableColumns().isLoaded());
    EXPECT_TRUE(browser.tableColumns().customization().isShown(QStringLiteral("size")));
    EXPECT_FALSE(table().isColumnHidden(model().columnOf(QStringLiteral("size"))));
}

TEST(GhostClips, SkeletonGeometry)
{
    // Four columns of at least 280 would need 1120, so 1000 holds three. Three squares of 321 1/3
    // fill 964 and leave 36 for the space around and between them. Two rows are taller than 600,
    // so a row cut off at the bottom is still drawn.
    const GhostClips::Grid grid = GhostClips::grid(1000, 600, 280);
    EXPECT_EQ(grid.columns, 3);
    EXPECT_NEAR(grid.side, 321.0 + 1.0 / 3.0, 1e-9);
    EXPECT_EQ(grid.rows, 2);
    const GhostClips::Grid narrow = GhostClips::grid(200, 50, 280);
    EXPECT_EQ(narrow.columns, 1);
    EXPECT_EQ(narrow.rows, 1);
    // A width this small leaves no room for a square, and the side comes out as zero or less
    // instead of being raised to a minimum.
    EXPECT_LE(GhostClips::grid(10, 600, 280).side, 0) << "nothing to draw";
    // A very low area still gets one row, so the table skeleton never comes out empty here.
    EXPECT_EQ(GhostClips::tableRows(400), 10);
    EXPECT_EQ(GhostClips::tableRows(10), 1);
    // The fraction moves in steps of a thousandth, so 0.999 is the largest value. The seeds
    // include zero and one whose product with the multiplier named below is far past 32 bits,
    // where a negative result would show.
    for (const qint64 seed : {0LL, 1LL, 7LL, 123456789LL}) {
        const double f = GhostClips::fraction(seed);
        EXPECT_GE(f, 0);
        EXPECT_LE(f, 0.999);
    }
    EXPECT_DOUBLE_EQ(GhostClips::fraction(1), 0.761); // 2654435761 mod 1000

    // Same size, same picture.
    GhostClips a, b;
    a.resize(500, 300);
    b.resize(500, 300);
    a.setBrowserLayout(BrowserLayout::Table);
    b.setBrowserLayout(BrowserLayout::Table);
    // Neither widget is shown; grab() paints each into an image of its own. Equal images mean that
    // the skeleton depends on size and layout only, with nothing random or particular to one
    // widget.
    EXPECT_EQ(a.grab().toImage(), b.grab().toImage());
}

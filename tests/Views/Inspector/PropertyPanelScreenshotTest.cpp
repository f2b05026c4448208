// Pictures of the property editors for a person to look at, on a library
// of real clips with every kind of property: the panel for one clip, a
// mixed selection (read-only and editable, with the tag field open), the
// bulk edit sheet with pending changes, and the paste-metadata sheet.
// See Harness/ScreenshotFixtures.h for how to run it.
#include "Browser/BrowserState.h"
#include "Harness/BusyWriter.h"
#include "Harness/TestEnvironment.h"
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Harness/ScreenshotFixtures.h"
#include "Store/LibraryStore.h"
#include "Store/PropertyDraft.h"
#include "Support/Scheduler.h"
#include "Views/Inspector/DraftNameField.h"
#include "Views/Inspector/PropertyPanel.h"
#include "Views/Inspector/StorePropertyPanel.h"
#include "Views/Inspector/TagBlock.h"
#include "Views/Inspector/TagSearchField.h"
#include "Views/Sheets/BulkEditSheet.h"
#include "Views/Sheets/MetadataPasteSheet.h"
#include "Support/WorkPool.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimeZone>
#include <QUuid>
#include <gtest/gtest.h>

namespace frondel {
namespace {

using test::makeTempDir;
using test::waitUntil;

// Returns a copy of the first field whose name matches exactly, or a default Field when none does.
// The tests dereference the id of the result straight away, so a field has to be created before it
// is looked up here.
Field fieldNamed(const LibraryStore &store, const QString &name)
{
    for (const Field &f : store.fields())
        if (f.name == name)
            return f;
    return {};
}

using PropertyPanelScreenshot = test::FourClipScreenshot;

TEST_F(PropertyPanelScreenshot, PanelsAndSheets)
{
    LibraryStore &store = *library;

    // The six fields cover five types, with Text used twice: Client is a manual field and Summary
    // an AI one. Summary is also the only field created with true as its last argument.
    store.createField(QStringLiteral("Mood"), FieldType::MultiSelect, QStringLiteral("How the clip feels."),
                      ScaleSymbol::Star, FieldAIMode::Ai, false);
    store.createField(QStringLiteral("Location"), FieldType::SingleSelect, QStringLiteral("Where it was shot."),
                      ScaleSymbol::Star, FieldAIMode::Manual, false);
    store.createField(QStringLiteral("Drone"), FieldType::Boolean, QString(), ScaleSymbol::Star, FieldAIMode::Ai, false);
    store.createField(QStringLiteral("Energy"), FieldType::Scale, QString(), ScaleSymbol::Flame, FieldAIMode::Ai, false);
    store.createField(QStringLiteral("Client"), FieldType::Text, QString(), ScaleSymbol::Star, FieldAIMode::Manual, false);
    store.createField(QStringLiteral("Summary"), FieldType::Text, QString(), ScaleSymbol::Star, FieldAIMode::Ai, true);
    // Tags are attached to a field by its id, so these lookups have to come after the createField
    // calls. Both ids are used again for the pending changes in the bulk edit sheet.
    const qint64 mood = *fieldNamed(store, QStringLiteral("Mood")).id;
    const qint64 location = *fieldNamed(store, QStringLiteral("Location")).id;
    // The spread gives a selection of ids[0] to ids[2] both looks of a chip: Happy is on all three
    // clips, while Calm is on two and Tense on one. The fourth clip gets no tag.
    store.addTag(QStringLiteral("Calm"), {ids[0], ids[1]}, mood);
    store.addTag(QStringLiteral("Happy"), {ids[0], ids[1], ids[2]}, mood);
    store.addTag(QStringLiteral("Tense"), {ids[2]}, mood);
    // The single-select field disagrees across the selection as well: Beach on ids[0], Gym on
    // ids[1] and nothing on ids[2].
    store.addTag(QStringLiteral("Beach"), {ids[0]}, location);
    store.addTag(QStringLiteral("Gym"), {ids[1]}, location);
    store.addTag(QStringLiteral("Sunset"), {ids[0], ids[1]}, std::nullopt);
    // The colour goes to whichever tag the store lists first. Taking the first tag needs a list
    // that is not empty, so this step follows the addTag calls.
    store.setColor(QStringLiteral("#FF9500"), {store.tags().first().id.value()});
    // No scalar value reaches all three selected clips: Drone and Summary are set on ids[0] alone,
    // Energy and Client on ids[0] and ids[1]. The panels over three clips therefore have to draw
    // partly filled values.
    store.setValue(PropertyValue::boolean(true), fieldNamed(store, QStringLiteral("Drone")), {ids[0]});
    store.setValue(PropertyValue::integer(4), fieldNamed(store, QStringLiteral("Energy")), {ids[0], ids[1]});
    store.setValue(PropertyValue::text(QStringLiteral("Acme Films")), fieldNamed(store, QStringLiteral("Client")),
                   {ids[0], ids[1]});
    store.setValue(PropertyValue::text(QStringLiteral("A runner on the sand at dusk.")),
                   fieldNamed(store, QStringLiteral("Summary")), {ids[0]});
    store.reload();
    // An error left by the setup ends the test here, before pictures of incomplete data are taken.
    ASSERT_FALSE(store.presentedError()) << store.presentedError()->message.toStdString();

    // The host a later inspector replaces: panels side by side.
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    // The scroll area takes ownership of the panel given to setWidget and is itself a child of the
    // window, so the panels made with new need no delete. Three columns of 300 take 900 of the
    // window's 960 pixels, which leaves 60 for margins and spacing.
    auto column = [&](StorePropertyPanel *panel) {
        auto *scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        scroll->setWidget(panel);
        scroll->setFixedWidth(300);
        row->addWidget(scroll);
    };
    auto *one = new StorePropertyPanel(store);
    one->setHeader(QStringLiteral("Properties"), std::nullopt);
    one->setEditable(true);
    one->setItemIDs({ids[0]});
    column(one);
    auto *readOnly = new StorePropertyPanel(store);
    readOnly->setHeader(QStringLiteral("Properties"),
                        QStringLiteral("Solid chips are on every clip, dimmed on some. Edit changes them all at once."));
    // setEditable is not called on this panel, so it shows its initial state. The next panel gets
    // the same three clips with editing on, and the two can be compared side by side.
    readOnly->setItemIDs({ids[0], ids[1], ids[2]});
    column(readOnly);
    auto *mixed = new StorePropertyPanel(store);
    mixed->setHeader(QStringLiteral("Properties"), std::nullopt);
    mixed->setEditable(true);
    mixed->setItemIDs({ids[0], ids[1], ids[2]});
    column(mixed);
    window.resize(960, 760);
    window.show();
    // The focus and the typed key below need a window that is on screen and active, so the test
    // stops if the platform never exposes it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    TagBlock *moodBlock = mixed->panel()->tagBlock(mood);
    ASSERT_TRUE(moodBlock);
    moodBlock->searchField()->lineEdit()->setFocus();
    // One typed letter puts the Mood search in use for the picture. Of the three Mood tags only
    // Tense contains an e.
    QTest::keyClicks(moodBlock->searchField()->lineEdit(), QStringLiteral("e"));
    // The wait keeps the event loop running, so that pending layout and painting are done before
    // the window is grabbed.
    QTest::qWait(300);
    // save() returns false when the file cannot be written. That is all this checks; what the
    // picture shows is left to the person looking at it.
    EXPECT_TRUE(window.grab().save(shots + QStringLiteral("/panels.png")));

    BrowserState browser(store, std::nullopt);
    browser.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    ASSERT_TRUE(waitUntil([&] { return browser.items().size() == 4; }));
    browser.setShowBulkEdit(true);
    BulkEditSheet sheet(store, browser, {ids[0], ids[1], ids[2]});
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    // The edits go through the sheet's target and not through the store, which makes them the
    // pending changes in the picture. Each meets a value that only some clips hold: Calm is on two
    // of the three, Gym on one, and Drone is true on one.
    const PropertyTarget target = sheet.propertyPanel()->target();
    target.addTag(QStringLiteral("Calm"), mood);
    target.addTag(QStringLiteral("Gym"), location);
    target.setScalar(fieldNamed(store, QStringLiteral("Drone")), PropertyValue::boolean(false));
    QTest::keyClicks(sheet.nameField(), QStringLiteral("Morning set"));
    QTest::qWait(300);
    EXPECT_TRUE(sheet.grab().save(shots + QStringLiteral("/bulk-edit.png")));
    sheet.reject();

    MetadataPasteRequest request;
    // The request is written by hand, so field ids 1 and 2 are plain literals and not looked up in
    // the store. Its three rows are a text too long for one line, a change without a value and a
    // short value.
    request.sourceName = QStringLiteral("beach-run");
    request.targetName = QStringLiteral("3 clips");
    request.changes = {
        {QStringLiteral("description"), MetadataFieldChange::Target::description(), QStringLiteral("Description"),
         QStringLiteral("A long description that goes on and on about the light on the water, the runner, the dog "
                        "and the gulls that circle over the pier until the sun is gone")},
        {QStringLiteral("field-1"), MetadataFieldChange::Target::field(1), QStringLiteral("Mood"), std::nullopt},
        {QStringLiteral("field-2"), MetadataFieldChange::Target::field(2), QStringLiteral("Drone"), QStringLiteral("No")},
    };
    MetadataPasteSheet paste(request, [] {});
    paste.show();
    QTest::qWait(300);
    EXPECT_TRUE(paste.grab().save(shots + QStringLiteral("/paste.png")));
    paste.reject();
}

// The Edit Clips sheet over the four clips and 250 more rows without media:
// while the clips are read (the pool held busy), once the notes are
// counted, and a panel over the same clips after Apply.
TEST_F(PropertyPanelScreenshot, BulkEditReadingAndApplied)
{
    LibraryStore &store = *library;
    store.createField(QStringLiteral("Drone"), FieldType::Boolean, QString(), ScaleSymbol::Star, FieldAIMode::Manual, false);
    const Field drone = fieldNamed(store, QStringLiteral("Drone"));
    store.setValue(PropertyValue::boolean(true), drone, {ids[0]});
    // The 250 rows go in with plain SQL inside one write. Path and hash are built from a fresh
    // UUID, so they differ from row to row. With the four fixture clips the list comes to 254.
    store.library()->database()->write([&](Connection &c) {
        for (int i = 0; i < 250; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            c.execute(QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt, "
                                     "description, name, status) VALUES (?, ?, ?, ?, 1, ?, '', '', 'ready')"),
                      id, QStringLiteral("row-%1.mov").arg(i), QStringLiteral("2024/02/") + id + QStringLiteral(".mov"),
                      QStringLiteral("hash-") + id, QDateTime(QDate(2020, 1, 1), QTime(9, 0), QTimeZone::utc()));
        }
    });
    // The rows were inserted behind the store's back, so it has to reload before a browser over it
    // can list them.
    store.reload();
    BrowserState browser(store, std::nullopt);
    browser.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    ASSERT_TRUE(waitUntil([&] { return browser.items().size() == 254; }));
    browser.selectAll();
    browser.setShowBulkEdit(true);
    BulkEditSheet sheet(store, browser, browser.selectedItemIDs());
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    // The first read must finish before the pool is blocked. Otherwise the picture would catch the
    // sheet still loading its values instead of counting for a changed draft.
    ASSERT_TRUE(waitUntil([&] { return !sheet.isReading() && !sheet.propertyPanel()->isReading(); }));
    {
        // The pool is occupied before the draft changes, so the read which that change starts
        // cannot finish and isReading() stays true for the picture. Leaving this block frees the
        // pool, and only then can the wait after it succeed.
        test::BusyPool busy(workPool());
        sheet.draft().setScalars({{*drone.id, PropertyDraft::ScalarEdit::set(PropertyValue::boolean(true))}});
        QTest::qWait(300);
        EXPECT_TRUE(sheet.isReading());
        EXPECT_TRUE(sheet.grab().save(shots + QStringLiteral("/bulk-edit-reading.png")));
    }
    ASSERT_TRUE(waitUntil([&] { return !sheet.isReading(); }));
    QTest::qWait(300);
    EXPECT_TRUE(sheet.grab().save(shots + QStringLiteral("/bulk-edit-counted.png")));
    sheet.applyButton()->click();
    // The click does not wait for the values to be written. The panel below is built once the
    // write is over, so that it reads the stored values and not the sheet's draft.
    ASSERT_TRUE(waitUntil([&] { return !store.isWritingValues(); }));

    StorePropertyPanel after(store);
    after.setHeader(QStringLiteral("Properties"), std::nullopt);
    after.setItemIDs(browser.selectedItemIDs());
    after.resize(320, 240);
    after.show();
    ASSERT_TRUE(waitUntil([&] { return !after.isReading(); }));
    QTest::qWait(300);
    EXPECT_TRUE(after.grab().save(shots + QStringLiteral("/bulk-edit-applied.png")));
}

} // namespace
} // namespace frondel

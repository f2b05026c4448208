// The bulk edit sheet over the browser-state fixture library: what it
// shows for the selection, which keys reach its buttons, that Apply writes
// exactly the draft (off the GUI thread, in turn with the value writes, and
// before a close) while Cancel writes nothing, and that a large selection
// is read off the GUI thread.
#include "Harness/BrowserStateFixture.h"
#include "Harness/BusyWriter.h"
#include "Harness/DatabaseRows.h"
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Store/ClipProperties.h"
#include "Store/PropertyDraft.h"
#include "Store/PropertyTargets.h"
#include "Views/Common/ChangeNotesList.h"
#include "Views/Inspector/ScalarGrid.h"
#include "Views/Inspector/DraftNameField.h"
#include "Views/Inspector/DraftTextBox.h"
#include "Views/Inspector/PropertyPanel.h"
#include "Views/Inspector/SelectionMosaic.h"
#include "Views/Inspector/StorePropertyPanel.h"
#include "Views/Inspector/TagBlock.h"
#include "Views/Inspector/TagSearchField.h"
#include "Views/Inspector/TextPropertyBlock.h"
#include "Views/Sheets/BulkEditSheet.h"
#include "Support/WorkPool.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace frondel {
namespace {

class BulkEditSheetTest : public test::BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        openFixtureLibrary();
        browser = &addBrowser();
        show(SidebarSelection::shelf(Shelf::All), 6);
    }

    void show(const SidebarSelection &selection, int count)
    {
        browser->setSidebarSelection(selection);
        ASSERT_TRUE(test::waitUntil([&] { return browser->items().size() == count; })) << listed(*browser).toStdString();
    }

    std::unique_ptr<BulkEditSheet> open(const QSet<QString> &ids)
    {
        browser->setShowBulkEdit(true);
        auto sheet = std::make_unique<BulkEditSheet>(*store, *browser, ids);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        QApplication::setActiveWindow(sheet.get());
        return sheet;
    }

    // Every clip's name, description, tags and values, for comparing
    // before and after.
    QStringList snapshot() const
    {
        return store->library()->database()->read([](Connection &c) {
            QStringList out;
            Statement s = c.prepare(QStringLiteral(
                "SELECT m.id || ':' || m.name || '/' || m.description || '/' || "
                "COALESCE((SELECT group_concat(o.name) FROM mediaFieldOption l JOIN fieldOption o ON o.id = l.optionId "
                "WHERE l.mediaItemId = m.id), '') || '/' || "
                "COALESCE((SELECT group_concat(v.fieldId || '=' || COALESCE(v.boolValue, v.textValue, v.intValue)) "
                "FROM mediaFieldValue v WHERE v.mediaItemId = m.id), '') FROM mediaItem m ORDER BY m.id"));
            while (s.step())
                out << s.value(0).toString();
            return out;
        });
    }

    // Apply writes off the GUI thread: waits until it has landed.
    bool waitForWrites() const
    {
        return test::waitUntil([this] { return !store->isWritingValues(); });
    }

    // `count` more clips "X000"… with no tags or values, listed in the
    // window once it has reloaded.
    QSet<QString> addClips(int count)
    {
        const QSet<QString> ids = test::insertPlainClips(*store->library()->database(), QStringLiteral("X"), count);
        store->reload();
        return ids;
    }

    // The fixture's six clips and more than the sheet reads on the GUI
    // thread, all listed; none when they are not listed in time.
    QSet<QString> manyClips()
    {
        QSet<QString> all = addClips(int(ClipProperties::kMostReadInline) + 50);
        for (const char *id : {"A", "B", "C", "D", "E", "F"})
            all.insert(QString::fromLatin1(id));
        if (!test::waitUntil([&] { return browser->items().size() == all.size(); }))
            return {};
        return all;
    }

    BrowserState *browser = nullptr;
};

TEST_F(BulkEditSheetTest, ShowsTheSelectionAndCountsChanges)
{
    // A and C are listed (Beach); E is not in the window's list.
    show(SidebarSelection::tag(beach), 2);
    const auto sheet = open({QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("E")});
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Edit 3 clips"));
    EXPECT_EQ(sheet->applyButton()->text(), QStringLiteral("Apply to 3 Clips"));
    EXPECT_EQ(sheet->mosaic()->tileIDs().size(), 2) << "an unlisted clip has no tile";
    EXPECT_TRUE(sheet->namesMixed());
    EXPECT_EQ(sheet->namePrompt(), QStringLiteral("Mixed — type to name all 3"));
    EXPECT_EQ(sheet->countText(), QStringLiteral("No changes yet"));
    EXPECT_FALSE(sheet->applyButton()->isEnabled());

    // Typing a name: one note; typing back what both listed clips have is
    // not possible here (names differ), so clear it instead.
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Shore"));
    EXPECT_EQ(sheet->countText(), QStringLiteral("1 change"));
    EXPECT_EQ(sheet->nameNotes()->texts(), QStringList({"Name every clip “Shore” on all 2 clips"}));
    EXPECT_TRUE(sheet->applyButton()->isEnabled());

    // Two tag notes under Places.
    TagBlock *places = sheet->propertyPanel()->panel()->tagBlock(this->places);
    ASSERT_TRUE(places);
    sheet->propertyPanel()->target().addTag(QStringLiteral("City"), this->places);
    sheet->propertyPanel()->target().removeTag(QStringLiteral("People"), this->places);
    EXPECT_EQ(sheet->countText(), QStringLiteral("3 changes"));
    EXPECT_EQ(places->findChild<ChangeNotesList *>()->texts(),
              QStringList({"Remove People from the 1 clip that have it", "Add City to all 2 clips"}));

    sheet->nameField()->clear();
    QTest::keyClick(sheet->nameField(), Qt::Key_A); // name "a"
    sheet->nameField()->setText(QString());
    emit sheet->nameField()->textEdited(QString()); // back to the base (mixed: empty)
    EXPECT_FALSE(sheet->draft().name().has_value());
    EXPECT_EQ(sheet->countText(), QStringLiteral("2 changes"));
}

TEST_F(BulkEditSheetTest, AYesOrNoChangeNoteIsShownWholeAcrossTheValueColumn)
{
    show(SidebarSelection::tag(beach), 2);
    const auto sheet = open({QStringLiteral("A"), QStringLiteral("C")});
    sheet->resize(560, 640);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    ScalarGrid *grid = sheet->propertyPanel()->panel()->scalarGrid();
    ASSERT_TRUE(grid);
    QComboBox *picker = grid->picker(drone);
    ASSERT_TRUE(picker);
    picker->activated(picker->findText(QStringLiteral("Yes")));
    QCoreApplication::processEvents();
    QWidget *value = picker->parentWidget();
    ChangeNotesList *notes = value->findChild<ChangeNotesList *>();
    ASSERT_TRUE(notes);
    ASSERT_FALSE(notes->texts().isEmpty());
    // The note wraps across the grid's whole value column (not the width of
    // the picker), and is given the height its text needs there.
    EXPECT_GE(value->width(), grid->width() - value->x() - 1);
    EXPECT_GE(notes->height(), notes->heightForWidth(notes->width()));
    EXPECT_GE(notes->width(), notes->sizeHint().width());
}

TEST_F(BulkEditSheetTest, KeysInFieldsStayInFields)
{
    const QStringList before = snapshot();
    const auto sheet = open({QStringLiteral("A"), QStringLiteral("B")});
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Both"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible()) << "Return and Escape in the name field act only there";

    TagSearchField *search = sheet->propertyPanel()->panel()->tagBlock(places)->searchField();
    search->lineEdit()->setFocus();
    QTest::keyClicks(search->lineEdit(), QStringLiteral("mou"));
    QTest::keyClick(search->lineEdit(), Qt::Key_Escape);
    QTest::keyClick(search->lineEdit(), Qt::Key_Return);
    TextPropertyBlock *notes = sheet->propertyPanel()->panel()->textBlock(this->notes);
    QTest::keyClicks(notes->lineEditor(), QStringLiteral("x"));
    QTest::keyClick(notes->lineEditor(), Qt::Key_Escape);
    QTest::keyClick(sheet->descriptionBox()->editor(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(browser->showBulkEdit());
    EXPECT_EQ(snapshot(), before) << "nothing written yet";

    // Escape on the sheet itself cancels: nothing is written, not even the
    // text still waiting for its pause.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(browser->showBulkEdit());
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BulkEditSheetTest, ApplyWritesExactlyTheDraftAndCancelOnlyKeepsCreatedTags)
{
    const QStringList before = snapshot();
    {
        const auto sheet = open({QStringLiteral("A"), QStringLiteral("B")});
        const PropertyTarget target = sheet->propertyPanel()->target();
        target.addTag(QStringLiteral("Harbor"), places); // a new tag: created at once
        QTest::keyClicks(sheet->nameField(), QStringLiteral("x"));
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(browser->showBulkEdit());
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(PropertyTargets::tagNamed(*store, QStringLiteral("Harbor"), places));

    const auto sheet = open({QStringLiteral("A"), QStringLiteral("B")});
    const PropertyTarget target = sheet->propertyPanel()->target();
    target.addTag(QStringLiteral("City"), places);
    // Typed, then Apply before the pause: the text is applied too.
    QTest::keyClicks(sheet->propertyPanel()->panel()->textBlock(notes)->lineEditor(), QStringLiteral("shared"));
    QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(browser->showBulkEdit());
    ASSERT_TRUE(waitForWrites());
    QStringList expected = before;
    for (QString &line : expected) {
        if (line.startsWith(QLatin1String("A:")))
            line = QStringLiteral("A:Sunset beach walk/warm evening light on the sand/Beach,City/%1=1,%2=5,%3=shared")
                       .arg(drone).arg(rating).arg(notes);
        if (line.startsWith(QLatin1String("B:")))
            line = QStringLiteral("B:Mountain sunrise//Mountain,City/%1=0,%2=3,%3=shared").arg(drone).arg(rating).arg(notes);
    }
    EXPECT_EQ(snapshot(), expected);
}

TEST_F(BulkEditSheetTest, TypedTextCountsAtOnceAndAQuickApplyWritesIt)
{
    const QStringList before = snapshot();
    const auto sheet = open({QStringLiteral("A"), QStringLiteral("B")});
    TextPropertyBlock *block = sheet->propertyPanel()->panel()->textBlock(notes);
    ASSERT_TRUE(block);
    QLineEdit *field = block->lineEditor();
    field->setFocus();
    const auto retype = [&](const QString &text) {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    };
    // No scheduler time passes: the footer and Apply follow each keystroke.
    struct Case
    {
        const char *typed;
        const char *count;
        QStringList notes;
    };
    const Case cases[] = {
        {"shared", "1 change", {"Set to “shared” on all 2 clips"}},
        {"", "No changes yet", {}},               // back to what the field started with
        {"  ", "1 change", {"Clear on all 2 clips"}}, // a blank text clears
        {" shared ", "1 change", {"Set to “shared” on all 2 clips"}},
    };
    for (const Case &c : cases) {
        retype(QString::fromUtf8(c.typed));
        EXPECT_EQ(sheet->countText(), QString::fromUtf8(c.count)) << c.typed;
        EXPECT_EQ(sheet->applyButton()->isEnabled(), QString::fromUtf8(c.count) != QStringLiteral("No changes yet"))
            << c.typed;
        EXPECT_EQ(block->findChild<ChangeNotesList *>()->texts(), c.notes) << c.typed;
    }
    EXPECT_TRUE(block->hasPendingSave()) << "the text is still waiting for its pause";
    EXPECT_TRUE(sheet->draft().scalars().isEmpty());

    // Apply at once takes the typed text.
    QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_TRUE(waitForWrites());
    QStringList expected = before;
    for (QString &line : expected) {
        if (line.startsWith(QLatin1String("A:")) || line.startsWith(QLatin1String("B:")))
            line.replace(QRegularExpression(QStringLiteral("%1=[a-z]+").arg(notes)), QStringLiteral("%1=shared").arg(notes));
    }
    EXPECT_EQ(snapshot(), expected);
}

TEST_F(BulkEditSheetTest, ApplyLandsEachKindOfChangeOnEverySelectedClipOnly)
{
    // A and C carry Beach, C People; A and B have a Drone value, A, B and C
    // a rating, A and B notes. D is selected too; E and F are not.
    struct Case
    {
        const char *change;
        std::function<void(BulkEditSheet &)> edit;
        // Per selected clip, what the clip holds afterwards, as
        // snapshot() shows it past the "id:" and the name.
        const char *a, *b, *d;
    };
    const auto set = [&](qint64 field, PropertyValue value) {
        return [field, value](BulkEditSheet &sheet) {
            sheet.draft().setScalars({{field, PropertyDraft::ScalarEdit::set(value)}});
        };
    };
    const QString d = QString::number(drone), r = QString::number(rating), n = QString::number(notes);
    const Case cases[] = {
        {"tag added", [&](BulkEditSheet &s) { s.draft().setAddedTagIDs({city}); }, "Beach,City/D=1,R=5,N=golden",
         "Mountain,City/D=0,R=3,N=cold", "City/D=1,R=1,N=neon"},
        {"tag removed", [&](BulkEditSheet &s) { s.draft().setRemovedTagIDs({beach, city}); }, "/D=1,R=5,N=golden",
         "Mountain/D=0,R=3,N=cold", "/D=1,R=1,N=neon"},
        {"yes", set(drone, PropertyValue::boolean(true)), "Beach/D=1,R=5,N=golden", "Mountain/D=1,R=3,N=cold",
         "City/D=1,R=1,N=neon"},
        {"no", set(drone, PropertyValue::boolean(false)), "Beach/D=0,R=5,N=golden", "Mountain/D=0,R=3,N=cold",
         "City/D=0,R=1,N=neon"},
        {"scale", set(rating, PropertyValue::integer(2)), "Beach/D=1,R=2,N=golden", "Mountain/D=0,R=2,N=cold",
         "City/D=1,R=2,N=neon"},
        {"text", set(notes, PropertyValue::text(QStringLiteral("  misty "))), "Beach/D=1,R=5,N=misty",
         "Mountain/D=0,R=3,N=misty", "City/D=1,R=1,N=misty"},
        {"clear",
         [&](BulkEditSheet &s) { s.draft().setScalars({{rating, PropertyDraft::ScalarEdit::clear()}}); },
         "Beach/D=1,N=golden", "Mountain/D=0,N=cold", "City/D=1,N=neon"},
    };
    const QStringList before = snapshot();
    const QSet<QString> selected{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        // Each case starts from the fixture as written.
        browsers.clear();
        store->close();
        openFixtureLibrary();
        browser = &addBrowser();
        show(SidebarSelection::shelf(Shelf::All), 6);
        {
            const auto sheet = open(selected);
            c.edit(*sheet);
            ASSERT_TRUE(test::waitUntil([&] { return sheet->applyButton()->isEnabled(); })) << sheet->countText().toStdString();
            QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
            EXPECT_FALSE(sheet->isVisible());
        }
        ASSERT_TRUE(waitForWrites());
        QStringList expected = before;
        for (QString &line : expected) {
            const QString id = line.section(QLatin1Char(':'), 0, 0);
            const char *held = id == QLatin1String("A") ? c.a : id == QLatin1String("B") ? c.b
                               : id == QLatin1String("D") ? c.d : nullptr;
            if (!held)
                continue; // not selected: untouched
            // "name/description/" stays; tags and values follow the case.
            const QString head = line.section(QLatin1Char('/'), 0, 1);
            line = head + QLatin1Char('/') + QString::fromUtf8(held)
                                                 .replace(QStringLiteral("D="), d + QLatin1Char('='))
                                                 .replace(QStringLiteral("R="), r + QLatin1Char('='))
                                                 .replace(QStringLiteral("N="), n + QLatin1Char('='));
        }
        EXPECT_EQ(snapshot(), expected);
    }
}

TEST_F(BulkEditSheetTest, NamesAndDescriptionsLandAsTheStoreKeepsThem)
{
    // B has no description; the name typed with spaces is stored trimmed,
    // and for a clip whose file name it is, as no name.
    const auto sheet = open({QStringLiteral("A"), QStringLiteral("B")});
    sheet->draft().setName(QStringLiteral(" b.mov "));
    sheet->draft().setDescription(QStringLiteral("shared text"));
    QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForWrites());
    EXPECT_EQ(test::databaseRows(*store->library()->database(),
                                 QStringLiteral("SELECT id, name, description, status FROM mediaItem "
                                                "WHERE id IN ('A', 'B', 'C') ORDER BY id")),
              QStringList({"A|b.mov|shared text|ready", "B||shared text|ready", "C|Beach volleyball|friends playing|draft"}));
}

TEST_F(BulkEditSheetTest, ApplyIsStoredBeforeAnImmediateCloseAndBeforeALaterEdit)
{
    const QString valuesOfAB = QStringLiteral("SELECT mediaItemId, boolValue FROM mediaFieldValue "
                                              "WHERE fieldId = %1 AND mediaItemId IN ('A', 'B') ORDER BY 1")
                                   .arg(drone);
    {
        // Yes on A and B, and a later single edit of A (No) given at once:
        // the later edit is the one that stays.
        const auto sheet = open({QStringLiteral("A"), QStringLiteral("B")});
        sheet->draft().setScalars({{drone, PropertyDraft::ScalarEdit::set(PropertyValue::boolean(true))}});
        sheet->draft().setAddedTagIDs({people});
        QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    }
    const Field droneField = *std::find_if(store->fields().cbegin(), store->fields().cend(),
                                           [&](const Field &f) { return f.id == drone; });
    store->setValue(PropertyValue::boolean(false), droneField, {QStringLiteral("A")});
    // A write of the store's own, made on the GUI thread, comes after both.
    const std::optional<LibraryEntry> b = store->entry(QStringLiteral("B"));
    ASSERT_TRUE(b);
    store->setName(QStringLiteral("Renamed"), *b);
    ASSERT_TRUE(waitForWrites());
    EXPECT_EQ(test::databaseRows(*store->library()->database(), valuesOfAB), QStringList({"A|0", "B|1"}));

    // Apply, then close the library at once: everything is in the file.
    {
        const auto sheet = open({QStringLiteral("A"), QStringLiteral("B")});
        sheet->draft().setScalars({{drone, PropertyDraft::ScalarEdit::clear()}});
        sheet->draft().setRemovedTagIDs({people});
        QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    }
    browsers.clear();
    browser = nullptr;
    store->close();
    const std::shared_ptr<AppDatabase> reopened = Library::openOrCreate(libraryPath).database();
    EXPECT_EQ(test::databaseRows(*reopened, valuesOfAB), QStringList());
    EXPECT_EQ(test::databaseRows(*reopened, QStringLiteral("SELECT mediaItemId FROM mediaFieldOption WHERE optionId = %1")
                                                .arg(people)),
              QStringList({"C"}));
    EXPECT_EQ(test::databaseRows(*reopened, QStringLiteral("SELECT name FROM mediaItem WHERE id = 'B'")),
              QStringList({"Renamed"}));
    reopened->close();
}

TEST_F(BulkEditSheetTest, AFailedStepShowsItsAlertAndTheOtherStepsStillLand)
{
    // A trigger refuses every new value of the Notes property; the tag
    // added in the same Apply still lands.
    execute(QStringLiteral("CREATE TRIGGER refuseNotes BEFORE INSERT ON mediaFieldValue WHEN NEW.fieldId = %1 "
                           "BEGIN SELECT RAISE(ABORT, 'notes refused'); END")
                .arg(notes));
    const auto sheet = open({QStringLiteral("C"), QStringLiteral("F")});
    sheet->draft().setScalars({{notes, PropertyDraft::ScalarEdit::set(PropertyValue::text(QStringLiteral("x")))}});
    sheet->draft().setAddedTagIDs({city});
    QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForWrites());
    ASSERT_TRUE(store->presentedError());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Couldn't Save Value"));
    EXPECT_TRUE(store->presentedError()->message.contains(QStringLiteral("notes refused")))
        << store->presentedError()->message.toStdString();
    EXPECT_EQ(test::databaseRows(*store->library()->database(),
                                 QStringLiteral("SELECT mediaItemId FROM mediaFieldOption WHERE optionId = %1 ORDER BY 1")
                                     .arg(city)),
              QStringList({"C", "D", "E", "F"}));
    EXPECT_EQ(test::databaseRows(*store->library()->database(),
                                 QStringLiteral("SELECT mediaItemId FROM mediaFieldValue WHERE fieldId = %1 ORDER BY 1")
                                     .arg(notes)),
              QStringList({"A", "B", "D"}));
}

TEST_F(BulkEditSheetTest, ALargeSelectionIsPickedOffTheGuiThreadAndItsNameAndDescriptionComeIn)
{
    const QSet<QString> all = manyClips();
    ASSERT_FALSE(all.isEmpty());
    const int total = int(all.size());

    // Every pool thread busy: the sheet opens and answers while the
    // selected clips wait to be picked from the window's list.
    auto busy = std::make_unique<test::BusyPool>(workPool());
    const auto sheet = open(all);
    EXPECT_TRUE(sheet->isReading());
    EXPECT_EQ(sheet->countText(), QStringLiteral("Reading %1 clips…").arg(total));
    EXPECT_EQ(sheet->nameField(), nullptr);
    EXPECT_EQ(sheet->descriptionBox(), nullptr);
    EXPECT_FALSE(sheet->applyButton()->isEnabled());
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    busy->release();

    ASSERT_TRUE(test::waitUntil([&] { return !sheet->isReading() && !sheet->propertyPanel()->isReading(); }));
    ASSERT_NE(sheet->nameField(), nullptr);
    ASSERT_NE(sheet->descriptionBox(), nullptr);
    EXPECT_TRUE(sheet->nameField()->isVisible());
    EXPECT_TRUE(sheet->namesMixed());
    EXPECT_EQ(sheet->nameField()->placeholderText(), QStringLiteral("Mixed — type to name all %1").arg(total));
    EXPECT_EQ(sheet->mosaic()->tileIDs().size() + sheet->mosaic()->hiddenCount(), total);
    EXPECT_EQ(sheet->countText(), QStringLiteral("No changes yet"));

    // The fields that came in edit the draft and count like any other.
    sheet->nameField()->setFocus();
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Trip"));
    EXPECT_EQ(sheet->draft().name(), QStringLiteral("Trip"));
    ASSERT_TRUE(test::waitUntil([&] { return sheet->countText() == QStringLiteral("1 change"); }))
        << sheet->countText().toStdString();
    EXPECT_EQ(sheet->nameNotes()->texts(),
              QStringList({QStringLiteral("Name every clip “Trip” on all %1 clips").arg(total)}));
}

TEST_F(BulkEditSheetTest, ALargeSelectionIsReadOffTheGuiThreadWhileTheSheetShowsItIsReading)
{
    const QSet<QString> all = manyClips();
    ASSERT_FALSE(all.isEmpty());
    const int total = int(all.size());
    const auto sheet = open(all);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->isReading() && !sheet->propertyPanel()->isReading(); }));

    // Every pool thread busy: the read waits for its turn, and the sheet
    // answers meanwhile.
    auto busy = std::make_unique<test::BusyPool>(workPool());
    struct Step
    {
        const char *change;
        std::function<void()> edit;
        QString count; // once read
    };
    const Step steps[] = {
        {"yes", [&] { sheet->draft().setScalars({{drone, PropertyDraft::ScalarEdit::set(PropertyValue::boolean(true))}}); },
         QStringLiteral("1 change")},
        {"tag added", [&] { sheet->draft().setAddedTagIDs({beach}); }, QStringLiteral("2 changes")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.change);
        step.edit();
        EXPECT_TRUE(sheet->isReading());
        EXPECT_EQ(sheet->countText(), QStringLiteral("Reading %1 clips…").arg(total));
        EXPECT_FALSE(sheet->applyButton()->isEnabled());
        QTest::keyClick(sheet.get(), Qt::Key_Return);
        EXPECT_TRUE(sheet->isVisible()) << "Apply waits for the read";
        busy->release();
        ASSERT_TRUE(test::waitUntil([&] { return !sheet->isReading(); }));
        EXPECT_EQ(sheet->countText(), step.count);
        busy = std::make_unique<test::BusyPool>(workPool());
    }
    busy->release();
    EXPECT_EQ(sheet->propertyPanel()->panel()->tagBlock(places)->findChild<ChangeNotesList *>()->texts(),
              QStringList({QStringLiteral("Add Beach to the %1 clips without it").arg(total - 2)}));
    EXPECT_TRUE(sheet->applyButton()->isEnabled());

    QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForWrites());
    EXPECT_EQ(test::databaseRows(*store->library()->database(),
                                 QStringLiteral("SELECT COUNT(*), SUM(boolValue) FROM mediaFieldValue WHERE fieldId = %1")
                                     .arg(drone)),
              QStringList({QStringLiteral("%1|%1").arg(total)}));
}

// The properties shown come from the panel's own read of the clips: until
// it lands (at opening, and again after the library changes) the footer says
// the sheet is reading, and Apply waits, rather than "No changes yet" over
// empty properties.
TEST_F(BulkEditSheetTest, TheSheetShowsItIsReadingWhileItsPanelReadsALargeSelection)
{
    const QSet<QString> all = manyClips();
    ASSERT_FALSE(all.isEmpty());
    const QString reading = QStringLiteral("Reading %1 clips…").arg(all.size());
    const auto sheet = open(all);
    StorePropertyPanel *panel = sheet->propertyPanel();
    // Whenever the panel is reading, the footer says so.
    QStringList claims;
    const auto check = [&] {
        if (panel->isReading() && (!sheet->isReading() || sheet->countText() != reading))
            claims << sheet->countText();
    };
    QObject::connect(panel, &StorePropertyPanel::readingChanged, sheet.get(), check);
    QObject::connect(sheet.get(), &BulkEditSheet::readingChanged, sheet.get(), check);
    ASSERT_TRUE(test::waitUntil([&] { check(); return !sheet->isReading() && !panel->isReading(); }));
    EXPECT_EQ(sheet->countText(), QStringLiteral("No changes yet"));

    sheet->draft().setAddedTagIDs({beach});
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->isReading() && sheet->applyButton()->isEnabled(); }));
    const QString counted = sheet->countText();

    // A republish reads the clips again.
    store->reload();
    check();
    EXPECT_TRUE(panel->isReading());
    EXPECT_TRUE(sheet->isReading());
    EXPECT_FALSE(sheet->applyButton()->isEnabled());
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible()) << "Apply waits for the read";
    ASSERT_TRUE(test::waitUntil([&] { check(); return !sheet->isReading() && !panel->isReading(); }));
    EXPECT_EQ(sheet->countText(), counted);
    EXPECT_TRUE(sheet->applyButton()->isEnabled());
    EXPECT_TRUE(claims.isEmpty()) << claims.join(QStringLiteral(", ")).toStdString();
}

} // namespace
} // namespace frondel

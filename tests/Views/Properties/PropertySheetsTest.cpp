// The manager's three sheets on the fixture library: the property editor's
// defaults, type rules and both save actions; the tag editor's clash check
// and colour swatches; the reorder sheet's drops.
#include "Harness/AppTestFixture.h"
#include "Harness/BrowserStateFixture.h"

#include "Views/Properties/FieldEditorSheet.h"
#include "Views/Properties/ReorderPropertiesSheet.h"
#include "Views/Properties/TagEditorSheet.h"
#include "Views/Properties/TagManagerView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace frondel::test {
namespace {

// Drives the manager's sheets through their own widgets and checks the outcome in the store. A
// test opens a sheet from the view, fills its fields and clicks a button, then reads the result
// back through field() or the store's tag map. The view works on the store by reference, so the
// library is opened before the view is built and the view is destroyed before the base fixture is
// torn down. The fake alerts are installed around the view's whole life.
class PropertySheetsTest : public BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        Alerts::install(&alerts);
        openFixtureLibrary();
        view = std::make_unique<TagManagerView>(*store);
        view->show();
    }

    // Undoes SetUp in reverse order. Sheets closed with deleteLater are destroyed only when their
    // deferred delete event is delivered, so those events are flushed while the store and the fake
    // alerts still exist. The fake is uninstalled last because Alerts was given the address of a
    // member of this object.
    void TearDown() override
    {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Alerts::install(nullptr);
        BrowserStateFixture::TearDown();
    }

    // Matches the exact name, letter case included, and returns a copy. A copy doesn't follow
    // later writes, so tests call this again after each save. Callers that dereference the result
    // directly rely on the property being there.
    std::optional<Field> field(const QString &name) const
    {
        for (const Field &f : store->fields()) {
            if (f.name == name)
                return f;
        }
        return std::nullopt;
    }

    static QStringList items(const QComboBox *box)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }

    FakeAlerts alerts;
    std::unique_ptr<TagManagerView> view;
};

TEST_F(PropertySheetsTest, ANewPropertyStartsEmptyAndCreatesWithTheStoresRules)
{
    view->newPropertyButton()->click();
    FieldEditorSheet *sheet = view->fieldEditor();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isModal());
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("New Property"));
    EXPECT_EQ(sheet->nameField()->text(), QString());
    EXPECT_EQ(items(sheet->typePicker()), (QStringList{QStringLiteral("Multi-select"), QStringLiteral("Single-select"),
                                                      QStringLiteral("Yes / No"), QStringLiteral("Text"),
                                                      QStringLiteral("Scale · 1–5")}));
    EXPECT_EQ(sheet->typePicker()->currentText(), QStringLiteral("Multi-select"));
    EXPECT_EQ(sheet->shapePicker()->currentText(), QStringLiteral("Stars"));
    // The shape picker already has a value while hidden: the starting type is Multi-select, and
    // neither the shape nor the paragraph option is shown for it.
    EXPECT_FALSE(sheet->isShapeShown());
    EXPECT_FALSE(sheet->isParagraphShown());
    EXPECT_FALSE(sheet->manualBox()->isChecked());
    EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Create"));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    // Whitespace alone doesn't count as a name, so Create stays disabled.
    sheet->nameField()->setText(QStringLiteral(" \t "));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());

    // Paragraph only counts for Text; the name and description are trimmed
    // by the store; the new property is last and chosen.
    struct Case
    {
        const char *name;
        // An index into the five types listed above: 0 is Multi-select, 3 is Text.
        int typeIndex;
        bool paragraph;
        // Differs from paragraph when the final type isn't Text: Shots ticks the box under Text,
        // then switches to Multi-select, and must be saved with multiline off.
        bool expectedMultiline;
    };
    const Case cases[] = {
        {" Caption ", 3, true, true},
        {"Shots", 0, true, false},
    };
    for (const Case &c : cases) {
        view->newPropertyButton()->click();
        // Fetched again after each click, so a round never writes into the sheet of the round
        // before.
        sheet = view->fieldEditor();
        sheet->nameField()->setText(QString::fromUtf8(c.name));
        // Goes through Text first whatever the final type, because the paragraph box is offered
        // there. The case's own type is set only after the box has been ticked.
        sheet->typePicker()->setCurrentIndex(3);
        EXPECT_TRUE(sheet->isParagraphShown());
        sheet->paragraphBox()->setChecked(c.paragraph);
        sheet->typePicker()->setCurrentIndex(c.typeIndex);
        sheet->manualBox()->setChecked(true);
        sheet->descriptionField()->setPlainText(QStringLiteral("  what it says\n"));
        sheet->saveButton()->click();
        const std::optional<Field> made = field(QString::fromUtf8(c.name).trimmed());
        // Stops the test here when the property wasn't created; the lines below dereference the
        // optional.
        ASSERT_TRUE(made) << c.name;
        EXPECT_EQ(made->multiline, c.expectedMultiline) << c.name;
        EXPECT_EQ(made->aiMode, FieldAIMode::Manual);
        EXPECT_EQ(made->description, QStringLiteral("what it says"));
        // Sort indexes count from 0. With the four fixture properties in place Caption becomes the
        // fifth and gets 4, then Shots gets 5.
        EXPECT_EQ(made->sortIndex, store->fields().size() - 1);
        EXPECT_EQ(view->chosenFieldID(), made->id);
    }

    // A taken name: the store refuses and the existing property is chosen.
    view->chooseField(field(QStringLiteral("Notes"))->id);
    // Notes was chosen just before, so the last check proves that the choice moved to Places and
    // wasn't there from the start.
    view->newPropertyButton()->click();
    view->fieldEditor()->nameField()->setText(QStringLiteral("Places"));
    view->fieldEditor()->saveButton()->click();
    ASSERT_TRUE(store->presentedError());
    EXPECT_EQ(store->presentedError()->title, QStringLiteral("Couldn't Create Field"));
    EXPECT_EQ(view->chosenFieldID(), places);
}

TEST_F(PropertySheetsTest, EditingOffersOnlyTheTypesAPropertyMayTakeAndKeepsItsIdentity)
{
    struct Case
    {
        const char *name;
        QStringList types;
        bool enabled;
    };
    // Only the select property has a second type to change to. The others list just their current
    // type, and the picker is disabled.
    const Case cases[] = {
        {"Places", {QStringLiteral("Multi-select"), QStringLiteral("Single-select")}, true},
        {"Drone", {QStringLiteral("Yes / No")}, false},
        {"Notes", {QStringLiteral("Text")}, false},
        {"Rating", {QStringLiteral("Scale · 1–5")}, false},
    };
    for (const Case &c : cases) {
        view->openFieldEditor(field(QString::fromUtf8(c.name)));
        FieldEditorSheet *sheet = view->fieldEditor();
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Edit Property"));
        EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Save"));
        EXPECT_EQ(items(sheet->typePicker()), c.types) << c.name;
        EXPECT_EQ(sheet->typePicker()->isEnabled(), c.enabled) << c.name;
        // Closes the sheet without saving, so the fixture's properties are unchanged for the next
        // case and for the edit below.
        sheet->cancelButton()->click();
    }

    // Places becomes a manual single-select; id and order stay, the
    // description is kept as typed.
    const Field before = *field(QStringLiteral("Places"));
    view->openFieldEditor(before);
    FieldEditorSheet *sheet = view->fieldEditor();
    sheet->nameField()->setText(QStringLiteral(" Locations "));
    // Index 1 of the shortened list offered for Places, which is Single-select.
    sheet->typePicker()->setCurrentIndex(1);
    sheet->manualBox()->setChecked(true);
    sheet->descriptionField()->setPlainText(QStringLiteral(" where\n"));
    sheet->saveButton()->click();
    // Finding "Locations" also proves that the name was trimmed on saving. The description isn't
    // trimmed on this path, unlike at creation, where "  what it says\n" became "what it says".
    const std::optional<Field> after = field(QStringLiteral("Locations"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->id, before.id);
    EXPECT_EQ(after->sortIndex, before.sortIndex);
    EXPECT_EQ(after->type, FieldType::SingleSelect);
    EXPECT_EQ(after->aiMode, FieldAIMode::Manual);
    EXPECT_EQ(after->description, QStringLiteral(" where\n"));

    // Cancel writes nothing.
    view->openFieldEditor(*after);
    view->fieldEditor()->nameField()->setText(QStringLiteral("Other"));
    view->fieldEditor()->cancelButton()->click();
    EXPECT_TRUE(field(QStringLiteral("Locations")));
}

TEST_F(PropertySheetsTest, TheTagEditorRefusesANamesakeInTheChosenProperty)
{
    // A second select property gives the picker another entry, and its tags City and Calm give the
    // clash check something to tell apart from Places.
    store->createField(QStringLiteral("Mood"), FieldType::SingleSelect, {}, ScaleSymbol::Star, FieldAIMode::Ai, false);
    const qint64 mood = *field(QStringLiteral("Mood"))->id;
    store->createTag(QStringLiteral("City"), mood);
    store->createTag(QStringLiteral("Calm"), mood);
    view->openTagEditor(store->tagsByID().value(beach));
    TagEditorSheet *sheet = view->tagEditor();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Edit Tag"));
    EXPECT_EQ((QStringList{sheet->propertyPicker()->itemText(0), sheet->propertyPicker()->itemText(1)}),
              (QStringList{QStringLiteral("Places"), QStringLiteral("Mood")}));
    struct Case
    {
        const char *name;
        const char *property;
        const char *clash; // empty: none
        bool saves;
    };
    // Names are compared trimmed and without regard to case, within the property picked in the
    // sheet. "  city " therefore clashes with City in Places, and the message shows the stored
    // spelling. Beach itself is left out of the comparison, so "beach" may be saved.
    const Case cases[] = {
        {"beach", "Places", "", true},     // its own name in another case
        {"  city ", "Places", "“City” is already a tag in this property.", false},
        {"Mountain", "Places", "“Mountain” is already a tag in this property.", false},
        {"Mountain", "Mood", "", true},    // the picker's property decides
        {"CALM", "Mood", "“Calm” is already a tag in this property.", false},
        {" \t", "Places", "", false},      // blank: disabled, no message
    };
    for (const Case &c : cases) {
        // All cases share one open sheet and none saves, so each result depends only on the name
        // and property set here.
        sheet->nameField()->setText(QString::fromUtf8(c.name));
        sheet->propertyPicker()->setCurrentText(QString::fromUtf8(c.property));
        // A hidden label counts as no message, whatever text it may still hold.
        EXPECT_EQ(sheet->clashLabel()->isHidden() ? QString() : sheet->clashLabel()->text(), QString::fromUtf8(c.clash))
            << c.name << " in " << c.property;
        EXPECT_EQ(sheet->saveButton()->isEnabled(), c.saves) << c.name << " in " << c.property;
    }

    // Saved: the name trimmed by the store, the move, the colour.
    sheet->nameField()->setText(QStringLiteral(" Seaside "));
    sheet->propertyPicker()->setCurrentText(QStringLiteral("Mood"));
    sheet->chooseColor(QStringLiteral("#FF9500"));
    sheet->descriptionField()->setPlainText(QStringLiteral("sand and water "));
    sheet->saveButton()->click();
    // Looked up by id, since both the name and the property have changed; the tag keeps its id
    // through the move.
    const FieldOption saved = store->tagsByID().value(beach);
    EXPECT_EQ(saved.name, QStringLiteral("Seaside"));
    EXPECT_EQ(saved.fieldId, mood);
    EXPECT_EQ(saved.colorHex, QStringLiteral("#FF9500"));
    EXPECT_EQ(saved.description, QStringLiteral("sand and water"));

    // "No color" clears it.
    view->openTagEditor(saved);
    // The swatch that clears the colour is the last one in the list.
    view->tagEditor()->swatches().last()->click();
    view->tagEditor()->saveButton()->click();
    // Cleared means no value at all, not an empty string.
    EXPECT_EQ(store->tagsByID().value(beach).colorHex, std::nullopt);
}

TEST_F(PropertySheetsTest, TheSwatchOfTheExactColourTextCarriesTheCheckmark)
{
    struct Case
    {
        std::optional<QString> stored;
        const char *marked; // the tooltip of the marked swatch; empty: none
    };
    const Case cases[] = {
        {QStringLiteral("#30B0C7"), "Teal"},
        {std::nullopt, "No color"},
        {QStringLiteral("#30b0c7"), ""}, // another letter case is not the swatch
        {QStringLiteral("#123456"), ""},
    };
    for (const Case &c : cases) {
        // Written straight to the table so that texts no swatch produces can be stored too. NULL
        // goes in unquoted, a colour in quotes.
        execute(QStringLiteral("UPDATE fieldOption SET colorHex = %1 WHERE id = %2")
                    .arg(c.stored ? QLatin1Char('\'') + *c.stored + QLatin1Char('\'') : QStringLiteral("NULL"))
                    .arg(beach));
        // The store doesn't see the direct write until the catalog is reloaded, and the editor
        // would open on the old colour.
        store->reloadCatalog();
        view->openTagEditor(store->tagsByID().value(beach));
        // Collects every marked swatch, so a second checkmark would show up as an extra name and
        // fail the comparison.
        QStringList marked;
        for (const TagSwatch *swatch : view->tagEditor()->swatches()) {
            if (swatch->isMarked())
                marked << swatch->toolTip();
        }
        EXPECT_EQ(marked.join(QLatin1Char(',')), QString::fromUtf8(c.marked)) << c.stored.value_or("none").toStdString();
        view->tagEditor()->cancelButton()->click();
    }
}

TEST_F(PropertySheetsTest, TheReorderSheetSavesEachDropAndFollowsTheStore)
{
    // Makes Rating a property filled by hand, to show that it keeps its third place among the AI
    // ones in the sheet.
    Field rating = *field(QStringLiteral("Rating"));
    rating.aiMode = FieldAIMode::Manual;
    store->updateField(rating);
    EXPECT_TRUE(view->reorderButton()->isEnabled());
    view->reorderButton()->click();
    ReorderPropertiesSheet *sheet = view->reorderSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->names(), (QStringList{QStringLiteral("Places"), QStringLiteral("Drone"), QStringLiteral("Rating"),
                                           QStringLiteral("Notes")}));
    // The last dragged to the top.
    sheet->moveRows({3}, 0);
    EXPECT_EQ(sheet->names(), (QStringList{QStringLiteral("Notes"), QStringLiteral("Places"), QStringLiteral("Drone"),
                                           QStringLiteral("Rating")}));
    // Checked before Done is clicked: the drop alone has already written the new order to the
    // store.
    EXPECT_EQ(store->fields().first().name, QStringLiteral("Notes"));
    EXPECT_EQ(field(QStringLiteral("Notes"))->sortIndex, 0);
    sheet->doneButton()->click();
    // The closed sheet goes away through a deferred delete, which has to be delivered before the
    // view reports no sheet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view->reorderSheet());
}

} // namespace
} // namespace frondel::test

// The sidebar's naming dialogs and row menus over the browser-state fixture
// library (Places: Beach, City, Mountain, People; Drone yes/no; Rating
// scale; Notes text; the view "Beach clips"), dialogs driven directly.
#include "Views/Sidebar/SidebarViewFixture.h"
#include "Views/Sidebar/NewTagSheet.h"
#include "Views/Sidebar/SidebarDialogs.h"
#include "Views/Sidebar/SidebarModel.h"
#include "Views/Sidebar/SidebarNameDialog.h"
#include "Views/Sidebar/SidebarView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace frondel {
namespace {

using test::waitUntil;

// The menu as lines: "---" for a divider, "  " before a submenu's items,
// "* " for a checked item, "! " for a destructive one.
QStringList lines(const QMenu &menu, int depth = 0)
{
    // A submenu's lines follow directly after the item that opens it, one level deeper. "Color" at
    // depth 0 is followed by "  Red" at depth 1, and the ticked property under "Move to Property"
    // reads "  * Places".
    QStringList out;
    for (QAction *action : menu.actions()) {
        const QString indent(depth * 2, QLatin1Char(' '));
        if (action->isSeparator()) {
            out.append(indent + QStringLiteral("---"));
            continue;
        }
        QString line = indent;
        if (action->isChecked())
            line += QStringLiteral("* ");
        // An action without this dynamic property gives an invalid variant, which reads as false,
        // so only marked items get the sign.
        if (action->property("destructive").toBool())
            line += QStringLiteral("! ");
        out.append(line + action->text());
        if (action->menu())
            out.append(lines(*action->menu(), depth + 1));
    }
    return out;
}

// Walks the menu by item texts joined with " > ", such as "Color > Teal". Texts must match exactly
// and without the marks that lines() adds. Returns null when a step is missing.
QAction *find(const QMenu &menu, const QString &path)
{
    const QStringList steps = path.split(QStringLiteral(" > "));
    const QMenu *current = &menu;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        QAction *found = nullptr;
        // The loop runs to the end, so of two items with the same text the last one counts.
        for (QAction *action : current->actions()) {
            if (action->text() == steps[i])
                found = action;
        }
        if (!found)
            return nullptr;
        // The last step is returned as it is, even if it opens a submenu itself.
        if (i + 1 == steps.size())
            return found;
        // An item without a submenu gives null here, so a path that leads on through a plain item
        // finds nothing.
        current = found->menu();
        if (!current)
            return nullptr;
    }
    return nullptr;
}

// Drives the sidebar without a real right click: a row is looked up by id or name, menuOf() builds
// its menu, trigger() runs one item, and the dialog this opened is then fetched with nameDialog()
// or newTagSheet(). Results are read from the store, not from the dialogs.
class SidebarDialogsTest : public test::SidebarViewFixture
{
protected:
    // Looked up anew on each call, because a model index must not be kept across a change to the
    // model.
    QModelIndex tagRow(qint64 id) const { return model().indexOf(SidebarSelection::tag(id)); }
    QModelIndex groupOf(const QString &name) const
    {
        // The property groups are the children of the fifth top-level row, so this depends on the
        // order of the sidebar's sections.
        const QModelIndex properties = model().index(4, 0);
        for (int r = 0; r < model().rowCount(properties); ++r) {
            const QModelIndex group = model().index(r, 0, properties);
            // Groups are matched by the name shown, so after a rename the new name has to be
            // passed. An unknown name gives an invalid index.
            if (group.data().toString() == name)
                return group;
        }
        return {};
    }
    // The menu of a row, built as a right click would.
    std::unique_ptr<QMenu> menuOf(const QModelIndex &index)
    {
        auto menu = std::make_unique<QMenu>();
        sidebar->buildContextMenu(*menu, index);
        return menu;
    }
    void trigger(const QModelIndex &index, const QString &path)
    {
        // The menu has to outlive the action found in it, so it is held until the trigger has
        // returned.
        std::unique_ptr<QMenu> menu = menuOf(index);
        QAction *action = find(*menu, path);
        // A failed ASSERT leaves only this helper. The calling test goes on, which is why tests
        // check the dialog pointer again before using it.
        ASSERT_NE(action, nullptr) << path.toStdString();
        action->trigger();
    }
    // Null while no naming dialog is open, which a test uses to show that an action asked nothing.
    SidebarNameDialog *nameDialog() const { return sidebar->dialogs().nameDialog(); }
    NewTagSheet *newTagSheet() const { return sidebar->dialogs().newTagSheet(); }
    // An empty string stands for no alert, so a test can compare against "" instead of testing the
    // optional first.
    QString errorTitle() const { return store->presentedError() ? store->presentedError()->title : QString(); }
    QString errorMessage() const { return store->presentedError() ? store->presentedError()->message : QString(); }
    QStringList tagNames(qint64 fieldId) const
    {
        // Keeps the order of store->tags(), which the expected lists follow.
        QStringList names;
        for (const FieldOption &tag : store->tags()) {
            if (tag.fieldId == fieldId)
                names.append(tag.name);
        }
        return names;
    }
    // Searches the tags of all properties and returns the first match, so the name should be
    // unique in the library.
    std::optional<FieldOption> tagNamed(const QString &name) const
    {
        for (const FieldOption &tag : store->tags()) {
            if (tag.name == name)
                return tag;
        }
        return std::nullopt;
    }
    std::optional<Field> fieldNamed(const QString &name) const
    {
        for (const Field &field : store->fields()) {
            if (field.name == name)
                return field;
        }
        return std::nullopt;
    }
    qint64 addField(const char *name, const char *type, int sortIndex)
    {
        execute(QStringLiteral("INSERT INTO field (name, type, sortIndex, description) VALUES ('%1', '%2', %3, '')")
                    .arg(QString::fromLatin1(name), QString::fromLatin1(type))
                    .arg(sortIndex));
        // The id leaves the read through this captured variable. The lambda's own return value
        // isn't used.
        qint64 id = 0;
        store->library()->database()->read([&](Connection &c) {
            id = c.scalarInt(QStringLiteral("SELECT id FROM field WHERE name = ?"), QString::fromLatin1(name)).value();
            return 0;
        });
        // The insert went past the store. Only after this reload do the store's fields and the
        // sidebar's groups include the new property.
        store->reloadCatalog();
        return id;
    }
};

TEST_F(SidebarDialogsTest, RenamesWriteTheTrimmedNameAndBlanksOrTheSameNameWriteNothing)
{
    // The cases build on each other, so their order matters. The third renames Beach to Shore; the
    // fourth then tries the taken name City and must find Shore unchanged. In the same way "Spots
    // " comes last for the property, because the cases before it expect "Places".
    const struct
    {
        const char *menu;
        const char *title;
        const char *typed;
        const char *expected; // what the record is named afterwards
        const char *error;    // the alert's title, "" for none
    } cases[] = {
        {"tag", "Rename Tag", "  \t ", "Beach", ""},
        {"tag", "Rename Tag", "Beach", "Beach", ""},
        {"tag", "Rename Tag", " Shore\t", "Shore", ""},
        {"tag", "Rename Tag", "City", "Shore", "Couldn't Rename Tag"},
        {"property", "Rename Category", " ", "Places", ""},
        {"property", "Rename Category", "Drone", "Places", "Couldn't Rename Category"},
        {"property", "Rename Category", "Spots ", "Spots", ""},
        {"view", "Rename View", "", "Beach clips", ""},
        {"view", "Rename View", "Sand", "Sand", ""},
    };
    for (const auto &c : cases) {
        const QString kind = QString::fromLatin1(c.menu);
        // An alert left from the case before would otherwise fail the next one that expects none.
        store->setPresentedError(std::nullopt);
        // Tag and view rows are found by id, which a rename doesn't touch. The property's row is
        // found by name, so the current name is asked from the store each time: "Places" first and
        // "Spots" once renamed.
        if (kind == QLatin1String("tag"))
            trigger(tagRow(beach), QStringLiteral("Rename…"));
        else if (kind == QLatin1String("property"))
            trigger(groupOf(store->fields().first().name), QStringLiteral("Rename Property…"));
        else
            trigger(model().indexOf(SidebarSelection::view(beachView)), QStringLiteral("Rename…"));
        SidebarNameDialog *dialog = nameDialog();
        ASSERT_NE(dialog, nullptr) << c.typed;
        EXPECT_EQ(dialog->title(), QString::fromLatin1(c.title));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Rename"));
        EXPECT_EQ(dialog->nameField()->placeholderText(), QStringLiteral("Name"));
        dialog->nameField()->setText(QString::fromLatin1(c.typed));
        dialog->confirmButton()->click();
        // Confirming closes the dialog in all cases, also when the name is blank, unchanged or
        // refused. A refusal is reported through the store's alert, not in the dialog.
        EXPECT_FALSE(dialog->isVisible());

        // Read back from the store, so this is the name that was really kept.
        QString now;
        if (kind == QLatin1String("tag"))
            now = store->tagsByID().value(beach).name;
        else if (kind == QLatin1String("property"))
            now = store->fields().first().name;
        else
            now = store->savedViews().first().name;
        EXPECT_EQ(now, QString::fromLatin1(c.expected)) << c.typed;
        EXPECT_EQ(errorTitle(), QString::fromLatin1(c.error)) << c.typed;
    }
    // The taken names' messages name the trimmed name.
    trigger(tagRow(beach), QStringLiteral("Rename…"));
    // The spaces are there to show that the message quotes “City” and not the text as typed.
    nameDialog()->nameField()->setText(QStringLiteral(" City "));
    nameDialog()->confirmButton()->click();
    EXPECT_EQ(errorMessage(), QStringLiteral("A tag named “City” may already exist."));
    // The cases above renamed Places, so its group now goes by "Spots".
    trigger(groupOf(QStringLiteral("Spots")), QStringLiteral("Rename Property…"));
    nameDialog()->nameField()->setText(QStringLiteral("Rating"));
    nameDialog()->confirmButton()->click();
    EXPECT_EQ(errorMessage(), QStringLiteral("A category named “Rating” may already exist."));

    // Cancel writes nothing and closes.
    trigger(tagRow(beach), QStringLiteral("Rename…"));
    nameDialog()->nameField()->setText(QStringLiteral("Dune"));
    // Set before the click, so that the dialog's destruction can be observed after it has closed.
    QPointer<SidebarNameDialog> cancelled = nameDialog();
    cancelled->cancelButton()->click();
    // "Shore" is what the third case left behind; "Dune" was never written.
    EXPECT_EQ(store->tagsByID().value(beach).name, QStringLiteral("Shore"));
    // The closed dialog is destroyed later, from the event loop, so the test has to wait for it.
    EXPECT_TRUE(waitUntil([&] { return cancelled.isNull(); })) << "a closed dialog goes";
}

TEST_F(SidebarDialogsTest, NewTagGoesIntoTheChosenPropertyOrUnderTagsAndNeedsAName)
{
    trigger(groupOf(QStringLiteral("Places")), QStringLiteral("New Tag in “Places”…"));
    NewTagSheet *sheet = newTagSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->nameField()->width(), NewTagSheet::kFieldWidth);
    // The fixture has no Tags property: "Tags" comes first.
    QStringList entries;
    for (int i = 0; i < sheet->propertyPicker()->count(); ++i)
        entries.append(sheet->propertyPicker()->itemText(i));
    // Only properties that hold tags are offered, so Drone, Rating and Notes are missing. "Tags"
    // stands for a property that doesn't exist yet.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Tags"), QStringLiteral("Places")}));
    // The property whose heading opened the sheet is already chosen, although "Tags" is listed
    // before it.
    EXPECT_EQ(sheet->chosenFieldId(), places);

    // Blank names: Create stays disabled and Return does nothing.
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    sheet->nameField()->setText(QStringLiteral(" \t"));
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    // Return is a second way to create, apart from the button, so it has to refuse a blank name as
    // well. The fixture's four tags stay four.
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(tagNames(places).size(), 4);

    // Return creates, as typed; the store trims; no colour.
    sheet->nameField()->setText(QStringLiteral(" Forest "));
    EXPECT_TRUE(sheet->createButton()->isEnabled());
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_FALSE(sheet->isVisible());
    // Found under the trimmed name, although " Forest " was typed.
    ASSERT_TRUE(tagNamed(QStringLiteral("Forest")).has_value());
    EXPECT_EQ(tagNamed(QStringLiteral("Forest"))->fieldId, places);
    EXPECT_FALSE(tagNamed(QStringLiteral("Forest"))->colorHex.has_value());

    // "Tags" in a library without one: the store makes the property.
    sidebar->dialogs().newTag(places);
    // Each opening brings its own sheet, so the pointer is fetched again after the last one
    // closed.
    sheet = newTagSheet();
    sheet->propertyPicker()->setCurrentIndex(0);
    // There is no field to name yet, so the "Tags" entry has no id. Creating with it leads the
    // store to make the property first and then the tag in it.
    EXPECT_EQ(sheet->chosenFieldId(), std::nullopt);
    sheet->nameField()->setText(QStringLiteral("Loose"));
    sheet->createButton()->click();
    // This lookup finds a property only now, after Create.
    const std::optional<Field> tags = store->tagsField();
    ASSERT_TRUE(tags.has_value());
    EXPECT_EQ(tagNames(*tags->id), QStringList{QStringLiteral("Loose")});

    // Now there is one: no "Tags" entry, the property is listed by name.
    sidebar->dialogs().newTag(places);
    sheet = newTagSheet();
    EXPECT_EQ(sheet->propertyPicker()->itemText(0), QStringLiteral("Places"));
    EXPECT_EQ(sheet->propertyPicker()->count(), 2);
    sheet->nameField()->setText(QStringLiteral("Never"));
    sheet->cancelButton()->click();
    EXPECT_FALSE(tagNamed(QStringLiteral("Never")).has_value());

    // The empty group's hint opens the sheet for its property.
    const qint64 empty = addField("Moods", "singleSelect", 9);
    // A group without tags has one child row, the hint, so its row number is 0.
    const QModelIndex hint = model().index(0, 0, groupOf(QStringLiteral("Moods")));
    EXPECT_EQ(hint.data().toString(), QStringLiteral("No tags yet ·"));
    EXPECT_EQ(hint.data(SidebarModel::LinkRole).toString(), QStringLiteral("New Tag…"));
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // tree view around it.
    QTest::mouseClick(sidebar->list().viewport(), Qt::LeftButton, {}, sidebar->list().visualRect(hint).center());
    ASSERT_NE(newTagSheet(), nullptr);
    // The hint belongs to "Moods", so the sheet must open with that property and not with the
    // first in the picker.
    EXPECT_EQ(newTagSheet()->chosenFieldId(), empty);
    EXPECT_FALSE(lines(*menuOf(groupOf(QStringLiteral("Moods")))).isEmpty()) << "its heading keeps its menu";
}

TEST_F(SidebarDialogsTest, NewPropertyFromATagCreatesItLastAndMovesTheTag)
{
    trigger(tagRow(city), QStringLiteral("Move to Property > New Property…"));
    SidebarNameDialog *dialog = nameDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("New Property"));
    EXPECT_EQ(dialog->nameField()->placeholderText(), QStringLiteral("Property name"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Create"));
    dialog->nameField()->setText(QStringLiteral(" Vibe "));
    // One click does two things in order: the property is created, then City moves into it.
    dialog->confirmButton()->click();
    ASSERT_TRUE(fieldNamed(QStringLiteral("Vibe")).has_value());
    // A copy, so its id stays usable after the later changes reload the store's fields.
    const Field vibe = *fieldNamed(QStringLiteral("Vibe"));
    EXPECT_EQ(store->fields().last().name, QStringLiteral("Vibe")) << "placed last";
    // The dialog asks only for a name. Type and AI mode are the defaults for a property made this
    // way.
    EXPECT_EQ(vibe.type, FieldType::MultiSelect);
    EXPECT_EQ(vibe.aiMode, FieldAIMode::Ai);
    EXPECT_EQ(tagNames(*vibe.id), QStringList{QStringLiteral("City")});
    EXPECT_EQ(errorTitle(), QString());

    // A taken select name: the alert, and the tag still moves there.
    trigger(tagRow(mountain), QStringLiteral("Move to Property > New Property…"));
    // "Vibe" was created just above, so creating it fails. The move then goes to the existing
    // property of that name, since a multi-select can hold the tag.
    nameDialog()->nameField()->setText(QStringLiteral("Vibe"));
    nameDialog()->confirmButton()->click();
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Create Field"));
    EXPECT_EQ(errorMessage(), QStringLiteral("A field named “Vibe” may already exist."));
    EXPECT_EQ(tagNames(*vibe.id), (QStringList{QStringLiteral("City"), QStringLiteral("Mountain")}));

    // A taken yes/no name: the alert, and the tag stays.
    store->setPresentedError(std::nullopt);
    // Drone is a yes/no property and can't hold tags, so there is nowhere to move to. The alert
    // was cleared first, so the one found below is from this attempt.
    trigger(tagRow(people), QStringLiteral("Move to Property > New Property…"));
    nameDialog()->nameField()->setText(QStringLiteral("Drone"));
    nameDialog()->confirmButton()->click();
    EXPECT_EQ(errorTitle(), QStringLiteral("Couldn't Create Field"));
    EXPECT_EQ(store->tagsByID().value(people).fieldId, places);

    // A blank name and Cancel create nothing.
    const qsizetype fields = store->fields().size();
    trigger(tagRow(people), QStringLiteral("Move to Property > New Property…"));
    nameDialog()->nameField()->setText(QStringLiteral("  "));
    nameDialog()->confirmButton()->click();
    trigger(tagRow(people), QStringLiteral("Move to Property > New Property…"));
    nameDialog()->nameField()->setText(QStringLiteral("Never"));
    nameDialog()->cancelButton()->click();
    EXPECT_EQ(store->fields().size(), fields);
    EXPECT_EQ(store->tagsByID().value(people).fieldId, places);
}

// One table covers what decides a menu: the kind of row, the number of selected clips and the
// property's type. Rows that have no menu are listed with an empty one.
TEST_F(SidebarDialogsTest, MenusFollowTheRowTheSelectionAndThePropertyType)
{
    // Gives "Move to Property" a second target and serves as the heading of a single-select
    // property without tags.
    const qint64 shot = addField("Shot", "singleSelect", 5);
    // The two leading spaces are the indent that lines() puts before the items of a submenu.
    const QStringList colors = [] {
        QStringList out;
        for (const char *name :
             {"Red", "Orange", "Yellow", "Green", "Teal", "Blue", "Indigo", "Purple", "Pink", "Brown", "Gray"})
            out.append(QStringLiteral("  ") + QString::fromLatin1(name));
        return out;
    }();
    // The part that all tag rows share. Selected clips only put two lines before it, the "Tag …
    // Selected" item and a divider. Places is ticked because the tag belongs to it.
    const QStringList tagTail = QStringList{QStringLiteral("Rename…"), QStringLiteral("Color")} + colors
        + QStringList{QStringLiteral("  ---"),         QStringLiteral("  None"),
                      QStringLiteral("Move to Property"), QStringLiteral("  * Places"),
                      QStringLiteral("  Shot"),         QStringLiteral("  ---"),
                      QStringLiteral("  New Property…"), QStringLiteral("! Delete Tag")};
    const struct
    {
        const char *name;
        QModelIndex row;
        QStringList selection;
        QStringList menu;
    } cases[] = {
        {"tag, nothing selected", tagRow(beach), {}, tagTail},
        {"tag, one clip selected", tagRow(beach), {QStringLiteral("A")},
         QStringList{QStringLiteral("Tag 1 Selected Clip"), QStringLiteral("---")} + tagTail},
        {"tag, three clips selected", tagRow(beach), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")},
         QStringList{QStringLiteral("Tag 3 Selected Clips"), QStringLiteral("---")} + tagTail},
        {"multi-select heading", groupOf(QStringLiteral("Places")), {},
         {QStringLiteral("New Tag in “Places”…"), QStringLiteral("---"), QStringLiteral("Rename Property…"),
          QStringLiteral("! Delete Property")}},
        {"single-select heading without tags", groupOf(QStringLiteral("Shot")), {},
         {QStringLiteral("New Tag in “Shot”…"), QStringLiteral("---"), QStringLiteral("Rename Property…"),
          QStringLiteral("! Delete Property")}},
        {"yes/no heading", groupOf(QStringLiteral("Drone")), {}, {}},
        {"scale heading", groupOf(QStringLiteral("Rating")), {}, {}},
        {"yes/no row", model().indexOf(SidebarSelection::boolValue(drone, true)), {}, {}},
        {"scale row", model().indexOf(SidebarSelection::scaleAtLeast(rating, 4)), {}, {}},
        {"shelf", model().indexOf(SidebarSelection::shelf(Shelf::All)), {}, {}},
        {"saved view", model().indexOf(SidebarSelection::view(beachView)), {},
         {QStringLiteral("Rename…"), QStringLiteral("Update with Current Filters"), QStringLiteral("! Delete View")}},
    };
    for (const auto &c : cases) {
        // Must come before the menu is built, since the first item depends on the selection at
        // that moment. An empty list also clears what the case before selected.
        browser->select(c.selection);
        // Several cases expect an empty menu. A row that wasn't found could pass as one of them,
        // so this is ruled out first.
        ASSERT_TRUE(c.row.isValid()) << c.name;
        // Joined into one string, so a failure prints both menus as outlines.
        EXPECT_EQ(lines(*menuOf(c.row)).join(QLatin1Char('\n')).toStdString(),
                  c.menu.join(QLatin1Char('\n')).toStdString())
            << c.name;
    }
    // The field is needed only for what it adds to the menus; this keeps the compiler from warning
    // about the id.
    Q_UNUSED(shot);
}

TEST_F(SidebarDialogsTest, TagMenuActionsColourMoveTagAndDeleteAtOnce)
{
    const qint64 shot = addField("Shot", "singleSelect", 5);
    trigger(tagRow(beach), QStringLiteral("Color > Teal"));
    EXPECT_EQ(store->tagsByID().value(beach).colorHex, QStringLiteral("#30B0C7"));
    // The store keeps the colour in upper case, while QColor::name() gives lower case.
    EXPECT_EQ(tagRow(beach).data(SidebarModel::ColorRole).value<QColor>().name(), QStringLiteral("#30b0c7"));
    trigger(tagRow(beach), QStringLiteral("Color > None"));
    // "None" removes the colour instead of storing a neutral one, so the row has no colour data
    // either.
    EXPECT_EQ(store->tagsByID().value(beach).colorHex, std::nullopt);
    EXPECT_FALSE(tagRow(beach).data(SidebarModel::ColorRole).isValid()) << "the hollow circle";
    EXPECT_EQ(tagRow(beach).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Click to show clips with this tag; drop clips here to tag them"));

    // Its own property: nothing changes.
    const int revision = store->revision();
    trigger(tagRow(beach), QStringLiteral("Move to Property > Places"));
    EXPECT_EQ(store->tagsByID().value(beach).fieldId, places);
    // Besides testing the move, this prepares the tagging below: clip B carries Mountain, which
    // counts as its "Shot" value from here on.
    trigger(tagRow(mountain), QStringLiteral("Move to Property > Shot"));
    EXPECT_EQ(store->tagsByID().value(mountain).fieldId, shot);
    EXPECT_GT(store->revision(), revision);

    // Tag the selection: a single-select tag replaces its property's other
    // tag; the selected new clip becomes a draft.
    execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (%1, 'Wide')").arg(shot));
    // Makes the tag inserted with SQL known to the store, which the lookup of its id and the menu
    // of its row both need.
    store->reloadCatalog();
    const qint64 wide = tagNamed(QStringLiteral("Wide"))->id.value();
    browser->select({QStringLiteral("B"), QStringLiteral("D")});
    // The item's text contains the number of selected clips, so this path fits only the two
    // selected just above.
    trigger(tagRow(wide), QStringLiteral("Tag 2 Selected Clips"));
    const auto tagsOf = store->tagIDs({QStringLiteral("B"), QStringLiteral("D")});
    EXPECT_EQ(tagsOf.value(QStringLiteral("B")), QSet<qint64>{wide}) << "Mountain (Shot) replaced";
    // City belongs to Places, so a new value for "Shot" leaves it alone.
    EXPECT_EQ(tagsOf.value(QStringLiteral("D")), (QSet<qint64>{city, wide}));
    EXPECT_EQ(store->entry(QStringLiteral("D"))->clip.status, QStringLiteral("draft"));

    // Delete Tag and Delete View act at once.
    trigger(tagRow(people), QStringLiteral("Delete Tag"));
    EXPECT_FALSE(store->tagsByID().contains(people));
    trigger(model().indexOf(SidebarSelection::view(beachView)), QStringLiteral("Delete View"));
    EXPECT_TRUE(store->savedViews().isEmpty());
    // Neither deletion asks for confirmation, so no dialog may have been opened.
    EXPECT_EQ(nameDialog(), nullptr);
}

TEST_F(SidebarDialogsTest, UpdateWithCurrentFiltersWritesTheShownRowsFiltersIntoTheView)
{
    // City differs from the view's own filter, which asks for Beach, so an update that wrote
    // nothing would be noticed.
    const ActiveFilters shown{FilterNode::tags(places, FilterNode::TagMode::AnyOf, {city})};
    browser->setFilters(shown);
    // The Library shelf is the selected row, not the view. The menu acts on the row it was opened
    // for but takes the filters from what the browser shows.
    ASSERT_EQ(browser->sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
    trigger(model().indexOf(SidebarSelection::view(beachView)), QStringLiteral("Update with Current Filters"));
    EXPECT_EQ(store->savedViews().first().decodedPredicate().tree, shown.predicate);
}

// Each step changes tags or clips and so makes the sidebar refresh its rows. The collapsed state
// has to survive every one of them.
TEST_F(SidebarDialogsTest, ACollapsedGroupStaysCollapsedThroughRenamesDeletesAndTagging)
{
    QTreeView &list = sidebar->list();
    list.collapse(groupOf(QStringLiteral("Places")));
    // Finds the group again on each call, because the index from before a refresh may no longer be
    // valid.
    const auto placesOpen = [&] { return list.isExpanded(groupOf(QStringLiteral("Places"))); };
    // The counterpart: Drone was never collapsed, so it must still be open at the end.
    const auto droneOpen = [&] { return list.isExpanded(groupOf(QStringLiteral("Drone"))); };
    ASSERT_FALSE(placesOpen());

    trigger(tagRow(beach), QStringLiteral("Rename…"));
    nameDialog()->nameField()->setText(QStringLiteral("Shore"));
    nameDialog()->confirmButton()->click();
    EXPECT_FALSE(placesOpen()) << "after a rename";
    trigger(tagRow(city), QStringLiteral("Color > Red"));
    EXPECT_FALSE(placesOpen()) << "after a colour";
    trigger(tagRow(people), QStringLiteral("Delete Tag"));
    EXPECT_FALSE(placesOpen()) << "after a delete";
    // Tagging needs a selected clip, and selecting exactly one gives the item its singular text.
    browser->select({QStringLiteral("F")});
    trigger(tagRow(mountain), QStringLiteral("Tag 1 Selected Clip"));
    EXPECT_FALSE(placesOpen()) << "after tagging";
    EXPECT_TRUE(droneOpen());
    // Collapsed groups are remembered by field id, so neither a changed name nor a moved row can
    // lose them. Only Places may be in the set.
    EXPECT_EQ(sidebar->collapsedFields(), QSet<qint64>{places});
}

} // namespace
} // namespace frondel

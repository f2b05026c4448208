// The properties and tags manager on a real store: the fixture library of
// the browser tests (Places with four tags, Drone yes/no, Rating scale,
// Notes text) plus a single-select Mood whose tag Dusk is carried only by
// the archived clip E. Confirmations answer through a fake Alerts.
#include "Harness/AppTestFixture.h"
#include "Harness/BrowserStateFixture.h"

#include "Support/PasteboardTypes.h"
#include "Views/Properties/PropertyHeader.h"
#include "Views/Properties/TagEditorSheet.h"
#include "Views/Properties/PropertyListModel.h"
#include "Views/Properties/PropertyListView.h"
#include "Views/Properties/TagManagerView.h"
#include "Views/Properties/TagSortProxy.h"
#include "Views/Properties/TagTableModel.h"
#include "Views/Properties/TagTableView.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

namespace frondel::test {
namespace {

// Exercises the manager from the outside: tests choose properties, select tags, press buttons,
// trigger menu actions and hand over drag data, then compare the view's models with the store.
// SetUp adds Mood and its tags by SQL, reloads the catalog and only then builds the view, so the
// view starts from complete data. Questions go to the fake alerts, which record each one in shown
// and answer it with the button index queued in answers, or cancel when nothing is queued. The
// string helpers flatten tables, selections and menus so that a whole state can be compared at
// once.
class TagManagerViewTest : public BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        Alerts::install(&alerts);
        openFixtureLibrary();
        // Sort index 4 puts Mood after the four fixture properties, which the row and reorder
        // tests count on.
        store->library()->database()->write([&](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO field (name, type, sortIndex, description) "
                                     "VALUES ('Mood', 'singleSelect', 4, '')"));
            // Each id has to be read before the next insert, which replaces the last row id.
            mood = c.lastInsertRowId();
            c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (?, 'Calm')"), mood);
            calm = c.lastInsertRowId();
            c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (?, 'Dusk')"), mood);
            dusk = c.lastInsertRowId();
            // Calm gets two clips here, while Dusk gets only E below, so their counts differ once
            // archived clips are left out.
            for (const char *clip : {"A", "B"})
                c.execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES (?, ?)"),
                          QString::fromLatin1(clip), calm);
            c.execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES ('E', ?)"), dusk);
        });
        // The rows above bypassed the store, so its catalog must be read again before the view is
        // built on it.
        store->reloadCatalog();
        view = std::make_unique<TagManagerView>(*store);
        view->resize(900, 600);
        view->show();
    }

    // The view goes first because it refers to the store. Pending deferred deletes are then
    // delivered while the store and the fake still exist, and the fake is uninstalled before this
    // object, which owns it, is destroyed.
    void TearDown() override
    {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Alerts::install(nullptr);
        BrowserStateFixture::TearDown();
    }

    // The tag table's names, top to bottom.
    QString tableNames() const
    {
        // Reads the model attached to the table, so filtering and the current sort order are part
        // of the result.
        QStringList names;
        const QAbstractItemModel *model = view->tagTable()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->index(r, TagTableModel::TagColumn).data().toString();
        return names.join(QStringLiteral(", "));
    }

    // Uses the same row order as tableNames(), so the n-th cell here belongs to the n-th name
    // there.
    QString tableColumn(int column) const
    {
        QStringList cells;
        const QAbstractItemModel *model = view->tagTable()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            cells << model->index(r, column).data().toString();
        return cells.join(QStringLiteral(", "));
    }

    // Gives each tag as name/property, such as "Beach/Tags", because two properties may hold a tag
    // of the same name. A QSet has no fixed order, so the names are sorted before joining.
    QString tagNames(const QSet<qint64> &ids) const
    {
        QStringList names;
        for (qint64 id : ids)
            names << store->tagsByID().value(id).name + QLatin1Char('/')
                         + store->fieldName(store->tagsByID().value(id).fieldId).value_or(QStringLiteral("?"));
        names.sort();
        return names.join(QStringLiteral(", "));
    }

    // Returns a copy of the property with exactly this name; the tests change such copies and pass
    // them to updateField().
    std::optional<Field> field(const QString &name) const
    {
        for (const Field &f : store->fields()) {
            if (f.name == name)
                return f;
        }
        return std::nullopt;
    }

    // Needs the property as well as the name: once a test adds Calm to Places, the name alone
    // would also match the Calm in Mood.
    std::optional<FieldOption> tag(const QString &name, qint64 fieldId) const
    {
        for (const FieldOption &t : store->tags()) {
            if (t.name == name && t.fieldId == fieldId)
                return t;
        }
        return std::nullopt;
    }

    // A menu's item titles ("---" for a separator).
    static QStringList titles(const QMenu &menu)
    {
        QStringList list;
        for (QAction *action : menu.actions())
            list << (action->isSeparator() ? QStringLiteral("---") : action->text());
        return list;
    }

    // Follows a path such as "Color>Teal" one menu level at a time and returns the action at its
    // end, or null when a part isn't found. Each part before the last must name a submenu, because
    // the search continues in that action's menu.
    static QAction *item(const QMenu &menu, const QString &path)
    {
        const QStringList parts = path.split(QLatin1Char('>'));
        const QMenu *current = &menu;
        QAction *found = nullptr;
        for (const QString &part : parts) {
            found = nullptr;
            for (QAction *action : current->actions()) {
                if (action->text() == part)
                    found = action;
            }
            if (!found)
                return nullptr;
            current = found->menu();
        }
        return found;
    }

    FakeAlerts alerts;
    std::unique_ptr<TagManagerView> view;
    // Row ids of the property and the two tags that SetUp inserts.
    qint64 mood = 0, calm = 0, dusk = 0;
};

TEST_F(TagManagerViewTest, ThePageOpensOnTheFirstPropertyAndListsThePropertiesWithTheirHelp)
{
    // Nothing has been chosen yet; the page picks the first property by itself.
    EXPECT_EQ(view->chosenFieldID(), places);
    EXPECT_EQ(tableNames(), QStringLiteral("Beach, City, Mountain, People"));
    ASSERT_TRUE(view->isHeaderShown());
    EXPECT_EQ(view->header()->field().name, QStringLiteral("Places"));
    EXPECT_TRUE(view->reorderButton()->isEnabled());

    // Rows: kind, label, badge, drops, help.
    Field rating = *field(QStringLiteral("Rating"));
    rating.aiMode = FieldAIMode::Manual;
    store->updateField(rating);
    Field placesField = *field(QStringLiteral("Places"));
    placesField.description = QStringLiteral("where the shot was taken");
    store->updateField(placesField);
    QStringList rows;
    const PropertyListModel &model = *view->propertyModel();
    // Each row becomes one string, so a failure prints the entire list. In the expected rows kind
    // 0 is a section heading, 1 a property, 3 the Description row and 4 the note below it.
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex index = model.index(r);
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(index.data(PropertyListModel::KindRole).toInt())
                    .arg(index.data().toString())
                    .arg(index.data(PropertyListModel::BadgeRole).toInt())
                    .arg(index.data(PropertyListModel::AcceptsDropsRole).toBool())
                    .arg(index.data(Qt::ToolTipRole).toString());
    }
    // The badge is the number of tags, 4 for Places and 2 for Mood, and only these two select rows
    // accept drops. The help joins who fills the property and its type, and adds the description
    // after a dash only when there is one.
    EXPECT_EQ(rows, (QStringList{
                        QStringLiteral("0|Properties|0|0|"),
                        QStringLiteral("1|Places|4|1|Filled by AI · Multi-select — where the shot was taken"),
                        QStringLiteral("1|Drone|0|0|Filled by AI · Yes / No"),
                        QStringLiteral("1|Rating|0|0|Filled by you · Scale · 1–5"),
                        QStringLiteral("1|Notes|0|0|Filled by AI · Text"),
                        QStringLiteral("1|Mood|2|1|Filled by AI · Single-select"),
                        QStringLiteral("0|Built-in|0|0|"),
                        QStringLiteral("3|Description|0|0|") + QString::fromUtf8(PropertyListModel::kDescriptionHelp),
                        QStringLiteral("4|") + QString::fromUtf8(PropertyListModel::kManualNote) + QStringLiteral("|0|0|"),
                    }))
        << rows.join(QLatin1Char('\n')).toStdString();
    // Row 7 counts from the "Properties" heading at 0: five properties, then the "Built-in"
    // heading at 6.
    EXPECT_FALSE(model.flags(model.index(7)) & Qt::ItemIsSelectable) << "Description is never chosen";

    // Choosing Mood by its row empties the tag selection.
    view->setSelection({beach, city});
    // Goes through the list's selection model, the way a click would, rather than through
    // chooseField(). rowOf() turns the property's id into its list row, which is 5 for Mood
    // because of the heading.
    view->propertyList()->selectionModel()->select(model.index(model.rowOf(mood)), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(view->chosenFieldID(), mood);
    EXPECT_TRUE(view->selection().isEmpty());
    EXPECT_EQ(tableNames(), QStringLiteral("Calm, Dusk"));
    // Deselecting the row lists every tag.
    view->propertyList()->selectionModel()->clearSelection();
    EXPECT_EQ(view->chosenFieldID(), std::nullopt);
    // The four tags of Places and the two of Mood, merged into one name order.
    EXPECT_EQ(tableNames(), QStringLiteral("Beach, Calm, City, Dusk, Mountain, People"));
    EXPECT_FALSE(view->isHeaderShown());
}

TEST_F(TagManagerViewTest, WithoutALibraryOrPropertiesTheListExplainsAndNothingIsChosen)
{
    // The view from SetUp must be gone before the library closes; the new one shows how the page
    // starts with nothing open.
    view.reset();
    store->close();
    view = std::make_unique<TagManagerView>(*store);
    view->show();
    EXPECT_EQ(view->chosenFieldID(), std::nullopt);
    QStringList rows;
    for (int r = 0; r < view->propertyModel()->rowCount(); ++r)
        rows << view->propertyModel()->index(r).data().toString();
    // The caption takes the place of the property rows, while the built-in section stays as it is.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Properties"), QString::fromUtf8(PropertyListModel::kEmptyCaption),
                                 QStringLiteral("Built-in"), QStringLiteral("Description"),
                                 QString::fromUtf8(PropertyListModel::kManualNote)}));
    EXPECT_FALSE(view->reorderButton()->isEnabled());
    EXPECT_TRUE(view->isEmptyStateShown());
    EXPECT_EQ(view->emptyTitle(), QStringLiteral("No Tags Yet"));
    view->newTagField()->setText(QStringLiteral("Beach"));
    view->addTag(); // no library: the store does nothing
    EXPECT_TRUE(store->tags().isEmpty());
}

// The delete question counts what the delete removes: every assignment in
// the library, archived clips included, with or without a browser open.
TEST_F(TagManagerViewTest, TheConfirmationsNameTheTagsAndCountTheirAssignments)
{
    // A fifth tag in Places that no clip carries, for the "Not applied" wording and for a sum that
    // includes zero.
    store->createTag(QStringLiteral("Unused"), places);
    const qint64 unused = *tag(QStringLiteral("Unused"), places)->id;
    struct Case
    {
        QList<qint64> ids;
        const char *expected;
    };
    // Beach is on two clips, City on two with the archived E, People on one: 2 + 2 + 1 = 5
    // assignments. Mountain and Unused give 1 + 0 = 1, which must use the singular.
    const Case cases[] = {
        {{beach}, "Delete “Beach”? | This removes the tag from 2 items. The files themselves aren't touched. | Delete "
                  "Tag, Cancel"},
        {{mountain}, "Delete “Mountain”? | This removes the tag from 1 item. The files themselves aren't touched. | "
                     "Delete Tag, Cancel"},
        {{dusk}, "Delete “Dusk”? | This removes the tag from 1 item. The files themselves aren't touched. | Delete "
                 "Tag, Cancel"},
        {{unused}, "Delete “Unused”? | Not applied to any items. | Delete Tag, Cancel"},
        {{beach, city, people}, "Delete 3 Tags? | This removes 5 tag assignments across your library. The files "
                                "themselves aren't touched. | Delete 3 Tags, Cancel"},
        {{mountain, unused}, "Delete 2 Tags? | This removes 1 tag assignment across your library. The files "
                             "themselves aren't touched. | Delete 2 Tags, Cancel"},
    };
    for (const Case &c : cases) {
        // The fake keeps every alert it was shown, so the list is emptied to let each case expect
        // exactly one.
        alerts.shown.clear();
        // Done before selecting, since changing the choice empties the selection. With no property
        // chosen the table lists all tags, so Dusk from Mood can be selected as well as those from
        // Places.
        view->chooseField(std::nullopt);
        view->setSelection(QSet<qint64>(c.ids.cbegin(), c.ids.cend()));
        // Cancel: nothing goes.
        view->deleteButton()->click();
        ASSERT_EQ(alerts.shown.size(), 1u);
        const Alerts::Alert &alert = alerts.shown.front();
        QStringList buttons;
        for (const Alerts::Button &button : alert.buttons)
            buttons << button.title;
        EXPECT_EQ(alert.title + QStringLiteral(" | ") + alert.message + QStringLiteral(" | ")
                      + buttons.join(QStringLiteral(", ")),
                  QString::fromUtf8(c.expected));
        // The destructive button comes first, which is why the answer 0 confirms a deletion in
        // these tests.
        EXPECT_EQ(alert.buttons.front().role, Alerts::Role::Destructive);
    }
    // All still there after six cancelled questions: four fixture tags, Unused, Calm and Dusk.
    EXPECT_EQ(store->tags().size(), 7);

    // The destructive button deletes and empties the selection.
    view->setSelection({beach, city});
    // From here on an answer is queued: 0 presses the first button, "Delete 2 Tags".
    alerts.answers = {0};
    view->deleteButton()->click();
    EXPECT_FALSE(store->tagsByID().contains(beach));
    EXPECT_FALSE(store->tagsByID().contains(city));
    EXPECT_TRUE(view->selection().isEmpty());

    // Merge: one Keep button per tag in catalog order; keeping the second.
    alerts.shown.clear();
    alerts.answers = {1};
    // Mountain belongs to Places and the other two to Mood, so this merge crosses properties.
    // Answer 1 presses Keep “Dusk”.
    view->setSelection({calm, dusk, mountain});
    view->mergeButton()->click();
    EXPECT_EQ(alerts.summaries(),
              QStringList{QStringLiteral("Merge 3 Tags | Every item tagged with any of these will carry the tag you "
                                         "keep; the others are deleted. | Keep “Calm”, Keep “Dusk”, Keep “Mountain”, "
                                         "Cancel")});
    // The kept tag remains selected; the deleted ids have left the selection.
    EXPECT_EQ(view->selection(), QSet<qint64>{dusk});
    EXPECT_TRUE(store->tagsByID().contains(dusk));
    EXPECT_FALSE(store->tagsByID().contains(calm));
    EXPECT_FALSE(store->tagsByID().contains(mountain));
}

TEST_F(TagManagerViewTest, DeletingPropertiesAsksOnlyForSelectsWithTagsAndMovesTheChoice)
{
    // A yes/no property goes at once.
    view->confirmOrDeleteField(*field(QStringLiteral("Drone")));
    // Drone holds no tags, so there is nothing to ask about.
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_FALSE(field(QStringLiteral("Drone")));
    EXPECT_EQ(view->chosenFieldID(), places) << "deleting another property keeps the choice";

    // A select with tags asks; Cancel keeps it.
    view->chooseField(mood);
    // No answer is queued, so the fake cancels and the property stays.
    view->header()->deleteButton()->click();
    EXPECT_EQ(alerts.summaries(),
              QStringList{QStringLiteral("Delete “Mood”? | Its tags aren't deleted — they move to the Tags property. | "
                                         "Delete Property, Cancel")});
    EXPECT_TRUE(field(QStringLiteral("Mood")));

    // Confirmed: the tags move to Tags and the first property is chosen.
    alerts.answers = {0};
    view->header()->deleteButton()->click();
    EXPECT_FALSE(field(QStringLiteral("Mood")));
    // The fixture has no Tags property. Deleting Mood created one to take in its tags.
    ASSERT_TRUE(store->tagsField());
    // The tag keeps its id and only its property changes, so clips that carry Dusk still do.
    EXPECT_EQ(store->tagsByID().value(dusk).fieldId, *store->tagsField()->id);
    // Compared with the first property in store order, not with a fixed id, since that position is
    // the rule for the next choice.
    EXPECT_EQ(view->chosenFieldID(), store->fields().first().id);

    // The chosen text property goes at once; the first one left is chosen.
    view->chooseField(notes);
    // The two questions about Mood are still recorded and would hide whether Notes asked one.
    alerts.shown.clear();
    view->header()->deleteButton()->click();
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_FALSE(field(QStringLiteral("Notes")));
    EXPECT_EQ(view->chosenFieldID(), store->fields().first().id);
}

TEST_F(TagManagerViewTest, ItemsAreCountedFromTheLibraryWithOrWithoutABrowser)
{
    view->chooseField(std::nullopt);
    // Reads the column anew on each call, so it can be polled while the counts are still arriving.
    const auto items = [&]() { return tableColumn(TagTableModel::ItemsColumn); };
    // Beach A C, Calm A B, City D (E archived), Dusk (E only), Mountain B, People C.
    EXPECT_TRUE(waitUntil([&] { return items() == QStringLiteral("2, 2, 1, 0, 1, 1"); }))
        << "no browser: " << items().toStdString();
    // With a browser open the counts must stay the same. They leave archived clips out, so City
    // shows 1 and Dusk 0, while the delete question counts 2 and 1 for them.
    addBrowser();
    view->tagTable()->sortByColumn(TagTableModel::ItemsColumn, Qt::DescendingOrder);
    // Sorted by count from high to low, so Dusk's 0 moves from fourth place to the end.
    EXPECT_EQ(items(), QStringLiteral("2, 2, 1, 1, 1, 0"));
    // A tag without a description shows a dash instead of an empty cell.
    EXPECT_EQ(tableColumn(TagTableModel::DescriptionColumn), QStringLiteral("—, —, —, —, —, —"));

    // A change to the clips shows once the store republishes them.
    execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) VALUES ('F', %1)").arg(dusk));
    // The direct insert isn't noticed by itself; the reload republishes the clips. Dusk then goes
    // from 0 to 1, and the wait covers the time the new count takes to reach the table.
    store->reload();
    EXPECT_TRUE(waitUntil([&] { return items() == QStringLiteral("2, 2, 1, 1, 1, 1"); })) << items().toStdString();
}

TEST_F(TagManagerViewTest, ThePropertyBarsButtonsKeepTheirWholeLabels)
{
    // The smallest window the view allows is the tightest case for the buttons.
    view->resize(TagManagerView::kMinimumWidth, TagManagerView::kMinimumHeight);
    // The split dragged as far left as it goes.
    view->splitter()->setSizes({0, 10000});
    // Lets the pending layout run, as the widths would otherwise still be those from before the
    // resize.
    QCoreApplication::processEvents();
    // The size hint is the width a button asks for to show its whole text, so anything narrower
    // would cut the label.
    for (QPushButton *button : {view->newPropertyButton(), view->reorderButton()})
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
}

TEST_F(TagManagerViewTest, NamesSortNumericallyAndIgnoringCase)
{
    for (const char *name : {"take 10", "Take 2", "apple"})
        store->createTag(QString::fromLatin1(name), mood);
    view->chooseField(mood);
    // A plain text comparison would put "take 10" before "take 2", because 1 sorts before 2, and
    // would put the capital C of Calm before the small a of apple.
    EXPECT_EQ(tableNames(), QStringLiteral("apple, Calm, Dusk, Take 2, take 10"));
}

TEST_F(TagManagerViewTest, AddingRefusesANamesakeInTheTargetPropertyAndSelectsTheNewTag)
{
    // A spaced, other-case duplicate: the note, the existing tag selected,
    // nothing created, the text kept; the next key clears the note.
    const qsizetype before = store->tags().size();
    view->newTagField()->setText(QStringLiteral("  beach "));
    // Return in the field must do the same as the add button, which is used further down.
    QTest::keyClick(view->newTagField(), Qt::Key_Return);
    EXPECT_EQ(view->addFeedback(), QStringLiteral("“Beach” is already in this property."));
    EXPECT_EQ(view->selection(), QSet<qint64>{beach});
    EXPECT_EQ(store->tags().size(), before);
    EXPECT_EQ(view->newTagField()->text(), QStringLiteral("  beach "));
    // Any edit makes the note out of date, so a single typed letter has to remove it.
    QTest::keyClick(view->newTagField(), Qt::Key_S);
    EXPECT_EQ(view->addFeedback(), QString());

    // A name another property has: created here, and this one selected.
    view->newTagField()->setText(QStringLiteral("Calm"));
    // Calm exists only in Mood so far, and the check looks only at the target property, so this
    // isn't a duplicate.
    view->addButton()->click();
    ASSERT_TRUE(tag(QStringLiteral("Calm"), places));
    EXPECT_EQ(view->selection(), QSet<qint64>{*tag(QStringLiteral("Calm"), places)->id});
    // The field is emptied after a successful add, unlike after a duplicate, where the text stays
    // for correcting.
    EXPECT_EQ(view->newTagField()->text(), QString());

    // No property chosen and no Tags property: no check, the store makes
    // Tags; then the same name again is a duplicate there.
    view->chooseField(std::nullopt);
    // Without a chosen property the prompt names none; compare the one for Notes below.
    EXPECT_EQ(view->newTagField()->placeholderText(), QStringLiteral("New tag…"));
    view->newTagField()->setText(QStringLiteral("Beach"));
    // Beach already exists in Places, but the new tag goes to Tags, which doesn't exist until the
    // store creates it for this call.
    view->addTag();
    ASSERT_TRUE(store->tagsField());
    const qint64 tagsID = *store->tagsField()->id;
    ASSERT_TRUE(tag(QStringLiteral("Beach"), tagsID));
    // The property after the slash shows that the new tag is selected and not the Beach in Places.
    EXPECT_EQ(tagNames(view->selection()), QStringLiteral("Beach/Tags"));
    view->newTagField()->setText(QStringLiteral("BEACH"));
    // Tags exists by now, so the check runs against it even though no property is chosen, and it
    // ignores case.
    view->addTag();
    EXPECT_EQ(view->addFeedback(), QStringLiteral("“Beach” is already in this property."));
    EXPECT_EQ(tagNames(view->selection()), QStringLiteral("Beach/Tags"));

    // A text property takes no tags.
    view->chooseField(notes);
    // Both ways of adding are switched off, although the prompt still names the property.
    EXPECT_FALSE(view->newTagField()->isEnabled());
    EXPECT_FALSE(view->addButton()->isEnabled());
    EXPECT_EQ(view->newTagField()->placeholderText(), QStringLiteral("New tag in “Notes”…"));
    EXPECT_TRUE(view->isEmptyStateShown());
    EXPECT_EQ(view->emptyTitle() + QStringLiteral(" | ") + view->emptyDescription(),
              QStringLiteral("No Options | “Notes” stores a text value per item instead of a list of tags."));
}

TEST_F(TagManagerViewTest, TheEmptyTableSaysWhy)
{
    struct Case
    {
        // Brings the view into the state whose message is checked. The cases build on one another:
        // one creates and chooses Empty, the next deletes it while it is still chosen, and the
        // last removes every tag. Their order matters.
        std::function<void()> setUp;
        const char *expected;
    };
    const Case cases[] = {
        {[&]() { view->chooseField(drone); }, "No Options | “Drone” stores a yes/no value per item instead of a list of tags."},
        {[&]() { view->chooseField(rating); }, "No Options | “Rating” stores a 1–5 value per item instead of a list of tags."},
        {[&]() {
             store->createField(QStringLiteral("Empty"), FieldType::MultiSelect, {}, ScaleSymbol::Star, FieldAIMode::Ai,
                                false);
             view->chooseField(field(QStringLiteral("Empty"))->id);
         },
         "No Tags Here | Drag tags onto this field to file them."},
        // A property that vanished stays chosen: no header, nothing listed.
        {[&]() { execute(QStringLiteral("DELETE FROM field WHERE name = 'Empty'")); store->reloadCatalog(); },
         "No Tags Here | Drag tags onto this field to file them."},
        {[&]() {
             // With no tag left in the library the message changes from "No Tags Here" to "No Tags
             // Yet", even for a property that takes tags.
             execute(QStringLiteral("DELETE FROM fieldOption"));
             store->reloadCatalog();
             view->chooseField(places);
         },
         "No Tags Yet | Create your first tag below."},
    };
    for (const Case &c : cases) {
        c.setUp();
        EXPECT_TRUE(view->isEmptyStateShown()) << c.expected;
        EXPECT_EQ(view->emptyTitle() + QStringLiteral(" | ") + view->emptyDescription(), QString::fromUtf8(c.expected));
    }
    // The vanished property kept its id and files new tags under Tags.
    view->chooseField(12345);
    // No property has this id, so there is no header to show and no row to select, yet the choice
    // itself is accepted.
    EXPECT_FALSE(view->isHeaderShown());
    EXPECT_EQ(view->propertyList()->selectionModel()->selectedIndexes().size(), 0);
    view->newTagField()->setText(QStringLiteral("Loose"));
    // The chosen id can't take the tag, so it is filed under Tags, which is created on the way.
    view->addTag();
    ASSERT_TRUE(store->tagsField());
    EXPECT_TRUE(tag(QStringLiteral("Loose"), *store->tagsField()->id));
}

TEST_F(TagManagerViewTest, TheRowMenuOffersColourFieldMergeAndDelete)
{
    // The caller owns the returned menu, so the unique_ptr deletes it. The menu is never shown;
    // its actions are triggered directly.
    std::unique_ptr<QMenu> one(view->rowMenu({beach}));
    EXPECT_EQ(titles(*one), (QStringList{QStringLiteral("Edit Tag…"), QStringLiteral("---"), QStringLiteral("Color"),
                                         QStringLiteral("Field"), QStringLiteral("---"), QStringLiteral("Delete Tag…")}));
    // Field lists the select properties only, the tags' own included.
    EXPECT_EQ(titles(*item(*one, QStringLiteral("Field"))->menu()),
              (QStringList{QStringLiteral("Places"), QStringLiteral("Mood")}));
    QStringList colors = titles(*item(*one, QStringLiteral("Color"))->menu());
    // Eleven colours, a separator and None make 13 entries, so the last two start at index 11.
    EXPECT_EQ(colors.size(), 13);
    EXPECT_EQ(colors.mid(11), (QStringList{QStringLiteral("---"), QStringLiteral("None")}));

    // 999999 is no tag's id. The titles say 2 and not 3, so unknown ids are dropped before the
    // menu is built. With several tags there is no "Edit Tag…", and Merge appears instead.
    std::unique_ptr<QMenu> two(view->rowMenu({beach, city, 999999}));
    EXPECT_EQ(titles(*two), (QStringList{QStringLiteral("Color"), QStringLiteral("Field"), QStringLiteral("Merge 2 Tags…"),
                                         QStringLiteral("---"), QStringLiteral("Delete 2 Tags…")}));
    // One action recolours both tags, and the swatch's name stands for the hex text stored with
    // them.
    item(*two, QStringLiteral("Color>Teal"))->trigger();
    EXPECT_EQ(store->tagsByID().value(beach).colorHex, QStringLiteral("#30B0C7"));
    EXPECT_EQ(store->tagsByID().value(city).colorHex, QStringLiteral("#30B0C7"));
    item(*two, QStringLiteral("Color>None"))->trigger();
    // None removes the colour altogether, so the value is absent and not an empty text.
    EXPECT_EQ(store->tagsByID().value(beach).colorHex, std::nullopt);
    EXPECT_EQ(store->tagsByID().value(city).colorHex, std::nullopt);
    item(*two, QStringLiteral("Field>Mood"))->trigger();
    EXPECT_EQ(store->tagsByID().value(beach).fieldId, mood);
    EXPECT_EQ(store->tagsByID().value(city).fieldId, mood);
    // Only the question is of interest here: no answer is queued, so the merge is cancelled and
    // Beach is still there for the editor below.
    item(*two, QStringLiteral("Merge 2 Tags…"))->trigger();
    EXPECT_EQ(alerts.shown.back().title, QStringLiteral("Merge 2 Tags"));

    // "Edit Tag…" opens the editor for that tag.
    item(*one, QStringLiteral("Edit Tag…"))->trigger();
    // This menu was built before the tags were moved to Mood; its action still opens the editor
    // for the right tag.
    ASSERT_TRUE(view->tagEditor());
    EXPECT_EQ(view->tagEditor()->tag().id, beach);
}

TEST_F(TagManagerViewTest, DraggedTagsCarryTheirIdsAndDropOnlyOnSelectRowsOfThisProcess)
{
    view->chooseField(std::nullopt);
    view->setSelection({city, beach, people});
    // Mountain isn't part of the selection, so dragging it neither takes the selected tags along
    // nor adds to them.
    EXPECT_EQ(view->dragIDs(mountain), QList<qint64>{mountain}) << "an unselected row drags alone";
    std::unique_ptr<QMimeData> data(view->dragData(city));
    // The payload is a JSON array of ids. The selection was given as city, beach, people, and the
    // ids still come out in catalog order.
    EXPECT_EQ(data->data(PasteboardTypes::kTagIds),
              QStringLiteral("[%1,%2,%3]").arg(beach).arg(city).arg(people).toUtf8())
        << "the whole selection, in catalog order";

    PropertyListView *list = view->propertyList();
    const PropertyListModel &model = *view->propertyModel();
    // Stays valid for the whole test, since moving tags between properties doesn't move the
    // property rows.
    const int moodRow = model.rowOf(mood);
    // Wraps raw bytes as drag data, so that malformed payloads can be dropped as well as good
    // ones.
    const auto payload = [](const QByteArray &bytes) {
        auto *mime = new QMimeData;
        mime->setData(PasteboardTypes::kTagIds, bytes);
        return std::unique_ptr<QMimeData>(mime);
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
        // Decides the drop's source widget: the tag table for a drag that began here, null for one
        // from another program.
        bool fromThisProcess;
        int row;
        bool taken;
    };
    const QByteArray good = PasteboardTypes::tagIdsJson({beach, city});
    // The refusals vary one thing at a time, the source, the row or the bytes. The accepted drop
    // has to come last, because every refusal is checked by Beach still being in Places.
    const Case cases[] = {
        {"a foreign source", good, false, moodRow, false},
        {"a yes/no row", good, true, model.rowOf(drone), false},
        {"the Description row", good, true, 7, false},
        {"not an array", QByteArray("{\"ids\":[1]}"), true, moodRow, false},
        {"not whole numbers", QByteArray("[1.5]"), true, moodRow, false},
        {"broken JSON", QByteArray("[1,"), true, moodRow, false},
        {"good data", good, true, moodRow, true},
    };
    for (const Case &c : cases) {
        const std::unique_ptr<QMimeData> mime = payload(c.bytes);
        EXPECT_EQ(list->dropTags(mime.get(), c.fromThisProcess ? view->tagTable() : nullptr, c.row), c.taken)
            << c.name;
        EXPECT_EQ(store->tagsByID().value(beach).fieldId, c.taken ? mood : places) << c.name;
    }
    EXPECT_EQ(store->tagsByID().value(city).fieldId, mood);
    // Mood had Calm and Dusk, and the drop added Beach and City: 2 + 2 = 4.
    EXPECT_EQ(model.index(model.rowOf(mood)).data(PropertyListModel::BadgeRole).toInt(), 4);

    // The targeted row is highlighted, and only that one.
    view->propertyModel()->setTargetedRow(moodRow);
    EXPECT_TRUE(model.index(moodRow).data(PropertyListModel::TargetedRole).toBool());
    // Row 1 is Places, which also accepts drops but isn't the targeted row.
    EXPECT_FALSE(model.index(1).data(PropertyListModel::TargetedRole).toBool());
}

TEST_F(TagManagerViewTest, DraggingAPropertyRowReordersTheWholeList)
{
    // Mood (last) dropped above Places.
    emit view->propertyList()->moveRequested({4}, 0);
    // The 4 in the signal is a position among the properties and not a list row: Mood is position
    // 4 but list row 5, below the heading. The new order is read from the store, so the view must
    // have saved it.
    QStringList names;
    for (const Field &f : store->fields())
        names << f.name;
    EXPECT_EQ(names.join(QLatin1Char(' ')), QStringLiteral("Mood Places Drone Rating Notes"));

    struct Case
    {
        QList<int> positions;
        // The gap to drop into, counted in the list before anything is taken out: 0 is above the
        // first property, 5 below the last. Moving position 0 to gap 1 therefore changes nothing,
        // while moving 4 to 2 puts Notes between Places and Drone.
        int to;
        const char *expected;
    };
    // The order left by the move above, with Mood first. moved() returns a new list, so every case
    // starts from this same one.
    const QList<Field> five = store->fields();
    const Case cases[] = {
        {{0}, 5, "Places Drone Rating Notes Mood"},
        {{0}, 1, "Mood Places Drone Rating Notes"},
        {{1, 3}, 0, "Places Rating Mood Drone Notes"},
        {{4}, 2, "Mood Places Notes Drone Rating"},
    };
    // For positions 1 and 3 dropped at 0, Places and Rating move up together and keep their order
    // relative to each other; the remaining three follow as they were.
    for (const Case &c : cases) {
        QStringList moved;
        for (const Field &f : PropertyListModel::moved(five, c.positions, c.to))
            moved << f.name;
        EXPECT_EQ(moved.join(QLatin1Char(' ')), QString::fromUtf8(c.expected));
    }
}

} // namespace
} // namespace frondel::test

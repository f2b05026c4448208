// The clip table's column state: defaults, its text in a look, and where a
// reset stores what.
#include "Browser/TableColumnState.h"

#include "Harness/TestEnvironment.h"
#include "Support/AppEvents.h"
#include "Support/AppSettings.h"
#include "Support/Scheduler.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace frondel;
using namespace frondel::test;

namespace {

// Gives each test a fresh library in a temporary folder and a clock that stands still until the
// test advances it. Delayed saves can then be checked to the millisecond without waiting.
class TableColumnStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The scheduler goes in before the settings load, so that anything scheduled from here on
        // uses the manual clock.
        Scheduler::install(&scheduler);
        AppSettings::load(makeTempDir(QStringLiteral("columns-library")));
    }
    void TearDown() override
    {
        // Settings are unloaded while the manual scheduler is still installed. The scheduler is
        // uninstalled last, before the fixture destroys it, so no pointer to a dead object stays
        // behind.
        AppSettings::load(std::nullopt);
        Scheduler::install(nullptr);
    }

    ManualScheduler scheduler;
};

using Visibility = TableColumnCustomization::Visibility;

} // namespace

TEST_F(TableColumnStateTest, OnlyTheLibraryShelfHidesTheStatusColumnsByDefault)
{
    // The empty optional stands for column state that belongs to no shelf, as for a saved view.
    for (const std::optional<Shelf> shelf :
         {std::optional<Shelf>(Shelf::Library), std::optional<Shelf>(Shelf::All),
          std::optional<Shelf>(Shelf::Archive), std::optional<Shelf>()}) {
        TableColumnState columns(shelf);
        // An empty optional never equals a value, so the state without a shelf counts as showing
        // the status columns.
        const bool hides = shelf == Shelf::Library;
        EXPECT_EQ(columns.customization().isShown(QStringLiteral("status")), !hides);
        EXPECT_EQ(columns.customization().isShown(QStringLiteral("aiStatus")), !hides);
        EXPECT_TRUE(columns.customization().isShown(QStringLiteral("description")));
        // Defaults have no text at all. A hidden status column on the Library shelf is a default
        // too, so it does not count as a customization.
        EXPECT_FALSE(columns.json().has_value());
    }
}

TEST_F(TableColumnStateTest, ACustomizationSurvivesItsTextUnchanged)
{
    TableColumnState columns(Shelf::All);
    TableColumnCustomization custom;
    custom.setVisibility(QStringLiteral("status"), Visibility::Visible); // shown as before, but recorded
    custom.setVisibility(QStringLiteral("size"), Visibility::Hidden);
    custom.order = {QStringLiteral("name"), QStringLiteral("field-7"), QStringLiteral("duration")};
    // The fraction checks that widths are not rounded on their way through the text.
    custom.widths.insert(QStringLiteral("name"), 240.5);
    ViewState look;
    look.columns = custom.toJsonText();
    look.wrapped = {QStringLiteral("description")};

    columns.take(look);
    EXPECT_EQ(columns.customization(), custom);
    EXPECT_EQ(columns.wrapped(), look.wrapped);
    // Stops the test here if the state has no text, since the next check compares that text with
    // the look's.
    ASSERT_TRUE(columns.json().has_value());
    EXPECT_TRUE(ViewState::sameColumns(columns.json(), look.columns));
    EXPECT_EQ(columns.menuRevision(), 0) << "taking a look raises nothing";

    // Text that is no customization reads as the defaults; wrapping still comes.
    for (const char *bad : {"not json", "[1, 2]", "{\"visibility\": {\"size\": \"sideways\"}}", "{\"order\": 3}"}) {
        // Adds the bad text to any failure message inside the loop. The texts cover a parse error,
        // a root that is not an object, an unknown visibility word and an order that is not a
        // list.
        SCOPED_TRACE(bad);
        look.columns = QString::fromLatin1(bad);
        columns.take(look);
        // The first bad text meets the good customization taken above, so this also shows that old
        // columns are dropped and not kept when the new text cannot be read.
        EXPECT_FALSE(columns.json().has_value());
        EXPECT_EQ(columns.wrapped(), look.wrapped);
    }
}

TEST_F(TableColumnStateTest, AShelfResetStoresItsWrappingAtOnceAndItsColumnsLater)
{
    ViewState stored;
    stored.layout = BrowserLayout::Table;
    stored.wrapped = {QStringLiteral("name")};
    TableColumnCustomization hidden;
    hidden.setVisibility(QStringLiteral("size"), Visibility::Hidden);
    stored.columns = hidden.toJsonText();
    // Puts the look into the settings as well, so that the reset has something stored to
    // overwrite.
    AppSettings::update([&](LibraryPrefs &prefs) { prefs.views[Shelf::All] = stored; });

    TableColumnState columns(Shelf::All);
    columns.take(stored);
    // Marks the state as loaded without going through loadOnce, which would raise the revision. It
    // is therefore still 0 here, and the reset brings it to 1.
    columns.setLoaded(true);
    columns.reset();
    EXPECT_EQ(columns.menuRevision(), 1);
    // Two timings in one reset: the wrapping is already empty in the settings, while the stored
    // columns keep their old text until the delay has passed. The layout is no part of the column
    // state and must survive both writes.
    EXPECT_TRUE(AppSettings::current().view(Shelf::All).wrapped.isEmpty());
    EXPECT_EQ(AppSettings::current().view(Shelf::All).columns, stored.columns);
    EXPECT_EQ(AppSettings::current().view(Shelf::All).layout, BrowserLayout::Table);

    // One millisecond short of the delay nothing may be written; the next step crosses the limit.
    scheduler.advance(TableColumnState::kSaveDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(AppSettings::current().view(Shelf::All).columns, stored.columns);
    scheduler.advance(std::chrono::milliseconds(1));
    // After a reset the columns are stored as no value, not as a text that spells out the
    // defaults.
    EXPECT_FALSE(AppSettings::current().view(Shelf::All).columns.has_value());
    EXPECT_EQ(columns.menuRevision(), 2);
}

TEST_F(TableColumnStateTest, AViewsColumnStateNeverStoresItself)
{
    // A full copy of the settings, so the comparison at the end catches a write to any part of
    // them, not just to the columns.
    const LibraryPrefs before = AppSettings::current();
    TableColumnState columns(std::nullopt);
    ViewState look;
    look.wrapped = {QStringLiteral("name")};
    columns.take(look);
    // Being loaded is not enough to store anything. A state without a shelf has no place in the
    // settings to write to.
    columns.setLoaded(true);
    columns.reset();
    scheduler.advance(TableColumnState::kSaveDelay);
    EXPECT_EQ(AppSettings::current(), before);
    // Nothing is left waiting that could write later.
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

namespace {

// A property of each kind, with ids 1 to 5.
QList<Field> fiveFields()
{
    QList<Field> fields;
    const std::pair<const char *, FieldType> kinds[] = {{"Places", FieldType::MultiSelect},
                                                         {"Drone", FieldType::Boolean},
                                                         {"Rating", FieldType::Scale},
                                                         {"Notes", FieldType::Text},
                                                         {"Mood", FieldType::SingleSelect}};
    // Counts up with the rows, so the column ids become field-1 for Places to field-5 for Mood.
    qint64 id = 1;
    for (const auto &[name, type] : kinds) {
        Field field;
        field.id = id++;
        field.name = QString::fromLatin1(name);
        field.type = type;
        fields.append(field);
    }
    return fields;
}

// Reduces the entries to their ids, so order and content can be compared as one string.
QStringList idsOf(const QList<TableColumnEntry> &entries)
{
    QStringList ids;
    for (const TableColumnEntry &entry : entries)
        ids.append(entry.id);
    return ids;
}

} // namespace

TEST_F(TableColumnStateTest, KnownAndWrappableColumnsFollowTheProperties)
{
    const QList<Field> fields = fiveFields();
    // The fixed columns come first, then one column for each property in list order. The name
    // column ends the fixed part here, although it leads the wrappable list below.
    EXPECT_EQ(TableColumnState::knownIDsFor(fields).join(QLatin1Char(' ')),
              QStringLiteral("thumbnail status aiStatus description duration dimensions created imported size name "
                             "field-1 field-2 field-3 field-4 field-5"));
    // Yes/no and scale properties never wrap.
    EXPECT_EQ(idsOf(TableColumnState::wrappable(fields)).join(QLatin1Char(' ')),
              QStringLiteral("name description field-1 field-4 field-5"));
    EXPECT_EQ(TableColumnState::fixed().first().id, QStringLiteral("thumbnail"));
    // A property that has no id yet gets the number 0.
    Field unsaved;
    EXPECT_EQ(TableColumnState::fieldColumnID(unsaved), QStringLiteral("field-0"));
}

TEST_F(TableColumnStateTest, ABurstOfChangesIsStoredOnceWithTheLastColumns)
{
    TableColumnState columns(Shelf::All);
    // Loading comes first, because changes to a shelf that is not loaded are not stored. It also
    // raises the revision, so the tests below count from a value read afterwards.
    columns.loadOnce(AppSettings::current());
    // The state must know its column ids for the later part, where set() raises the revision for a
    // known column and not for an unknown one.
    columns.setKnownIDs(TableColumnState::knownIDsFor(fiveFields()));
    QSignalSpy prefsChanges(&AppEvents::shared(), &AppEvents::libraryPrefsChanged);
    const int revisionBefore = columns.menuRevision();

    columns.setVisible({QStringLiteral("size")}, false);
    // Two columns in one call raise the revision once, so the two calls together add 2, not 3.
    columns.setVisible({QStringLiteral("field-1"), QStringLiteral("field-2")}, false);
    // Starts from the current columns, so the new width is the sole difference and the hidden
    // columns stay hidden.
    TableColumnCustomization wider = columns.customization();
    wider.widths.insert(QStringLiteral("name"), 300);
    columns.set(wider); // a resize: saved, but no new revision
    EXPECT_EQ(columns.menuRevision(), revisionBefore + 2);
    columns.set(wider); // equal: nothing at all
    EXPECT_EQ(columns.menuRevision(), revisionBefore + 2);

    // The manual clock has not moved during the burst, so the delay from the last change ends
    // exactly one step later.
    scheduler.advance(TableColumnState::kSaveDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(prefsChanges.count(), 0);
    scheduler.advance(std::chrono::milliseconds(1));
    // One notice for three changes, so the burst led to a single write.
    EXPECT_EQ(prefsChanges.count(), 1);
    EXPECT_EQ(columns.menuRevision(), revisionBefore + 3) << "the save raises the revision";
    const std::optional<QString> stored = AppSettings::current().view(Shelf::All).columns;
    ASSERT_TRUE(stored.has_value());
    // Reads the stored text back instead of comparing strings, so the check does not depend on how
    // the text is laid out.
    const std::optional<TableColumnCustomization> read = TableColumnCustomization::fromJsonText(*stored);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, wider);
    EXPECT_EQ(read->visibilityOf(QStringLiteral("field-2")), Visibility::Hidden);

    // Hiding by the table itself (set) raises the revision for a known id
    // only.
    TableColumnCustomization hidden = columns.customization();
    hidden.setVisibility(QStringLiteral("unknown-column"), Visibility::Hidden);
    const int before = columns.menuRevision();
    columns.set(hidden);
    EXPECT_EQ(columns.menuRevision(), before);
    // The unknown column is still hidden in this copy, so the single step in the revision comes
    // from "duration" alone.
    hidden.setVisibility(QStringLiteral("duration"), Visibility::Hidden);
    columns.set(hidden);
    EXPECT_EQ(columns.menuRevision(), before + 1);
}

TEST_F(TableColumnStateTest, WrappingIsStoredAtOnceOnlyForALoadedShelf)
{
    TableColumnState notLoaded(Shelf::Archive);
    notLoaded.setWraps(QStringLiteral("description"), true);
    // The change applies to the state in memory at once, even though the shelf is not loaded and
    // nothing is stored.
    EXPECT_TRUE(notLoaded.wrapped().contains(QStringLiteral("description")));
    EXPECT_TRUE(AppSettings::current().view(Shelf::Archive).wrapped.isEmpty());

    // A second state for the same shelf. It loads empty wrapping from the settings, because the
    // first one never wrote its own.
    TableColumnState shelf(Shelf::Archive);
    shelf.loadOnce(AppSettings::current());
    shelf.setWraps(QStringLiteral("description"), true);
    EXPECT_EQ(AppSettings::current().view(Shelf::Archive).wrapped, QSet<QString>{QStringLiteral("description")});
    EXPECT_EQ(scheduler.pendingCount(), 0) << "no debounce for wrapping";
    shelf.setWraps(QStringLiteral("description"), false);
    // Turning wrapping off is written at once too, leaving an empty set.
    EXPECT_TRUE(AppSettings::current().view(Shelf::Archive).wrapped.isEmpty());

    const LibraryPrefs before = AppSettings::current();
    TableColumnState view(std::nullopt);
    // Loaded but without a shelf, so neither the immediate wrapping write nor the delayed column
    // write may happen.
    view.setLoaded(true);
    view.setWraps(QStringLiteral("name"), true);
    view.setVisible({QStringLiteral("size")}, false);
    // Lets the full delay pass, in case hiding the column had scheduled a save.
    scheduler.advance(TableColumnState::kSaveDelay);
    EXPECT_EQ(AppSettings::current(), before);
}

TEST_F(TableColumnStateTest, LoadingTakesTheShelfsStoredLookOnce)
{
    ViewState stored;
    TableColumnCustomization custom;
    custom.setVisibility(QStringLiteral("size"), Visibility::Hidden);
    stored.columns = custom.toJsonText();
    stored.wrapped = {QStringLiteral("name")};
    AppSettings::update([&](LibraryPrefs &prefs) { prefs.views[Shelf::All] = stored; });

    TableColumnState columns(Shelf::All);
    columns.loadOnce(AppSettings::current());
    EXPECT_TRUE(columns.isLoaded());
    EXPECT_EQ(columns.customization(), custom);
    EXPECT_EQ(columns.wrapped(), stored.wrapped);
    // Loading raises the revision by one, whereas taking the same look directly with take() leaves
    // it alone.
    EXPECT_EQ(columns.menuRevision(), 1);

    // Loaded once: a second call does not take the look again.
    columns.setVisible({QStringLiteral("size")}, true);
    // The settings still hide "size", as no time has passed to save the change. Taking the look
    // again would hide it and lose what the user just chose.
    columns.loadOnce(AppSettings::current());
    EXPECT_TRUE(columns.customization().isShown(QStringLiteral("size")));
}

// Two libraries, a column save pending in the first when the second opens:
// the save is dropped, never written into the second library; the state
// goes back to not loaded and takes the second library's look.
TEST_F(TableColumnStateTest, ASavePendingAcrossALibrarySwitchNeverReachesTheNextLibrary)
{
    TableColumnState columns(Shelf::All);
    columns.loadOnce(AppSettings::current());
    columns.setVisible({QStringLiteral("field-7")}, false);
    // Makes sure a save really is waiting; without one the library switch below would prove
    // nothing.
    ASSERT_EQ(scheduler.pendingCount(), 1);

    const QString second = makeTempDir(QStringLiteral("columns-second"));
    // Switches the library while the state is still loaded and its save still pending. The state
    // is not told, so the save itself has to notice.
    AppSettings::load(second);
    ViewState secondLook;
    TableColumnCustomization secondColumns;
    secondColumns.setVisibility(QStringLiteral("duration"), Visibility::Hidden);
    secondLook.columns = secondColumns.toJsonText();
    // Gives the second library a look that differs from the first one's, so a stray write would be
    // visible.
    AppSettings::update([&](LibraryPrefs &prefs) { prefs.views[Shelf::All] = secondLook; });

    // Even a save that is not cancelled checks its library when it runs.
    scheduler.advance(TableColumnState::kSaveDelay);
    EXPECT_EQ(AppSettings::current().view(Shelf::All).columns, secondLook.columns);

    // Starts another change under the second library, so that unload() has something to drop.
    columns.setVisible({QStringLiteral("field-7")}, false);
    // Unloading clears the loaded flag, puts the columns back to their defaults and discards the
    // waiting save, as the next checks show.
    columns.unload();
    EXPECT_FALSE(columns.isLoaded());
    EXPECT_TRUE(columns.customization().isShown(QStringLiteral("field-7")));
    scheduler.advance(TableColumnState::kSaveDelay);
    EXPECT_EQ(AppSettings::current().view(Shelf::All).columns, secondLook.columns);

    // Works again because unload() cleared the flag. Without that, loadOnce would return early and
    // the second library's look would never be taken.
    columns.loadOnce(AppSettings::current());
    EXPECT_EQ(columns.customization(), secondColumns);
    // The first library's hidden column must not leak into the second library's look.
    EXPECT_TRUE(columns.customization().isShown(QStringLiteral("field-7")));
}

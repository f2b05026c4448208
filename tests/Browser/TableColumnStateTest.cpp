// The clip table's column state: defaults, its text in a look, and where a
// reset stores what.
#include "Browser/TableColumnState.h"

#include "Harness/TestEnvironment.h"
#include "Support/AppSettings.h"
#include "Support/Scheduler.h"

#include <gtest/gtest.h>

using namespace frondel;
using namespace frondel::test;

namespace {

class TableColumnStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Scheduler::install(&scheduler);
        AppSettings::load(makeTempDir(QStringLiteral("columns-library")));
    }
    void TearDown() override
    {
        AppSettings::load(std::nullopt);
        Scheduler::install(nullptr);
    }

    ManualScheduler scheduler;
};

using Visibility = TableColumnCustomization::Visibility;

} // namespace

TEST_F(TableColumnStateTest, OnlyTheLibraryShelfHidesTheStatusColumnsByDefault)
{
    for (const std::optional<Shelf> shelf :
         {std::optional<Shelf>(Shelf::Library), std::optional<Shelf>(Shelf::All),
          std::optional<Shelf>(Shelf::Archive), std::optional<Shelf>()}) {
        TableColumnState columns(shelf);
        const bool hides = shelf == Shelf::Library;
        EXPECT_EQ(columns.customization().isShown(QStringLiteral("status")), !hides);
        EXPECT_EQ(columns.customization().isShown(QStringLiteral("aiStatus")), !hides);
        EXPECT_TRUE(columns.customization().isShown(QStringLiteral("description")));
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
    custom.widths.insert(QStringLiteral("name"), 240.5);
    ViewState look;
    look.columns = custom.toJsonText();
    look.wrapped = {QStringLiteral("description")};

    columns.take(look);
    EXPECT_EQ(columns.customization(), custom);
    EXPECT_EQ(columns.wrapped(), look.wrapped);
    ASSERT_TRUE(columns.json().has_value());
    EXPECT_TRUE(ViewState::sameColumns(columns.json(), look.columns));
    EXPECT_EQ(columns.menuRevision(), 0) << "taking a look raises nothing";

    // Text that is no customization reads as the defaults; wrapping still comes.
    for (const char *bad : {"not json", "[1, 2]", "{\"visibility\": {\"size\": \"sideways\"}}", "{\"order\": 3}"}) {
        SCOPED_TRACE(bad);
        look.columns = QString::fromLatin1(bad);
        columns.take(look);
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
    AppSettings::update([&](LibraryPrefs &prefs) { prefs.views[Shelf::All] = stored; });

    TableColumnState columns(Shelf::All);
    columns.take(stored);
    columns.setLoaded(true);
    columns.reset();
    EXPECT_EQ(columns.menuRevision(), 1);
    EXPECT_TRUE(AppSettings::current().view(Shelf::All).wrapped.isEmpty());
    EXPECT_EQ(AppSettings::current().view(Shelf::All).columns, stored.columns);
    EXPECT_EQ(AppSettings::current().view(Shelf::All).layout, BrowserLayout::Table);

    scheduler.advance(TableColumnState::kSaveDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(AppSettings::current().view(Shelf::All).columns, stored.columns);
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(AppSettings::current().view(Shelf::All).columns.has_value());
    EXPECT_EQ(columns.menuRevision(), 2);
}

TEST_F(TableColumnStateTest, AViewsColumnStateNeverStoresItself)
{
    const LibraryPrefs before = AppSettings::current();
    TableColumnState columns(std::nullopt);
    ViewState look;
    look.wrapped = {QStringLiteral("name")};
    columns.take(look);
    columns.setLoaded(true);
    columns.reset();
    scheduler.advance(TableColumnState::kSaveDelay);
    EXPECT_EQ(AppSettings::current(), before);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

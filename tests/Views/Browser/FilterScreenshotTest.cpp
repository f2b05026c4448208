// Pictures of the filter bar, the builder with a condition of every kind,
// the folded summary strip and a meaning search's footer, on a library of
// real clips with tags, for a person to look at (see
// Harness/ScreenshotFixtures.h for how to run it).
#include "Browser/BrowserState.h"
#include "Harness/ScreenshotFixtures.h"
#include "Harness/TestEnvironment.h"
#include "Store/LibraryStore.h"
#include "Views/App/MainView.h"
#include "Views/Browser/FilterPanel.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace frondel {
namespace {

using test::makeTempDir;
using test::waitUntil;
using N = FilterNode;

using FilterScreenshot = test::FourClipScreenshot;

// One run through the states, each picture starting from the state the one before it left, so the
// order of the steps matters. The expectations cover only that each picture could be saved.
TEST_F(FilterScreenshot, BarBuilderStripAndFooter)
{
    LibraryStore &store = *library;

    // The fields come first because the tags below are attached to one of them by id. The four
    // types give the filter bar one property of each kind.
    store.createField(QStringLiteral("Mood"), FieldType::MultiSelect, QString(), ScaleSymbol::Star, FieldAIMode::Ai,
                      false);
    store.createField(QStringLiteral("Drone"), FieldType::Boolean, QString(), ScaleSymbol::Star, FieldAIMode::Ai, false);
    store.createField(QStringLiteral("Rating"), FieldType::Scale, QString(), ScaleSymbol::Star, FieldAIMode::Manual,
                      false);
    store.createField(QStringLiteral("Notes"), FieldType::Text, QString(), ScaleSymbol::Star, FieldAIMode::Manual,
                      false);
    // The store assigns the ids, so they are read back and looked up by name.
    QHash<QString, qint64> field;
    for (const Field &f : store.fields())
        field.insert(f.name, *f.id);
    // Clip 0 carries two moods and the others one each. The condition on Calm or Happy used below
    // would by itself match clips 0, 1 and 3 and leave out 2.
    store.addTag(QStringLiteral("Calm"), {ids[0], ids[3]}, field.value(QStringLiteral("Mood")));
    store.addTag(QStringLiteral("Happy"), {ids[0], ids[1]}, field.value(QStringLiteral("Mood")));
    store.addTag(QStringLiteral("Tense"), {ids[2]}, field.value(QStringLiteral("Mood")));
    QHash<QString, qint64> tag;
    for (const FieldOption &t : store.tags())
        tag.insert(t.name, *t.id);

    // Declared before the view that is built on it, so the view is destroyed first.
    BrowserState browser(store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    MainView view(store, browser);
    view.resize(1400, 900);
    view.show();
    // Runs the event loop for a while so that layout, painting and loading can settle before the
    // grab.
    QTest::qWait(200);
    EXPECT_TRUE(view.grab().save(shots + QStringLiteral("/bar.png")));

    // Local midnight as UTC, as the range's start; thirty days later its end falls on 2 April.
    const QDateTime march = QDateTime(QDate(2024, 3, 3), QTime(0, 0)).toUTC();
    // Groups are nested three deep, "all" around "any" around "all", so the picture also shows how
    // inner groups are indented and framed.
    const N tree = N::group(
        N::GroupOp::All,
        {N::tags(field.value(QStringLiteral("Mood")), N::TagMode::AnyOf, {tag.value(QStringLiteral("Calm")),
                                                                           tag.value(QStringLiteral("Happy"))}),
         N::boolean(field.value(QStringLiteral("Drone")), BoolFilterState::Yes),
         N::scale(field.value(QStringLiteral("Rating")), N::ScaleOp::AtLeast, 3),
         N::text(N::TextTarget::prose(), N::TextMode::Fuzzy, QStringLiteral("beach")),
         N::group(N::GroupOp::Any,
                  {N::orientation(MediaItem::Orientation::Landscape),
                   N::date(N::DateField::Created, N::DateOp::Between, march, march.addDays(30)),
                   N::group(N::GroupOp::All, {N::status(N::MatchOp::Equals, ClipStatus::Ready),
                                              N::aiStatus(N::MatchOp::Differs, N::AIStatusFilter::Failed)})})});
    // Set before the builder opens, so the builder has its rows from the start.
    browser.setFilters(ActiveFilters{tree});
    browser.openFilterBuilder();
    QTest::qWait(300);
    EXPECT_TRUE(view.grab().save(shots + QStringLiteral("/builder.png")));
    EXPECT_TRUE(view.filterPanel()->grab().save(shots + QStringLiteral("/builder-panel.png")));
    // The tree can be taller than the panel, so a second picture is taken from the lower end. The
    // maximum is read only after the wait, once the layout has set the scroll range.
    QScrollBar *bar = view.filterPanel()->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTest::qWait(200);
    EXPECT_TRUE(view.filterPanel()->grab().save(shots + QStringLiteral("/builder-panel-end.png")));

    // The filter stays active when the builder closes, and that is what leaves a summary to show.
    browser.closeFilterBuilder();
    QTest::qWait(200);
    EXPECT_TRUE(view.grab().save(shots + QStringLiteral("/strip.png")));

    // Replaces the whole tree while the builder is closed. The second condition has a mode but no
    // tags chosen.
    browser.setFilters(ActiveFilters{N::group(
        N::GroupOp::All, {N::text(N::TextTarget::prose(), N::TextMode::Meaning, QStringLiteral("waves at the beach")),
                          N::tags(field.value(QStringLiteral("Mood")), N::TagMode::NoneOf, {})})});
    // The search finishes later, through the event loop. The wait ends as soon as it does, or
    // after five seconds.
    waitUntil([&] { return !browser.isSearching(); }, 5000);
    QTest::qWait(300);
    EXPECT_TRUE(view.grab().save(shots + QStringLiteral("/footer.png")));

    // A narrow window wraps the bar onto two rows.
    view.resize(760, 700);
    QTest::qWait(200);
    EXPECT_TRUE(view.grab().save(shots + QStringLiteral("/narrow.png")));
}

} // namespace
} // namespace frondel

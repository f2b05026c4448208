// The view drop sheet over the browser-state fixture library, with a
// single-select "Shot" property (Close, Wide) added and the view "Beach
// clips" (Places any of Beach) to drop on.
#include "Harness/BrowserStateFixture.h"
#include "Views/App/MainView.h"
#include "Views/Sheets/ViewDropSheet.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace frondel {
namespace {

using N = FilterNode;

// Each test starts with the fixture library, the ids of "Shot" and its two tags, and one browser.
// The helpers build on each other: filterView() sets what the view asks for, request() names clips
// and view, sheetFor() puts that request on the browser and builds the sheet, and checkedChips()
// reads the result back.
class ViewDropSheetTest : public test::BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        openFixtureLibrary();
        // The lambda's return value comes back out of write(), so `shot` is the new field's id.
        shot = store->library()->database()->write([](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO field (name, type, sortIndex, description) "
                                     "VALUES ('Shot', 'singleSelect', 4, '')"));
            // Read before the next insert, which would replace it with the row id of an option.
            const qint64 id = c.lastInsertRowId();
            c.execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (?, 'Close'), (?, 'Wide')"), id, id);
            return id;
        });
        // The rows were written with plain SQL, past the store, so store->tags() knows the two new
        // tags only after this reload.
        store->reloadCatalog();
        for (const FieldOption &tag : store->tags()) {
            // Two options went in with one statement, so their ids are looked up by name. The
            // fixture's own tags are Beach, City, Mountain and People, so neither name is
            // ambiguous.
            if (tag.name == QLatin1String("Close"))
                close = *tag.id;
            if (tag.name == QLatin1String("Wide"))
                wide = *tag.id;
        }
        browser = &addBrowser();
    }

    // Gives the view this filter.
    void filterView(const std::optional<N> &tree)
    {
        SavedView view = store->savedViews().first();
        store->updateView(view, ActiveFilters{tree});
    }

    // Without a view id the request is for "Beach clips". Passing one lets a test ask for a view
    // that doesn't exist.
    LibraryStore::ViewDropRequest request(QSet<QString> ids, std::optional<qint64> viewId = std::nullopt)
    {
        LibraryStore::ViewDropRequest r;
        r.itemIDs = std::move(ids);
        r.viewId = viewId.value_or(beachView);
        return r;
    }

    // The sheet for a request set on the browser, as the sidebar sets it.
    std::unique_ptr<ViewDropSheet> sheetFor(const LibraryStore::ViewDropRequest &r)
    {
        // The browser must hold the request before the sheet exists: the tests judge Apply and
        // Cancel by whether this pending request is gone afterwards.
        browser->setPendingViewDrop(r);
        return std::make_unique<ViewDropSheet>(*store, *browser, r);
    }

    static QString checkedChips(const ViewDropSheet &sheet, const QList<qint64> &ids)
    {
        QStringList out;
        for (const qint64 id : ids) {
            // An id without a chip in the sheet is skipped. The names come out in the order of
            // `ids`, not in the order the sheet lays them out, and no checked chip gives an empty
            // string.
            if (QPushButton *chip = sheet.chip(id); chip && chip->isChecked())
                out.append(chip->text());
        }
        return out.join(QLatin1Char(' '));
    }
    QList<qint64> allTags() const { return {beach, city, mountain, people, close, wide}; }

    BrowserState *browser = nullptr;
    qint64 shot = 0, close = 0, wide = 0;
};

TEST_F(ViewDropSheetTest, OpensPresetFromTheViewWithItsGroupsAndHints)
{
    // Five conditions of different kinds: the two tag conditions and the rating can be preset,
    // while text and status can only be named in the hint.
    filterView(N::group(FilterNode::GroupOp::All,
                        {N::tags(places, FilterNode::TagMode::AnyOf, {beach, city}),
                         N::tags(shot, FilterNode::TagMode::AnyOf, {close, wide}),
                         N::scale(rating, FilterNode::ScaleOp::AtLeast, 4),
                         N::text(N::TextTarget::prose(), FilterNode::TextMode::Fuzzy, QStringLiteral("sea")),
                         N::status(FilterNode::MatchOp::Equals, ClipStatus::Ready)}));
    auto sheet = sheetFor(request({QStringLiteral("B"), QStringLiteral("D")}));
    EXPECT_EQ(sheet->title(), QStringLiteral("Add 2 items to “Beach clips”"));
    EXPECT_EQ(sheet->groupCaptions(), (QStringList{QStringLiteral("PLACES"), QStringLiteral("SHOT")}));
    EXPECT_EQ(checkedChips(*sheet, allTags()), QStringLiteral("Beach City Close"))
        << "of a single-select property only its first tag in chip order";
    EXPECT_EQ(sheet->ratingPicker()->currentText(), QStringLiteral("★★★★"));
    // The sheet is never shown here, so isVisible() would be false whatever the label's state.
    // isVisibleTo() asks whether it would show along with the sheet.
    EXPECT_TRUE(sheet->hintLabel()->isVisibleTo(sheet.get()));
    EXPECT_EQ(sheet->hintLabel()->text(),
              QStringLiteral("This view also filters by text, status — those can't be applied by tagging."));
    EXPECT_TRUE(sheet->applyButton()->isEnabled());
    EXPECT_EQ(sheet->width(), ViewDropSheet::kWidth);
    EXPECT_EQ(sheet->tagArea()->maximumHeight(), ViewDropSheet::kTagAreaMaxHeight);
    // The entry's index is the rating itself: 0 leaves it unchanged and 1 to 5 are the stars.
    // Other tests rely on this when they pick by index.
    QStringList ratings;
    for (int i = 0; i < sheet->ratingPicker()->count(); ++i)
        ratings.append(sheet->ratingPicker()->itemText(i));
    EXPECT_EQ(ratings, (QStringList{QStringLiteral("Leave unchanged"), QStringLiteral("★"), QStringLiteral("★★"),
                                    QStringLiteral("★★★"), QStringLiteral("★★★★"), QStringLiteral("★★★★★")}));

    auto one = sheetFor(request({QStringLiteral("B")}));
    EXPECT_EQ(one->title(), QStringLiteral("Add 1 item to “Beach clips”"));
}

TEST_F(ViewDropSheetTest, SingleSelectChipsActAsRadioButtonsAndApplyMakesOneStoreCall)
{
    // The view is unchanged here, so its "Places any of Beach" presets Beach alone.
    auto sheet = sheetFor(request({QStringLiteral("B"), QStringLiteral("D")}));
    EXPECT_EQ(checkedChips(*sheet, allTags()), QStringLiteral("Beach"));
    sheet->chip(close)->click();
    // Checking Wide must uncheck Close, since "Shot" holds one value.
    sheet->chip(wide)->click();
    EXPECT_EQ(checkedChips(*sheet, allTags()), QStringLiteral("Beach Wide"));
    // Places takes several tags, so its chips toggle on their own: Beach goes off, City goes on
    // and Wide stays.
    sheet->chip(beach)->click();
    sheet->chip(city)->click();
    EXPECT_EQ(checkedChips(*sheet, allTags()), QStringLiteral("City Wide"));
    sheet->ratingPicker()->setCurrentIndex(2);
    EXPECT_EQ(sheet->rating(), 2);

    // Taken after the chip and rating changes, so the difference counts only what Apply writes.
    const int revision = store->revision();
    sheet->applyButton()->click();
    EXPECT_EQ(store->revision(), revision + 1) << "one store call";
    EXPECT_FALSE(browser->pendingViewDrop().has_value());
    const auto tags = store->tagIDs({QStringLiteral("B"), QStringLiteral("D")});
    // Apply adds to what a clip has: B keeps Mountain and gains City and Wide. D had City already
    // and gains only Wide.
    EXPECT_EQ(tags.value(QStringLiteral("B")), (QSet<qint64>{mountain, city, wide}));
    EXPECT_EQ(tags.value(QStringLiteral("D")), (QSet<qint64>{city, wide}));
    // The sidebar counts are read again in the background after a write, so they must arrive
    // before they are compared.
    waitForCounts(*browser);
    EXPECT_EQ(browser->sidebarCounts().byScaleAtLeast.value(rating).value(3), 2) << "B fell from 3 to 2";
    const auto values = store->fieldValues({QStringLiteral("D")}).value(rating);
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values.first().intValue, 2);

    // The unique_ptr keeps the sheet alive after its Apply, so this click still reaches it.
    sheet->applyButton()->click();
    EXPECT_EQ(store->revision(), revision + 1) << "a second click does nothing";
}

TEST_F(ViewDropSheetTest, CancelWritesNothingAndAViewGoneShowsViewWithNothingPreset)
{
    auto sheet = sheetFor(request({QStringLiteral("B")}));
    const int revision = store->revision();
    sheet->cancelButton()->click();
    EXPECT_FALSE(browser->pendingViewDrop().has_value());
    EXPECT_EQ(store->revision(), revision);

    // Another request replaced this one: its sheet leaves the newer alone.
    auto older = sheetFor(request({QStringLiteral("B")}));
    // The browser now holds the request for C while the sheet for B is still open. Rejecting that
    // sheet must clear the pending request only if it is its own.
    browser->setPendingViewDrop(request({QStringLiteral("C")}));
    older->reject();
    EXPECT_TRUE(browser->pendingViewDrop().has_value());

    filterView(N::group(FilterNode::GroupOp::All, {N::tags(places, FilterNode::TagMode::NoneOf, {beach})}));
    // No view has the id 9999, so the title falls back to "View" and there is no filter to preset
    // from.
    auto gone = sheetFor(request({QStringLiteral("B"), QStringLiteral("C")}, 9999));
    EXPECT_EQ(gone->title(), QStringLiteral("Add 2 items to “View”"));
    EXPECT_EQ(checkedChips(*gone, allTags()), QString());
    EXPECT_FALSE(gone->hintLabel()->isVisibleTo(gone.get()));
    // With no chip checked and the rating left unchanged there is nothing to write.
    EXPECT_FALSE(gone->applyButton()->isEnabled());
    gone->setRating(3);
    EXPECT_TRUE(gone->applyButton()->isEnabled()) << "a rating alone is enough";
    gone->setRating(0);
    EXPECT_FALSE(gone->applyButton()->isEnabled());
    // Called directly, past the disabled button, so apply() itself has to refuse. The request
    // still pending shows that it did.
    gone->apply();
    EXPECT_TRUE(browser->pendingViewDrop().has_value()) << "a disabled Apply does nothing";

    // A library without tags: only the no-tags text.
    execute(QStringLiteral("DELETE FROM mediaFieldOption"));
    execute(QStringLiteral("DELETE FROM fieldOption"));
    // The sheet is already open: the reload makes it rebuild its content in place.
    store->reloadCatalog();
    ASSERT_NE(gone->noTagsLabel(), nullptr);
    EXPECT_EQ(gone->noTagsLabel()->text(), QStringLiteral("No tags in this library yet. Add tags in Settings › "
                                                          "Properties, or type one in the inspector."));
    EXPECT_TRUE(gone->groupCaptions().isEmpty());
}

TEST_F(ViewDropSheetTest, TheMainViewShowsAFreshSheetWhileAViewDropIsPending)
{
    MainView main(*store, *browser);
    main.resize(1200, 800);
    main.show();
    EXPECT_EQ(main.viewDropSheet(), nullptr);

    browser->setPendingViewDrop(request({QStringLiteral("B")}));
    // A QPointer turns null when its sheet is destroyed, which is checked further down.
    QPointer<ViewDropSheet> first = main.viewDropSheet();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // Leaves a choice in the first sheet that would show up as "Beach City" if the second one took
    // anything over from it.
    first->chip(city)->click();

    browser->setPendingViewDrop(request({QStringLiteral("C"), QStringLiteral("D")}));
    ViewDropSheet *second = main.viewDropSheet();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(checkedChips(*second, allTags()), QStringLiteral("Beach")) << "fresh: the preset only";
    // Deferred deletes wait for the event loop, which doesn't run in this test, so they are
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the old sheet is gone";

    second->cancelButton()->click();
    EXPECT_EQ(main.viewDropSheet(), nullptr);
}

} // namespace
} // namespace frondel

/*
 * Checks editing on a clip's page and stepping the preview through a window's list. An edit
 * session belongs to the page: beginEditing() opens it, a later call can hand it the player's trim
 * controller, and endEditing() drops it. A new highlight needs that controller, so its name waits
 * in the window until it is taken. The pages are built directly on the store, while the preview
 * test uses a listing window from the fixture.
 */
#include "Harness/BrowserStateFixture.h"
#include "Playback/TrimController.h"
#include "Store/EditSession.h"

#include <gtest/gtest.h>

namespace frondel {
namespace {

class BrowserStateEditingTest : public test::BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        openFixtureLibrary();
    }
    // Builds a new window with each call, so a test can change the database first and then open
    // the page on the new state. The caller owns it.
    std::unique_ptr<BrowserState> pageFor(const QString &id)
    {
        return std::make_unique<BrowserState>(*store, PageRequest{id, false});
    }
};

TEST_F(BrowserStateEditingTest, EditingOpensOneSessionThatTakesTheFirstLiveController)
{
    auto page = pageFor(QStringLiteral("A"));
    // Editing can begin before there is a player. The session and its draft exist at once, with
    // the trim left null.
    page->beginEditing(nullptr);
    ASSERT_TRUE(page->page()->edit);
    EditSession *session = page->editSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->trim(), nullptr);
    ASSERT_NE(session->draft(), nullptr);

    TrimController trim;
    // The second call fills in the controller and must keep the session, or a draft already begun
    // would be lost.
    page->beginEditing(&trim);
    EXPECT_EQ(page->editSession(), session);
    EXPECT_EQ(session->trim(), &trim);

    // Ends the session while `trim` still lives, as the session holds its address.
    page->endEditing(false);
    EXPECT_FALSE(page->page()->edit);
    EXPECT_EQ(page->editSession(), nullptr);
}

TEST_F(BrowserStateEditingTest, AClipWithTheAIIsNotEdited)
{
    for (const char *state : {"queued", "processing"}) {
        SCOPED_TRACE(state);
        // Written straight to the database before the page opens. Both a waiting and a running
        // state must keep editing shut, and so no session may appear either.
        execute(QStringLiteral("UPDATE mediaItem SET aiState = '%1' WHERE id = 'A'").arg(QLatin1String(state)));
        auto page = pageFor(QStringLiteral("A"));
        page->beginEditing(nullptr);
        EXPECT_FALSE(page->page()->edit);
        EXPECT_EQ(page->editSession(), nullptr);
    }
}

TEST_F(BrowserStateEditingTest, ANewHighlightIsNumberedAndWaitsForTheController)
{
    // Clip B gets two highlights, H0 and H1, so the next one is number 3.
    store->library()->database()->write([](Connection &c) {
        for (int i = 0; i < 2; ++i) {
            Highlight h;
            h.id = QStringLiteral("H%1").arg(i);
            h.clipId = QStringLiteral("B");
            h.inSeconds = i;
            h.outSeconds = i + 1;
            h.sortIndex = i;
            h.createdAt = QDateTime::currentDateTimeUtc();
            h.insert(c);
        }
    });
    auto page = pageFor(QStringLiteral("B"));
    page->addHighlight();
    EXPECT_TRUE(page->page()->edit);
    EXPECT_EQ(page->pendingHighlightName(), QStringLiteral("Highlight 3"));
    // Taking the name also clears it, so that one request can't make two highlights.
    EXPECT_EQ(page->takePendingHighlightName(), QStringLiteral("Highlight 3"));
    EXPECT_FALSE(page->pendingHighlightName());
}

TEST_F(BrowserStateEditingTest, ThePreviewStepsWithinTheListAndSelects)
{
    BrowserState &browser = addBrowser();
    browser.setSidebarSelection(SidebarSelection::shelf(Shelf::All));
    const QList<LibraryEntry> items = browser.items();
    ASSERT_GE(items.size(), 2);
    // With no preview yet, stepping back lands on the first item. The selection follows the
    // preview.
    browser.stepPreview(-1);
    EXPECT_EQ(browser.previewItemID(), items[0].clip.id);
    EXPECT_EQ(browser.selectedItemIDs(), QSet<QString>{items[0].clip.id});
    browser.stepPreview(1);
    EXPECT_EQ(browser.previewItem()->clip.id, items[1].clip.id);
    // An id that is not in the list does not stop the stepping, which ends on an item that exists.
    browser.setPreviewItemID(QStringLiteral("gone"));
    browser.stepPreview(1);
    EXPECT_EQ(browser.previewItemID(), items[1].clip.id);

    browser.select({items[0].clip.id, items[1].clip.id});
    // Editing needs exactly one selected clip, so two give none.
    EXPECT_FALSE(browser.editableSelectedClip());
    browser.select({items[0].clip.id});
    EXPECT_EQ(browser.editableSelectedClip()->clip.id, items[0].clip.id);
}

} // namespace
} // namespace frondel

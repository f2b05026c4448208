// Edit Clip… (Ctrl+E) over more clips than are read on the GUI thread, in
// the window, as a person asks for the Edit Clips sheet: whether it may
// open (no selected clip with the AI) is read off the GUI thread, the sheet
// comes once that read lands for the selection still asked about, and it is
// a sheet of the window, which is shaded behind it until it closes.
#include "Harness/AppTestFixture.h"
#include "Harness/DatabaseRows.h"

#include "Browser/BrowserState.h"
#include "Database/AppDatabase.h"
#include "Store/ClipProperties.h"
#include "Views/App/AppMenus.h"
#include "Views/App/MainView.h"
#include "Views/App/RootView.h"
#include "Views/App/SheetShade.h"
#include "Views/Sheets/BulkEditSheet.h"
#include "Support/WorkPool.h"

#include <QAction>
#include <QThreadPool>
#include <functional>

namespace frondel::test {
namespace {

class BulkEditOpeningTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        store->open(makeLibrary());
        // Ready clips, so the window's first shelf lists them.
        const int count = int(ClipProperties::kMostReadInline) + 40;
        test::insertPlainClips(*store->library()->database(), QStringLiteral("M"), count);
        store->reload();
        window = openWindow();
        activate(window);
        ASSERT_TRUE(waitUntil([&] { return window->browser().items().size() == count; }));
    }

    void setAIState(const QString &id, const QVariant &state)
    {
        store->library()->database()->write([&](Connection &c) {
            c.execute(QStringLiteral("UPDATE mediaItem SET aiState = ? WHERE id = ?"), state, id);
        });
    }

    BulkEditSheet *sheet() const { return window->rootView()->mainView()->bulkEditSheet(); }

    BrowserWindow *window = nullptr;
};

TEST_F(BulkEditOpeningTest, EditClipOverManySelectedClipsAsksOffTheGuiThreadAndOpensAShadedSheet)
{
    BrowserState &browser = window->browser();
    QAction *editClip = window->menus()->action(AppMenus::Command::EditClip);
    struct Case
    {
        const char *what;
        std::function<void()> before;    // before Ctrl+E
        std::function<void()> meanwhile; // before the read lands
        bool opens;
    };
    const Case cases[] = {
        {"every clip free", [] {}, [] {}, true},
        {"a clip queued for the AI", [&] { setAIState(QStringLiteral("M007"), QStringLiteral("queued")); }, [] {}, false},
        {"a clip with the AI at work", [&] { setAIState(QStringLiteral("M100"), QStringLiteral("processing")); },
         [] {}, false},
        {"one clip selected meanwhile", [] {}, [&] { browser.select({QStringLiteral("M003")}); }, false},
        {"all selected again meanwhile", [] {}, [&] {
             browser.select({QStringLiteral("M003")});
             browser.selectAll();
         }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &id : {QStringLiteral("M007"), QStringLiteral("M100")})
            setAIState(id, QVariant());
        browser.selectAll();
        ASSERT_GT(browser.selectedItemIDs().size(), ClipProperties::kMostReadInline);
        c.before();
        // The answer comes back through the event loop: nothing is decided
        // while the key press is handled.
        editClip->trigger();
        EXPECT_FALSE(browser.showBulkEdit()) << "the selected clips were read on the GUI thread";
        EXPECT_EQ(sheet(), nullptr);
        c.meanwhile();
        if (c.opens) {
            ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
            EXPECT_TRUE(browser.showBulkEdit());
            EXPECT_EQ(sheet()->windowModality(), Qt::WindowModal);
            EXPECT_EQ(sheet()->parentWidget(), window);
            QWidget *shade = SheetShade::shadeOf(window);
            ASSERT_NE(shade, nullptr) << "the window is not shaded behind the sheet";
            EXPECT_TRUE(shade->isVisible());
            EXPECT_EQ(shade->geometry(), window->rect());
            sheet()->reject();
            settle();
            EXPECT_FALSE(browser.showBulkEdit());
            EXPECT_EQ(SheetShade::shadeOf(window), nullptr);
        } else {
            workPool().waitForDone(10000);
            settle();
            EXPECT_FALSE(browser.showBulkEdit());
            EXPECT_EQ(sheet(), nullptr);
        }
    }
}

} // namespace
} // namespace frondel::test

// Pictures of AI tagging on screen for a person to look at: the sidebar's
// AI block, the queue sheet and the settings section, while real clips are
// tagged against the fake service (one fails, two wait at the model, the
// rest wait in the queue). See Harness/ScreenshotFixtures.h for how to run
// it.
#include "AI/AITagger.h"
#include "Harness/AppTestFixture.h"
#include "Harness/FakeProxy.h"
#include "Harness/ScreenshotFixtures.h"
#include "Library/LibrarySettings.h"
#include "Views/App/GeneralSettingsView.h"
#include "Views/App/MainView.h"
#include "Views/App/RootView.h"
#include "Views/App/SettingsWindow.h"
#include "Views/Sheets/AIQueueSheet.h"
#include "Views/Sidebar/AIQueueStatus.h"
#include "Views/Sidebar/SidebarView.h"

#include <QJsonArray>
#include <QTest>
#include <QToolButton>

namespace frondel::test {
namespace {

using Answer = FakeProxy::Answer;

class AIQueueScreenshot : public AppFixture
{
};

TEST_F(AIQueueScreenshot, BlockSheetAndSettings)
{
    FRONDEL_SCREENSHOT_FOLDER_OR_SKIP(shots);

    FakeProxy proxy;
    QuilletTestEnvironment env(proxy);
    // The upload address handed out points back at this same fake, so the next step of the upload
    // lands on the route registered below it.
    proxy.on("POST", "/v1/ai/gemini/upload/start", Answer::json(200, {{"uploadUrl", proxy.url("/upload/one").toString()}}));
    proxy.on("POST", "/upload/one",
             Answer::json(200, {{"file", QJsonObject{{"name", "files/abc"}, {"uri", "u"}, {"state", "ACTIVE"}}}}));
    proxy.on("DELETE", "/v1/ai/gemini/files/abc", Answer::empty(204));
    // The first request fails and frees its place, and the later ones are held open. With two at a
    // time, six clips settle as one failed, two held and three still queued.
    proxy.onSequence("POST", "/v1/ai/gemini/generate",
                     {Answer::json(400, {{"error", "The video could not be read"}}), Answer::hold()});

    const QString library = makeLibrary();
    // Merged in before the store opens the library, so both settings are already there when it
    // does.
    LibrarySettings::merge({{LibrarySettings::kAIConcurrencyKey, QJsonValue(2)},
                            {LibrarySettings::kLibraryDescriptionKey, QJsonValue("Gym b-roll for a fitness channel.")}},
                           library);
    store->open(library);
    const QStringList ids = importGeneratedClips(
        *store, {"kettlebell-swings", "box-jumps", "rowing", "battle-ropes", "deadlift", "stretching"});
    ASSERT_EQ(ids.size(), 6);
    store->createField("Exercise", FieldType::MultiSelect, "The movement shown.", ScaleSymbol::Star, FieldAIMode::Ai,
                       false);
    // Both tags go to the last field in the list, taken to be the one just created. Creating
    // another field in between could send them elsewhere.
    store->createTag("Swing", store->fields().last().id);
    store->createTag("Jump", store->fields().last().id);

    BrowserWindow *window = windows->openFirstBrowserWindow();
    ASSERT_TRUE(window);
    window->resize(1100, 700);
    window->show();
    const QSet<QString> all(ids.cbegin(), ids.cend());
    store->requestAIDraft(all);
    // Three requests means one refused plus two held: the third can only come once the failure has
    // freed a place.
    ASSERT_TRUE(waitUntil([&] { return proxy.count("POST", "/v1/ai/gemini/generate") >= 3; }, 60000));
    // The count is taken at the fake, so the event loop runs on a little for the views to catch up
    // before the picture.
    QTest::qWait(500);
    EXPECT_TRUE(window->grab().save(shots + "/window.png"));
    AIQueueStatus *status = window->findChild<AIQueueStatus *>();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->grab().save(shots + "/block.png"));

    status->showQueue();
    ASSERT_TRUE(status->sheet());
    QTest::qWait(500);
    EXPECT_TRUE(status->sheet()->grab().save(shots + "/sheet.png"));
    // The sheet is closed before the settings window opens.
    status->sheet()->accept();

    windows->openSettings();
    GeneralSettingsView *general = windows->settingsWindow()->generalTab();
    general->previewDisclosure()->click();
    windows->settingsWindow()->resize(800, 1100);
    QTest::qWait(500);
    EXPECT_TRUE(windows->settingsWindow()->grab().save(shots + "/settings.png"));
    // The held requests get no answer here, and the fake is a local that goes away before the
    // fixture's store, so the work is cancelled first.
    store->cancelAIDraft(all);
}

} // namespace
} // namespace frondel::test

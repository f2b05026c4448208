// Pictures of the Ask card for a person to look at, in every state, over a
// browser window of real clips, with the planner talking to the fake
// service. Skipped unless FRONDEL_SCREENSHOT_DIR names a folder; run under a
// real display with
//   FRONDEL_SCREENSHOT_DIR=/tmp/shots FRONDEL_TEST_PLATFORM=xcb xvfb-run -a build/bin/views_tests --gtest_filter='AskScreenshot*'
#include "Harness/AppTestFixture.h"
#include "Harness/ClipCountsWait.h"
#include "Harness/FakeProxy.h"
#include "Browser/BrowserState.h"
#include "Support/AskPanelHost.h"
#include "Views/Ask/AskCard.h"
#include "Views/Ask/AskPanelPresenter.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

namespace frondel::test {
namespace {

using Answer = FakeProxy::Answer;

// Wraps the content in the shape of a chat completion: one choice whose message holds the text,
// plus token usage. The search plan travels as a string inside that message, not as nested JSON.
Answer reply(const QString &content)
{
    return Answer::json(200, {{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", content}}}}}},
                              {"usage", QJsonObject{{"prompt_tokens", 900}, {"completion_tokens", 40}}}});
}

class AskScreenshot : public AppFixture
{
};

// Takes seven pictures in one run, each state prepared from the one before. Apart from the setup
// and the waits nothing is asserted about the card, as the pictures are meant to be judged by eye.
TEST_F(AskScreenshot, CardStates)
{
    const QString shots = qEnvironmentVariable("FRONDEL_SCREENSHOT_DIR");
    // The skip comes before any setup, so an ordinary run makes no clips and installs no panel
    // host.
    if (shots.isEmpty())
        GTEST_SKIP() << "FRONDEL_SCREENSHOT_DIR is not set";
    QDir().mkpath(shots);

    FakeProxy proxy;
    // Declared after the proxy it is given, so it is destroyed before the proxy.
    QuilletTestEnvironment env(proxy);
    const QByteArray path = "/v1/ai/gateway/chat/completions";
    AskPanelPresenter presenter;
    // The host is installed as a plain pointer to a local, which is why the test uninstalls it at
    // the end.
    AskPanelHost::install(&presenter);

    const QString library = makeLibrary();
    store->open(library);
    const QString footage = makeTempDir("footage");
    QStringList files;
    int width = 320;
    for (const char *name : {"surf-dawn", "pier-walk", "harbour", "kite", "dunes", "waves"}) {
        const QString file = footage + '/' + name + ".mp4";
        ASSERT_TRUE(makeClip(file, 1.0, width, 240, false));
        // Widths run from 320 to 400 in steps of 16, so no two of the six clips have the same
        // frame size.
        width += 16;
        files << file;
    }
    store->importFiles(files, std::nullopt, false);
    // Both conditions are needed: the clips may all be listed while a job is still working on
    // them.
    ASSERT_TRUE(waitUntil([&] { return store->clipCount() == 6 && !store->isJobRunning(); }, 60000));

    BrowserWindow *window = windows->openFirstBrowserWindow();
    ASSERT_TRUE(window);
    window->resize(1100, 720);
    window->show();
    BrowserState &browser = window->browser();
    // The first wait lets the change reach the window, the animations are then brought to their
    // end, and the second wait leaves time to paint that final state before the grab.
    const auto shoot = [&](const char *name) {
        QTest::qWait(400);
        presenter.finishAnimations();
        QTest::qWait(100);
        window->grab().save(shots + '/' + QString::fromLatin1(name) + ".png");
    };

    // Nothing tagged yet: the advice with the tag-with-AI button.
    browser.setShowAskBar(true);
    shoot("ask-1-nothing-tagged");
    browser.closeAskBar();

    store->createField("Place", FieldType::MultiSelect, "Where it was shot.", ScaleSymbol::Star, FieldAIMode::Ai, false);
    // The new property and the new tag are picked up with last(), which relies on each being at
    // the end of its list.
    store->createTag("Beach", store->fields().last().id);
    const qint64 beach = store->tags().last().id.value();
    // Describes every clip and gives each the Beach tag in one write, so the advice makes way for
    // the examples. The writes bypass the store, hence the count reloads that follow.
    store->library()->database()->write([&](Connection &c) {
        c.execute(QStringLiteral("UPDATE mediaItem SET description = 'Waves at dawn'"));
        c.execute(QStringLiteral("INSERT INTO mediaFieldOption (mediaItemId, optionId) SELECT id, ? FROM mediaItem"),
                  beach);
    });
    store->reloadClipCounts();
    browser.reloadCounts();
    ASSERT_TRUE(waitUntil([&] { return !browser.isLoadingCounts(); }));
    ASSERT_TRUE(test::waitForClipCounts(*store));

    browser.setShowAskBar(true);
    shoot("ask-2-idle");
    QTest::keyClicks(presenter.card()->field(), "wide beach shots from last week");
    shoot("ask-3-typed");

    // The request is held unanswered, so the card stays in its asking state for as long as the
    // picture takes.
    proxy.on("POST", path, Answer::hold());
    QTest::keyClick(presenter.card()->field(), Qt::Key_Return);
    shoot("ask-4-asking");

    // The answer is changed before asking again, and the wait is for the note, which marks the
    // failure as having reached the browser.
    proxy.on("POST", path, Answer::json(502, {{"error", "The model is overloaded"}}));
    browser.ask(browser.askDraft().text());
    ASSERT_TRUE(waitUntil([&] { return browser.askNote().has_value(); }, 60000));
    shoot("ask-5-failed");

    proxy.on("POST", path, reply(R"({"conditions": [{"kind": "date", "value": "last week"}],
                                    "about": "wide beach", "sort": {"by": "longest"}, "layout": "table"})"));
    browser.ask(QStringLiteral("wide beach shots from last week, longest first"));
    ASSERT_TRUE(waitUntil([&] { return browser.askSummary().has_value(); }, 60000));
    shoot("ask-6-applied");
    browser.closeAskBar();

    // The question just applied is in the history by now, so Down has a recent row to highlight.
    browser.setShowAskBar(true);
    QTest::keyClick(presenter.card()->field(), Qt::Key_Down);
    shoot("ask-7-recent-browsing");
    browser.closeAskBar();
    AskPanelHost::install(nullptr);
}

} // namespace
} // namespace frondel::test

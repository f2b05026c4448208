// Pictures of the New Library sheet for a person to look at: narrow, wide
// with a list drafted through a fake proxy, an open tag card, both faces of
// the import preview, and the new library in its browser window. See
// Harness/ScreenshotFixtures.h for how to run it.
#include "Harness/AppTestFixture.h"
#include "Harness/FakeProxy.h"
#include "Harness/ScreenshotFixtures.h"
#include "Views/App/NewLibraryPresenter.h"
#include "Views/App/RootView.h"
#include "Views/App/WelcomeView.h"
#include "Views/Sheets/ImportPreviewSheet.h"
#include "Views/Sheets/NewLibrarySheet.h"
#include "Views/Sheets/ProposedPropertyRow.h"

#include <QApplication>
#include <QScreen>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTest>

namespace frondel::test {
namespace {

// Mimics the envelope of a chat completion: the content object is serialised to JSON text and
// stored as a string under choices[0].message.content. Whoever reads it has to parse twice, first
// the envelope and then the text inside it.
QJsonObject reply(const QJsonObject &content)
{
    return {{"choices", QJsonArray{QJsonObject{
                            {"message", QJsonObject{{"content", QString::fromUtf8(QJsonDocument(content).toJson())}}}}}}};
}

QJsonObject tag(const char *name, const char *description) { return {{"name", name}, {"description", description}}; }

// Adds nothing to AppFixture. It gives these tests a suite name of their own, so a filter such as
// NewLibraryScreenshot.* picks out just the pictures.
class NewLibraryScreenshot : public AppFixture
{
};

TEST_F(NewLibraryScreenshot, SheetFacesAndTheNewLibrary)
{
    // The macro is given the name shots, and each save path below starts from it, so it has to
    // come before the first picture.
    FRONDEL_SCREENSHOT_FOLDER_OR_SKIP(shots);

    FakeProxy proxy;
    // Takes the proxy, so the proxy must be declared first. Locals are destroyed in reverse order,
    // which also means the environment goes away before the proxy does.
    QuilletTestEnvironment environment(proxy);
    // The draft is varied on purpose: single and multiple choice, a boolean without tags, aiMode
    // given as ai, as manual or left out, and one tag (Handstand) with an empty description.
    const QJsonObject properties{
        {"properties",
         QJsonArray{
             QJsonObject{{"name", "Exercise"},
                         {"type", "multiSelect"},
                         {"aiMode", "ai"},
                         {"description", "The movement being trained."},
                         {"tags", QJsonArray{tag("Squat", "Hips drop below knees, bar or body weight"),
                                             tag("Deadlift", "Bar lifted from the floor to the hips"),
                                             tag("Kettlebell swing", "Bell swung from between the legs to chest height"),
                                             tag("Handstand", ""), tag("Rings", "Gymnastic rings in frame")}}},
             QJsonObject{{"name", "Shot type"},
                         {"type", "singleSelect"},
                         {"description", "How the clip is framed."},
                         {"tags", QJsonArray{tag("Wide", "The whole body and room"), tag("Close-up", "Hands, face or bar"),
                                             tag("Slow motion", "Visibly slowed")}}},
             QJsonObject{{"name", "Energy"},
                         {"type", "singleSelect"},
                         {"description", "How hard it looks."},
                         {"tags", QJsonArray{tag("Calm", "Slow, controlled"), tag("Intense", "Fast movement, sweat")}}},
             QJsonObject{{"name", "Face visible"}, {"type", "boolean"}, {"description", "A face can be recognised."}},
             QJsonObject{{"name", "Client"}, {"type", "singleSelect"}, {"aiMode", "manual"}, {"description", "Who trains."}},
         }}};
    // One handler answers both kinds of request and tells them apart by max_tokens alone. A
    // request with 600 gets the description; any other value, or none at all (toInt() then gives
    // 0), gets the property list.
    proxy.on("POST", "/v1/ai/gateway/chat/completions", [&](const FakeProxy::Request &request) {
        if (request.json().value("max_tokens").toInt() == 600)
            return FakeProxy::Answer::json(
                200, reply({{"description", "B-roll of my clients training at the gym, shot for Reels: squats, "
                                            "deadlifts and swings, wide and close, calm warm-ups and intense sets."}}));
        return FakeProxy::Answer::json(200, reply(properties));
    });

    BrowserWindow *window = openWindow();
    window->resize(1200, 800);
    // Only the parent is made here. The "Gym Reels" path is kept because the end of the test
    // compares it with the root of the created library.
    const QString folder = makeTempDir(QStringLiteral("libraries")) + QStringLiteral("/Gym Reels");
    // The sheet is not opened directly. A request is placed in the store, and after settle() the
    // presenter is asked for the sheet that came of it.
    store->setNewLibraryRequest(LibraryStore::NewLibraryRequest{QUuid::createUuid(), folder});
    settle();
    NewLibrarySheet *sheet = windows->newLibraryPresenter()->sheet();
    // ASSERT leaves the test here, before a null sheet could be dereferenced. Saving uses EXPECT
    // instead, so one picture that fails to save does not cost the later ones.
    ASSERT_TRUE(sheet);
    QTest::qWait(300);
    EXPECT_TRUE(sheet->grab().save(shots + QStringLiteral("/1-narrow.png")));

    sheet->model().setAbout(QStringLiteral("B-roll of my clients training at the gym, for Reels"));
    sheet->model().generate();
    // The properties and the description come from separate requests, so the phase can be Ready
    // while describing() is still true. The picture needs both finished.
    ASSERT_TRUE(waitUntil([&] { return sheet->model().phase().kind == NewLibraryModel::Phase::Kind::Ready; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return !sheet->model().describing(); }, 30000));
    QTest::qWait(600);
    // An exact comparison, so a width caught partway through a change would fail. The wait above
    // has to outlast any such change.
    EXPECT_EQ(sheet->width(), NewLibrarySheet::kWideWidth);
    EXPECT_TRUE(sheet->grab().save(shots + QStringLiteral("/2-wide-drafted.png")));

    // A copy, so the ids taken from it stay usable whatever happens to the model's list
    // afterwards.
    const ProposedProperty first = sheet->model().properties().first();
    ProposedPropertyRow *row = sheet->row(first.id);
    ASSERT_TRUE(row);
    // Calling first() on an empty list is not allowed, so this relies on the first drafted
    // property having tags, as Exercise does with five.
    row->selectTag(first.tags.first().id);
    QTest::qWait(300);
    EXPECT_TRUE(sheet->grab().save(shots + QStringLiteral("/3-tag-card.png")));

    PropertySchemaDocument document;
    // The file is made to overlap the draft. "energy" differs from the drafted "Energy" only in
    // case, sharing Calm and bringing Explosive; Lighting is new; Face visible is Text here but
    // boolean in the draft.
    PropertySchemaDocument::Property energy{std::nullopt, "energy", FieldType::SingleSelect};
    energy.options = {{std::nullopt, "Calm", std::nullopt, ""}, {std::nullopt, "Explosive", QStringLiteral("#FF3B30"), "Jumps"}};
    PropertySchemaDocument::Property lighting{std::nullopt, "Lighting", FieldType::MultiSelect};
    lighting.aiMode = FieldAIMode::Manual;
    lighting.options = {{std::nullopt, "Daylight", std::nullopt, ""}, {std::nullopt, "Neon", std::nullopt, ""}};
    PropertySchemaDocument::Property face{std::nullopt, "Face visible", FieldType::Text};
    // The properties are copied in, so options and aiMode have to be set before this line to reach
    // the file.
    document.properties = {energy, lighting, face};
    // The path passed in has no extension, so the import uses the path write() returns.
    const QString file = document.write(makeTempDir(QStringLiteral("files")) + QStringLiteral("/Studio"), QStringLiteral("Studio"));
    sheet->model().importFile(file);
    settle();
    ASSERT_TRUE(sheet->importPreviewSheet());
    QTest::qWait(300);
    EXPECT_TRUE(sheet->importPreviewSheet()->grab().save(shots + QStringLiteral("/4-preview-plan.png")));
    sheet->importPreviewSheet()->accept();
    settle();

    const QString broken = makeTempDir(QStringLiteral("files")) + QStringLiteral("/properties.jsonc");
    // Unquoted keys and single-quoted strings are not strict JSON. The single property has both an
    // empty name and the type 'bogus'.
    writeFile(broken, "{ format: 'frondel-properties', version: 1, properties: [ { name: '', type: 'bogus' } ] }");
    sheet->model().importFile(broken);
    settle();
    ASSERT_TRUE(sheet->importPreviewSheet());
    QTest::qWait(300);
    EXPECT_TRUE(sheet->importPreviewSheet()->grab().save(shots + QStringLiteral("/5-preview-problems.png")));
    // Turned down, whereas the first preview was accepted, so the next picture shows the sheet
    // after one import taken and one refused.
    sheet->importPreviewSheet()->reject();
    settle();
    QTest::qWait(300);
    EXPECT_TRUE(sheet->grab().save(shots + QStringLiteral("/6-after-import.png")));

    sheet->model().create();
    settle();
    ASSERT_TRUE(store->library());
    EXPECT_EQ(store->library()->rootPath(), folder);
    QTest::qWait(800);
    EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/7-new-library.png")));
}

// What a machine with no AI service set up shows: the drafting failure and
// a failed refine, each naming what is missing.
TEST_F(NewLibraryScreenshot, FailuresWithoutTheServiceSetUp)
{
    FRONDEL_SCREENSHOT_FOLDER_OR_SKIP(shots);
    // Stays in force to the end of the test, so generate() and refine() both run under it.
    QuilletTestEnvironment nothingSet{QByteArray(), QByteArray()};

    BrowserWindow *window = openWindow();
    window->resize(1200, 800);
    store->setNewLibraryRequest(LibraryStore::NewLibraryRequest{
        QUuid::createUuid(), makeTempDir(QStringLiteral("libraries")) + QStringLiteral("/Gym Reels")});
    settle();
    NewLibrarySheet *sheet = windows->newLibraryPresenter()->sheet();
    ASSERT_TRUE(sheet);
    sheet->model().setAbout(QStringLiteral("B-roll of my clients training at the gym, for Reels"));
    sheet->model().generate();
    // On a timeout the phase that was reached is printed as a number, which tells a stuck draft
    // from one that unexpectedly succeeded.
    ASSERT_TRUE(waitUntil([&] { return sheet->model().phase().kind == NewLibraryModel::Phase::Kind::Failed; }, 30000))
        << int(sheet->model().phase().kind);
    QTest::qWait(300);
    EXPECT_TRUE(sheet->grab().save(shots + QStringLiteral("/8-drafting-failed-unset.png")));

    // Properties from a file (no network needed), then a refine asked for.
    PropertySchemaDocument document;
    PropertySchemaDocument::Property energy{std::nullopt, "Energy", FieldType::SingleSelect};
    energy.options = {{std::nullopt, "Calm", std::nullopt, ""}, {std::nullopt, "Intense", std::nullopt, ""}};
    document.properties = {energy};
    sheet->model().importFile(
        document.write(makeTempDir(QStringLiteral("files")) + QStringLiteral("/Studio"), QStringLiteral("Studio")));
    settle();
    ASSERT_TRUE(sheet->importPreviewSheet());
    sheet->importPreviewSheet()->accept();
    settle();
    sheet->model().setRefineNote(QStringLiteral("Add a property for the lighting"));
    sheet->model().refine();
    // A failed draft is read from the phase, but a failed refine from message(). Any message ends
    // the wait; its wording is left to the picture.
    ASSERT_TRUE(waitUntil([&] { return sheet->model().message().has_value(); }, 30000));
    QTest::qWait(300);
    EXPECT_TRUE(sheet->grab().save(shots + QStringLiteral("/9-refine-failed-unset.png")));
}

// The screen as a person sees it after "New Library…" on the welcome
// window: the sheet over the shaded window (no window manager under Xvfb, so
// nothing else sets the sheet apart from the window).
TEST_F(NewLibraryScreenshot, TheWelcomeWindowUnderTheSheet)
{
    FRONDEL_SCREENSHOT_FOLDER_OR_SKIP(shots);
    BrowserWindow *window = openWindow();
    window->resize(1000, 700);
    // With a size of 1000 by 700 the window reaches to about 1050 by 750, so the screen must be at
    // least that large to hold all of it.
    window->move(50, 50);
    QTest::qWait(300);
    // Goes through the real button, where the other tests put the request into the store
    // themselves.
    window->rootView()->welcomeView()->newLibraryButton()->click();
    settle();
    QTest::qWait(500);
    // Window id 0 means the whole screen. A grab() of the window would draw only that widget and
    // its children, not a separate window lying over it.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(shots + QStringLiteral("/0-welcome-under-sheet.png")));
}

} // namespace
} // namespace frondel::test

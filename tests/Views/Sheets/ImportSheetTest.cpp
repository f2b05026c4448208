// The import sheet over the browser-state fixture library, with a
// single-select "Client" property (Acme, Bolt) added and Drone filled by
// hand.
#include "AI/AITagger.h"
#include "Harness/BrowserStateFixture.h"
#include "Support/Alerts.h"
#include "Views/Inspector/PropertyPanel.h"
#include "Views/Inspector/ScalarGrid.h"
#include "Views/Inspector/StarRating.h"
#include "Views/Inspector/TagBlock.h"
#include "Views/Inspector/TagSearchField.h"
#include "Views/Inspector/TextPropertyBlock.h"
#include "Views/Sheets/ImportSheet.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace frondel {
namespace {

using test::makeTempDir;
using test::waitUntil;
using test::writeFile;

// Answers every alert with a fixed button and remembers the titles.
class AnsweringAlerts final : public Alerts
{
public:
    // The button index that run() hands back. In these tests 0 goes ahead with the tagging and 1
    // is the alert's Cancel.
    int answer = 0;
    QStringList titles;
    QStringList messages;
    // Title and message are stored before the answer goes back, so a test can read the question
    // even when it was cancelled. The lists only grow, so entry 0 is the first alert of the test.
    int run(const Alert &alert, QObject *) override
    {
        titles << alert.title;
        messages << alert.message;
        return answer;
    }
};

class ImportSheetTest : public test::BrowserStateFixture
{
protected:
    // The order counts. The library must be open before the SQL below can run against it, and the
    // catalog is reloaded last, once every row is in place.
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        Alerts::install(&alerts);
        openFixtureLibrary();
        // Queued clips wait: these tests look at what the import leaves.
        store->aiTagger()->setRunner([](AITagger &, const AITagger::Job &, std::function<void()>) {});
        // Sort index 4 places Client behind the fixture's own properties. The tests lean on this
        // order: they read Drone as fields()[1] and Rating as fields()[2], and expect Client last
        // where properties are listed.
        execute(QStringLiteral("INSERT INTO field (name, type, sortIndex, description) "
                               "VALUES ('Client', 'singleSelect', 4, '')"));
        client = store->library()->database()->read([](Connection &c) {
            return c.scalarInt(QStringLiteral("SELECT id FROM field WHERE name = 'Client'")).value_or(0);
        });
        // The options need the id read just above. QString::arg fills both %1 markers with it,
        // since it replaces every occurrence of the lowest-numbered marker.
        execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (%1, 'Acme'), (%1, 'Bolt')").arg(client));
        // A property in manual mode is left out of what AI fills, so Drone is missing from the AI
        // line and from the overridden list even when it has a value.
        execute(QStringLiteral("UPDATE field SET aiMode = 'manual' WHERE name = 'Drone'"));
        // The rows above were written straight to the database, behind the store's back. The
        // reload lets store->fields() and store->tags() show Client, Acme and Bolt.
        store->reloadCatalog();
        files = makeTempDir(QStringLiteral("to-import"));
    }
    // The alerts object is a member of this fixture and is installed by pointer, so it is taken
    // out before the fixture goes away.
    void TearDown() override
    {
        Alerts::install(nullptr);
        BrowserStateFixture::TearDown();
    }

    // Makes the request through the browser, as the sheet works on the browser's pending import,
    // and returns once the files are counted. Titles read earlier could still lack the count. A
    // second call in the same test reuses the first browser. The wait uses EXPECT because a gtest
    // ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<ImportSheet> sheetFor(const QStringList &paths)
    {
        BrowserState &browser = browsers.empty() ? addBrowser() : *browsers.front();
        browser.requestImport(paths);
        auto sheet = std::make_unique<ImportSheet>(*store, browser, *browser.pendingImport());
        EXPECT_TRUE(waitUntil([&] { return sheet->isCounted(); }));
        return sheet;
    }

    // Looks for the exact spelling, within one property, since a tag name alone does not say which
    // property it belongs to. A missing tag gives -1, which is why callers check for an id above
    // 0.
    qint64 tagId(const QString &name, qint64 fieldId) const
    {
        for (const FieldOption &t : store->tags())
            if (t.name == name && t.fieldId == fieldId)
                return *t.id;
        return -1;
    }

    AnsweringAlerts alerts;
    qint64 client = 0;
    QString files;
};

TEST_F(ImportSheetTest, TitlesCountFilesAndTheQuestionCountsVideos)
{
    ASSERT_TRUE(writeFile(files + QStringLiteral("/one.mov"), "x"));
    // Four files of which three are videos. Each holds the same single byte, so only the name can
    // tell a video from a note.
    for (const char *name : {"a.mp4", "b.mov", "c.mkv", "notes.txt"})
        ASSERT_TRUE(writeFile(files + QStringLiteral("/Shoot/") + QString::fromLatin1(name), "x"));
    for (const char *name : {"x.txt", "y.dat"})
        ASSERT_TRUE(writeFile(files + QStringLiteral("/Docs/") + QString::fromLatin1(name), "x"));
    ASSERT_TRUE(QDir().mkpath(files + QStringLiteral("/Empty")));

    // The paths are relative to the import folder; the loop below puts that folder in front.
    struct Case
    {
        QStringList paths;
        QString title;
        QString confirmation;
    } cases[] = {
        {{QStringLiteral("one.mov")}, QStringLiteral("Import “one.mov”"), QStringLiteral("Tag this clip with AI?")},
        // Every file is tried (the notes end up skipped); the clips are the
        // videos.
        {{QStringLiteral("Shoot")}, QStringLiteral("Import 4 files"), QStringLiteral("Tag 3 clips with AI?")},
        // No video among them: the files found are counted, not the videos
        // (0) nor the paths given.
        {{QStringLiteral("Docs/x.txt"), QStringLiteral("Docs/y.dat")}, QStringLiteral("Import 2 files"),
         QStringLiteral("Tag 2 clips with AI?")},
        {{QStringLiteral("Docs")}, QStringLiteral("Import 2 files"), QStringLiteral("Tag 2 clips with AI?")},
        {{QStringLiteral("Empty/")}, QStringLiteral("Import “Empty”"), QStringLiteral("Tag 0 clips with AI?")},
    };
    for (const Case &c : cases) {
        QStringList paths;
        // Plain joining keeps the slash at the end of "Empty/", so that case also checks that the
        // title still finds the folder's name.
        for (const QString &p : c.paths)
            paths << files + QLatin1Char('/') + p;
        const auto sheet = sheetFor(paths);
        // The paths are added to the failure text, since all the cases share these two checks.
        EXPECT_EQ(sheet->title(), c.title) << c.paths.join(' ').toStdString();
        EXPECT_EQ(sheet->confirmationTitle(), c.confirmation) << c.paths.join(' ').toStdString();
    }
}

TEST_F(ImportSheetTest, TheSheetCountsWhatTheImportResultCounts)
{
    // Videos with a sound file and a note among them, one already in the
    // library's own folder: the title's count is the result's, whole.
    const QString shoot = files + QStringLiteral("/Shoot");
    // Each its own size, so none is a duplicate of another.
    int width = 160;
    // The width grows before makeClip is called, so the clips are 176, 192 and 208 wide. The clip
    // in the library's folder below is 160 wide and matches none of them.
    for (const char *name : {"a.mp4", "b.mp4", "c.mov"})
        ASSERT_TRUE(test::makeClip(shoot + QLatin1Char('/') + QString::fromLatin1(name), 1.0, width += 16, 120, false));
    // One second of a sine tone with no picture: a media file that is not a video and must end up
    // skipped.
    ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=duration=1"), shoot + QStringLiteral("/voice.m4a")}));
    ASSERT_TRUE(writeFile(shoot + QStringLiteral("/notes.txt"), "x"));
    const QString own = store->library()->originalsPath() + QStringLiteral("/own.mp4");
    ASSERT_TRUE(test::makeClip(own, 1.0, 160, 120, false));

    const auto sheet = sheetFor({shoot, own});
    // Six files are handed over: three clips, the sound file and the note in Shoot, and own.mp4.
    // The title says 5 because the file already in the library's folder is not counted.
    EXPECT_EQ(sheet->title(), QStringLiteral("Import 5 files"));
    sheet->show();
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("import")), Qt::LeftButton);
    // The progress may not exist yet right after the click. Asking for a total above 0 keeps a
    // progress of 0 out of 0 from passing as finished.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto &progress = store->importProgress();
            return progress && progress->total > 0 && progress->done == progress->total;
        },
        60000));
    const LibraryStore::ImportProgress progress = *store->importProgress();
    // The sheet was closed to further counting by now, so its own number can be held against the
    // one the import arrived at.
    EXPECT_EQ(progress.total, sheet->fileCount());
    // Of the total of 5, no file is a duplicate and 2 are skipped, which leaves the 3 clips.
    EXPECT_EQ(progress.total - progress.duplicates - progress.skipped, 3);
    EXPECT_EQ(progress.skipped, 2);
}

TEST_F(ImportSheetTest, ThePropertyPanelEditsTheDefaults)
{
    // The file is never written. The test edits the defaults and imports nothing, so the path
    // alone is enough.
    const auto sheet = sheetFor({files + QStringLiteral("/a.mov")});
    sheet->show();
    // Qt gives keyboard focus only within the active window, so the sheet is activated before
    // setFocus() is called on its fields.
    QApplication::setActiveWindow(sheet.get());
    const qint64 acme = tagId(QStringLiteral("Acme"), client);
    const qint64 bolt = tagId(QStringLiteral("Bolt"), client);
    PropertyPanel *panel = sheet->propertyPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->shown().size(), store->fields().size()) << "editable: every property";

    // A single-select property keeps only the last tag chosen.
    TagBlock *clients = panel->tagBlock(client);
    ASSERT_TRUE(clients);
    // Acme is chosen first so that choosing Bolt has something to replace.
    sheet->addTag(QStringLiteral("Acme"), client);
    QLineEdit *search = clients->searchField()->lineEdit();
    search->setFocus();
    // Typed in lower case on purpose: Return must pick the existing Bolt, whose id is checked
    // below, and not make a second tag.
    QTest::keyClicks(search, QStringLiteral("bolt"));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_FALSE(sheet->defaults().tagIDs.contains(acme));
    EXPECT_TRUE(sheet->defaults().tagIDs.contains(bolt));
    EXPECT_EQ(clients->chipTexts(), QStringList{QStringLiteral("Bolt")}) << "one clip: never dimmed";
    EXPECT_TRUE(sheet->isVisible()) << "Return in the field never imports";
    EXPECT_TRUE(browsers.front()->pendingImport().has_value());

    // A multi-select property keeps both; removing goes through the chip.
    sheet->addTag(QStringLiteral("Beach"), places);
    sheet->addTag(QStringLiteral("City"), places);
    EXPECT_TRUE(sheet->defaults().tagIDs.contains(beach) && sheet->defaults().tagIDs.contains(city));
    // The chip's own button is used here, so the removal travels from the panel back into the
    // sheet's defaults.
    QTest::mouseClick(panel->tagBlock(places)->removeButton(QStringLiteral("City")), Qt::LeftButton);
    EXPECT_FALSE(sheet->defaults().tagIDs.contains(city));

    // The rating: a click sets it, clicking it again clears it.
    StarRating *stars = panel->scalarGrid()->rating(rating);
    // The middle of the fourth step stands for a rating of 4.
    QTest::mouseClick(stars, Qt::LeftButton, {}, stars->stepRect(4).center());
    EXPECT_EQ(sheet->defaults().values.value(rating), PropertyValue::integer(4));
    QTest::mouseClick(stars, Qt::LeftButton, {}, stars->stepRect(4).center());
    // Cleared means that the entry is gone from the map. A stored rating of 0 would fail here.
    EXPECT_FALSE(sheet->defaults().values.contains(rating));

    // Text: Return saves into the defaults and still does not import.
    QLineEdit *notesField = panel->textBlock(notes)->lineEditor();
    notesField->setFocus();
    QTest::keyClicks(notesField, QStringLiteral(" dawn "));
    QTest::keyClick(notesField, Qt::Key_Return);
    // The blanks typed around the word are trimmed before the text is stored.
    EXPECT_EQ(sheet->defaults().values.value(notes), PropertyValue::text(QStringLiteral("dawn")));
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(ImportSheetTest, TagsByNameMatchIgnoringCaseAndNewOnesAreCreatedAtOnce)
{
    const auto sheet = sheetFor({files + QStringLiteral("/a.mov")});
    const int tagsBefore = int(store->tags().size());
    sheet->addTag(QStringLiteral("bEACH"), places);
    // The count is unchanged, so "bEACH" led to the existing Beach and did not add a tag of its
    // own.
    EXPECT_EQ(int(store->tags().size()), tagsBefore);
    EXPECT_EQ(sheet->defaults().tagIDs, QSet<qint64>{beach});

    // Typed into the property's field: created in the library, chosen, and
    // shown as a chip.
    sheet->show();
    QApplication::setActiveWindow(sheet.get());
    TagBlock *clients = sheet->propertyPanel()->tagBlock(client);
    ASSERT_TRUE(clients);
    QLineEdit *field = clients->searchField()->lineEdit();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Harbor"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(browsers.front()->pendingImport().has_value());
    // tagId() asks the store, so an id above 0 shows that the tag is already in the library
    // although nothing has been imported.
    const qint64 harbor = tagId(QStringLiteral("Harbor"), client);
    ASSERT_GT(harbor, 0);
    // Beach belongs to Places and Harbor to Client. The single-select rule clears other tags of
    // its own property only, so both stay.
    EXPECT_EQ(sheet->defaults().tagIDs, (QSet<qint64>{beach, harbor}));
    EXPECT_EQ(clients->chipTexts(), QStringList{QStringLiteral("Harbor")});

    // Cancelling keeps the tag in the library and clears the request.
    sheet->reject();
    EXPECT_FALSE(browsers.front()->pendingImport().has_value());
    EXPECT_GT(tagId(QStringLiteral("Harbor"), client), 0);
}

TEST_F(ImportSheetTest, OverriddenListsHandSetAIPropertiesInPropertyOrder)
{
    const auto sheet = sheetFor({files + QStringLiteral("/a.mov"), files + QStringLiteral("/b.mov")});
    // A description of nothing but white space counts as not set, so it is not listed as
    // overridden.
    sheet->setDescription(QStringLiteral("  \n "));
    sheet->setScalar(store->fields()[1], PropertyValue::boolean(true)); // Drone, filled by hand
    EXPECT_TRUE(sheet->overridden().isEmpty());
    EXPECT_EQ(sheet->confirmationMessage(),
              QStringLiteral("Every clip gets a name, a description, tags in your properties and its highlights."));

    // The three values are set in the order Client, Rating, Description, the reverse of the
    // expected list. The result therefore cannot come from the order of the calls.
    sheet->addTag(QStringLiteral("Acme"), client);
    sheet->setScalar(store->fields()[2], PropertyValue::integer(4)); // Rating
    sheet->setDescription(QStringLiteral("Harbour at dawn"));
    EXPECT_EQ(sheet->overridden(),
              (QStringList{QStringLiteral("Description"), QStringLiteral("Rating"), QStringLiteral("Client")}));
    // As soon as one value would be replaced, the question about the number of clips gives way to
    // this one.
    EXPECT_EQ(sheet->confirmationTitle(), QStringLiteral("Tag with AI and replace what you set?"));
    EXPECT_EQ(sheet->aiLine(), QStringLiteral("Import and Tag with AI fills the name, description, Places, Rating, "
                                              "Notes, Client, highlights of each clip."));
}

TEST_F(ImportSheetTest, ImportAndTagWithAIConfirmsThenImportsWithTheDefaults)
{
    const QString clip = files + QStringLiteral("/harbour.mp4");
    ASSERT_TRUE(test::makeClip(clip, 1.0, 160, 120, false));
    const auto sheet = sheetFor({clip});
    BrowserState &browser = *browsers.front();
    sheet->addTag(QStringLiteral("Acme"), client);
    sheet->show();
    auto *withAI = sheet->findChild<QPushButton *>(QStringLiteral("importWithAI"));
    ASSERT_TRUE(withAI);

    // The alert's Cancel leaves the sheet and the request as they were.
    alerts.answer = 1;
    QTest::mouseClick(withAI, Qt::LeftButton);
    // The list holds exactly one title, so one click asked exactly once.
    EXPECT_EQ(alerts.titles, QStringList{QStringLiteral("Tag with AI and replace what you set?")});
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(browser.pendingImport().has_value());
    EXPECT_TRUE(sheet->defaults().tagIDs.contains(tagId(QStringLiteral("Acme"), client)));

    alerts.answer = 0;
    // Taken before the click, since the import may add the clip at any time after it.
    const int before = store->clipCount();
    QTest::mouseClick(withAI, Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(browser.pendingImport().has_value());
    // The sheet closes at once while the import goes on, so the new clip has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return store->clipCount() == before + 1; }, 30000));

    const auto row = store->library()->database()->read([&](Connection &c) {
        return std::make_pair(
            c.scalarText(QStringLiteral("SELECT aiState FROM mediaItem WHERE filename = 'harbour.mp4'")),
            c.scalarInt(QStringLiteral("SELECT o.optionId FROM mediaFieldOption o JOIN mediaItem m ON "
                                            "m.id = o.mediaItemId WHERE m.filename = 'harbour.mp4'")));
    });
    // The runner set in SetUp() does nothing, so the clip stays queued and the state can be read
    // without a race.
    EXPECT_EQ(row.first, QStringLiteral("queued"));
    EXPECT_EQ(row.second.value_or(-1), tagId(QStringLiteral("Acme"), client));
}

TEST_F(ImportSheetTest, TextTypedJustBeforeImportGoesWithTheClips)
{
    const QString clip = files + QStringLiteral("/dawn.mp4");
    ASSERT_TRUE(test::makeClip(clip, 1.0, 160, 120, false));
    const auto sheet = sheetFor({clip});
    sheet->show();
    QLineEdit *notesField = sheet->propertyPanel()->textBlock(notes)->lineEditor();
    notesField->setFocus();
    // No Return follows, so the text is still only in the editor when the button is clicked.
    QTest::keyClicks(notesField, QStringLiteral(" first light "));

    // At once, without the save's pause: the question already names it.
    alerts.answer = 1;
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("importWithAI")), Qt::LeftButton);
    EXPECT_EQ(alerts.titles, QStringList{QStringLiteral("Tag with AI and replace what you set?")});
    // value(0) gives an empty string when no alert was shown, so the check fails cleanly instead
    // of reading past the list.
    EXPECT_TRUE(alerts.messages.value(0).contains(QStringLiteral("Notes"))) << alerts.messages.value(0).toStdString();

    // The cancelled question left the sheet open, so typing goes on in the same field. This time
    // the plain import must pick up the unsaved end of the text.
    QTest::keyClicks(notesField, QStringLiteral(" glow"));
    const int before = store->clipCount();
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("import")), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_TRUE(waitUntil([&] { return store->clipCount() == before + 1; }, 30000));
    const std::optional<QString> stored = store->library()->database()->read([&](Connection &c) {
        return c.scalarText(QStringLiteral("SELECT v.textValue FROM mediaFieldValue v JOIN mediaItem m ON "
                                           "m.id = v.mediaItemId WHERE m.filename = 'dawn.mp4' AND v.fieldId = %1")
                                .arg(notes));
    });
    // The expected text has a single blank before "glow", although one was typed after "light" and
    // another before "glow". A clip without a stored value shows up as "(none)".
    EXPECT_EQ(stored.value_or(QStringLiteral("(none)")), QStringLiteral("first light glow"));
}

} // namespace
} // namespace frondel

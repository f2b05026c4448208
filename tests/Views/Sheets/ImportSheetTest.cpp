// The import sheet over the browser-state fixture library, with a
// single-select "Client" property (Acme, Bolt) added and Drone filled by
// hand.
#include "AI/AITagger.h"
#include "Harness/BrowserStateFixture.h"
#include "Support/Alerts.h"
#include "Views/Sheets/ImportSheet.h"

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
    int answer = 0;
    QStringList titles;
    int run(const Alert &alert, QObject *) override
    {
        titles << alert.title;
        return answer;
    }
};

class ImportSheetTest : public test::BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        Alerts::install(&alerts);
        openFixtureLibrary();
        // Queued clips wait: these tests look at what the import leaves.
        store->aiTagger()->setRunner([](AITagger &, const AITagger::Job &, std::function<void()>) {});
        execute(QStringLiteral("INSERT INTO field (name, type, sortIndex, description) "
                               "VALUES ('Client', 'singleSelect', 4, '')"));
        client = store->library()->database()->read([](Connection &c) {
            return c.scalarInt(QStringLiteral("SELECT id FROM field WHERE name = 'Client'")).value_or(0);
        });
        execute(QStringLiteral("INSERT INTO fieldOption (fieldId, name) VALUES (%1, 'Acme'), (%1, 'Bolt')").arg(client));
        execute(QStringLiteral("UPDATE field SET aiMode = 'manual' WHERE name = 'Drone'"));
        store->reloadCatalog();
        files = makeTempDir(QStringLiteral("to-import"));
    }
    void TearDown() override
    {
        Alerts::install(nullptr);
        BrowserStateFixture::TearDown();
    }

    std::unique_ptr<ImportSheet> sheetFor(const QStringList &paths)
    {
        BrowserState &browser = browsers.empty() ? addBrowser() : *browsers.front();
        browser.requestImport(paths);
        auto sheet = std::make_unique<ImportSheet>(*store, browser, *browser.pendingImport());
        EXPECT_TRUE(waitUntil([&] { return sheet->isCounted(); }));
        return sheet;
    }

    QPushButton *chip(ImportSheet &sheet, const QString &text, qint64 fieldId)
    {
        for (QPushButton *button : sheet.findChildren<QPushButton *>(QStringLiteral("chip"))) {
            if (button->isVisible() && button->text() == text && button->property("fieldId").toLongLong() == fieldId)
                return button;
        }
        ADD_FAILURE() << "no chip " << text.toStdString();
        return nullptr;
    }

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

TEST_F(ImportSheetTest, TitlesCountVideoFilesAndFallBackToFilesFound)
{
    ASSERT_TRUE(writeFile(files + QStringLiteral("/one.mov"), "x"));
    for (const char *name : {"a.mp4", "b.mov", "c.mkv", "notes.txt"})
        ASSERT_TRUE(writeFile(files + QStringLiteral("/Shoot/") + QString::fromLatin1(name), "x"));
    for (const char *name : {"x.txt", "y.dat"})
        ASSERT_TRUE(writeFile(files + QStringLiteral("/Docs/") + QString::fromLatin1(name), "x"));
    ASSERT_TRUE(QDir().mkpath(files + QStringLiteral("/Empty")));

    struct Case
    {
        QStringList paths;
        QString title;
        QString confirmation;
    } cases[] = {
        {{QStringLiteral("one.mov")}, QStringLiteral("Import “one.mov”"), QStringLiteral("Tag this clip with AI?")},
        {{QStringLiteral("Shoot")}, QStringLiteral("Import 3 files"), QStringLiteral("Tag 3 clips with AI?")},
        // No video among them: the files found are counted, not the videos
        // (0) nor the paths given.
        {{QStringLiteral("Docs/x.txt"), QStringLiteral("Docs/y.dat")}, QStringLiteral("Import 2 files"),
         QStringLiteral("Tag 2 clips with AI?")},
        {{QStringLiteral("Docs")}, QStringLiteral("Import 2 files"), QStringLiteral("Tag 2 clips with AI?")},
        {{QStringLiteral("Empty/")}, QStringLiteral("Import “Empty”"), QStringLiteral("Tag 0 clips with AI?")},
    };
    for (const Case &c : cases) {
        QStringList paths;
        for (const QString &p : c.paths)
            paths << files + QLatin1Char('/') + p;
        const auto sheet = sheetFor(paths);
        EXPECT_EQ(sheet->title(), c.title) << c.paths.join(' ').toStdString();
        EXPECT_EQ(sheet->confirmationTitle(), c.confirmation) << c.paths.join(' ').toStdString();
    }
}

TEST_F(ImportSheetTest, SingleSelectChipsActAsRadioButtons)
{
    const auto sheet = sheetFor({files + QStringLiteral("/a.mov")});
    sheet->show();
    const qint64 acme = tagId(QStringLiteral("Acme"), client);
    const qint64 bolt = tagId(QStringLiteral("Bolt"), client);

    QTest::mouseClick(chip(*sheet, QStringLiteral("Acme"), client), Qt::LeftButton);
    QTest::mouseClick(chip(*sheet, QStringLiteral("Bolt"), client), Qt::LeftButton);
    EXPECT_EQ(sheet->defaults().tagIDs, QSet<qint64>{bolt});
    EXPECT_FALSE(chip(*sheet, QStringLiteral("Acme"), client)->isChecked());
    EXPECT_TRUE(chip(*sheet, QStringLiteral("Bolt"), client)->isChecked());

    // A multi-select property keeps both.
    QTest::mouseClick(chip(*sheet, QStringLiteral("Beach"), places), Qt::LeftButton);
    QTest::mouseClick(chip(*sheet, QStringLiteral("City"), places), Qt::LeftButton);
    EXPECT_EQ(sheet->defaults().tagIDs, (QSet<qint64>{bolt, beach, city}));

    // Value chips of a scale are radio too; clicking the chosen one clears it.
    QTest::mouseClick(chip(*sheet, QStringLiteral("4"), rating), Qt::LeftButton);
    QTest::mouseClick(chip(*sheet, QStringLiteral("2"), rating), Qt::LeftButton);
    EXPECT_EQ(sheet->defaults().values.value(rating), PropertyValue::integer(2));
    EXPECT_FALSE(chip(*sheet, QStringLiteral("4"), rating)->isChecked());
    QTest::mouseClick(chip(*sheet, QStringLiteral("2"), rating), Qt::LeftButton);
    EXPECT_FALSE(sheet->defaults().values.contains(rating));
    QTest::mouseClick(chip(*sheet, QStringLiteral("Bolt"), client), Qt::LeftButton);
    EXPECT_FALSE(sheet->defaults().tagIDs.contains(bolt));
    Q_UNUSED(acme);
}

TEST_F(ImportSheetTest, TagsByNameMatchIgnoringCaseAndNewOnesAreCreatedAtOnce)
{
    const auto sheet = sheetFor({files + QStringLiteral("/a.mov")});
    const int tagsBefore = int(store->tags().size());
    sheet->addTag(QStringLiteral("bEACH"), places);
    EXPECT_EQ(int(store->tags().size()), tagsBefore);
    EXPECT_EQ(sheet->defaults().tagIDs, QSet<qint64>{beach});

    // Typed into the property's field: created in the library, chosen, and
    // shown as a chosen chip after the panel is rebuilt.
    sheet->show();
    auto *field = sheet->findChild<QLineEdit *>(QStringLiteral("addTag-%1").arg(client));
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("Harbor"));
    QTest::keyClick(field, Qt::Key_Return);
    // Return in the field adds the tag; it does not press "Import".
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(browsers.front()->pendingImport().has_value());
    ASSERT_TRUE(waitUntil([&] { return sheet->defaults().tagIDs.size() == 2; }));
    const qint64 harbor = tagId(QStringLiteral("Harbor"), client);
    ASSERT_GT(harbor, 0);
    EXPECT_EQ(sheet->defaults().tagIDs, (QSet<qint64>{beach, harbor}));
    QCoreApplication::processEvents();
    QPushButton *harborChip = chip(*sheet, QStringLiteral("Harbor"), client);
    ASSERT_TRUE(harborChip);
    EXPECT_TRUE(harborChip->isChecked());

    // Cancelling keeps the tag in the library and clears the request.
    sheet->reject();
    EXPECT_FALSE(browsers.front()->pendingImport().has_value());
    EXPECT_GT(tagId(QStringLiteral("Harbor"), client), 0);
}

TEST_F(ImportSheetTest, OverriddenListsHandSetAIPropertiesInPropertyOrder)
{
    const auto sheet = sheetFor({files + QStringLiteral("/a.mov"), files + QStringLiteral("/b.mov")});
    sheet->setDescription(QStringLiteral("  \n "));
    sheet->setScalar(store->fields()[1], PropertyValue::boolean(true)); // Drone, filled by hand
    EXPECT_TRUE(sheet->overridden().isEmpty());
    EXPECT_EQ(sheet->confirmationMessage(),
              QStringLiteral("Every clip gets a name, a description, tags in your properties and its highlights."));

    sheet->addTag(QStringLiteral("Acme"), client);
    sheet->setScalar(store->fields()[2], PropertyValue::integer(4)); // Rating
    sheet->setDescription(QStringLiteral("Harbour at dawn"));
    EXPECT_EQ(sheet->overridden(),
              (QStringList{QStringLiteral("Description"), QStringLiteral("Rating"), QStringLiteral("Client")}));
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
    EXPECT_EQ(alerts.titles, QStringList{QStringLiteral("Tag with AI and replace what you set?")});
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(browser.pendingImport().has_value());
    EXPECT_TRUE(sheet->defaults().tagIDs.contains(tagId(QStringLiteral("Acme"), client)));

    alerts.answer = 0;
    const int before = store->clipCount();
    QTest::mouseClick(withAI, Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(browser.pendingImport().has_value());
    ASSERT_TRUE(waitUntil([&] { return store->clipCount() == before + 1; }, 30000));

    const auto row = store->library()->database()->read([&](Connection &c) {
        return std::make_pair(
            c.scalarText(QStringLiteral("SELECT aiState FROM mediaItem WHERE filename = 'harbour.mp4'")),
            c.scalarInt(QStringLiteral("SELECT o.optionId FROM mediaFieldOption o JOIN mediaItem m ON "
                                            "m.id = o.mediaItemId WHERE m.filename = 'harbour.mp4'")));
    });
    EXPECT_EQ(row.first, QStringLiteral("queued"));
    EXPECT_EQ(row.second.value_or(-1), tagId(QStringLiteral("Acme"), client));
}

} // namespace
} // namespace frondel

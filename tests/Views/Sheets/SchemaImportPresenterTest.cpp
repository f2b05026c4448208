// The import of a properties file as the user goes through it: the manager
// asks for a file, a progress sheet shows while the file is read and
// checked off the GUI thread, and the preview sheet takes its place; or the
// user cancels the progress sheet and nothing more shows. "Import" applies
// the file off the GUI thread behind the same progress sheet.
#include "Database/AppDatabase.h"
#include "Harness/BrowserStateFixture.h"
#include "Library/Library.h"
#include "Schema/PropertySchemaDocument.h"
#include "Support/Panels.h"
#include "Views/Sheets/SchemaImportPresenter.h"
#include "Views/Sheets/SchemaImportProgressSheet.h"
#include "Views/Sheets/SchemaImportSheet.h"
#include "Support/WorkPool.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

namespace frondel::test {
namespace {

class AnsweringPanels final : public Panels
{
public:
    QStringList runOpenPanel(const OpenPanel &, QObject *) override { return answer; }
    QString runSavePanel(const SavePanel &, QObject *) override { return {}; }
    QStringList answer;
};

class SchemaImportPresenterTest : public BrowserStateFixture
{
protected:
    void SetUp() override
    {
        BrowserStateFixture::SetUp();
        Panels::install(&panels);
        openFixtureLibrary();
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        window->show();
        presenter = new SchemaImportPresenter(*store, window.get());
        file = fileAdding({QStringLiteral("Harbour")});
        panels.answer = QStringList{file};
    }
    // The library's own export, with `names` added as tags of its first
    // select property.
    QString fileAdding(const QStringList &names)
    {
        PropertySchemaDocument doc =
            store->library()->database()->read([](Connection &c) { return PropertySchemaDocument::exportFrom(c); });
        for (auto &p : doc.properties) {
            if (isSelect(p.type)) {
                for (const QString &name : names)
                    p.options.append({std::nullopt, name, std::nullopt, QString()});
                break;
            }
        }
        const QString path = makeTempDir(QStringLiteral("files")) + QStringLiteral("/properties.jsonc");
        writeFile(path, doc.jsonc(QStringLiteral("L"), QDateTime::currentDateTimeUtc()).toUtf8());
        return path;
    }
    void TearDown() override
    {
        workPool().waitForDone();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Panels::install(nullptr);
        BrowserStateFixture::TearDown();
    }

    AnsweringPanels panels;
    std::unique_ptr<QWidget> window;
    SchemaImportPresenter *presenter = nullptr;
    QString file;
};

TEST_F(SchemaImportPresenterTest, ProgressShowsUntilThePreviewTakesItsPlace)
{
    store->chooseAndPreviewPropertySchemaImport(window.get());
    SchemaImportProgressSheet *progress = presenter->progressSheet();
    ASSERT_TRUE(progress) << "the pick returns before the file is checked";
    EXPECT_TRUE(progress->isVisible());
    EXPECT_FALSE(presenter->sheet());
    EXPECT_EQ(progress->findChild<QLabel *>(QStringLiteral("title"))->text().toStdString(), "Import “properties.jsonc”");
    EXPECT_EQ(progress->findChild<QProgressBar *>(QStringLiteral("busy"))->maximum(), 0) << "a busy bar";

    ASSERT_TRUE(waitUntil([&] { return presenter->sheet() != nullptr; }, 10000));
    EXPECT_FALSE(presenter->progressSheet());
    EXPECT_FALSE(store->schemaImportReading());
    ASSERT_TRUE(presenter->sheet()->showsChanges()) << presenter->sheet()->preview().problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(presenter->sheet()->isVisible());
}

TEST_F(SchemaImportPresenterTest, CancellingTheProgressShowsNothingMore)
{
    store->chooseAndPreviewPropertySchemaImport(window.get());
    ASSERT_TRUE(presenter->progressSheet());
    presenter->progressSheet()->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
    EXPECT_FALSE(presenter->progressSheet());
    EXPECT_FALSE(store->schemaImportReading());
    workPool().waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(presenter->sheet());
    EXPECT_FALSE(store->schemaImportPreview());

    // The next pick works as usual.
    store->chooseAndPreviewPropertySchemaImport(window.get());
    ASSERT_TRUE(waitUntil([&] { return presenter->sheet() != nullptr; }, 10000));
}

// "Import" on a file of many new tags: the click returns at once, the
// progress sheet stands for the apply (no Cancel: a write can't stop
// halfway) while the GUI thread keeps running, and the tags are in the
// library when it closes.
TEST_F(SchemaImportPresenterTest, ImportAppliesOffTheGuiThreadBehindTheProgressSheet)
{
    constexpr int kNew = 30000;
    QStringList names;
    for (int i = 0; i < kNew; ++i)
        names << QStringLiteral("new %1").arg(i);
    panels.answer = QStringList{fileAdding(names)};
    const qsizetype tagsBefore = store->tags().size();
    store->chooseAndPreviewPropertySchemaImport(window.get());
    ASSERT_TRUE(waitUntil([&] { return presenter->sheet() != nullptr; }, 30000));
    ASSERT_TRUE(presenter->sheet()->showsChanges()) << presenter->sheet()->preview().problems.join(QLatin1Char('\n')).toStdString();

    int ticks = 0;
    int ticksBeforeLanding = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    QObject::connect(store.get(), &LibraryStore::schemaImportReadingChanged, &timer, [&] {
        if (!store->schemaImportReading())
            ticksBeforeLanding = ticks;
    });
    timer.start(0);
    presenter->sheet()->findChild<QPushButton *>(QStringLiteral("primary"))->click();
    ASSERT_TRUE(store->schemaImportReading()) << "the click returned only once the apply was done";
    EXPECT_TRUE(store->schemaImportReading()->applying);
    SchemaImportProgressSheet *progress = presenter->progressSheet();
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isApplying());
    EXPECT_FALSE(progress->findChild<QPushButton *>(QStringLiteral("cancel")));
    QTest::keyClick(progress, Qt::Key_Escape);
    EXPECT_EQ(presenter->progressSheet(), progress) << "Escape doesn't stop an apply";

    // The catalog it leaves is read off the GUI thread after the landing.
    ASSERT_TRUE(waitUntil([&] { return !store->schemaImportReading() && !store->isReadingCatalog(); }, 30000));
    EXPECT_GT(ticksBeforeLanding, 0) << "the GUI thread ran while the file was applied";
    EXPECT_FALSE(presenter->progressSheet());
    EXPECT_FALSE(presenter->sheet());
    EXPECT_FALSE(store->schemaImportPreview());
    EXPECT_FALSE(store->presentedError()) << store->presentedError()->message.toStdString();
    EXPECT_EQ(store->tags().size(), tagsBefore + kNew);
}

} // namespace
} // namespace frondel::test

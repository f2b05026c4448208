// The import of a properties file as the user goes through it: the manager
// asks for a file, a progress sheet shows while the file is read and
// checked off the GUI thread, and the preview sheet takes its place; or the
// user cancels the progress sheet and nothing more shows.
#include "Database/AppDatabase.h"
#include "Harness/BrowserStateFixture.h"
#include "Library/Library.h"
#include "Schema/PropertySchemaDocument.h"
#include "Support/Panels.h"
#include "Views/Sheets/SchemaImportPresenter.h"
#include "Views/Sheets/SchemaImportProgressSheet.h"
#include "Views/Sheets/SchemaImportSheet.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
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
        // The library's own export, with one tag more.
        PropertySchemaDocument doc =
            store->library()->database()->read([](Connection &c) { return PropertySchemaDocument::exportFrom(c); });
        for (auto &p : doc.properties) {
            if (isSelect(p.type)) {
                p.options.append({std::nullopt, QStringLiteral("Harbour"), std::nullopt, QString()});
                break;
            }
        }
        file = makeTempDir(QStringLiteral("files")) + QStringLiteral("/properties.jsonc");
        writeFile(file, doc.jsonc(QStringLiteral("L"), QDateTime::currentDateTimeUtc()).toUtf8());
        panels.answer = QStringList{file};
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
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
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(presenter->sheet());
    EXPECT_FALSE(store->schemaImportPreview());

    // The next pick works as usual.
    store->chooseAndPreviewPropertySchemaImport(window.get());
    ASSERT_TRUE(waitUntil([&] { return presenter->sheet() != nullptr; }, 10000));
}

} // namespace
} // namespace frondel::test

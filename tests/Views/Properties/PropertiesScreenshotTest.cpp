// Pictures of the Properties page for a person to look at: a library with a
// few dozen tags across several properties, the three sheets, the Export /
// Import menu and the import preview. Skipped unless FRONDEL_SCREENSHOT_DIR
// names a folder; run under a real display with
//   FRONDEL_SCREENSHOT_DIR=/tmp/shots FRONDEL_TEST_PLATFORM=xcb xvfb-run -a build/bin/views_tests --gtest_filter='PropertiesScreenshot*'
#include "Browser/BrowserState.h"
#include "Harness/TestEnvironment.h"
#include "Library/Library.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Store/LibraryStore.h"
#include "Views/App/SettingsWindow.h"
#include "Views/Properties/FieldEditorSheet.h"
#include "Views/Properties/ReorderPropertiesSheet.h"
#include "Views/Properties/TagEditorSheet.h"
#include "Views/Properties/TagManagerView.h"
#include "Views/Sheets/SchemaImportSheet.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QToolButton>
#include <gtest/gtest.h>

namespace frondel {
namespace {

using test::makeTempDir;

void shoot(QWidget *widget, const QString &path)
{
    // The wait runs the event loop, so pending layout and paint events are handled before the
    // widget is drawn into a pixmap. grab() renders this widget and its children only, not other
    // windows lying over it.
    QTest::qWait(150);
    widget->grab().save(path);
}

void shootScreen(const QString &path)
{
    QTest::qWait(200);
    // Window 0 stands for the whole screen, so popups and sheets appear as they lie over the
    // window, which grab() can't show.
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
}

TEST(PropertiesScreenshot, PageSheetsAndMenus)
{
    const QString shots = qEnvironmentVariable("FRONDEL_SCREENSHOT_DIR");
    // An empty value counts as unset, and the check comes before any library is made.
    if (shots.isEmpty())
        GTEST_SKIP() << "FRONDEL_SCREENSHOT_DIR is not set";
    QDir().mkpath(shots);

    LibraryStore::Options options;
    options.embedder = std::make_unique<HashEmbedder>();
    LibraryStore store(std::move(options));
    const QString library = makeTempDir(QStringLiteral("shot-library"));
    store.open(library);

    struct Spec
    {
        const char *name;
        FieldType type;
        FieldAIMode mode;
        const char *description;
        QStringList tags;
    };
    const Spec specs[] = {
        {"Mood", FieldType::MultiSelect, FieldAIMode::Ai, "How the clip feels.",
         {"Calm", "Happy", "Tense", "Dreamy", "Energetic", "Melancholy", "Playful", "Serious", "Take 2", "Take 10"}},
        {"Location", FieldType::SingleSelect, FieldAIMode::Manual, "Where it was shot.",
         {"Beach", "Gym", "City", "Forest", "Studio", "Kitchen", "Office", "Park", "Mountain"}},
        {"Shot type", FieldType::MultiSelect, FieldAIMode::Ai, "",
         {"Close-up", "Wide", "Aerial", "Over the shoulder", "Tracking", "Static", "Handheld", "Slow motion"}},
        {"Subject", FieldType::MultiSelect, FieldAIMode::Ai, "Who or what the clip is about.",
         {"Coach", "Client", "Group class", "Equipment", "Food", "Product"}},
        {"Drone", FieldType::Boolean, FieldAIMode::Ai, "", {}},
        {"Rating", FieldType::Scale, FieldAIMode::Manual, "", {}},
        {"Notes", FieldType::Text, FieldAIMode::Manual, "Anything worth remembering.", {}},
    };
    QStringList clips;
    // The clips are bare database rows with no media behind them, which is enough for tags to have
    // something to count. The ids are kept in clips, because the tags below are attached by id.
    store.library()->database()->write([&](Connection &c) {
        // Rows 0, 7, 14 and 21 are archived and the other twenty are ready.
        for (int i = 0; i < 24; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            c.execute(QStringLiteral("INSERT INTO mediaItem (id, filename, relativePath, fileHash, fileSize, importedAt, "
                                     "description, name, status) VALUES (?, ?, ?, ?, 1, ?, '', ?, ?)"),
                      id, QStringLiteral("clip%1.mov").arg(i), QStringLiteral("2024/01/%1.mov").arg(id),
                      QStringLiteral("hash%1").arg(i), QDateTime::currentDateTimeUtc(), QStringLiteral("Clip %1").arg(i),
                      QString::fromLatin1(i % 7 == 0 ? "archive" : "ready"));
            clips << id;
        }
    });
    const QString colors[] = {QStringLiteral("#FF3B30"), QStringLiteral("#34C759"), QStringLiteral("#007AFF"),
                              QStringLiteral("#AF52DE")};
    int n = 0;
    for (const Spec &spec : specs) {
        store.createField(QString::fromLatin1(spec.name), spec.type, QString::fromUtf8(spec.description),
                          ScaleSymbol::Star, spec.mode, spec.type == FieldType::Text);
        // The new property is taken to be the last in the list, so its id is read right after it
        // is created.
        const qint64 fieldId = *store.fields().last().id;
        for (const QString &tag : spec.tags) {
            QSet<QString> on;
            // The number of clips varies from 0 to 6 with the tag's running number: n = 0 gives
            // none, n = 1 gives 5 and n = 2 gives 3. The clips are three apart, so n = 1 takes
            // clips 1, 4, 7, 10 and 13. Six steps of three stay within the 24 clips, so none is
            // picked twice.
            for (int k = 0; k < (n * 5) % 7; ++k)
                on.insert(clips[(n + k * 3) % clips.size()]);
            // A tag without clips is created on its own, which happens whenever n is a multiple of
            // 7. Of those, n = 0 and n = 21 also get a description, such as "When the shot shows
            // calm."
            if (on.isEmpty())
                store.createTag(tag, fieldId, n % 3 == 0 ? QStringLiteral("When the shot shows %1.").arg(tag.toLower()) : QString());
            else
                store.addTag(tag, on, fieldId);
            // The count runs on across properties, so the pattern doesn't start over with each
            // one.
            ++n;
        }
    }
    int c = 0;
    for (const FieldOption &tag : store.tags()) {
        // Every third tag keeps its default colour, so the pictures show both kinds. The others
        // cycle through the four colours by position: tag 3 takes the fourth colour and tag 4 the
        // first again.
        if (c % 3 != 2)
            store.setColor(colors[c % 4], {*tag.id});
        ++c;
    }
    BrowserState browser(store, std::nullopt);

    // The window is declared after the store it refers to, so it is destroyed first.
    SettingsWindow window(store);
    window.tabs()->setCurrentIndex(1);
    window.resize(980, 640);
    window.show();
    // Nothing is worth grabbing until the window system has shown the window, so the test stops
    // here if that never happens.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TagManagerView *page = window.propertiesTab();
    shoot(&window, shots + QStringLiteral("/properties-page.png"));

    // Two tags are selected by id before the switch to no particular property, the state in which
    // the next picture is taken.
    page->setSelection({store.tags()[1].id.value(), store.tags()[3].id.value()});
    page->chooseField(std::nullopt);
    shoot(&window, shots + QStringLiteral("/properties-all-tags.png"));
    // Properties are found by name because their ids are handed out by the database.
    for (const Field &f : store.fields()) {
        if (f.name == QLatin1String("Location"))
            page->chooseField(f.id);
    }
    shoot(&window, shots + QStringLiteral("/properties-location.png"));
    for (const Field &f : store.fields()) {
        if (f.name == QLatin1String("Notes"))
            page->chooseField(f.id);
    }
    shoot(&window, shots + QStringLiteral("/properties-notes.png"));
    // No picture is taken after this choice; it sets the page that the sheets open over.
    for (const Field &f : store.fields()) {
        if (f.name == QLatin1String("Mood"))
            page->chooseField(f.id);
    }

    // Without a property the editor starts a new one; below, it is given the last one, the text
    // property Notes. Each sheet is rejected after its picture, so nothing is saved and the next
    // one opens alone.
    page->openFieldEditor(std::nullopt);
    shoot(page->fieldEditor(), shots + QStringLiteral("/field-editor-new.png"));
    page->fieldEditor()->reject();
    page->openFieldEditor(store.fields().last());
    shoot(page->fieldEditor(), shots + QStringLiteral("/field-editor-text.png"));
    page->fieldEditor()->reject();

    page->openTagEditor(store.tags()[2]);
    shoot(page->tagEditor(), shots + QStringLiteral("/tag-editor.png"));
    page->tagEditor()->reject();

    page->openReorder();
    shoot(page->reorderSheet(), shots + QStringLiteral("/reorder.png"));
    page->reorderSheet()->reject();

    // showMenu() runs the menu's own loop until the menu closes: the shot
    // and the close are queued before it.
    QTimer::singleShot(200, [&]() {
        shootScreen(shots + QStringLiteral("/export-import-menu.png"));
        // Closing the menu ends its loop and lets showMenu() return; without it the test would
        // hang there.
        page->exportImportButton()->menu()->close();
    });
    page->exportImportButton()->showMenu();

    // The import preview of an edited export.
    const QString exportFolder = makeTempDir(QStringLiteral("export")) + QStringLiteral("/Frondel Properties");
    store.exportPropertySchema(exportFolder);
    QFile file(exportFolder + QStringLiteral("/properties.jsonc"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // The quotes are part of the search, so only a complete string "Dreamy" is renamed. The edit
    // makes the file differ from the library, which gives the preview a change to show.
    text.replace(QStringLiteral("\"Dreamy\""), QStringLiteral("\"Dreamlike\""));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    // Closing flushes the text to disk before the preview reads the file by its path.
    file.close();
    // The sheet isn't opened directly: the preview is put into the store, and the page answers
    // with a sheet of its own. The wait gives it time to appear before it is looked up among the
    // page's children.
    store.setSchemaImportPreview(store.previewPropertySchemaImport(exportFolder + QStringLiteral("/properties.jsonc")));
    QTest::qWait(300);
    const auto sheets = page->findChildren<SchemaImportSheet *>();
    ASSERT_FALSE(sheets.isEmpty());
    // The same sheet is taken twice, first alone and then on the screen over its window, so it
    // must stay open until both are saved.
    shoot(sheets.first(), shots + QStringLiteral("/import-preview.png"));
    shootScreen(shots + QStringLiteral("/import-preview-over-window.png"));
    sheets.first()->reject();
}

} // namespace
} // namespace frondel

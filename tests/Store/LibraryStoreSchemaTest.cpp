// The store's side of the properties file: the panels, the export's guards,
// the preview and the apply with what windows do afterwards.
#include "Store/LibraryStoreEditFixture.h"

#include "Models/FilterNode.h"
#include "Schema/PropertySchemaDocument.h"
#include "Support/Desktop.h"
#include "Support/Panels.h"
#include "Support/WorkPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThreadPool>
#include <deque>

namespace frondel::test {
namespace {

class ScriptedPanels final : public Panels
{
public:
    QStringList runOpenPanel(const OpenPanel &panel, QObject *) override
    {
        opened.push_back(panel);
        return openAnswer;
    }
    QString runSavePanel(const SavePanel &panel, QObject *) override
    {
        saved.push_back(panel);
        return saveAnswer;
    }
    // Left empty, either answer means that the panel was cancelled.
    QStringList openAnswer;
    QString saveAnswer;
    // Requests are kept in the order they came, so a test can check how a panel was set up as well
    // as that it was shown.
    std::vector<OpenPanel> opened;
    std::vector<SavePanel> saved;
};

// Notes the paths the store wants shown and opens no file manager.
class RecordingDesktop final : public Desktop
{
public:
    void revealInFileManager(const QString &path) override { revealed << path; }
    QStringList revealed;
};

class LibraryStoreSchemaTest : public LibraryStoreEditFixture
{
protected:
    // The apply runs on the pool: it is under way when the call returns,
    // and this waits for it to land.
    void applyAndWait(const LibraryStore::PropertySchemaImportPreview &preview)
    {
        // For previews the store will take up. One it refuses never sets schemaImportReading and
        // fails the assertion below, so tests of a refusal call the store directly.
        store->applyPropertySchemaImport(preview);
        ASSERT_TRUE(store->schemaImportReading() && store->schemaImportReading()->applying);
        // This wait comes before the one for the catalog, because the catalog read starts when the
        // apply lands. Asked earlier, isReadingCatalog could still be false and the helper would
        // return too soon. After a failed apply the second wait has nothing to wait for.
        ASSERT_TRUE(waitUntil([&] { return !store->schemaImportReading(); }, 20000));
        // The catalog follows off the GUI thread, and the rest after it.
        ASSERT_TRUE(waitUntil([&] { return !store->isReadingCatalog(); }, 20000));
    }

    void SetUp() override
    {
        LibraryStoreEditFixture::SetUp();
        // Installed before the library opens, so no call of the store can reach a real panel or
        // file manager.
        Panels::install(&panels);
        Desktop::install(&desktop);
        openLibrary();
        fillLibrary();
    }

    // Mood (Calm, Happy, Tense) and Drone, and one clip with Happy and
    // Tense. Two libraries filled so have the same ids.
    void fillLibrary()
    {
        // Clears the fields the library already has, so that Mood and Drone are the whole catalog
        // and the counts in the tests hold.
        execute(QStringLiteral("DELETE FROM field"));
        // The positions matter to editedFile, which expects Mood first and Drone last in the
        // export.
        mood = addField(QStringLiteral("Mood"), QStringLiteral("multiSelect"), 0);
        calm = addTag(mood, QStringLiteral("Calm"));
        happy = addTag(mood, QStringLiteral("Happy"));
        tense = addTag(mood, QStringLiteral("Tense"));
        drone = addField(QStringLiteral("Drone"), QStringLiteral("boolean"), 1);
        clip = addClip(QStringLiteral("beach"));
        link(clip, happy);
        link(clip, tense);
        settle();
    }
    void TearDown() override
    {
        // The installed pointers refer to members of this fixture, so they are withdrawn before it
        // is destroyed.
        Panels::install(nullptr);
        Desktop::install(nullptr);
        LibraryStoreEditFixture::TearDown();
    }

    // Keeps the given file name, since previews and error messages repeat it.
    QString writeText(const QString &name, const QString &text)
    {
        const QString path = makeTempDir(QStringLiteral("files")) + QLatin1Char('/') + name;
        writeFile(path, text.toUtf8());
        return path;
    }

    // The library's export with Happy merged into Calm, Tense deleted and
    // Drone deleted.
    QString editedFile()
    {
        PropertySchemaDocument doc = database()->read([](Connection &c) { return PropertySchemaDocument::exportFrom(c); });
        // Taking a tag or property out of the document isn't enough to remove it. Unless the file
        // also says what becomes of it, the preview reports a problem, so the replacements below
        // add an action for each id taken out here.
        doc.properties[0].options.removeIf([&](const auto &o) { return o.id == happy || o.id == tense; });
        doc.properties.removeLast();
        QString text = doc.jsonc(QStringLiteral("L"), QDateTime::currentDateTimeUtc());
        // Depends on the exporter writing its empty objects in exactly this form. If that changes,
        // the replacement matches nothing, the removals go unexplained and the preview comes back
        // with problems.
        text.replace(QStringLiteral("\"properties\": {},"),
                     QStringLiteral("\"properties\": { \"%1\": { \"action\": \"delete\" } },").arg(drone));
        text.replace(QStringLiteral("\"options\": {}"),
                     QStringLiteral("\"options\": { \"%1\": { \"action\": \"merge\", \"into\": %2 }, \"%3\": { \"action\": \"delete\" } }")
                         .arg(happy)
                         .arg(calm)
                         .arg(tense));
        return writeText(QStringLiteral("properties.jsonc"), text);
    }

    ScriptedPanels panels;
    RecordingDesktop desktop;
    // Set by fillLibrary. Filling a second library overwrites them, so a test that goes back to
    // the first keeps its own copy of what it needs.
    qint64 mood = 0, calm = 0, happy = 0, tense = 0, drone = 0;
    QString clip;
};

TEST_F(LibraryStoreSchemaTest, CancelledPanelsChangeNothing)
{
    const auto earlier = store->previewPropertySchemaImport(editedFile());
    // Gives the cancelled pick something to lose; with no preview set, clearing it by mistake
    // would go unnoticed.
    store->setSchemaImportPreview(earlier);
    store->exportPropertySchema(nullptr);
    store->chooseAndPreviewPropertySchemaImport(nullptr);
    ASSERT_EQ(panels.saved.size(), 1u);
    EXPECT_EQ(panels.saved[0].nameFieldValue.toStdString(), "Frondel Properties");
    EXPECT_EQ(panels.saved[0].prompt.toStdString(), "Export");
    EXPECT_TRUE(panels.saved[0].canCreateDirectories);
    ASSERT_EQ(panels.opened.size(), 1u);
    EXPECT_EQ(panels.opened[0].allowedFileTypes, (QStringList{QStringLiteral("jsonc"), QStringLiteral("json")}));
    EXPECT_TRUE(panels.opened[0].canChooseFiles && !panels.opened[0].canChooseDirectories);
    EXPECT_EQ(store->schemaImportPreview(), earlier) << "a cancel keeps the earlier preview";
    EXPECT_TRUE(desktop.revealed.isEmpty());
    EXPECT_FALSE(store->presentedError());
}

TEST_F(LibraryStoreSchemaTest, ExportWritesTheFolderAndShowsTheFile)
{
    // The folder doesn't exist yet. The chosen path becomes a folder, and the export is the
    // properties.jsonc inside it.
    const QString target = makeTempDir(QStringLiteral("out")) + QStringLiteral("/Frondel Properties");
    panels.saveAnswer = target;
    store->exportPropertySchema(nullptr);
    EXPECT_EQ(lines(desktop.revealed), (target + QStringLiteral("/properties.jsonc")).toStdString());
    QFile file(target + QStringLiteral("/properties.jsonc"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(QFileInfo(libraryPath).fileName().toUtf8())) << "the library folder's name is in the header";

    // A second export replaces the first.
    store->exportPropertySchema(target);
    EXPECT_EQ(desktop.revealed.size(), 2);
    EXPECT_FALSE(store->presentedError());
}

TEST_F(LibraryStoreSchemaTest, ExportRefusesTheLibraryAndFoldersWithOtherFiles)
{
    const QString busy = makeTempDir(QStringLiteral("busy"));
    writeFile(busy + QStringLiteral("/notes.txt"), "mine");
    // The library itself, a folder inside it, a path inside it that doesn't exist yet, the folder
    // that contains it, and a folder holding another file. The third shows that a target is judged
    // by where it would lie, not only by what is already there.
    const QStringList refused{libraryPath, libraryPath + QStringLiteral("/thumbnails"),
                              libraryPath + QStringLiteral("/new/inside"), QFileInfo(libraryPath).path(), busy};
    for (const QString &target : refused) {
        // Cleared each round, so an error left by the previous target can't pass for this one's.
        store->setPresentedError(std::nullopt);
        store->exportPropertySchema(target);
        EXPECT_EQ(errorTitle().toStdString(), "Couldn't Export Properties") << target.toStdString();
        EXPECT_TRUE(errorMessage().contains(target)) << errorMessage().toStdString();
    }
    // A refusal must come before anything is replaced, so the database and the other file are
    // still there.
    EXPECT_TRUE(QFile::exists(libraryPath + QStringLiteral("/library.db")));
    EXPECT_TRUE(QFile::exists(busy + QStringLiteral("/notes.txt")));
    EXPECT_TRUE(desktop.revealed.isEmpty());
}

TEST_F(LibraryStoreSchemaTest, PreviewsCarryTheirProblems)
{
    const QString missing = makeTempDir(QStringLiteral("none")) + QStringLiteral("/gone.jsonc");
    const auto unreadable = store->previewPropertySchemaImport(missing);
    // A file that can't be read still gives a preview, with the reason among its problems, so the
    // failure shows where the result would have.
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->fileName.toStdString(), "gone.jsonc");
    EXPECT_FALSE(unreadable->document);
    ASSERT_EQ(unreadable->problems.size(), 1);
    EXPECT_TRUE(unreadable->problems[0].contains(missing));

    const auto invalid = store->previewPropertySchemaImport(writeText(QStringLiteral("bad.json"), QStringLiteral("{ oops")));
    EXPECT_FALSE(invalid->document);
    EXPECT_FALSE(invalid->summary);
    EXPECT_TRUE(invalid->problems.value(0).startsWith(QStringLiteral("The file isn't valid JSONC: ")));
    store->applyPropertySchemaImport(*invalid); // does nothing
    EXPECT_FALSE(store->schemaImportReading());
    EXPECT_FALSE(store->presentedError());

    // Parses although its keys are unquoted and its strings single-quoted, so there is a document.
    // It doesn't fit the library, so there is no summary of changes.
    const auto mismatching = store->previewPropertySchemaImport(writeText(
        QStringLiteral("p.jsonc"), QStringLiteral("{ format: 'frondel-properties', version: 1, properties: [] }")));
    EXPECT_TRUE(mismatching->document);
    EXPECT_FALSE(mismatching->summary);
    EXPECT_EQ(mismatching->problems.size(), 5); // two properties and three tags unaccounted for

    const auto fitting = store->previewPropertySchemaImport(editedFile());
    EXPECT_TRUE(fitting->document && fitting->summary && fitting->problems.isEmpty());
    // Happy's assignment moves to Calm and isn't counted as lost. Tense's is the one that goes.
    EXPECT_EQ(fitting->summary->lostAssignments, 1);
    // Each preview has an id of its own, so two of them can be told apart.
    EXPECT_NE(fitting->id, mismatching->id);
}

TEST_F(LibraryStoreSchemaTest, ApplyMovesWindowsOffRemovedRowsAndPrunesFilters)
{
    FakeBrowser &onMerged = addBrowser(QStringLiteral("A"));
    FakeBrowser &onDeleted = addBrowser(QStringLiteral("B"));
    FakeBrowser &onDrone = addBrowser(QStringLiteral("C"));
    FakeBrowser &onView = addBrowser(QStringLiteral("D"));
    // One window for each outcome: on a tag that is merged, on a tag that is deleted, on a value
    // of a deleted property, and on a view that the import doesn't touch.
    onMerged.setSidebarSelection(SidebarSelection::tag(happy));
    onDeleted.setSidebarSelection(SidebarSelection::tag(tense));
    onDrone.setSidebarSelection(SidebarSelection::boolValue(drone, true));
    onView.setSidebarSelection(SidebarSelection::view(7));
    // A condition on the deleted tag beside one on status, to show that pruning takes out the
    // first and leaves the second in its group.
    onView.presetFilters(ActiveFilters{FilterNode::group(
        FilterNode::GroupOp::All, {FilterNode::tags(mood, FilterNode::TagMode::AnyOf, {tense}),
                                   FilterNode::status(FilterNode::MatchOp::Equals, ClipStatus::New)})});
    panels.openAnswer = QStringList{editedFile()};
    store->chooseAndPreviewPropertySchemaImport(nullptr);
    ASSERT_TRUE(waitUntil([&] { return store->schemaImportPreview().has_value(); }, 10000));
    // Discards what was logged so far, so the signals checked below come from the apply.
    takeLog();

    applyAndWait(*store->schemaImportPreview());
    EXPECT_FALSE(store->presentedError()) << errorMessage().toStdString();
    // A window on a merged tag follows it to the tag it went into. With no such successor, as in
    // the next two checks, it falls back to the Library shelf.
    EXPECT_EQ(onMerged.sidebarSelection(), SidebarSelection::tag(calm));
    EXPECT_EQ(onDeleted.sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
    EXPECT_EQ(onDrone.sidebarSelection(), SidebarSelection::shelf(Shelf::Library));
    EXPECT_EQ(onView.sidebarSelection(), SidebarSelection::view(7));
    EXPECT_EQ(onView.filters().predicate,
              FilterNode::group(FilterNode::GroupOp::All, {FilterNode::status(FilterNode::MatchOp::Equals, ClipStatus::New)}));
    EXPECT_EQ(lines(tagsOf(clip)), "Mood:Calm");
    const QStringList logged = takeLog();
    EXPECT_TRUE(logged.contains(QStringLiteral("store.catalogChanged")));
    EXPECT_TRUE(logged.contains(QStringLiteral("store.revisionChanged")));
    EXPECT_TRUE(store->schemaImportPreview()) << "the view that shows the preview clears it";
    EXPECT_EQ(store->fields().size(), 1);
}

// A picked file is read and checked on the thread pool: the pick returns
// at once with the reading published, and the preview lands later.
TEST_F(LibraryStoreSchemaTest, PickedFilesAreCheckedOffTheGuiThread)
{
    const QString edited = editedFile();
    // The same file checked in one synchronous call, as the measure for what the pool delivers.
    const auto direct = store->previewPropertySchemaImport(edited);
    ASSERT_TRUE(direct && direct->summary);

    panels.openAnswer = QStringList{edited};
    QStringList heard;
    // Reads the state at the moment of the signal, so the list also shows that the reading was
    // already cleared when the second signal came.
    QObject::connect(store.get(), &LibraryStore::schemaImportReadingChanged, store.get(),
                     [&] { heard << (store->schemaImportReading() ? "reading" : "read"); });
    QObject::connect(store.get(), &LibraryStore::schemaImportPreviewChanged, store.get(), [&] { heard << "preview"; });
    store->chooseAndPreviewPropertySchemaImport(nullptr);
    ASSERT_TRUE(store->schemaImportReading());
    EXPECT_EQ(store->schemaImportReading()->fileName.toStdString(), "properties.jsonc");
    EXPECT_FALSE(store->schemaImportPreview()) << "nothing is read on the GUI thread";
    ASSERT_TRUE(waitUntil([&] { return store->schemaImportPreview().has_value(); }, 10000));
    EXPECT_FALSE(store->schemaImportReading());
    // The reading ends before the preview appears, so a listener never sees both at once.
    EXPECT_EQ(heard.join(QLatin1Char(' ')).toStdString(), "reading read preview");
    const auto &landed = *store->schemaImportPreview();
    EXPECT_EQ(landed.fileName, direct->fileName);
    EXPECT_EQ(landed.document, direct->document);
    EXPECT_EQ(landed.summary, direct->summary);
    // The ids are left out of the comparison because two previews never share one.
    EXPECT_EQ(landed.problems, direct->problems);
}

TEST_F(LibraryStoreSchemaTest, ACancelledOrOvertakenReadingShowsNothing)
{
    // Waits for the job to finish and post its answer, then lets the answer arrive. The second
    // pass picks up anything that handling the first one posted.
    const auto drain = [] {
        workPool().waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    // Cancelled: the check's answer is dropped when it lands.
    store->startPropertySchemaImportPreview(editedFile());
    store->cancelPropertySchemaImportPreview();
    // The cancel ends the reading at once, even if the job on the pool is still busy.
    EXPECT_FALSE(store->schemaImportReading());
    drain();
    EXPECT_FALSE(store->schemaImportPreview());

    // A second file picked before the first lands: only the second shows.
    store->startPropertySchemaImportPreview(writeText(QStringLiteral("broken.jsonc"), QStringLiteral("{ oops")));
    store->startPropertySchemaImportPreview(editedFile());
    ASSERT_TRUE(waitUntil([&] { return store->schemaImportPreview().has_value(); }, 10000));
    // A preview has already landed, but the older answer could still come in and replace it.
    // Draining gives it the chance before the checks.
    drain();
    EXPECT_EQ(store->schemaImportPreview()->fileName.toStdString(), "properties.jsonc");
    EXPECT_TRUE(store->schemaImportPreview()->problems.isEmpty()) << lines(store->schemaImportPreview()->problems);
    // Empties the slot, so the check after the close can't be looking at this preview.
    store->setSchemaImportPreview(std::nullopt);

    // The library closed meanwhile: its check says nothing about the next.
    store->startPropertySchemaImportPreview(editedFile());
    store->close();
    drain();
    EXPECT_FALSE(store->schemaImportReading());
    EXPECT_FALSE(store->schemaImportPreview());
}

// A preview is read against one library: its ids mean that library's
// properties and tags, so another library never takes it, even one whose
// ids match.
TEST_F(LibraryStoreSchemaTest, APreviewAppliesOnlyToTheLibraryItWasReadAgainst)
{
    const QString first = libraryPath;
    // fillLibrary assigns clip again for the second library, and the last check needs the first
    // one's.
    const QString firstClip = clip;
    panels.openAnswer = QStringList{editedFile()};
    store->chooseAndPreviewPropertySchemaImport(nullptr);
    ASSERT_TRUE(waitUntil([&] { return store->schemaImportPreview().has_value(); }, 10000));
    // A copy, because opening another library clears the one the store holds.
    const LibraryStore::PropertySchemaImportPreview preview = *store->schemaImportPreview();
    ASSERT_TRUE(preview.summary) << lines(preview.problems);

    // Another library, open in its place: the preview the sheet showed goes
    // with the library it was read against.
    const QString second = makeLibrary();
    store->open(second);
    // The same inserts in the same order give the same ids, so nothing in the file's ids tells the
    // two libraries apart. The refusal has to rest on which library the preview was read against.
    fillLibrary();
    EXPECT_FALSE(store->schemaImportPreview());
    // The embedder warms up once the stored vectors are in.
    ASSERT_TRUE(waitUntil([this]() { return !store->embeddings().isLoadingVectors(); }));
    FakeBrowser &onMerged = addBrowser(QStringLiteral("A"));
    onMerged.setSidebarSelection(SidebarSelection::tag(happy));
    takeLog();

    // Called directly, because applyAndWait asserts that an apply gets under way and this one must
    // not.
    store->applyPropertySchemaImport(preview);
    EXPECT_FALSE(store->schemaImportReading()) << "nothing is applied";
    // Gives an apply started by mistake the time to finish and land, so the checks after it would
    // see its effects.
    workPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(errorTitle().toStdString(), "Couldn't Import Properties");
    EXPECT_EQ(errorMessage().toStdString(),
              "“properties.jsonc” was read for another library. Import the file again to see what it would change "
              "in this one.");
    EXPECT_EQ(lines(tagsOf(clip)), "Mood:Happy\nMood:Tense");
    EXPECT_EQ(lines(rows(QStringLiteral("SELECT name FROM field ORDER BY id"))), "Mood\nDrone");
    EXPECT_EQ(onMerged.sidebarSelection(), SidebarSelection::tag(happy));
    EXPECT_EQ(lines(takeLog()), "store.presentedErrorChanged");

    // Back in the library it was read against, the same preview applies.
    store->setPresentedError(std::nullopt);
    store->open(first);
    // The preview belongs to the library and not to the session in which it was read, so closing
    // and reopening that library doesn't spoil it.
    applyAndWait(preview);
    EXPECT_FALSE(store->presentedError()) << errorMessage().toStdString();
    EXPECT_EQ(lines(tagsOf(firstClip)), "Mood:Calm");
}

// The catalog an import leaves is read off the GUI thread: when the apply
// lands, the windows leave removed rows at once, and the catalog, the
// pruning and the reload follow when the read lands, in that order.
TEST_F(LibraryStoreSchemaTest, AnImportsCatalogIsReadOffTheGuiThread)
{
    const auto preview = store->previewPropertySchemaImport(editedFile());
    ASSERT_TRUE(preview && preview->document);
    FakeBrowser &onMerged = addBrowser(QStringLiteral("A"));
    onMerged.setSidebarSelection(SidebarSelection::tag(happy));
    onMerged.presetFilters(ActiveFilters{FilterNode::tags(mood, FilterNode::TagMode::AnyOf, {tense})});
    // Compared later with what the store holds just after the landing, when the old catalog must
    // still be in place.
    const QList<Field> fieldsBefore = store->fields();
    takeLog();

    // What the store holds on the turn right after the apply's landing,
    // before anything it started off the GUI thread could come back.
    std::optional<QList<Field>> fieldsThen;
    std::optional<SidebarSelection> rowThen;
    QObject::connect(store.get(), &LibraryStore::schemaImportReadingChanged, store.get(), [&] {
        // The signal also comes when the apply starts; the end is the one that matters here.
        if (store->schemaImportReading())
            return;
        // Queued, so it runs after the store has finished handling the landing. Read inside the
        // slot, the row might not have moved yet, and read any later, the new catalog might
        // already be there.
        QMetaObject::invokeMethod(
            store.get(),
            [&] {
                fieldsThen = store->fields();
                rowThen = onMerged.sidebarSelection();
            },
            Qt::QueuedConnection);
    });
    store->applyPropertySchemaImport(*preview);
    ASSERT_TRUE(waitUntil([&] { return fieldsThen.has_value(); }, 20000));
    EXPECT_EQ(rowThen, SidebarSelection::tag(calm)) << "the row is left at once";
    EXPECT_EQ(*fieldsThen, fieldsBefore) << "the catalog was read on the GUI thread";
    ASSERT_TRUE(waitUntil([&] { return store->fields().size() == 1; }, 20000));
    // Tense was the filter's one tag, so the condition goes altogether and no predicate is left.
    EXPECT_FALSE(onMerged.filters().predicate) << "pruned against the new catalog";
    // The revision signal comes last of the three steps, so once it is logged the order can be
    // compared.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("store.revisionChanged")); }));
    const QStringList order =
        takeLog().filter(QRegularExpression(QStringLiteral("^store\\.(catalogChanged|revisionChanged)$")));
    EXPECT_EQ(order, QStringList({"store.catalogChanged", "store.revisionChanged"}));
    EXPECT_FALSE(store->presentedError());
}

// A background read of the catalog that lands after a newer read is
// dropped, and what was to follow it still runs; a close drops both.
TEST_F(LibraryStoreSchemaTest, AnOvertakenCatalogReadIsDropped)
{
    bool followed = false;
    store->reloadCatalogInBackground([&] { followed = true; });
    EXPECT_TRUE(store->isReadingCatalog());
    // Read, and its answer waiting on the GUI thread's queue.
    workPool().waitForDone();
    // Added after the background read finished, so the waiting answer doesn't contain it. If that
    // answer were applied after the reload below, the tag would vanish from the store.
    const qint64 later = addTag(mood, QStringLiteral("Later"));
    store->reloadCatalog();
    ASSERT_TRUE(store->tagsByID().contains(later));
    // Running the event loop delivers the older answer, which is dropped for its catalog but still
    // runs its follow-up.
    ASSERT_TRUE(waitUntil([&] { return !store->isReadingCatalog(); }));
    EXPECT_TRUE(store->tagsByID().contains(later)) << "the older read took the newer one's place";
    EXPECT_TRUE(followed);

    followed = false;
    store->reloadCatalogInBackground([&] { followed = true; });
    // Again the answer is left waiting, so the close comes between the read and its landing.
    workPool().waitForDone();
    store->close();
    ASSERT_TRUE(waitUntil([&] { return !store->isReadingCatalog(); }));
    EXPECT_FALSE(followed);
    EXPECT_TRUE(store->tags().isEmpty());
}

TEST_F(LibraryStoreSchemaTest, FailedApplyChangesNothing)
{
    const auto preview = store->previewPropertySchemaImport(editedFile());
    FakeBrowser &onMerged = addBrowser(QStringLiteral("A"));
    onMerged.setSidebarSelection(SidebarSelection::tag(happy));
    // Makes deleting a field fail. The import has to delete Drone, so it fails partway, and the
    // checks below show that nothing of it remains, neither the tag merge nor the moved window.
    failWrites(QStringLiteral("field"), QStringLiteral("DELETE"));
    const QList<Field> fieldsBefore = store->fields();
    takeLog();
    applyAndWait(*preview);
    EXPECT_EQ(errorTitle().toStdString(), "Couldn't Import Properties");
    EXPECT_TRUE(errorMessage().contains(QStringLiteral("disk on fire"))) << errorMessage().toStdString();
    EXPECT_EQ(onMerged.sidebarSelection(), SidebarSelection::tag(happy));
    EXPECT_EQ(store->fields(), fieldsBefore);
    EXPECT_EQ(lines(tagsOf(clip)), "Mood:Happy\nMood:Tense");
    // A failed apply announces the error and nothing else, so windows don't reload for a change
    // that never happened.
    EXPECT_EQ(lines(takeLog()), "store.presentedErrorChanged");

    // A document that no longer fits lists its problems one per line.
    execute(QStringLiteral("DROP TRIGGER fail_field_DELETE"));
    // A tag the preview knew nothing about. The document is checked against the library again when
    // it is applied, so one that fitted at preview time can be refused now.
    addTag(mood, QStringLiteral("Later"));
    applyAndWait(*preview);
    EXPECT_TRUE(errorMessage().startsWith(QStringLiteral("Tag “Later”"))) << errorMessage().toStdString();
}

} // namespace
} // namespace frondel::test

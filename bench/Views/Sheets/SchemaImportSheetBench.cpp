// How long the properties import sheet takes to open, lay out and draw its
// first screen for a file that adds N tags to one property (a third of them
// with a description that wraps), on the offscreen platform: N = 200,000
// against N = 40, about a screenful. The sheet lists rows of a model, so
// the large file should cost a small multiple of the screenful, well below
// what a person notices as a stall. Each run checks the sheet listed every
// tag.
//
// ImportLanding/N: the import as a person makes it, from "Import" in the
// sheet the presenter shows over a window with the sidebar's model, until
// it has landed and settled: the sheet closing, the progress sheet while
// the file is applied off the GUI thread, its closing, the catalog, the
// sidebar's rebuild, the window's reload and the fuzzy rebuild. It reports the longest time
// the GUI thread did not get back to its queue, for a file adding a
// property of N tags to a new library: N = 200,000 against N = 40, which
// lands at once. The property is deleted again between iterations. Each
// run checks that the catalog holds every tag and both sheets are gone.
//
//   cmake --build <dir> --target SchemaImportSheetBench && <dir>/bin/SchemaImportSheetBench
#include "Browser/BrowserState.h"
#include "Database/AppDatabase.h"
#include "Library/Library.h"
#include "Schema/PropertySchemaDocument.h"
#include "Schema/PropertySchemaImport.h"
#include "Search/Embedding/Embedder.h"
#include "Store/LibraryStore.h"
#include "Views/Sheets/SchemaImportList.h"
#include "Views/Sheets/SchemaImportPresenter.h"
#include "Views/Sheets/SchemaImportProgressSheet.h"
#include "Views/Sheets/SchemaImportSheet.h"
#include "Views/Sidebar/SidebarModel.h"
#include "../../BenchHarness.h"
#include "../../ProcessProbes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace frondel {
namespace {

using PropertySchemaImport::OptionChange;
using PropertySchemaImport::PropertyChange;

SchemaImportSheet::Preview previewAdding(int tags)
{
    PropertyChange mood;
    mood.id = QStringLiteral("p1");
    mood.name = QStringLiteral("Mood");
    mood.kind = PropertyChange::Kind::Changed;
    mood.options.reserve(tags);
    for (int i = 0; i < tags; ++i) {
        OptionChange o;
        o.id = QStringLiteral("new-0-%1").arg(i);
        o.name = QStringLiteral("t%1").arg(i + 1, 6, 10, QLatin1Char('0'));
        o.kind = OptionChange::Kind::Added;
        if (i % 3 == 0)
            o.description = QStringLiteral("A new tag with a description long enough to wrap onto a second line of "
                                           "the sheet, as agents write them.");
        mood.options.append(std::move(o));
    }
    SchemaImportSheet::Preview preview;
    preview.fileName = QStringLiteral("properties.jsonc");
    preview.document = PropertySchemaDocument{};
    preview.summary = PropertySchemaImport::Summary{};
    preview.summary->properties = {mood};
    return preview;
}

void OpenSheet(benchmark::State &state)
{
    const int tags = int(state.range(0));
    const SchemaImportSheet::Preview preview = previewAdding(tags);
    for (auto _ : state) {
        SchemaImportSheet sheet(preview, [] {});
        sheet.show();
        QApplication::processEvents();
        const QPixmap shown = sheet.grab();
        const SchemaImportListView *list = sheet.list();
        if (!bench::expect(state, list && list->listModel()->rowCount() == tags + 1 && !shown.isNull()
                                      && list->visualRect(list->model()->index(tags, 0)).isValid(),
                           QStringLiteral("the sheet did not list the %1 tags").arg(tags)))
            return;
        sheet.hide();
    }
}
BENCHMARK(OpenSheet)->Arg(40)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The library's properties with one more multi-select property of `tags`
// new tags, as the store's preview of such a file holds them.
LibraryStore::PropertySchemaImportPreview previewAddingProperty(LibraryStore &store, int tags, const QString &name)
{
    LibraryStore::PropertySchemaImportPreview preview;
    preview.fileName = QStringLiteral("properties.jsonc");
    // Read against this library, as the store's own preview is.
    preview.libraryPath = Library::resolvedPath(store.library()->rootPath());
    PropertySchemaDocument doc =
        store.library()->database()->read([](Connection &c) { return PropertySchemaDocument::exportFrom(c); });
    PropertySchemaDocument::Property added;
    added.name = name;
    added.type = FieldType::MultiSelect;
    added.options.reserve(tags);
    for (int i = 1; i <= tags; ++i) {
        PropertySchemaDocument::Option option;
        option.name = QStringLiteral("t%1").arg(i, 6, 10, QLatin1Char('0'));
        added.options.append(std::move(option));
    }
    doc.properties.append(std::move(added));
    preview.summary =
        store.library()->database()->read([&](Connection &c) { return PropertySchemaImport::resolve(doc, c).summary; });
    preview.document = std::move(doc);
    return preview;
}

void ImportLanding(benchmark::State &state)
{
    const int tags = int(state.range(0));
    const QString property = QStringLiteral("Imported %1").arg(tags);
    QTemporaryDir folder;
    LibraryStore store;
    store.open(folder.path());
    BrowserState browser(store, BrowserRequest{QUuid::createUuid(), Shelf::All, std::nullopt, std::nullopt});
    QWidget window;
    window.resize(900, 600);
    window.show();
    SchemaImportPresenter presenter(store, &window);
    SidebarModel sidebar(store, browser);
    const auto settled = [&]() {
        return !store.schemaImportReading() && !store.isReadingCatalog() && !presenter.sheet()
               && !presenter.progressSheet() && !browser.isReloading() && !browser.isLoadingCounts()
               && !store.isReadingClipCounts() && !store.isBuildingFuzzyIndex();
    };
    const auto removeProperty = [&]() {
        store.library()->database()->write(
            [&](Connection &c) { c.execute(QStringLiteral("DELETE FROM field WHERE name = ?"), property); });
        store.reloadCatalog();
    };
    const LibraryStore::PropertySchemaImportPreview preview = previewAddingProperty(store, tags, property);
    double longest = 0;
    qsizetype landed = 0;
    for (auto _ : state) {
        removeProperty();
        store.setSchemaImportPreview(preview);
        QElapsedTimer waited;
        waited.start();
        while ((!presenter.sheet() || !presenter.sheet()->isVisible()) && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!bench::expect(state, presenter.sheet(), QStringLiteral("the import sheet did not show")))
            return;
        bench::StallWatch watch;
        QElapsedTimer clock;
        bool started = false;
        const double elapsed = watch.run(
            [&]() {
                clock.start();
                presenter.sheet()->accept();
                started = true;
            },
            // Past the fuzzy rebuild's 0.4 s wait, and the rebuild itself.
            [&]() { return started && settled() && clock.elapsed() >= 1000; });
        state.SetIterationTime(elapsed / 1000.0);
        longest = std::max(longest, watch.longestMs);
        landed = 0;
        for (const FieldOption &tag : store.tags())
            landed += tag.fieldId == store.fields().constLast().id ? 1 : 0;
        if (!bench::expect(state,
                           store.fields().constLast().name == property && landed == tags && !store.presentedError(),
                           QStringLiteral("%1 of %2 tags in the catalog after the import%3")
                               .arg(landed)
                               .arg(tags)
                               .arg(store.presentedError() ? QStringLiteral(": ") + store.presentedError()->message
                                                           : QString())))
            return;
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["tags_in_catalog"] = double(landed);
    store.close();
}
BENCHMARK(ImportLanding)->Arg(40)->Arg(200000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
} // namespace frondel

int main(int argc, char **argv)
{
    frondel::bench::usePrivateSettings();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A window that opens within 0.4 s does not read as frozen.
    frondel::bench::measure("Import sheet: open, lay out and draw 200,000 new tags", "OpenSheet/200000", "OpenSheet/40",
                            frondel::bench::Goal::atMost(400));
    // No action may hold the window longer than 100 ms; the same import of
    // 40 tags is what lands without a wait. What is left on the GUI thread is
    // the sidebar's rebuild, which lists every one of the 200,000 tags.
    frondel::bench::measure("Import sheet: the import of 200,000 new tags landing, from \"Import\" until settled "
                            "(longest stall)",
                            "ImportLanding/200000#longest_stall_ms", "ImportLanding/40#longest_stall_ms",
                            frondel::bench::Goal::atMost(100), "ms");
    return frondel::bench::run(argc, argv);
}

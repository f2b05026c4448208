// How long the properties import sheet takes to open, lay out and draw its
// first screen for a file that adds N tags to one property (a third of them
// with a description that wraps), on the offscreen platform: N = 200,000
// against N = 40, about a screenful. The sheet lists rows of a model, so
// the large file should cost a small multiple of the screenful, well below
// what a person notices as a stall. Each run checks the sheet listed every
// tag.
//
//   cmake --build <dir> --target SchemaImportSheetBench && <dir>/bin/SchemaImportSheetBench
#include "Views/Sheets/SchemaImportList.h"
#include "Views/Sheets/SchemaImportSheet.h"
#include "../../BenchHarness.h"

#include <QApplication>
#include <QPixmap>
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
    return frondel::bench::run(argc, argv);
}

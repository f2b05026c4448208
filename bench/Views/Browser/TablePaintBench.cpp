// How long the clip table takes to draw at 100,000 clips and 20 properties,
// every column shown, on the offscreen platform, beside a bare QTableView
// over the same rows with precomputed texts and the same thumbnails, and
// the grid's scroll frame for comparison.
//
// - TableScroll40: one 40 px scroll step of the clip table and the paint
//   that follows; /1 with the description column wrapped (rows measured as
//   they come into view).
// - BareScroll40: the same step of a plain QTableView whose model answers
//   precomputed display texts and decorations (the floor of Qt's own table).
// - GridScroll40: the grid's 40 px step over the same clips.
// - TableRepublishOneEdit: the rows' share of a republish after one edit,
//   with the table attached (precise row signals, no reset).
//
// Every clip's 800 × 450 thumbnail is in the cache (256 shared pictures,
// see ClipRows.h), so no file is read while timing. The table's scroll step
// is measured against the bare table's; the republish against a limit of
// one frame at 60 Hz, beside the table's scroll step.
#include "Browser/BrowserState.h"
#include "Browser/TableColumnState.h"
#include "Search/Embedding/HashEmbedder.h"
#include "Store/LibraryStore.h"
#include "Views/Browser/ClipGridModel.h"
#include "Views/Browser/ClipGridView.h"
#include "Views/Browser/ClipTableModel.h"
#include "Views/Browser/ClipTableView.h"
#include "../../BenchHarness.h"
#include "ClipRows.h"

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <memory>

namespace frondel {
namespace {

using bench::kClips;
constexpr int kFields = 20;

// The floor: display texts worked out once, thumbnails as decorations.
class BareModel final : public QAbstractTableModel
{
public:
    BareModel(const ClipTableModel &source, ClipGridModel &rows) : m_rows(rows)
    {
        m_columns = source.columnCount();
        m_texts.resize(qsizetype(source.rowCount()) * m_columns);
        for (int r = 0; r < source.rowCount(); ++r) {
            for (int c = 0; c < m_columns; ++c)
                m_texts[qsizetype(r) * m_columns + c] = source.cell(r, c).describe();
        }
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_rows.rowCount();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return m_texts.at(qsizetype(index.row()) * m_columns + index.column());
        if (role == Qt::DecorationRole && index.column() == 0)
            return m_rows.data(m_rows.index(index.row()), ClipGridModel::ThumbnailRole)
                .value<QImage>()
                .scaled(48, 30, Qt::KeepAspectRatioByExpanding);
        return {};
    }

private:
    ClipGridModel &m_rows;
    int m_columns = 0;
    QList<QString> m_texts;
};

struct Bench : bench::BrowserRows
{
    EntryList entries;
    std::unique_ptr<ClipTableModel> table;
    std::unique_ptr<ClipTableView> tableView;
    std::unique_ptr<BareModel> bare;
    std::unique_ptr<QTableView> bareView;
    std::unique_ptr<ClipGridView> gridView;
};

Bench &fixture()
{
    static Bench *const b = [] {
        auto *made = new Bench;
        made->makeRows();

        ClipCardCatalog catalog;
        qint64 tagID = 1;
        for (int f = 0; f < kFields; ++f) {
            Field field;
            field.id = f + 1;
            field.name = QStringLiteral("Property %1").arg(f + 1);
            field.type = static_cast<FieldType>(f % 5);
            catalog.fields.append(field);
            if (field.type == FieldType::MultiSelect || field.type == FieldType::SingleSelect) {
                for (int t = 0; t < 4; ++t) {
                    FieldOption tag;
                    tag.id = tagID++;
                    tag.fieldId = *field.id;
                    tag.name = QStringLiteral("tag %1-%2").arg(f).arg(t);
                    catalog.tagsByID.insert(*tag.id, tag);
                }
            }
        }
        made->rows->setCatalog(catalog);

        made->entries = bench::makeEntries(QStringLiteral("Boats leave the harbour while gulls circle over the pier "
                                                          "and the light turns from grey to gold"));
        QHash<QString, QList<qint64>> tags;
        QHash<QString, ClipValues> values;
        for (int i = 0; i < made->entries.size(); ++i) {
            const QString &id = made->entries[i].id();
            QList<qint64> clipTags;
            for (qint64 t = 1; t < tagID; t += 3)
                clipTags.append(t + i % 3);
            tags.insert(id, clipTags);
            ClipValues clipValues;
            for (const Field &field : catalog.fields) {
                if (field.type == FieldType::Boolean)
                    clipValues.insert(*field.id, PropertyValue::boolean(i % 2));
                else if (field.type == FieldType::Text)
                    clipValues.insert(*field.id, PropertyValue::text(QStringLiteral("note %1").arg(i)));
                else if (field.type == FieldType::Scale)
                    clipValues.insert(*field.id, PropertyValue::integer(i % 6));
            }
            values.insert(id, clipValues);
        }
        bench::fillThumbnails(*made->cache, *made->rows, made->entries);
        made->rows->setItemValues(tags, values, {});
        made->rows->resetEntries(made->entries);

        made->table = std::make_unique<ClipTableModel>(*made->rows);
        made->tableView = std::make_unique<ClipTableView>(*made->browser, *made->table);
        bench::showAtBenchSize(*made->tableView);

        made->bare = std::make_unique<BareModel>(*made->table, *made->rows);
        made->bareView = std::make_unique<QTableView>();
        made->bareView->setModel(made->bare.get());
        made->bareView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        made->bareView->verticalHeader()->setDefaultSectionSize(38);
        made->bareView->verticalHeader()->hide();
        made->bareView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        made->bareView->setIconSize(QSize(48, 30));
        for (int c = 0; c < made->table->columnCount(); ++c)
            made->bareView->setColumnWidth(c, made->tableView->columnWidth(c));
        bench::showAtBenchSize(*made->bareView);

        made->gridView = std::make_unique<ClipGridView>();
        made->gridView->setModel(made->rows.get());
        bench::showAtBenchSize(*made->gridView);
        return made;
    }();
    return *b;
}

void scroll(benchmark::State &state, QAbstractScrollArea &view)
{
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    bench::scrollSteps(state, view, 40, 200 * 40);
}

void TableScroll40(benchmark::State &state)
{
    Bench &b = fixture();
    const bool wraps = state.range(0) != 0;
    b.browser->tableColumns().setWraps(QStringLiteral("description"), wraps);
    QApplication::processEvents();
    scroll(state, *b.tableView);
    b.browser->tableColumns().setWraps(QStringLiteral("description"), false);
}

void BareScroll40(benchmark::State &state) { scroll(state, *fixture().bareView); }

void GridScroll40(benchmark::State &state) { scroll(state, *fixture().gridView); }

void TableRepublishOneEdit(benchmark::State &state)
{
    Bench &b = fixture();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EntryList entries = bench::withOneEdit(b.entries, ++round);
        state.ResumeTiming();
        b.rows->updateEntries(std::move(entries));
        QApplication::processEvents();
    }
    bench::expect(state, b.table->rowCount() == kClips,
                  QStringLiteral("the table shows %1 rows after a republish").arg(b.table->rowCount()));
}

} // namespace
} // namespace frondel

BENCHMARK(frondel::TableScroll40)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::BareScroll40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::GridScroll40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frondel::TableRepublishOneEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    frondel::bench::prepareViewBench();
    QApplication app(argc, argv);
    using frondel::bench::Goal;
    using frondel::bench::measure;
    // A scroll step, with and without a wrapped column: at most twice Qt's
    // own table over the same rows.
    measure("Table: one 40 px scroll step, against a bare QTableView", "TableScroll40/0", "BareScroll40",
            Goal::within(2.0));
    measure("Table: one 40 px scroll step, description wrapped, against a bare QTableView", "TableScroll40/1",
            "BareScroll40", Goal::within(2.0));
    measure("Table: republish after one edit", "TableRepublishOneEdit", "TableScroll40/0", Goal::atMost(16.7));
    frondel::fixture(); // built before timing starts
    return frondel::bench::run(argc, argv);
}

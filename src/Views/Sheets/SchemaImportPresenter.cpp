/*
 * Keeps one progress dialog and one preview dialog in step with two optional values held by the
 * store. Each store signal runs a handler that first retires a dialog whose generation or id no
 * longer matches, then opens a new one if a value is set and no dialog is up. Closing a dialog
 * works the other way: its finished handler cancels or clears the store's value, provided it is
 * still the one that dialog showed.
 */
#include "Views/Sheets/SchemaImportPresenter.h"

#include "Store/LibraryStore.h"
#include "Views/Sheets/SchemaImportProgressSheet.h"
#include "Views/Sheets/SchemaImportSheet.h"

#include <QWidget>

namespace frondel {

SchemaImportProgressSheet *SchemaImportPresenter::progressSheet() const
{
    return m_progress;
}

SchemaImportPresenter::SchemaImportPresenter(LibraryStore &store, QWidget *window)
    : QObject(window), m_store(store), m_window(window)
{
    connect(&store, &LibraryStore::schemaImportPreviewChanged, this, &SchemaImportPresenter::onPreviewChanged);
    connect(&store, &LibraryStore::schemaImportReadingChanged, this, &SchemaImportPresenter::onReadingChanged);
    // The signals report later changes only, so a reading or preview already set in the store is
    // picked up here.
    onReadingChanged();
    onPreviewChanged();
}

void SchemaImportPresenter::onReadingChanged()
{
    const auto &reading = m_store.schemaImportReading();
    if (m_progress && (!reading || reading->generation != m_progress->generation())) {
        // Landed, cancelled or replaced: closing this sheet now must not
        // cancel anything.
        SchemaImportProgressSheet *old = m_progress;
        m_progress = nullptr;
        old->disconnect(this);
        // done() is needed because the sheet's reject() does nothing during an apply.
        old->done(QDialog::Rejected);
        old->deleteLater();
    }
    if (!reading || m_progress)
        return;
    auto *sheet = new SchemaImportProgressSheet(reading->generation, reading->fileName, reading->applying, m_window);
    m_progress = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet]() {
        if (m_progress != sheet)
            return;
        m_progress = nullptr;
        // The sheet is still emitting finished and its generation is read below, so deletion waits
        // for the event loop.
        sheet->deleteLater();
        const auto &current = m_store.schemaImportReading();
        if (current && current->generation == sheet->generation())
            m_store.cancelPropertySchemaImportPreview();
    });
    sheet->open();
}

void SchemaImportPresenter::onPreviewChanged()
{
    const auto &preview = m_store.schemaImportPreview();
    if (m_sheet && (!preview || preview->id != m_sheet->preview().id)) {
        // Gone or replaced: this sheet no longer stands for the store's
        // preview, so closing it must not clear the new one.
        SchemaImportSheet *old = m_sheet;
        m_sheet = nullptr;
        old->disconnect(this);
        old->reject();
        old->deleteLater();
    }
    if (!preview || m_sheet)
        return;
    const LibraryStore::PropertySchemaImportPreview shown = *preview;
    LibraryStore *store = &m_store;
    // The callback holds its own copy, so Import applies what the sheet showed even if the store's
    // preview has changed.
    auto *sheet = new SchemaImportSheet(shown, [store, shown]() { store->applyPropertySchemaImport(shown); }, m_window);
    m_sheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet]() {
        if (m_sheet != sheet)
            return;
        m_sheet = nullptr;
        sheet->deleteLater();
        const auto &current = m_store.schemaImportPreview();
        if (current && current->id == sheet->preview().id)
            m_store.setSchemaImportPreview(std::nullopt);
    });
    sheet->open();
}

} // namespace frondel
